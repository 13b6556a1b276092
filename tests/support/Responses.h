#pragma once
// What tests that play a server with ScriptedServer write again and again: a plain 200 response, and an
// address written before the server's port is known.

#include "ScriptedServer.h"

#include <string>
#include <string_view>

namespace testsupport {

// "HTTP/1.1 200 OK" with `body` framed by its Content-Length; `headerLines` (each ending in "\r\n") come
// between the status line and the Content-Length line.
inline std::string ok(std::string_view body, std::string_view headerLines = {}) {
    std::string response = "HTTP/1.1 200 OK\r\n";
    response += headerLines;
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    response += body;
    return response;
}

// `address` with every "{}" replaced by the server's "http://127.0.0.1:<port>" and every "{port}" by its
// port, so that a table of cases can name the server before there is one.
inline std::string onServer(std::string address, const ScriptedServer& server) {
    const auto replaceAll = [&address](std::string_view mark, const std::string& with) {
        for (auto at = address.find(mark); at != std::string::npos; at = address.find(mark, at + with.size()))
            address.replace(at, mark.size(), with);
    };
    replaceAll("{}", server.url(""));
    replaceAll("{port}", std::to_string(server.port()));
    return address;
}

} // namespace testsupport
