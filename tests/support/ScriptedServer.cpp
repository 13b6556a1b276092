/*
 * Serves scripted replies from one background thread that runs a poll loop over a waker, the
 * listening socket and every open connection. Each connection is a small state machine. Bytes
 * gather in its input until a blank line ends a request; the request is recorded and the front
 * reply is taken from the shared deque. The reply is then sent whole or in drip steps and followed
 * by its After action. The mutex guards only the script, the recorded requests and the connection
 * count, which test threads read and wait on through m_changed; all other connection state is
 * touched only by the server thread.
 */
#include "ScriptedServer.h"

#include <algorithm>
#include <memory>

using Clock = std::chrono::steady_clock;

namespace {

// A request ends at its first blank line and bodies are never read, so any bytes after the blank
// line are taken as the start of the next request.
constexpr std::string_view kEndOfRequest = "\r\n\r\n";
// A request this long without its empty line is not a request this server can answer: drop the connection.
constexpr std::size_t kMaxRequestBytes = 1 << 20;
// Each ready connection gets at most one receive of this size per loop round.
constexpr std::size_t kReadBlock = 65536;
// Connections that may wait to be accepted.
constexpr int kBacklog = 64;

} // namespace

// Owned by run's local list. sent counts reply bytes written, stepLeft the bytes still allowed in
// the current drip step, nextStep when sending may resume, and deadline when a Stalled or Draining
// connection becomes Done.
struct ScriptedServer::Connection {
    enum class State {
        Reading,  // gathering bytes until a request's empty line
        Sending,  // writing the reply, all at once or one drip step per `nextStep`
        Stalled,  // the reply is out; nothing more is sent until `deadline`, input is dropped
        Draining, // FIN sent; input is read and dropped until the peer closes or `deadline`
        Done,     // closed at the end of this round
    };

    explicit Connection(loopback::Socket accepted) : socket(std::move(accepted)) {}

    loopback::Socket socket;
    State state = State::Reading;
    // A request is cut from the front of input, so a pipelined request that follows it stays in
    // place for the next round of serve.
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

// The bytes are empty, so Sending completes at once and the connection goes straight to Stalled
// for the hold.
ScriptedServer::Reply ScriptedServer::silentOnAccept(std::chrono::milliseconds hold) {
    Reply reply{{}, After::Stall, Trigger::OnAccept};
    reply.hold = hold;
    return reply;
}

ScriptedServer::ScriptedServer(std::vector<Reply> script)
    : m_listener(loopback::listenOn(kBacklog, m_port)), m_script(script.begin(), script.end()) {
    // The thread starts in the body, after every member is initialised, because run uses the
    // listener, waker and script immediately.
    m_thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // The wake makes watches[0] ready and run returns, destroying its connection list; join waits
    // for that before members go away.
    m_waker.wake();
    m_thread.join();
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
    // wait_for with a predicate returns that predicate's value, so the result is true whenever the
    // count was reached, even if the limit had just passed.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

bool ScriptedServer::waitForConnections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_connections >= count; });
}

// stepLeft starts as a full step and nextStep as now, so the first drip step goes out without
// delay; with dripStep 0, stepLeft is never consulted.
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
        // For "GET / HTTP/1.1\r\n\r\n" find returns 14, and adding 4 puts the whole 18-byte
        // request, terminator included, into the record.
        const auto end = connection.input.find(kEndOfRequest);
        if (end == std::string::npos) {
            // A connection is dropped only when no complete request is buffered and more than 1
            // MiB is waiting.
            if (connection.input.size() > kMaxRequestBytes)
                connection.state = State::Done;
            return false;
        }
        std::string request = connection.input.substr(0, end + kEndOfRequest.size());
        connection.input.erase(0, request.size());
        std::unique_lock lock(m_mutex);
        m_requests.push_back(std::move(request));
        // When no reply is left, the request is still recorded and answered with an empty Close
        // reply, so the client sees end of stream.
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
        // Returning true makes the caller run serve again at once, so the new reply starts sending
        // in this same round.
        return true;
    }
    case State::Sending: {
        // A drip step still waiting on its delay does nothing; run's poll timeout wakes the loop
        // at nextStep.
        if (now < connection.nextStep)
            return false;
        const std::string& bytes = connection.reply.bytes;
        std::size_t want = bytes.size() - connection.sent;
        // For example, a 40-byte reply with a step of 7 goes out as five steps of 7 bytes and a
        // final 5, with dripDelay after each full step.
        if (connection.reply.dripStep != 0)
            want = std::min(want, connection.stepLeft);
        if (want > 0) {
            const long n = loopback::sendSome(connection.socket, bytes.data() + connection.sent, want);
            // Any other negative result leaves the state Sending, and the write is retried once
            // poll reports the socket writable.
            if (n < 0) {
                if (n == loopback::kFailed)
                    connection.state = State::Done;
                return false;
            }
            connection.sent += static_cast<std::size_t>(n);
            if (connection.reply.dripStep != 0) {
                connection.stepLeft -= static_cast<std::size_t>(n);
                // A partial send leaves stepLeft above zero, so the rest of that step goes out
                // without waiting for dripDelay.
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
            // True lets a pipelined request already in input be answered in this same round.
            return true;
        case After::Close:
            // Half-closes, then drains for kDefaultHold; a peer close read as 0 ends the
            // connection sooner.
            loopback::shutdownSending(connection.socket);
            connection.state = State::Draining;
            connection.deadline = now + kDefaultHold;
            return false;
        case After::Reset:
            // The connection only becomes Done here; the socket closes when the Done entry is
            // erased at the end of the round, and resetOnClose turns that close into a reset.
            loopback::resetOnClose(connection.socket);
            connection.state = State::Done;
            return false;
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
    std::vector<loopback::Watch> watches;
    // One buffer on the thread's stack, reused for every receive.
    char block[kReadBlock];
    for (;;) {
        auto now = Clock::now();
        // Wake for the earliest drip step or hold deadline; otherwise only for I/O.
        int timeoutMs = -1;
        auto consider = [&](Clock::time_point when) {
            // Rounding up means the poll never wakes before `when`; clamping to 0..60000 makes a
            // past deadline poll without blocking. For example, 2.3 ms left gives 3.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
            const int ms = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        // watches[0] is the waker and watches[1] the listener, and watches[i + 2] belongs to
        // open[i]; every connection, even a Done one, pushes exactly one watch to keep these
        // indices aligned.
        watches.assign({{m_waker.readable(), true}, {m_listener.get(), true}});
        for (const auto& connection : open) {
            loopback::Watch watch{connection->socket.get()};
            switch (connection->state) {
            case State::Reading:
                watch.read = true;
                break;
            case State::Sending:
                // Writability is watched only once the step is due; before that, the timeout wakes
                // the loop.
                if (connection->nextStep <= now)
                    watch.write = true;
                else
                    consider(connection->nextStep);
                break;
            case State::Stalled:
            case State::Draining:
                watch.read = true;
                consider(connection->deadline);
                break;
            case State::Done:
                break;
            }
            watches.push_back(watch);
        }
        if (!loopback::waitForAny(watches, timeoutMs))
            return;
        if (watches[0].ready)
            return;
        // now is refreshed after the wait so deadlines are compared with the time of waking.
        now = Clock::now();

        for (std::size_t i = 0; i < open.size(); ++i) {
            Connection& connection = *open[i];
            // Nothing is read while a reply is Sending. In Stalled and Draining the data read is
            // discarded, but a read of 0 or a failure still ends the connection.
            if (watches[i + 2].ready && connection.state != State::Sending) {
                const long n = loopback::receiveSome(connection.socket, block, sizeof block);
                if (n == 0 || n == loopback::kFailed)
                    connection.state = State::Done;
                else if (n > 0 && connection.state == State::Reading)
                    connection.input.append(block, static_cast<std::size_t>(n));
            }
            // serve runs for every connection each round, ready or not, so drip steps and
            // deadlines are checked even when there is no I/O.
            while (serve(connection, now)) {
            }
        }

        if (watches[1].ready) {
            // Accepts until acceptNext returns an empty socket, taking every connection that is
            // already waiting.
            for (;;) {
                loopback::Socket socket = loopback::acceptNext(m_listener);
                if (!socket)
                    break;
                auto connection = std::make_unique<Connection>(std::move(socket));
                std::unique_lock lock(m_mutex);
                ++m_connections;
                // Only a front reply with an OnAccept trigger is taken here; serve, for its part,
                // takes the front reply for a request whatever its trigger.
                if (!m_script.empty() && m_script.front().trigger == Trigger::OnAccept) {
                    Reply reply = std::move(m_script.front());
                    m_script.pop_front();
                    startReply(*connection, std::move(reply), now);
                }
                lock.unlock();
                m_changed.notify_all();
                // Running serve at once makes closeOnAccept's empty reply finish right away:
                // sending is shut down and the connection starts draining.
                while (serve(*connection, now)) {
                }
                open.push_back(std::move(connection));
            }
        }
        // Done connections are removed at the end of each round, which destroys their sockets.
        std::erase_if(open, [](const auto& connection) { return connection->state == State::Done; });
    }
}
