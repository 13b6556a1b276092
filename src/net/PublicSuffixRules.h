#pragma once
// The rules of the public-suffix list, compiled into the engine from the list at build time
// (tools/make-public-suffixes writes the table).

#include <cstdint>
#include <span>
#include <string_view>

namespace PublicSuffixRules {

// What the list says of a name; a name the list gives in more than one form has the bit of each.
inline constexpr std::uint8_t plain = 1;     // "name": a public suffix
inline constexpr std::uint8_t wildcard = 2;  // "*.name": name and every name one label longer are
inline constexpr std::uint8_t exception = 4; // "!name": not one, whatever a wildcard above it says

struct Rule {
    std::string_view name; // without "*." or "!"; as the list writes it, or the xn-- form of a UTF-8 name
    std::uint8_t kinds;
};

// Every name of the list once, in byte order.
std::span<const Rule> rules();

} // namespace PublicSuffixRules
