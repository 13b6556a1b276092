/*
 * Implements the loopback socket calls with Windows Sockets. Before any socket is made, the
 * library is started once for the process. Each socket is created non-inheritable and then
 * switched to non-blocking mode. Sizes are clamped so they fit the int lengths that send and recv
 * take. Results are mapped from WSAGetLastError to kWouldBlock or kFailed. Waker sends a datagram
 * from one UDP socket to another, since the platform has no pipe to wait on.
 */
#include "LoopbackSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>

namespace loopback {

namespace {

// Windows Sockets for the test support, linked directly and started once for the process (the engine
// loads and starts its own; the library counts the starts).
void startOnce() {
    // A function-local static: WSAStartup runs on the first call and WSACleanup at process exit.
    // If the constructor throws, the next call tries the initialisation again.
    struct Started {
        Started() {
            WSADATA data{};
            if (const int code = ::WSAStartup(MAKEWORD(2, 2), &data); code != 0)
                throw std::system_error(code, std::system_category(), "WSAStartup");
        }
        ~Started() { ::WSACleanup(); }
    };
    static const Started started;
}

// Windows Sockets report errors through WSAGetLastError rather than errno, hence the system
// category.
[[noreturn]] void throwLastError(const char* what) {
    throw std::system_error(::WSAGetLastError(), std::system_category(), what);
}

SOCKET socketOf(const Socket& socket) {
    return static_cast<SOCKET>(socket.get());
}

Handle handleOf(SOCKET socket) {
    return static_cast<Handle>(socket);
}

// A socket that no child process inherits, non-blocking.
Socket makeSocket(int type, int protocol) {
    startOnce();
    // INVALID_SOCKET, all bits set, converts to the Handle -1, that is kNoSocket, so the check
    // below catches a failed creation.
    Socket socket(handleOf(::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
    if (!socket)
        throwLastError("WSASocket");
    u_long nonBlocking = 1;
    // Sockets are blocking by default; FIONBIO with 1 switches this one to non-blocking.
    if (::ioctlsocket(socketOf(socket), FIONBIO, &nonBlocking) != 0)
        throwLastError("ioctlsocket");
    return socket;
}

sockaddr_in loopbackAddress(u_short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The port `socket` is bound to.
int boundPort(const Socket& socket) {
    sockaddr_in address{};
    // getsockname takes an int length here, not socklen_t.
    int length = sizeof address;
    if (::getsockname(socketOf(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throwLastError("getsockname");
    return ntohs(address.sin_port);
}

long countOrCode(int count) {
    if (count >= 0)
        return count;
    // The error must be read at once, before any other socket call replaces it.
    const int error = ::WSAGetLastError();
    // WSAEINTR is folded into kWouldBlock like an interruption on POSIX; any other error is
    // kFailed.
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? kWouldBlock : kFailed;
}

int sizeFor(std::size_t size) {
    // send and recv take an int length. Clamping to 2^30 keeps the cast in range; a larger request
    // moves less, and the caller sees a smaller count.
    return static_cast<int>(std::min<std::size_t>(size, 1u << 30));
}

} // namespace

Socket::~Socket() {
    if (m_handle != kNoSocket)
        ::closesocket(static_cast<SOCKET>(m_handle));
}

Socket& Socket::operator=(Socket&& other) noexcept {
    Socket old(std::exchange(m_handle, std::exchange(other.m_handle, kNoSocket)));
    return *this;
}

Socket listenOn(int backlog, int& port) {
    Socket listener = makeSocket(SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = loopbackAddress(0);
    if (::bind(socketOf(listener), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throwLastError("bind");
    if (::listen(socketOf(listener), backlog) != 0)
        throwLastError("listen");
    port = boundPort(listener);
    return listener;
}

Socket acceptNext(const Socket& listener) {
    // With no connection waiting, accept fails on the non-blocking listener and returns
    // INVALID_SOCKET, which gives an empty Socket.
    Socket socket(handleOf(::accept(socketOf(listener), nullptr, nullptr)));
    if (!socket)
        return socket;
    // An accepted socket takes the listener's mode; said again so that it does not rest on that.
    u_long nonBlocking = 1;
    ::ioctlsocket(socketOf(socket), FIONBIO, &nonBlocking);
    // setsockopt takes the option as a char pointer, hence the cast of the BOOL.
    const BOOL on = TRUE;
    ::setsockopt(socketOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return socket;
}

long sendSome(const Socket& socket, const char* bytes, std::size_t size) {
    // No flag is needed: a send to a closed peer fails with an error and raises no signal on this
    // platform.
    return countOrCode(::send(socketOf(socket), bytes, sizeFor(size), 0));
}

long receiveSome(const Socket& socket, char* buffer, std::size_t size) {
    return countOrCode(::recv(socketOf(socket), buffer, sizeFor(size), 0));
}

void shutdownSending(const Socket& socket) {
    ::shutdown(socketOf(socket), SD_SEND);
}

void resetOnClose(const Socket& socket) {
    // A zero-second linger that is on makes closesocket reset the connection.
    const linger abortive{1, 0};
    ::setsockopt(socketOf(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                 sizeof abortive);
}

bool waitForAny(std::vector<Watch>& watches, int timeoutMs) {
    std::vector<WSAPOLLFD> polled;
    polled.reserve(watches.size());
    for (const Watch& watch : watches) {
        // The normal-data read and write events are requested; as with POSIX poll, errors and
        // hang-ups are reported without being asked for.
        const auto events =
            static_cast<SHORT>((watch.read ? POLLRDNORM : 0) | (watch.write ? POLLWRNORM : 0));
        polled.push_back({static_cast<SOCKET>(watch.socket), events, 0});
    }
    const int count =
        ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs < 0 ? -1 : timeoutMs);
    for (std::size_t i = 0; i < watches.size(); ++i)
        watches[i].ready = count > 0 && polled[i].revents != 0;
    // An interrupted wait counts as a successful one, as on POSIX.
    return count >= 0 || ::WSAGetLastError() == WSAEINTR;
}

// Windows Sockets have no pipe: a datagram to a socket of our own makes it readable.
Waker::Waker() {
    // The receiver is bound to a free loopback port, so the sender has an address to connect to.
    m_receiver = makeSocket(SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in any = loopbackAddress(0);
    if (::bind(socketOf(m_receiver), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        throwLastError("bind");
    // Connecting the sender fixes its destination, so wake() can use plain send.
    m_sender = makeSocket(SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in receiver = loopbackAddress(static_cast<u_short>(boundPort(m_receiver)));
    if (::connect(socketOf(m_sender), reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver) != 0)
        throwLastError("connect");
}

void Waker::wake() {
    // The datagram stays queued because nothing reads it, so the receiver stays readable after the
    // first wake.
    const char stop = 0;
    ::send(socketOf(m_sender), &stop, 1, 0);
}

} // namespace loopback
