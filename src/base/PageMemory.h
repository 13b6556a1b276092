#pragma once
// The system's page memory under a page buffer: address space reserved in one piece, filled with pages
// only where bytes are written. One implementation per platform.

#include <cstddef>

namespace PageMemory {

// The size and alignment of a huge page, and of every reservation.
constexpr std::size_t hugePageSize = std::size_t(2) << 20;

// The size of an ordinary page.
std::size_t pageSize();

// Reserves size bytes of address space (a multiple of hugePageSize), aligned to hugePageSize, without
// taking memory for it: pages come in as they are first written, zero-filled by the system. Huge pages are
// asked for where the system offers them; without them ordinary pages serve. Returns nullptr when the
// address space cannot be had.
char* reserve(std::size_t size);

// Gives back [begin, begin + size), both multiples of pageSize(), to the system.
void release(char* begin, std::size_t size);

} // namespace PageMemory
