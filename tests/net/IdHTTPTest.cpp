/*
 * Drives TIdHTTP against a ScriptedServer that plays scripted replies on loopback and records each
 * request it receives and each connection it accepts. Each fetch's Outcome and the exact request
 * bytes on the wire are then compared with what is expected. A table of transcripts covers
 * connection reuse, response framing, failed statuses and addresses refused before anything is
 * sent. Separate tests cover host spelling, idle connections that turn readable, resending after a
 * dropped kept connection, timeouts, descriptor leaks, cookies and SocketConnection on its own.
 * Each test builds its own server and client, so no connection or cookie passes from one test to
 * another.
 */
#include "net/IdHTTP.h"

#include "net/Socket.h"

#include "Outcome.h"
#include "support/Descriptors.h"
#include "support/LoopbackSockets.h"
#include "support/Responses.h"
#include "support/ScriptedServer.h"
#include "support/Wine.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <exception>
#include <iostream>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Reply = ScriptedServer::Reply;
using Server = ScriptedServer;
using testsupport::ok;
using testsupport::onServer;

namespace {

// Header line the client sends in every GET checked here; requestFor places it between the request
// line and Host.
const std::string stored = "Content-Type: text/html\r\n";
// Headers after Host, ending in the blank line that closes the request;
// CookiesFromEveryHeaderBlockGoBack inserts a Cookie line just before that blank line.
const std::string tail =
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";

// The request the client sends for target to the server's port.
std::string requestFor(const ScriptedServer& server, const std::string& target,
                       const std::string& host = "127.0.0.1") {
    return "GET " + target + " HTTP/1.1\r\n" + stored + "Host: " + host + ":" +
           std::to_string(server.port()) + "\r\n" + tail;
}

// Wraps Get in outcomeOf so that a page and each failure kind become comparable values; the client
// is taken by reference, so its kept connection carries over from one call to the next.
Outcome fetch(TIdHTTP& client, const std::string& address) {
    return outcomeOf([&] { return client.Get(address); });
}

// A loopback port with nothing listening on it.
int closedPort() {
    int port = 0;
    // The socket listenOn returns is a temporary destroyed at the end of this statement, so only
    // the port number survives; a connect to it is refused as long as nothing else binds that port
    // meanwhile.
    loopback::listenOn(1, port); // closed again at once
    return port;
}

// One fetch of a transcript: the address given to the client, the reply queued for it, the request
// path the server must see, and what the fetch must end with.
struct Exchange {
    std::string address; // "{}" and "{port}" stand for the server's address and port, as onServer reads them
    Reply reply;
    std::string expectedTarget; // empty: no request is expected for this fetch
    Outcome expected;
};

// A named sequence of fetches on one client, with the number of connections the server must have
// accepted over all of them, which is how reuse is checked.
struct Transcript {
    const char* name;
    std::vector<Exchange> exchanges;
    int connections;
    const char* wineDiffers = nullptr; // why the transcript cannot pass under Wine; null: it runs there too
};

} // namespace

TEST(IdHTTP, WireTranscripts) {
    // The connection counts carry the reuse rules: 1 means every fetch shared one connection, 2
    // that the client opened a new one once, and 0 that the client refused every address before
    // connecting.
    const Transcript transcripts[] = {
        {"two fetches on one kept connection",
         {{"{}/a.html", Server::keepOpen(ok("one")), "/a.html", Outcome::page("one")},
          {"{}/b.html", Server::keepOpen(ok("two")), "/b.html", Outcome::page("two")}},
         1},
        {"Connection: close makes a new connection",
         {{"{}/", Server::keepOpen("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx"), "/",
           Outcome::page("x")},
          {"{}/", Server::keepOpen(ok("y")), "/", Outcome::page("y")}},
         2},
        {"relative address after a fetch, fragment and credentials not sent",
         {{"http://user:pw@127.0.0.1:{port}/dir/a.html#top", Server::keepOpen(ok("a")), "/dir/a.html",
           Outcome::page("a")},
          {"sub/b.html?x=1#y", Server::keepOpen(ok("b")), "/dir/sub/b.html?x=1", Outcome::page("b")},
          {"", Server::keepOpen(ok("dir")), "/dir/sub/", Outcome::page("dir")}},
         1},
        {"chunked body, then reuse",
         {{"{}/c",
           Server::keepOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\n\r\n"),
           "/c", Outcome::page("abc")},
          {"{}/d", Server::keepOpen(ok("d")), "/d", Outcome::page("d")}},
         1},
        {"up to the close, then a new connection",
         {{"{}/", Server::close("HTTP/1.0 200 OK\r\n\r\nall of it"), "/", Outcome::page("all of it")},
          {"{}/", Server::keepOpen(ok("again")), "/", Outcome::page("again")}},
         2},
        {"302 is not followed",
         {{"{}/old",
           Server::keepOpen("HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 5\r\n\r\nmoved"), "/old",
           Outcome::status(302, "HTTP/1.1 302 Found", "moved")}},
         1},
        {"401 sends one request and leaves no credentials",
         {{"{}/secret",
           Server::keepOpen("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                            "realm=\"r\"\r\nContent-Length: 0\r\n\r\n"),
           "/secret", Outcome::status(401, "HTTP/1.1 401 Unauthorized")},
          {"{}/next", Server::keepOpen(ok("n")), "/next", Outcome::page("n")}},
         1},
        {"framing off: no reuse",
         {{"{}/",
           Server::keepOpen("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\nx"),
           "/", Outcome::page("x")},
          {"{}/", Server::keepOpen(ok("y")), "/", Outcome::page("y")}},
         2},
        {"failed status keeps the connection",
         {{"{}/missing", Server::keepOpen("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"),
           "/missing", Outcome::status(404, "HTTP/1.1 404 Not Found", "gone")},
          {"{}/", Server::keepOpen(ok("here")), "/", Outcome::page("here")}},
         1},
        {"304 in every framing, each followed by a fetch on the same connection",
         {{"{}/a", Server::keepOpen("HTTP/1.1 304 Not Modified\r\nETag: \"1\"\r\n\r\n"), "/a",
           Outcome::status(304, "HTTP/1.1 304 Not Modified")},
          {"{}/b", Server::keepOpen(ok("b")), "/b", Outcome::page("b")},
          {"{}/c", Server::keepOpen("HTTP/1.1 304 Not Modified\r\nContent-Length: 512\r\n\r\n"), "/c",
           Outcome::status(304, "HTTP/1.1 304 Not Modified")},
          {"{}/d", Server::keepOpen(ok("d")), "/d", Outcome::page("d")},
          {"{}/e", Server::keepOpen("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n"), "/e",
           Outcome::status(304, "HTTP/1.1 304 Not Modified")},
          {"{}/f", Server::keepOpen(ok("f")), "/f", Outcome::page("f")}},
         1},
        {"close before the status line",
         {{"{}/", Server::close(""), "/",
           Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully.")},
          {"{}/", Server::keepOpen(ok("fresh")), "/", Outcome::page("fresh")}},
         2},
        {"a reset while waiting for the response",
         {{"{}/", Server::reset(""), "/",
           Outcome::failure("EIdSocketError", "Socket Error # 10054\r\nConnection reset by peer.")}},
         1,
         kWineResetReadsAsClose},
        {"https is refused before anything is sent",
         {{"https://127.0.0.1:{port}/", Server::keepOpen(ok("never")), "",
           Outcome::failure("EIdIOHandlerPropInvalid", "IOHandler value is not valid")}},
         0},
        {"a line break in the address is refused",
         {{"{}/a\r\nX-Injected: 1", Server::keepOpen(ok("never")), "",
           Outcome::failure("EIdException",
                            "The address holds a line break or a zero byte and cannot be sent.")}},
         0},
        {"a port out of range is refused",
         {{"http://127.0.0.1:65616/", Server::keepOpen(ok("never")), "",
           Outcome::failure("EIdException", "Port 65616 is outside the range 1 to 65535.")}},
         0},
    };
    for (const auto& transcript : transcripts) {
        // A transcript that gives a wineDiffers reason is skipped under Wine, and the reason is
        // printed so that the skip shows in the log.
        if (transcript.wineDiffers && runsUnderWine()) {
            std::cout << "Passed over under Wine: " << transcript.name << " (" << transcript.wineDiffers
                      << ")\n";
            continue;
        }
        SCOPED_TRACE(transcript.name);
        // A fresh server and client for each transcript, so connection counts start at zero and no
        // kept connection is carried from one transcript into the next.
        ScriptedServer server;
        TIdHTTP client;
        // Bounds any read that waits on a reply the script never sends, so such a transcript fails
        // instead of hanging.
        client.IdleReadTimeout = 5s;
        std::vector<std::string> expectedRequests;
        for (const auto& exchange : transcript.exchanges) {
            const std::string address = onServer(exchange.address, server);
            // An empty expected target means the client must refuse before sending, so no reply is
            // queued and no request is expected; a reply queued anyway would be left over for
            // nothing.
            if (!exchange.expectedTarget.empty()) {
                server.enqueue(exchange.reply);
                expectedRequests.push_back(requestFor(server, exchange.expectedTarget));
            }
            EXPECT_EQ(fetch(client, address), exchange.expected) << address;
        }
        // Compares the whole ordered list of request bytes, so an extra resend, a fragment or
        // credentials leaking into the request line all fail here.
        EXPECT_EQ(server.requests(), expectedRequests);
        EXPECT_EQ(server.connections(), transcript.connections);
    }
}

TEST(IdHTTP, HostLetterCaseAndPortSpelling) {
    ScriptedServer server({Server::keepOpen(ok("1")), Server::keepOpen(ok("2")), Server::keepOpen(ok("3"))});
    TIdHTTP client;
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(fetch(client, "http://localhost:" + port + "/"), Outcome::page("1"));
    EXPECT_EQ(fetch(client, "HTTP://LocalHost:" + port + "/"), Outcome::page("2"));
    // Mixed-case scheme, a leading zero in the port and a backslash before the path: the request
    // line gets "/x", while the Host header keeps the spelling as given, "LOCALHOST:0" followed by
    // the port.
    EXPECT_EQ(fetch(client, "hTTp://LOCALHOST:0" + port + "\\x"), Outcome::page("3"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], requestFor(server, "/", "localhost"));
    EXPECT_EQ(requests[1], requestFor(server, "/", "LocalHost"));
    EXPECT_EQ(requests[2], "GET /x HTTP/1.1\r\n" + stored + "Host: LOCALHOST:0" + port + "\r\n" + tail);
    // One connection for all three fetches shows that neither the host's letter case nor the
    // port's leading zero stops reuse.
    EXPECT_EQ(server.connections(), 1);
}

TEST(IdHTTP, IdleConnectionThatBecameReadableIsNotReused) {
    for (const auto& [name, first] :
         {std::pair{"closed by the server", Server::close(ok("one"))},
          // The stray bytes come after the response, so only the look before reuse can see them.
          std::pair{"bytes nobody asked for",
                    Server::drip(ok("one") + "HTTP/1.1 200 OK\r\n", ok("one").size(), 10ms)}}) {
        SCOPED_TRACE(name);
        // Either first reply leaves the kept connection readable while idle, so the second fetch
        // must open a new one, hence two connections.
        ScriptedServer server({first, Server::keepOpen(ok("two"))});
        TIdHTTP client;
        EXPECT_EQ(fetch(client, server.url("/")), Outcome::page("one"));
        // Give the close or the stray bytes time to arrive before the next fetch looks.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(fetch(client, server.url("/")), Outcome::page("two"));
        EXPECT_EQ(server.connections(), 2);
    }
}

TEST(IdHTTP, KeptConnectionDroppedBeforeAnyAnswer) {
    struct Case {
        const char* name;
        // requests is the total the server must record: /a, then /b, and /b once more when the
        // client resends it.
        Reply drop;  // what the server does with the request on the kept connection
        Reply fresh; // and with the same request on the fresh one, when it comes
        Outcome expected;
        std::size_t requests;
    };
    const Case cases[] = {
        {"closed: sent once more on a fresh connection", Server::close(""), Server::keepOpen(ok("two")),
         Outcome::page("two"), 3},
        {"reset: sent once more on a fresh connection", Server::reset(""), Server::keepOpen(ok("two")),
         Outcome::page("two"), 3},
        {"the fresh connection drops it too: only once more", Server::close(""), Server::close(""),
         Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), 3},
        {"part of an answer came: not sent again", Server::close("HTTP/1.1 200 OK\r\nContent-"),
         Server::keepOpen(ok("never")), Outcome::failure("EIdException", "Undefined situation"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three replies in order: the first fetch's answer, what happens to /b on the kept
        // connection, and the answer to a resent /b on a fresh connection.
        ScriptedServer server({Server::keepOpen(ok("one")), c.drop, c.fresh});
        TIdHTTP client;
        client.IdleReadTimeout = 5s;
        EXPECT_EQ(fetch(client, server.url("/a")), Outcome::page("one"));
        EXPECT_EQ(fetch(client, server.url("/b")), c.expected);
        std::vector<std::string> expected{requestFor(server, "/a")};
        // Fills the rest with /b requests: a count of 3 gives /a, /b, /b; a count of 2 gives /a,
        // /b, and the fresh reply then goes unused.
        expected.resize(c.requests, requestFor(server, "/b"));
        // The resend may reach the server after the fetch has already returned its outcome, so the
        // test waits for the full count before comparing.
        EXPECT_TRUE(server.waitForRequests(c.requests, 2s));
        EXPECT_EQ(server.requests(), expected);
        // A resend always goes out on a fresh connection, so three requests mean two connections.
        EXPECT_EQ(server.connections(), c.requests == 3 ? 2 : 1);
    }
}

TEST(IdHTTP, ThousandFetchesOnOneConnection) {
    ScriptedServer server;
    TIdHTTP client;
    constexpr int fetches = 1000;
    // All replies are queued up front; a single connection at the end shows that each response's
    // framing left the stream exactly at the start of the next one.
    for (int index = 0; index < fetches; ++index)
        server.enqueue(Server::keepOpen(ok(std::to_string(index))));
    for (int index = 0; index < fetches; ++index)
        ASSERT_EQ(fetch(client, server.url("/" + std::to_string(index))),
                  Outcome::page(std::to_string(index)));
    EXPECT_EQ(server.connections(), 1);
}

TEST(SocketConnection, IdleCheckDoesNotWait) {
    ScriptedServer server({Server::keepOpen(ok("x"))});
    auto connection = SocketConnection::connect(Ipv4Address{{127, 0, 0, 1}}, server.port(), 5s);
    // A check that waited for anything (a read timeout, or a mere 10 ms) when nothing has arrived would take
    // 2 s for these; one that does not wait takes well under that even on a loaded machine under Wine, where
    // a single poll can cost a millisecond.
    const auto start = Clock::now();
    for (int check = 0; check < 200; ++check)
        ASSERT_FALSE(connection->readableWhileIdle());
    EXPECT_LT(Clock::now() - start, 2s);
    connection->write("GET / HTTP/1.1\r\n\r\n", 5s);
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    const auto deadline = Clock::now() + 5s;
    // Polls every millisecond for up to 5 s, since the server's reply reaches the client some time
    // after the server has recorded the request.
    while (!connection->readableWhileIdle() && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(connection->readableWhileIdle());
}

TEST(IdHTTP, ConnectRefused) {
    TIdHTTP client;
    // The connect goes to the port from closedPort, so it is refused; the expected text is the
    // same on every platform, number and wording alike.
    EXPECT_EQ(fetch(client, "http://127.0.0.1:" + std::to_string(closedPort()) + "/"),
              Outcome::failure("EIdSocketError", "Socket Error # 10061\r\nConnection refused."));
}

TEST(IdHTTP, EmptyHostGoesToTheResolver) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' getaddrinfo takes an empty name for the local host";
#endif
    TIdHTTP client;
    // A relative address with no earlier fetch leaves the host empty, and the resolver's failure
    // comes back as an EIdSocketError.
    EXPECT_EQ(fetch(client, "page.html"),
              Outcome::failure("EIdSocketError", "Socket Error # 11001\r\nHost not found."));
}

TEST(IdHTTP, FailedBodyWaitsTwoSeconds) {
    // The body announces 10 bytes, but only 3 arrive before the server stalls for 10 s.
    ScriptedServer server({Server::stall("HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nabc", 10s)});
    TIdHTTP client;
    const auto start = Clock::now();
    EXPECT_EQ(fetch(client, server.url("/")), Outcome::failure("EIdReadTimeout", "Read Timeout"));
    const auto spent = Clock::now() - start;
    // Lower bound of 1.9 s leaves room for clock granularity around the two seconds; staying under
    // 8 s shows the client gave up long before the server's 10 s stall ended.
    EXPECT_GE(spent, 1900ms);
    EXPECT_LT(spent, 8s);
}

TEST(IdHTTP, IdleReadTimeout) {
    ScriptedServer server({Server::stall("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 10s)});
    TIdHTTP client;
    // With a 200 ms idle timeout, the stalled body of a 200 reply must fail in under 1.9 s, well
    // before the two seconds that the failed-status test waits.
    client.IdleReadTimeout = 200ms;
    const auto start = Clock::now();
    EXPECT_EQ(fetch(client, server.url("/")), Outcome::failure("EIdReadTimeout", "Read Timeout"));
    EXPECT_LT(Clock::now() - start, 1900ms);
}

TEST(IdHTTP, ConnectTimeout) {
    // A listener whose backlog is full and which never accepts: further connects get no answer.
    int port = 0;
    const loopback::Socket listener = loopback::listenOn(0, port);
    std::vector<std::unique_ptr<SocketConnection>> fillers;
    // Two filler connects take up the listener's queue; a filler that fails is ignored, since only
    // the full queue matters to the client's connect.
    for (int filler = 0; filler < 2; ++filler) {
        try {
            fillers.push_back(SocketConnection::connect(Ipv4Address{{127, 0, 0, 1}}, port, 300ms));
        } catch (const EIdSocketError&) {
        }
    }
    TIdHTTP client;
    client.ConnectTimeout = 300ms;
    client.IdleReadTimeout = 2s; // should the connect get through after all
    const auto start = Clock::now();
    EXPECT_EQ(fetch(client, "http://127.0.0.1:" + std::to_string(port) + "/"),
              Outcome::failure("EIdSocketError", "Socket Error # 10060\r\nConnection timed out."));
    // Finishing under 5 s shows that the 300 ms connect timeout ended the attempt, not the 2 s
    // read timeout.
    EXPECT_LT(Clock::now() - start, 5s);
    fillers.clear();
}

TEST(IdHTTP, NoDescriptorLeaks) {
    const auto fetches = [] {
        // The script gives a page, a reset, a close, and a header block cut off before its blank
        // line; the fetches add a refused connect and one fetch past the script. Outcomes are
        // ignored, since only the descriptors left behind count.
        ScriptedServer server({Server::keepOpen(ok("a")), Server::reset(""), Server::close(""),
                               Server::keepOpen("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n")});
        TIdHTTP client;
        client.IdleReadTimeout = 300ms;
        fetch(client, server.url("/"));
        fetch(client, server.url("/"));
        fetch(client, server.url("/"));
        fetch(client, server.url("/"));
        fetch(client, "http://127.0.0.1:" + std::to_string(closedPort()) + "/");
        fetch(client, server.url("/"));
    };
    // Once before counting, so that what the system makes once and keeps (Windows' socket provider and its
    // threads) is there already: what a second round leaves is what it leaked.
    fetches();
    const int before = openDescriptors();
    fetches();
    // A second identical round must leave the descriptor count where the first round left it.
    EXPECT_EQ(openDescriptorsSettledTo(before), before);
}

TEST(IdHTTP, CookiesFromEveryHeaderBlockGoBack) {
    // A 100 Continue block and the final 404 block each set a cookie; both must be sent back,
    // although the final status is a failure.
    const std::string setting = "HTTP/1.1 100 Continue\r\nSet-Cookie: early=1\r\n\r\n"
                                "HTTP/1.1 404 Not Found\r\nSet-Cookie: late=2\r\nContent-Length: 0\r\n\r\n";
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "AllowCookies" : "cookies off");
        ScriptedServer server({Server::keepOpen(setting), Server::keepOpen(ok("x"))});
        TIdHTTP client;
        client.AllowCookies = allow;
        EXPECT_EQ(fetch(client, server.url("/dir/a")), Outcome::status(404, "HTTP/1.1 404 Not Found"));
        EXPECT_EQ(fetch(client, server.url("/dir/b")), Outcome::page("x"));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0], requestFor(server, "/dir/a"));
        std::string expected = requestFor(server, "/dir/b");
        if (allow)
            expected.insert(expected.size() - 2, "Cookie: early=1; late=2\r\n");
        EXPECT_EQ(requests[1], expected);
    }
}

TEST(SocketConnection, SendToAClosedPeerFailsWithoutASignal) {
    ScriptedServer server({Server::reset("")});
    startSocketLayer();
    auto connection = SocketConnection::connect(Ipv4Address{{127, 0, 0, 1}}, server.port(), 5s);
    connection->write("GET / HTTP/1.1\r\n\r\n", 5s);
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    // Large blocks, sent up to 200 times with a pause after each, give the reset time to arrive
    // before the loop ends.
    const std::string block(65536, 'x');
    const auto send = [&] {
        // A send may still be taken before the reset arrives; a later one fails.
        for (int attempt = 0; attempt < 200; ++attempt) {
            connection->write(block, 1s);
            std::this_thread::sleep_for(5ms);
        }
        return std::string();
    };
    // If no write throws, send returns an empty page and the kind check fails. On POSIX a write to
    // a reset peer can raise SIGPIPE, which would end the process, so reaching these checks shows
    // the failure came back as an exception.
    const Outcome outcome = outcomeOf(send);
    EXPECT_EQ(outcome.kind, "EIdSocketError");
    EXPECT_TRUE(outcome.text == "Socket Error # 10054\r\nConnection reset by peer." ||
                outcome.text == "Socket Error # 10053\r\nSoftware caused connection abort.")
        << outcome;
}

TEST(IdHTTP, NoSocketLeftToMake) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on a process's sockets that a test can lower";
#else
    TIdHTTP client;
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // With the limit at the lowest free descriptor, no new one can be made.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit lowered = original;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The failure is looked at only once descriptors can be made again (the sanitizers need them).
    std::exception_ptr failure;
    try {
        // Port 1 is never reached, because creating the socket already fails.
        client.Get("http://127.0.0.1:1/");
    } catch (...) {
        failure = std::current_exception();
    }
    ::setrlimit(RLIMIT_NOFILE, &original);
    const Outcome outcome = outcomeOf([&] {
        if (failure)
            std::rethrow_exception(failure);
        return std::string();
    });
    EXPECT_EQ(outcome, Outcome::failure("EIdInvalidSocket", "Cannot allocate socket."));
#endif
}
