#include "text/LineLayout.h"

#include "text/Clusters.h"
#include "text/TextEditor.h"
#include "text/Utf8.h"
#include "text/VisualLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double tabStop = 56;

// Widths that tell characters apart: 'i' narrow, a character past the BMP wide, U+FFFD between.
class FakeMetrics : public TextMetrics {
public:
    double advance(char32_t code) const override {
        return code == U'i' ? 3 : code == utf8::replacement ? 5 : code >= 0x10000 ? 11 : 7;
    }
    double tabStop() const override { return ::tabStop; }
};

// A line laid out the slow way: every boundary (relative to the line's start) and the x there, with the
// tab-free stretches between them.
struct NaiveLine {
    std::vector<std::size_t> boundaries;
    std::vector<double> xs;
    std::vector<char32_t> codes; // of the character starting at each boundary but the last
};

NaiveLine layOut(std::string_view line, const FakeMetrics& metrics) {
    NaiveLine naive{{0}, {0}, {}};
    double x = 0;
    for (std::size_t offset = 0; offset < line.size();) {
        char32_t code;
        offset += utf8::decode(line.data() + offset, line.data() + line.size(), code);
        x = code == U'\t' ? (static_cast<long>(x) / static_cast<long>(tabStop) + 1) * tabStop
                          : x + metrics.advance(code);
        naive.codes.push_back(code);
        naive.boundaries.push_back(offset);
        naive.xs.push_back(x);
    }
    return naive;
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        out += static_cast<char16_t>(0xD7C0 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
    }
}

// What shows between left and right: every character whose box reaches past left and starts before right.
std::vector<LineLayout::Run> naiveRuns(const NaiveLine& naive, std::size_t base, double left, double right) {
    std::vector<LineLayout::Run> runs;
    bool open = false;
    // From the last character that ends at or before left (the x are ascending), up to right.
    const auto first = std::upper_bound(naive.xs.begin(), naive.xs.end(), left) - naive.xs.begin();
    for (std::size_t i = first == 0 ? 0 : first - 1; i < naive.codes.size() && naive.xs[i] < right; ++i) {
        const bool shows = naive.codes[i] != U'\t' && naive.xs[i + 1] > left;
        if (!shows) {
            open = false;
            continue;
        }
        if (!open) {
            runs.push_back({base + naive.boundaries[i], base + naive.boundaries[i], naive.xs[i], {}, {}});
            open = true;
        }
        appendUtf16(runs.back().text, naive.codes[i]);
        runs.back().to = base + naive.boundaries[i + 1];
    }
    return runs;
}

std::string describe(const std::vector<LineLayout::Run>& runs) {
    std::ostringstream out;
    for (const LineLayout::Run& run : runs) {
        out << "[" << run.from << ", " << run.to << ") at " << run.x << ":" << std::hex;
        for (const char16_t unit : run.text) {
            out << " " << static_cast<unsigned>(unit);
        }
        out << std::dec << "\n";
    }
    return out.str();
}

// The line under test is the second of three, so that its offsets do not start at 0.
constexpr std::string_view firstLine = "first\r\n";
constexpr std::string_view lastLine = "\r\nlast";

TextStore storeWith(std::string_view line) {
    return TextStore(PageBuffer::copyOf(std::string(firstLine) + std::string(line) + std::string(lastLine)));
}

} // namespace

TEST(LineLayout, CharactersAdvanceByTheirWidthAndTabsToTheNextStop) {
    const struct Case {
        const char* name;
        std::string line;
        std::vector<std::pair<std::size_t, double>> xs; // at every boundary, from the line's start
    } cases[] = {
        {"empty", "", {{0, 0}}},
        {"proportional", "iai", {{0, 0}, {1, 3}, {2, 10}, {3, 13}}},
        {"tab from the start", "\tx", {{0, 0}, {1, 56}, {2, 63}}},
        {"tab from inside a stop", "ii\tx", {{0, 0}, {1, 3}, {2, 6}, {3, 56}, {4, 63}}},
        {"tab from one short of a stop",
         "aaaaaaaii\t",
         {{0, 0}, {1, 7}, {2, 14}, {3, 21}, {4, 28}, {5, 35}, {6, 42}, {7, 49}, {8, 52}, {9, 55}, {10, 56}}},
        {"tab from a stop goes to the next one",
         "aaaaaaaa\t",
         {{0, 0}, {1, 7}, {2, 14}, {3, 21}, {4, 28}, {5, 35}, {6, 42}, {7, 49}, {8, 56}, {9, 112}}},
        {"tabs in a row", "\t\ti", {{0, 0}, {1, 56}, {2, 112}, {3, 115}}},
        {"multi-byte characters", "\xC3\xA9\xF0\x9F\x98\x80i", {{0, 0}, {2, 7}, {6, 18}, {7, 21}}},
        {"bytes that are no UTF-8", "\xFF\xE2\x82i", {{0, 0}, {1, 5}, {2, 10}, {3, 15}, {4, 18}}},
    };
    const FakeMetrics metrics;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextStore store = storeWith(row.line);
        LineLayout layout(metrics);
        const std::size_t base = store.lineStart(1);
        for (std::size_t i = 0; i < row.xs.size(); ++i) {
            const auto [offset, x] = row.xs[i];
            EXPECT_EQ(layout.xOf(store, 1, base + offset), x) << "offset " << offset;
            EXPECT_EQ(layout.offsetAt(store, 1, x), base + offset) << "x " << x;
            if (i > 0) {
                // Between two boundaries, x goes to the nearer one.
                const double middle = (row.xs[i - 1].second + x) / 2;
                EXPECT_EQ(layout.offsetAt(store, 1, middle - 0.5), base + row.xs[i - 1].first)
                    << "x " << middle;
                EXPECT_EQ(layout.offsetAt(store, 1, middle + 0.5), base + offset) << "x " << middle;
            }
        }
        EXPECT_EQ(layout.width(store, 1), row.xs.back().second);
        EXPECT_EQ(layout.offsetAt(store, 1, -20), base);
        EXPECT_EQ(layout.offsetAt(store, 1, row.xs.back().second + 1000), store.lineEnd(1));
    }
}

TEST(LineLayout, TabGoesToTheNextStopFromAnyX) {
    const FakeMetrics metrics;
    LineLayout layout(metrics);
    for (std::size_t narrow = 0; narrow < 4; ++narrow) {
        for (std::size_t wide = 0; wide < 20; ++wide) {
            const std::string line = std::string(narrow, 'i') + std::string(wide, 'a') + "\tx";
            const double x = 3.0 * narrow + 7.0 * wide;
            const double stop = (static_cast<long>(x) / 56 + 1) * 56.0;
            SCOPED_TRACE("tab from x " + std::to_string(x));
            const TextStore store = storeWith(line);
            const std::size_t tab = store.lineStart(1) + narrow + wide;
            ASSERT_EQ(layout.xOf(store, 1, tab), x);
            EXPECT_EQ(layout.xOf(store, 1, tab + 1), stop);
            EXPECT_EQ(layout.width(store, 1), stop + 7);
        }
    }
}

TEST(LineLayout, RunsAreTheTabFreeStretchesThatShow) {
    struct Run {
        std::size_t from; // from the line's start
        std::size_t to;
        double x;
        std::u16string text;
    };
    const struct Case {
        const char* name;
        std::string line;
        double left;
        double right;
        std::vector<Run> runs;
    } cases[] = {
        // "ab\tcd": a [0, 7), b [7, 14), the tab [14, 56), c [56, 63), d [63, 70)
        {"the whole line", "ab\tcd", 0, 1000, {{0, 2, 0, u"ab"}, {3, 5, 56, u"cd"}}},
        {"left inside a character keeps it", "ab\tcd", 5, 1000, {{0, 2, 0, u"ab"}, {3, 5, 56, u"cd"}}},
        {"left at a character's right edge drops it",
         "ab\tcd",
         7,
         1000,
         {{1, 2, 7, u"b"}, {3, 5, 56, u"cd"}}},
        {"left inside a tab", "ab\tcd", 20, 1000, {{3, 5, 56, u"cd"}}},
        {"left before the line", "ab\tcd", -50, 3, {{0, 1, 0, u"a"}}},
        {"right at a character's left edge drops it", "ab\tcd", 0, 7, {{0, 1, 0, u"a"}}},
        {"right inside a character keeps it", "ab\tcd", 0, 8, {{0, 2, 0, u"ab"}}},
        {"right inside a tab", "ab\tcd", 0, 30, {{0, 2, 0, u"ab"}}},
        {"between two tab edges nothing shows", "ab\tcd", 20, 50, {}},
        {"past the end", "ab\tcd", 100, 200, {}},
        {"tabs in a row", "a\t\tb", 0, 1000, {{0, 1, 0, u"a"}, {3, 4, 112, u"b"}}},
        // "x😀\xFFy": x [0, 7), 😀 [7, 18), U+FFFD [18, 23), y [23, 30)
        {"surrogate pair and replacement character",
         "x\xF0\x9F\x98\x80\xFF"
         "y",
         0,
         100,
         {{0, 7, 0, u"x\U0001F600\uFFFDy"}}},
        {"from inside the four-byte character",
         "x\xF0\x9F\x98\x80\xFF"
         "y",
         10,
         100,
         {{1, 7, 7, u"\U0001F600\uFFFDy"}}},
        {"from its right edge",
         "x\xF0\x9F\x98\x80\xFF"
         "y",
         18,
         100,
         {{5, 7, 18, u"\uFFFDy"}}},
        {"truncated sequence", "\xE2\x82\xAC\xE2\x82", 0, 100, {{0, 5, 0, u"\u20AC\uFFFD\uFFFD"}}},
        {"only a tab", "\t", 0, 100, {}},
        {"empty line", "", 0, 100, {}},
    };
    const FakeMetrics metrics;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextStore store = storeWith(row.line);
        LineLayout layout(metrics);
        const std::size_t base = store.lineStart(1);
        std::vector<LineLayout::Run> expected;
        for (const Run& run : row.runs) {
            expected.push_back({base + run.from, base + run.to, run.x, run.text, {}});
        }
        EXPECT_EQ(describe(layout.runs(store, 1, row.left, row.right)), describe(expected));
        // The same from the slow layout, as the long line's test uses it.
        EXPECT_EQ(describe(naiveRuns(layOut(row.line, metrics), base, row.left, row.right)),
                  describe(expected));
    }
}

// A line long enough to keep marks, edited so that it lies in several pieces, with tabs and multi-byte
// characters throughout and across the places where the marks and the reads fall.
class LongLine : public ::testing::Test {
protected:
    static constexpr std::size_t length = 70 * 1024; // past one read of the line

    void SetUp() override {
        std::mt19937 random(7);
        static constexpr const char* tokens[] = {
            "a", "a", "a", "i", "i", "\t", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82",
        };
        std::string line;
        // A four-byte character across each of these offsets of the line.
        for (const std::size_t across : m_across) {
            while (line.size() + 8 < across) {
                line += tokens[random() % std::size(tokens)];
            }
            line.append(across - 2 - line.size(), 'a');
            line += "\xF0\x9F\x98\x80";
        }
        m_text = std::string(firstLine) + line + std::string(lastLine);
        m_store = TextStore(PageBuffer::copyOf(m_text));
        // Edits past the characters placed across offsets: a character left in two pieces, and a tab and a
        // wide run in a piece of their own.
        edit(m_edited[0], "\x98\x80");
        edit(m_edited[0], "\xF0\x9F");
        edit(m_edited[1], "i\t\xE2\x82\xAC");
    }

    void edit(std::size_t at, std::string_view bytes) {
        m_store.insert(at, bytes);
        m_text.insert(at, bytes);
    }

    void erase(std::size_t from, std::size_t to) {
        m_store.erase(from, to);
        m_text.erase(from, to - from);
    }

    double naiveWidth(std::size_t line) const {
        const std::size_t base = m_store.lineStart(line);
        return layOut(std::string_view(m_text).substr(base, m_store.lineEnd(line) - base), m_metrics)
            .xs.back();
    }

    // The layout's answers against the slow layout of line: at the boundaries next to the marks (one every
    // 1024 bytes or just past), next to the pieces' ends and the characters placed across offsets, and at a
    // sample of the rest.
    void expectNaive(LineLayout& layout, std::size_t line) {
        const std::size_t base = m_store.lineStart(line);
        const std::size_t end = m_store.lineEnd(line);
        const NaiveLine naive = layOut(std::string_view(m_text).substr(base, end - base), m_metrics);
        ASSERT_EQ(layout.width(m_store, line), naive.xs.back());
        std::vector<std::size_t> near(m_edited.begin(), m_edited.end());
        for (const std::size_t across : m_across) {
            near.push_back(base + across);
        }
        for (std::size_t i = 0, mark = 0; i < naive.boundaries.size(); ++i) {
            if (naive.boundaries[i] >= mark + 1024) {
                near.push_back(base + naive.boundaries[i]);
                mark = naive.boundaries[i];
            }
        }
        const auto isNear = [&](std::size_t offset) {
            return std::any_of(near.begin(), near.end(),
                               [&](std::size_t place) { return offset + 6 >= place && offset <= place + 6; });
        };
        std::size_t checked = 0;
        for (std::size_t i = 0; i < naive.boundaries.size(); ++i) {
            const std::size_t offset = base + naive.boundaries[i];
            if (i % 151 != 0 && !isNear(offset)) {
                continue;
            }
            const double x = naive.xs[i];
            ASSERT_EQ(layout.xOf(m_store, line, offset), x) << "offset " << offset;
            ASSERT_EQ(layout.offsetAt(m_store, line, x), offset) << "x " << x;
            if (i > 0) {
                const double middle = (naive.xs[i - 1] + x) / 2;
                ASSERT_EQ(layout.offsetAt(m_store, line, middle - 0.5), base + naive.boundaries[i - 1])
                    << "x " << middle;
                ASSERT_EQ(layout.offsetAt(m_store, line, middle + 0.5), offset) << "x " << middle;
            }
            if (++checked % 3 == 0) {
                // A screen's width from a little before this boundary, so that left falls in a character.
                const double left = x - 2;
                const double right = left + 640;
                ASSERT_EQ(describe(layout.runs(m_store, line, left, right)),
                          describe(naiveRuns(naive, base, left, right)))
                    << "from x " << left;
            }
        }
        EXPECT_EQ(layout.offsetAt(m_store, line, naive.xs.back() + 1), end);
    }

    const std::vector<std::size_t> m_across = {1024, 2049, 64 * 1024, length}; // from the line's start
    const std::vector<std::size_t> m_edited = {68000, 66000};                  // from the text's start
    FakeMetrics m_metrics;
    std::string m_text;
    TextStore m_store;
};

TEST_F(LongLine, GivesTheSameAnswersAsTheSlowLayout) {
    ASSERT_GT(m_store.lineEnd(1) - m_store.lineStart(1), 4096u);
    LineLayout layout(m_metrics);
    expectNaive(layout, 1);
    expectNaive(layout, 2); // a short line next to it
}

TEST_F(LongLine, AfterAResetAnswersForTheEditedText) {
    LineLayout layout(m_metrics);
    ASSERT_GT(layout.width(m_store, 1), 0); // marks kept for the line as it was
    // Every offset after the edit moves, and most x with it.
    edit(m_store.lineStart(1) + 10, "\xE2\x82\xAC");
    layout.reset();
    expectNaive(layout, 1);
}

TEST_F(LongLine, AfterAnEditAnswersFromTheEditOn) {
    LineLayout layout(m_metrics);
    const std::size_t base = m_store.lineStart(1);
    ASSERT_GT(layout.width(m_store, 1), 0);
    // Far into the line, then near its start: every mark after the second edit has moved.
    edit(base + 50000, "\t\xC3\xA9");
    layout.edited(m_store, base + 50000, 0, 3);
    erase(base + 20, base + 31);
    layout.edited(m_store, base + 20, 11, 0);
    expectNaive(layout, 1);
}

TEST_F(LongLine, AnEditForgetsTheLinesAfterIt) {
    // A second long line right after the first.
    edit(m_store.lineStart(2), std::string(5000, 'i') + "\r\n");
    LineLayout layout(m_metrics);
    ASSERT_EQ(layout.width(m_store, 1), naiveWidth(1));
    ASSERT_EQ(layout.width(m_store, 2), 5000 * 3);
    // A line break in the first line moves both a line down.
    edit(3, "\n");
    layout.edited(m_store, 3, 0, 1);
    EXPECT_EQ(layout.width(m_store, 2), naiveWidth(2));
    EXPECT_EQ(layout.width(m_store, 3), 5000 * 3);
    EXPECT_EQ(layout.xOf(m_store, 3, m_store.lineStart(3) + 4500), 4500 * 3);
}

TEST(LineLayout, AnEditThatJoinsBytesBeforeItIntoACharacterMovesTheMarkThere) {
    const FakeMetrics metrics;
    // The first mark falls 1024 bytes in, on a lone continuation byte; taking the 'X' out makes it the middle
    // of a euro sign.
    TextStore store(PageBuffer::copyOf(std::string(1023, 'a') + "\xE2\x82X\xAC" + std::string(4000, 'a')));
    LineLayout layout(metrics);
    ASSERT_EQ(layout.width(store, 0), 1023 * 7 + 5 + 5 + 7 + 5 + 4000 * 7);
    store.erase(1025, 1026);
    layout.edited(store, 1025, 1, 0);
    EXPECT_EQ(layout.xOf(store, 0, 1023), 1023 * 7);
    EXPECT_EQ(layout.xOf(store, 0, 1026), 1024 * 7);
    EXPECT_EQ(layout.offsetAt(store, 0, 1024 * 7), 1026u);
    EXPECT_EQ(layout.width(store, 0), (1023 + 1 + 4000) * 7);
}

TEST(LineLayout, ManyLongLinesKeepMarksOfTheirOwn) {
    const FakeMetrics metrics;
    // Line n: n tabs, then enough 'a' to make it long, then n 'i': every line has a width of its own.
    constexpr std::size_t lines = 80; // more than the layout keeps marks for
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        text += std::string(line, '\t') + std::string(4200, 'a') + std::string(line, 'i') + "\n";
    }
    const TextStore store(PageBuffer::copyOf(text));
    LineLayout layout(metrics);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < lines; ++i) {
            const std::size_t line = pass == 0 ? i : (i * 37) % lines; // the second pass in another order
            SCOPED_TRACE("line " + std::to_string(line));
            const double afterTabs = 56.0 * static_cast<double>(line);
            const double width = afterTabs + 7 * 4200 + 3 * static_cast<double>(line);
            ASSERT_EQ(layout.width(store, line), width);
            ASSERT_EQ(layout.xOf(store, line, store.lineEnd(line) - line),
                      width - 3 * static_cast<double>(line));
            ASSERT_EQ(layout.offsetAt(store, line, afterTabs + 7 * 2000),
                      store.lineStart(line) + line + 2000);
        }
    }
}

// A character of several code points is as wide as the toolkit shapes it, carried by its first code point.
TEST(LineLayout, ACharacterOfSeveralCodePointsTakesItsShapedWidth) {
    class Shaping : public FakeMetrics {
    public:
        double clusterAdvance(std::u32string_view) const override { return 9; }
    };
    const Shaping metrics;
    // "a", e + U+0301, a flag of two regional indicators, "b".
    const std::string line = "ae\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                             "b";
    const TextStore store(PageBuffer::copyOf(line));
    LineLayout layout(metrics);
    EXPECT_EQ(layout.xOf(store, 0, 1), 7);
    EXPECT_EQ(layout.xOf(store, 0, 4), 16);
    EXPECT_EQ(layout.xOf(store, 0, 12), 25);
    EXPECT_EQ(layout.width(store, 0), 32);
    EXPECT_EQ(layout.offsetAt(store, 0, 14), 4u) << "past the middle of the accented letter";
    EXPECT_EQ(layout.offsetAt(store, 0, 19), 4u) << "before the middle of the flag";
    const std::vector<LineLayout::Run> runs = layout.runs(store, 0, 0, 100);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].advances, (std::vector<double>{7, 9, 0, 9, 0, 0, 0, 7}))
        << "each character's first UTF-16 unit carries its width";
}

namespace {

// Three long lines around a short one, of every kind of character, with a tab now and then, a euro sign
// left in two pieces around a byte in the middle of the first, and a run of flags across two of its marks.
std::string markedPage() {
    std::mt19937 random(11);
    static constexpr const char* tokens[] = {
        "a", "a", "i", "\t", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "e\xCC\x81"};
    const auto line = [&](std::size_t length) {
        std::string text;
        while (text.size() < length) {
            text += random() % 9 == 0 ? tokens[random() % std::size(tokens)] : "a";
        }
        return text;
    };
    std::string flags;
    for (int i = 0; i < 600; ++i) {
        flags += i % 2 == 0 ? "\xF0\x9F\x87\xA9" : "\xF0\x9F\x87\xAA";
    }
    // One piece at a time: the order in which the operands of a sum are made is the compiler's.
    std::string page = line(2040);
    page += "\xE2\x82X\xAC";
    page += line(900);
    page += flags;
    page += line(6000);
    page += "\r\nshort\n";
    page += line(9000);
    page += "\n";
    page += line(5000);
    return page;
}

// Every answer of layout for store against those of a layout made afresh: near the edit, near every
// 1024th byte of each line, and at a sample of the rest.
void expectAsFresh(LineLayout& layout, const TextStore& store, const TextMetrics& metrics, std::size_t near) {
    LineLayout fresh(metrics);
    for (std::size_t line = 0; line < store.lineCount(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const std::size_t start = store.lineStart(line);
        const std::size_t end = store.lineEnd(line);
        ASSERT_EQ(layout.width(store, line), fresh.width(store, line));
        for (std::size_t offset = start; offset <= end; ++offset) {
            const std::size_t along = offset - start;
            const bool close = (offset + 40 >= near && offset <= near + 40) || along % 1024 < 12 ||
                               along % 1024 > 1012 || along % 53 == 0;
            if (!close || text::clusterBoundaryAtOrBefore(store, offset) != offset) {
                continue;
            }
            const double x = fresh.xOf(store, line, offset);
            ASSERT_EQ(layout.xOf(store, line, offset), x) << "offset " << offset;
            ASSERT_EQ(layout.offsetAt(store, line, x + 0.25), fresh.offsetAt(store, line, x + 0.25))
                << "x " << x;
        }
    }
}

} // namespace

// An edit moves the marks of a long line past it and makes again those near it; undone, the same.
TEST(LineLayout, MarksMoveWithAnEditAndItsUndo) {
    const std::string page = markedPage();
    const std::size_t flags = page.find("\xF0\x9F\x87\xA9");
    const std::size_t second = page.find("short\n") + 6;
    const std::size_t euro = page.find("\xE2\x82X\xAC") + 2;
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
        std::string_view text;
    };
    const Case cases[] = {
        {"before a mark", 1000, 1000, "\xC3\xA9"},
        {"just before a mark, within a character's reach", 1022, 1023, "i"},
        {"at a mark", 1024, 1024, "\t"},
        {"across a mark", 1015, 1033, "ii"},
        {"across several marks", 700, 3500, ""},
        {"a pasted stretch longer than the marks are apart", 1500, 1500,
         std::string_view(page).substr(2, 3000)},
        {"a narrow character before a tab", 5, 5, "i"},
        {"the middle byte that kept a euro sign apart", euro, euro + 1, ""},
        {"a regional indicator that turns every pair of flags after it", flags, flags, "\xF0\x9F\x87\xA9"},
        {"after the last mark", second - 20, second - 20, "\xF0\x9F\x98\x80"},
        {"a line break into the long line", 4000, 4000, "\n"},
        {"a long line joined with the short one after it", second - 8, second - 6, ""},
        {"the short line joined with the long one after it", page.find("\n", second),
         page.find("\n", second) + 1, ""},
        {"two long lines and the short one between made one", 3000, page.find("\n", second) + 100, "i"},
    };
    const FakeMetrics metrics;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditor editor(PageBuffer::copyOf(page));
        LineLayout layout(metrics);
        for (std::size_t line = 0; line < editor.store().lineCount(); ++line) {
            layout.width(editor.store(), line); // every long line marked
        }
        editor.select(c.from, c.to); // brought onto boundaries
        editor.insert(c.text);
        const auto told = [&] {
            const TextEditor::Change& change = editor.lastChange();
            layout.edited(editor.store(), change.at, change.removed, change.inserted);
        };
        told();
        expectAsFresh(layout, editor.store(), metrics, c.from);
        ASSERT_TRUE(editor.undo());
        told();
        ASSERT_TRUE(editor.store() == page);
        expectAsFresh(layout, editor.store(), metrics, c.from);
    }
}

namespace {

// Arabic letters next to each other join narrower, as a toolkit shapes them: widths that depend on the
// neighbours, so that a run cut in two measures otherwise than whole.
class JoiningMetrics : public FakeMetrics {
public:
    void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts, RunDirection direction,
                  std::span<double> advances) const override {
        FakeMetrics::shapeRun(codes, starts, direction, advances);
        const auto arabic = [&](std::size_t i) {
            return i < starts.size() && codes[starts[i]] >= 0x0620 && codes[starts[i]] <= 0x064A;
        };
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (arabic(i) && ((i > 0 && arabic(i - 1)) || arabic(i + 1))) {
                advances[i] = 4.5;
            }
        }
    }
};

// A long line of Latin, Hebrew and Arabic words, digits, brackets that pair across long stretches, an isolate
// and an embedding now and then; then a long line of Arabic letters alone, with no place to cut it apart.
std::string mixedPage() {
    std::mt19937 random(5);
    static constexpr const char* words[] = {"latin ",
                                            "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ",         // Hebrew
                                            "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ", // Arabic
                                            "123 ",
                                            "(",
                                            ") ",
                                            "\t",
                                            "\xE2\x81\xA7x \xD7\xA9\xE2\x81\xA9 ",  // an isolate
                                            "\xE2\x80\xAB\xD7\xA9 a\xE2\x80\xAC "}; // an embedding
    std::string mixed;
    bool open = false;
    while (mixed.size() < 12000) {
        std::string_view word = random() % 3 == 0 ? words[random() % std::size(words)] : "latin ";
        if (word.front() == '(' || word.front() == ')') {
            // Each pair closed in time, so that the line can be cut.
            word = open ? ") " : "(";
            open = !open;
        } else if (open && word.starts_with("\xE2\x80\xAB")) {
            word = "latin "; // an embedding inside a bracket pair leaves it open to the next fresh start
        }
        mixed += word;
    }
    std::string arabic;
    while (arabic.size() < 11000) {
        arabic += "\xD8\xA8";
    }
    return mixed + "\n" + arabic + "\n" + mixed.substr(0, 40);
}

// layout's caret x, press and bands on every line of store against the line laid out whole: one visual line
// from the line's start to its end, or one for each stretch between the places where layout starts afresh.
void expectAsWhole(LineLayout& layout, const TextStore& store, const TextMetrics& metrics, std::size_t near) {
    for (std::size_t line = 0; line < store.lineCount(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const std::size_t start = store.lineStart(line);
        const std::size_t end = store.lineEnd(line);
        std::vector<std::unique_ptr<text::VisualLine>> parts;
        double x = 0;
        std::size_t from = start;
        const std::vector<std::size_t> cuts = layout.cuts(store, line);
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to = i < cuts.size() ? start + cuts[i] : end;
            parts.push_back(
                std::make_unique<text::VisualLine>(store, from, to, x, metrics, CaretRule::LeftToRightSide));
            x = parts.back()->right();
            from = to;
        }
        EXPECT_NEAR(layout.width(store, line), x, 1e-6);
        const auto partAt = [&](std::size_t offset) -> const text::VisualLine& {
            std::size_t i = 0;
            while (i + 1 < parts.size() && parts[i + 1]->from() <= offset) {
                ++i;
            }
            return *parts[i];
        };
        for (std::size_t offset = start; offset < end;) {
            const std::size_t next = text::nextClusterBoundary(store, offset);
            const std::size_t along = offset - start;
            if ((offset + 40 >= near && offset <= near + 40) || along % 61 == 0) {
                const text::VisualLine& part = partAt(offset);
                ASSERT_NEAR(layout.xOf(store, line, offset), part.xOf(offset), 1e-6) << "offset " << offset;
                const LineLayout::Band box = part.box(offset, next);
                const double middle = (box.left + box.right) / 2;
                if (box.right - box.left > 0.1) {
                    ASSERT_EQ(layout.offsetAt(store, line, middle), part.offsetAt(middle)) << "x " << middle;
                }
                std::vector<LineLayout::Band> whole;
                part.bands(offset, std::min(part.to(), offset + 300), whole);
                const std::vector<LineLayout::Band> bands =
                    layout.bands(store, line, offset, std::min(part.to(), offset + 300), -1e9, 1e9);
                ASSERT_EQ(bands.size(), whole.size()) << "bands from " << offset;
                for (std::size_t k = 0; k < bands.size(); ++k) {
                    ASSERT_NEAR(bands[k].left, whole[k].left, 1e-6);
                    ASSERT_NEAR(bands[k].right, whole[k].right, 1e-6);
                }
            }
            offset = next;
        }
    }
}

} // namespace

// A long line that reads right to left in places is cut only where the layout on both sides stands apart:
// before an edit and after it, undone or not, its positions are those of the line laid out whole, wherever
// the marks fell. A long line of Arabic letters alone starts afresh at marks a bounded distance apart.
TEST(LineLayout, ALongLineThatReadsRightToLeftIsLaidOutAsAWhole) {
    const std::string page = mixedPage();
    const std::size_t arabic = page.find('\n') + 1;
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
        std::string_view text;
    };
    const Case cases[] = {
        {"a Hebrew letter before the first mark", 300, 300, "\xD7\xA9"},
        {"an Arabic word around where a mark stands", 1020, 1030, "\xD8\xA8\xD8\xA8 "},
        {"across several marks", 900, 3900, "a"},
        {"an opening bracket left open", 2000, 2000, "("},
        {"an isolate left open to the line's end", 2500, 2500, "\xE2\x81\xA7"},
        {"an embedding closed at once", 2600, 2600, "\xE2\x80\xAB\xD7\xA9\xE2\x80\xAC"},
        {"after the last mark", arabic - 30, arabic - 30, "\xD7\xA9 b"},
        {"a Latin letter in the Arabic line", arabic + 5000, arabic + 5000, "b"},
        {"Arabic letters before a mark of the Arabic line", arabic + 100, arabic + 100, "\xD8\xA8\xD8\xA8"},
    };
    const JoiningMetrics metrics;
    {
        TextStore store(PageBuffer::copyOf(page));
        LineLayout layout(metrics);
        const std::vector<std::size_t> cuts = layout.cuts(store, 1);
        ASSERT_FALSE(cuts.empty()) << "the Arabic line has no place to cut";
        std::size_t before = 0;
        for (const std::size_t cut : cuts) {
            EXPECT_LE(cut - before, 5 * 1024u) << "cut at " << cut;
            before = cut;
        }
        EXPECT_TRUE(layout.cuts(store, 0).empty()) << "the mixed line cuts where both sides stand apart";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditor editor(PageBuffer::copyOf(page));
        LineLayout layout(metrics);
        for (std::size_t line = 0; line < editor.store().lineCount(); ++line) {
            layout.width(editor.store(), line); // every long line marked
        }
        editor.select(c.from, c.to);
        editor.insert(c.text);
        const auto told = [&] {
            const TextEditor::Change& change = editor.lastChange();
            layout.edited(editor.store(), change.at, change.removed, change.inserted);
        };
        told();
        expectAsWhole(layout, editor.store(), metrics, c.from);
        ASSERT_TRUE(editor.undo());
        told();
        ASSERT_TRUE(editor.store() == page);
        expectAsWhole(layout, editor.store(), metrics, c.from);
    }
}
