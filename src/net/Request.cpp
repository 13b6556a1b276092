#include "net/Request.h"

#include "net/Text.h"

namespace {

// A header line longer than this is folded, after a break character at or before breakColumn if any.
constexpr std::size_t foldLength = 1025;
constexpr std::size_t breakColumn = 1024;
constexpr std::string_view lineEnd = "\r\n";

// Where to fold piece, the part of a line still to go out, which is written after indent characters of its
// own (the one space that starts a continuation, never a break): the index in piece of the break character
// to fold after, or npos.
std::size_t breakPosition(std::string_view piece, std::size_t indent) {
    std::size_t lastInReach = std::string_view::npos;
    bool quoted = false;
    for (std::size_t index = 0; index < piece.size(); ++index) {
        const char c = piece[index];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (c != ' ' && c != '\t' && c != ','))
            continue;
        if (indent + index < breakColumn)
            lastInReach = index;
        else
            return lastInReach != std::string_view::npos ? lastInReach : index;
    }
    return lastInReach;
}

// Appends line to out folded; each piece is written once, so a long line costs no more than its length.
void appendFolded(std::string& out, std::string_view line) {
    std::string_view rest = line;
    std::size_t indent = 0;
    while (indent + rest.size() > foldLength) {
        const std::size_t position = breakPosition(rest, indent);
        if (position == std::string_view::npos)
            break;
        std::string_view head = rest.substr(0, position + 1);
        while (!head.empty() && isBlank(head.back()))
            head.remove_suffix(1);
        if (indent > 0 && !head.empty())
            out += ' ';
        out += head;
        out += lineEnd;
        const std::string_view remainder = rest.substr(position + 1);
        const std::size_t kept = remainder.find_first_not_of(" \t");
        if (kept == std::string_view::npos) {
            out.resize(out.size() - lineEnd.size());
            return;
        }
        rest = remainder.substr(kept);
        indent = 1;
    }
    if (indent > 0)
        out += ' ';
    out += rest;
}

// Room for a line and the line ends and spaces its folds add.
std::size_t foldedSize(std::size_t length) {
    return length + (length / breakColumn + 1) * (lineEnd.size() + 1);
}

void appendHeader(std::string& request, std::string_view name, std::string_view value) {
    if (value.empty())
        return;
    std::string line(name);
    line += ": ";
    line += value;
    appendFolded(request, line);
    request += lineEnd;
}

} // namespace

std::string foldHeaderLine(std::string_view line) {
    std::string folded;
    folded.reserve(foldedSize(line.size()));
    appendFolded(folded, line);
    return folded;
}

std::string buildRequest(const RequestLines& lines) {
    std::string request;
    request.reserve(lines.target.size() + lines.protocolVersion.size() +
                    foldedSize(lines.contentType.size()) + foldedSize(lines.host.size()) +
                    foldedSize(lines.accept.size()) + foldedSize(lines.userAgent.size()) +
                    foldedSize(lines.cookie.size()) + 128);
    request += "GET ";
    request += lines.target;
    request += " HTTP/";
    request += lines.protocolVersion;
    request += lineEnd;
    appendHeader(request, "Content-Type", lines.contentType);
    appendHeader(request, "Host", lines.host);
    appendHeader(request, "Accept", lines.accept);
    appendHeader(request, "User-Agent", lines.userAgent);
    appendHeader(request, "Cookie", lines.cookie);
    request += lineEnd;
    return request;
}
