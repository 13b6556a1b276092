/*
 * Checks CookieStore. It reads Set-Cookie and Set-Cookie2 fields from a header block taken for a
 * host and path, and matches domains and paths when building a request's Cookie line. The tests
 * also cover ordering and replacement, expiry by max-age or expires, and eviction limits per
 * block, per domain and overall. The store reads time through an injected clock that returns
 * m_now, so a test moves time by changing m_now between takeHeaderBlock and cookieLine. Table
 * tests build a fresh store for each row so that rows share no cookies.
 */
#include "net/CookieStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// A fixed start keeps the expiry arithmetic exact; the expires rows below fall exactly 365 days
// after it.
const system_clock::time_point startOfRun = sys_days{year{2026} / January / 1};

// A store on a clock that moves only when a test says so.
class CookieStoreTest : public ::testing::Test {
protected:
    system_clock::time_point m_now = startOfRun;
    // The lambda captures this, so every clock call reads the current m_now rather than a value
    // fixed at construction.
    CookieStore m_store{[this] { return m_now; }};
};

// A header field named Set-Cookie carrying the given value.
HeaderField setCookie(std::string value) {
    return {"Set-Cookie", std::move(value)};
}

// "c<from>=v; ...; c<to - 1>=v", the line that cookies named so in arrival order give.
std::string numberedLine(int from, int to) {
    std::string line;
    for (int i = from; i < to; ++i)
        line += (line.empty() ? "c" : "; c") + std::to_string(i) + "=v";
    return line;
}

// One Set-Cookie field per number, in order, matching numberedLine over the same range.
HeaderBlock numberedBlock(int from, int to) {
    HeaderBlock block;
    for (int i = from; i < to; ++i)
        block.push_back(setCookie("c" + std::to_string(i) + "=v"));
    return block;
}

// One header block taken for a request, then the Cookie line asked for another (or the same) request.
struct Case {
    const char* name;
    HeaderBlock block;
    std::string expected;
    const char* askHost = "www.example.com";
    const char* askPath = "/";
    const char* takeHost = "www.example.com";
    const char* takePath = "/";
};

// "n=" plus longValue is a 1-byte name and a 4095-byte value, 4096 in all; one more "v" makes
// 4097. longPath is a 1024-byte path value. At 1025 bytes it is ignored, so the cookie falls back
// to the default path "/" and is sent.
const std::string longValue(4095, 'v');
const std::string longPath = "/" + std::string(1023, 'p');

// Rules the rows pin down. Values are trimmed but keep later "=" signs. Secure cookies are never
// sent. A domain must equal the host or be its parent with a leading dot, and a grandparent,
// another site or a public suffix is refused. Address hosts take only an equal domain. The default
// path is the taking path's directory. Longer paths come first, then arrival order. A cookie with
// the same name, in any case, replaces the old one within its domain. One block gives at most 50
// cookies.
const Case cases[] = {
    // Reading the lines.
    {.name = "a cookie comes back to its host", .block = {setCookie("id=1")}, .expected = "id=1"},
    {.name = "both line kinds, names in any letter case",
     .block = {{"set-cookie", "a=1"},
               {"SET-COOKIE2", "b=2; Version=1; Port=\"80\"; Discard; CommentURL=\"x\""}},
     .expected = "a=1; b=2"},
    {.name = "other header lines set nothing",
     .block = {{"Cookie", "a=1"}, {"Set-Cookies", "b=2"}, {"X-Set-Cookie", "c=3"}},
     .expected = ""},
    {.name = "name and value trimmed, the value keeps later equals signs",
     .block = {setCookie(" id = a=b ; path=/")},
     .expected = "id=a=b"},
    {.name = "an empty value is never sent",
     .block = {setCookie("a="), setCookie("b"), setCookie("c=3")},
     .expected = "c=3"},
    {.name = "an empty name is passed over", .block = {setCookie("=x"), setCookie("c=3")}, .expected = "c=3"},
    {.name = "a control character in name or value passes the cookie over",
     .block = {setCookie("a=1\x01"), setCookie("b\x7f=2"), setCookie("d=x\ty"), setCookie("c=3")},
     .expected = "c=3"},
    {.name = "unknown and unreadable attributes are ignored",
     .block = {setCookie("a=1; HttpOnly; SameSite=Lax; expires=never; max-age=soon; =; ;")},
     .expected = "a=1"},
    {.name = "a secure cookie is never sent",
     .block = {setCookie("a=1; Secure"), setCookie("b=2; secure=no"), setCookie("c=3")},
     .expected = "c=3"},
    {.name = "name and value of 4096 bytes are taken",
     .block = {setCookie("n=" + longValue)},
     .expected = "n=" + longValue},
    {.name = "name and value of 4097 bytes are passed over",
     .block = {setCookie("n=" + longValue + "v"), setCookie("c=3")},
     .expected = "c=3"},
    {.name = "an attribute of 1024 bytes is read",
     .block = {setCookie("a=1; path=" + longPath)},
     .expected = "",
     .askPath = "/"},
    {.name = "an attribute of 1025 bytes is ignored",
     .block = {setCookie("a=1; path=" + longPath + "p")},
     .expected = "a=1",
     .askPath = "/"},

    // Domains.
    {.name = "no domain: not sent below its host",
     .block = {setCookie("a=1")},
     .expected = "",
     .askHost = "sub.www.example.com"},
    {.name = "no domain: not sent to another host",
     .block = {setCookie("a=1")},
     .expected = "",
     .askHost = "shop.example.com"},
    {.name = "host letter case is ignored",
     .block = {setCookie("a=1")},
     .expected = "a=1",
     .askHost = "www.example.com",
     .takeHost = "WWW.Example.COM"},
    {.name = "a domain equal to the host",
     .block = {setCookie("a=1; domain=WWW.example.com")},
     .expected = "a=1"},
    {.name = "an empty domain counts as none", .block = {setCookie("a=1; domain=")}, .expected = "a=1"},
    {.name = "the parent domain reaches a sibling",
     .block = {setCookie("a=1; domain=.example.com")},
     .expected = "a=1",
     .askHost = "shop.example.com"},
    {.name = "the parent domain reaches a deeper host",
     .block = {setCookie("a=1; domain=.Example.com")},
     .expected = "a=1",
     .askHost = "a.b.example.com"},
    {.name = "the parent domain does not reach the bare name",
     .block = {setCookie("a=1; domain=.example.com")},
     .expected = "",
     .askHost = "example.com"},
    {.name = "a domain without its leading dot is dropped",
     .block = {setCookie("a=1; domain=example.com")},
     .expected = ""},
    {.name = "a grandparent domain is dropped",
     .block = {setCookie("a=1; domain=.example.com")},
     .expected = "",
     .askHost = "a.b.example.com",
     .takeHost = "a.b.example.com"},
    {.name = "another site's domain is dropped",
     .block = {setCookie("a=1; domain=.other.com")},
     .expected = "",
     .askHost = "www.other.com"},
    {.name = "a top-level domain is dropped",
     .block = {setCookie("a=1; domain=.com")},
     .expected = "",
     .askHost = "example.com",
     .takeHost = "example.com"},
    {.name = "a public suffix is dropped",
     .block = {setCookie("a=1; domain=.co.uk")},
     .expected = "",
     .askHost = "bbc.co.uk",
     .takeHost = "bbc.co.uk"},
    {.name = "a registrable domain under a public suffix is kept",
     .block = {setCookie("a=1; domain=.bbc.co.uk")},
     .expected = "a=1",
     .askHost = "news.bbc.co.uk",
     .takeHost = "www.bbc.co.uk"},
    {.name = "localhost is not 127.0.0.1",
     .block = {setCookie("a=1")},
     .expected = "",
     .askHost = "127.0.0.1",
     .takeHost = "localhost"},
    {.name = "127.0.0.1 is not localhost",
     .block = {setCookie("a=1")},
     .expected = "",
     .askHost = "localhost",
     .takeHost = "127.0.0.1"},
    {.name = "an address host takes a domain equal to it",
     .block = {setCookie("a=1; domain=127.0.0.1")},
     .expected = "a=1",
     .askHost = "127.0.0.1",
     .takeHost = "127.0.0.1"},
    {.name = "an address host refuses a parent domain",
     .block = {setCookie("a=1; domain=.0.0.1")},
     .expected = "",
     .askHost = "127.0.0.1",
     .takeHost = "127.0.0.1"},
    {.name = "a name's parent domain reaches its siblings",
     .block = {setCookie("a=1; domain=.3.4")},
     .expected = "a=1",
     .askHost = "y.3.4",
     .takeHost = "x.3.4"},
    {.name = "a name's parent domain does not reach an address",
     .block = {setCookie("a=1; domain=.3.4")},
     .expected = "",
     .askHost = "1.2.3.4",
     .takeHost = "x.3.4"},

    // Paths.
    {.name = "set at / without a path: sent to every path",
     .block = {setCookie("a=1")},
     .expected = "a=1",
     .askPath = "/x/y/"},
    {.name = "the default path reaches subdirectories",
     .block = {setCookie("a=1")},
     .expected = "a=1",
     .askPath = "/a/b/c/",
     .takePath = "/a/b/"},
    {.name = "the default path does not reach the parent",
     .block = {setCookie("a=1")},
     .expected = "",
     .askPath = "/a/",
     .takePath = "/a/b/"},
    {.name = "a path attribute", .block = {setCookie("a=1; Path=/x")}, .expected = "a=1", .askPath = "/x/"},
    {.name = "a path attribute does not reach its parent",
     .block = {setCookie("a=1; path=/x")},
     .expected = "",
     .askPath = "/"},
    {.name = "a quoted path", .block = {setCookie("a=1; path=\"/x\"")}, .expected = "a=1", .askPath = "/x/"},

    // Order and replacement.
    {.name = "longer paths first",
     .block = {setCookie("a=1; path=/"), setCookie("b=2; path=/x/y"), setCookie("c=3; path=/x")},
     .expected = "b=2; c=3; a=1",
     .askPath = "/x/y/"},
    {.name = "equal paths in order of arrival",
     .block = {setCookie("z=1"), setCookie("a=2")},
     .expected = "z=1; a=2"},
    {.name = "the same name replaces, whatever its path and letter case",
     .block = {setCookie("id=1; path=/x"), setCookie("ID=2; path=/")},
     .expected = "ID=2",
     .askPath = "/x/"},
    {.name = "the same name for another domain is another cookie",
     .block = {setCookie("id=1"), setCookie("id=2; domain=.example.com")},
     .expected = "id=1; id=2"},

    // Limits.
    {.name = "at most 50 cookies from one block",
     .block = numberedBlock(0, 51),
     .expected = numberedLine(0, 50)},
};

TEST_F(CookieStoreTest, TakesOneBlockAndGivesTheLine) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CookieStore store{[this] { return m_now; }};
        // Time does not move here; only the hosts and paths differ between taking and asking.
        store.takeHeaderBlock(c.block, c.takeHost, c.takePath);
        EXPECT_EQ(store.cookieLine(c.askHost, c.askPath), c.expected);
    }
}

struct ExpiryCase {
    const char* name;
    const char* setCookie;
    // How far the clock moves between taking the cookie and asking for the line.
    seconds later;
    const char* expected;
};

// A cookie is gone once the clock reaches its expiry, so max-age=10 is still sent after 9 s but
// not after 10 s. A max-age of 0 or below expires at once. A max-age too large for the clock is
// kept, while an unreadable one is ignored. A readable expires outranks max-age, but an unreadable
// expires leaves max-age in force.
const ExpiryCase expiryCases[] = {
    {"max-age lasts its seconds", "a=1; max-age=10", 9s, "a=1"},
    {"max-age has run out", "a=1; max-age=10", 10s, ""},
    {"max-age 0 is never sent", "a=1; max-age=0", 0s, ""},
    {"a negative max-age is never sent", "a=1; max-age=-1", 0s, ""},
    {"a max-age beyond any clock", "a=1; max-age=99999999999999999999999", hours{24 * 365 * 50}, "a=1"},
    {"an unreadable max-age is ignored", "a=1; max-age=10s", hours{24}, "a=1"},
    {"no expiry lasts the run", "a=1", hours{24 * 365 * 50}, "a=1"},
    {"expires in the future", "a=1; expires=Fri, 01 Jan 2027 00:00:00 GMT", hours{24 * 364}, "a=1"},
    {"expires has passed", "a=1; expires=Fri, 01 Jan 2027 00:00:00 GMT", hours{24 * 365}, ""},
    {"expires in the past is never sent", "a=1; expires=Thu, 01-Jan-70 00:00:00 GMT", 0s, ""},
    {"expires goes before max-age", "a=1; expires=Fri, 01 Jan 2027 00:00:00 GMT; max-age=0", 0s, "a=1"},
    {"an unreadable expires leaves max-age", "a=1; expires=soon; max-age=0", 0s, ""},
};

TEST_F(CookieStoreTest, ExpiresByDateOrMaxAge) {
    for (const auto& c : expiryCases) {
        SCOPED_TRACE(c.name);
        // The previous row moved the clock, so each row starts again from startOfRun.
        m_now = startOfRun;
        CookieStore store{[this] { return m_now; }};
        store.takeHeaderBlock({setCookie(c.setCookie)}, "www.example.com", "/");
        m_now += c.later;
        EXPECT_EQ(store.cookieLine("www.example.com", "/"), c.expected);
    }
}

TEST_F(CookieStoreTest, ServerDeletesACookieWithMaxAgeZero) {
    m_store.takeHeaderBlock({setCookie("a=1"), setCookie("b=2")}, "www.example.com", "/");
    // A same-name cookie with max-age=0 replaces the stored "a" and is already expired, so "a"
    // vanishes and "b" stays.
    m_store.takeHeaderBlock({setCookie("a=gone; max-age=0")}, "www.example.com", "/");
    EXPECT_EQ(m_store.cookieLine("www.example.com", "/"), "b=2");
}

// Cookies build up across blocks in arrival order, and other fields such as Location set nothing.
// cookieLine leaves the store unchanged, so asking twice gives the same line.
TEST_F(CookieStoreTest, KeepsCookiesAcrossBlocksAndLines) {
    m_store.takeHeaderBlock({setCookie("a=1")}, "www.example.com", "/");
    m_store.takeHeaderBlock({{"Location", "/b"}, setCookie("b=2")}, "www.example.com", "/");
    m_store.takeHeaderBlock({setCookie("c=3")}, "www.example.com", "/");
    EXPECT_EQ(m_store.cookieLine("www.example.com", "/"), "a=1; b=2; c=3");
    EXPECT_EQ(m_store.cookieLine("www.example.com", "/"), "a=1; b=2; c=3");
}

// Four blocks of 50 offer 200 cookies to one host. The domain keeps 180 and drops the oldest
// first, so c0 to c19 go and the line runs from c20 to c199.
TEST_F(CookieStoreTest, EvictsTheOldestOfADomainPast180) {
    for (int from = 0; from < 200; from += 50)
        m_store.takeHeaderBlock(numberedBlock(from, from + 50), "www.example.com", "/");
    EXPECT_EQ(m_store.cookieLine("www.example.com", "/"), numberedLine(20, 200));
}

TEST_F(CookieStoreTest, EvictsTheOldestOfAllPast3000) {
    // 17 hosts of 180 cookies each exceed the overall cap of 3000 by 60. The 60 oldest overall all
    // belong to h0, which was filled first, so h0 keeps c60 to c179 and every other host stays
    // whole.
    constexpr int hosts = 17; // 17 * 180 = 3060 cookies offered
    for (int h = 0; h < hosts; ++h) {
        const auto host = "h" + std::to_string(h) + ".example.com";
        for (int from = 0; from < 180; from += 50)
            m_store.takeHeaderBlock(numberedBlock(from, std::min(from + 50, 180)), host, "/");
    }
    EXPECT_EQ(m_store.cookieLine("h0.example.com", "/"), numberedLine(60, 180));
    EXPECT_EQ(m_store.cookieLine("h1.example.com", "/"), numberedLine(0, 180));
    EXPECT_EQ(m_store.cookieLine("h16.example.com", "/"), numberedLine(0, 180));
}

TEST_F(CookieStoreTest, ExpiredCookiesMakeRoomBeforeLiveOnesAreEvicted) {
    for (int from = 0; from < 179; from += 50)
        m_store.takeHeaderBlock(numberedBlock(from, std::min(from + 50, 179)), "www.example.com", "/");
    // The 179 numbered cookies plus this one fill the domain to 180. After 10 s this one has
    // expired, so taking c179 drops it rather than c0, and all 180 numbered cookies remain.
    m_store.takeHeaderBlock({setCookie("short=1; max-age=5")}, "www.example.com", "/");
    m_now += 10s;
    m_store.takeHeaderBlock(numberedBlock(179, 180), "www.example.com", "/");
    EXPECT_EQ(m_store.cookieLine("www.example.com", "/"), numberedLine(0, 180));
}

} // namespace
