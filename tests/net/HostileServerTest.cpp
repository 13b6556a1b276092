#include "net/IdHTTP.h"

#include "net/Socket.h"

#include "Outcome.h"
#include "support/Descriptors.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>


#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Servers that misbehave in every way we know of, each row through the scripted loopback server: what the
// fetch gives, how many connections it took, and that no row hangs or leaves a descriptor open.

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Reply = ScriptedServer::Reply;
using Server = ScriptedServer;

namespace {

// The client's own bounds, short so the waits of the matrix stay short.
constexpr auto shortConnectTimeout = 500ms;
constexpr auto shortReadTimeout = 300ms;
// The longest any row may take: every wait of a row is bounded well below it.
constexpr auto rowBound = 5s;

const std::string okLine = "HTTP/1.1 200 OK\r\n";

std::string ok(const std::string& body) {
    return okLine + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string& chunks) {
    return okLine + "Transfer-Encoding: chunked\r\n\r\n" + chunks;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string manyCookies(std::size_t count) {
    std::string block = okLine;
    for (std::size_t i = 0; i < count; ++i)
        block += "Set-Cookie: c" + std::to_string(i) + "=v\r\n";
    return block + "Content-Length: 0\r\n\r\n";
}

const Outcome closedGracefully = Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully.");
const Outcome readTimeout = Outcome::failure("EIdReadTimeout", "Read Timeout");
const Outcome tooLarge = Outcome::failure("EIdException", "The page is larger than 1 GiB.");
const Outcome headerTooLarge =
    Outcome::failure("EIdException", "The server's response header is larger than 300 KiB.");

// The answers to the requests of one fetch: one, several, or none when nothing may reach the server.
struct Replies {
    Replies() = default;
    Replies(Reply reply) : list{std::move(reply)} {}
    Replies(std::initializer_list<Reply> replies) : list(replies) {}
    std::vector<Reply> list;
};

// One fetch of a row. "{}" in the address stands for "http://127.0.0.1:<port>"; every connection goes to
// the scripted server whatever host the address names, so rows can use any host name.
struct Fetch {
    std::string address;
    Replies replies; // the server's answers to the requests of this fetch; none: nothing may reach it
    Outcome expected;
    // A header line the request must carry, as name and value; an empty value: no such line.
    std::optional<std::pair<std::string, std::string>> sent = {};
    std::chrono::milliseconds pauseBefore{};
};

struct Row {
    const char* name;
    std::vector<Fetch> fetches;
    int connections;
};

std::pair<std::string, std::string> cookie(std::string value) {
    return {"Cookie", std::move(value)};
}
std::pair<std::string, std::string> host(std::string value) {
    return {"Host", std::move(value)};
}

// The value of the request's header line with this name, empty when it has none.
std::string headerValueOf(const std::string& request, const std::string& name) {
    const std::string start = "\r\n" + name + ": ";
    const std::size_t at = request.find(start);
    if (at == std::string::npos)
        return {};
    const std::size_t valueStart = at + start.size();
    return request.substr(valueStart, request.find("\r\n", valueStart) - valueStart);
}

} // namespace

TEST(HostileServer, Matrix) {
    const std::string cookieHost = "http://www.example.co.uk";
    const Row rows[] = {
        // Lengths.
        {"huge Content-Length that ends early: what arrived, then a new connection",
         {{"{}/", Server::close(okLine + "Content-Length: 99999999999\r\n\r\nhello"), Outcome::page("hello")},
          {"{}/", Server::keepOpen(ok("next")), Outcome::page("next")}},
         2},
        {"huge Content-Length on a failed status: what arrived, then the close",
         {{"{}/", Server::close("HTTP/1.1 404 Not Found\r\nContent-Length: 99999999999\r\n\r\nhello"),
           Outcome::status(404, "HTTP/1.1 404 Not Found", "hello")}},
         1},
        {"negative Content-Length reads to the close",
         {{"{}/", Server::close(okLine + "Content-Length: -5\r\n\r\nall of it"), Outcome::page("all of it")}},
         1},
        {"overflowing Content-Length reads to the close",
         {{"{}/", Server::close(okLine + "Content-Length: 18446744073709551617\r\n\r\nall"),
           Outcome::page("all")}},
         1},
        {"duplicate equal Content-Length keeps the connection",
         {{"{}/", Server::keepOpen(okLine + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc"),
           Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("again")), Outcome::page("again")}},
         1},
        {"conflicting Content-Length: the first counts, no reuse",
         {{"{}/", Server::keepOpen(okLine + "Content-Length: 3\r\ncontent-length: 5\r\n\r\nabcde"),
           Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        {"Content-Length 0 with chunked: chunked, no reuse",
         {{"{}/",
           Server::keepOpen(okLine +
                            "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
           Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        // Chunks.
        {"chunk size of 15 hex digits is a size",
         {{"{}/", Server::keepOpen(chunked("000000000000003\r\nabc\r\n0\r\n\r\n")), Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("again")), Outcome::page("again")}},
         1},
        {"chunk size of 15 hex digits beyond the cap fails at once",
         {{"{}/", Server::keepOpen(chunked("fffffffffffffff\r\nabc")), tooLarge}},
         1},
        {"chunk size of 16 hex digits ends the body, no reuse",
         {{"{}/", Server::keepOpen(chunked("3\r\nabc\r\n0000000000000003\r\ndef\r\n0\r\n\r\n")),
           Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        {"chunk size of 17 hex digits ends the body, no reuse",
         {{"{}/", Server::keepOpen(chunked("3\r\nabc\r\n10000000000000003\r\ndef\r\n0\r\n\r\n")),
           Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        {"chunk extensions and several trailer lines, then reuse",
         {{"{}/",
           Server::keepOpen(
               chunked("5;name=value\r\nhello\r\n1 ; x\r\n!\r\n0;last\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n")),
           Outcome::page("hello!")},
          {"{}/", Server::keepOpen(ok("again")), Outcome::page("again")}},
         1},
        {"chunk data without its line end: no reuse",
         {{"{}/", Server::keepOpen(chunked("3\r\nabcX\r\n0\r\n\r\n")), Outcome::page("abc")},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        {"close inside a chunk", {{"{}/", Server::close(chunked("a\r\nabc")), closedGracefully}}, 1},
        // Header lines.
        {"header lines without a colon or with NUL bytes are kept and change nothing",
         {{"{}/",
           Server::keepOpen(okLine + "NoColonHere\r\nX-Nul: a" + std::string(1, '\0') + "b\r\n" +
                            "Content-Length: 2\r\n\r\nok"),
           Outcome::page("ok")},
          {"{}/", Server::keepOpen(ok("again")), Outcome::page("again")}},
         1},
        {"a NUL byte in a header name: not the length, read to the close",
         {{"{}/", Server::close(okLine + "Content-" + std::string(1, '\0') + "Length: 2\r\n\r\nokay"),
           Outcome::page("okay")}},
         1},
        {"a bare CR inside a header line stays in its value",
         {{"{}/", Server::close(okLine + "Content-Length: 2\rX: y\r\n\r\nokay"), Outcome::page("okay")}},
         1},
        {"a continuation line first is a line of its own",
         {{"{}/", Server::keepOpen(okLine + " folded: first\r\nContent-Length: 2\r\n\r\nok"),
           Outcome::page("ok")}},
         1},
        {"endless continuation lines reach the header cap",
         {{"{}/", Server::keepOpen(okLine + "X: a\r\n" + repeated(" more\r\n", 60000)), headerTooLarge}},
         1},
        {"a 10 MiB header block of short lines reaches the header cap",
         {{"{}/", Server::keepOpen(okLine + repeated("A: b\r\n", 10 * 1024 * 1024 / 6)), headerTooLarge},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        {"twenty interim blocks are read",
         {{"{}/", Server::keepOpen(repeated("HTTP/1.1 100 Continue\r\n\r\n", 20) + ok("final")),
           Outcome::page("final")}},
         1},
        {"endless interim blocks stop at the cap",
         {{"{}/", Server::keepOpen(repeated("HTTP/1.1 100 Continue\r\n\r\n", 1000)),
           Outcome::failure("EIdException", "The server sent more than 20 interim responses.")}},
         1},
        // Status lines.
        {"binary garbage instead of a status line",
         {{"{}/", Server::close(std::string("\x00\xff\xfe garbage\r\n\r\n", 15)),
           Outcome::status(-1, std::string("\x00\xff\xfe garbage", 11))}},
         1},
        {"binary garbage with no line end at all",
         {{"{}/", Server::close(repeated(std::string("\x00\xff", 2), 10000)),
           Outcome::failure("EIdReadLnMaxLineLengthExceeded", "Max line length exceeded.")}},
         1},
        {"close before the header block ends on a success",
         {{"{}/", Server::close(okLine + "Content-Length: 2\r\n"),
           Outcome::failure("EIdException", "Undefined situation")}},
         1},
        {"204 with body bytes: empty page, no reuse",
         {{"{}/", Server::keepOpen("HTTP/1.1 204 No Content\r\n\r\nstray bytes"), Outcome::page("")},
          {"{}/", Server::keepOpen(ok("fresh")), Outcome::page("fresh")}},
         2},
        // Timing and the connection.
        {"drip feed of one byte at a time",
         {{"{}/", Server::drip(ok("dripped"), 1, 2ms), Outcome::page("dripped")},
          {"{}/", Server::keepOpen(ok("again")), Outcome::page("again")}},
         1},
        {"silence after accept times out", {{"{}/", Server::silentOnAccept(3s), readTimeout}}, 1},
        {"silence in the middle of a body times out",
         {{"{}/", Server::stall(okLine + "Content-Length: 10\r\n\r\nabc", 3s), readTimeout}},
         1},
        {"reset in the middle of a body",
         {{"{}/", Server::reset(okLine + "Content-Length: 100\r\n\r\npartial"),
           Outcome::failure("EIdSocketError", "Socket Error # 10054\r\nConnection reset by peer.")}},
         1},
        {"close of the kept connection as the request arrives: once more on a fresh connection",
         {{"{}/", Server::keepOpen(ok("one")), Outcome::page("one")},
          {"{}/", {Server::close(""), Server::keepOpen(ok("two"))}, Outcome::page("two")}},
         2},
        {"reset of the kept connection as the request arrives: once more on a fresh connection",
         {{"{}/", Server::keepOpen(ok("one")), Outcome::page("one")},
          {"{}/", {Server::reset(""), Server::keepOpen(ok("two"))}, Outcome::page("two")}},
         2},
        {"a kept connection dropped after part of an answer: no second try",
         {{"{}/", Server::keepOpen(ok("one")), Outcome::page("one")},
          {"{}/", Server::close(okLine), Outcome::failure("EIdException", "Undefined situation")}},
         1},
        {"close of the kept connection while idle: a new connection",
         {{"{}/", Server::close(ok("one")), Outcome::page("one"), {}},
          {"{}/", Server::keepOpen(ok("two")), Outcome::page("two"), {}, 100ms}},
         2},
        {"unsolicited bytes on the idle kept connection: a new connection",
         {{"{}/", Server::drip(ok("one") + "junk", ok("one").size(), 20ms), Outcome::page("one")},
          {"{}/", Server::keepOpen(ok("two")), Outcome::page("two"), {}, 150ms}},
         2},
        // Addresses.
        {"control bytes other than line breaks go out as typed",
         {{"{}/a\x01\x7f"
           "b\t",
           Server::keepOpen(ok("sent")), Outcome::page("sent")}},
         1},
        {"a zero byte in the address is refused",
         {{"{}/a" + std::string(1, '\0'),
           {},
           Outcome::failure("EIdException",
                            "The address holds a line break or a zero byte and cannot be sent.")}},
         0},
        {"ports 0, 65536 and 99999999999 are refused before anything is sent",
         {{"http://127.0.0.1:0/",
           {},
           Outcome::failure("EIdException", "Port 0 is outside the range 1 to 65535.")},
          {"http://127.0.0.1:65536/",
           {},
           Outcome::failure("EIdException", "Port 65536 is outside the range 1 to 65535.")},
          {"http://127.0.0.1:99999999999/",
           {},
           Outcome::failure("EConvertError", "'99999999999' is not a valid integer value")}},
         0},
        {"an empty host goes to the connect as it is, with no Host line",
         {{"http:///x", Server::keepOpen(ok("empty")), Outcome::page("empty"), host("")},
          {"http://:8080/y", Server::keepOpen(ok("empty too")), Outcome::page("empty too"), host("")}},
         2},
        {"port 65535 is a port",
         {{"http://127.0.0.1:65535/", Server::keepOpen(ok("top")), Outcome::page("top")}},
         1},
        {"endless ../ stops at the root",
         {{"{}/a/b/", Server::keepOpen(ok("b")), Outcome::page("b")},
          {repeated("../", 5000) + "x", Server::keepOpen(ok("x")), Outcome::page("x")}},
         1},
        // Cookies.
        {"a cookie for a public suffix is dropped",
         {{cookieHost + "/",
           Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; domain=.co.uk\r\nSet-Cookie: "
                            "b=2; domain=.example.co.uk\r\nContent-Length: 0\r\n\r\n"),
           Outcome::page("")},
          {"http://other.co.uk/", Server::keepOpen(ok("")), Outcome::page(""), cookie("")},
          {cookieHost + "/", Server::keepOpen(ok("")), Outcome::page(""), cookie("b=2")}},
         3},
        {"an IP host takes no cookie for a tail of its address",
         {{"http://10.0.0.1/",
           Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; domain=.0.0.1\r\nSet-Cookie: "
                            "b=2\r\nContent-Length: 0\r\n\r\n"),
           Outcome::page("")},
          {"http://10.0.0.1/", Server::keepOpen(ok("")), Outcome::page(""), cookie("b=2")},
          {"http://110.0.0.1/", Server::keepOpen(ok("")), Outcome::page(""), cookie("")}},
         2},
        {"cookies with control bytes are passed over",
         {{"{}/",
           Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: a=x\x01y\r\nSet-Cookie: b\x7f=1\r\nSet-Cookie: "
                            "c=\x1b\r\nSet-Cookie: d=4\r\nContent-Length: 0\r\n\r\n"),
           Outcome::page("")},
          {"{}/", Server::keepOpen(ok("")), Outcome::page(""), cookie("d=4")}},
         1},
        {"an oversized cookie is dropped",
         {{"{}/",
           Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: big=" + std::string(5000, 'v') +
                            "\r\nSet-Cookie: small=1\r\nContent-Length: 0\r\n\r\n"),
           Outcome::page("")},
          {"{}/", Server::keepOpen(ok("")), Outcome::page(""), cookie("small=1")}},
         1},
    };
    const int descriptorsBefore = openDescriptors();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto start = Clock::now();
        {
            ScriptedServer server;
            TIdHTTP client([&server](const std::string&, int, std::chrono::milliseconds timeout) {
                return SocketConnection::connect(Ipv4Address{{127, 0, 0, 1}}, server.port(), timeout);
            });
            client.ConnectTimeout = shortConnectTimeout;
            client.IdleReadTimeout = shortReadTimeout;
            std::size_t requestsExpected = 0;
            for (const Fetch& fetch : row.fetches) {
                std::string address = fetch.address;
                if (const auto at = address.find("{}"); at != std::string::npos)
                    address.replace(at, 2, server.url(""));
                for (const Reply& reply : fetch.replies.list) {
                    server.enqueue(reply);
                    ++requestsExpected;
                }
                std::this_thread::sleep_for(fetch.pauseBefore);
                EXPECT_EQ(outcomeOf([&] { return client.Get(address); }), fetch.expected) << address;
                if (fetch.sent) {
                    ASSERT_TRUE(server.waitForRequests(requestsExpected, rowBound));
                    EXPECT_EQ(headerValueOf(server.requests().back(), fetch.sent->first), fetch.sent->second);
                }
            }
            EXPECT_EQ(server.connections(), row.connections);
        }
        EXPECT_LT(Clock::now() - start, rowBound);
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
    }
}

TEST(HostileServer, TenThousandCookiesInOneBlock) {
    ScriptedServer server({Server::keepOpen(manyCookies(10000)), Server::keepOpen(ok(""))});
    TIdHTTP client;
    client.IdleReadTimeout = shortReadTimeout;
    EXPECT_EQ(outcomeOf([&] { return client.Get(server.url("/")); }), Outcome::page(""));
    EXPECT_EQ(outcomeOf([&] { return client.Get(server.url("/")); }), Outcome::page(""));
    ASSERT_TRUE(server.waitForRequests(2, rowBound));
    const std::string line = headerValueOf(server.requests().back(), "Cookie");
    // One header block gives at most 50 cookies.
    std::size_t pairs = 0;
    for (std::size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 50u);
}
