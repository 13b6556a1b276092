#pragma once
// The request text of a GET (pure functions: no I/O).

#include <string>
#include <string_view>

// What goes into one request; an empty value leaves its line out.
struct RequestLines {
    std::string target;
    std::string protocolVersion = "1.1";
    std::string contentType;
    std::string host;
    std::string accept;
    std::string userAgent;
    std::string cookie;
};

// The whole request: the request line, the header lines in their fixed order, each folded, and the empty
// line, every line ending in CR LF.
std::string buildRequest(const RequestLines& lines);

// A header line (without its line end) as it goes out: a line longer than 1025 characters is broken after
// a space, tab or comma outside double quotes, each continuation starting with one space; lines joined
// with CR LF, no final line end.
std::string foldHeaderLine(std::string_view line);
