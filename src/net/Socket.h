#pragma once
// The socket layer: start-up, name lookup, the TCP connection. The only part of the engine that speaks to
// the system's sockets.

#include "net/Address.h"
#include "net/Stream.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Prepares the process for sockets once: on Windows loads and starts the socket library (SocketLibrary.h
// names its failures), elsewhere keeps a peer's close from ending the process with SIGPIPE (throwing
// EIdStackInitializationFailed when that cannot be done).
void startSocketLayer();

// The first IPv4 address of host by the system's resolver; throws EIdSocketError with the resolver's code.
Ipv4Address lookUpHost(const std::string& host);

// One connected TCP socket; closing it is its destruction.
class SocketConnection final : public Connection {
public:
    // Makes one connection attempt to address:port, waiting at most timeout (zero or less: no limit).
    // Throws EIdInvalidSocket when no socket can be made, EIdSocketError when the connect fails (a timeout
    // as code 10060).
    static std::unique_ptr<SocketConnection> connect(const Ipv4Address& address, int port,
                                                     std::chrono::milliseconds timeout);
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds wait) override;
    void write(std::string_view bytes, std::chrono::milliseconds wait) override;

    bool readableWhileIdle() const override;
    std::size_t bytesReceived() const override { return m_bytesReceived; }

    // Only connect() makes one: the key keeps the constructor to it.
    class Key {
        friend class SocketConnection;
        Key() = default;
    };
    // handle: the system's socket (a descriptor, or a Windows Sockets handle), which the connection now owns.
    SocketConnection(Key, std::uintptr_t handle) : m_handle(handle) {}

private:
    std::uintptr_t m_handle;
    std::size_t m_bytesReceived = 0;
    // The receive timeout the socket holds, where reads block and it bounds them (zero: none).
    std::chrono::milliseconds m_receiveTimeout{0};
};
