/*
 * Implements the loopback socket calls on POSIX with descriptors. Every socket and pipe is created
 * non-blocking and close-on-exec in the same call, so no child process inherits one. Send and
 * receive results pass through countOrCode, which folds errno into kWouldBlock or kFailed. Waker
 * uses a non-blocking pipe whose read end becomes readable once a byte has been written.
 */
#include "LoopbackSockets.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int fdOf(const Socket& socket) {
    return static_cast<int>(socket.get());
}

// An interruption counts as kWouldBlock, so the caller just tries again later; every other error
// is kFailed.
long countOrCode(ssize_t count) {
    if (count >= 0)
        return static_cast<long>(count);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : kFailed;
}

} // namespace

Socket::~Socket() {
    if (m_handle != kNoSocket)
        ::close(static_cast<int>(m_handle));
}

// The old handle moves into a temporary that closes it. On self-move, the inner exchange sets
// m_handle to -1 and returns h, the outer one puts h back and returns -1, so nothing is closed.
Socket& Socket::operator=(Socket&& other) noexcept {
    Socket old(std::exchange(m_handle, std::exchange(other.m_handle, kNoSocket)));
    return *this;
}

Socket listenOn(int backlog, int& port) {
    // A failing socket() returns -1, which is kNoSocket, so the Socket tests false.
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener)
        throwErrno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then reads back which one.
    address.sin_port = 0;
    if (::bind(fdOf(listener), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throwErrno("bind");
    if (::listen(fdOf(listener), backlog) != 0)
        throwErrno("listen");
    socklen_t length = sizeof address;
    if (::getsockname(fdOf(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throwErrno("getsockname");
    port = ntohs(address.sin_port);
    return listener;
}

Socket acceptNext(const Socket& listener) {
    // On a non-blocking listener with no connection waiting, accept4 returns -1, giving an empty
    // Socket.
    Socket socket(::accept4(fdOf(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket)
        return socket;
    const int on = 1;
    ::setsockopt(fdOf(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

long sendSome(const Socket& socket, const char* bytes, std::size_t size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
    return countOrCode(::send(fdOf(socket), bytes, size, MSG_NOSIGNAL));
}

long receiveSome(const Socket& socket, char* buffer, std::size_t size) {
    return countOrCode(::recv(fdOf(socket), buffer, size, 0));
}

void shutdownSending(const Socket& socket) {
    ::shutdown(fdOf(socket), SHUT_WR);
}

void resetOnClose(const Socket& socket) {
    // Lingering on with a zero timeout makes close discard unsent data and send RST.
    const linger abortive{1, 0};
    ::setsockopt(fdOf(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

bool waitForAny(std::vector<Watch>& watches, int timeoutMs) {
    std::vector<pollfd> polled;
    polled.reserve(watches.size());
    for (const Watch& watch : watches) {
        const short events = static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
        polled.push_back({static_cast<int>(watch.socket), events, 0});
    }
    // An interrupted wait counts as a successful wait with nothing ready.
    if (::poll(polled.data(), polled.size(), timeoutMs) < 0) {
        for (Watch& watch : watches)
            watch.ready = false;
        return errno == EINTR;
    }
    for (std::size_t i = 0; i < watches.size(); ++i)
        watches[i].ready = polled[i].revents != 0;
    return true;
}

Waker::Waker() {
    int ends[2];
    // The pipe is non-blocking so wake() never blocks; nothing reads the byte back, so the read
    // end stays readable.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        throwErrno("pipe2");
    m_receiver = Socket(ends[0]);
    m_sender = Socket(ends[1]);
}

void Waker::wake() {
    const char stop = 0;
    // Retries only after an interruption. A full pipe (EAGAIN) ends the loop, and the read end is
    // already readable then.
    while (::write(fdOf(m_sender), &stop, 1) < 0 && errno == EINTR) {
    }
}

} // namespace loopback
