#include "base/PageMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

std::size_t PageMemory::pageSize() {
    static const std::size_t size = [] {
        const long reported = ::sysconf(_SC_PAGESIZE);
        return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t(4096);
    }();
    return size;
}

char* PageMemory::reserve(std::size_t size) {
    // The system aligns a mapping to ordinary pages only: reserve one huge page more and give back the
    // unaligned ends, so that every huge page of the page's bytes can be a whole one.
    const std::size_t span = size + hugePageSize;
    void* mapped =
        ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* const start = static_cast<char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = (hugePageSize - address % hugePageSize) % hugePageSize;
    if (head > 0)
        ::munmap(start, head);
    char* const begin = start + head;
    ::munmap(begin + size, span - head - size);
    // A page fault costs tens of microseconds on a virtual machine, whatever the page's size: a huge page
    // takes 512 ordinary ones' bytes for one of them. Where huge pages are off this fails, and ordinary
    // pages serve.
    ::madvise(begin, size, MADV_HUGEPAGE);
    return begin;
}

bool PageMemory::commit(char*, std::size_t) {
    return true; // a private anonymous mapping takes its pages as they are written
}

void PageMemory::decommit(char* begin, std::size_t size) {
    if (size > 0)
        ::munmap(begin, size);
}

void PageMemory::release(char* begin, std::size_t size) {
    if (size > 0)
        ::munmap(begin, size);
}

void PageMemory::preferHugePages(void* begin, std::size_t size) noexcept {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t from = (first + hugePageSize - 1) / hugePageSize * hugePageSize;
    const std::uintptr_t to = (first + size) / hugePageSize * hugePageSize;
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
