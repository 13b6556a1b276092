#pragma once
// Reading the Internet dates that servers put in a cookie's "expires" attribute.

#include <chrono>
#include <optional>
#include <string_view>

// The moment that a cookie date names, read as UTC: RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850
// ("Sunday, 06-Nov-94 08:49:37 GMT"), asctime ("Sun Nov  6 08:49:37 1994") and the variants browsers take
// (two-digit years, no weekday, dashes, GMT, UTC or no zone). Nothing when the text names no valid moment;
// never throws.
std::optional<std::chrono::sys_seconds> parseCookieDate(std::string_view text);
