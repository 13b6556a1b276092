/*
 * Tests the bidi module against the Unicode bidi conformance files and against hand-picked cases
 * those files leave out. Each file is read line by line: tokensOf and fieldsOf cut a line,
 * numberOf parses a token strictly, and parseExpected turns the level and order fields into an
 * Expected. mismatch then compares what bidi::resolveLevels gives with those levels, and with the
 * order bidi::visualOrder derives from them. A Tally per file counts cases and reports only the
 * first failures, while a line that does not parse is a failure of its own. Both file tests also
 * require the file's version to match bidi::unicodeVersion().
 */
#include "text/Bidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using bidi::BidiClass;
using bidi::Direction;

// Failures reported one by one before the rest are only counted: a broken rule fails thousands of cases.
constexpr std::size_t reportedFailures = 20;

// Splits text at runs of spaces, tabs and carriage returns, so no token is empty: " 1  x\r" gives
// "1" and "x", and blank text gives none. The views point into text, so it must outlive them.
std::vector<std::string_view> tokensOf(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (true) {
        const std::size_t start = text.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            return tokens;
        }
        // find_first_of gives npos for the last token, and min turns that into the text's end.
        const std::size_t end = std::min(text.find_first_of(" \t\r", start), text.size());
        tokens.push_back(text.substr(start, end - start));
        at = end;
    }
}

// Splits at every separator and keeps empty fields, so "a;;b;" gives "a", "", "b", "". There is
// always at least one field, even for an empty line.
std::vector<std::string_view> fieldsOf(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(separator, start)) != std::string_view::npos; start = end + 1) {
        fields.push_back(line.substr(start, end - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Parses the whole token in the given base or gives nothing: "12" gives 12, while "12x", "" and a
// value out of Number's range give none.
template <typename Number> std::optional<Number> numberOf(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars alone would accept "12x" as 12 and stop at the x; comparing end with the text's
    // end rejects it.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A case's expected levels (none where the algorithm removes the character) and order, from the files'
// "x 1 x 2" and "3 1".
struct Expected {
    std::vector<std::optional<int>> levels;
    std::vector<std::size_t> order;
};

// Clears expected, then fills it from the two fields. A token that is neither "x" nor a number
// makes it return false with expected only partly filled. "x 1 x 2" gives levels {none, 1, none,
// 2}, and "3 1" gives order {3, 1}.
bool parseExpected(std::string_view levels, std::string_view order, Expected& expected) {
    expected = {};
    for (const std::string_view token : tokensOf(levels)) {
        if (token == "x") {
            expected.levels.emplace_back();
        } else if (const auto level = numberOf<int>(token)) {
            expected.levels.emplace_back(*level);
        } else {
            return false;
        }
    }
    for (const std::string_view token : tokensOf(order)) {
        const auto index = numberOf<std::size_t>(token);
        if (!index) {
            return false;
        }
        expected.order.push_back(*index);
    }
    return true;
}

// The unary plus promotes std::uint8_t levels to int, so they print as numbers rather than
// characters: levels {0, 2} give " 0 2".
std::string listOf(const auto& values) {
    std::ostringstream out;
    for (const auto& value : values) {
        out << ' ' << +value;
    }
    return out.str();
}

// What differs between the resolved levels and their order and what is expected; empty when nothing.
std::string mismatch(const std::vector<std::uint8_t>& levels, const Expected& expected) {
    // A count mismatch is reported first, because the loops below index expected.levels by the
    // resolved levels' indexes.
    if (levels.size() != expected.levels.size()) {
        return "levels for " + std::to_string(levels.size()) + " characters";
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // A removed character has no expected level, so whatever level it got is not compared.
        if (expected.levels[i] && *expected.levels[i] != levels[i]) {
            return "levels" + listOf(levels);
        }
    }
    // The visual order is filtered to the characters that have an expected level, since the files'
    // orders leave removed ones out. With expected levels {0, x, 2}, a visual order 0, 2, 1
    // becomes 0, 2.
    std::vector<std::size_t> order;
    for (const std::size_t index : bidi::visualOrder(levels)) {
        if (expected.levels[index]) {
            order.push_back(index);
        }
    }
    return order == expected.order ? std::string()
                                   : "order" + listOf(order) + " from levels" + listOf(levels);
}

// Counts the cases of a file and reports the first failures.
class Tally {
public:
    explicit Tally(std::string_view file) : m_file(file) {}
    // Every call counts as a case. Failures past reportedFailures are counted without a message of
    // their own, so the final EXPECT still fails with the total.
    void check(std::size_t line, std::string_view what, const std::string& difference) {
        ++m_cases;
        if (difference.empty()) {
            return;
        }
        if (++m_failures <= reportedFailures) {
            ADD_FAILURE() << m_file << " line " << line << " (" << what << "): " << difference;
        }
    }
    std::size_t cases() const noexcept { return m_cases; }
    std::size_t failures() const noexcept { return m_failures; }

private:
    std::string_view m_file;
    std::size_t m_cases = 0;
    std::size_t m_failures = 0;
};

// Takes the text between the prefix and ".txt" on a first line such as "# BidiTest-X.txt". A line
// without the prefix gives an empty string.
std::string versionIn(const std::string& line, std::string_view name) {
    const std::string prefix = "# " + std::string(name) + "-";
    return line.starts_with(prefix) ? line.substr(prefix.size(), line.find(".txt") - prefix.size()) : "";
}

// Maps a class name from the file to BidiClass by a linear search of the 23 names. An unknown name
// gives nothing, which makes the line fail.
std::optional<BidiClass> classNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, BidiClass>, 23> names{{
        {"L", BidiClass::L},     {"R", BidiClass::R},     {"AL", BidiClass::AL},   {"EN", BidiClass::EN},
        {"ES", BidiClass::ES},   {"ET", BidiClass::ET},   {"AN", BidiClass::AN},   {"CS", BidiClass::CS},
        {"NSM", BidiClass::NSM}, {"BN", BidiClass::BN},   {"B", BidiClass::B},     {"S", BidiClass::S},
        {"WS", BidiClass::WS},   {"ON", BidiClass::ON},   {"LRE", BidiClass::LRE}, {"LRO", BidiClass::LRO},
        {"RLE", BidiClass::RLE}, {"RLO", BidiClass::RLO}, {"PDF", BidiClass::PDF}, {"LRI", BidiClass::LRI},
        {"RLI", BidiClass::RLI}, {"FSI", BidiClass::FSI}, {"PDI", BidiClass::PDI},
    }};
    for (const auto& [text, type] : names) {
        if (text == name) {
            return type;
        }
    }
    return std::nullopt;
}

// Every line of classes, at every paragraph direction its bit set names, through the classes alone.
TEST(BidiTest, ClassConformanceFilePassesWhole) {
    std::ifstream in(TAMBLEWICK_BIDI_TEST);
    ASSERT_TRUE(in) << "cannot read " << TAMBLEWICK_BIDI_TEST;
    // Each case line ends in a hexadecimal bit set of paragraph directions: 1 is auto, 2 left to
    // right and 4 right to left. So 7 asks for all three and 6 for the two fixed ones;
    // directionNames keeps the same order.
    constexpr std::array<std::pair<unsigned, Direction>, 3> directions{
        {{1, Direction::Auto}, {2, Direction::LeftToRight}, {4, Direction::RightToLeft}}};
    constexpr std::array<std::string_view, 3> directionNames{"auto", "left to right", "right to left"};
    std::string version;
    std::string levelsLine;
    std::string orderLine;
    Expected expected;
    // Stays false until both expectation lines parse, and turns false again whenever either fails.
    // The lines after a bad @Levels or @Reorder are then reported as not cases, rather than
    // checked against stale levels.
    bool haveExpected = false;
    std::size_t lines = 0;
    Tally tally("BidiTest.txt");
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (number == 1) {
            version = versionIn(line, "BidiTest");
        }
        // Everything from '#' on is a comment, and a line left blank is skipped.
        const std::string_view text = std::string_view(line).substr(0, line.find('#'));
        if (tokensOf(text).empty()) {
            continue;
        }
        // An "@Levels:" or "@Reorder:" line sets the expectation for every case line after it,
        // until the next one. The second character tells the two apart, and both fields are parsed
        // again whenever either changes.
        if (text.starts_with("@Levels:") || text.starts_with("@Reorder:")) {
            (text[1] == 'L' ? levelsLine : orderLine) = text.substr(text.find(':') + 1);
            haveExpected = parseExpected(levelsLine, orderLine, expected);
            continue;
        }
        // Any other @ line is skipped.
        if (text.starts_with('@')) {
            continue;
        }
        // Counts every case line, including ones that fail to parse; one line can yield up to
        // three cases.
        ++lines;
        const std::vector<std::string_view> fields = fieldsOf(text, ';');
        std::vector<BidiClass> classes;
        // A case line is "classes; bits". An unknown class name clears parsed but still pushes ON,
        // so classes keeps one entry per name, and the line then fails below.
        bool parsed = haveExpected && fields.size() == 2;
        for (const std::string_view name : parsed ? tokensOf(fields[0]) : std::vector<std::string_view>()) {
            const auto type = classNamed(name);
            parsed = parsed && type.has_value();
            classes.push_back(type.value_or(BidiClass::ON));
        }
        // Only the first token of the second field is read as the hexadecimal bit set. An empty
        // field gives "" and so no number.
        const auto bits =
            parsed ? numberOf<unsigned>(tokensOf(fields[1]).empty() ? "" : tokensOf(fields[1])[0], 16)
                   : std::nullopt;
        // A bit set of 0 names no direction, and one above 7 names unknown bits. A class count
        // that differs from the expected levels' is reported here once, rather than as a mismatch
        // per direction.
        if (!bits || *bits == 0 || *bits > 7 || classes.size() != expected.levels.size()) {
            ADD_FAILURE() << "line " << number << " is not a case: " << line;
            continue;
        }
        // Each direction whose bit is set is a case of its own, checked against the same expected
        // levels and order: bits 5 check auto and right to left.
        for (std::size_t d = 0; d < directions.size(); ++d) {
            if ((*bits & directions[d].first) != 0) {
                tally.check(number, directionNames[d],
                            mismatch(bidi::resolveLevels(classes, directions[d].second), expected));
            }
        }
    }
    // The version is compared after the loop, so a mismatch is reported alongside the case
    // failures rather than stopping the test.
    EXPECT_EQ(version, bidi::unicodeVersion()) << "the tables are not of the conformance file's version";
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(tally.failures(), 0u) << "of " << tally.cases() << " cases";
    std::cout << "BidiTest.txt " << version << ": " << lines << " lines, " << tally.cases() << " cases, "
              << tally.failures() << " failed\n";
    // RecordProperty adds the counts to gtest's XML output for this test.
    RecordProperty("lines", static_cast<int>(lines));
    RecordProperty("cases", static_cast<int>(tally.cases()));
}

// Every line of code points, with its paragraph direction; the paragraph's level too.
TEST(BidiTest, CharacterConformanceFilePassesWhole) {
    std::ifstream in(TAMBLEWICK_BIDI_CHARACTER_TEST);
    ASSERT_TRUE(in) << "cannot read " << TAMBLEWICK_BIDI_CHARACTER_TEST;
    // The file's second field is an index into this array: 0 left to right, 1 right to left, 2
    // auto. directionNames must keep the same order.
    constexpr std::array<Direction, 3> directions{Direction::LeftToRight, Direction::RightToLeft,
                                                  Direction::Auto};
    constexpr std::array<std::string_view, 3> directionNames{"left to right", "right to left", "auto"};
    std::string version;
    Tally tally("BidiCharacterTest.txt");
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (number == 1) {
            version = versionIn(line, "BidiCharacterTest");
        }
        // In this file only lines that start with '#' are comments, and blank lines are skipped.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A line is "code points; direction; paragraph level; levels; order", so any other field
        // count fails.
        const std::vector<std::string_view> fields = fieldsOf(line, ';');
        std::u32string codes;
        bool parsed = fields.size() == 5;
        for (const std::string_view token : parsed ? tokensOf(fields[0]) : std::vector<std::string_view>()) {
            const auto code = numberOf<std::uint32_t>(token, 16);
            // A token that is not hex, or that lies past U+10FFFF, clears parsed. 0 is pushed
            // instead so the loop goes on, and the line fails below.
            parsed = parsed && code && *code <= 0x10FFFF;
            codes.push_back(static_cast<char32_t>(code.value_or(0)));
        }
        const auto direction = parsed ? numberOf<std::size_t>(fields[1]) : std::nullopt;
        const auto paragraph = parsed ? numberOf<int>(fields[2]) : std::nullopt;
        Expected expected;
        // The expected levels must cover every code point, and an index of 3 or more would read
        // past directions.
        if (!direction || *direction >= directions.size() || !paragraph ||
            !parseExpected(fields[3], fields[4], expected) || expected.levels.size() != codes.size()) {
            ADD_FAILURE() << "line " << number << " is not a case: " << line;
            continue;
        }
        // resolveLevels reports the paragraph's resolved level through the pointer given below.
        std::uint8_t paragraphLevel = 0;
        const std::vector<std::uint8_t> levels =
            bidi::resolveLevels(codes, directions[*direction], &paragraphLevel);
        std::string difference = mismatch(levels, expected);
        // The paragraph level is compared only when the levels and order match, so each line
        // reports a single difference.
        if (difference.empty() && paragraphLevel != *paragraph) {
            difference = "paragraph level " + std::to_string(paragraphLevel);
        }
        tally.check(number, directionNames[*direction], difference);
    }
    EXPECT_EQ(version, bidi::unicodeVersion()) << "the tables are not of the conformance file's version";
    // Each line is one case, so the case count is also the count of lines read.
    EXPECT_GT(tally.cases(), 0u);
    EXPECT_EQ(tally.failures(), 0u) << "of " << tally.cases() << " cases";
    std::cout << "BidiCharacterTest.txt " << version << ": " << tally.cases() << " lines (one case each), "
              << tally.failures() << " failed\n";
    RecordProperty("lines", static_cast<int>(tally.cases()));
}

// Unassigned code points have the class of their block, so that text keeps its direction when new letters
// arrive; past U+10FFFF is an invalid byte.
TEST(BidiTest, ClassesOfCodePoints) {
    struct Case {
        char32_t code;
        BidiClass type;
    };
    constexpr Case cases[] = {
        {U'a', BidiClass::L},    {0x05D0, BidiClass::R},    {0x0627, BidiClass::AL},
        {U'7', BidiClass::EN},   {0x0663, BidiClass::AN},   {U'\t', BidiClass::S},
        {0x2029, BidiClass::B},  {0x200F, BidiClass::R},    {0x05EB, BidiClass::R},
        {0x07BB, BidiClass::AL}, {0x1EC70, BidiClass::AL},  {0x20C1, BidiClass::ET},
        {0xFDD0, BidiClass::BN}, {0xE0080, BidiClass::BN},  {0x10FFFF, BidiClass::BN},
        {0x34000, BidiClass::L}, {0x110000, BidiClass::ON},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bidi::classOf(c.code), c.type) << "U+" << std::hex << static_cast<std::uint32_t>(c.code);
    }
}

TEST(BidiTest, NeedsReorderingOnlyWhereSomethingReadsRightToLeft) {
    struct Case {
        std::u32string_view codes;
        bool needs;
    };
    // A single code point past U+10FFFF, which the table in ClassesOfCodePoints gives class ON, so
    // it must not ask for reordering.
    const std::u32string invalidByte(1, char32_t{0x110000});
    const Case cases[] = {
        {U"", false},
        {U"<p class=\"x\">42 &amp; 7</p>\t", false},
        {U"Ελληνικά и кириллица, 1.5", false},
        {U"\u200E\u202C\u2069", false}, // a mark of left to right, a lone PDF and PDI
        {invalidByte, false},
        // Longer lines are read sixteen code points at a time.
        {U"\u04FF\u0100 \u0434\u0430 and Latin, long enough", false},
        {U"\u4E2D\u6587\u306E\u30C6\u30AD\u30B9\u30C8\uD55C\uAD6D\uC5B4 "
         U"\u4E2D\u6587\u306E\u30C6\u30AD\u30B9\u30C8",
         false},
        {U"0123\u05D0 6789abcdefghijklmnopqrstuvwxyz", true},
        {U"0123456789abcde\u0663", true},
        {U"0123456789abcdef0123456789\u2067x", true},
        {U"<b>\u05E9\u05DC\u05D5\u05DD</b>", true},
        {U"x \u0663", true},
        {U"x \u200F", true},
        {U"\u202Ax", true},
        {U"\u202Dx", true},
        {U"\u2066x\u2069", true},
        {U"\u2068x\u2069", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u32string(c.codes)));
        EXPECT_EQ(bidi::needsReordering(c.codes), c.needs);
        // The rules in full, without the scan's short cut, agree: each of these lines that needs reordering
        // has something off level 0.
        std::vector<BidiClass> classes(c.codes.size());
        std::transform(c.codes.begin(), c.codes.end(), classes.begin(), bidi::classOf);
        const std::vector<std::uint8_t> levels = bidi::resolveLevels(classes, Direction::LeftToRight);
        EXPECT_EQ(std::any_of(levels.begin(), levels.end(), [](std::uint8_t l) { return l != 0; }), c.needs);
    }
}

// The levels of what the conformance files leave out: the removed characters, a separator inside the line,
// the deepest embedding and the deepest bracket nesting.
TEST(BidiTest, LevelsBeyondTheConformanceFiles) {
    struct Case {
        const char* name;
        std::u32string codes;
        Direction direction;
        std::vector<std::uint8_t> levels;
    };
    const std::u32string rle(1, U'\u202B');
    const std::u32string pdf(1, U'\u202C');
    auto repeat = [](std::u32string_view piece, std::size_t count) {
        std::u32string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += piece;
        }
        return text;
    };
    // Builds levels from (level, count) runs: {{0, 2}, {1, 1}} gives {0, 0, 1}.
    auto levelsOf = [](std::initializer_list<std::pair<std::uint8_t, std::size_t>> runs) {
        std::vector<std::uint8_t> levels;
        for (const auto& [level, count] : runs) {
            levels.insert(levels.end(), count, level);
        }
        return levels;
    };
    // A worked case: in "removed characters take the level before them", RLE takes the paragraph's
    // 0, a is raised from odd level 1 to 2, PDF takes a's 2, and b and the zero width space stay
    // at 0. In the 64-embedding case, a sits at 125 and rises to 126, both PDFs take 126, and b
    // sits at 123 and rises to 124.
    const Case cases[] = {
        {"removed characters take the level before them",
         U"\u202Ba\u202Cb\u200B",
         Direction::LeftToRight,
         {0, 2, 2, 0, 0}},
        {"a removed character at the start takes the paragraph's",
         U"\u202Ba",
         Direction::RightToLeft,
         {1, 4}},
        {"a paragraph separator ends the embeddings open before it",
         U"\u202Ba\u2029b",
         Direction::LeftToRight,
         {0, 2, 0, 0}},
        {"the first strong character decides before a separator",
         U"\u05D0\u2029b",
         Direction::Auto,
         {1, 1, 2}},
        // 63 embeddings of right to left reach level 125; the 64th overflows, and the first PDF with it.
        {"embeddings stop at level 125", repeat(rle, 64) + U"a" + pdf + pdf + U"b", Direction::LeftToRight,
         levelsOf({{0, 64}, {126, 3}, {124, 1}})},
        // The closing bracket between a and the Hebrew letter is left to right only when paired.
        {"63 open brackets pair", U"a" + repeat(U"(", 63) + U"b)\u05D0", Direction::RightToLeft,
         levelsOf({{2, 66}, {1, 1}})},
        {"the 64th open bracket stops the pairing", U"a" + repeat(U"(", 64) + U"b)\u05D0",
         Direction::RightToLeft, levelsOf({{2, 66}, {1, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bidi::resolveLevels(c.codes, c.direction), c.levels);
    }
}

TEST(BidiTest, MirroredGlyphs) {
    struct Case {
        char32_t code;
        char32_t mirror;
    };
    constexpr Case cases[] = {
        {U'(', U')'}, {U']', U'['}, {U'<', U'>'},     {0x2329, 0x232A},     {0x226E, 0x226F},
        {U'a', U'a'}, {U'/', U'/'}, {0x05D0, 0x05D0}, {0x110000, 0x110000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bidi::mirrored(c.code), c.mirror) << "U+" << std::hex << static_cast<std::uint32_t>(c.code);
    }
}

} // namespace
