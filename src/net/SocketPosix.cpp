/*
 * Implements the socket layer on POSIX systems. connect opens a non-blocking socket so that its
 * wait can be bounded with poll, then makes it blocking. read bounds each recv with the
 * SO_RCVTIMEO option, and m_receiveTimeout caches that option so an unchanged wait sets it only
 * once. write sends with MSG_DONTWAIT and polls for room when the send buffer is full. System
 * errors go through raiseErrno and resolver errors through resolverFailureOf, and both end in
 * raiseSocketError; startSocketLayer sets SIGPIPE to be ignored for the whole process.
 */
#include "net/Socket.h"

#include "net/ErrnoCodes.h"
#include "net/Failures.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A descriptor with one owner, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor closes nothing;
    // connect uses this to pass ownership on only after every step has succeeded.
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

// Raises the socket error that socketErrorCodeForErrno gives for this errno value; it never
// returns.
[[noreturn]] void raiseErrno(int errnoValue) {
    raiseSocketError(socketErrorCodeForErrno(errnoValue));
}

// Waits for events on descriptor until deadline (none: no limit); returns the events, 0 when time ran out.
short waitFor(int descriptor, short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // The time left is rounded up to whole milliseconds and clamped at 0, so a deadline
            // 0.4 ms away polls for 1 ms and one already past polls without waiting; with no
            // deadline, -1 makes poll wait without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        // revents can hold POLLERR or POLLHUP instead of the events asked for; any nonzero set
        // counts as ready, which is how a refused connect ends the wait in connect.
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        // On EINTR the loop recomputes the time left from the same deadline, so a signal never
        // lengthens the total wait.
        if (errno != EINTR)
            raiseErrno(errno);
    }
}

std::optional<Clock::time_point> deadlineAfter(std::chrono::milliseconds wait) {
    // A wait of zero or less gives no deadline, and the callers then wait without limit.
    if (wait.count() <= 0)
        return std::nullopt;
    return Clock::now() + wait;
}

// EAI_NODATA and EAI_ADDRFAMILY exist only on some systems, so each case is compiled only where
// its macro is defined; both count as NoData, and codes not listed become Other.
ResolverFailure resolverFailureOf(int code) {
    switch (code) {
    case EAI_NONAME:
        return ResolverFailure::NameNotFound;
    case EAI_AGAIN:
        return ResolverFailure::TryAgain;
    case EAI_FAIL:
        return ResolverFailure::NoRecovery;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return ResolverFailure::NoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return ResolverFailure::NoData;
#endif
    case EAI_MEMORY:
        return ResolverFailure::OutOfMemory;
    case EAI_SYSTEM:
        return ResolverFailure::SystemError;
    default:
        return ResolverFailure::Other;
    }
}

} // namespace

void startSocketLayer() {
    static std::once_flag once;
    static bool started = false;
    // call_once runs sigaction only once, and started keeps its result, so after a failure every
    // later call throws again, not just the first.
    std::call_once(once, [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        started = ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    });
    if (!started)
        throw EIdStackInitializationFailed(FailureText::StackInitializationFailed);
}

Ipv4Address lookUpHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // With AF_INET in the hints the resolver answers with IPv4 entries; on EAI_SYSTEM the cause is
    // in errno, which is passed along with the failure kind.
    const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0)
        raiseSocketError(socketErrorCodeForResolver(resolverFailureOf(code), errno));
    // owner frees the list on every way out below, the final raise included.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET)
            continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ai_addr, sizeof address);
        Ipv4Address result;
        // s_addr is already in network order, so its bytes copy straight into octets, first octet
        // first, with no byte swap.
        std::memcpy(result.octets.data(), &address.sin_addr.s_addr, result.octets.size());
        return result;
    }
    // An answer with no IPv4 entry counts as NoData, with no system code.
    raiseSocketError(socketErrorCodeForResolver(ResolverFailure::NoData, 0));
}

std::unique_ptr<SocketConnection> SocketConnection::connect(const Ipv4Address& address, int port,
                                                            std::chrono::milliseconds timeout) {
    // SOCK_NONBLOCK makes connect return at once so that the wait can be bounded, and SOCK_CLOEXEC
    // keeps the descriptor out of child processes; Descriptor closes it on any throw below.
    Descriptor descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (descriptor.get() < 0)
        throw EIdInvalidSocket(FailureText::InvalidSocket);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    std::memcpy(&peer.sin_addr.s_addr, address.octets.data(), address.octets.size());

    // One attempt. A non-blocking connect lets the wait be bounded; an interrupted one goes on by itself.
    if (::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // EINPROGRESS is the usual answer of a non-blocking connect, and after EINTR the connect
        // also goes on in the background, so both go on to wait for writability.
        if (errno != EINPROGRESS && errno != EINTR)
            raiseErrno(errno);
        // A timeout of zero or less gives no deadline; poll returns 0 only when the deadline has
        // passed, and that is reported as ETIMEDOUT.
        if (waitFor(descriptor.get(), POLLOUT, deadlineAfter(timeout)) == 0)
            raiseErrno(ETIMEDOUT);
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says that the attempt has ended; SO_ERROR says whether it worked, for
        // example ECONNREFUSED after a refusal.
        if (::getsockopt(descriptor.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            raiseErrno(errno);
        if (error != 0)
            raiseErrno(error);
    }
    // Connected, the socket blocks in its reads, each bounded by the socket's receive timeout: a read then
    // costs one call even when it has to wait, where a non-blocking one that finds nothing costs three.
    int nonBlocking = 0;
    // FIONBIO with 0 clears the non-blocking flag that SOCK_NONBLOCK set.
    if (::ioctl(descriptor.get(), FIONBIO, &nonBlocking) != 0)
        raiseErrno(errno);
    return std::make_unique<SocketConnection>(Key{}, static_cast<std::uintptr_t>(descriptor.release()));
}

SocketConnection::~SocketConnection() {
    ::close(static_cast<int>(m_handle));
}

std::size_t SocketConnection::read(char* buffer, std::size_t size, std::chrono::milliseconds wait) {
    const int descriptor = static_cast<int>(m_handle);
    const std::optional<Clock::time_point> deadline = deadlineAfter(wait);
    // left starts at the full wait, or at 0 when there is none, and as a receive timeout 0 means
    // no limit.
    std::chrono::milliseconds left = wait.count() > 0 ? wait : std::chrono::milliseconds(0);
    for (;;) {
        // The option is set only when the wanted timeout differs from the one the socket already
        // holds, so repeated reads with the same wait cost one recv each.
        if (left != m_receiveTimeout) {
            // Zero is no limit. The system rounds a timeout up to its clock's tick.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeval limit{};
            // A left of 1500 ms gives tv_sec 1 and tv_usec 500000.
            limit.tv_sec = static_cast<time_t>(seconds.count());
            limit.tv_usec = static_cast<suseconds_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(left - seconds).count());
            if (::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
                raiseErrno(errno);
            m_receiveTimeout = left;
        }
        // recv returns 0 when the peer has closed, and that 0 is returned as it is; bytes read are
        // added to the running count.
        const ssize_t count = ::recv(descriptor, buffer, size, 0);
        if (count >= 0) {
            m_bytesReceived += static_cast<std::size_t>(count);
            return static_cast<std::size_t>(count);
        }
        // The socket is blocking by now, so EAGAIN or EWOULDBLOCK comes only from the receive
        // timeout running out.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw EIdReadTimeout(FailureText::ReadTimeout);
        if (errno != EINTR)
            raiseErrno(errno);
        // A signal cut the wait short: it goes on for what is left of it.
        if (deadline) {
            // The rest of the wait is recomputed from the deadline; the new value differs from
            // m_receiveTimeout, so the next pass sets the option again. With no deadline, left
            // stays 0 and the read restarts without limit.
            left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                throw EIdReadTimeout(FailureText::ReadTimeout);
        }
    }
}

void SocketConnection::write(std::string_view bytes, std::chrono::milliseconds wait) {
    while (!bytes.empty()) {
        const ssize_t count =
            ::send(static_cast<int>(m_handle), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            raiseErrno(errno);
        // Each stall gets a fresh deadline of wait, so wait bounds how long the peer takes
        // nothing, not how long the whole write takes.
        if (waitFor(static_cast<int>(m_handle), POLLOUT, deadlineAfter(wait)) == 0)
            raiseErrno(ETIMEDOUT);
    }
}

bool SocketConnection::readableWhileIdle() const {
    pollfd entry{static_cast<int>(m_handle), POLLIN, 0};
    int ready = 0;
    // A zero timeout makes poll only look; the call is repeated only when a signal interrupted it.
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Any nonzero result gives true: pending bytes, a close, or a poll failure, which returns -1.
    return ready != 0;
}
