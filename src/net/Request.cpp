#include "net/Request.h"

#include "net/Text.h"

namespace {

// A header line longer than this is folded, after a break character at or before breakColumn if any.
constexpr std::size_t foldLength = 1025;
constexpr std::size_t breakColumn = 1024;
constexpr std::string_view lineEnd = "\r\n";

// The index of the break character to fold after, or npos. The search starts at first, so a continuation's
// own leading space is never a break.
std::size_t breakPosition(std::string_view line, std::size_t first) {
    std::size_t lastInReach = std::string_view::npos;
    bool quoted = false;
    for (std::size_t index = 0; index < line.size(); ++index) {
        const char c = line[index];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || index < first || (c != ' ' && c != '\t' && c != ','))
            continue;
        if (index < breakColumn)
            lastInReach = index;
        else
            return lastInReach != std::string_view::npos ? lastInReach : index;
    }
    return lastInReach;
}

void appendHeader(std::string& request, std::string_view name, std::string_view value) {
    if (value.empty())
        return;
    std::string line(name);
    line += ": ";
    line += value;
    request += foldHeaderLine(line);
    request += lineEnd;
}

} // namespace

std::string foldHeaderLine(std::string_view line) {
    std::string folded;
    std::string current(line);
    std::size_t first = 0;
    while (current.size() > foldLength) {
        const std::size_t position = breakPosition(current, first);
        if (position == std::string_view::npos)
            break;
        std::string_view head = std::string_view(current).substr(0, position + 1);
        while (!head.empty() && isBlank(head.back()))
            head.remove_suffix(1);
        folded += head;
        folded += lineEnd;
        std::string remainder = current.substr(position + 1);
        remainder.erase(0, remainder.find_first_not_of(" \t"));
        if (remainder.empty()) {
            folded.resize(folded.size() - lineEnd.size());
            return folded;
        }
        current = " " + remainder;
        first = 1;
    }
    folded += current;
    return folded;
}

std::string buildRequest(const RequestLines& lines) {
    std::string request = "GET " + lines.target + " HTTP/" + lines.protocolVersion;
    request += lineEnd;
    appendHeader(request, "Content-Type", lines.contentType);
    appendHeader(request, "Host", lines.host);
    appendHeader(request, "Accept", lines.accept);
    appendHeader(request, "User-Agent", lines.userAgent);
    appendHeader(request, "Cookie", lines.cookie);
    request += lineEnd;
    return request;
}
