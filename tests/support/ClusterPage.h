#pragma once
// A line of characters that each take several code points, as people see them: a letter with a combining
// accent, a flag (two regional indicators), a thumb with a skin tone, a heart with its emoji form, a Hangul
// syllable written as three jamo, a family joined by zero-width joiners. Between "A" and "Z".

#include <cstddef>
#include <string_view>

namespace testsupport {

constexpr std::string_view clusterPage =
    "A"
    "e\xcc\x81"                                                // e U+0301
    "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"                         // the flag DE
    "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"                         // thumb, tone
    "\xe2\x9d\xa4\xef\xb8\x8f"                                 // U+2764 U+FE0F
    "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"                     // jamo of the syllable
    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"             // man ZWJ woman
    "\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6" // ZWJ girl ZWJ boy
    "Z";
// Where each character of clusterPage ends, in bytes.
constexpr std::size_t clusterEnds[] = {1, 4, 12, 20, 26, 35, 60, 61};
// The flag and the family, as byte ranges.
constexpr std::size_t flagFrom = 4, flagTo = 12;
constexpr std::size_t familyFrom = 35, familyTo = 60;

} // namespace testsupport
