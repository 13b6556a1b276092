/*
 * Tests the test-support helpers against real sockets and processes. ScriptedServer is driven by a
 * blocking Client that connects over loopback, writes raw bytes and reads with a poll timeout;
 * what the client saw is checked against what the server recorded. runProcess is run on a shell,
 * on cat and on a missing program. curl is run against an NginxServer to check the served bytes
 * and the access log's per-connection numbering.
 */
#include "support/ScriptedServer.h"

#include "support/ChildProcess.h"
#include "support/NginxServer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A plain blocking client socket, enough to play the other side.
class Client {
public:
    // If socket fails, the connect below fails too and connected() reports false.
    explicit Client(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_connected; }
    void send(const std::string& bytes) {
        // On failure ASSERT_EQ ends only this helper call; the test carries on, marked as failed.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // Reads until `count` bytes arrived, the peer closed, an error, or `limit` passed without data.
    struct Read {
        std::string bytes;
        bool closed = false; // orderly end of stream
        int error = 0;       // errno of a failed read
    };
    // The limit applies to each poll rather than to the whole read, so a steady trickle of data
    // can take longer than limit in total.
    Read read(std::size_t count, std::chrono::milliseconds limit = 5s) {
        Read result;
        char block[4096];
        while (result.bytes.size() < count) {
            pollfd polled{m_fd, POLLIN, 0};
            // A poll timeout or error ends the read with what has arrived, leaving both closed and
            // error unset.
            if (::poll(&polled, 1, static_cast<int>(limit.count())) <= 0)
                break;
            const ssize_t n = ::recv(m_fd, block, sizeof block, 0);
            if (n == 0) {
                result.closed = true;
                break;
            }
            if (n < 0) {
                result.error = errno;
                break;
            }
            result.bytes.append(block, static_cast<std::size_t>(n));
        }
        return result;
    }

private:
    int m_fd;
    bool m_connected = false;
};

const std::string kRequest = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";

} // namespace

TEST(ScriptedServer, RecordsRequestsAndAnswersInOrderOnOneConnection) {
    ScriptedServer server({ScriptedServer::keepOpen("first"), ScriptedServer::keepOpen("second"),
                           ScriptedServer::keepOpen("third")});
    Client client(server.port());
    ASSERT_TRUE(client.connected());
    // Split in the middle of the empty line: the request ends only at the whole "\r\n\r\n".
    client.send(kRequest.substr(0, kRequest.size() - 2));
    // An empty 100 ms read shows that no reply went out before the terminator was complete.
    EXPECT_EQ(client.read(1, 100ms).bytes, "");
    client.send("\r\n");
    EXPECT_EQ(client.read(5).bytes, "first");
    // Two requests in one write are answered one after the other.
    client.send("GET /b HTTP/1.1\r\n\r\nGET /c HTTP/1.1\r\n\r\n");
    // The 11 bytes are "second" and "third" together, in script order.
    EXPECT_EQ(client.read(11).bytes, "secondthird");

    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{kRequest, "GET /b HTTP/1.1\r\n\r\n", "GET /c HTTP/1.1\r\n\r\n"}));
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.pendingReplies(), 0u);
    EXPECT_EQ(server.url("/x?y"), "http://127.0.0.1:" + std::to_string(server.port()) + "/x?y");
}

TEST(ScriptedServer, EndsEachReplyAsScripted) {
    using S = ScriptedServer;
    struct Case {
        const char* name;
        S::Reply reply;
        std::string send; // what the client writes after connecting
        std::string expected;
        bool closed;
        int error;
    };
    // Each read asks for one byte more than kReply, so it ends only by close, error or the 300 ms
    // limit. "stall" stays open because its 10 s hold outlasts that limit. In "no reply left" the
    // second request finds the script empty and gets the empty Close reply.
    const Case cases[] = {
        {"close", S::close(kReply), kRequest, kReply, true, 0},
        {"reset", S::reset(kReply), kRequest, "", false, ECONNRESET},
        {"drip then close", S::drip(kReply, 7, 5ms, S::After::Close), kRequest, kReply, true, 0},
        {"stall", S::stall(kReply, 10s), kRequest, kReply, false, 0},
        {"close on accept", S::closeOnAccept(), "", "", true, 0},
        {"silent on accept", S::silentOnAccept(10s), "", "", false, 0},
        {"no reply left", S::keepOpen("unused"), kRequest + kRequest, "unused", true, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        S server({row.reply});
        Client client(server.port());
        ASSERT_TRUE(client.connected());
        if (!row.send.empty())
            client.send(row.send);
        const auto read = client.read(kReply.size() + 1, 300ms);
        // A reset may drop the reply in flight, so only the way the stream ends counts there.
        if (row.error == 0) {
            EXPECT_EQ(read.bytes, row.expected);
        }
        EXPECT_EQ(read.closed, row.closed);
        EXPECT_EQ(read.error, row.error);
        EXPECT_EQ(server.connections(), 1);
    }
}

TEST(ScriptedServer, StalledConnectionEndsWithTheServerOrItsHold) {
    // The first connection's 50 ms hold ends it through its deadline; the second uses the default
    // hold, so only destroying the server can close it. waitForConnections ensures it was accepted
    // before the reset.
    auto server = std::make_unique<ScriptedServer>(std::vector{ScriptedServer::silentOnAccept(50ms)});
    Client held(server->port());
    EXPECT_TRUE(held.read(1, 2s).closed);
    server->enqueue(ScriptedServer::silentOnAccept());
    Client stalled(server->port());
    ASSERT_TRUE(server->waitForConnections(2, 1s));
    server.reset();
    EXPECT_TRUE(stalled.read(1, 2s).closed);
}

TEST(ChildProcess, CapturesBothOutputsAndTheExitStatusWithinItsLimit) {
    // printf writes three bytes including a NUL, which checks that the output is captured as raw
    // bytes.
    const auto done = runProcess("/bin/sh", {"-c", "printf 'a\\0b'; printf oops >&2; exit 3"});
    EXPECT_EQ(done.out, std::string("a\0b", 3));
    EXPECT_EQ(done.err, "oops");
    EXPECT_EQ(done.exitCode, 3);
    EXPECT_FALSE(done.timedOut);

    // Standard input stays open and empty: a reader of it hangs until the limit and is killed.
    const auto reader = runProcess("/bin/cat", {}, 200ms);
    EXPECT_TRUE(reader.timedOut);
    EXPECT_EQ(reader.signal, SIGKILL);

    EXPECT_THROW(runProcess("/nonexistent/program", {}), std::system_error);
}

TEST(NginxServer, ServesItsDirectoryAndLogsEachRequestWithItsConnection) {
    NginxServer nginx;
    nginx.writeFile("/dir/a.txt", std::string("one\0two", 7));
    const auto done = runProcess("/usr/bin/curl", {"-s", "-o", "-", "-w", " %{http_code}",
                                                   nginx.url("/dir/a.txt"), nginx.url("/missing")});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    // The body is followed by the " %{http_code}" that -w appends.
    EXPECT_NE(done.out.find(std::string("one\0two 200", 11)), std::string::npos);
    ASSERT_TRUE(nginx.waitForAccessLog(2, 5s));
    const auto log = nginx.accessLog();
    // curl reuses its connection: the same serial, requests 1 and 2.
    const auto connection = log[0].substr(0, log[0].find(' '));
    EXPECT_EQ(log[0], connection + " 1 200 \"GET /dir/a.txt HTTP/1.1\"");
    EXPECT_EQ(log[1], connection + " 2 404 \"GET /missing HTTP/1.1\"");
}
