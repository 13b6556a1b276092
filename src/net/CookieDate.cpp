#include "net/CookieDate.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace {

// Browsers read a cookie date as loose tokens rather than by one fixed layout: the first token shaped like a
// time, a day, a month name and a year fills each field, anything else (weekday, zone) is passed over. That
// takes every form in use with one rule.

bool isDelimiter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads minDigits..maxDigits leading digits that are followed by a non-digit or the end; the rest is ignored.
std::optional<int> leadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits) {
    std::size_t digits = 0;
    while (digits < token.size() && isDigit(token[digits]))
        ++digits;
    if (digits < minDigits || digits > maxDigits)
        return std::nullopt;
    int value = 0;
    std::from_chars(token.data(), token.data() + digits, value);
    return value;
}

// hh:mm:ss with one or two digits each, then anything that does not start with a digit.
bool readTime(std::string_view token, int& hour, int& minute, int& second) {
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t digits = 0;
        while (digits < token.size() && digits < 3 && isDigit(token[digits]))
            ++digits;
        if (digits < 1 || digits > 2)
            return false;
        std::from_chars(token.data(), token.data() + digits, parts[i]);
        token.remove_prefix(digits);
        if (i < 2) {
            if (token.empty() || token.front() != ':')
                return false;
            token.remove_prefix(1);
        }
    }
    if (!token.empty() && isDigit(token.front()))
        return false;
    hour = parts[0];
    minute = parts[1];
    second = parts[2];
    return true;
}

std::optional<unsigned> monthOf(std::string_view token) {
    constexpr std::array<std::string_view, 12> names{"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < 3; ++k)
            same = same && (token[k] | 0x20) == names[i][k];
        if (same)
            return static_cast<unsigned>(i + 1);
    }
    return std::nullopt;
}

// The earliest year a cookie date may name; older ones are junk in practice.
constexpr int earliestYear = 1601;

} // namespace

std::optional<std::chrono::sys_seconds> parseCookieDate(std::string_view text) {
    std::optional<int> day, year;
    std::optional<unsigned> month;
    bool haveTime = false;
    int hour = 0, minute = 0, second = 0;

    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isDelimiter(text[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && !isDelimiter(text[end]))
            ++end;
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;
        if (token.empty())
            continue;

        if (!haveTime && readTime(token, hour, minute, second)) {
            haveTime = true;
            continue;
        }
        if (!day && (day = leadingNumber(token, 1, 2)))
            continue;
        if (!month && (month = monthOf(token)))
            continue;
        if (!year)
            year = leadingNumber(token, 2, 4);
    }
    if (!haveTime || !day || !month || !year)
        return std::nullopt;

    // Two-digit years: 70..99 are the 1900s, 00..69 the 2000s.
    int fullYear = *year;
    if (fullYear >= 70 && fullYear <= 99)
        fullYear += 1900;
    else if (fullYear >= 0 && fullYear <= 69)
        fullYear += 2000;
    if (fullYear < earliestYear || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year{fullYear}, std::chrono::month{*month},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second};
}
