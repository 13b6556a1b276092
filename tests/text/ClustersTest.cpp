#include "text/Clusters.h"

#include "text/CharacterWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A + e with an acute accent + the German flag + a thumb with a skin tone + a red heart with its emoji
// selector + a Hangul syllable of three jamo + a family of four + Z: eight clusters.
const std::vector<std::string> pageClusters = {
    "A",
    "e\xCC\x81",
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
    "\xE2\x9D\xA4\xEF\xB8\x8F",
    "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6",
    "Z",
};

struct Clustered {
    std::string text;
    std::vector<std::size_t> boundaries; // 0, each cluster's end
};

Clustered join(const std::vector<std::string>& clusters) {
    Clustered result{{}, {0}};
    for (const std::string& cluster : clusters) {
        result.text += cluster;
        result.boundaries.push_back(result.text.size());
    }
    return result;
}

// Checks next, previous and at-or-before at every byte offset, in the middle of a UTF-8 sequence too.
void expectBoundaries(const TextStore& store, const std::vector<std::size_t>& boundaries) {
    ASSERT_EQ(boundaries.back(), store.size());
    for (std::size_t offset = 0; offset <= store.size(); ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
        const auto atOrAfter = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
        EXPECT_EQ(text::nextClusterBoundary(store, offset),
                  after == boundaries.end() ? store.size() : *after);
        EXPECT_EQ(text::previousClusterBoundary(store, offset),
                  atOrAfter == boundaries.begin() ? 0 : *(atOrAfter - 1));
        EXPECT_EQ(text::clusterBoundaryAtOrBefore(store, offset), *(after - 1));
    }
}

TEST(ClustersTest, PageOfSeveralScriptsStepsByWhatPeopleSee) {
    const Clustered page = join(pageClusters);
    {
        SCOPED_TRACE("one piece");
        expectBoundaries(TextStore(PageBuffer::copyOf(page.text)), page.boundaries);
    }
    // Typed in from the end, each byte is a piece of its own: every cluster spans pieces.
    TextStore typed;
    for (std::size_t i = page.text.size(); i-- > 0;) {
        typed.insert(0, page.text.substr(i, 1));
    }
    ASSERT_EQ(typed, page.text);
    {
        SCOPED_TRACE("a piece per byte");
        expectBoundaries(typed, page.boundaries);
    }
}

// A byte that starts no UTF-8 character is a cluster of its own, on either side; a real U+FFFD is not.
TEST(ClustersTest, InvalidBytesAndLineBreaksStandAlone) {
    struct Case {
        const char* name;
        std::vector<std::string> clusters;
    };
    const Case cases[] = {
        {"stray continuation byte, then a combining mark", {"e", "\x80", "\xCC\x81"}},
        {"cut-off sequence, then a combining mark", {"\xE2", "\x82", "\xCC\x81", "x"}},
        {"overlong form and a surrogate's bytes", {"\xC0", "\xAF", "\xED", "\xA0", "\x80", "\xE2\x80\x8D"}},
        {"a real U+FFFD takes its mark", {"\xEF\xBF\xBD\xCC\x81", "a"}},
        {"a prepended mark does not reach past a bad byte", {"\xD8\x80", "\xFF", "a"}},
        {"a flag's halves on either side of a bad byte", {"\xF0\x9F\x87\xA9", "\xFF", "\xF0\x9F\x87\xAA"}},
        {"a joiner after an emoji, then a bad byte",
         {"\xF0\x9F\x91\xA8\xE2\x80\x8D", "\xFF", "\xF0\x9F\x91\xA9"}},
        {"CR LF is one character", {"a", "\r\n", "\xCC\x81", "b"}},
        {"a mark after a CR alone or a LF starts a line", {"e", "\r", "\xCC\x81", "\n", "\xCC\x81"}},
        {"flags pair up from the run's start",
         {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xF0\x9F\x87\xAE", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clustered text = join(c.clusters);
        expectBoundaries(TextStore(PageBuffer::copyOf(text.text)), text.boundaries);
    }
}

// The walks read a stretch of a long line at a time: a cluster across a stretch's edge, one longer than a
// stretch, and a run of regional indicators whose pairing is decided more than a stretch back.
TEST(ClustersTest, LongLineClustersAcrossReadStretches) {
    const std::string family = pageClusters[6];
    for (const std::size_t edge : {text::walkReadSize / 2, text::walkReadSize, 3 * text::walkReadSize / 2}) {
        for (std::size_t shift = 0; shift <= family.size(); ++shift) {
            SCOPED_TRACE("family at " + std::to_string(edge - shift));
            const std::size_t start = edge - shift;
            const std::string line = std::string(start, 'x') + family + std::string(text::walkReadSize, 'y');
            const TextStore store(PageBuffer::copyOf(line));
            const std::size_t end = start + family.size();
            EXPECT_EQ(text::nextClusterBoundary(store, start), end);
            EXPECT_EQ(text::previousClusterBoundary(store, end), start);
            EXPECT_EQ(text::clusterBoundaryAtOrBefore(store, end - 1), start);
            EXPECT_EQ(text::nextClusterBoundary(store, end - 1), end);
            EXPECT_EQ(text::previousClusterBoundary(store, end + 1), end);
        }
    }

    std::string accents = "a";
    for (std::size_t i = 0; i < text::walkReadSize; ++i) {
        accents += "\xCC\x81";
    }
    // One more accent typed into its middle: the cluster spans three pieces as well.
    TextStore marks(PageBuffer::copyOf("x" + accents + "y"));
    marks.insert(1 + accents.size() / 2 + 1, "\xCC\x81");
    const std::size_t marksEnd = 1 + accents.size() + 2;
    EXPECT_EQ(text::nextClusterBoundary(marks, 1), marksEnd);
    EXPECT_EQ(text::previousClusterBoundary(marks, marksEnd), 1u);
    EXPECT_EQ(text::clusterBoundaryAtOrBefore(marks, marksEnd - 2), 1u);

    std::string flags;
    const std::size_t indicators = 2 * text::walkReadSize / 4 + 1; // an odd number, over two stretches long
    for (std::size_t i = 0; i < indicators; ++i) {
        flags += i % 2 == 0 ? "\xF0\x9F\x87\xA9" : "\xF0\x9F\x87\xAA";
    }
    const TextStore run(PageBuffer::copyOf("x" + flags + "y"));
    const std::size_t runEnd = 1 + flags.size();
    EXPECT_EQ(text::previousClusterBoundary(run, runEnd), runEnd - 4);
    EXPECT_EQ(text::previousClusterBoundary(run, runEnd - 4), runEnd - 12);
    EXPECT_EQ(text::clusterBoundaryAtOrBefore(run, runEnd - 8), runEnd - 12);
    EXPECT_EQ(text::nextClusterBoundary(run, runEnd - 12), runEnd - 4);
    EXPECT_EQ(text::nextClusterBoundary(run, 1), 9u);
}

} // namespace
