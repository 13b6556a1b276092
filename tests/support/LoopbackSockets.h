#pragma once
// The few socket calls that the test support makes on 127.0.0.1, one implementation per platform
// (LoopbackSocketsPosix.cpp, LoopbackSocketsWin32.cpp), so that the scripted server is written once.
// Every socket is non-blocking; a failure to set one up throws std::system_error with the system's code.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace loopback {

// The system's socket: a descriptor, or a Windows Sockets handle.
using Handle = std::intptr_t;
constexpr Handle kNoSocket = -1;

// What sendSome and receiveSome give besides a count of bytes.
constexpr long kWouldBlock = -1; // nothing can move now
constexpr long kFailed = -2;     // the connection is gone (reset, or closed under the call)

// One owned socket, closed when it goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(Handle handle) : m_handle(handle) {}
    ~Socket();
    Socket(Socket&& other) noexcept : m_handle(std::exchange(other.m_handle, kNoSocket)) {}
    Socket& operator=(Socket&& other) noexcept;

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != kNoSocket; }

private:
    Handle m_handle = kNoSocket;
};

// A TCP socket listening on 127.0.0.1 on a free port, with this backlog; `port` gets the port.
Socket listenOn(int backlog, int& port);
// The next connection waiting on `listener`, with Nagle's delay off; an empty Socket when none waits.
Socket acceptNext(const Socket& listener);

// Sends or receives what the socket takes or holds now: the count (0 from receiveSome: the peer closed),
// kWouldBlock or kFailed. A send to a closed peer raises no signal.
long sendSome(const Socket& socket, const char* bytes, std::size_t size);
long receiveSome(const Socket& socket, char* buffer, std::size_t size);
// Sends FIN; the socket still reads.
void shutdownSending(const Socket& socket);
// Makes the socket's close abortive (RST) rather than orderly.
void resetOnClose(const Socket& socket);

// One socket to wait on, and what for; `ready` is set when it has anything to report (data, room, the
// peer's close, an error). A watch for neither still reports a close or an error.
struct Watch {
    Handle socket;
    bool read = false;
    bool write = false;
    bool ready = false;
};
// Waits until a watched socket is ready or `timeoutMs` passes (negative: no limit); false when the wait
// itself failed.
bool waitForAny(std::vector<Watch>& watches, int timeoutMs);

// Wakes a thread that waits on `readable()`: wake() makes it ready and it stays ready.
class Waker {
public:
    Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    Handle readable() const { return m_receiver.get(); }
    void wake();

private:
    Socket m_receiver;
    Socket m_sender;
};

} // namespace loopback
