/*
 * Checks the line index a LineScanner builds while watching a PageBuffer fill, against plainLines,
 * a byte-at-a-time reference. Whole texts are scanned at once, and pages also arrive in many
 * different splittings. The helper arrived drives a page as a fetch would: it attaches the scanner
 * with observe() before any byte, appends or commits each stretch, and finishes the page.
 * LineScanner::takeFrom then yields the index and detaches the scanner. Other tests cover a page
 * cut at its first zero byte, a page truncated after indexing, large pages under several announced
 * sizes, and a scanner attached late or not at all.
 */
#include "text/LineScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The lines of text found the plain way, a byte at a time.
LineStarts plainLines(std::string_view text) {
    // starts receives the offset where each line after the first begins; the first line's start is
    // never pushed here. A break at the very end still pushes text.size(), the start of an empty
    // last line, so "\n" yields starts {1}.
    LineStarts lines;
    std::size_t start = 0;
    const auto ended = [&](std::size_t end, std::size_t next) {
        if (end - start > lines.longestLength) {
            lines.longestLength = end - start;
            lines.longestLine = lines.starts.size();
        }
        // next lies beyond the text only in the closing call below, so the last line never adds a
        // start.
        if (next <= text.size() && next != start) {
            lines.starts.push_back(next);
        }
        start = next;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ended(i, i + 1);
        } else if (text[i] == '\r') {
            const bool pair = i + 1 < text.size() && text[i + 1] == '\n';
            ended(i, pair ? i + 2 : i + 1);
            // Steps over the LF just consumed, so it does not also close an empty line of its own.
            i += pair ? 1 : 0;
        }
    }
    // Closes the last line, which needs no break; size() + 1 keeps its start out of starts.
    ended(text.size(), text.size() + 1);
    return lines;
}

// Compares all three fields, so a wrong longest line fails as plainly as a wrong start.
void expectSame(const LineStarts& found, const LineStarts& expected) {
    EXPECT_EQ(found.starts, expected.starts);
    EXPECT_EQ(found.longestLine, expected.longestLine);
    EXPECT_EQ(found.longestLength, expected.longestLength);
}

// A page that a scanner watched as it arrived in the stretches that cuts make of text, the first stretch
// copied in and the others written into room() and committed, as the fetch writes them.
PageBuffer arrived(std::string_view text, const std::vector<std::size_t>& cuts, std::size_t announced = 0) {
    PageBuffer page(text.size() + 1, announced);
    // The scanner is attached before the first byte, so it sees the whole text through both append
    // and commit.
    page.observe(std::make_unique<LineScanner>());
    std::size_t from = 0;
    // Runs once more than there are cuts, and the last stretch runs to the text's end. cuts must
    // be ascending offsets inside the text. With no cuts, the whole text goes in through a single
    // append.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        const std::string_view stretch = text.substr(from, to - from);
        if (i == 0) {
            page.append(stretch);
        } else {
            // room() hands out writable space for the stretch; none of it counts as page content
            // until commit() takes that size.
            const std::span<char> room = page.room(stretch.size());
            std::copy(stretch.begin(), stretch.end(), room.begin());
            page.commit(stretch.size());
        }
        from = to;
    }
    page.finish();
    return page;
}

// Lines across every edge a scanner knows: CR LF split by a block's end (bytes 63 and 64) or a stretch's,
// a CR alone at the end, CR CR LF, empty lines, a line longer than several blocks.
std::vector<std::string> texts() {
    std::vector<std::string> all = {
        "",
        "a",
        "\n",
        "\r",
        "\r\n",
        "\n\r",
        "\r\r\n\n",
        "one\r\ntwo\nthree\rfour",
        "ends in a CR\r",
        "ends in CR LF\r\n",
        std::string(63, 'x') + "\r\n" + std::string(10, 'y'),
        std::string(62, 'x') + "\r\r\n" + std::string(70, 'y') + "\r",
        std::string(64, 'x') + "\n" + std::string(200, 'z') + "\r\n" + "short\n" + std::string(200, 'w'),
    };
    // A fixed seed makes the three random texts the same on every run, so a failure reproduces.
    // Two of the five picks are breaks, so runs of CR, LF, CR LF and LF CR come thick.
    std::mt19937 random(31);
    for (int round = 0; round < 3; ++round) {
        std::string mixed;
        for (int i = 0; i < 300; ++i) {
            const char pick[] = {'\r', '\n', 'a', 'b', ' '};
            mixed += pick[random() % 5];
        }
        all.push_back(mixed);
    }
    return all;
}

TEST(LineScanner, FindsThePlainIndexHoweverThePageArrives) {
    for (const std::string& text : texts()) {
        SCOPED_TRACE(testing::PrintToString(text));
        const LineStarts expected = plainLines(text);
        // Both ways of scanning a whole text, the default and Baseline, must match the reference.
        expectSame(LineScanner::scan(text), expected);
        expectSame(LineScanner::scan(text, LineScanner::Compare::Baseline), expected);

        // Every way the text can arrive: in one piece, split once at each inner offset, and one
        // byte per stretch. The last of these splits every CR LF and every block boundary.
        std::vector<std::vector<std::size_t>> splits = {{}};
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            splits.push_back({cut});
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            everyByte.push_back(cut);
        }
        splits.push_back(everyByte);
        for (const auto& cuts : splits) {
            SCOPED_TRACE(cuts.size() == 1 ? "cut at " + std::to_string(cuts[0])
                                          : std::to_string(cuts.size() + 1) + " stretches");
            PageBuffer page = arrived(text, cuts);
            const std::optional<LineStarts> found = LineScanner::takeFrom(page);
            ASSERT_TRUE(found.has_value());
            expectSame(*found, expected);
            // Taking the index must leave the page's bytes as they were and detach the scanner.
            EXPECT_EQ(page.view(), text);
            EXPECT_EQ(page.observer(), nullptr);
        }
    }
}

TEST(LineScanner, CutsThePageAtItsFirstZeroByte) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    } const cases[] = {
        {"a zero inside a line", std::string("one\r\ntw\0o\nthree", 16), "one\r\ntw"},
        {"a zero after a CR", std::string("one\r\0\ntwo", 9), "one\r"},
        {"a zero first", std::string("\0a\nb", 4), ""},
        {"two zeros", std::string("a\nb\0c\0", 6), "a\nb"},
        {"a zero past a block", std::string(100, 'x') + '\n' + std::string(1, '\0') + "\n\n",
         std::string(100, 'x') + '\n'},
    };
    // kept is the text before the first zero byte. The page is cut there and indexed as if nothing
    // followed; a second zero changes nothing. In "a zero after a CR", the kept "one\r" ends in a
    // lone CR, which counts as a break with an empty line starting at 4, not as a CR waiting for
    // its LF.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cut of 0 stands for no cut; every other value splits the text once, including right at
        // the zero byte.
        for (std::size_t cut = 0; cut < c.text.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            PageBuffer page = arrived(c.text, cut == 0 ? std::vector<std::size_t>{} : std::vector{cut});
            const std::optional<LineStarts> found = LineScanner::takeFrom(page);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(page.view(), c.kept);
            expectSame(*found, plainLines(c.kept));
        }
    }
}

TEST(LineScanner, StartsOverWhenThePageIsCutInsideWhatItIndexed) {
    const std::string text = "one\r\ntwo\r\nthree";
    // Every prefix is tried, including size 4, which leaves "one\r" after its LF had already been
    // indexed. The scanner must drop what it found past the cut and give the prefix's plain index.
    for (std::size_t size = 0; size <= text.size(); ++size) {
        SCOPED_TRACE(size);
        PageBuffer page = arrived(text, {});
        page.truncate(size);
        const std::optional<LineStarts> found = LineScanner::takeFrom(page);
        ASSERT_TRUE(found.has_value());
        expectSame(*found, plainLines(text.substr(0, size)));
    }
}

TEST(LineScanner, IndexesALargePageWhateverItAnnounced) {
    // Lines enough to outgrow the first room for starts several times, denser in the second half than the
    // first: a room sized after the first lines is outgrown too. Then a page of breaks alone, a start at
    // every byte, a whole block of them at a time.
    std::string mixed;
    // The first 15000 lines hold 40 to 89 x's and the rest 0 to 6, so starts come denser in the
    // second half. Every third line ends in CR LF.
    for (int line = 0; line < 30000; ++line) {
        mixed += std::string(line < 15000 ? 40 + line % 50 : line % 7, 'x') + (line % 3 == 0 ? "\r\n" : "\n");
    }
    for (const std::string& text : {mixed, std::string(100000, '\n')}) {
        const LineStarts expected = plainLines(text);
        expectSame(LineScanner::scan(text), expected);
        expectSame(LineScanner::scan(text, LineScanner::Compare::Baseline), expected);
        // An announced size of zero, the exact size and a tenth of it: the index must not depend
        // on how well the page's size was announced.
        for (const std::size_t announced : {std::size_t(0), text.size(), text.size() / 10}) {
            SCOPED_TRACE(announced);
            std::vector<std::size_t> cuts;
            // Stretches of 32768 bytes; the scanner's blocks and the stretches meet at many
            // offsets.
            for (std::size_t cut = 32768; cut < text.size(); cut += 32768) {
                cuts.push_back(cut);
            }
            PageBuffer page = arrived(text, cuts, announced);
            const std::optional<LineStarts> found = LineScanner::takeFrom(page);
            ASSERT_TRUE(found.has_value());
            expectSame(*found, expected);
        }
    }
}

TEST(LineScanner, SeesTheBytesThePageHeldAlreadyAndNothingComesOfAPageWithoutOne) {
    // A page that no scanner observes has no index to take.
    PageBuffer plain = PageBuffer::copyOf("a\nb");
    EXPECT_FALSE(LineScanner::takeFrom(plain).has_value());

    PageBuffer late(16);
    // These bytes are in the page before any scanner is attached.
    late.append("a\n");
    late.observe(std::make_unique<LineScanner>()); // told of the bytes already there
    late.append("b\n");
    // The index comes out although finish() was never called on this page.
    const std::optional<LineStarts> found = LineScanner::takeFrom(late);
    ASSERT_TRUE(found.has_value());
    expectSame(*found, plainLines("a\nb\n"));
}

} // namespace
