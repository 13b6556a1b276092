#pragma once
// The cookies that responses set during one run, and the Cookie line they give for a request. No I/O.

#include "net/HeaderField.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CookieStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The clock decides expiry; tests pass a fake one.
    explicit CookieStore(Clock clock = [] { return std::chrono::system_clock::now(); });

    // Takes every Set-cookie and Set-cookie2 line of a header block that answered a request to host and
    // directoryPath (the request path up to and including its last "/"). Never throws for bad cookie text.
    void takeHeaderBlock(const HeaderBlock& block, std::string_view host, std::string_view directoryPath);

    // The value of the Cookie line for a request to host and directoryPath; empty means send no line.
    std::string cookieLine(std::string_view host, std::string_view directoryPath);

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string path;
        std::optional<std::chrono::sys_seconds> expiry; // none: lasts the run
        bool secure = false;
        // Kept as received; they change nothing.
        std::string version;
        std::string comment;
        std::string commentUrl;
        std::string port;
        bool discard = false;
        std::uint64_t arrival = 0; // order of arrival: eviction takes the lowest
    };

    void store(const std::string& domain, Cookie cookie, std::chrono::sys_seconds now);
    void removeExpired(std::chrono::sys_seconds now);
    std::size_t cookieCount() const;

    Clock m_clock;
    std::map<std::string, std::vector<Cookie>>
        m_cookiesByDomain; // domain in lower case; each in arrival order
    std::uint64_t m_arrivals = 0;
};
