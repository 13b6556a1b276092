#include "ScriptedServer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kEndOfRequest = "\r\n\r\n";
// A request this long without its empty line is not a request this server can answer: drop the connection.
constexpr std::size_t kMaxRequestBytes = 1 << 20;
constexpr std::size_t kReadBlock = 65536;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

struct ScriptedServer::Connection {
    enum class State {
        Reading,  // gathering bytes until a request's empty line
        Sending,  // writing the reply, all at once or one drip step per `nextStep`
        Stalled,  // the reply is out; nothing more is sent until `deadline`, input is dropped
        Draining, // FIN sent; input is read and dropped until the peer closes or `deadline`
        Done,     // closed at the end of this round
    };

    explicit Connection(int socket) : fd(socket) {}
    ~Connection() { closeFd(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    State state = State::Reading;
    std::string input;
    Reply reply;
    std::size_t sent = 0;
    std::size_t stepLeft = 0;
    Clock::time_point nextStep;
    Clock::time_point deadline;
};

ScriptedServer::Reply ScriptedServer::stall(std::string bytes, std::chrono::milliseconds hold) {
    Reply reply{std::move(bytes), After::Stall};
    reply.hold = hold;
    return reply;
}

ScriptedServer::Reply ScriptedServer::drip(std::string bytes, std::size_t step,
                                           std::chrono::milliseconds delay, After after) {
    Reply reply{std::move(bytes), after};
    reply.dripStep = step;
    reply.dripDelay = delay;
    return reply;
}

ScriptedServer::Reply ScriptedServer::silentOnAccept(std::chrono::milliseconds hold) {
    Reply reply{{}, After::Stall, Trigger::OnAccept};
    reply.hold = hold;
    return reply;
}

ScriptedServer::ScriptedServer(std::vector<Reply> script) : m_script(script.begin(), script.end()) {
    try {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_listener < 0)
            throwErrno("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throwErrno("bind");
        if (::listen(m_listener, 64) != 0)
            throwErrno("listen");
        socklen_t length = sizeof address;
        if (::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throwErrno("getsockname");
        m_port = ntohs(address.sin_port);
        int wake[2];
        if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
            throwErrno("pipe2");
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        closeFd(m_listener);
        closeFd(m_wakeRead);
        closeFd(m_wakeWrite);
        throw;
    }
}

ScriptedServer::~ScriptedServer() {
    const char stop = 0;
    while (::write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    closeFd(m_listener);
    closeFd(m_wakeRead);
    closeFd(m_wakeWrite);
}

std::string ScriptedServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void ScriptedServer::enqueue(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(reply));
}

std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptedServer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::size_t ScriptedServer::pendingReplies() const {
    std::lock_guard lock(m_mutex);
    return m_script.size();
}

bool ScriptedServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

bool ScriptedServer::waitForConnections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_connections >= count; });
}

void ScriptedServer::startReply(Connection& connection, Reply reply, Clock::time_point now) {
    connection.reply = std::move(reply);
    connection.sent = 0;
    connection.stepLeft = connection.reply.dripStep;
    connection.nextStep = now;
    connection.state = Connection::State::Sending;
}

// Moves the connection on by what it can do now; returns true when it should be looked at again at once
// (a finished reply with a further request already waiting in its input).
bool ScriptedServer::serve(Connection& connection, Clock::time_point now) {
    using State = Connection::State;
    switch (connection.state) {
    case State::Reading: {
        const auto end = connection.input.find(kEndOfRequest);
        if (end == std::string::npos) {
            if (connection.input.size() > kMaxRequestBytes)
                connection.state = State::Done;
            return false;
        }
        std::string request = connection.input.substr(0, end + kEndOfRequest.size());
        connection.input.erase(0, request.size());
        std::unique_lock lock(m_mutex);
        m_requests.push_back(std::move(request));
        if (m_script.empty()) {
            lock.unlock();
            m_changed.notify_all();
            startReply(connection, close({}), now);
            return true;
        }
        Reply reply = std::move(m_script.front());
        m_script.pop_front();
        lock.unlock();
        m_changed.notify_all();
        startReply(connection, std::move(reply), now);
        return true;
    }
    case State::Sending: {
        if (now < connection.nextStep)
            return false;
        const std::string& bytes = connection.reply.bytes;
        std::size_t want = bytes.size() - connection.sent;
        if (connection.reply.dripStep != 0)
            want = std::min(want, connection.stepLeft);
        if (want > 0) {
            const ssize_t n = ::send(connection.fd, bytes.data() + connection.sent, want, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    connection.state = State::Done;
                return false;
            }
            connection.sent += static_cast<std::size_t>(n);
            if (connection.reply.dripStep != 0) {
                connection.stepLeft -= static_cast<std::size_t>(n);
                if (connection.stepLeft == 0) {
                    connection.stepLeft = connection.reply.dripStep;
                    connection.nextStep = now + connection.reply.dripDelay;
                }
            }
        }
        if (connection.sent < bytes.size())
            return false;
        switch (connection.reply.after) {
        case After::KeepOpen:
            connection.state = State::Reading;
            return true;
        case After::Close:
            ::shutdown(connection.fd, SHUT_WR);
            connection.state = State::Draining;
            connection.deadline = now + kDefaultHold;
            return false;
        case After::Reset: {
            const linger abortive{1, 0};
            ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            connection.state = State::Done;
            return false;
        }
        case After::Stall:
            connection.state = State::Stalled;
            connection.deadline = now + connection.reply.hold;
            return false;
        }
        return false;
    }
    case State::Stalled:
    case State::Draining:
        if (now >= connection.deadline)
            connection.state = State::Done;
        return false;
    case State::Done:
        return false;
    }
    return false;
}

void ScriptedServer::run() {
    using State = Connection::State;
    std::vector<std::unique_ptr<Connection>> open;
    std::vector<pollfd> polled;
    char block[kReadBlock];
    for (;;) {
        auto now = Clock::now();
        // Wake for the earliest drip step or hold deadline; otherwise only for I/O.
        int timeoutMs = -1;
        auto consider = [&](Clock::time_point when) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
            const int ms = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        polled.assign({{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}});
        for (const auto& connection : open) {
            short events = 0;
            switch (connection->state) {
            case State::Reading:
                events = POLLIN;
                break;
            case State::Sending:
                if (connection->nextStep <= now)
                    events = POLLOUT;
                else
                    consider(connection->nextStep);
                break;
            case State::Stalled:
            case State::Draining:
                events = POLLIN;
                consider(connection->deadline);
                break;
            case State::Done:
                break;
            }
            polled.push_back({connection->fd, events, 0});
        }
        if (::poll(polled.data(), polled.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (polled[0].revents != 0)
            return;
        now = Clock::now();

        for (std::size_t i = 0; i < open.size(); ++i) {
            Connection& connection = *open[i];
            if (polled[i + 2].revents != 0 && connection.state != State::Sending) {
                const ssize_t n = ::recv(connection.fd, block, sizeof block, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    connection.state = State::Done;
                else if (n > 0 && connection.state == State::Reading)
                    connection.input.append(block, static_cast<std::size_t>(n));
            }
            while (serve(connection, now)) {
            }
        }

        if (polled[1].revents != 0) {
            for (;;) {
                const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (socket < 0)
                    break;
                // Drip steps must leave at once, not wait for an acknowledgement.
                const int on = 1;
                ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                auto connection = std::make_unique<Connection>(socket);
                std::unique_lock lock(m_mutex);
                ++m_connections;
                if (!m_script.empty() && m_script.front().trigger == Trigger::OnAccept) {
                    Reply reply = std::move(m_script.front());
                    m_script.pop_front();
                    startReply(*connection, std::move(reply), now);
                }
                lock.unlock();
                m_changed.notify_all();
                while (serve(*connection, now)) {
                }
                open.push_back(std::move(connection));
            }
        }
        std::erase_if(open, [](const auto& connection) { return connection->state == State::Done; });
    }
}
