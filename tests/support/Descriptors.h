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

// The system's handle table, or an empty one when the system does not tell.
inline std::vector<char> handleTable() {
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return {};
    std::vector<char> table(std::size_t{1} << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status =
            query(kSystemExtendedHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed);
        if (status == 0)
            return table;
        if (status != kStatusInfoLengthMismatch || table.size() >= kMaxTableBytes)
            return {};
        table.resize(table.size() * 2);
    }
}

// The object type of a socket's handle (a file of the socket driver), learnt from a socket of our own; -1
// when that fails. The socket library is reached by name, so that this header needs none of its headers.
inline int socketHandleType() {
    HMODULE library = ::LoadLibraryA("ws2_32.dll");
    if (library == nullptr)
        return -1;
    using Startup = int(WINAPI*)(WORD, void*);
    using Open = ULONG_PTR(WINAPI*)(int, int, int);
    using Close = int(WINAPI*)(ULONG_PTR);
    using Cleanup = int(WINAPI*)();
    const auto startup =
        reinterpret_cast<Startup>(reinterpret_cast<void*>(::GetProcAddress(library, "WSAStartup")));
    const auto open = reinterpret_cast<Open>(reinterpret_cast<void*>(::GetProcAddress(library, "socket")));
    const auto close =
        reinterpret_cast<Close>(reinterpret_cast<void*>(::GetProcAddress(library, "closesocket")));
    const auto cleanup =
        reinterpret_cast<Cleanup>(reinterpret_cast<void*>(::GetProcAddress(library, "WSACleanup")));
    alignas(8) char data[1024];
    int type = -1;
    if (startup && open && close && cleanup && startup(0x0202, data) == 0) {
        constexpr int inet = 2, stream = 1, tcp = 6;
        const ULONG_PTR socket = open(inet, stream, tcp);
        if (socket != ~ULONG_PTR(0)) {
            const std::vector<char> table = handleTable();
            if (!table.empty()) {
                const auto* handles = reinterpret_cast<const HandleTable*>(table.data());
                for (ULONG_PTR i = 0; i < handles->count; ++i) {
                    const HandleEntry& entry = handles->entries[i];
                    if (entry.processId == ::GetCurrentProcessId() && entry.handle == socket)
                        type = entry.objectType;
                }
            }
            close(socket);
        }
        cleanup();
    }
    ::FreeLibrary(library);
    return type;
}

} // namespace descriptors
#endif

// The count, or -1 when the system does not tell. On Windows: the handles of the kind a socket's is (the
// system's own threads, events and keys come and go with a socket library's work and are not counted), or
// every handle when that kind cannot be learnt.
inline int openDescriptors() {
#ifdef _WIN32
    static const int socketType = descriptors::socketHandleType();
    const std::vector<char> table = descriptors::handleTable();
    if (table.empty())
        return -1;
    const auto* handles = reinterpret_cast<const descriptors::HandleTable*>(table.data());
    const ULONG_PTR self = ::GetCurrentProcessId();
    int count = 0;
    for (ULONG_PTR i = 0; i < handles->count; ++i) {
        const descriptors::HandleEntry& entry = handles->entries[i];
        count += entry.processId == self && (socketType < 0 || entry.objectType == socketType) ? 1 : 0;
    }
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
