/*
 * Checks how resolveAddress splits an address into host, port text, numeric port, request target
 * and directory path. It also checks how a relative address resolves against the Location left by
 * the previous fetch. Further tests cover the exceptions for bad ports and schemes, the Host
 * header value, the secure flag and literalHostAddress. Failures are compared as Outcome values
 * made of a kind name and a message.
 */
#include "net/Address.h"

#include "Outcome.h"

#include <gtest/gtest.h>

namespace {

// portText is the port exactly as written, and empty when none was given. port is the number in
// use, which defaults to the scheme's port.
struct Expected {
    std::string host;
    std::string portText;
    int port;
    std::string target;
    std::string directoryPath;
};

struct Case {
    const char* name;
    const char* previous; // the address fetched before, or nullptr at the start of a run
    std::string address;
    Expected expected;
};

// Gives the state a run has after fetching previous: that address is resolved from an empty
// Location and only its location is kept. A null previous means nothing was fetched before.
Location locationAfter(const char* previous) {
    return previous ? resolveAddress(previous, Location{}).location : Location{};
}

// Rows of note. A query right after the host, with no slash, stays in the host ("h?x=1").
// Credentials end at the last "@" before the path, so "u:p@ss@h" gives host "h". A non-http scheme
// passes only when it has a port. A relative address with no previous fetch has an empty host. The
// directory path is the target up to its last slash before any query. "." is kept, while ".."
// removes one segment and stops at the root. A relative address after https goes to port 80.
const Case cases[] = {
    {"plain",
     nullptr,
     "http://example.com/dir/page.html?q=1",
     {"example.com", "", 80, "/dir/page.html?q=1", "/dir/"}},
    {"no path", nullptr, "http://example.com", {"example.com", "", 80, "/", "/"}},
    {"scheme in any case", nullptr, "HtTp://Example.COM/", {"Example.COM", "", 80, "/", "/"}},
    {"port as written", nullptr, "http://h:8080/x", {"h", "8080", 8080, "/x", "/"}},
    {"port 80 written", nullptr, "http://h:80/", {"h", "80", 80, "/", "/"}},
    {"https gets 443", nullptr, "https://h/", {"h", "", 443, "/", "/"}},
    {"credentials taken off", nullptr, "http://user:secret@h/p", {"h", "", 80, "/p", "/"}},
    {"an \"@\" in the password stays with the credentials",
     nullptr,
     "http://u:p@ss@h:81/p",
     {"h", "81", 81, "/p", "/"}},
    {"an \"@\" in the path counts for nothing", nullptr, "http://h/a@b/c", {"h", "", 80, "/a@b/c", "/a@b/"}},
    {"fragment dropped", nullptr, "http://h/a/b#frag?x", {"h", "", 80, "/a/b", "/a/"}},
    {"query straight after the host joins the host", nullptr, "http://h?x=1", {"h?x=1", "", 80, "/", "/"}},
    {"slash in the query is not a directory",
     nullptr,
     "http://h/a/p?u=/x/y",
     {"h", "", 80, "/a/p?u=/x/y", "/a/"}},
    {"backslashes are slashes", nullptr, "http:\\\\h\\a\\b.html", {"h", "", 80, "/a/b.html", "/a/"}},
    {"spaces go as typed", nullptr, "http://h/a b/c ", {"h", "", 80, "/a b/c ", "/a b/"}},
    {"other scheme with a port goes as http", nullptr, "ftp://h:21/f", {"h", "21", 21, "/f", "/"}},
    {"absolute address gets its scheme's port",
     "http://h:8080/",
     "http://other/",
     {"other", "", 80, "/", "/"}},
    {"relative at the start of a run", nullptr, "example.com", {"", "", 80, "example.com", ""}},
    {"relative path at the start", nullptr, "dir/page", {"", "", 80, "dir/page", "dir/"}},
    {"relative document", "http://h/a/b/c.html", "d.html", {"h", "", 80, "/a/b/d.html", "/a/b/"}},
    {"relative directory",
     "http://h/a/b/c.html",
     "x/y/d.html",
     {"h", "", 80, "/a/b/x/y/d.html", "/a/b/x/y/"}},
    {"rooted relative", "http://h/a/b/c.html", "/z/d.html", {"h", "", 80, "/z/d.html", "/z/"}},
    {"dot-dot removes a segment", "http://h/a/b/c.html", "../d.html", {"h", "", 80, "/a/d.html", "/a/"}},
    {"dot-dot twice", "http://h/a/b/c.html", "../../x/d", {"h", "", 80, "/x/d", "/x/"}},
    {"dot-dot at the root", "http://h/c.html", "../../d", {"h", "", 80, "/d", "/"}},
    {"dot stays", "http://h/a/", "./d", {"h", "", 80, "/a/./d", "/a/./"}},
    {"empty address fetches the directory again", "http://h/a/b.html", "", {"h", "", 80, "/a/", "/a/"}},
    {"relative keeps the server's port", "http://h:8080/a/", "b", {"h", "8080", 8080, "/a/b", "/a/"}},
    {"relative after https goes to 80", "https://h/a/", "b", {"h", "", 80, "/a/b", "/a/"}},
    {"relative keeps a hash without a query", "http://h/", "a#b", {"h", "", 80, "/a#b", "/"}},
    {"relative drops a hash after a query", "http://h/", "a#b?c#d", {"h", "", 80, "/a#b?c", "/"}},
};

} // namespace

TEST(Address, Resolution) {
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row resolves from the location its previous address left, then all five parts are
        // compared.
        const ResolvedAddress resolved = resolveAddress(row.address, locationAfter(row.previous));
        EXPECT_EQ(resolved.location.host, row.expected.host);
        EXPECT_EQ(resolved.location.portText, row.expected.portText);
        EXPECT_EQ(resolved.location.port, row.expected.port);
        EXPECT_EQ(resolved.target, row.expected.target);
        EXPECT_EQ(resolved.location.directoryPath, row.expected.directoryPath);
    }
}

// The port text must first read as an integer, or EConvertError quotes it, even when empty or too
// large; "8080?x" fails because the query joins the port text. It must then lie in 1 to 65535, or
// EIdException is raised; "-1" reads as an integer and so reaches this range check. A non-http
// scheme with no port, or a leading space, raises EIdUnknownProtocol with an empty message.
TEST(Address, Failures) {
    const struct {
        const char* address;
        Outcome expected;
    } rows[] = {
        {"http://h:8o/", Outcome::failure("EConvertError", "'8o' is not a valid integer value")},
        {"http://h:/", Outcome::failure("EConvertError", "'' is not a valid integer value")},
        {"http://h:99999999999/",
         Outcome::failure("EConvertError", "'99999999999' is not a valid integer value")},
        {"http://h:8080?x/", Outcome::failure("EConvertError", "'8080?x' is not a valid integer value")},
        {"http://h:65616/", Outcome::failure("EIdException", "Port 65616 is outside the range 1 to 65535.")},
        {"http://h:0/", Outcome::failure("EIdException", "Port 0 is outside the range 1 to 65535.")},
        {"http://h:-1/", Outcome::failure("EIdException", "Port -1 is outside the range 1 to 65535.")},
        {"ftp://h/", Outcome::failure("EIdUnknownProtocol", "")},
        {" http://h/", Outcome::failure("EIdUnknownProtocol", "")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        // outcomeOf takes a callable that returns a string. This lambda discards the resolved
        // address and returns an empty one, so only whether it throws, and what it throws,
        // matters.
        EXPECT_EQ(outcomeOf([&] {
                      resolveAddress(row.address, Location{});
                      return std::string();
                  }),
                  row.expected);
    }
}

// For http, a port written as "80" is dropped from the Host value, but "080" is kept as written.
// The host keeps its letter case, and an empty host gives an empty value even with a port.
// isSecure follows the scheme in any letter case.
TEST(Address, HostLine) {
    EXPECT_EQ(hostLineValue(resolveAddress("http://h/", {}).location), "h");
    EXPECT_EQ(hostLineValue(resolveAddress("http://h:80/", {}).location), "h");
    EXPECT_EQ(hostLineValue(resolveAddress("http://h:080/", {}).location), "h:080");
    EXPECT_EQ(hostLineValue(resolveAddress("http://H:8080/", {}).location), "H:8080");
    EXPECT_EQ(hostLineValue(resolveAddress("http://:8080/", {}).location), "");
    EXPECT_TRUE(isSecure(resolveAddress("HTTPS://h/", {}).location));
    EXPECT_FALSE(isSecure(resolveAddress("http://h/", {}).location));
}

// Only "localhost", in any letter case, and dotted quads of exactly four decimal parts, each at
// most 255, give an address. Leading zeros are read as decimal, so "010" is 10. A trailing space,
// a sign, an empty part, a name or an empty host gives nullopt.
TEST(Address, LiteralHosts) {
    const struct {
        const char* host;
        std::optional<Ipv4Address> expected;
    } rows[] = {
        {"localhost", Ipv4Address{{127, 0, 0, 1}}},
        {"LocalHost", Ipv4Address{{127, 0, 0, 1}}},
        {"10.0.0.255", Ipv4Address{{10, 0, 0, 255}}},
        {"010.001.0.0", Ipv4Address{{10, 1, 0, 0}}},
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"example.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(literalHostAddress(row.host), row.expected) << row.host;
}
