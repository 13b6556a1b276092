#pragma once
// The system's page memory under a page buffer: address space reserved in one piece, filled with pages
// only where bytes are written. One implementation per platform.

#include <cstddef>

namespace PageMemory {

// The size and alignment of a huge page, and of every reservation.
constexpr std::size_t hugePageSize = std::size_t(2) << 20;

// The size of an ordinary page.
std::size_t pageSize();

// Reserves size bytes of address space (a multiple of hugePageSize) without taking memory for it, aligned
// to hugePageSize where the system can align it so. Huge pages are asked for where the system offers them;
// without them ordinary pages serve. Returns nullptr when the address space cannot be had.
char* reserve(std::size_t size);

// Makes [begin, begin + size) of a reservation writable, zero-filled by the system as it is first written;
// false when the system has no memory for it. (Where pages come in by themselves this costs nothing.)
bool commit(char* begin, std::size_t size);

// Gives back the memory of [begin, begin + size) of a reservation, both multiples of pageSize(); it is not
// written again.
void decommit(char* begin, std::size_t size);

// Asks that the whole huge pages inside [begin, begin + size), memory the caller holds already (a large
// heap block, say), come in as huge pages when they are first written, where the system offers them: a
// large block written once then costs a few page faults rather than thousands. Changes nothing else.
void preferHugePages(void* begin, std::size_t size) noexcept;

// Gives back a whole reservation: begin as reserve() returned it, size what is left of it after decommit().
void release(char* begin, std::size_t size);

} // namespace PageMemory
