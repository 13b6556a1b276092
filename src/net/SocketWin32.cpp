/*
 * Implements the socket layer on Windows, with functions taken from Windows Sockets at run time.
 * startSocketLayer loads and starts the library once through SystemSocketLibrary, which fills the
 * shared winsock table. Every other function calls through that table, so none of them can work
 * before a successful start. Sockets stay non-blocking after connect: read and write try the call
 * first and, on WSAEWOULDBLOCK, wait with select through waitFor until a deadline built from their
 * wait. Error codes from WSAGetLastError or getaddrinfo go to raiseSocketError unchanged.
 */
#include "net/Socket.h"

#include "net/Failures.h"
#include "net/SocketLibrary.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The functions the engine takes from the socket library, which is loaded by name rather than linked.
struct Winsock {
    decltype(&::WSAStartup) startup = nullptr;
    decltype(&::WSACleanup) cleanup = nullptr;
    decltype(&::WSAGetLastError) lastError = nullptr;
    decltype(&::getaddrinfo) getaddrinfo = nullptr;
    decltype(&::freeaddrinfo) freeaddrinfo = nullptr;
    decltype(&::socket) socket = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
    decltype(&::ioctlsocket) ioctlsocket = nullptr;
    decltype(&::connect) connect = nullptr;
    decltype(&::getsockopt) getsockopt = nullptr;
    decltype(&::select) select = nullptr;
    decltype(&::recv) recv = nullptr;
    decltype(&::send) send = nullptr;
};

// The table that every function here shares; all its pointers stay null until load has succeeded.
Winsock winsock;

// Windows Sockets as the program finds it on the system: loaded with LoadLibrary, started with WSAStartup,
// and let go when the program ends.
class SystemSocketLibrary final : public SocketLibrary {
public:
    // WSACleanup is called before FreeLibrary because the cleanup function lives in the module
    // being freed; the static instance runs this when the program ends.
    ~SystemSocketLibrary() override {
        if (m_started)
            winsock.cleanup();
        if (m_module)
            ::FreeLibrary(m_module);
    }

    std::optional<unsigned long> load(const std::string& name) override {
        m_module = ::LoadLibraryA(name.c_str());
        // GetLastError gives the code of the failed load; the caller asks for its text only when
        // that code is not 0.
        if (!m_module)
            return ::GetLastError();
        // take casts the looked-up address to the exact pointer type of the member it fills and
        // reports whether the symbol was found.
        const auto take = [this](auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(::GetProcAddress(m_module, symbol)));
            return function != nullptr;
        };
        // The && chain stops at the first missing symbol and leaves the later members null; the
        // module stays loaded either way and the destructor frees it.
        const bool complete =
            take(winsock.startup, "WSAStartup") && take(winsock.cleanup, "WSACleanup") &&
            take(winsock.lastError, "WSAGetLastError") && take(winsock.getaddrinfo, "getaddrinfo") &&
            take(winsock.freeaddrinfo, "freeaddrinfo") && take(winsock.socket, "socket") &&
            take(winsock.closesocket, "closesocket") && take(winsock.ioctlsocket, "ioctlsocket") &&
            take(winsock.connect, "connect") && take(winsock.getsockopt, "getsockopt") &&
            take(winsock.select, "select") && take(winsock.recv, "recv") && take(winsock.send, "send");
        if (!complete)
            return ERROR_PROC_NOT_FOUND;
        return std::nullopt;
    }

    std::string systemText(unsigned long code) override {
        // Taken in UTF-16 and given as UTF-8, the program's 8-bit text, whatever the ANSI code page.
        wchar_t* text = nullptr;
        // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so the pointer's
        // address is passed, cast, as the buffer, and LocalFree has to release it; length counts
        // UTF-16 units without the terminator.
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string result;
        if (text && length > 0) {
            // The first call has no buffer and only measures the UTF-8 size; the second fills a
            // string of that size. A failed measure gives 0 and an empty result.
            const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                                   nullptr, nullptr);
            result.resize(static_cast<std::size_t>(std::max(size, 0)));
            ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr,
                                  nullptr);
        }
        if (text)
            ::LocalFree(text);
        // System messages end in a line break, so trailing CR, LF and spaces are dropped; a text
        // ending in a period, CR and LF keeps the period and loses the rest.
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
            result.pop_back();
        return result;
    }

    bool start() override {
        WSADATA data{};
        // MAKEWORD(2, 2) asks for version 2.2; m_started records success, so the destructor calls
        // WSACleanup only after a start.
        m_started = winsock.startup(MAKEWORD(2, 2), &data) == 0;
        return m_started;
    }

private:
    HMODULE m_module = nullptr;
    bool m_started = false;
};

// Raises the calling thread's last Windows Sockets error, passed to raiseSocketError unchanged.
[[noreturn]] void raiseLastError() {
    raiseSocketError(winsock.lastError());
}

// A socket with one owner, closed when it goes.
class Handle {
public:
    explicit Handle(SOCKET socket) : m_socket(socket) {}
    ~Handle() {
        if (m_socket != INVALID_SOCKET)
            winsock.closesocket(m_socket);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SOCKET get() const { return m_socket; }
    // Hands the socket to the caller and leaves INVALID_SOCKET behind, so the destructor closes
    // nothing once connect has succeeded.
    SOCKET release() { return std::exchange(m_socket, INVALID_SOCKET); }

private:
    SOCKET m_socket;
};

enum class Wait { Read, Write, Connect };

// Waits until socket is ready for what is asked, or deadline (none: no limit) passes; false when time ran
// out. A connect that failed counts as ready: its code is then read from the socket.
bool waitFor(SOCKET socket, Wait what, std::optional<Clock::time_point> deadline) {
    for (;;) {
        // select changes the sets it is given, so both are rebuilt on every pass.
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        timeval limit{};
        timeval* timeout = nullptr;
        if (deadline) {
            // With 2.5 s left this gives 2500000 microseconds, that is tv_sec 2 and tv_usec
            // 500000. Time already past clamps to 0, a select that does not wait; with no
            // deadline, timeout stays null and select waits without limit.
            const auto left = std::max<Clock::duration>(*deadline - Clock::now(), Clock::duration::zero());
            const auto micros = std::chrono::ceil<std::chrono::microseconds>(left).count();
            limit.tv_sec = static_cast<long>(micros / 1000000);
            limit.tv_usec = static_cast<long>(micros % 1000000);
            timeout = &limit;
        }
        const bool reading = what == Wait::Read;
        // Windows Sockets ignores the first argument. Read watches readability; Write and Connect
        // watch writability, and Connect also watches the exception set, where a failed connect
        // shows.
        const int count = winsock.select(0, reading ? &ready : nullptr, reading ? nullptr : &ready,
                                         what == Wait::Connect ? &failed : nullptr, timeout);
        if (count > 0)
            return true;
        if (count == 0)
            return false;
        // Only WSAEINTR retries, with the time left recomputed from the same deadline.
        if (winsock.lastError() != WSAEINTR)
            raiseLastError();
    }
}

std::optional<Clock::time_point> deadlineAfter(std::chrono::milliseconds wait) {
    if (wait.count() <= 0)
        return std::nullopt;
    return Clock::now() + wait;
}

// Turns the stored handle back into a SOCKET.
SOCKET socketOf(std::uintptr_t handle) {
    return static_cast<SOCKET>(handle);
}

} // namespace

void startSocketLayer() {
    // The library object lives until the program ends, and its destructor then calls WSACleanup
    // and frees the module.
    static SystemSocketLibrary library;
    static std::once_flag once;
    // A failure is reported once, when it happens; the program does not go on without sockets.
    std::call_once(once, [] { startSocketLibrary(library); });
}

Ipv4Address lookUpHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = winsock.getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0)
        raiseSocketError(code); // the system's own code, WSAHOST_NOT_FOUND and the like
    // owner frees the list on every way out below, the final raise included; its deleter is the
    // function taken from the library.
    const std::unique_ptr<addrinfo, decltype(winsock.freeaddrinfo)> owner(found, winsock.freeaddrinfo);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET)
            continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ai_addr, sizeof address);
        Ipv4Address result;
        // s_addr is already in network order, so its bytes copy straight into octets, first octet
        // first.
        std::memcpy(result.octets.data(), &address.sin_addr.s_addr, result.octets.size());
        return result;
    }
    // An answer with no IPv4 entry is reported as WSANO_DATA.
    raiseSocketError(WSANO_DATA);
}

std::unique_ptr<SocketConnection> SocketConnection::connect(const Ipv4Address& address, int port,
                                                            std::chrono::milliseconds timeout) {
    Handle socket(winsock.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (socket.get() == INVALID_SOCKET)
        throw EIdInvalidSocket(FailureText::InvalidSocket);
    // The socket stays non-blocking for its whole life; read and write depend on WSAEWOULDBLOCK to
    // know when to wait.
    u_long nonBlocking = 1;
    if (winsock.ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0)
        raiseLastError();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // The port in network order, without the library's htons.
    const auto portNumber = static_cast<std::uint16_t>(port);
    // Port 8080 (0x1F90) becomes the bytes 0x1F and 0x90, high byte first.
    const unsigned char portBytes[2] = {static_cast<unsigned char>(portNumber >> 8),
                                        static_cast<unsigned char>(portNumber & 0xFF)};
    std::memcpy(&peer.sin_port, portBytes, sizeof portBytes);
    std::memcpy(&peer.sin_addr.s_addr, address.octets.data(), address.octets.size());

    // One attempt, non-blocking so that the wait is bounded.
    if (winsock.connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // WSAEWOULDBLOCK means the attempt is under way; any other code fails at once.
        if (winsock.lastError() != WSAEWOULDBLOCK)
            raiseLastError();
        // A timeout of zero or less gives no deadline, and the wait has no limit.
        if (!waitFor(socket.get(), Wait::Connect, deadlineAfter(timeout)))
            raiseSocketError(WSAETIMEDOUT);
        int error = 0;
        int length = sizeof error;
        // Readiness, even through the exception set, only says that the attempt has ended;
        // SO_ERROR holds the outcome, 0 when the connect worked.
        if (winsock.getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                               &length) != 0)
            raiseLastError();
        if (error != 0)
            raiseSocketError(error);
    }
    // Ownership passes to the connection, and from then on its destructor closes the socket.
    return std::make_unique<SocketConnection>(Key{}, static_cast<std::uintptr_t>(socket.release()));
}

SocketConnection::~SocketConnection() {
    winsock.closesocket(socketOf(m_handle));
}

std::size_t SocketConnection::read(char* buffer, std::size_t size, std::chrono::milliseconds wait) {
    std::optional<Clock::time_point> deadline;
    bool waited = false;
    // recv takes an int length, so one call asks for at most 2^30 bytes; either way, fewer than
    // size may come back.
    const int most = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    for (;;) {
        // A return of 0 means the peer has closed, and it is passed on as it is.
        const int count = winsock.recv(socketOf(m_handle), buffer, most, 0);
        if (count >= 0) {
            m_bytesReceived += static_cast<std::size_t>(count);
            return static_cast<std::size_t>(count);
        }
        const int error = winsock.lastError();
        if (error == WSAEINTR)
            continue;
        if (error != WSAEWOULDBLOCK)
            raiseSocketError(error);
        // Only a read that finds nothing waits, so the common case costs one call.
        if (!waited) {
            deadline = deadlineAfter(wait);
            waited = true;
        }
        if (!waitFor(socketOf(m_handle), Wait::Read, deadline))
            throw EIdReadTimeout(FailureText::ReadTimeout);
    }
}

void SocketConnection::write(std::string_view bytes, std::chrono::milliseconds wait) {
    while (!bytes.empty()) {
        // send also takes an int length, so each call offers at most 2^30 bytes and the loop sends
        // the rest.
        const int most = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int count = winsock.send(socketOf(m_handle), bytes.data(), most, 0);
        if (count >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        const int error = winsock.lastError();
        if (error == WSAEINTR)
            continue;
        if (error != WSAEWOULDBLOCK)
            raiseSocketError(error);
        // Each stall gets a fresh deadline of wait, so wait bounds how long the peer takes
        // nothing, not how long the whole write takes.
        if (!waitFor(socketOf(m_handle), Wait::Write, deadlineAfter(wait)))
            raiseSocketError(WSAETIMEDOUT);
    }
}

bool SocketConnection::readableWhileIdle() const {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socketOf(m_handle), &ready);
    // A zeroed timeval makes select only look; SOCKET_ERROR is nonzero too, so a failure also
    // counts as something to report.
    timeval now{};
    return winsock.select(0, &ready, nullptr, nullptr, &now) != 0;
}
