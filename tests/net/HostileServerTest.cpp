/*
 * Each row lists fetches that one TIdHTTP client makes in order. Before each fetch its replies are
 * queued on a fresh ScriptedServer, and the client's connector sends every connection to that
 * server on loopback, so the address only shapes the request. Each fetch's Outcome must equal the
 * expected one. Where a header line is named, the server's last recorded request must carry that
 * value. The connection count at the end shows whether the client reused, dropped or retried a
 * connection.
 */
#include "net/IdHTTP.h"

#include "net/Socket.h"

#include "Outcome.h"
#include "support/Descriptors.h"
#include "support/Responses.h"
#include "support/ScriptedServer.h"
#include "support/Wine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Servers that misbehave in every way we know of, one test per row through the scripted loopback server:
// what the fetch gives, how many connections it took, and that no row hangs or leaves a descriptor open.

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Reply = ScriptedServer::Reply;
using Server = ScriptedServer;
using testsupport::ok;
using testsupport::onServer;

namespace {

// The client's own bounds, short so the waits of the matrix stay short.
constexpr auto shortConnectTimeout = 500ms;
// The silent and stalled replies wait 3s, ten times this, so the read timeout always fires first,
// while the drip row's 2ms gaps stay well inside it.
constexpr auto shortReadTimeout = 300ms;
// The longest any row may take: every wait of a row is bounded well below it.
constexpr auto rowBound = 5s;

// The status line alone: rows append their own header lines and the blank line that ends the
// block.
const std::string okLine = "HTTP/1.1 200 OK\r\n";

// Only the header block is built here; the caller supplies every chunk size, data part and
// terminator, so malformed chunks can be written as they are. No Content-Length is sent.
std::string chunked(const std::string& chunks) {
    return okLine + "Transfer-Encoding: chunked\r\n\r\n" + chunks;
}

// Reserving first matters for the 10 MiB header row; zero times gives an empty string.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The names c0, c1, ... differ, so no cookie replaces another. The closing Content-Length of 0
// ends the answer, so the connection can serve the next request.
std::string manyCookies(std::size_t count) {
    std::string block = okLine;
    for (std::size_t i = 0; i < count; ++i)
        block += "Set-Cookie: c" + std::to_string(i) + "=v\r\n";
    return block + "Content-Length: 0\r\n\r\n";
}

// The class name and message each failure kind is expected to produce, shared by the rows below.
const Outcome closedGracefully = Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully.");
const Outcome readTimeout = Outcome::failure("EIdReadTimeout", "Read Timeout");
const Outcome tooLarge = Outcome::failure("EIdException", "The page is larger than 1 GiB.");
const Outcome headerTooLarge =
    Outcome::failure("EIdException", "The server's response header is larger than 300 KiB.");
// The failure expected when the connection ends before a header block is complete.
const Outcome undefinedSituation = Outcome::failure("EIdException", "Undefined situation");

// The answers to the requests of one fetch: one, several, or none when nothing may reach the server.
struct Replies {
    Replies() = default;
    // Not explicit, so a single Reply such as Server::keepOpen(...) can be given directly as a
    // fetch's replies.
    Replies(Reply reply) : list{std::move(reply)} {}
    // Several replies, in the order the requests of one fetch reach the server, for example a
    // closing reply followed by the answer to a retry.
    Replies(std::initializer_list<Reply> replies) : list(replies) {}
    std::vector<Reply> list;
};

// One fetch of a row. The address goes through onServer ("{}" is "http://127.0.0.1:<port>"); every
// connection goes to the scripted server whatever host the address names, so rows can use any host name.
struct Fetch {
    // "{}" in the address is replaced through onServer; a full address is used as written.
    std::string address;
    Replies replies = {}; // the server's answers to the requests of this fetch; none: nothing may reach it
    // What the fetch must give: a page, a status with its body, or a failure's class and message.
    Outcome expected;
    // A header line the request must carry, as name and value; an empty value: no such line.
    std::optional<std::pair<std::string, std::string>> sent = {};
    // Slept before the fetch, after its replies are queued, so a close or stray bytes from the
    // server can reach the idle connection first.
    std::chrono::milliseconds pauseBefore{};
};

// One scenario: its fetches run in order on one client against one server.
struct Row {
    const char* name;
    std::vector<Fetch> fetches;
    // The connections the server accepted over the whole row: with two fetches, 1 means the
    // connection was reused, 2 that it was dropped. It is 0 when every fetch is refused before any
    // connect.
    int connections;
    const char* wineDiffers = nullptr; // why the row cannot pass under Wine; null: it runs there too
};

// The pair a fetch's sent field expects: a Cookie line with this value, or none when the value is
// empty.
std::pair<std::string, std::string> cookie(std::string value) {
    return {"Cookie", std::move(value)};
}
// The same for the Host line.
std::pair<std::string, std::string> host(std::string value) {
    return {"Host", std::move(value)};
}

// The value of the request's header line with this name, empty when it has none.
std::string headerValueOf(const std::string& request, const std::string& name) {
    // The leading CRLF makes the match start at a line start, so the request line or a name that
    // only ends in the wanted one ("X-Cookie") does not match. The match is case-sensitive and
    // needs exactly one space after the colon.
    const std::string start = "\r\n" + name + ": ";
    const std::size_t at = request.find(start);
    if (at == std::string::npos)
        return {};
    const std::size_t valueStart = at + start.size();
    // With no CRLF after the value, find gives npos, and the huge length makes substr take the
    // rest of the request.
    return request.substr(valueStart, request.find("\r\n", valueStart) - valueStart);
}

// A host under a public suffix. The connector ignores the name, so no lookup takes place.
const std::string cookieHost = "http://www.example.co.uk";

// A fetch of "/" that the server answers as it should, with a page of this text on a connection it keeps.
Fetch plainPage(const std::string& text) {
    // Used as a follow-up fetch: whether it takes a new connection shows if the fetch before it
    // left the connection reusable.
    return {.address = "{}/", .replies = Server::keepOpen(ok(text)), .expected = Outcome::page(text)};
}

// Read each row by its fetches and connection count. In "conflicting Content-Length" the server
// keeps the connection open, yet two connections are expected, so the client must not reuse it
// after it stops at the first length (3 bytes, "abc"). Where a fetch lists two replies, the first
// answers the request on the kept connection and the second the retry on a fresh one. Rows with no
// replies expect a refusal before anything reaches the server.
const Row rows[] = {
    // Lengths.
    {.name = "huge Content-Length that ends early: what arrived, then a new connection",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(okLine + "Content-Length: 99999999999\r\n\r\nhello"),
                  .expected = Outcome::page("hello")},
                 plainPage("next")},
     .connections = 2},
    {.name = "huge Content-Length on a failed status: what arrived, then the close",
     .fetches = {{.address = "{}/",
                  .replies =
                      Server::close("HTTP/1.1 404 Not Found\r\nContent-Length: 99999999999\r\n\r\nhello"),
                  .expected = Outcome::status(404, "HTTP/1.1 404 Not Found", "hello")}},
     .connections = 1},
    {.name = "negative Content-Length reads to the close",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(okLine + "Content-Length: -5\r\n\r\nall of it"),
                  .expected = Outcome::page("all of it")}},
     .connections = 1},
    {.name = "overflowing Content-Length reads to the close",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(okLine + "Content-Length: 18446744073709551617\r\n\r\nall"),
                  .expected = Outcome::page("all")}},
     .connections = 1},
    {.name = "duplicate equal Content-Length keeps the connection",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(okLine + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc"),
                  .expected = Outcome::page("abc")},
                 plainPage("again")},
     .connections = 1},
    {.name = "conflicting Content-Length: the first counts, no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(okLine + "Content-Length: 3\r\ncontent-length: 5\r\n\r\nabcde"),
                  .expected = Outcome::page("abc")},
                 plainPage("fresh")},
     .connections = 2},
    {.name = "Content-Length 0 with chunked: chunked, no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(
                      okLine +
                      "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
                  .expected = Outcome::page("abc")},
                 plainPage("fresh")},
     .connections = 2},
    // Chunks.
    {.name = "chunk size of 15 hex digits is a size",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(chunked("000000000000003\r\nabc\r\n0\r\n\r\n")),
                  .expected = Outcome::page("abc")},
                 plainPage("again")},
     .connections = 1},
    {.name = "chunk size of 15 hex digits beyond the cap fails at once",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(chunked("fffffffffffffff\r\nabc")),
                  .expected = tooLarge}},
     .connections = 1},
    {.name = "chunk size of 16 hex digits ends the body, no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(chunked("3\r\nabc\r\n0000000000000003\r\ndef\r\n0\r\n\r\n")),
                  .expected = Outcome::page("abc")},
                 plainPage("fresh")},
     .connections = 2},
    {.name = "chunk size of 17 hex digits ends the body, no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(chunked("3\r\nabc\r\n10000000000000003\r\ndef\r\n0\r\n\r\n")),
                  .expected = Outcome::page("abc")},
                 plainPage("fresh")},
     .connections = 2},
    {.name = "chunk extensions and several trailer lines, then reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(chunked(
                      "5;name=value\r\nhello\r\n1 ; x\r\n!\r\n0;last\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n")),
                  .expected = Outcome::page("hello!")},
                 plainPage("again")},
     .connections = 1},
    {.name = "chunk data without its line end: no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(chunked("3\r\nabcX\r\n0\r\n\r\n")),
                  .expected = Outcome::page("abc")},
                 plainPage("fresh")},
     .connections = 2},
    {.name = "close inside a chunk",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(chunked("a\r\nabc")),
                  .expected = closedGracefully}},
     .connections = 1},
    // Header lines.
    {.name = "header lines without a colon or with NUL bytes are kept and change nothing",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(okLine + "NoColonHere\r\nX-Nul: a" + std::string(1, '\0') +
                                              "b\r\n" + "Content-Length: 2\r\n\r\nok"),
                  .expected = Outcome::page("ok")},
                 plainPage("again")},
     .connections = 1},
    {.name = "a NUL byte in a header name: not the length, read to the close",
     .fetches = {{.address = "{}/",
                  .replies =
                      Server::close(okLine + "Content-" + std::string(1, '\0') + "Length: 2\r\n\r\nokay"),
                  .expected = Outcome::page("okay")}},
     .connections = 1},
    {.name = "a bare CR inside a header line stays in its value",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(okLine + "Content-Length: 2\rX: y\r\n\r\nokay"),
                  .expected = Outcome::page("okay")}},
     .connections = 1},
    {.name = "a continuation line first is a line of its own",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(okLine + " folded: first\r\nContent-Length: 2\r\n\r\nok"),
                  .expected = Outcome::page("ok")}},
     .connections = 1},
    {.name = "endless continuation lines reach the header cap",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(okLine + "X: a\r\n" + repeated(" more\r\n", 60000)),
                  .expected = headerTooLarge}},
     .connections = 1},
    {.name = "a 10 MiB header block of short lines reaches the header cap",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(okLine + repeated("A: b\r\n", 10 * 1024 * 1024 / 6)),
                  .expected = headerTooLarge},
                 plainPage("fresh")},
     .connections = 2},
    {.name = "twenty interim blocks are read",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(repeated("HTTP/1.1 100 Continue\r\n\r\n", 20) + ok("final")),
                  .expected = Outcome::page("final")}},
     .connections = 1},
    {.name = "endless interim blocks stop at the cap",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen(repeated("HTTP/1.1 100 Continue\r\n\r\n", 1000)),
                  .expected = Outcome::failure("EIdException",
                                               "The server sent more than 20 interim responses.")}},
     .connections = 1},
    // Status lines.
    {.name = "binary garbage instead of a status line",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(std::string("\x00\xff\xfe garbage\r\n\r\n", 15)),
                  .expected = Outcome::status(-1, std::string("\x00\xff\xfe garbage", 11))}},
     .connections = 1},
    {.name = "binary garbage with no line end at all",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(repeated(std::string("\x00\xff", 2), 10000)),
                  .expected = Outcome::failure("EIdReadLnMaxLineLengthExceeded",
                                               "Max line length exceeded.")}},
     .connections = 1},
    {.name = "close before the header block ends on a success",
     .fetches = {{.address = "{}/",
                  .replies = Server::close(okLine + "Content-Length: 2\r\n"),
                  .expected = undefinedSituation}},
     .connections = 1},
    {.name = "204 with body bytes: empty page, no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen("HTTP/1.1 204 No Content\r\n\r\nstray bytes"),
                  .expected = Outcome::page("")},
                 plainPage("fresh")},
     .connections = 2},
    {.name = "304 that sends the body its length announces anyway: no reuse",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen("HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello"),
                  .expected = Outcome::status(304, "HTTP/1.1 304 Not Modified")},
                 plainPage("fresh")},
     .connections = 2},
    // Timing and the connection.
    {.name = "drip feed of one byte at a time",
     .fetches = {{.address = "{}/",
                  .replies = Server::drip(ok("dripped"), 1, 2ms),
                  .expected = Outcome::page("dripped")},
                 plainPage("again")},
     .connections = 1},
    {.name = "silence after accept times out",
     .fetches = {{.address = "{}/", .replies = Server::silentOnAccept(3s), .expected = readTimeout}},
     .connections = 1},
    {.name = "silence in the middle of a body times out",
     .fetches = {{.address = "{}/",
                  .replies = Server::stall(okLine + "Content-Length: 10\r\n\r\nabc", 3s),
                  .expected = readTimeout}},
     .connections = 1},
    {.name = "reset in the middle of a body",
     .fetches = {{.address = "{}/",
                  .replies = Server::reset(okLine + "Content-Length: 100\r\n\r\npartial"),
                  .expected = Outcome::failure("EIdSocketError",
                                               "Socket Error # 10054\r\nConnection reset by peer.")}},
     .connections = 1,
     .wineDiffers = kWineResetReadsAsClose},
    {.name = "close of the kept connection as the request arrives: once more on a fresh connection",
     .fetches = {plainPage("one"),
                 {.address = "{}/",
                  .replies = {Server::close(""), Server::keepOpen(ok("two"))},
                  .expected = Outcome::page("two")}},
     .connections = 2},
    {.name = "reset of the kept connection as the request arrives: once more on a fresh connection",
     .fetches = {plainPage("one"),
                 {.address = "{}/",
                  .replies = {Server::reset(""), Server::keepOpen(ok("two"))},
                  .expected = Outcome::page("two")}},
     .connections = 2},
    {.name = "a kept connection dropped after part of an answer: no second try",
     .fetches = {plainPage("one"),
                 {.address = "{}/", .replies = Server::close(okLine), .expected = undefinedSituation}},
     .connections = 1},
    {.name = "close of the kept connection while idle: a new connection",
     .fetches = {{.address = "{}/", .replies = Server::close(ok("one")), .expected = Outcome::page("one")},
                 {.address = "{}/",
                  .replies = Server::keepOpen(ok("two")),
                  .expected = Outcome::page("two"),
                  .pauseBefore = 100ms}},
     .connections = 2},
    {.name = "unsolicited bytes on the idle kept connection: a new connection",
     .fetches = {{.address = "{}/",
                  .replies = Server::drip(ok("one") + "junk", ok("one").size(), 20ms),
                  .expected = Outcome::page("one")},
                 {.address = "{}/",
                  .replies = Server::keepOpen(ok("two")),
                  .expected = Outcome::page("two"),
                  .pauseBefore = 150ms}},
     .connections = 2},
    // Addresses.
    {.name = "control bytes other than line breaks go out as typed",
     .fetches = {{.address = "{}/a\x01\x7f"
                             "b\t",
                  .replies = Server::keepOpen(ok("sent")),
                  .expected = Outcome::page("sent")}},
     .connections = 1},
    {.name = "a zero byte in the address is refused",
     .fetches = {{.address = "{}/a" + std::string(1, '\0'),
                  .expected = Outcome::failure(
                      "EIdException", "The address holds a line break or a zero byte and cannot be sent.")}},
     .connections = 0},
    {.name = "ports 0, 65536 and 99999999999 are refused before anything is sent",
     .fetches =
         {{.address = "http://127.0.0.1:0/",
           .expected = Outcome::failure("EIdException", "Port 0 is outside the range 1 to 65535.")},
          {.address = "http://127.0.0.1:65536/",
           .expected = Outcome::failure("EIdException", "Port 65536 is outside the range 1 to 65535.")},
          {.address = "http://127.0.0.1:99999999999/",
           .expected = Outcome::failure("EConvertError", "'99999999999' is not a valid integer value")}},
     .connections = 0},
    {.name = "an empty host goes to the connect as it is, with no Host line",
     .fetches = {{.address = "http:///x",
                  .replies = Server::keepOpen(ok("empty")),
                  .expected = Outcome::page("empty"),
                  .sent = host("")},
                 {.address = "http://:8080/y",
                  .replies = Server::keepOpen(ok("empty too")),
                  .expected = Outcome::page("empty too"),
                  .sent = host("")}},
     .connections = 2},
    {.name = "port 65535 is a port",
     .fetches = {{.address = "http://127.0.0.1:65535/",
                  .replies = Server::keepOpen(ok("top")),
                  .expected = Outcome::page("top")}},
     .connections = 1},
    {.name = "endless ../ parent steps stop at the root",
     .fetches = {{.address = "{}/a/b/", .replies = Server::keepOpen(ok("b")), .expected = Outcome::page("b")},
                 {.address = repeated("../", 5000) + "x",
                  .replies = Server::keepOpen(ok("x")),
                  .expected = Outcome::page("x")}},
     .connections = 1},
    // Cookies.
    {.name = "a cookie for a public suffix is dropped",
     .fetches = {{.address = cookieHost + "/",
                  .replies =
                      Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; domain=.co.uk\r\nSet-Cookie: "
                                       "b=2; domain=.example.co.uk\r\nContent-Length: 0\r\n\r\n"),
                  .expected = Outcome::page("")},
                 {.address = "http://other.co.uk/",
                  .replies = Server::keepOpen(ok("")),
                  .expected = Outcome::page(""),
                  .sent = cookie("")},
                 {.address = cookieHost + "/",
                  .replies = Server::keepOpen(ok("")),
                  .expected = Outcome::page(""),
                  .sent = cookie("b=2")}},
     .connections = 3},
    {.name = "an IP host takes no cookie for a tail of its address",
     .fetches = {{.address = "http://10.0.0.1/",
                  .replies =
                      Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; domain=.0.0.1\r\nSet-Cookie: "
                                       "b=2\r\nContent-Length: 0\r\n\r\n"),
                  .expected = Outcome::page("")},
                 {.address = "http://10.0.0.1/",
                  .replies = Server::keepOpen(ok("")),
                  .expected = Outcome::page(""),
                  .sent = cookie("b=2")},
                 {.address = "http://110.0.0.1/",
                  .replies = Server::keepOpen(ok("")),
                  .expected = Outcome::page(""),
                  .sent = cookie("")}},
     .connections = 2},
    {.name = "cookies with control bytes are passed over",
     .fetches = {{.address = "{}/",
                  .replies =
                      Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: a=x\x01y\r\nSet-Cookie: b\x7f=1\r\n"
                                       "Set-Cookie: c=\x1b\r\nSet-Cookie: d=4\r\nContent-Length: 0\r\n\r\n"),
                  .expected = Outcome::page("")},
                 {.address = "{}/",
                  .replies = Server::keepOpen(ok("")),
                  .expected = Outcome::page(""),
                  .sent = cookie("d=4")}},
     .connections = 1},
    {.name = "an oversized cookie is dropped",
     .fetches = {{.address = "{}/",
                  .replies = Server::keepOpen("HTTP/1.1 200 OK\r\nSet-Cookie: big=" + std::string(5000, 'v') +
                                              "\r\nSet-Cookie: small=1\r\nContent-Length: 0\r\n\r\n"),
                  .expected = Outcome::page("")},
                 {.address = "{}/",
                  .replies = Server::keepOpen(ok("")),
                  .expected = Outcome::page(""),
                  .sent = cookie("small=1")}},
     .connections = 1},
};

// The rows go by their index, so that gtest keeps no copies of their bytes (a row holds 10 MiB), which every
// start of the test program would make.
class HostileServerMatrix : public testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(HostileServerMatrix, Row) {
    // The parameter is only an index into rows.
    const Row& row = rows[GetParam()];
    // The row's own reason becomes the skip message.
    if (row.wineDiffers && runsUnderWine())
        GTEST_SKIP() << row.wineDiffers;
    // Counted before the server and client exist, so any descriptor either leaves open shows in
    // the final check.
    const int descriptorsBefore = openDescriptors();
    const auto start = Clock::now();
    {
        // Server and client live only in this block: both are destroyed, and their sockets closed,
        // before the time and descriptor checks.
        ScriptedServer server;
        // The connector ignores the host and port it is given and always connects to the server's
        // loopback port with the client's timeout. That is why rows can name any host, an empty
        // host or port 65535. Refused ports never reach it.
        TIdHTTP client([&server](const std::string&, int, std::chrono::milliseconds timeout) {
            return SocketConnection::connect(Ipv4Address{{127, 0, 0, 1}}, server.port(), timeout);
        });
        client.ConnectTimeout = shortConnectTimeout;
        client.IdleReadTimeout = shortReadTimeout;
        // Counted across all fetches of the row, because the server's request list holds every
        // request of the row, not just this fetch's.
        std::size_t requestsExpected = 0;
        for (const Fetch& fetch : row.fetches) {
            const std::string address = onServer(fetch.address, server);
            for (const Reply& reply : fetch.replies.list) {
                // Queued before the fetch, so an answer is ready when the request arrives; queue
                // order is the order in which requests are answered.
                server.enqueue(reply);
                ++requestsExpected;
            }
            // A zero pause, the default, returns at once.
            std::this_thread::sleep_for(fetch.pauseBefore);
            // The address is streamed so that a mismatch names the fetch.
            EXPECT_EQ(outcomeOf([&] { return client.Get(address); }), fetch.expected) << address;
            if (fetch.sent) {
                // The server records requests on its own side, so the check waits until this
                // fetch's request is recorded. The assertion ends the row if it is not recorded
                // within the bound. The request is then the last one in the list.
                ASSERT_TRUE(server.waitForRequests(requestsExpected, rowBound));
                EXPECT_EQ(headerValueOf(server.requests().back(), fetch.sent->first), fetch.sent->second);
            }
        }
        // Checked after all fetches, while the server still exists.
        EXPECT_EQ(server.connections(), row.connections);
    }
    // The elapsed time includes the server's and client's teardown.
    EXPECT_LT(Clock::now() - start, rowBound);
    // Any descriptor the client or server kept would leave the count above its earlier value.
    EXPECT_EQ(openDescriptorsSettledTo(descriptorsBefore), descriptorsBefore);
}

namespace {

// The row's description as a test name: each word capitalised and run together ("a kept connection" gives
// "AKeptConnection"), with "_" between two numbers so that "0, 65536" stays two.
std::string testNameOf(const testing::TestParamInfo<std::size_t>& info) {
    // Trace for "ports 0, 65536 and ...": "Ports", then "0" (the s before it is no digit), then
    // the comma starts a word and the digits meet, giving "Ports0_65536", then "And". gtest needs
    // alphanumeric, unique names.
    std::string name;
    bool wordStart = true;
    for (const char c : std::string_view(rows[info.param].name)) {
        const auto byte = static_cast<unsigned char>(c);
        // The cast to unsigned char keeps std::isalnum defined for bytes above 127. Every other
        // character, such as "/" or ",", only starts a new word.
        if (!std::isalnum(byte)) {
            wordStart = true;
            continue;
        }
        if (wordStart && !name.empty() && std::isdigit(static_cast<unsigned char>(name.back())) &&
            std::isdigit(byte))
            name += '_';
        // Only a word's first character is changed; the rest keep their case.
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}

} // namespace

// The empty prefix gives names such as HostileServerMatrix.Row/<name>. The range yields each index
// from 0 to the row count minus one.
INSTANTIATE_TEST_SUITE_P(, HostileServerMatrix, testing::Range(std::size_t{0}, std::size(rows)), testNameOf);

// Not a matrix row: it uses the client's default connector and the server's own address, with both
// replies given to the server up front.
TEST(HostileServer, TenThousandCookiesInOneBlock) {
    ScriptedServer server({Server::keepOpen(manyCookies(10000)), Server::keepOpen(ok(""))});
    TIdHTTP client;
    client.IdleReadTimeout = shortReadTimeout;
    EXPECT_EQ(outcomeOf([&] { return client.Get(server.url("/")); }), Outcome::page(""));
    // The second request carries whatever cookies the first answer left.
    EXPECT_EQ(outcomeOf([&] { return client.Get(server.url("/")); }), Outcome::page(""));
    ASSERT_TRUE(server.waitForRequests(2, rowBound));
    const std::string line = headerValueOf(server.requests().back(), "Cookie");
    // One header block gives at most 50 cookies.
    std::size_t pairs = 0;
    // Each "=" marks one pair, since every name here is "c" and a number and every value is "v".
    for (std::size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 50u);
}
