/*
 * Runs the tamblewick-fetch executable as a child process against ScriptedServer. It checks help
 * and version output, command-line errors, and plain and JSON fetch output. It also checks the
 * exact bytes of each request and connection reuse. Each server is scripted with one reply per
 * request, in order.
 */
#include "support/ChildProcess.h"
#include "support/Responses.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::ok;

namespace {

// The executable's path comes from the build as a macro.
constexpr const char* kFetch = TAMBLEWICK_FETCH_PATH;

ProcessResult fetch(const std::vector<std::string>& arguments) {
    // The 30-second limit keeps a hung child from stalling the suite; results report timedOut.
    return runProcess(kFetch, arguments, 30s);
}

} // namespace

TEST(TamblewickFetch, HelpAndVersionGoToStandardOutput) {
    const auto help = fetch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(help.out.rfind("Usage: tamblewick-fetch [--json] ADDRESS...\n", 0), 0u) << help.out;
    for (const char* part : {"--json", "--help", "--version", "Exit status:"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(help.err, "");

    const auto version = fetch({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tamblewick-fetch 1.0.0\n");
}

// Every row must exit 2 with nothing on standard output and the usage text on standard error. The
// port-1 address is never contacted.
TEST(TamblewickFetch, CommandLineErrorsExitWithTwoAndFetchNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    const Case cases[] = {
        {"no address", {}, "tamblewick-fetch: no address given\n"},
        {"only --json", {"--json"}, "tamblewick-fetch: no address given\n"},
        {"only --", {"--"}, "tamblewick-fetch: no address given\n"},
        {"unknown option",
         {"--jsn", "http://127.0.0.1:1/"},
         "tamblewick-fetch: unrecognized option '--jsn'\n"},
        {"short option", {"-x", "http://127.0.0.1:1/"}, "tamblewick-fetch: unrecognized option '-x'\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto done = fetch(row.arguments);
        EXPECT_EQ(done.exitCode, 2);
        EXPECT_EQ(done.out, "");
        // Only the error line is compared exactly; the usage text after it is checked separately.
        EXPECT_EQ(done.err.substr(0, row.firstLine.size()), row.firstLine);
        EXPECT_NE(done.err.find("Usage: tamblewick-fetch [--json] ADDRESS...\n"), std::string::npos);
    }
}

namespace {

// The whole request is compared byte for byte, so header order and spelling matter here.
std::string expectedRequest(const ScriptedServer& server, std::string_view target) {
    return "GET " + std::string(target) +
           " HTTP/1.1\r\nContent-Type: text/html\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

// A port that refuses connections: a listener that was there and is gone.
int refusingPort() {
    // The temporary server is destroyed at once, leaving a port with no listener.
    return ScriptedServer().port();
}

const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone";

} // namespace

TEST(TamblewickFetch, OneClientFetchesEveryAddressInOrderOverOneConnection) {
    // Built with an explicit length so the zero byte stays in the body.
    const std::string first("page\0one", 8);
    const std::string second = "page two\xFF";
    ScriptedServer server({ScriptedServer::keepOpen(ok(first)), ScriptedServer::keepOpen(ok(second)),
                           ScriptedServer::keepOpen(ok("third"))});

    // The second address is relative to the first one's location; the third, typed with a character
    // beyond ASCII, goes out in UTF-8 on every platform.
    const auto done = fetch({server.url("/dir/a.html"), "b.html", "caf\xC3\xA9.html"});
    EXPECT_FALSE(done.timedOut);
    EXPECT_EQ(done.exitCode, 0);
    // Bodies are written back to back with no separator, byte for byte.
    EXPECT_EQ(done.out, first + second + "third");
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(server.requests(),
              (std::vector{expectedRequest(server, "/dir/a.html"), expectedRequest(server, "/dir/b.html"),
                           expectedRequest(server, "/dir/caf\xC3\xA9.html")}));
    // All three fetches reuse one connection, because every reply keeps it open.
    EXPECT_EQ(server.connections(), 1);
}

// A 404 and a refused connection each add one error line; the fetch of /3 still runs and the exit
// status becomes 1.
TEST(TamblewickFetch, EachFailureWritesOneLineAndTheRestIsStillFetched) {
    ScriptedServer server({ScriptedServer::keepOpen(ok("one")), ScriptedServer::keepOpen(kNotFound),
                           ScriptedServer::keepOpen(ok("three"))});
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusingPort()) + "/";

    const auto done = fetch({server.url("/1"), server.url("/2"), refused, server.url("/3")});
    EXPECT_FALSE(done.timedOut);
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_EQ(done.out, "onethree");
    // The socket error's "\r\n" is shown here as one space, keeping each failure on one line, and
    // each message ends with the added period.
    EXPECT_EQ(done.err, "tamblewick-fetch: HTTP/1.1 404 Not Found.\n"
                        "tamblewick-fetch: Socket Error # 10061 Connection refused.\n");
}

// Each address yields one JSON line: a base64 body on success, or kind, message and, for HTTP
// errors, status.
TEST(TamblewickFetch, JsonGivesOneRecordPerAddressInOrder) {
    ScriptedServer server(
        {ScriptedServer::keepOpen(ok(std::string("a\0b", 3))),
         ScriptedServer::keepOpen("HTTP/1.1 500 \xC9rror \"x\"\r\nContent-Length: 0\r\n\r\n"),
         ScriptedServer::keepOpen(ok(""))});
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusingPort()) + "/";

    const auto done = fetch(
        {"--json", server.url("/1"), server.url("/2"), refused, "https://127.0.0.1/", server.url("/3")});
    EXPECT_FALSE(done.timedOut);
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_EQ(
        done.out,
        "{\"ok\": true, \"body\": \"YQBi\"}\n"
        "{\"ok\": false, \"kind\": \"EIdHTTPProtocolException\", \"message\": \"HTTP/1.1 500 \\u00c9rror "
        "\\\"x\\\"\", \"status\": 500}\n"
        "{\"ok\": false, \"kind\": \"EIdSocketError\", \"message\": \"Socket Error # 10061\\r\\nConnection "
        "refused.\"}\n"
        "{\"ok\": false, \"kind\": \"EIdIOHandlerPropInvalid\", \"message\": \"IOHandler value is not "
        "valid\"}\n"
        "{\"ok\": true, \"body\": \"\"}\n");
    EXPECT_EQ(done.err, "");
}
