// Address resolution fed any addresses, each resolved against the location the one before it left. What a
// resolved address holds must be what a request may carry: a port in range, a target that starts with its
// directory, no user name or password, and the same result whatever the letter case of scheme and host.
#include "net/Address.h"

#include "FuzzCheck.h"
#include "net/Failures.h"
#include "net/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<ResolvedAddress> resolved(std::string_view address, const Location& current) {
    try {
        return resolveAddress(address, current);
    } catch (const EIdException&) {
        return std::nullopt;
    }
}

bool sameResolution(const std::optional<ResolvedAddress>& a, const std::optional<ResolvedAddress>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    const Location& x = a->location;
    const Location& y = b->location;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    return a->target == b->target && lower(x.scheme) == lower(y.scheme) && lower(x.host) == lower(y.host) &&
           x.portText == y.portText && x.port == y.port && x.directoryPath == y.directoryPath;
}

// The address with every backslash read as a slash, as resolution reads it.
std::string withSlashes(std::string_view address) {
    std::string text(address);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

void checkAbsolute(const std::string& address, const Location& current, const ResolvedAddress& result) {
    const std::size_t separator = address.find("://");
    const std::size_t authorityStart = separator + 3;
    const std::size_t authorityEnd = std::min(address.find('/', authorityStart), address.size());
    fuzzCheck(result.target.front() == '/', "an absolute address's target starts with a slash");
    fuzzCheck(result.target.find('#') == std::string::npos, "no fragment is sent");

    // Letter case of scheme, user name, host and port text changes nothing but the case of what is kept.
    std::string upper = address;
    std::transform(upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(authorityEnd), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    fuzzCheck(sameResolution(resolved(upper, current), result), "letter case of scheme and host is ignored");

    // Whatever stands before the last "@" of the host part is taken off: the address without it resolves
    // the same, so none of it can reach the request or the name lookup.
    fuzzCheck(result.location.host.find('@') == std::string::npos, "the host holds no \"@\"");
    const std::size_t at = address.rfind('@', authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart) {
        const std::string bare = address.substr(0, authorityStart) + address.substr(at + 1);
        fuzzCheck(sameResolution(resolved(bare, current), result), "no user name or password is kept");
    }
}

void checkResolved(const std::string& address, const Location& current, const ResolvedAddress& result) {
    const Location& location = result.location;
    fuzzCheck(location.port >= 1 && location.port <= 65535, "the port is in range");
    fuzzCheck(location.host.find_first_of("/\\:") == std::string::npos, "the host holds no slash or colon");
    fuzzCheck(result.target.find('\\') == std::string::npos, "no backslash in the target");
    fuzzCheck(location.directoryPath.empty() || location.directoryPath.back() == '/',
              "a directory path ends with a slash");
    fuzzCheck(result.target.starts_with(location.directoryPath), "the target starts with its directory");
    fuzzCheck(result.target.size() <= current.directoryPath.size() + address.size() + 1,
              "the target grows no more than the address adds");
    const std::string hostLine = hostLineValue(location);
    fuzzCheck(location.host.empty() ? hostLine.empty() : hostLine.starts_with(location.host),
              "the Host value is the host, or nothing without one");
    if (address.find("://") != std::string::npos) {
        checkAbsolute(address, current, result);
    } else {
        fuzzCheck(location.host == current.host, "a relative address stays on the current host");
        const std::size_t query = result.target.find('?');
        fuzzCheck(query == std::string::npos || result.target.find('#', query) == std::string::npos,
                  "no fragment after a query is sent");
    }
    if (const auto literal = literalHostAddress(location.host);
        literal && !equalsIgnoringCase(location.host, "localhost")) {
        fuzzCheck(location.host.find_first_not_of("0123456789.") == std::string::npos,
                  "only a dotted quad or localhost skips the resolver");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Location current;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string typed(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

        const auto first = resolved(typed, current);
        fuzzCheck(sameResolution(first, resolved(typed, current)), "resolution is repeatable");
        if (!first)
            continue;
        checkResolved(withSlashes(typed), current, *first);
        current = first->location;
    }
    return 0;
}
