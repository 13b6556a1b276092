/*
 * Checks parseCookieDate on the date forms found in cookie expiries: RFC 1123, RFC 850 with
 * dashes, asctime and looser variants. A good date yields a UTC time point, anything else nullopt.
 * The refused rows show that a day, month, year and time are all needed. Ranges are checked,
 * including leap years, and years before 1601 or with five digits are refused.
 */
#include "net/CookieDate.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

// Builds the expected instant from calendar fields through sys_days, so no row needs epoch
// arithmetic.
sys_seconds at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

struct Case {
    const char* name;
    const char* text;
    std::optional<sys_seconds> expected;
};

// Two-digit years read 70 as 1970 but 69 as 2069. The zone is optional, and GMT and UTC both mean
// UTC. Month and weekday names match in any letter case, and full month names are accepted.
const Case cases[] = {
    {"RFC 1123", "Sun, 06 Nov 1994 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
    {"RFC 850", "Sunday, 06-Nov-94 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
    {"asctime", "Sun Nov  6 08:49:37 1994", at(1994, 11, 6, 8, 49, 37)},
    {"dashes with a four-digit year", "Wed, 09-Jun-2021 10:18:14 GMT", at(2021, 6, 9, 10, 18, 14)},
    {"no weekday", "09 Jun 2021 10:18:14 GMT", at(2021, 6, 9, 10, 18, 14)},
    {"UTC", "Wed, 09 Jun 2021 10:18:14 UTC", at(2021, 6, 9, 10, 18, 14)},
    {"no zone", "Wed, 09 Jun 2021 10:18:14", at(2021, 6, 9, 10, 18, 14)},
    {"letter case and a full month name", "wednesday, 09 JUNE 2021 10:18:14 gmt", at(2021, 6, 9, 10, 18, 14)},
    {"one-digit day and time parts", "Thu, 1 Jan 1970 0:0:0 GMT", at(1970, 1, 1, 0, 0, 0)},
    {"two-digit year 70 is 1970", "01-Jan-70 00:00:01 GMT", at(1970, 1, 1, 0, 0, 1)},
    {"two-digit year 69 is 2069", "01-Jan-69 00:00:01 GMT", at(2069, 1, 1, 0, 0, 1)},
    {"leap day", "Thu, 29 Feb 2024 12:00:00 GMT", at(2024, 2, 29, 12, 0, 0)},
    {"far future", "Fri, 31 Dec 9999 23:59:59 GMT", at(9999, 12, 31, 23, 59, 59)},
    {"empty", "", std::nullopt},
    {"words", "never", std::nullopt},
    {"a number of seconds", "3600", std::nullopt},
    {"no time", "Sun, 06 Nov 1994 GMT", std::nullopt},
    {"no month", "Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
    {"no year", "Sun, 06 Nov 08:49:37 GMT", std::nullopt},
    {"hour 24", "Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
    {"second 60", "Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
    {"day 32", "Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
    {"29 February of a common year", "Wed, 29 Feb 2023 12:00:00 GMT", std::nullopt},
    {"year before 1601", "Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},
    {"five-digit year", "Sun, 06 Nov 19940 08:49:37 GMT", std::nullopt},
};

TEST(CookieDate, ReadsTheFormsInUseAndRefusesTheRest) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCookieDate(c.text), c.expected);
    }
}

} // namespace
