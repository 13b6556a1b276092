// The request built for any address, with the Cookie line that any Set-Cookie lines leave, and header
// folding of any line. Line ends are CR LF and nothing else, the lines come in their fixed order, folding
// keeps every byte but blanks at a break and follows its rule, and no user name or password goes out.
// Input: one item a line: "S<value>" hands a Set-Cookie line to the store for the current location,
// "F<text>" folds a line by itself, anything else is an address to build the request for. The input ends
// after its 16th address: more requests only repeat what the first ones reach, each at the cost of the
// whole Cookie line, which made the long inputs crawl.
#include "net/Request.h"

#include "FuzzCheck.h"
#include "net/Address.h"
#include "net/CookieStore.h"
#include "net/Failures.h"
#include "net/IdHTTP.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t foldLength = 1025;
constexpr std::string_view lineEnd = "\r\n";
constexpr int mostAddresses = 16;

bool isBreak(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

bool isBlankOrLineEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the two texts hold the same bytes once blanks and line ends are left out: what folding may not
// change.
FUZZ_UNGUIDED bool sameWithoutBlanks(std::string_view one, std::string_view other) {
    return sameWithout(one, other, isBlankOrLineEnd);
}

FUZZ_UNGUIDED std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find(lineEnd);
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + lineEnd.size());
    }
}

// True when piece holds a break character outside double quotes before its last character, not counting
// a continuation's own leading space.
FUZZ_UNGUIDED bool breakableBeforeEnd(std::string_view piece, bool continuation) {
    bool quoted = false;
    for (std::size_t index = 0; index + 1 < piece.size(); ++index) {
        if (piece[index] == '"')
            quoted = !quoted;
        else if (!quoted && isBreak(piece[index]) && !(continuation && index == 0))
            return true;
    }
    return false;
}

FUZZ_UNGUIDED void checkFolded(std::string_view line, std::string_view folded) {
    if (line.size() <= foldLength) {
        fuzzCheck(folded == line, "a line of at most 1025 characters is not folded");
        return;
    }
    fuzzCheck(sameWithoutBlanks(folded, line), "folding keeps every byte but blanks");
    const auto pieces = splitLines(folded);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        fuzzCheck(piece.find_first_of("\r\n") == std::string_view::npos, "no bare CR or LF in a folded line");
        const bool continuation = i > 0;
        if (continuation) {
            fuzzCheck(piece.size() >= 2 && piece[0] == ' ' && piece[1] != ' ' && piece[1] != '\t',
                      "a continuation starts with exactly one space");
        }
        if (i + 1 < pieces.size()) {
            fuzzCheck(piece.empty() || (piece.back() != ' ' && piece.back() != '\t'),
                      "a broken line loses its trailing blanks");
        }
        if (piece.size() > foldLength)
            fuzzCheck(!breakableBeforeEnd(piece, continuation), "a long line is broken where it can be");
    }
}

std::string buildFor(const ResolvedAddress& resolved, const std::string& cookie) {
    const TIdHTTPRequest stored;
    RequestLines lines;
    lines.target = resolved.target;
    lines.contentType = stored.ContentType;
    lines.host = hostLineValue(resolved.location);
    lines.accept = stored.Accept;
    lines.userAgent = stored.UserAgent;
    lines.cookie = cookie;
    return buildRequest(lines);
}

FUZZ_UNGUIDED void checkRequest(const std::string& request, const ResolvedAddress& resolved,
                                const std::string& cookie) {
    checkRequestLineEnds(request);
    const auto lines = splitLines(std::string_view(request).substr(0, request.size() - 4));
    fuzzCheck(lines.front() == "GET " + resolved.target + " HTTP/1.1", "the request line");

    const TIdHTTPRequest stored;
    std::vector<std::pair<std::string, std::string>> expected{{"Content-Type", stored.ContentType}};
    if (const std::string host = hostLineValue(resolved.location); !host.empty())
        expected.emplace_back("Host", host);
    expected.emplace_back("Accept", stored.Accept);
    expected.emplace_back("User-Agent", stored.UserAgent);
    if (!cookie.empty())
        expected.emplace_back("Cookie", cookie);

    std::size_t next = 1;
    for (const auto& [name, value] : expected) {
        fuzzCheck(next < lines.size(), "every header line is there");
        std::string folded(lines[next++]);
        while (next < lines.size() && lines[next].starts_with(' ')) {
            folded += lineEnd;
            folded += lines[next++];
        }
        const std::string line = name + ": " + value;
        fuzzCheck(folded.starts_with(name + ":"), "header lines in their order");
        checkFolded(line, folded);
    }
    fuzzCheck(next == lines.size(), "no other line goes out");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CookieStore cookies([] { return std::chrono::system_clock::time_point(std::chrono::hours(500000)); });
    Location current;
    int addresses = 0;
    while (!input.empty() && addresses < mostAddresses) {
        const std::size_t end = input.find('\n');
        const std::string item(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (item.starts_with('S')) {
            cookies.takeHeaderBlock({{"Set-Cookie", item.substr(1)}}, current.host, current.directoryPath);
            continue;
        }
        if (item.starts_with('F')) {
            const std::string_view line = std::string_view(item).substr(1);
            if (line.find('\r') == std::string_view::npos)
                checkFolded(line, foldHeaderLine(line));
            continue;
        }
        // The client refuses such an address before it resolves it.
        if (item.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        ++addresses;
        std::optional<ResolvedAddress> resolved;
        try {
            resolved = resolveAddress(item, current);
        } catch (const EIdException&) {
            continue;
        }
        const std::string cookie =
            cookies.cookieLine(resolved->location.host, resolved->location.directoryPath);
        const std::string request = buildFor(*resolved, cookie);
        checkRequest(request, *resolved, cookie);

        // The same address without what stands before the last "@" of its host part: the same bytes.
        // A backslash is a slash to the client, in "://" as well.
        std::string typed = item;
        std::replace(typed.begin(), typed.end(), '\\', '/');
        if (const std::size_t separator = typed.find("://"); separator != std::string::npos) {
            const std::size_t authority = separator + 3;
            const std::size_t authorityEnd = std::min(typed.find('/', authority), typed.size());
            const std::size_t at = typed.rfind('@', authorityEnd - 1);
            if (at != std::string::npos && at >= authority) {
                const auto bare = resolveAddress(typed.substr(0, authority) + typed.substr(at + 1), current);
                fuzzCheck(buildFor(bare, cookie) == request, "no user name or password goes out");
            }
        }
        current = resolved->location;
    }
    return 0;
}
