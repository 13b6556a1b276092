// The cookie store fed Set-Cookie lines, clock steps and Cookie-line questions for any hosts and paths.
// Input: one command a line. "H<host>" and "P<path>" set the request host and directory path, "S<line>" and
// "2<line>" hand over a Set-cookie or Set-cookie2 line, "T<seconds>" moves the clock, "Q" asks the Cookie
// line.
#include "net/CookieStore.h"

#include "FuzzCheck.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Browsers' figures that the store keeps to: 180 cookies for one domain, 4096 bytes of name and value.
constexpr std::size_t longestCookieLine = 3000 * (4096 + 3);

void checkCookieLine(const std::string& line) {
    fuzzCheck(line.size() <= longestCookieLine, "the Cookie line is bounded");
    for (const unsigned char c : line) {
        fuzzCheck(c >= 0x20 && c != 0x7F, "no control character goes out in a Cookie line");
    }
    std::string_view rest(line);
    while (!rest.empty()) {
        const auto end = rest.find("; ");
        const std::string_view pair = rest.substr(0, end);
        const auto equals = pair.find('=');
        fuzzCheck(equals != std::string_view::npos, "each pair holds '='");
        fuzzCheck(equals + 1 < pair.size(), "a cookie with an empty value is never sent");
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Seconds since 1970, kept between 1970 and about 2242 so the clock itself never overflows.
    constexpr long long latestSecond = 1LL << 33;
    long long now = 50LL * 365 * 24 * 3600;
    CookieStore store([&now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });
    std::string host = "example.test";
    std::string path = "/";
    while (!input.empty()) {
        const auto end = input.find('\n');
        const std::string_view command = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (command.empty()) {
            continue;
        }
        const std::string_view argument = command.substr(1);
        switch (command.front()) {
        case 'H':
            host.assign(argument);
            break;
        case 'P':
            path.assign(argument);
            break;
        case 'S':
            store.takeHeaderBlock({{"Set-Cookie", std::string(argument)}}, host, path);
            break;
        case '2':
            store.takeHeaderBlock({{"Set-cookie2", std::string(argument)}}, host, path);
            break;
        case 'T': {
            long long seconds = 0;
            std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
            now = std::clamp(now + seconds % latestSecond, 0LL, latestSecond);
            break;
        }
        case 'Q':
            checkCookieLine(store.cookieLine(host, path));
            break;
        default:
            break;
        }
    }
    checkCookieLine(store.cookieLine(host, path));
    return 0;
}
