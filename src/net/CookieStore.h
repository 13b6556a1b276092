#pragma once
// The cookies that responses set during one run, and the Cookie line they give for a request. No I/O.

#include "net/HeaderField.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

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
    Clock m_clock;
};
