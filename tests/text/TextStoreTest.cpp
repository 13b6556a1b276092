/*
 * Checks TextStore, an editable byte store with a line index, against plain std::string
 * references. The helper sameAs compares every answer the store gives about its text with a line
 * split that splitLines finds byte by byte: size, bytes, at, byte ranges, line starts and ends,
 * lineOf in order and out of order, and the range of longestLine. Table tests fix how LF, CR LF
 * and a lone CR end lines, both on a fresh store and across insert, erase and insertPieces. Seeded
 * random tests and a model of undo and redo replay erased pieces, checking the store in full after
 * every step.
 */
#include "text/TextStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The lines of text found the slow way, one byte at a time.
struct ReferenceLines {
    // Offset of each line's first byte; starts[0] is 0 and there is one entry per line, so empty
    // text or a trailing break still yields a last, empty line.
    std::vector<std::size_t> starts;
    // ends[i] - starts[i] is the length of line i without its break.
    std::vector<std::size_t> ends; // before the line break
};

// Scans once: any CR or LF ends a line, and a CR directly followed by LF is taken as one break, so
// "a\r\nb" gives starts {0, 3} and ends {1, 4}, while "a\n\rb" gives three lines.
ReferenceLines splitLines(std::string_view text) {
    ReferenceLines lines;
    lines.starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            continue;
        }
        // A line ends at the first byte of its break, whichever kind of break it is.
        lines.ends.push_back(i);
        // Only CR then LF is joined; LF then CR stays two breaks, and the bound check keeps a CR
        // at the very end a lone break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        // The next line starts after the whole break, even at the end of the text, which is how a
        // trailing break makes an empty last line starting at text.size().
        lines.starts.push_back(i + 1);
    }
    // The last line always runs to the end of the text, closing the line opened by the last push
    // to starts.
    lines.ends.push_back(text.size());
    return lines;
}

// Length of the longest line without its break; 0 for empty text.
std::size_t longestLength(const ReferenceLines& lines) {
    std::size_t longest = 0;
    for (std::size_t line = 0; line < lines.starts.size(); ++line) {
        longest = std::max(longest, lines.ends[line] - lines.starts[line]);
    }
    return longest;
}

// Writes CR and LF as backslash escapes so that breaks can be seen in failure messages; other
// bytes pass through unchanged.
std::string show(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

// Everything the store says about its bytes and lines, against text; the first difference is the message.
::testing::AssertionResult sameAs(const TextStore& store, std::string_view text) {
    std::ostringstream out; // written only on a difference
    // Puts the text under test in front of every message and hands back the stream, so each check
    // only appends its own detail.
    const auto differs = [&]() -> std::ostringstream& {
        out << "text \"" << show(text) << "\": ";
        return out;
    };
    // Size is checked first, so the loops below can index the reference at offsets the store
    // accepts without running past its end.
    if (store.size() != text.size()) {
        differs() << "size " << store.size();
        return ::testing::AssertionFailure() << out.str();
    }
    // Both ways of reading all the bytes, text() and comparison with a string_view, are held to
    // the same answer.
    if (store.text() != text || !(store == text)) {
        differs() << "bytes \"" << show(store.text()) << "\"";
        return ::testing::AssertionFailure() << out.str();
    }
    std::string scratch;
    // Samples every fifth offset with a window of up to 11 bytes, so neighbouring windows overlap;
    // for a 12-byte text the windows are [0, 11), [5, 12) and [10, 12).
    for (std::size_t from = 0; from < text.size(); from += 5) {
        const std::size_t to = std::min(text.size(), from + 11);
        if (store.at(from) != text[from]) {
            differs() << "at(" << from << ")";
            return ::testing::AssertionFailure() << out.str();
        }
        // The scratch string is reused across calls; the result is compared with the same span of
        // the reference.
        if (store.bytes(from, to, scratch) != text.substr(from, to - from)) {
            differs() << "bytes(" << from << ", " << to << ")";
            return ::testing::AssertionFailure() << out.str();
        }
    }
    const ReferenceLines lines = splitLines(text);
    // There is one line more than there are breaks, because splitLines always opens a first line.
    if (store.lineCount() != lines.starts.size()) {
        differs() << "lineCount " << store.lineCount() << ", expected " << lines.starts.size();
        return ::testing::AssertionFailure() << out.str();
    }
    for (std::size_t line = 0; line < lines.starts.size(); ++line) {
        if (store.lineStart(line) != lines.starts[line] || store.lineEnd(line) != lines.ends[line]) {
            differs() << "line " << line << " is [" << store.lineStart(line) << ", " << store.lineEnd(line)
                      << "), expected [" << lines.starts[line] << ", " << lines.ends[line] << ")";
            return ::testing::AssertionFailure() << out.str();
        }
    }
    std::size_t line = 0;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        while (line + 1 < lines.starts.size() && lines.starts[line + 1] <= offset) {
            ++line;
        }
        if (store.lineOf(offset) != line) {
            differs() << "lineOf(" << offset << ") " << store.lineOf(offset) << ", expected " << line;
            return ::testing::AssertionFailure() << out.str();
        }
    }
    // The same look-ups out of order, as a click or a jump makes them, so that none leans on the one before.
    constexpr std::size_t stride = 7919;
    // Stepping k by the prime 7919 modulo text.size() + 1 visits offsets in a scattered order,
    // each once when the modulus shares no factor with 7919; for a size of 3 the order is 0, 3, 2,
    // 1.
    for (std::size_t k = 0; k <= text.size(); ++k) {
        const std::size_t offset = k * stride % (text.size() + 1);
        // The line of an offset is the last line start not past it: upper_bound finds the first
        // start greater than the offset, and the line is the one before that.
        const std::size_t expected = static_cast<std::size_t>(
            std::upper_bound(lines.starts.begin(), lines.starts.end(), offset) - lines.starts.begin() - 1);
        if (store.lineOf(offset) != expected || (offset < text.size() && store.at(offset) != text[offset])) {
            differs() << "out of order, lineOf(" << offset << ") " << store.lineOf(offset) << ", expected "
                      << expected;
            return ::testing::AssertionFailure() << out.str();
        }
        // Line numbers are probed in the same scattered order, modulo the line count.
        const std::size_t line = k * stride % lines.starts.size();
        if (store.lineStart(line) != lines.starts[line] || store.lineEnd(line) != lines.ends[line]) {
            differs() << "out of order, line " << line << " is [" << store.lineStart(line) << ", "
                      << store.lineEnd(line) << ")";
            return ::testing::AssertionFailure() << out.str();
        }
    }
    // Only the range of longestLine is checked here; the tests that call sameAs check its length
    // against longestLength.
    if (store.longestLine() >= store.lineCount()) {
        differs() << "longestLine " << store.longestLine() << " past the last line";
        return ::testing::AssertionFailure() << out.str();
    }
    return ::testing::AssertionSuccess();
}

// Length of a line in bytes, not counting its break, for comparing the store's longest line with
// longestLength.
std::size_t lengthOf(const TextStore& store, std::size_t line) {
    return store.lineEnd(line) - store.lineStart(line);
}

} // namespace

// Each row pairs a text with the expected start and end of every line: LF, CR LF and a lone CR
// each end one line, and LF then CR is two breaks.
TEST(TextStore, FreshStoreSplitsLinesAtLfCrLfAndLoneCr) {
    const struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> starts;
        std::vector<std::size_t> ends;
    } cases[] = {
        {"empty", "", {0}, {0}},
        {"no break", "abc", {0}, {3}},
        {"LF", "a\nb", {0, 2}, {1, 3}},
        {"trailing LF", "a\n", {0, 2}, {1, 2}},
        {"CR LF", "a\r\nb", {0, 3}, {1, 4}},
        {"trailing CR LF", "a\r\n", {0, 3}, {1, 3}},
        {"lone CR", "a\rb", {0, 2}, {1, 3}},
        {"trailing CR", "a\r", {0, 2}, {1, 2}},
        {"LF CR is two breaks", "a\n\rb", {0, 2, 3}, {1, 2, 4}},
        {"CR CR LF", "\r\r\n", {0, 1, 3}, {0, 1, 3}},
        {"CR LF CR", "\r\n\r", {0, 2, 3}, {0, 2, 3}},
        {"only LFs", "\n\n", {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The store is built straight from a page, with no edit before the checks.
        const TextStore store(PageBuffer::copyOf(row.text));
        ASSERT_EQ(store.lineCount(), row.starts.size());
        for (std::size_t line = 0; line < row.starts.size(); ++line) {
            EXPECT_EQ(store.lineStart(line), row.starts[line]) << "line " << line;
            EXPECT_EQ(store.lineEnd(line), row.ends[line]) << "line " << line;
        }
        // The full check also covers lineOf, byte reads and the range of longestLine for the same
        // text.
        EXPECT_TRUE(sameAs(store, row.text));
    }
}

// Each row applies edits that make or break CR LF pairs at the edit's seam, and after every edit
// the store is checked in full against a std::string given the same edit.
TEST(TextStore, EditsThatJoinAndSplitLineBreaks) {
    enum class Kind { Insert, Erase, PutBack }; // PutBack: the pieces of the last erase, at from
    struct Edit {
        Kind kind;
        std::size_t from;
        std::size_t to; // Erase only
        std::string bytes;
    };
    // Each edit sees the text left by the one before, so its offsets refer to the edited text; in
    // "LF typed after a CR joins them", inserting "\n" at 2 in "a\rb" gives "a\r\nb", where two
    // breaks must become one.
    const struct Case {
        const char* name;
        std::string page;
        std::vector<Edit> edits;
    } cases[] = {
        {"LF typed after a CR joins them", "a\rb", {{Kind::Insert, 2, 0, "\n"}}},
        {"CR typed before an LF joins them", "a\nb", {{Kind::Insert, 1, 0, "\r"}}},
        {"text typed inside CR LF splits it", "a\r\nb", {{Kind::Insert, 2, 0, "x"}}},
        {"LF CR typed inside CR LF makes two pairs", "\r\n", {{Kind::Insert, 1, 0, "\n\r"}}},
        {"erasing between CR and LF joins them", "\rxy\n", {{Kind::Erase, 1, 3, ""}}},
        {"erasing the LF of CR LF leaves a lone CR", "a\r\nb", {{Kind::Erase, 2, 3, ""}}},
        {"erasing the CR of CR LF leaves an LF", "a\r\nb", {{Kind::Erase, 1, 2, ""}}},
        {"putting back between CR and LF splits them",
         "\rx\n",
         {{Kind::Erase, 1, 2, ""}, {Kind::PutBack, 1, 0, ""}}},
        {"putting back a CR before an LF",
         "\r\n\n",
         {{Kind::Erase, 0, 1, ""},
          {Kind::PutBack, 1, 0, ""},
          {Kind::Erase, 1, 2, ""},
          {Kind::PutBack, 2, 0, ""}}},
        {"at the start",
         "\nab",
         {{Kind::Insert, 0, 0, "\r"}, {Kind::Erase, 0, 1, ""}, {Kind::Insert, 0, 0, "\n"}}},
        {"at the end",
         "ab\r",
         {{Kind::Insert, 3, 0, "\n"},
          {Kind::Erase, 3, 4, ""},
          {Kind::Insert, 3, 0, "\r"},
          {Kind::Insert, 4, 0, "a"}}},
        {"whole text erased and put back", "\r\n\r\n", {{Kind::Erase, 0, 4, ""}, {Kind::PutBack, 0, 0, ""}}},
        {"into an empty page", "", {{Kind::Insert, 0, 0, "\r\r\n\n"}, {Kind::Insert, 2, 0, "\n"}}},
        {"typing on after a line break",
         "a",
         {{Kind::Insert, 1, 0, "\r"},
          {Kind::Insert, 2, 0, "\n"},
          {Kind::Insert, 3, 0, "\r"},
          {Kind::Erase, 2, 3, ""}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TextStore store(PageBuffer::copyOf(row.page));
        std::string reference = row.page;
        // Holds the pieces returned by the latest erase, which PutBack passes to insertPieces;
        // takenBytes is their text, kept for the reference.
        std::vector<TextStore::Piece> taken;
        std::string takenBytes;
        for (std::size_t i = 0; i < row.edits.size(); ++i) {
            SCOPED_TRACE("edit " + std::to_string(i));
            const Edit& edit = row.edits[i];
            switch (edit.kind) {
            case Kind::Insert:
                store.insert(edit.from, edit.bytes);
                reference.insert(edit.from, edit.bytes);
                break;
            case Kind::Erase:
                // erase returns the removed pieces; the reference copies the same bytes before
                // erasing them.
                taken = store.erase(edit.from, edit.to);
                takenBytes = reference.substr(edit.from, edit.to - edit.from);
                reference.erase(edit.from, edit.to - edit.from);
                break;
            case Kind::PutBack:
                // Pieces may go back at another offset; in "putting back a CR before an LF", the
                // CR erased at 0 from "\r\n\n" is reinserted at 1, giving "\n\r\n", so it joins
                // the second LF.
                store.insertPieces(edit.from, taken);
                reference.insert(edit.from, takenBytes);
                break;
            }
            // ASSERT returns from the test at the first difference, so no later edit or row runs
            // on a store that is already wrong.
            ASSERT_TRUE(sameAs(store, reference));
        }
    }
}

// Seeded random edits on short texts of mostly line breaks, each checked against the reference in full.
TEST(TextStore, RandomEditsMatchAPlainString) {
    // Each seed fixes the sequence of std::mt19937, so a failure's seed and step number reproduce
    // it.
    constexpr unsigned seeds = 16;
    constexpr int steps = 200;
    constexpr std::size_t roomy = 64; // past this, edits lean towards erasing
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(seed);
        // Yields a value in [0, n); n must not be zero.
        const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        const auto someBytes = [&](std::size_t count) {
            // Half of the bytes are breaks, so CR LF pairs keep forming and breaking up.
            static constexpr char alphabet[] = {'a', 'a', '\r', '\n'};
            std::string bytes;
            for (std::size_t i = 0; i < count; ++i) {
                bytes += alphabet[below(4)];
            }
            return bytes;
        };
        // The ends of the text come up often.
        const auto anOffset = [&](std::size_t size) {
            // Offset 0 and the end each come up with an extra chance of 1 in 8 beyond the uniform
            // pick.
            const std::size_t kind = below(8);
            return kind == 0 ? 0 : kind == 1 ? size : below(size + 1);
        };

        // The first text has 0 to 39 bytes.
        std::string reference = someBytes(below(40));
        TextStore store(PageBuffer::copyOf(reference));
        ASSERT_TRUE(sameAs(store, reference)) << "seed " << seed << ", fresh";
        // record is the longest line length seen so far; the store's longest line is only checked
        // when a line beats it.
        std::size_t record = longestLength(splitLines(reference));
        ASSERT_EQ(lengthOf(store, store.longestLine()), record) << "seed " << seed << ", fresh";

        // An erased span: where it was, the pieces erase returned and their bytes, kept to be put
        // back later, not always at the same place.
        struct Taken {
            std::size_t from;
            std::vector<TextStore::Piece> pieces;
            std::string bytes;
        };
        std::vector<Taken> taken;
        for (int step = 0; step < steps; ++step) {
            std::ostringstream edit;
            const std::size_t size = reference.size();
            const std::size_t kind = below(10);
            const bool full = size > roomy;
            // Below roomy and with something taken, kinds 0 to 2 put back, 3 to 5 erase and 6 to 9
            // insert; once full, kinds 0 to 7 erase and 8 and 9 insert, so the text shrinks back.
            if (kind < 3 && !full && !taken.empty()) {
                const std::size_t which = below(taken.size());
                // The chosen span is moved out of taken, so each set of pieces is put back at most
                // once.
                Taken back = std::move(taken[which]);
                taken.erase(taken.begin() + static_cast<std::ptrdiff_t>(which));
                // Half the time the span returns to where it was taken, if that offset still lies
                // within the text; otherwise it goes to any offset.
                const std::size_t at = back.from <= size && below(2) == 0 ? back.from : anOffset(size);
                edit << "put back \"" << show(back.bytes) << "\" at " << at;
                store.insertPieces(at, back.pieces);
                reference.insert(at, back.bytes);
            } else if (kind < (full ? 8u : 6u)) {
                const std::size_t from = anOffset(size);
                // Up to 8 bytes, cut at the end; an offset at the end gives an empty erase.
                const std::size_t to = std::min(size, from + below(9));
                edit << "erase [" << from << ", " << to << ")";
                Taken out{from, store.erase(from, to), reference.substr(from, to - from)};
                reference.erase(from, to - from);
                // Empty erases are not kept, so nothing empty is ever put back.
                if (!out.bytes.empty()) {
                    taken.push_back(std::move(out));
                }
            } else {
                const std::size_t at = anOffset(size);
                const std::string bytes = someBytes(1 + below(6));
                edit << "insert \"" << show(bytes) << "\" at " << at;
                store.insert(at, bytes);
                reference.insert(at, bytes);
            }
            ASSERT_TRUE(sameAs(store, reference))
                << "seed " << seed << ", step " << step << ": " << edit.str();
            // A line that outgrows every line so far is the longest one.
            const std::size_t longest = longestLength(splitLines(reference));
            // Lengths are compared, not line numbers, so a tie between two lines of the new record
            // length still passes.
            if (longest > record) {
                record = longest;
                ASSERT_EQ(lengthOf(store, store.longestLine()), longest)
                    << "seed " << seed << ", step " << step << ": " << edit.str();
            }
        }
    }
}

// longestLine gives a line number, counted without the line's break, and of equal lines the first
// wins, so "ab\nab" gives 0.
TEST(TextStore, LongestLineCountsTheTextWithoutItsBreak) {
    const struct Case {
        const char* name;
        std::string text;
        std::size_t longest;
    } cases[] = {
        {"one line", "abc", 0},
        {"CR LF does not count", "abc\r\nabcd", 1},
        {"LF does not count", "abc\nabcd", 1},
        {"the first of equals", "ab\nab", 0},
        {"after empty lines", "\r\n\r\nxy", 2},
        {"before a lone CR", "a\rabc\rb", 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextStore store(PageBuffer::copyOf(row.text));
        EXPECT_EQ(store.longestLine(), row.longest);
    }
}

TEST(TextStore, LongestLineFollowsItsText) {
    TextStore store(PageBuffer::copyOf("a\nlongest\r\nb"));
    ASSERT_EQ(store.longestLine(), 1u);
    store.insert(0, "\n\r\n"); // lines before it
    EXPECT_EQ(store.longestLine(), 3u);
    const std::vector<TextStore::Piece> taken = store.erase(0, 3);
    EXPECT_EQ(store.longestLine(), 1u);
    store.insertPieces(2, taken); // at its start: "a\n" "\n\r\n" "longest\r\n" "b"
    EXPECT_EQ(store.longestLine(), 3u);
    store.insert(store.size(), " grows past it");
    EXPECT_EQ(store.longestLine(), 4u);
    store.insert(0, "x\r");
    EXPECT_EQ(store.longestLine(), 5u);
    // Split in two, it goes on in the longer part.
    store.insert(store.lineStart(5) + 3, "\n");
    EXPECT_EQ(store.longestLine(), 6u);
    EXPECT_EQ(store.text(), "x\ra\n\n\r\nlongest\r\nb g\nrows past it");
}

// The store under edits as the editor makes them (an erase and an insert per step, typing that grows the
// last step, undo and redo through the pieces that erase() returned) against a plain string, checked in full
// after every step. The bytes are mostly line breaks, so that CR LF pairs are made, split and joined across
// pieces all the time, and the text stays long enough for a tree of some hundreds of pieces.
TEST(TextStore, ModelOfEditsUndoAndRedo) {
    // Each step is an undo, a redo, a byte typed onto the last step, or a replace; done and undone
    // hold Steps as an undo and a redo stack.
    constexpr unsigned seeds = 8;
    constexpr int steps = 1500;
    constexpr std::size_t roomy = 400; // past this, edits lean towards erasing
    // A replace at at: removed holds the pieces erase returned for removedBytes, and inserted
    // holds the pieces that undo takes out, so redo can put the same pieces back.
    struct Step {
        std::size_t at = 0;
        std::vector<TextStore::Piece> removed;
        std::vector<TextStore::Piece> inserted; // filled when undone
        std::string removedBytes;
        std::string insertedBytes;
    };
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(seed);
        const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        const auto someBytes = [&](std::size_t count) {
            static constexpr char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n'};
            std::string bytes;
            for (std::size_t i = 0; i < count; ++i) {
                bytes += alphabet[below(sizeof alphabet)];
            }
            return bytes;
        };
        // Every fourth seed starts from an empty page.
        std::string reference = seed % 4 == 0 ? std::string() : someBytes(below(300));
        // Often just past a CR, which splits a pair or makes one.
        const auto anOffset = [&] {
            const std::size_t kind = below(8);
            if (kind == 0 || reference.empty()) {
                return kind % 2 == 0 ? std::size_t(0) : reference.size();
            }
            const std::size_t offset = below(reference.size() + 1);
            if (kind < 3) {
                const std::size_t cr = reference.find('\r', offset);
                return cr == std::string::npos ? offset : cr + 1;
            }
            return offset;
        };
        TextStore store(PageBuffer::copyOf(reference));
        ASSERT_TRUE(sameAs(store, reference)) << "seed " << seed << ", fresh";
        std::vector<Step> done;
        std::vector<Step> undone;
        // True while the newest step in done is a replace that typing may still grow; undo and
        // redo end it.
        bool typing = false;
        for (int step = 0; step < steps; ++step) {
            std::ostringstream edit;
            const std::size_t kind = below(12);
            if (kind < 2 && !done.empty()) {
                Step& last = done.back();
                edit << "undo of \"" << show(last.insertedBytes) << "\" at " << last.at;
                // Undo takes out the step's inserted bytes, keeping their pieces for redo, then
                // puts the removed pieces back; the reference does the same with one replace.
                last.inserted = store.erase(last.at, last.at + last.insertedBytes.size());
                store.insertPieces(last.at, last.removed);
                reference.replace(last.at, last.insertedBytes.size(), last.removedBytes);
                undone.push_back(std::move(last));
                done.pop_back();
                typing = false;
            } else if (kind < 3 && !undone.empty()) {
                Step& next = undone.back();
                edit << "redo of \"" << show(next.insertedBytes) << "\" at " << next.at;
                // Redo erases what undo put back, refreshing removed with the pieces taken out
                // now, then reinserts the pieces undo kept.
                next.removed = store.erase(next.at, next.at + next.removedBytes.size());
                store.insertPieces(next.at, next.inserted);
                reference.replace(next.at, next.removedBytes.size(), next.insertedBytes);
                done.push_back(std::move(next));
                undone.pop_back();
                typing = false;
            } else if (kind < 6 && typing) {
                // typing is only true after a replace was pushed onto done, so done is not empty
                // here; the byte goes right after the step's inserted bytes, and one undo takes
                // out the whole typed run.
                Step& last = done.back();
                const std::string byte = someBytes(1);
                const std::size_t at = last.at + last.insertedBytes.size();
                edit << "typed \"" << show(byte) << "\" at " << at;
                store.insert(at, byte);
                reference.insert(at, byte);
                last.insertedBytes += byte;
            } else {
                const std::size_t from = anOffset();
                // Above roomy bytes, erases reach up to 59 bytes and inserts at most 1 byte, so
                // the text shrinks back.
                const std::size_t longest = reference.size() > roomy ? 60 : 8;
                const std::size_t to = std::min(reference.size(), from + below(longest));
                const std::string bytes = someBytes(below(reference.size() > roomy ? 2 : 7));
                edit << "[" << from << ", " << to << ") replaced with \"" << show(bytes) << "\"";
                // An erase and an insert at the same offset make one replace, and the erase's
                // pieces are kept for undo.
                Step made{from, store.erase(from, to), {}, reference.substr(from, to - from), bytes};
                store.insert(from, bytes);
                reference.replace(from, to - from, bytes);
                // A replace of nothing with nothing is not a step: done, undone and typing stay as
                // they were, and the check is skipped.
                if (made.removedBytes.empty() && made.insertedBytes.empty()) {
                    continue;
                }
                done.push_back(std::move(made));
                // A new step clears undone, so redo is never applied over newer edits.
                undone.clear();
                // Kinds 0 to 8 leave typing on, and 9 to 11 end it.
                typing = kind < 9;
            }
            ASSERT_TRUE(sameAs(store, reference))
                << "seed " << seed << ", step " << step << ": " << edit.str();
        }
        // Everything undone gives the page back, byte for byte.
        while (!done.empty()) {
            Step& last = done.back();
            // Undoing from the newest step back reverses every step in order.
            store.erase(last.at, last.at + last.insertedBytes.size());
            store.insertPieces(last.at, last.removed);
            reference.replace(last.at, last.insertedBytes.size(), last.removedBytes);
            done.pop_back();
        }
        ASSERT_TRUE(sameAs(store, reference)) << "seed " << seed << ", all undone";
        // The store must also compare equal to the view of its own page().
        EXPECT_TRUE(store == store.page().view()) << "seed " << seed;
    }
}
