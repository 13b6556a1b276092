#pragma once
// Resolving an address as typed against the current location, and the host rules of the connect.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where a fetch goes: the record kept from one fetch to the next as the current location.
struct Location {
    std::string scheme;        // as written; "http" for a relative address
    std::string host;          // as written
    std::string portText;      // as written; empty when the address named no port
    int port = 0;              // 0 before the first fetch of a run
    std::string directoryPath; // the request path up to and including its last "/"
};

// A resolved address: the new current location and the request target.
struct ResolvedAddress {
    Location location;
    std::string target;
};

// Resolves address (backslashes read as slashes) against current. Throws EConvertError for a port that
// is not a whole number, EIdException for one outside 1..65535 and EIdUnknownProtocol (empty message) for
// a scheme other than http or https with no port.
ResolvedAddress resolveAddress(std::string_view address, const Location& current);

// True when location's scheme is https (letter case ignored).
bool isSecure(const Location& location);

// The value of the Host line: the host, and ":" with the port text unless that is "80" or empty; empty
// (no line) when the host is.
std::string hostLineValue(const Location& location);

struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// The address a host names without the resolver: 127.0.0.1 for "localhost" (letter case ignored), the
// address of four dot-separated decimal numbers of 0 to 255; std::nullopt for a name to look up.
std::optional<Ipv4Address> literalHostAddress(std::string_view host);
