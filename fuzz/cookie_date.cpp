// The cookie date reader fed any text. A date it accepts names a real moment in the years it allows, and
// the same moment written back in the common form reads as the same moment; delimiters around the tokens
// change nothing.
#include "net/CookieDate.h"

#include "FuzzCheck.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string inCommonForm(std::chrono::sys_seconds moment) {
    constexpr std::array<const char*, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{moment - day};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                  weekdays[std::chrono::weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                  months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto moment = parseCookieDate(text);
    fuzzCheck(parseCookieDate(" " + std::string(text) + ";") == moment,
              "delimiters around the date change nothing");
    if (!moment)
        return 0;
    using namespace std::chrono;
    fuzzCheck(*moment >= sys_days{year{1601} / January / 1}, "no date before 1601");
    fuzzCheck(*moment < sys_days{year{10000} / January / 1}, "no date past the four-digit years");
    const std::string written = inCommonForm(*moment);
    fuzzCheck(parseCookieDate(written) == moment, "a date written back in the common form reads the same");
    return 0;
}
