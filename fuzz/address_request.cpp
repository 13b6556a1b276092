// Address resolution and the request text fed any typed addresses, each resolved against the location the
// one before left. Input: one address a line (a line break inside an address is refused before this point).
// Checks that resolution ends in a location or a named failure, that the request line and every header
// line stay single lines, and that a folded header line unfolds to the line it came from. The input ends
// after its 16th address: later ones only repeat what the first ones reach, and each costs a request and a
// folded Cookie line of three times its target, which made the long inputs crawl.
#include "net/Address.h"
#include "net/Failures.h"
#include "net/Request.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int mostAddresses = 16;

FUZZ_UNGUIDED bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Whether the two texts are the same once spaces and tabs are left out.
FUZZ_UNGUIDED bool sameWithoutBlanks(std::string_view one, std::string_view other) {
    return sameWithout(one, other, [](char c) { return c == ' ' || c == '\t'; });
}

FUZZ_UNGUIDED void checkRequest(const ResolvedAddress& resolved) {
    RequestLines lines;
    lines.target = resolved.target;
    lines.host = hostLineValue(resolved.location);
    lines.cookie = resolved.target + ", " + resolved.target + " \"" + resolved.target;
    const std::string request = buildRequest(lines);
    fuzzCheck(request.starts_with("GET " + resolved.target + " HTTP/1.1\r\n"),
              "the request line comes first");
    fuzzCheck(request.ends_with("\r\n\r\n"), "the request ends in an empty line");
    const std::string cookieLine = "Cookie: " + lines.cookie;
    const std::string folded = foldHeaderLine(cookieLine);
    std::string unfolded;
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t end = folded.find("\r\n", at);
        const std::string_view piece =
            std::string_view(folded).substr(at, end == std::string::npos ? end : end - at);
        fuzzCheck(piece.find_first_of("\r\n") == std::string_view::npos,
                  "a folded line holds no bare line break");
        fuzzCheck(at == 0 || piece.starts_with(' '), "a continuation begins with a space");
        unfolded += piece;
        at = end == std::string::npos ? folded.size() : end + 2;
    }
    fuzzCheck(sameWithoutBlanks(unfolded, cookieLine), "folding drops or adds nothing but blanks");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Location location;
    for (int addresses = 0; !input.empty() && addresses < mostAddresses; ++addresses) {
        const std::size_t end = input.find('\n');
        const std::string_view address = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (holdsLineBreak(address))
            continue;
        try {
            const ResolvedAddress resolved = resolveAddress(address, location);
            fuzzCheck(resolved.location.port >= 1 && resolved.location.port <= 65535,
                      "the port is a real one");
            fuzzCheck(!holdsLineBreak(resolved.target), "the target is one line");
            checkRequest(resolved);
            location = resolved.location;
        } catch (const EIdException&) {
        }
    }
    return 0;
}
