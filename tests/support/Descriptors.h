#pragma once
// How many descriptors the test process holds (on Windows: kernel handles, a socket being one), to show that
// a path leaves none behind.

#ifdef _WIN32
#include <windows.h>

#include <cstddef>
#include <vector>
#else
#include <dirent.h>
#endif

#ifdef _WIN32
namespace descriptors {

// One row of the system's handle table as NtQuerySystemInformation gives it
// (SystemExtendedHandleInformation), which mingw-w64's headers do not declare. GetProcessHandleCount would be
// simpler, but Wine answers it with 0.
struct HandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTraceIndex;
    USHORT objectType;
    ULONG attributes;
    ULONG reserved;
};
struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
// The table is read whole; it grows to this at most, far beyond what a test machine holds.
constexpr std::size_t kMaxTableBytes = std::size_t{256} << 20;

} // namespace descriptors
#endif

// The count, or -1 when the system does not tell.
inline int openDescriptors() {
#ifdef _WIN32
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<char> table(std::size_t{1} << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(descriptors::kSystemExtendedHandleInformation, table.data(),
                                  static_cast<ULONG>(table.size()), &needed);
        if (status == 0)
            break;
        if (status != descriptors::kStatusInfoLengthMismatch || table.size() >= descriptors::kMaxTableBytes)
            return -1;
        table.resize(table.size() * 2);
    }
    const auto* handles = reinterpret_cast<const descriptors::HandleTable*>(table.data());
    const ULONG_PTR self = ::GetCurrentProcessId();
    int count = 0;
    for (ULONG_PTR i = 0; i < handles->count; ++i)
        count += handles->entries[i].processId == self ? 1 : 0;
    return count;
#else
    int count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory))
            ++count;
        ::closedir(directory);
    }
    return count;
#endif
}

// The count after a path that must leave nothing behind, against `expected`, the count before it. The
// descriptors of a POSIX system are counted at once. On Windows the system's own threads and events come
// and go with the sockets (the handle of a thread that has just ended, for one): the count is given 2 s at
// most to come back to `expected`, and fewer handles than before count as `expected`, since none is left.
inline int openDescriptorsSettledTo(int expected) {
    int count = openDescriptors();
#ifdef _WIN32
    for (int wait = 0; count > expected && wait < 200; ++wait) {
        ::Sleep(10);
        count = openDescriptors();
    }
    if (count >= 0 && count < expected)
        count = expected;
#else
    static_cast<void>(expected);
#endif
    return count;
}
