/*
 * Runs tamblewick-fetch against ScriptedServer and reads the Cookie header of every request it
 * received. The checks cover how cookies set by earlier responses come back within one run, by
 * path, by host and across interim, redirect and error responses. They also cover that nothing
 * carries over to a new process.
 */
#include "support/ScriptedServer.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* kFetch = TAMBLEWICK_FETCH_PATH;

// A response with an empty body that keeps the connection, with the given status line and extra header lines.
ScriptedServer::Reply response(const std::string& statusLine, const std::string& headerLines) {
    // A zero Content-Length ends each reply at its headers, so the next scripted reply answers the
    // next request on the same connection.
    return ScriptedServer::keepOpen(statusLine + "\r\nContent-Length: 0\r\n" + headerLines + "\r\n");
}

ScriptedServer::Reply okSetting(const std::string& setCookie) {
    return response("HTTP/1.1 200 OK", "Set-Cookie: " + setCookie + "\r\n");
}

// The value of a request's Cookie line, or "(none)" when it has none.
std::string cookieLineOf(const std::string& request) {
    // The leading line break anchors the match to the start of a header line.
    constexpr std::string_view name = "\r\nCookie: ";
    const auto start = request.find(name);
    if (start == std::string::npos)
        return "(none)";
    const auto valueStart = start + name.size();
    // A value with no line break after it runs to the end, because find then yields npos.
    return request.substr(valueStart, request.find("\r\n", valueStart) - valueStart);
}

// Runs tamblewick-fetch on the addresses and returns the Cookie line of each request the server saw.
std::vector<std::string> cookieLinesOfRun(const ScriptedServer& server,
                                          const std::vector<std::string>& addresses,
                                          int expectedExitCode = 0) {
    // Each call starts a fresh process, so client state lasts one run.
    const auto done = runProcess(kFetch, addresses, 30s);
    EXPECT_FALSE(done.timedOut);
    EXPECT_EQ(done.exitCode, expectedExitCode) << done.err;
    std::vector<std::string> lines;
    // The server's record covers every request since it was built, including those of earlier
    // runs.
    for (const auto& request : server.requests())
        lines.push_back(cookieLineOf(request));
    return lines;
}

std::string at(const ScriptedServer& server, const std::string& host, const std::string& path) {
    // Only the host name changes; the port stays the server's.
    return "http://" + host + ":" + std::to_string(server.port()) + path;
}

TEST(CookieEndToEnd, ACookieFromTheFirstResponseComesBackOnTheSecondFetch) {
    ScriptedServer server({okSetting("id=42"), response("HTTP/1.1 200 OK", "")});
    EXPECT_EQ(cookieLinesOfRun(server, {server.url("/a"), server.url("/b")}),
              (std::vector<std::string>{"(none)", "id=42"}));
}

TEST(CookieEndToEnd, TheCookieLineFollowsTheRequestDirectory) {
    // Set at /d/e/page, a cookie belongs to /d/e and below; set at /page, to every path.
    const auto plain = response("HTTP/1.1 200 OK", "");
    ScriptedServer server({okSetting("dir=1"), plain, okSetting("top=2"), plain});
    EXPECT_EQ(cookieLinesOfRun(server, {server.url("/d/e/page"), server.url("/d/e/f/page"),
                                        server.url("/page"), server.url("/d/e/page")}),
              (std::vector<std::string>{"(none)", "dir=1", "(none)", "dir=1; top=2"}));
}

TEST(CookieEndToEnd, ACookieIsNotSentToAnotherHost) {
    ScriptedServer server({okSetting("id=42"), okSetting("id=43"), okSetting("x=1")});
    EXPECT_EQ(cookieLinesOfRun(server, {at(server, "127.0.0.1", "/a"), at(server, "localhost", "/b"),
                                        at(server, "127.0.0.1", "/c")}),
              (std::vector<std::string>{"(none)", "(none)", "id=42"}));
}

TEST(CookieEndToEnd, CookiesAreKeptFromInterimRedirectionAndFailedResponses) {
    // The first reply holds a 100 interim response and then the final 200 on the same connection.
    ScriptedServer server({
        ScriptedServer::keepOpen("HTTP/1.1 100 Continue\r\nSet-Cookie: interim=1\r\n\r\n"
                                 "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
        response("HTTP/1.1 302 Found", "Location: /elsewhere\r\nSet-Cookie: moved=2\r\n"),
        response("HTTP/1.1 404 Not Found", "Set-Cookie: missing=3\r\n"),
        response("HTTP/1.1 200 OK", ""),
    });
    EXPECT_EQ(
        cookieLinesOfRun(server, {server.url("/a"), server.url("/b"), server.url("/c"), server.url("/d")}, 1),
        (std::vector<std::string>{"(none)", "interim=1", "interim=1; moved=2",
                                  "interim=1; moved=2; missing=3"}));
}

TEST(CookieEndToEnd, NoCookieSurvivesARestart) {
    ScriptedServer server({okSetting("id=42"), okSetting("id=43")});
    // The first run sets id=42 and ends; the second run's request still goes out without it.
    cookieLinesOfRun(server, {server.url("/a")});
    EXPECT_EQ(cookieLinesOfRun(server, {server.url("/b")}), (std::vector<std::string>{"(none)", "(none)"}));
}

} // namespace
