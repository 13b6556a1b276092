/*
 * Runs the built fetch program as a child process against a live nginx server. It checks the
 * program's exit code, stdout and stderr, and the server's access log. NginxServer serves files
 * written into it and gives back its log lines.
 */
#include "support/NginxServer.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Starts the program at its build-defined path with the given arguments and allows it up to 30
// seconds.
ProcessResult fetch(const std::vector<std::string>& arguments) {
    return runProcess(TAMBLEWICK_FETCH_PATH, arguments, 30s);
}

// Every byte value, zeros included, over more than one read block.
std::string everyByte(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

} // namespace

TEST(TamblewickFetchWithNginx, ContentLengthBodiesComeBackByteForByteOverOneKeptConnection) {
    NginxServer nginx;
    const std::string big = everyByte(1'000'003);
    nginx.writeFile("/big.bin", big);
    nginx.writeFile("/small.txt", "small\n");

    const auto done = fetch({nginx.url("/big.bin"), nginx.url("/small.txt")});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    // EXPECT_TRUE prints only the size on a mismatch; EXPECT_EQ would dump both megabyte strings.
    EXPECT_TRUE(done.out == big + "small\n") << "body differs; " << done.out.size() << " bytes";

    ASSERT_TRUE(nginx.waitForAccessLog(2, 5s));
    const auto log = nginx.accessLog();
    // Each log line starts with a connection id up to the first space, followed by the request's
    // number on that connection. Both requests sharing the id, numbered 1 and 2, shows that the
    // second request reused the first connection.
    const auto connection = log[0].substr(0, log[0].find(' '));
    EXPECT_EQ(log[0], connection + " 1 200 \"GET /big.bin HTTP/1.1\"");
    EXPECT_EQ(log[1], connection + " 2 200 \"GET /small.txt HTTP/1.1\"");
}

TEST(TamblewickFetchWithNginx, MissingPageFailsWithTheStatusLine) {
    NginxServer nginx;
    const auto plain = fetch({nginx.url("/missing")});
    // A failed fetch exits with 1 and writes nothing to stdout in plain mode. The failure text
    // goes to stderr in the failureLine form, while --json moves the failure record to stdout.
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "tamblewick-fetch: HTTP/1.1 404 Not Found.\n");

    const auto json = fetch({"--json", nginx.url("/missing")});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.out,
              "{\"ok\": false, \"kind\": \"EIdHTTPProtocolException\", \"message\": \"HTTP/1.1 404 Not "
              "Found\", \"status\": 404}\n");
}
