/*
 * Tests the grapheme cluster rules against the Unicode grapheme break conformance file.
 * readConformanceFile parses each row, through parseRow, into its code points and the break marks
 * around them. The test checks each row three ways. grapheme::breaksBefore is fed the properties
 * in order, and grapheme::settledBoundaryAtOrBefore is asked through a CodeReader whose offsets
 * are code point indexes. The text module's walk and boundary calls run over the row's UTF-8 in a
 * TextStore of two pieces, with expectations from expectedAt over the boundaries converted to byte
 * offsets.
 */
#include "text/GraphemeBreak.h"

#include "text/CharacterWalk.h"
#include "text/Clusters.h"
#include "text/TextStore.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view breakMark = "\xC3\xB7"; // ÷
constexpr std::string_view joinMark = "\xC3\x97";  // ×

// One line of the conformance file: its code points, and whether a boundary lies before each of them (and
// one more entry for the end).
struct Row {
    std::size_t number = 0;
    std::vector<char32_t> codes;
    // Holds one entry per code point plus one for the end, so breaks has codes.size() + 1 entries.
    std::vector<bool> breaks;
};

// Splits at runs of spaces, tabs and carriage returns and drops empty fields; the views point into
// line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// "÷ 0020 × 0308 ÷ 0020 ÷  # comment": marks and code points in turn, a mark at each end.
bool parseRow(std::string_view line, Row& row) {
    const std::vector<std::string_view> fields = fieldsOf(line.substr(0, line.find('#')));
    // Marks and code points alternate, with a mark at each end. So a row has an odd field count of
    // at least three: n code points and n + 1 marks.
    if (fields.size() < 3 || fields.size() % 2 == 0) {
        return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        // Even fields must be marks and odd ones hex code points up to U+10FFFF; anything else
        // rejects the row. parseRow only appends to row, so row must start empty.
        if (i % 2 == 0) {
            if (field != breakMark && field != joinMark) {
                return false;
            }
            row.breaks.push_back(field == breakMark);
            continue;
        }
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), code, 16);
        if (error != std::errc() || end != field.data() + field.size() || code > 0x10FFFF) {
            return false;
        }
        row.codes.push_back(static_cast<char32_t>(code));
    }
    return true;
}

struct Conformance {
    std::string version;
    std::vector<Row> rows;
};

// A file that cannot be opened yields no rows, which the test's ASSERT_FALSE catches. The version
// is taken only from a first line that starts with the prefix.
Conformance readConformanceFile() {
    Conformance file;
    std::ifstream in(TAMBLEWICK_GRAPHEME_BREAK_TEST);
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        constexpr std::string_view name = "# GraphemeBreakTest-";
        if (number == 1 && line.starts_with(name)) {
            file.version = line.substr(name.size(), line.find(".txt") - name.size());
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Row row;
        row.number = number;
        if (!parseRow(line, row)) {
            ADD_FAILURE() << "line " << number << " is not a row: " << line;
            continue;
        }
        file.rows.push_back(std::move(row));
    }
    return file;
}

// A row's code points, offsets being their indexes.
class CodeReader final : public grapheme::CodePointReader {
public:
    // Keeps a reference, so the vector must outlive the reader.
    explicit CodeReader(const std::vector<char32_t>& codes) : m_codes(codes) {}
    std::size_t begin() const noexcept override { return 0; }
    std::size_t end() const noexcept override { return m_codes.size(); }
    CodePoint at(std::size_t offset) noexcept override { return {m_codes[offset], 1}; }
    // Every code point is one offset long, so the start before offset is offset - 1. offset must
    // be above 0.
    std::size_t startBefore(std::size_t offset) noexcept override { return offset - 1; }

private:
    const std::vector<char32_t>& m_codes;
};

// What next, previous and at-or-before must give at offset, from the sorted boundaries.
struct Expected {
    std::size_t next = 0;
    std::size_t previous = 0;
    std::size_t atOrBefore = 0;
};

// For boundaries {0, 3, 5}, offset 3 gives next 5, previous 0 and at-or-before 3, and offset 4
// gives 5, 3 and 3. At the end, next stays at the last boundary; at or before the first, previous
// stays at the first. offset must not lie before the first boundary.
Expected expectedAt(const std::vector<std::size_t>& boundaries, std::size_t offset) {
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
    const auto atOrAfter = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
    return {after == boundaries.end() ? boundaries.back() : *after,
            atOrAfter == boundaries.begin() ? boundaries.front() : *(atOrAfter - 1), *(after - 1)};
}

// Every row, read forward with breaksBefore(), and as UTF-8 in a store, both whole and cut into two pieces at
// each code point (so that a cluster spans pieces): walked, and asked for the boundaries around each offset.
TEST(GraphemeBreakTest, ConformanceFilePassesWhole) {
    const Conformance file = readConformanceFile();
    ASSERT_FALSE(file.rows.empty()) << "no rows in " << TAMBLEWICK_GRAPHEME_BREAK_TEST;
    EXPECT_EQ(file.version, grapheme::unicodeVersion())
        << "the tables are not of the conformance file's version";
    std::size_t positions = 0;
    for (const Row& row : file.rows) {
        SCOPED_TRACE("line " + std::to_string(row.number));
        const std::size_t count = row.codes.size();
        std::vector<std::size_t> boundaries;
        for (std::size_t i = 0; i <= count; ++i) {
            if (row.breaks[i]) {
                boundaries.push_back(i);
            }
        }
        // Every row must start and end with a break mark, so boundaries holds 0 and count.
        ASSERT_TRUE(row.breaks.front() && row.breaks.back());

        // One BreakState carries across the row, so each code point is judged with what came
        // before it.
        grapheme::BreakState state;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(grapheme::breaksBefore(state, grapheme::propertyOf(row.codes[i])), row.breaks[i])
                << "before code point " << i;
        }
        CodeReader reader(row.codes);
        for (std::size_t i = 0; i <= count; ++i) {
            // A walk may start from any boundary at or before i, not only the nearest. So the
            // check is only that the start is a real boundary no later than i.
            const std::size_t settled = grapheme::settledBoundaryAtOrBefore(reader, i);
            EXPECT_TRUE(settled <= i && std::binary_search(boundaries.begin(), boundaries.end(), settled))
                << "a walk from " << i << " starts at " << settled;
        }
        // Counts count + 1 offsets per row, both ends included.
        positions += count + 1;

        std::string bytes;
        std::vector<std::size_t> starts; // where each code point starts, and the end
        for (const char32_t code : row.codes) {
            starts.push_back(bytes.size());
            utf8::appendUtf8(bytes, code);
        }
        // The final entry makes starts[count] equal bytes.size(), so the boundary at count maps to
        // the end.
        starts.push_back(bytes.size());
        std::vector<std::size_t> byteBoundaries;
        for (const std::size_t boundary : boundaries) {
            byteBoundaries.push_back(starts[boundary]);
        }
        for (std::size_t cut = 0; cut <= count; ++cut) {
            SCOPED_TRACE("cut before code point " + std::to_string(cut));
            // The first piece holds the code points before cut, and the insert adds the rest as a
            // second piece. At cut 0 or count, one of the two parts is empty.
            TextStore store(PageBuffer::copyOf(std::string_view(bytes).substr(0, starts[cut])));
            store.insert(starts[cut], std::string_view(bytes).substr(starts[cut]));
            std::vector<std::size_t> walked;
            std::string scratch;
            text::walkClusters(store, 0, store.size(), scratch,
                               [&](std::size_t start, std::u32string_view, std::size_t, bool continues) {
                                   // Calls with continues set are not recorded, so walked gets one
                                   // start per cluster.
                                   if (!continues) {
                                       walked.push_back(start);
                                   }
                                   return true;
                               });
            // The end is appended so that walked can match byteBoundaries, which end at
            // bytes.size().
            walked.push_back(bytes.size());
            EXPECT_EQ(walked, byteBoundaries) << "the walk's clusters";
            // Only offsets where code points start are asked. previous is skipped at 0 and next at
            // the end, where nothing lies beyond.
            for (const std::size_t offset : starts) {
                const Expected expected = expectedAt(byteBoundaries, offset);
                EXPECT_EQ(text::clusterBoundaryAtOrBefore(store, offset), expected.atOrBefore)
                    << "at " << offset;
                if (offset > 0) {
                    EXPECT_EQ(text::previousClusterBoundary(store, offset), expected.previous)
                        << "before " << offset;
                }
                if (offset < bytes.size()) {
                    EXPECT_EQ(text::nextClusterBoundary(store, offset), expected.next) << "after " << offset;
                }
            }
        }
    }
    std::cout << "GraphemeBreakTest.txt " << file.version << ": " << file.rows.size() << " lines, "
              << positions << " positions\n";
    RecordProperty("lines", static_cast<int>(file.rows.size()));
    RecordProperty("positions", static_cast<int>(positions));
}

} // namespace
