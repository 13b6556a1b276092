/*
 * Tests how TextEditor moves over text, edits it and undoes edits. The areas covered are character
 * boundaries over well-formed, broken and CR LF byte sequences, word moves and wordAt under both
 * WordStops settings, and selection-replacing insert and removeTo. It also covers undo and redo,
 * including how typing joins into one step. Most tests walk a table of cases under SCOPED_TRACE,
 * each case with a fresh editor from editorOf. Two tests are seeded random runs: one checks word
 * moves against a slow walk written here, and the other checks undo and redo against recorded
 * State snapshots of text, anchor and position.
 */
#include "text/TextEditor.h"

#include "text/WordClass.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Every test builds its editor this way, over a PageBuffer made from the given text, so each case
// starts from its own buffer.
TextEditor editorOf(std::string_view text) {
    return TextEditor(PageBuffer::copyOf(text));
}

// A state of the editor that undo and redo should bring back.
struct State {
    std::string text;
    std::size_t anchor;
    std::size_t position;
    // The defaulted comparison checks all three members, so a State match fails if the text, the
    // anchor or the position differs.
    bool operator==(const State&) const = default;
};

// Taken just before and just after an edit, this snapshot is what undo and redo are expected to
// restore.
State stateOf(const TextEditor& editor) {
    return {editor.store().text(), editor.anchor(), editor.position()};
}

// Living in the same namespace as State, this is found by argument-dependent lookup, so gtest
// prints a failed State comparison as its text, anchor and position instead of raw bytes.
void PrintTo(const State& state, std::ostream* out) {
    *out << '"' << state.text << "\" anchor " << state.anchor << " position " << state.position;
}

} // namespace

TEST(TextEditor, CharactersAreWellFormedSequencesOrSingleBytes) {
    const struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> boundaries; // every character boundary, the end of the text included
    } cases[] = {
        {"empty", "", {0}},
        {"ASCII", "ab", {0, 1, 2}},
        {"two bytes",
         "\xC3\xA9"
         "a",
         {0, 2, 3}},
        {"three bytes", "\xE2\x82\xAC\xE2\x82\xAC", {0, 3, 6}},
        {"four bytes", "a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", {0, 1, 5, 9}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0, 4}},
        {"lone continuation bytes", "\x80\xBF", {0, 1, 2}},
        {"continuation bytes after a complete sequence", "\xC3\x80\x80\x80\x80\x80", {0, 2, 3, 4, 5, 6}},
        {"lead byte before ASCII",
         "\xC3"
         "a",
         {0, 1, 2}},
        {"three-byte sequence cut by the end", "a\xE2\x82", {0, 1, 2, 3}},
        {"four-byte sequence cut by ASCII",
         "\xF0\x9F\x98"
         "a",
         {0, 1, 2, 3, 4}},
        {"sequence cut by a line break", "\xE2\x82\r\n\xAC", {0, 1, 2, 4, 5}},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", {0, 1, 2, 3, 4, 5}},
        {"surrogate", "\xED\xA0\x80", {0, 1, 2, 3}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}},
        {"bytes that start nothing", "\xFF\xFE", {0, 1, 2}},
        {"CR LF is one character", "a\r\nb", {0, 1, 3, 4}},
        {"CR CR LF", "\r\r\n", {0, 1, 3}},
        {"LF CR is two", "\n\rx", {0, 1, 2, 3}},
        {"lone CR", "a\rb", {0, 1, 2, 3}},
        {"CR LF at the end", "\xC3\xA9\r\n", {0, 2, 4}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TextEditor editor = editorOf(row.text);
        const std::vector<std::size_t>& at = row.boundaries;
        // Checks each adjacent pair of boundaries both ways: nextCharacter from one must land on
        // the next, and previousCharacter from the next must come back. For "a\r\nb" with {0, 1,
        // 3, 4}, nextCharacter(1) is 3 because CR LF counts as one character.
        for (std::size_t i = 0; i + 1 < at.size(); ++i) {
            EXPECT_EQ(editor.nextCharacter(at[i]), at[i + 1]) << "after " << at[i];
            EXPECT_EQ(editor.previousCharacter(at[i + 1]), at[i]) << "before " << at[i + 1];
        }
        // At the text's end and at zero, the moves stay where they are instead of leaving the
        // text.
        EXPECT_EQ(editor.nextCharacter(at.back()), at.back());
        EXPECT_EQ(editor.previousCharacter(0), 0u);

        // Any offset, a character's inner bytes and those past the end included, comes down to a boundary.
        std::size_t boundary = 0;
        // Offsets run two bytes past the text's size, so offsets beyond the end are expected to
        // come down to the end boundary as well.
        for (std::size_t offset = 0; offset <= row.text.size() + 2; ++offset) {
            // Advances the index when the offset reaches the next boundary, so at[boundary] is the
            // last boundary at or before the offset. In the "two bytes" case {0, 2, 3}, offsets 0
            // and 1 give 0, offset 2 gives 2, and offsets 3 to 5 give 3.
            if (boundary + 1 < at.size() && at[boundary + 1] <= offset) {
                ++boundary;
            }
            EXPECT_EQ(editor.boundaryAtOrBefore(offset), at[boundary]) << "offset " << offset;
            // Putting the caret at zero first means the selecting move keeps anchor 0, so the
            // check sees only how the position is snapped.
            editor.setCaret(0);
            editor.setCaret(offset, CaretMove::Select);
            EXPECT_EQ(editor.position(), at[boundary]) << "caret at " << offset;
            EXPECT_EQ(editor.anchor(), 0u) << "caret at " << offset;
        }
    }
}

TEST(TextEditor, WordMovesStopAfterWordsAndPunctuationRunsAndAtLineEnds) {
    const struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> forward;  // nextWord from 0 on, up to the end
        std::vector<std::size_t> backward; // previousWord from the end on, down to 0
    } cases[] = {
        {"words", "foo bar", {0, 4, 7}, {7, 4, 0}},
        {"blanks go with the word before", "foo  \tbar ", {0, 6, 10}, {10, 6, 0}},
        {"leading blanks", "  foo", {0, 2, 5}, {5, 2, 0}},
        {"punctuation run", "a-->b", {0, 1, 4, 5}, {5, 4, 1, 0}},
        {"punctuation and blanks", "a, b", {0, 1, 3, 4}, {4, 3, 1, 0}},
        {"digits and underscore are word", "a_1+b", {0, 3, 4, 5}, {5, 4, 3, 0}},
        {"letters past ASCII are word, symbols punctuation",
         "caf\xC3\xA9 \xE2\x82\xAC!",
         {0, 6, 10},
         {10, 6, 0}},
        // A flag and an emoji sequence go with the letters, accents with their letters (the toolkit's editor
        // stops after "A\U0001F1E9\U0001F1EA " too).
        {"clusters take their base's class",
         "A\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA cafe\xCC\x81 "
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
         "\xF0\x9F\x91\xA7 nai\xCC\x88ve Z",
         {0, 10, 17, 36, 44, 45},
         {45, 44, 36, 17, 10, 0}},
        {"ideographs are word",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87 abc",
         {0, 16, 19},
         {19, 16, 0}},
        // Apostrophes stop a word, as in the toolkit's editor; a no-break space is a blank.
        {"apostrophes, digits, symbols and a no-break space",
         "don't 12,5 a_b x\xE2\x80\x99y \xE2\x82\xAC"
         "5 \xC2\xA0q",
         {0, 3, 4, 6, 8, 9, 11, 15, 16, 19, 21, 24, 28, 29},
         {29, 28, 24, 21, 19, 16, 15, 11, 9, 8, 6, 4, 3, 0}},
        {"a byte that starts no character is word",
         "ab\xFF\xFE"
         "c d",
         {0, 6, 7},
         {7, 6, 0}},
        {"CR LF", "foo\r\nbar", {0, 3, 5, 8}, {8, 5, 3, 0}},
        {"blanks before a line break", "foo  \nbar", {0, 5, 6, 9}, {9, 6, 5, 0}},
        {"empty lines", "a\n\r\nb", {0, 1, 2, 4, 5}, {5, 4, 2, 1, 0}},
    };
    // The EDIT control's words end only at blanks.
    const Case blanksOnly[] = {
        {"blanks only",
         "don't 12,5 a_b x\xE2\x80\x99y \xE2\x82\xAC"
         "5 \xC2\xAB"
         "w\xC2\xBB",
         {0, 6, 11, 15, 21, 26, 31},
         {31, 26, 21, 15, 11, 6, 0}},
        {"blanks only, clusters whole", "A\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA a-b", {0, 10, 13}, {13, 10, 0}},
    };
    // Each WordStops setting runs its own table: Punctuation the main cases, Blanks the cases
    // where only blanks end a word.
    for (const WordStops stops : {WordStops::Punctuation, WordStops::Blanks}) {
        for (const Case& row : stops == WordStops::Punctuation ? std::span<const Case>(cases)
                                                               : std::span<const Case>(blanksOnly)) {
            SCOPED_TRACE(row.name);
            TextEditor editor = editorOf(row.text);
            // Set before any move, because the setting decides where every word move stops.
            editor.setWordStops(stops);
            for (std::size_t i = 0; i + 1 < row.forward.size(); ++i) {
                // Chains the stops, each one becoming the next start. For "a-->b" the chain is 0,
                // 1, 4, 5: the letter, then the punctuation run, then the last letter.
                EXPECT_EQ(editor.nextWord(row.forward[i]), row.forward[i + 1]) << "from " << row.forward[i];
            }
            // A move from the end, or back from zero, stays put.
            EXPECT_EQ(editor.nextWord(row.text.size()), row.text.size());
            for (std::size_t i = 0; i + 1 < row.backward.size(); ++i) {
                EXPECT_EQ(editor.previousWord(row.backward[i]), row.backward[i + 1])
                    << "from " << row.backward[i];
            }
            EXPECT_EQ(editor.previousWord(0), 0u);
        }
    }
}

TEST(TextEditor, WordAtIsTheRunUnderTheOffset) {
    const struct Case {
        const char* name;
        std::string text;
        std::size_t offset;
        std::size_t from;
        std::size_t to;
    } cases[] = {
        {"inside a word", "foo bar", 1, 0, 3},
        {"at a word's start", "foo bar", 4, 4, 7},
        {"on blanks", "foo \t bar", 4, 3, 6},
        {"on a punctuation run", "a-->b", 2, 1, 4},
        {"on letters past ASCII", "x \xC3\xA9t\xE2\x82\xAC y", 3, 2, 5},
        {"on a symbol past ASCII", "x \xC3\xA9t\xE2\x82\xAC y", 5, 5, 8},
        {"on a flag", "A\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA b", 1, 0, 9},
        {"on an accent's letter", "cafe\xCC\x81 naive", 3, 0, 6},
        {"at the line's end: the word before", "ab cd\r\nef", 5, 3, 5},
        {"at the text's end", "ab cd", 5, 3, 5},
        {"does not cross a line break", "ab\ncd", 1, 0, 2},
        {"on the next line", "ab\ncd", 3, 3, 5},
        {"on an empty line", "a\n\nb", 2, 2, 2},
        {"on an empty text", "", 0, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TextEditor editor = editorOf(row.text);
        // wordAt returns the from and to offsets of the run under the offset. "on blanks" at 4 in
        // "foo \t bar" gives the blank run 3 to 6. At a line's end it gives the word before, and
        // on an empty line or an empty text it gives an empty range.
        EXPECT_EQ(editor.wordAt(row.offset), std::make_pair(row.from, row.to));
    }
}

// The word moves read a line a stretch at a time; one character at a time, as a reader walks it, gives the
// same stops: over characters whose first byte differs in class from the bytes that follow it (a blank or a
// full stop under an accent, a prepended mark before a full stop), lines of several pieces, and runs longer
// than a stretch.
TEST(TextEditor, WordMovesAgreeWithACharacterAtATimeWalk) {
    // Tokens mix every class: word, blank and other bytes. They include characters whose leading
    // byte classes differently from the bytes after it, a byte that starts no character, and both
    // kinds of line break.
    const std::string_view tokens[] = {"a",
                                       "_",
                                       "9",
                                       " ",
                                       "\t",
                                       ".",
                                       ",",
                                       "\xC3\xA9",
                                       "e\xCC\x81",
                                       " \xCC\x81",
                                       ".\xCC\x81",
                                       "\xD8\x80.",
                                       "\xF0\x9F\x87\xA9",
                                       "\xE2\x82\xAC",
                                       "\xE6\x97\xA5",
                                       "\xC2\xA0",
                                       "\xFF",
                                       "\n",
                                       "\r\n"};
    // A fixed seed makes the page, the insertions and the sampled offsets repeat on every run.
    std::mt19937 random(9);
    std::string page;
    while (page.size() < 16000) {
        // Builds the page until it reaches at least 16000 bytes. About one draw in 400 adds a
        // 9000-byte run of 'a', ' ' or '.', and every other draw adds one random token.
        page += random() % 400 == 0 ? std::string(9000, "a ."[random() % 3])
                                    : std::string(tokens[random() % std::size(tokens)]);
    }
    TextEditor editor = editorOf(page);
    for (int i = 0; i < 30; ++i) {
        // Pieces: each insertion splits the page's piece.
        editor.setCaret(random() % (editor.store().size() + 1));
        editor.insert(tokens[random() % std::size(tokens)]);
    }
    const TextStore& store = editor.store();
    const std::string text = store.text();
    // Maps each offset to a small number: 0 blank, 1 word, 2 other, and 3 for any offset at or
    // past its line's end. The class comes from the whole span up to the next character boundary,
    // not from the first byte alone.
    const auto classOf = [&](std::size_t offset) {
        if (offset >= editor.lineEndOf(offset)) {
            return 3;
        }
        switch (words::classOfCharacter(
            std::string_view(text).substr(offset, editor.nextCharacter(offset) - offset))) {
        case words::Class::Blank:
            return 0;
        case words::Class::Word:
            return 1;
        case words::Class::Other:
            break;
        }
        return 2;
    };
    // naiveNext is the reference for nextWord. At a line end it steps one character, which crosses
    // the line break. Otherwise it skips the run of the first character's class, unless that run
    // is blanks, and then skips any blanks after it, never passing the line end.
    const auto naiveNext = [&](std::size_t offset) {
        const std::size_t end = editor.lineEndOf(offset);
        if (offset >= end) {
            return editor.nextCharacter(offset);
        }
        const int first = classOf(offset);
        while (first != 0 && offset < end && classOf(offset) == first) {
            offset = editor.nextCharacter(offset);
        }
        while (offset < end && classOf(offset) == 0) {
            offset = editor.nextCharacter(offset);
        }
        return offset;
    };
    // Walks back while the previous character has the given kind, stopping at the line's start,
    // and returns the run's first offset.
    const auto runStart = [&](std::size_t offset, int kind) {
        const std::size_t start = editor.lineStartOf(offset);
        while (offset > start && classOf(editor.previousCharacter(offset)) == kind) {
            offset = editor.previousCharacter(offset);
        }
        return offset;
    };
    // naivePrevious is the reference for previousWord. At a line start it steps back one character
    // onto the previous line's end. Otherwise it skips blanks backward, stops if that reaches the
    // line start, and else goes back over the run before those blanks.
    const auto naivePrevious = [&](std::size_t offset) {
        const std::size_t start = editor.lineStartOf(offset);
        if (offset <= start) {
            return editor.previousCharacter(offset);
        }
        offset = runStart(offset, 0);
        return offset == start ? offset : runStart(offset, classOf(editor.previousCharacter(offset)));
    };
    std::size_t checked = 0;
    // Steps over character boundaries only, so every offset the loop checks is one the editor can
    // also land on.
    for (std::size_t offset = 0; offset <= text.size(); offset = editor.nextCharacter(offset)) {
        // Every character near a token, a sample inside the long runs.
        if (offset > 0 && offset < text.size() && text[offset] == text[offset - 1] && random() % 97 != 0) {
            if (offset == text.size()) {
                break;
            }
            continue;
        }
        ++checked;
        // ASSERT stops at the first mismatch, so one wrong offset does not flood the log with
        // every offset after it.
        ASSERT_EQ(editor.nextWord(offset), naiveNext(offset)) << "from " << offset;
        ASSERT_EQ(editor.previousWord(offset), naivePrevious(offset)) << "from " << offset;
        const std::size_t end = editor.lineEndOf(offset);
        // wordAt is checked only before the line end. The expected run goes forward over the same
        // class, and back through runStart.
        if (offset < end) {
            const int kind = classOf(offset);
            std::size_t to = offset;
            while (to < end && classOf(to) == kind) {
                to = editor.nextCharacter(to);
            }
            ASSERT_EQ(editor.wordAt(offset), std::make_pair(runStart(offset, kind), to)) << "at " << offset;
        }
        // The break is needed because nextCharacter at the end returns the end, and without it the
        // loop would never finish.
        if (offset == text.size()) {
            break;
        }
    }
    // Makes sure the sampling still checked a meaningful number of offsets.
    EXPECT_GT(checked, 1000u);
}

TEST(TextEditor, InsertReplacesTheSelectionEitherWayRound) {
    TextEditor editor = editorOf("abcdef");
    // Anchor 4 and position 1 select "bcd" just as 1 to 4 would. The insert replaces it and leaves
    // the caret after "XY", at 1 + 2 = 3.
    editor.select(4, 1);
    EXPECT_EQ(editor.selectedText(), "bcd");
    editor.insert("XY");
    EXPECT_EQ(editor.store().text(), "aXYef");
    EXPECT_EQ(editor.position(), 3u);
    EXPECT_FALSE(editor.hasSelection());

    editor.setCaret(1);
    editor.setCaret(3, CaretMove::Select);
    // An empty insert over the selection 1 to 3 removes "XY" and leaves the caret at 1.
    editor.insert("");
    EXPECT_EQ(editor.store().text(), "aef");
    EXPECT_EQ(editor.position(), 1u);

    editor.select(0, editor.store().size());
    editor.insert("\xE2\x82\xAC\r\n");
    EXPECT_EQ(editor.store().text(), "\xE2\x82\xAC\r\n");
    // Position 5 is the 3-byte character plus CR LF. The line count is 2 because the CR LF ends
    // the first line and an empty line follows it.
    EXPECT_EQ(editor.position(), 5u);
    EXPECT_EQ(editor.store().lineCount(), 2u);
}

TEST(TextEditor, RemoveToTakesTheStretchOnEitherSideOrTheSelection) {
    const struct Case {
        const char* name;
        std::string text;
        std::size_t anchor;
        std::size_t position;
        std::size_t to;
        std::string left;
        std::size_t caret;
    } cases[] = {
        {"backwards over two bytes",
         "a\xC3\xA9"
         "b",
         3, 3, 1, "ab", 1},
        {"forwards over four bytes",
         "a\xF0\x9F\x98\x80"
         "b",
         1, 1, 5, "ab", 1},
        {"backwards over CR LF", "a\r\nb", 3, 3, 1, "ab", 1},
        {"forwards over CR LF", "a\r\nb", 1, 1, 3, "ab", 1},
        {"a word back", "foo bar", 7, 7, 4, "foo ", 4},
        {"into a character stops before it",
         "x\xE2\x82\xAC"
         "y",
         4, 4, 3, "xy", 1},
        {"to the caret removes nothing", "ab", 1, 1, 1, "ab", 1},
        {"past the end stops there", "abc", 1, 1, 99, "a", 1},
        {"the selection, wherever to is", "abcdef", 4, 2, 0, "abef", 2},
    };
    // After removeTo, anchor and position both equal the expected caret, so no selection is left.
    // In "into a character stops before it", target 3 falls inside the 3-byte character, comes
    // down to boundary 1, and bytes 1 to 4 go. With "past the end", target 99 clamps to 3,
    // removing "bc".
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TextEditor editor = editorOf(row.text);
        editor.select(row.anchor, row.position);
        editor.removeTo(row.to);
        EXPECT_EQ(editor.store().text(), row.left);
        EXPECT_EQ(editor.position(), row.caret);
        EXPECT_EQ(editor.anchor(), row.caret);
    }
}

TEST(TextEditor, UndoBringsBackTextAndSelectionAndRedoDoesAgain) {
    TextEditor editor = editorOf("abcd");
    EXPECT_FALSE(editor.canUndo());
    // A fresh editor has nothing to undo, and undo reports that by returning false.
    EXPECT_FALSE(editor.undo());
    editor.select(3, 1);
    const State before = stateOf(editor);
    editor.insert("XYZ");
    const State after = stateOf(editor);
    // Inserting over the selection 1 to 3 leaves the caret after "XYZ", at 1 + 3 = 4. Undo must
    // bring back the reversed selection, anchor 3 and position 1, and not only the text.
    EXPECT_EQ(after, (State{"aXYZd", 4, 4}));

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(stateOf(editor), before);
    EXPECT_FALSE(editor.canUndo());
    EXPECT_TRUE(editor.canRedo());
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(stateOf(editor), after);
    EXPECT_FALSE(editor.canRedo());
    EXPECT_FALSE(editor.redo());
}

TEST(TextEditor, ForgettingUndoKeepsTheTextAndLeavesNothingToUndoOrRedo) {
    TextEditor editor = editorOf("abcd");
    editor.select(1, 1);
    editor.insert("X", EditKind::Typing);
    editor.insert("Y", EditKind::Typing);
    editor.undo();
    editor.insert("Z", EditKind::Typing);
    editor.forgetUndo();
    // The two typed inserts formed one step, so undo took out both. "Z" then dropped the redo, and
    // forgetUndo leaves the text and caret as they are.
    EXPECT_EQ(stateOf(editor), (State{"aZbcd", 2, 2}));
    EXPECT_FALSE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());
    // Typing after it is a step of its own, not joined to what was forgotten.
    editor.insert("W", EditKind::Typing);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(stateOf(editor), (State{"aZbcd", 2, 2}));
    // Only the step for "W" was left to undo.
    EXPECT_FALSE(editor.undo());
}

TEST(TextEditor, TypingIsOneUndoStepUntilAnotherEditComesBetween) {
    TextEditor editor = editorOf("ab");
    editor.setCaret(1);
    for (const char* typed : {"x", "y", "\xC3\xA9"}) {
        const std::uint64_t revision = editor.revision();
        editor.insert(typed, EditKind::Typing);
        // The revision grows on every insert, even when the insert joins the open typing step.
        EXPECT_GT(editor.revision(), revision) << typed;
    }
    EXPECT_EQ(editor.store().text(), "axy\xC3\xA9"
                                     "b");
    ASSERT_TRUE(editor.undo());
    // The three typed inserts undo as one step, back to the caret at 1. Redo puts the caret at 5:
    // 1 + 1 + 1 + 2 bytes.
    EXPECT_EQ(stateOf(editor), (State{"ab", 1, 1}));
    EXPECT_FALSE(editor.canUndo());
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(stateOf(editor), (State{"axy\xC3\xA9"
                                      "b",
                                      5, 5}));

    // A backspace, a paste and typing elsewhere each end the typing before them.
    editor = editorOf("");
    editor.insert("a", EditKind::Typing);
    editor.insert("b", EditKind::Typing);
    editor.removeTo(editor.previousCharacter(editor.position()));
    editor.insert("c", EditKind::Typing);
    editor.insert("PASTE");
    editor.insert("d", EditKind::Typing);
    editor.setCaret(0);
    editor.insert("e", EditKind::Typing);
    // Newest first. Undoing the backspace brings back "ab", and undoing the typing before it
    // leaves "". The last undo, with nothing left, returns false.
    const std::vector<std::string> history = {"eacPASTEd", "acPASTEd", "acPASTE", "ac", "a", "ab", ""};
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(editor.store().text(), history[i]) << "after " << i << " undos";
        EXPECT_EQ(editor.undo(), i + 1 < history.size());
    }

    // Typing over a selection is one step with the typing after it; a caret moved away and back ends it.
    editor = editorOf("one word");
    // Replaces "word" with typed text. "t" and "h" join the replacement into one step, so one undo
    // brings back "one word".
    editor.select(4, 8);
    editor.insert("t", EditKind::Typing);
    editor.insert("h", EditKind::Typing);
    editor.setCaret(0);
    // The caret ends where it was, but the move in between still ends the typing step, so "e"
    // becomes a step of its own.
    editor.setCaret(6);
    editor.insert("e", EditKind::Typing);
    EXPECT_EQ(editor.store().text(), "one the");
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.store().text(), "one th");
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.store().text(), "one word");
    EXPECT_FALSE(editor.canUndo());
}

TEST(TextEditor, TypingAfterAnUndoIsAStepOfItsOwnAndDropsTheRedo) {
    TextEditor editor = editorOf("");
    editor.insert("a", EditKind::Typing);
    editor.insert("b", EditKind::Typing);
    editor.insert(" ");
    editor.insert("c", EditKind::Typing);
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.store().text(), "ab");
    // Typing after the two undos drops the redo of " " and "c", so redo has nothing left to redo.
    editor.insert("d", EditKind::Typing);
    EXPECT_FALSE(editor.canRedo());
    EXPECT_FALSE(editor.redo());
    EXPECT_EQ(editor.store().text(), "abd");
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.store().text(), "ab");

    // An undone and redone typing step takes no more typing into it.
    ASSERT_TRUE(editor.redo());
    // "d" was undone and redone, so "e" starts a new step, and its undo leaves "abd".
    editor.insert("e", EditKind::Typing);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.store().text(), "abd");
}

// Seeded random selections and edits, undone to the start and done again: each undo brings back the text and
// the selection just before its edit, each redo the state just after it.
TEST(TextEditor, UndoAndRedoRetraceRandomEdits) {
    constexpr unsigned seeds = 8;
    constexpr int edits = 40;
    // Lone CR, lone LF and CR LF let random edits join and split CR LF pairs, which changes where
    // characters begin.
    static constexpr const char* pieces[] = {"a", "bc", "\r", "\n", "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                             " "};
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Returns a number from zero to n - 1. Every call is n + 1 of a size, so n is never zero.
        const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        // Starts with all three kinds of line break in the text.
        TextEditor editor = editorOf("ab\r\ncd\ref\n");
        std::vector<std::pair<State, State>> steps; // before and after each edit that changed something
        for (int i = 0; i < edits; ++i) {
            const std::size_t size = editor.store().size();
            // Anchor and position are drawn separately, so selections come either way round, and
            // sometimes empty.
            editor.select(below(size + 1), below(size + 1));
            const State before = stateOf(editor);
            const std::uint64_t revision = editor.revision();
            // About one edit in three is a removal toward a random offset; the rest insert a
            // random piece.
            if (below(3) == 0) {
                editor.removeTo(below(size + 1));
            } else {
                editor.insert(pieces[below(std::size(pieces))]);
            }
            // Only edits that raise the revision are recorded. Any other edit, such as a removal
            // toward the caret itself, must leave the state exactly as it was.
            if (editor.revision() != revision) {
                EXPECT_GT(editor.revision(), revision);
                steps.emplace_back(before, stateOf(editor));
            } else {
                EXPECT_EQ(stateOf(editor), before);
            }
        }
        // Undoes in reverse order. The i-- > 0 form visits the last index down to zero without
        // wrapping the unsigned counter.
        for (std::size_t i = steps.size(); i-- > 0;) {
            ASSERT_TRUE(editor.undo());
            EXPECT_EQ(stateOf(editor), steps[i].first) << "undoing edit " << i;
        }
        EXPECT_FALSE(editor.canUndo());
        // Redoes forward from the first recorded edit. Each redo must match the state just after
        // its edit, and none may remain after the last.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            ASSERT_TRUE(editor.redo());
            EXPECT_EQ(stateOf(editor), steps[i].second) << "redoing edit " << i;
        }
        EXPECT_FALSE(editor.canRedo());
    }
}
