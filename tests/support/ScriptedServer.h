#pragma once
// A scripted HTTP server on 127.0.0.1 for tests: it records every request byte for byte and answers each with
// the next scripted reply, raw bytes and all, so a test can play any server, well-behaved or not.

#include "LoopbackSockets.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ScriptedServer {
public:
    // What the server does with a connection once a reply's bytes are out.
    enum class After {
        KeepOpen, // wait for the next request on the same connection
        Close,    // orderly close (FIN); input that still arrives is drained, not recorded
        Reset,    // abortive close (RST, SO_LINGER 0)
        Stall,    // send nothing more and hold the connection open until the hold ends or the server goes
    };

    // When a reply is sent.
    enum class Trigger {
        OnRequest, // after a whole request has arrived
        OnAccept,  // at once when a connection is accepted, before any request is read
    };

    struct Reply {
        std::string bytes;
        After after = After::KeepOpen;
        Trigger trigger = Trigger::OnRequest;
        std::size_t dripStep = 0;                     // bytes per step; 0 sends everything at once
        std::chrono::milliseconds dripDelay{};        // pause before each step after the first
        std::chrono::milliseconds hold{kDefaultHold}; // how long a stall lasts at most
    };

    static constexpr std::chrono::milliseconds kDefaultHold{20000};

    // The common replies. `drip` sends `step` bytes, waits `delay`, and so on to the end, then does `after`.
    static Reply keepOpen(std::string bytes) { return Reply{std::move(bytes), After::KeepOpen}; }
    static Reply close(std::string bytes) { return Reply{std::move(bytes), After::Close}; }
    static Reply reset(std::string bytes) { return Reply{std::move(bytes), After::Reset}; }
    static Reply stall(std::string bytes, std::chrono::milliseconds hold = kDefaultHold);
    static Reply drip(std::string bytes, std::size_t step, std::chrono::milliseconds delay,
                      After after = After::KeepOpen);
    // A connection accepted while this is the next reply is closed at once (nothing sent, no request read).
    static Reply closeOnAccept() { return Reply{{}, After::Close, Trigger::OnAccept}; }
    // A connection accepted while this is the next reply gets nothing and is held as by `stall`.
    static Reply silentOnAccept(std::chrono::milliseconds hold = kDefaultHold);

    // Listens on 127.0.0.1 on a free port and serves on its own thread; throws std::system_error when the
    // socket cannot be set up. The replies are used in order, one per request (or per accept, see Trigger);
    // a request that finds no reply left gets its connection closed.
    explicit ScriptedServer(std::vector<Reply> script = {});
    // Stops serving, closes every connection and joins the thread.
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // The port it listens on.
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "/") const;

    // Appends a reply to the script; safe while the server runs.
    void enqueue(Reply reply);

    // The requests received so far, each up to and including its empty line, in order of arrival.
    std::vector<std::string> requests() const;
    // The number of connections accepted so far.
    int connections() const;
    // The number of scripted replies not yet used.
    std::size_t pendingReplies() const;

    // Wait until at least `count` requests (connections) were received, at most `limit`; true when they were.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    bool waitForConnections(int count, std::chrono::milliseconds limit) const;

private:
    struct Connection;
    void run();
    bool serve(Connection& connection, std::chrono::steady_clock::time_point now);
    void startReply(Connection& connection, Reply reply, std::chrono::steady_clock::time_point now);

    int m_port = 0; // before m_listener, whose set-up fills it in
    loopback::Socket m_listener;
    loopback::Waker m_waker;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Reply> m_script;
    std::vector<std::string> m_requests;
    int m_connections = 0;

    std::thread m_thread;
};
