#include "base/PageMemory.h"

#include <windows.h>

std::size_t PageMemory::pageSize() {
    static const std::size_t size = [] {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return info.dwPageSize > 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t(4096);
    }();
    return size;
}

char* PageMemory::reserve(std::size_t size) {
    // Address space only: nothing counts against the system's commit limit until commit(). The system aligns
    // a reservation to its allocation granularity (64 KiB), and large pages need a privilege that a
    // program does not have, so ordinary pages serve.
    return static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE));
}

bool PageMemory::commit(char* begin, std::size_t size) {
    return size == 0 || ::VirtualAlloc(begin, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void PageMemory::decommit(char* begin, std::size_t size) {
    if (size > 0)
        ::VirtualFree(begin, size, MEM_DECOMMIT);
}

void PageMemory::release(char* begin, std::size_t) {
    ::VirtualFree(begin, 0, MEM_RELEASE);
}

void PageMemory::preferHugePages(void*, std::size_t) noexcept {
    // Large pages need a privilege that a program does not have.
}
