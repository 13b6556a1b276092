/*
 * Checks how buildRequest lays out a request and how foldHeaderLine breaks a long header line.
 * Each table row builds its input, compares the exact bytes and prints the row name on a mismatch.
 */
#include "net/Request.h"

#include <gtest/gtest.h>

namespace {

// Sets the target, content type, host, accept and user agent. Cookie and protocol version keep
// their defaults, which the first row shows as no Cookie line and HTTP/1.1.
RequestLines defaults() {
    RequestLines lines;
    lines.target = "/dir/page.html?q=1";
    lines.contentType = "text/html";
    lines.host = "example.com";
    lines.accept = "text/html, */*";
    lines.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    return lines;
}

} // namespace

TEST(Request, Bytes) {
    // Copies the defaults, applies one change and builds, so each row differs from the first in a
    // single field.
    const auto with = [](auto change) {
        RequestLines lines = defaults();
        change(lines);
        return buildRequest(lines);
    };
    const struct {
        const char* name;
        std::string request;
        std::string expected;
    } rows[] = {
        {"the stored values", buildRequest(defaults()),
         "GET /dir/page.html?q=1 HTTP/1.1\r\nContent-Type: text/html\r\nHost: example.com\r\nAccept: "
         "text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        {"no host, no Host line", with([](RequestLines& l) { l.host.clear(); }),
         "GET /dir/page.html?q=1 HTTP/1.1\r\nContent-Type: text/html\r\nAccept: text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        {"cookie last", with([](RequestLines& l) { l.cookie = "a=1; b=2"; }),
         "GET /dir/page.html?q=1 HTTP/1.1\r\nContent-Type: text/html\r\nHost: example.com\r\nAccept: "
         "text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: a=1; b=2\r\n\r\n"},
        {"empty values leave their lines out",
         with([](RequestLines& l) { l.contentType.clear(), l.accept.clear(), l.userAgent.clear(); }),
         "GET /dir/page.html?q=1 HTTP/1.1\r\nHost: example.com\r\n\r\n"},
        {"version 1.0", with([](RequestLines& l) { l.protocolVersion = "1.0"; }),
         "GET /dir/page.html?q=1 HTTP/1.0\r\nContent-Type: text/html\r\nHost: example.com\r\nAccept: "
         "text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.request, row.expected) << row.name;
}

// A line of 1025 characters stays whole and one of 1026 is folded. The fold goes after the last
// space, ';' or ',' at or before the 1024th character, and after the first one past it if none
// lies there; quoted text offers none. The fold inserts CRLF and a space, dropping a blank that
// sat at the break.
TEST(Request, Folding) {
    const std::string name = "Cookie: ";
    const auto filled = [](std::size_t length, char c) { return std::string(length, c); };
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } rows[] = {
        {"1025 characters stay whole", name + filled(1017, 'a'), name + filled(1017, 'a')},
        {"nothing to break at but the name's space", name + filled(1018, 'a'),
         "Cookie:\r\n " + filled(1018, 'a')},
        {"after the last break at or before 1024",
         name + filled(500, 'a') + "; " + filled(514, 'b') + "," + filled(100, 'c'),
         name + filled(500, 'a') + ";\r\n " + filled(514, 'b') + "," + filled(100, 'c')},
        {"a break at exactly the 1024th character", name + filled(1015, 'a') + "," + filled(100, 'b'),
         name + filled(1015, 'a') + ",\r\n " + filled(100, 'b')},
        {"else after the first break that follows",
         "X:" + filled(1100, 'a') + "," + filled(10, 'b') + "," + "c",
         "X:" + filled(1100, 'a') + ",\r\n " + filled(10, 'b') + ",c"},
        {"no break at all", "X:" + filled(2000, 'a'), "X:" + filled(2000, 'a')},
        {"breaks inside quotes do not count", "X:\"" + filled(1030, 'a') + " a, b\" " + filled(10, 'c'),
         "X:\"" + filled(1030, 'a') + " a, b\"\r\n " + filled(10, 'c')},
        {"trailing blanks of the first part go", "X:" + filled(1000, 'a') + " \t , " + filled(100, 'b'),
         "X:" + filled(1000, 'a') + " \t ,\r\n " + filled(100, 'b')},
        {"a long remainder is folded again", "X: " + filled(1500, 'a') + " " + filled(1500, 'b') + " c",
         "X:\r\n " + filled(1500, 'a') + "\r\n " + filled(1500, 'b') + "\r\n c"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(foldHeaderLine(row.line), row.expected) << row.name;
}

// The cookie is 600 + 2 + 600 characters, making a 1210-character Cookie line. buildRequest must
// fold it after the ';' at the 609th character, and the folded line must still sit just before the
// blank line that closes the request.
TEST(Request, FoldedLinesAreLinesOfTheRequest) {
    RequestLines lines = defaults();
    lines.cookie = std::string(600, 'a') + "; " + std::string(600, 'b');
    const std::string request = buildRequest(lines);
    EXPECT_NE(
        request.find("\r\nCookie: " + std::string(600, 'a') + ";\r\n " + std::string(600, 'b') + "\r\n\r\n"),
        std::string::npos);
}
