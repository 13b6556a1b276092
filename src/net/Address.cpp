/*
 * Turns an address as typed into the next current location and its request target: text containing
 * "://" is split into scheme, authority and path, and anything else is resolved against the host,
 * port and directory of the current location. The Location returned is meant to be passed back as
 * current for the following address. The other functions serve the connect: whether the scheme is
 * https, the Host line value, and a host that needs no name lookup.
 */
#include "net/Address.h"

#include "net/Failures.h"
#include "net/Text.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr int httpPort = 80;
constexpr int httpsPort = 443;
constexpr int highestPort = 65535;

// Empty text, a "+" sign or trailing characters such as "8a" throw EConvertError. from_chars does
// accept a leading "-", so "-1" parses and then fails the range check as EIdException.
int portOf(const std::string& portText) {
    int port = 0;
    const char* end = portText.data() + portText.size();
    const auto [stop, error] = std::from_chars(portText.data(), end, port);
    if (portText.empty() || error != std::errc() || stop != end)
        throw EConvertError(invalidIntegerMessage(portText));
    if (port < 1 || port > highestPort)
        throw EIdException(portOutOfRangeMessage(portText));
    return port;
}

// The directory part of a path (up to and including its last "/" before any query).
std::string_view directoryOf(std::string_view path) {
    // For "/a/b?x/y" the search ignores the query, finds the last slash at 2 and returns "/a/". A
    // path with no slash gives an empty view.
    const std::string_view beforeQuery = path.substr(0, path.find('?'));
    const std::size_t slash = beforeQuery.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Appends a relative directory part to a directory path; each ".." drops the segment before it, "." stays.
std::string appendDirectory(std::string directory, std::string_view relative) {
    // relative comes from directoryOf, so it is empty or ends in "/". Every segment therefore has
    // its slash, and remove_prefix always moves forward. For "/a/b/" and "../c/", the ".." drops
    // "b/" and "c/" is added, giving "/a/c/".
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view segment = relative.substr(0, slash);
        relative.remove_prefix(slash + 1);
        if (segment != "..") {
            directory.append(segment);
            directory.push_back('/');
            continue;
        }
        // The root "/" of an absolute path is not a segment.
        if (directory.empty() || directory == "/")
            continue;
        // Searching from size - 2 skips the trailing slash. "/a/b/" finds the slash at 2 and keeps
        // "/a/", while a relative "a/" has no earlier slash and becomes empty.
        const std::size_t previous = directory.rfind('/', directory.size() - 2);
        directory.resize(previous == std::string::npos ? 0 : previous + 1);
    }
    return directory;
}

ResolvedAddress resolveAbsolute(const std::string& address, std::size_t separator) {
    ResolvedAddress resolved;
    Location& location = resolved.location;
    location.scheme = address.substr(0, separator);
    const std::string rest = address.substr(separator + 3);
    const std::size_t pathStart = rest.find('/');
    std::string authority = rest.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);

    // A user name and password are taken off and never sent. The host follows the last "@": one inside a
    // password must not hand the rest of it to the name lookup.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    const std::size_t colon = authority.find(':');
    location.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        location.portText = authority.substr(colon + 1);
        location.port = portOf(location.portText);
    } else if (equalsIgnoringCase(location.scheme, "http")) {
        location.port = httpPort;
    } else if (equalsIgnoringCase(location.scheme, "https")) {
        location.port = httpsPort;
    } else {
        throw EIdUnknownProtocol("");
    }

    // The fragment is cut before the default is applied, so "/a#f" becomes "/a" and an empty path
    // becomes "/".
    path = path.substr(0, path.find('#'));
    if (path.empty())
        path = "/";
    location.directoryPath = std::string(directoryOf(path));
    resolved.target = std::move(path);
    return resolved;
}

ResolvedAddress resolveRelative(const std::string& address, const Location& current) {
    ResolvedAddress resolved;
    Location& location = resolved.location;
    // A relative address always gets the http scheme, even after an https location, so isSecure is
    // false for it.
    location.scheme = "http";
    location.host = current.host;
    // The current port is carried to a relative address, which goes to the same server.
    if (current.port != 0 && current.port != httpPort && current.port != httpsPort) {
        location.portText = current.portText;
        location.port = current.port;
    } else {
        location.port = httpPort;
    }

    const std::string_view directory = directoryOf(address);
    std::string rest = address.substr(directory.size());
    // A "#" is a fragment only after a query; before one it is part of the name.
    if (const std::size_t query = rest.find('?'); query != std::string::npos)
        rest = rest.substr(0, rest.find('#', query));
    // For current directory "/a/b/" and address "../c.html", directory is "../" and rest is
    // "c.html", so the new directory is "/a/" and the target is "/a/c.html". An empty address
    // keeps the current directory as both directory and target.
    location.directoryPath = (!directory.empty() && directory.front() == '/')
                                 ? std::string(directory)
                                 : appendDirectory(current.directoryPath, directory);
    resolved.target = location.directoryPath + rest;
    return resolved;
}

} // namespace

ResolvedAddress resolveAddress(std::string_view typed, const Location& current) {
    std::string address(typed);
    std::replace(address.begin(), address.end(), '\\', '/');
    const std::size_t separator = address.find("://");
    return separator == std::string::npos ? resolveRelative(address, current)
                                          : resolveAbsolute(address, separator);
}

bool isSecure(const Location& location) {
    return equalsIgnoringCase(location.scheme, "https");
}

std::string hostLineValue(const Location& location) {
    // No host, no Host line, whatever the port.
    if (location.host.empty() || location.portText.empty() || location.portText == "80")
        return location.host;
    // Port text "443" is kept here even for https; only "80" and an absent port are left out.
    return location.host + ":" + location.portText;
}

std::optional<Ipv4Address> literalHostAddress(std::string_view host) {
    if (equalsIgnoringCase(host, "localhost"))
        return Ipv4Address{{127, 0, 0, 1}};
    Ipv4Address address;
    // Exactly four parts are taken: each of the first three must be followed by a dot and the
    // fourth by none, so "1.2.3" and "1.2.3.4.5" go to the resolver. Each part must be all digits
    // and at most 255; leading zeros pass, so "010" reads as 10.
    for (std::size_t index = 0; index < address.octets.size(); ++index) {
        const std::size_t dot = host.find('.');
        const bool last = index + 1 == address.octets.size();
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const std::string_view number = host.substr(0, dot);
        if (number.empty() ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc() || stop != number.data() + number.size() || value > 255)
            return std::nullopt;
        address.octets[index] = static_cast<std::uint8_t>(value);
        host.remove_prefix(last ? host.size() : dot + 1);
    }
    return address;
}
