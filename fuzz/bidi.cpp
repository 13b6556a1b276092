// The directions of a line of any code points, in any paragraph direction: every character has a level from
// the paragraph's up to 126, the visual order shows each character once and is made of the runs of one level,
// and without explicit formatting characters letters keep their direction's parity. The classes alone give
// the same levels when no character is a bracket.
#include "text/Bidi.h"

#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using bidi::BidiClass;

// One of each class, the brackets that pair (canonically equivalent ones too), and the formatting characters,
// so that most bytes make a character that matters.
constexpr char32_t alphabet[] = {
    U'a',   U'Z',   0x05D0, 0x05D1, 0x0627, 0x0628, U'1',   U'9',   U'+',   U'-',   U'#',   U'%',   0x0660,
    0x0661, U',',   U'.',   U':',   0x0300, 0x064B, 0x200B, 0x00AD, 0x2029, U'\t',  0x001F, U' ',   0x2003,
    U'!',   U'"',   U'(',   U')',   U'[',   U']',   U'{',   U'}',   0x2329, 0x232A, 0x3008, 0x3009, 0x202A,
    0x202D, 0x202B, 0x202E, 0x202C, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F, 0x061C,
};
constexpr std::size_t maxCodes = 4096;

constexpr bool isExplicit(BidiClass type) {
    return type >= BidiClass::LRE && type <= BidiClass::PDI;
}

FUZZ_UNGUIDED void check(const std::u32string& codes, bidi::Direction direction) {
    std::uint8_t base = 255;
    const std::vector<std::uint8_t> levels = bidi::resolveLevels(codes, direction, &base);
    fuzzCheck(levels.size() == codes.size(), "a level for each code point");
    fuzzCheck(base <= 1, "the paragraph's level is 0 or 1");
    fuzzCheck(direction == bidi::Direction::Auto ||
                  base == (direction == bidi::Direction::RightToLeft ? 1 : 0),
              "the paragraph's level is its direction's");
    std::vector<BidiClass> classes(codes.size());
    std::transform(codes.begin(), codes.end(), classes.begin(), bidi::classOf);
    const bool anyExplicit = std::any_of(classes.begin(), classes.end(), isExplicit);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        fuzzCheck(levels[i] >= base && levels[i] <= 126, "levels from the paragraph's to 126");
        if (!anyExplicit && classes[i] == BidiClass::L) {
            fuzzCheck(levels[i] % 2 == 0, "a left-to-right letter at an even level");
        }
        if (!anyExplicit && (classes[i] == BidiClass::R || classes[i] == BidiClass::AL)) {
            fuzzCheck(levels[i] % 2 == 1, "a right-to-left letter at an odd level");
        }
    }
    if (direction == bidi::Direction::LeftToRight && !bidi::needsReordering(codes)) {
        fuzzCheck(std::all_of(levels.begin(), levels.end(), [](std::uint8_t level) { return level == 0; }),
                  "a line that needs no reordering is left to right");
    }
    // Every bracket is ON; of the neutrals, these two are known not to be brackets.
    const bool anyBracket = std::any_of(codes.begin(), codes.end(), [](char32_t code) {
        return bidi::classOf(code) == BidiClass::ON && code != U'!' && code != U'"';
    });
    if (!anyBracket) {
        fuzzCheck(bidi::resolveLevels(classes, direction) == levels,
                  "the classes alone give the same levels");
    }

    std::vector<bool> shown(codes.size(), false);
    std::size_t count = 0;
    const std::vector<bidi::LevelRun> runs = bidi::visualRuns(levels);
    for (const bidi::LevelRun& run : runs) {
        fuzzCheck(run.start < run.end && run.end <= codes.size(), "a run within the line");
        for (std::size_t i = run.start; i < run.end; ++i) {
            fuzzCheck(levels[i] == run.level && !shown[i], "a run of one level, each character shown once");
            shown[i] = true;
            ++count;
        }
        fuzzCheck(run.start == 0 || levels[run.start - 1] != run.level, "a run as long as its level goes");
        fuzzCheck(run.end == codes.size() || levels[run.end] != run.level, "a run as long as its level goes");
    }
    fuzzCheck(count == codes.size(), "every character shown");
    const std::vector<std::size_t> order = bidi::visualOrder(levels);
    fuzzCheck(order.size() == codes.size(), "the order shows every character");
    std::size_t at = 0;
    for (const bidi::LevelRun& run : runs) {
        for (std::size_t i = 0; i < run.end - run.start; ++i) {
            fuzzCheck(order[at++] == (run.level % 2 == 0 ? run.start + i : run.end - 1 - i),
                      "the order follows the runs");
        }
    }
}

} // namespace

// The first byte picks the paragraph's direction; each byte after it below 0xF0 is a character of the
// alphabet, and one from 0xF0 on makes a code point with the two bytes after it: its low four bits pick the
// plane (past the empty planes 8 and 9, and past U+10FFFF to an invalid byte).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto direction = static_cast<bidi::Direction>(data[0] % 3);
    std::u32string codes;
    for (std::size_t i = 1; i < size && codes.size() < maxCodes; ++i) {
        if (data[i] < 0xF0) {
            codes.push_back(alphabet[data[i] % std::size(alphabet)]);
        } else if (i + 2 < size) {
            const std::uint32_t plane = data[i] & 0x0Fu;
            const std::uint32_t code =
                ((plane < 8 ? plane : plane + 2) << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
            codes.push_back(static_cast<char32_t>(std::min<std::uint32_t>(code, 0x110000)));
            i += 2;
        }
    }
    check(codes, direction);
    bidi::mirrored(codes.empty() ? 0 : codes.back());
    return 0;
}
