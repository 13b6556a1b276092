/*
 * Drives a TextController through keyboard commands, typing, pastes, mouse presses and drags,
 * scrolling, resizing, input-method composition and painting. Each test checks the text, caret,
 * selection and view, and the TextChange each input reports. Fixtures write the caret and
 * selection into the text: parseMarks strips the marks into a page and a selection that Area sets
 * up, and withMarks writes the controller's state back the same way, so most cases compare one
 * marked string before and one after. Two FontMetrics fakes give fixed advances, so x positions
 * reduce to multiples of 7 pixels from the margin. The second fake adds per-character ascents and
 * descents, which decide line heights. Most tests are tables of cases, each run on a fresh
 * controller.
 */
#include "text/TextController.h"

#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The caret and the selection are written into the text: '[' is the anchor and '|' the caret ("one [two|]"
// reads as "two" selected from left to right), a bare '|' is a caret with nothing selected. No fixture holds
// either character itself.

namespace {

// Each line of text is this tall under FakeMetrics, so in an unscrolled view line n's top lies at
// the margin plus 10n.
constexpr double rowHeight = 10;
// The expected coordinates throughout treat this margin as 4: first row top and text left edge
// both at 4.
constexpr double m = TextController::margin;

// 'i' narrow, every other character 7 pixels, a space included (so a tab stop is 56).
class FakeMetrics : public FontMetrics {
public:
    FakeMetrics() : FontMetrics(rowHeight, 7) {}

protected:
    // Every code point but 'i' is 7 pixels wide, so the boundary before column c sits 7c from the
    // text's left edge. The 3-pixel 'i' lets a test tell an x apart from a column.
    double measure(char32_t code) const override { return code == U'i' ? 3 : 7; }
};

// The text without its marks, and the byte offsets of anchor and caret within it.
struct Marked {
    std::string text;
    std::size_t anchor = 0;
    std::size_t caret = 0;
};

// Each '[' or '|' records the length of the text gathered so far, which is the mark's byte offset,
// and is left out of the text. Without '[', the anchor falls on the caret and nothing is selected.
// "o[ne t|wo" gives text "one two", anchor 1, caret 5.
Marked parseMarks(std::string_view marked) {
    Marked result;
    std::optional<std::size_t> anchor;
    bool caret = false;
    for (const char c : marked) {
        if (c == '[') {
            anchor = result.text.size();
        } else if (c == '|') {
            result.caret = result.text.size();
            caret = true;
        } else {
            result.text += c;
        }
    }
    // A fixture without '|' fails here instead of quietly leaving the caret at 0.
    EXPECT_TRUE(caret) << "a fixture without a caret: " << marked;
    result.anchor = anchor.value_or(result.caret);
    return result;
}

// Inverse of parseMarks. The loop runs to text.size() inclusive so that marks at the end are
// written. '[' goes in only when anchor and caret differ, so an empty selection prints as a bare
// '|'.
std::string withMarks(std::string_view text, std::size_t anchor, std::size_t caret) {
    std::string out;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == anchor && anchor != caret) {
            out += '[';
        }
        if (i == caret) {
            out += '|';
        }
        if (i < text.size()) {
            out += text[i];
        }
    }
    return out;
}

// Linux and Windows pick each platform's rules; WantTabs and ReadOnly start from Linux's and turn
// on one flag.
enum class Rules { Linux, Windows, WantTabs, ReadOnly };

TextControllerRules rulesFor(Rules which) {
    TextControllerRules rules =
        which == Rules::Windows ? TextControllerRules::forWindows() : TextControllerRules::forLinux();
    // Both flags are assigned from which, so at most one of them is on and the platform rules keep
    // them off.
    rules.wantTabs = which == Rules::WantTabs;
    rules.readOnly = which == Rules::ReadOnly;
    return rules;
}

// Where to click for the boundary before `column` of line, on a text of 7-pixel characters in an unscrolled
// view: just right of the boundary, in the middle of the line's row.
struct Point {
    double x;
    double y;
};
// x lies 1 pixel right of the boundary before column, nearer it than the next boundary 6 pixels
// on, and y is the middle of the row. dx and dy nudge the point to probe the double-click
// distance.
Point at(std::size_t line, std::size_t column, double dx = 0, double dy = 0) {
    return {m + 7.0 * double(column) + 1 + dx, m + rowHeight * double(line) + rowHeight / 2 + dy};
}

// One input to the controller.
struct Typed {
    std::string text;
};
struct Pasted {
    std::string text;
};
struct Mouse {
    // clicks is the count a toolkit reports with the press; 1 leaves counting to the controller,
    // and 2 stands for the toolkit's own double click.
    enum Kind { Press, Drag, Release, Middle } kind;
    Point point{};
    std::uint64_t time = 0;
    TextController::Modifier modifier = TextController::Modifier::None;
    int clicks = 1;
};
using Step = std::variant<TextCommand, Typed, Pasted, Mouse>;

// The time lets the controller count clicks by their spacing; the defaults make an unmodified
// single click.
Mouse press(Point point, std::uint64_t time,
            TextController::Modifier modifier = TextController::Modifier::None, int clicks = 1) {
    return {Mouse::Press, point, time, modifier, clicks};
}
Mouse dragTo(Point point) {
    return {Mouse::Drag, point};
}
Mouse release() {
    return {Mouse::Release};
}

// A controller whose view is 100 x 44 pixels (three whole lines), with the focus, holding the marked text.
struct Area {
    // The controller under test; each Area owns its own, so cases share no undo history, goal x or
    // click count.
    TextController view;

    // Loads the marked text as a new page, sizes the view, gives it focus, and then selects. The
    // selection must come after setPage, which puts the caret back at 0, as NewPageStartsOver
    // shows.
    explicit Area(std::string_view marked, Rules rules = Rules::Linux, double width = 100, double height = 44)
        : view(rulesFor(rules), std::make_unique<FakeMetrics>()) {
        const Marked start = parseMarks(marked);
        view.setPage(PageBuffer::copyOf(start.text));
        view.resize(width, height);
        view.setFocus(TextController::Focus::In);
        view.select(start.anchor, start.caret);
    }

    std::string marked() const {
        return withMarks(view.text(), view.editor().anchor(), view.editor().position());
    }

    // Sends one step to the matching controller call and returns what that call reports. Pasted
    // stands for the text the platform hands back after a paste request, not for the Paste
    // command.
    TextChange apply(const Step& step) {
        if (const auto* command = std::get_if<TextCommand>(&step)) {
            return view.run(*command);
        }
        if (const auto* typed = std::get_if<Typed>(&step)) {
            return view.type(typed->text);
        }
        if (const auto* pasted = std::get_if<Pasted>(&step)) {
            return view.paste(pasted->text);
        }
        const Mouse& mouse = std::get<Mouse>(step);
        switch (mouse.kind) {
        case Mouse::Press:
            return view.press(mouse.point.x, mouse.point.y, mouse.time, mouse.modifier, mouse.clicks);
        case Mouse::Drag:
            return view.drag(mouse.point.x, mouse.point.y);
        case Mouse::Release:
            return view.release();
        case Mouse::Middle:
            return view.pressMiddle(mouse.point.x, mouse.point.y);
        }
        return {};
    }

    // Only the last step's TextChange is kept, so a case that reads a change checks its final
    // input alone.
    TextChange applyAll(const std::vector<Step>& steps) {
        TextChange last;
        for (const Step& step : steps) {
            last = apply(step);
        }
        return last;
    }
};

// Prints the ranges in the form the expected strings use: firstLine/lastFirstLine and
// scrollX/lastScrollX pair each offset with its greatest value.
std::string describe(const ScrollRanges& r) {
    std::ostringstream out;
    out << "lines " << r.lineCount << " first " << r.firstLine << "/" << r.lastFirstLine << " page "
        << r.pageLines << " width " << r.contentWidth << "/" << r.viewWidth << " x " << r.scrollX << "/"
        << r.lastScrollX;
    return out.str();
}

// One line per painted line: its number and top, each run as text@x, the selection band as [x+width].
std::string describe(const PaintList& list) {
    std::ostringstream out;
    for (const PaintList::Line& line : list.lines) {
        out << line.line << "@" << line.top << ":";
        for (const LineLayout::Run& run : line.runs) {
            // Runs hold UTF-16, converted back to UTF-8 so expected strings read like the
            // fixtures.
            out << " " << utf8::fromUtf16(std::u16string_view(run.text)) << "@" << run.x;
        }
        for (const ViewRect& band : line.bands) {
            out << " [" << band.x << "+" << band.width << "]";
        }
        out << "\n";
    }
    // A caret is printed only when the paint list has one, which needs the focus and a caret
    // within the area.
    if (list.caret) {
        out << "caret " << list.caret->x << "," << list.caret->y << "\n";
    }
    return out.str();
}

} // namespace

// Each row starts a fresh Area from before, applies its steps in order, and compares the marked
// result with after. In "down aims at the x", the caret after seven 3-pixel i's stands at x 21,
// which on "abcdefgh" is the boundary after column 3. Enter copies the text's first break, so
// "a\nb|\r\nc" gets LF; the rules' own break goes only into a text with none.
TEST(TextController, CommandsMoveTheCaretAndEdit) {
    using C = TextCommand;
    // rules defaults to Linux, so most rows need not name it.
    const struct Case {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        const char* after;
        Rules rules = Rules::Linux;
    } cases[] = {
        // Characters
        {"right moves a character", "|one", {C::NextCharacter}, "o|ne"},
        {"right takes a CR LF whole", "one|\r\ntwo", {C::NextCharacter}, "one\r\n|two"},
        {"left takes a CR LF whole", "one\r\n|two", {C::PreviousCharacter}, "one|\r\ntwo"},
        {"right over a lone CR", "one|\rtwo", {C::NextCharacter}, "one\r|two"},
        {"left over a lone CR", "one\r|two", {C::PreviousCharacter}, "one|\rtwo"},
        {"right over a two-byte character", "a|\xC3\xA9z", {C::NextCharacter}, "a\xC3\xA9|z"},
        {"left over a four-byte character",
         "a\xF0\x9F\x98\x80|z",
         {C::PreviousCharacter},
         "a|\xF0\x9F\x98\x80z"},
        {"right: each invalid byte is a character", "a|\xFF\xC3z", {C::NextCharacter}, "a\xFF|\xC3z"},
        {"left: each invalid byte is a character", "a\xFF\xC3|z", {C::PreviousCharacter}, "a\xFF|\xC3z"},
        {"right at the end stays", "ab|", {C::NextCharacter}, "ab|"},
        {"left at the start stays", "|ab", {C::PreviousCharacter}, "|ab"},
        {"right in an empty text stays", "|", {C::NextCharacter}, "|"},
        {"right ends a selection at its end", "o[ne t|wo", {C::NextCharacter}, "one t|wo"},
        {"right ends a backward selection at its end", "o|ne t[wo", {C::NextCharacter}, "one t|wo"},
        {"left ends a selection at its start", "o[ne t|wo", {C::PreviousCharacter}, "o|ne two"},
        {"left ends a backward selection at its start", "o|ne t[wo", {C::PreviousCharacter}, "o|ne two"},
        {"shift+right grows the selection",
         "o|ne",
         {C::SelectNextCharacter, C::SelectNextCharacter},
         "o[ne|"},
        {"shift+left takes it back",
         "o[ne|",
         {C::SelectPreviousCharacter, C::SelectPreviousCharacter},
         "o|ne"},
        {"shift+right selects a CR LF whole", "one|\r\ntwo", {C::SelectNextCharacter}, "one[\r\n|two"},
        // Words
        {"word right past a word", "|ab, cd  ef!?", {C::NextWord}, "ab|, cd  ef!?"},
        {"word right past punctuation and its blank", "ab|, cd  ef!?", {C::NextWord}, "ab, |cd  ef!?"},
        {"word right past a word and its blanks", "ab, |cd  ef!?", {C::NextWord}, "ab, cd  |ef!?"},
        {"word right to the end", "ab, cd  ef|!?", {C::NextWord}, "ab, cd  ef!?|"},
        {"word left before punctuation", "ab, cd  ef!?|", {C::PreviousWord}, "ab, cd  ef|!?"},
        {"word left over blanks and a word", "ab, cd  |ef!?", {C::PreviousWord}, "ab, |cd  ef!?"},
        {"word left over a blank and punctuation", "ab, |cd", {C::PreviousWord}, "ab|, cd"},
        {"word right at a line's end goes to the next line", "one|\r\ntwo", {C::NextWord}, "one\r\n|two"},
        {"word left at a line's start goes to the line before",
         "one\r\n|two",
         {C::PreviousWord},
         "one|\r\ntwo"},
        {"a multi-byte character belongs to a word", "|a\xC3\xA9z c", {C::NextWord}, "a\xC3\xA9z |c"},
        {"shift+word right", "|ab cd", {C::SelectNextWord}, "[ab |cd"},
        {"shift+word left", "ab cd|", {C::SelectPreviousWord}, "ab |cd["},
        // Lines and the text
        {"home", "one\r\nth|ree", {C::LineStart}, "one\r\n|three"},
        {"end stops before the line break", "one\r\nth|ree\r\nfour", {C::LineEnd}, "one\r\nthree|\r\nfour"},
        {"end on a line that a lone CR ends", "o|ne\rtwo", {C::LineEnd}, "one|\rtwo"},
        {"shift+home", "one\nth|ree", {C::SelectLineStart}, "one\n|th[ree"},
        {"shift+end", "one\nth|ree\nx", {C::SelectLineEnd}, "one\nth[ree|\nx"},
        {"ctrl+home", "one\ntw|o", {C::DocumentStart}, "|one\ntwo"},
        {"ctrl+end", "o|ne\ntwo", {C::DocumentEnd}, "one\ntwo|"},
        {"ctrl+shift+home", "one\ntw|o", {C::SelectDocumentStart}, "|one\ntw[o"},
        {"ctrl+shift+end", "o|ne\ntwo", {C::SelectDocumentEnd}, "o[ne\ntwo|"},
        {"select all", "on|e\r\ntwo", {C::SelectAll}, "[one\r\ntwo|"},
        {"select all of an empty text", "|", {C::SelectAll}, "|"},
        // Up and down aim at an x, kept across lines shorter than it
        {"down keeps the column", "ab|c\r\nabc", {C::NextLine}, "abc\r\nab|c"},
        {"up keeps the column", "abc\rab|c", {C::PreviousLine}, "ab|c\rabc"},
        {"down aims at the x, not the column", "iiiiiii|i\nabcdefgh", {C::NextLine}, "iiiiiiii\nabc|defgh"},
        {"down on a shorter line goes to its end", "abcd|\nab\nabcd", {C::NextLine}, "abcd\nab|\nabcd"},
        {"down keeps its goal across a short line",
         "abcdef|gh\nab\nabcdefgh",
         {C::NextLine, C::NextLine},
         "abcdefgh\nab\nabcdef|gh"},
        {"up keeps its goal across a short line",
         "abcdefgh\nab\nabcdef|gh",
         {C::PreviousLine, C::PreviousLine},
         "abcdef|gh\nab\nabcdefgh"},
        {"shift+down keeps the goal too",
         "abcdef|gh\nab\nabcdefgh",
         {C::SelectNextLine, C::SelectNextLine},
         "abcdef[gh\nab\nabcdef|gh"},
        {"shift+up", "abc\na|bc", {C::SelectPreviousLine}, "a|bc\na[bc"},
        {"down on the last line goes to the end", "a|bc\nabc", {C::NextLine, C::NextLine}, "abc\nabc|"},
        {"up on the first line goes to the start", "ab|c\nabc", {C::PreviousLine}, "|abc\nabc"},
        {"down with a selection starts from the caret", "a[b|c\nabc", {C::NextLine}, "abc\nab|c"},
        {"the goal is forgotten after select all",
         "a|b\nabcdefgh\nabcdefgh",
         {C::NextLine, C::SelectAll, C::PreviousLine},
         "ab\nabcdefgh|\nabcdefgh"},
        {"the goal is forgotten after an edit",
         "abcdef|gh\nab\nabcdefgh",
         {C::NextLine, Typed{"c"}, C::NextLine},
         "abcdefgh\nabc\nabc|defgh"},
        {"the goal is forgotten after a click",
         "abcdef|gh\nab\nabcdefgh",
         {C::NextLine, press(at(1, 1), 1000), release(), C::NextLine},
         "abcdefgh\nab\na|bcdefgh"},
        {"the goal is forgotten after a drag",
         "abcdef|gh\nab\nabcdefgh",
         {C::NextLine, press(at(1, 0), 1000), dragTo(at(1, 1)), release(), C::NextLine},
         "abcdefgh\nab\na|bcdefgh"},
        {"the goal is forgotten after a move along the line",
         "abcdef|gh\nab\nabcdefgh",
         {C::NextLine, C::PreviousCharacter, C::NextLine},
         "abcdefgh\nab\na|bcdefgh"},
        // Deleting
        {"delete takes a CR LF whole", "one|\r\ntwo", {C::DeleteNextCharacter}, "one|two"},
        {"backspace takes a CR LF whole", "one\r\n|two", {C::DeletePreviousCharacter}, "one|two"},
        {"backspace takes a lone CR", "one\r|two", {C::DeletePreviousCharacter}, "one|two"},
        {"backspace takes a multi-byte character whole", "a\xC3\xA9|z", {C::DeletePreviousCharacter}, "a|z"},
        {"delete takes a four-byte character whole", "a|\xF0\x9F\x98\x80z", {C::DeleteNextCharacter}, "a|z"},
        {"delete takes one invalid byte", "a|\xFF\xC3z", {C::DeleteNextCharacter}, "a|\xC3z"},
        {"delete takes the selection", "o[ne t|wo", {C::DeleteNextCharacter}, "o|wo"},
        {"backspace takes the selection", "o|ne t[wo", {C::DeletePreviousCharacter}, "o|wo"},
        {"ctrl+delete takes a word and its blanks", "|ab  cd", {C::DeleteNextWord}, "|cd"},
        {"ctrl+backspace takes a word", "ab, cd|", {C::DeletePreviousWord}, "ab, |"},
        {"ctrl+backspace at a line's start takes the break", "ab\r\n|cd", {C::DeletePreviousWord}, "ab|cd"},
        {"delete to the line's end leaves the break", "o|ne\r\ntwo", {C::DeleteToLineEnd}, "o|\r\ntwo"},
        {"delete selection", "o[ne|", {C::DeleteSelection}, "o|"},
        // Typing
        {"typing replaces the selection", "o[ne|", {Typed{"XY"}}, "oXY|"},
        {"enter types the text's CR LF", "one|\r\ntwo\nx", {C::InsertLineBreak}, "one\r\n|\r\ntwo\nx"},
        {"enter types the text's LF", "a\nb|\r\nc", {C::InsertLineBreak}, "a\nb\n|\r\nc"},
        {"enter types the text's lone CR", "a\rb|", {C::InsertLineBreak}, "a\rb\r|"},
        {"enter types the text's lone CR at its end", "a|\r", {C::InsertLineBreak}, "a\r|\r"},
        {"enter types LF on Linux into a text without a break", "ab|", {C::InsertLineBreak}, "ab\n|"},
        {"enter types CR LF on Windows into an empty text",
         "|",
         {C::InsertLineBreak},
         "\r\n|",
         Rules::Windows},
        {"enter types the text's LF on Windows too",
         "a|\nb",
         {C::InsertLineBreak},
         "a\n|\nb",
         Rules::Windows},
        {"enter replaces the selection", "o[ne|\nx", {C::InsertLineBreak}, "o\n|\nx"},
        {"tab types a tab when the text area wants tabs", "a|b", {C::InsertTab}, "a\t|b", Rules::WantTabs},
        {"tab types nothing otherwise", "a|b", {C::InsertTab}, "a|b"},
        // Undo and redo
        {"undo takes back a run of typing at once", "|x", {Typed{"a"}, Typed{"b"}, C::Undo}, "|x"},
        {"redo does it again", "|x", {Typed{"a"}, Typed{"b"}, C::Undo, C::Redo}, "ab|x"},
        {"a caret move ends the run of typing",
         "|x",
         {Typed{"a"}, C::NextCharacter, Typed{"b"}, C::Undo},
         "ax|"},
        {"pasted text is a step of its own", "|", {Typed{"a"}, Pasted{"b"}, C::Undo}, "a|"},
        {"undo brings the selection back", "o[ne|", {Typed{"X"}, C::Undo}, "o[ne|"},
        {"undo of a delete brings the CR LF back",
         "one[\r\n|two",
         {C::DeleteSelection, C::Undo},
         "one[\r\n|two"},
        {"undo of enter", "a|\r\nb", {C::InsertLineBreak, C::Undo}, "a|\r\nb"},
        {"undo with nothing to undo", "a|b", {C::Undo}, "a|b"},
        {"undo of a Backspace puts the caret back", "ab|c", {C::DeletePreviousCharacter, C::Undo}, "ab|c"},
        {"undo of a Delete puts the caret back", "a|bc", {C::DeleteNextCharacter, C::Undo}, "a|bc"},
        {"undo of Ctrl+Backspace puts the caret back",
         "one two|",
         {C::DeletePreviousWord, C::Undo},
         "one two|"},
        {"an edit after undo drops the redo", "|x", {Typed{"a"}, C::Undo, Typed{"b"}, C::Redo}, "b|x"},
        // The clipboard's text goes through the platform
        {"cut takes the selection", "o[ne|", {C::Cut}, "o|"},
        {"paste asks; the platform's text then goes over the selection",
         "o[ne|",
         {C::Paste, Pasted{"xy"}},
         "oxy|"},
        {"a paste is undone at once", "o[ne|", {Pasted{"xy"}, C::Undo}, "o[ne|"},
        // Read-only: the caret moves, nothing edits
        {"read-only refuses typing", "a|b", {Typed{"x"}}, "a|b", Rules::ReadOnly},
        {"read-only refuses deleting and enter",
         "a[b|c",
         {C::DeleteNextCharacter, C::DeletePreviousCharacter, C::DeleteSelection, C::InsertLineBreak,
          C::DeleteNextWord, C::Cut, Pasted{"x"}},
         "a[b|c",
         Rules::ReadOnly},
        {"read-only still moves and selects",
         "a|bc",
         {C::NextCharacter, C::SelectNextCharacter},
         "ab[c|",
         Rules::ReadOnly},
    };
    // The undo rows show typed runs merging until a caret move or a paste, and an edit after undo
    // dropping the redo step.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before, row.rules);
        area.applyAll(row.steps);
        // Read-only rows show that moves and selections still work while every editing step, a
        // paste included, leaves the text alone.
        EXPECT_EQ(area.marked(), row.after);
    }
}

// Ten one-digit lines of two bytes each, in a view three lines tall, so caretLine * 2 + 1 is the
// offset just after that line's digit. A page moves caret and view by three lines, and the view
// stops at lastFirstLine 7 while the caret goes on. change.view must be set exactly when the first
// line changed.
TEST(TextController, PageUpAndDownMoveTheViewAndTheCaret) {
    using C = TextCommand;
    constexpr const char* tenLines = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9";
    const struct Case {
        const char* name;
        std::size_t caretLine;
        std::size_t firstLine;
        TextCommand command;
        const char* after;
        std::size_t firstLineAfter;
    } cases[] = {
        {"page down", 0, 0, C::NextPage, "0\n1\n2\n3|\n4\n5\n6\n7\n8\n9", 3},
        {"page down near the end: the view stops, the caret goes on", 8, 7, C::NextPage,
         "0\n1\n2\n3\n4\n5\n6\n7\n8\n9|", 7},
        {"page up", 5, 3, C::PreviousPage, "0\n1\n2|\n3\n4\n5\n6\n7\n8\n9", 0},
        {"page up near the start goes to the start", 1, 0, C::PreviousPage, "|0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
         0},
        {"shift+page down selects", 0, 0, C::SelectNextPage, "0[\n1\n2\n3|\n4\n5\n6\n7\n8\n9", 3},
        {"shift+page up selects", 6, 4, C::SelectPreviousPage, "0\n1\n2\n3|\n4\n5\n6[\n7\n8\n9", 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(std::string("|") + tenLines);
        area.view.select(row.caretLine * 2 + 1, row.caretLine * 2 + 1);
        // The scroll comes after select, which itself scrolls to keep the caret in view; the
        // ASSERT checks the starting first line.
        area.view.scrollTo(row.firstLine, 0);
        ASSERT_EQ(area.view.firstLine(), row.firstLine);
        const TextChange change = area.view.run(row.command);
        EXPECT_EQ(area.marked(), row.after);
        EXPECT_EQ(area.view.firstLine(), row.firstLineAfter);
        EXPECT_EQ(change.view, row.firstLine != row.firstLineAfter);
    }
}

// A caret that moves alone needs only its old and new places painted; a selection that appears, goes or
// changes needs the lines repainted.
TEST(TextController, CaretMovesRepaintTheCaretAndSelectionChangesAll) {
    using C = TextCommand;
    using P = TextChange::Repaint;
    const struct Case {
        const char* name;
        const char* before;
        TextCommand command;
        P repaint;
    } cases[] = {
        {"a move", "a|bc", C::NextCharacter, P::Caret},
        {"a move that stays shows the caret again", "abc|", C::NextCharacter, P::Caret},
        {"a move that ends a selection", "a[b|c", C::NextCharacter, P::All},
        {"a selection that grows", "a|bc", C::SelectNextCharacter, P::All},
        {"a move to the next line", "a|bc\nabc", C::NextLine, P::Caret},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before);
        // The caret's place before the command, which the change must report as caretBefore so the
        // old caret can be repainted.
        const ViewRect before = area.view.caretRect();
        const TextChange change = area.view.run(row.command);
        // A move that cannot go anywhere, at the end of "abc", still asks for a caret repaint,
        // while any change to a selection repaints everything.
        EXPECT_EQ(change.repaint, row.repaint);
        ASSERT_TRUE(change.caretBefore);
        EXPECT_EQ(*change.caretBefore, before);
    }
}

// An edit that changes nothing is no change at all: the platform sends no signal and paints nothing.
TEST(TextController, AnEditThatChangesNothingReportsNothing) {
    using C = TextCommand;
    const struct Case {
        const char* name;
        const char* text;
        std::vector<Step> steps;
        Rules rules = Rules::Linux;
    } cases[] = {
        {"delete at the end", "ab|", {C::DeleteNextCharacter}},
        {"backspace at the start", "|ab", {C::DeletePreviousCharacter}},
        {"delete in an empty text", "|", {C::DeleteNextCharacter}},
        {"ctrl+delete at the end", "ab|", {C::DeleteNextWord}},
        {"ctrl+backspace at the start", "|ab", {C::DeletePreviousWord}},
        {"delete to the line's end at its end", "ab|\r\ncd", {C::DeleteToLineEnd}},
        {"delete selection without one", "a|b", {C::DeleteSelection}},
        {"cut without a selection", "a|b", {C::Cut}},
        {"copy without a selection", "a|b", {C::Copy}},
        {"undo with nothing done", "a|b", {C::Undo}},
        {"redo with nothing undone", "a|b", {C::Redo}},
        {"typing nothing", "a|b", {Typed{""}}},
        {"read-only typing", "a|b", {Typed{"x"}}, Rules::ReadOnly},
        {"read-only delete", "a|b", {C::DeleteNextCharacter}, Rules::ReadOnly},
        {"read-only undo", "a|b", {C::Undo}, Rules::ReadOnly},
        {"read-only paste", "a|b", {C::Paste}, Rules::ReadOnly},
        {"a drag without a press", "a|b", {dragTo(at(0, 2))}},
        {"a release without a press", "a|b", {release()}},
    };
    // Each row's steps must leave the text as it was and report no text or selection change, no
    // repaint, no request, and any() false. Drags and releases without a press count as no input.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.text, row.rules);
        const TextChange change = area.applyAll(row.steps);
        EXPECT_FALSE(change.text);
        EXPECT_FALSE(change.selection);
        EXPECT_EQ(change.repaint, TextChange::Repaint::None);
        EXPECT_EQ(change.request, TextChange::Request::None);
        EXPECT_FALSE(change.any());
        EXPECT_EQ(area.marked(), row.text);
    }
}

// Clipboard and focus moves go to the platform as requests. Copy and cut put the selected bytes,
// CR LF as stored, in copied. Paste only asks and edits nothing until paste() brings the text.
// Read-only cut neither copies nor edits, yet read-only copy still copies. Tab is a focus request
// unless the rules want tabs.
TEST(TextController, RequestsLeaveTheClipboardAndTheFocusToThePlatform) {
    using C = TextCommand;
    using R = TextChange::Request;
    const struct Case {
        const char* name;
        const char* before;
        TextCommand command;
        R request;
        const char* copied;
        const char* after;
        Rules rules = Rules::Linux;
    } cases[] = {
        {"copy", "o[ne|", C::Copy, R::Copy, "ne", "o[ne|"},
        {"copy keeps a CR LF as it is", "a[\r\n|b", C::Copy, R::Copy, "\r\n", "a[\r\n|b"},
        {"copy while read-only", "o|ne[", C::Copy, R::Copy, "ne", "o|ne[", Rules::ReadOnly},
        {"cut", "o[ne|", C::Cut, R::Copy, "ne", "o|"},
        {"cut while read-only copies nothing", "o[ne|", C::Cut, R::None, "", "o[ne|", Rules::ReadOnly},
        {"paste", "o[ne|", C::Paste, R::Paste, "", "o[ne|"},
        {"tab moves the focus on", "a|b", C::InsertTab, R::FocusNext, "", "a|b"},
        {"tab with wantTabs types", "a|b", C::InsertTab, R::None, "", "a\t|b", Rules::WantTabs},
        {"shift+tab moves the focus back", "a|b", C::FocusPrevious, R::FocusPrevious, "", "a|b"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before, row.rules);
        const TextChange change = area.view.run(row.command);
        EXPECT_EQ(change.request, row.request);
        EXPECT_EQ(change.copied, row.copied);
        EXPECT_EQ(area.marked(), row.after);
    }
}

// What an edit reports of itself is what an assistive tool is told; an undo is no single edit.
TEST(TextController, AnEditTellsWhereItWasAndWhatItTook) {
    using C = TextCommand;
    const struct Case {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        bool edited;
        std::size_t at;
        std::size_t removedLength;
        std::size_t inserted;
        const char* removed;
    } cases[] = {
        {"delete of a CR LF", "one|\r\ntwo", {C::DeleteNextCharacter}, true, 3, 2, 0, "\r\n"},
        {"typing over a selection", "o|ne[", {Typed{"XYZ"}}, true, 1, 2, 3, "ne"},
        {"enter on a CR LF text", "a|\r\nb", {C::InsertLineBreak}, true, 1, 0, 2, ""},
        {"backspace of a four-byte character",
         "a\xF0\x9F\x98\x80|",
         {C::DeletePreviousCharacter},
         true,
         1,
         4,
         0,
         "\xF0\x9F\x98\x80"},
        {"undo", "a|", {Typed{"b"}, C::Undo}, false, 0, 0, 0, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before);
        // Makes the controller keep the removed bytes for editRemoved, which the rows compare.
        area.view.recordRemovedText(true);
        const TextChange change = area.applyAll(row.steps);
        // An undo still reports a text change with a full repaint; it is only not one single edit,
        // so its edit fields go unchecked.
        EXPECT_TRUE(change.text);
        EXPECT_EQ(change.repaint, TextChange::Repaint::All);
        EXPECT_EQ(change.edited, row.edited);
        if (row.edited) {
            // Offsets and counts are in bytes: the four-byte character sits at 1 and removes 4,
            // and Enter on a CR LF text inserts 2.
            EXPECT_EQ(change.editAt, row.at);
            EXPECT_EQ(change.editRemovedLength, row.removedLength);
            EXPECT_EQ(change.editInserted, row.inserted);
            EXPECT_EQ(change.editRemoved, row.removed);
        }
    }
}

// Bytes that an edit brings together into one character (a lead byte and its continuation bytes, a CR and
// a LF) leave the caret after that character, not inside it.
TEST(TextController, AnEditThatJoinsBytesIntoACharacterLeavesTheCaretOnABoundary) {
    using C = TextCommand;
    const struct Case {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        const char* after;
    } cases[] = {
        {"a lead byte typed before its continuation", "a|\xA9z", {Typed{"\xC3"}}, "a\xC3\xA9|z"},
        {"a CR typed before a LF", "a|\nb", {Typed{"\r"}}, "a\r\n|b"},
        {"a backspace that brings a lead byte to its continuation",
         "\xC3x|\xA9",
         {C::DeletePreviousCharacter},
         "\xC3\xA9|"},
        {"a delete that brings a CR to a LF", "a\r|x\nb", {C::DeleteNextCharacter}, "a\r\n|b"},
        {"a paste that ends in a lead byte", "|\x82\xAC", {Pasted{"x\xE2"}}, "x\xE2\x82\xAC|"},
        {"redo of such an edit", "a|\nb", {Typed{"\r"}, C::Undo, C::Redo}, "a\r\n|b"},
    };
    // In "a paste that ends in a lead byte", the pasted lead byte meets the two continuation bytes
    // already in the text. The caret lands after all three bytes, not between them.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before);
        area.applyAll(row.steps);
        EXPECT_EQ(area.marked(), row.after);
    }
}

// Presses count up when each comes within doubleClickTime, 400 ms, and doubleClickDistance, 4 px,
// of the one before. So 1400 - 1000 = 400 is still a double click and 401 is not; a nudge of 4 px
// in both directions still counts and 5 does not. A fourth click starts over as a single one, and
// so does a press timed before the last one. A toolkit count of 2 makes a double click whatever
// the times.
TEST(TextController, PressesCountClicksFromTimeAndDistance) {
    using Mod = TextController::Modifier;
    constexpr const char* text = "|one two\nthree\nfour";
    const struct Case {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        const char* after;
        bool selectionMade = false; // as the last input reports it
    } cases[] = {
        {"a click puts the caret", text, {press(at(0, 2), 1000)}, "on|e two\nthree\nfour"},
        {"a click past a line's end goes to its end",
         text,
         {press(at(0, 20), 1000)},
         "one two|\nthree\nfour"},
        {"a click in the left margin goes to the line's start",
         text,
         {press({0, at(1, 0).y}, 1000)},
         "one two\n|three\nfour"},
        {"a click below the last line goes into it", text, {press(at(3, 1), 1000)}, "one two\nthree\nf|our"},
        {"a double click selects the word",
         text,
         {press(at(0, 1), 1000), press(at(0, 1), 1200)},
         "[one| two\nthree\nfour",
         true},
        {"a double click on blanks selects them",
         "|ab   cd",
         {press(at(0, 3), 1000), press(at(0, 3), 1100)},
         "ab[   |cd",
         true},
        {"a double click on punctuation selects its run",
         "|ab,;cd",
         {press(at(0, 2), 1000), press(at(0, 2), 1100)},
         "ab[,;|cd",
         true},
        {"a double click past a line's end selects its last word",
         text,
         {press(at(0, 20), 1000), press(at(0, 20), 1100)},
         "one [two|\nthree\nfour",
         true},
        {"a triple click selects the line with its break",
         text,
         {press(at(0, 1), 1000), press(at(0, 1), 1200), press(at(0, 1), 1400)},
         "[one two\n|three\nfour",
         true},
        {"a triple click takes a CR LF whole",
         "|one\r\ntwo",
         {press(at(0, 1), 1000), press(at(0, 1), 1200), press(at(0, 1), 1400)},
         "[one\r\n|two",
         true},
        {"a triple click on the last line",
         text,
         {press(at(2, 1), 1000), press(at(2, 1), 1200), press(at(2, 1), 1400)},
         "one two\nthree\n[four|",
         true},
        {"a fourth click starts over",
         text,
         {press(at(0, 1), 1000), press(at(0, 1), 1100), press(at(0, 1), 1200), press(at(0, 1), 1300)},
         "o|ne two\nthree\nfour"},
        {"at the limits of time and distance it is still a double click",
         text,
         {press(at(0, 1), 1000), press(at(0, 1, 4, 4), 1400)},
         "[one| two\nthree\nfour",
         true},
        {"too slow is a new click",
         text,
         {press(at(0, 1), 1000), press(at(0, 1), 1401)},
         "o|ne two\nthree\nfour"},
        {"too far across is a new click",
         text,
         {press(at(0, 1), 1000), press(at(0, 1, 5), 1100)},
         "on|e two\nthree\nfour"},
        {"too far down is a new click",
         text,
         {press(at(0, 1), 1000), press(at(0, 1, 0, 5), 1100)},
         "one two\nt|hree\nfour"},
        {"a clock that went back is a new click",
         text,
         {press(at(0, 1), 1000), press(at(0, 1), 900)},
         "o|ne two\nthree\nfour"},
        {"the toolkit's double click counts even when the view's own count says no",
         text,
         {press(at(0, 1), 1000), press(at(0, 1), 9000, Mod::None, 2)},
         "[one| two\nthree\nfour",
         true},
        {"shift+click extends the selection",
         text,
         {press(at(0, 1), 1000), press(at(1, 2), 3000, Mod::Shift)},
         "o[ne two\nth|ree\nfour",
         true},
        {"shift+click extends from the keyboard's caret",
         "one| two\nthree\nfour",
         {press(at(1, 2), 1000, Mod::Shift)},
         "one[ two\nth|ree\nfour",
         true},
        {"a drag across lines selects; the release says so",
         text,
         {press(at(0, 1), 1000), dragTo(at(1, 3)), release()},
         "o[ne two\nthr|ee\nfour",
         true},
        {"a drag upwards",
         text,
         {press(at(1, 2), 1000), dragTo(at(0, 1)), release()},
         "o|ne two\nth[ree\nfour",
         true},
        {"a drag below the view goes into the last line",
         text,
         {press(at(0, 1), 1000), dragTo(at(9, 2)), release()},
         "o[ne two\nthree\nfo|ur",
         true},
        {"a drag back to the press selects nothing",
         text,
         {press(at(0, 1), 1000), dragTo(at(1, 1)), dragTo(at(0, 1)), release()},
         "o|ne two\nthree\nfour"},
        {"a release after a drag is the end of it",
         text,
         {press(at(0, 1), 1000), dragTo(at(1, 1)), release(), dragTo(at(2, 1))},
         "o[ne two\nt|hree\nfour"},
    };
    // In "too far across", the 5-pixel nudge puts the press 1 + 5 = 6 pixels into 'n', past its
    // middle at 3.5, so the caret lands after 'n'. In "too far down", a 5-pixel drop from the
    // row's middle reaches the next row.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before);
        const TextChange last = area.applyAll(row.steps);
        EXPECT_EQ(area.marked(), row.after);
        EXPECT_EQ(last.selectionMade, row.selectionMade);
    }
}

// A double click that lands on an empty line leaves nothing selected: the old selection is gone all the same,
// and the platform must hear of it and repaint its band.
TEST(TextController, ADoubleClickTellsWhatChangedAgainstTheOldSelection) {
    using Mod = TextController::Modifier;
    const struct Case {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        const char* after;
    } cases[] = {
        {"the toolkit's double click", "[ab|\n\ncd", {press(at(1, 0), 1000, Mod::None, 2)}, "ab\n|\ncd"},
        {"a double click after a shift+click",
         "|ab\n\ncd",
         {press(at(0, 0), 1000), press(at(1, 0), 1100, Mod::Shift), press(at(1, 0), 1200)},
         "ab\n|\ncd"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.before);
        const TextChange last = area.applyAll(row.steps);
        EXPECT_EQ(area.marked(), row.after);
        EXPECT_TRUE(last.selection);
        EXPECT_EQ(last.repaint, TextChange::Repaint::All);
    }
}

// A middle press moves the caret to the point, drops the selection, and asks for the primary
// selection, which then arrives through paste() at the caret. A read-only view neither moves nor
// asks.
TEST(TextController, MiddlePressPutsTheCaretAndAsksForThePrimarySelection) {
    const Mouse middle{Mouse::Middle, at(1, 2)};
    Area area("[one| two\nthree");
    const TextChange change = area.apply(middle);
    EXPECT_EQ(change.request, TextChange::Request::PastePrimary);
    EXPECT_EQ(area.marked(), "one two\nth|ree");
    // The platform's text then goes in as a paste.
    area.view.paste("X");
    EXPECT_EQ(area.marked(), "one two\nthX|ree");

    Area readOnly("[one| two\nthree", Rules::ReadOnly);
    EXPECT_EQ(readOnly.apply(middle).request, TextChange::Request::None);
    EXPECT_EQ(readOnly.marked(), "[one| two\nthree");

    // A middle press is not the first of a double click.
    Area counted("|one two\nthree");
    counted.apply(middle);
    // At the same point, this press stays a single click, so no word is selected.
    counted.apply(press(at(1, 2), 0));
    EXPECT_EQ(counted.marked(), "one two\nth|ree");
}

// Ranges for a 100 x 44 view over ten lines. contentWidth 219 is the 210-pixel line plus 9, the
// margins and the caret, just as the widening test's 21 grows to 30. So lastScrollX is 219 - 100 =
// 119 and lastFirstLine is 10 - 3 = 7.
TEST(TextController, ScrollingStaysWithinItsRangesAndFollowsTheCaret) {
    using C = TextCommand;
    // Ten lines, the fifth 30 characters (210 pixels) wide; the view shows three lines and 100 pixels.
    constexpr const char* text = "line0\nline1\nline2\nline3\nabcdefghjklmnopqrstuvwxyzabcde\nline5\nline6\n"
                                 "line7\nline8\nline9";
    using Op = std::function<TextChange(Area&)>;
    // Each op wraps one controller call, so a case can list scrolls, commands, resizes and
    // selections in order.
    const auto scrollTo = [](std::size_t line, double x) {
        return Op([=](Area& a) { return a.view.scrollTo(line, x); });
    };
    const auto scrollBy = [](std::ptrdiff_t lines, double x) {
        return Op([=](Area& a) { return a.view.scrollBy(lines, x); });
    };
    const auto run = [](TextCommand command) { return Op([=](Area& a) { return a.view.run(command); }); };
    const auto resize = [](double width, double height) {
        return Op([=](Area& a) { return a.view.resize(width, height); });
    };
    const struct Case {
        const char* name;
        std::vector<Op> ops;
        const char* ranges;
        bool viewChanged; // as the last step reports it
    } cases[] = {
        {"a new page", {}, "lines 10 first 0/7 page 3 width 219/100 x 0/119", false},
        {"scroll to a place within the ranges",
         {scrollTo(2, 30)},
         "lines 10 first 2/7 page 3 width 219/100 x 30/119",
         true},
        {"scroll to past the ends stops at them",
         {scrollTo(100, 1000)},
         "lines 10 first 7/7 page 3 width 219/100 x 119/119",
         true},
        {"scroll to before the start is no change",
         {scrollTo(0, -5)},
         "lines 10 first 0/7 page 3 width 219/100 x 0/119",
         false},
        {"scroll to a non-number x stays at 0",
         {scrollTo(0, std::nan(""))},
         "lines 10 first 0/7 page 3 width 219/100 x 0/119",
         false},
        {"scroll by",
         {scrollBy(5, 50), scrollBy(-2, -20)},
         "lines 10 first 3/7 page 3 width 219/100 x 30/119",
         true},
        {"scroll by past the start",
         {scrollBy(5, 50), scrollBy(-100, -100)},
         "lines 10 first 0/7 page 3 width 219/100 x 0/119",
         true},
        {"scroll by an endless step goes to the end",
         {scrollBy(0, std::numeric_limits<double>::infinity())},
         "lines 10 first 0/7 page 3 width 219/100 x 119/119",
         true},
        {"an edit that shortens the text past the view moves the view",
         {scrollTo(7, 0), run(C::SelectAll), run(C::DeleteSelection)},
         "lines 1 first 0/0 page 3 width 219/100 x 0/119",
         true},
        {"scroll by the most lines there are",
         {scrollBy(std::numeric_limits<std::ptrdiff_t>::max(), 0)},
         "lines 10 first 7/7 page 3 width 219/100 x 0/119",
         true},
        {"scroll by the fewest lines there are",
         {scrollTo(4, 0), scrollBy(std::numeric_limits<std::ptrdiff_t>::min(), 0)},
         "lines 10 first 0/7 page 3 width 219/100 x 0/119",
         true},
        {"ctrl+end shows the last line",
         {run(C::DocumentEnd)},
         "lines 10 first 7/7 page 3 width 219/100 x 0/119",
         true},
        {"ctrl+home shows the first again",
         {run(C::DocumentEnd), run(C::DocumentStart)},
         "lines 10 first 0/7 page 3 width 219/100 x 0/119",
         true},
        {"down past the view's last line scrolls by one",
         {run(C::NextLine), run(C::NextLine), run(C::NextLine)},
         "lines 10 first 1/7 page 3 width 219/100 x 0/119",
         true},
        {"end of a long line scrolls it into view",
         {scrollTo(3, 0), Op([](Area& a) { return a.view.select(24, 24); }), run(C::LineEnd)},
         "lines 10 first 3/7 page 3 width 219/100 x 119/119",
         true},
        {"home scrolls back",
         {Op([](Area& a) { return a.view.select(54, 54); }), run(C::LineStart)},
         "lines 10 first 2/7 page 3 width 219/100 x 0/119",
         true},
        {"a click on the partly shown line scrolls it in",
         {Op([](Area& a) {
             return a.view.press(m + 1, m + 3 * rowHeight + 1, 1000, TextController::Modifier::None);
         })},
         "lines 10 first 1/7 page 3 width 219/100 x 0/119",
         true},
        {"a taller and wider view brings the offsets back within the ranges",
         {scrollTo(7, 119), resize(300, 104)},
         "lines 10 first 1/1 page 9 width 219/300 x 0/0",
         true},
        {"a view too small for a line still shows one",
         {resize(0, 0)},
         "lines 10 first 0/9 page 1 width 219/0 x 0/219",
         false},
        {"select keeps the caret in view",
         {Op([](Area& a) { return a.view.select(0, 200); })},
         "lines 10 first 7/7 page 3 width 219/100 x 0/119",
         true},
        {"select keeping the view does not",
         {Op([](Area& a) { return a.view.selectKeepingView(0, 200); })},
         "lines 10 first 0/7 page 3 width 219/100 x 0/119",
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(std::string("|") + text);
        TextChange last;
        for (const Op& op : row.ops) {
            last = op(area);
        }
        EXPECT_EQ(describe(area.view.scrollRanges()), row.ranges);
        EXPECT_EQ(last.view, row.viewChanged);
        // The controller's own accessors must agree with the ranges it reports.
        EXPECT_EQ(area.view.firstLine(), area.view.scrollRanges().firstLine);
        EXPECT_EQ(area.view.scrollX(), area.view.scrollRanges().scrollX);
    }
}

// Worked numbers for the rows: a selected line break paints as a 7-pixel space, so "a[b\r\n" has a
// band from b at 4 + 7 = 11, 7 + 7 = 14 wide. The tab stop at 56 puts "b" at 4 + 56 = 60. Scrolled
// by 20, the left edge cuts 'c' (14 to 21), so the run starts there, at 4 + 14 - 20 = -2.
TEST(TextController, PaintListShowsTheLinesInViewTheSelectionAndTheCaret) {
    using F = TextController::Focus;
    // The whole view, 100 x 34, as the area to paint.
    const ViewRect all{0, 0, 100, 34};
    const struct Case {
        const char* name;
        const char* text;
        F focus;
        // With hideSelection, bands vanish when the focus is Out; a Popup focus keeps them as In
        // does.
        bool hideSelection;
        double scrollX;
        ViewRect area;
        const char* painted;
    } cases[] = {
        // The fourth line's top is at the view's bottom: three lines show.
        {"the caret shows with the focus", "ab\nc|d\nef\ngh", F::In, true, 0, all,
         "0@4: ab@4\n1@14: cd@4\n2@24: ef@4\ncaret 11,14\n"},
        {"no caret without the focus", "ab\nc|d\nef\ngh", F::Out, true, 0, all,
         "0@4: ab@4\n1@14: cd@4\n2@24: ef@4\n"},
        {"a selected line break shows as a space's width", "a[b\r\nc|d\nef", F::In, true, 0, all,
         "0@4: ab@4 [11+14]\n1@14: cd@4 [4+7]\n2@24: ef@4\ncaret 11,14\n"},
        {"a selected empty line is a space's width", "[a\n\n|b", F::In, true, 0, all,
         "0@4: a@4 [4+14]\n1@14: [4+7]\n2@24: b@4\ncaret 4,24\n"},
        {"without the focus the selection hides", "a[b\nc|d", F::Out, true, 0, all,
         "0@4: ab@4\n1@14: cd@4\n"},
        {"a menu of the text area's keeps it shown", "a[b\nc|d", F::Popup, true, 0, all,
         "0@4: ab@4 [11+14]\n1@14: cd@4 [4+7]\n"},
        {"it shows without the focus when it is not to hide", "a[b\nc|d", F::Out, false, 0, all,
         "0@4: ab@4 [11+14]\n1@14: cd@4 [4+7]\n"},
        {"part of the view paints its rows only",
         "ab\nc|d\nef\ngh",
         F::In,
         true,
         0,
         {0, 14, 100, 10},
         "1@14: cd@4\ncaret 11,14\n"},
        {"a tab splits a line into runs", "|a\tb", F::In, true, 0, all, "0@4: a@4 b@60\ncaret 4,4\n"},
        {"scrolled: the run starts at the character the left edge cuts", "|abcdefghjklmnopq", F::Out, true,
         20, all, "0@4: cdefghjklmnopq@-2\n"},
        {"narrow characters", "|iiab", F::Out, true, 0, all, "0@4: iiab@4\n"},
        {"an empty text paints an empty line and the caret", "|", F::In, true, 0, all, "0@4:\ncaret 4,4\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TextControllerRules rules = TextControllerRules::forLinux();
        rules.hideSelection = row.hideSelection;
        // A controller of its own for the rules; the marked selection as in the fixture.
        const Marked start = parseMarks(row.text);
        TextController view(rules, std::make_unique<FakeMetrics>());
        view.setPage(PageBuffer::copyOf(start.text));
        view.resize(100, 34);
        view.select(start.anchor, start.caret);
        // The horizontal scroll is set after select, which otherwise scrolls to keep the caret in
        // view.
        view.scrollTo(0, row.scrollX);
        // The focus comes last and decides the caret and the bands in the paint list.
        view.setFocus(row.focus);
        const PaintList list = view.paint(row.area);
        EXPECT_EQ(describe(list), row.painted);
        // Only an In focus makes the list active; Popup keeps the bands but not the active state.
        EXPECT_EQ(list.active, row.focus == F::In);
        EXPECT_EQ(list.lineHeight, rowHeight);
    }
}

// A selection or a caret beyond the view's left or right edge is not given to paint: a band is cut at the
// area's edges, so that a long line's selection never hands the platform coordinates far outside it.
TEST(TextController, PaintListStaysWithinTheArea) {
    const std::string line(400, 'a');
    TextController view(TextControllerRules::forLinux(), std::make_unique<FakeMetrics>());
    view.setPage(PageBuffer::copyOf(line + "\n" + line));
    view.resize(100, 34);
    view.setFocus(TextController::Focus::In);
    view.select(150, 790); // from x 1050 on the first line to x 2723 on the second
    view.scrollTo(0, 1000);
    // Scrolled 1000, the first line's band runs from 4 + 1050 - 1000 = 54 to the right edge, 46
    // wide. The second line's band reaches x 2723, so it fills the area. The caret, at 4 + 2723 -
    // 1000, lies far right and is left out.
    const PaintList list = view.paint({0, 0, 100, 34});
    ASSERT_EQ(list.lines.size(), 2u);
    EXPECT_EQ(list.lines[0].bands, (std::vector<ViewRect>{{54, 4, 46, rowHeight}}));
    EXPECT_EQ(list.lines[1].bands, (std::vector<ViewRect>{{0, 14, 100, rowHeight}}));
    EXPECT_FALSE(list.caret) << "the caret, at x " << view.caretRect().x << ", is out of view";
    // Unscrolled, the first line's band would start at 1054, past the area. The second line's band
    // runs from the margin at 4 to the edge, 96 wide.
    view.scrollTo(0, 0);
    const PaintList left = view.paint({0, 0, 100, 34});
    EXPECT_TRUE(left.lines[0].bands.empty()) << "the first line's selection starts right of the view";
    EXPECT_EQ(left.lines[1].bands, (std::vector<ViewRect>{{4, 14, 96, rowHeight}}));
}

TEST(TextController, PaintedWidensTheScrollRangeToTheWidestLineSeen) {
    // The widest line is known from the page; one that grows beyond it while painted widens the range.
    TextController view(TextControllerRules::forLinux(), std::make_unique<FakeMetrics>());
    view.setPage(PageBuffer::copyOf("abc\nab"));
    view.resize(50, 34);
    EXPECT_EQ(view.scrollRanges().contentWidth, 30); // 21 pixels, the margins and the caret
    view.select(4, 4);
    view.type("defghjk"); // the second line is now 63 pixels, its caret at 49
    // The paint list carries the grown line; handing it back through painted() widens the range to
    // 63 + 9 = 72.
    const TextChange change = view.painted(view.paint({0, 0, 50, 34}));
    EXPECT_TRUE(change.scrollRanges);
    EXPECT_EQ(view.scrollRanges().contentWidth, 72);
    // Painting the same lines again reports no change to the ranges.
    EXPECT_FALSE(view.painted(view.paint({0, 0, 50, 34})).scrollRanges);
}

// Spells the menu as commands with + for enabled and - for disabled, and separators as '|'.
// Windows rules leave out Redo and disable Select All once everything is selected; Linux enables
// Select All for any text. Paste needs both clipboard text and an editable view, so read-only
// keeps only Copy and Select All.
TEST(TextController, ContextMenuItemsAndTheirStates) {
    using C = TextCommand;
    const struct Case {
        const char* name;
        Rules rules;
        const char* text;
        std::vector<Step> steps;
        bool clipboardHasText;
        const char* menu;
    } cases[] = {
        {"Linux, an empty text",
         Rules::Linux,
         "|",
         {},
         false,
         "Undo- Redo- | Cut- Copy- Paste- DeleteSelection- | SelectAll-"},
        {"Linux, a selection and a clipboard",
         Rules::Linux,
         "o[ne|",
         {},
         true,
         "Undo- Redo- | Cut+ Copy+ Paste+ DeleteSelection+ | SelectAll+"},
        {"Linux, all selected",
         Rules::Linux,
         "[one|",
         {},
         false,
         "Undo- Redo- | Cut+ Copy+ Paste- DeleteSelection+ | SelectAll+"},
        {"Linux, after an edit",
         Rules::Linux,
         "o|ne",
         {Typed{"x"}},
         false,
         "Undo+ Redo- | Cut- Copy- Paste- DeleteSelection- | SelectAll+"},
        {"Linux, after an undo",
         Rules::Linux,
         "o|ne",
         {Typed{"x"}, C::Undo},
         false,
         "Undo- Redo+ | Cut- Copy- Paste- DeleteSelection- | SelectAll+"},
        {"Linux, read-only",
         Rules::ReadOnly,
         "o[ne|",
         {},
         true,
         "Undo- Redo- | Cut- Copy+ Paste- DeleteSelection- | SelectAll+"},
        {"Windows, an empty text",
         Rules::Windows,
         "|",
         {},
         false,
         "Undo- | Cut- Copy- Paste- DeleteSelection- | SelectAll-"},
        {"Windows, a selection and a clipboard",
         Rules::Windows,
         "o[ne|",
         {},
         true,
         "Undo- | Cut+ Copy+ Paste+ DeleteSelection+ | SelectAll+"},
        {"Windows, all selected",
         Rules::Windows,
         "[one|",
         {},
         false,
         "Undo- | Cut+ Copy+ Paste- DeleteSelection+ | SelectAll-"},
        {"Windows, after an edit",
         Rules::Windows,
         "o|ne",
         {Typed{"x"}},
         false,
         "Undo+ | Cut- Copy- Paste- DeleteSelection- | SelectAll+"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Area area(row.text, row.rules);
        area.applyAll(row.steps);
        std::string menu;
        for (const TextController::MenuItem& item : area.view.contextMenu(row.clipboardHasText)) {
            // A space goes before every entry but the first.
            menu += menu.empty() ? "" : " ";
            if (item.command) {
                menu += std::string(commandName(*item.command)) + (item.enabled ? "+" : "-");
            } else {
                menu += "|";
            }
        }
        EXPECT_EQ(menu, row.menu);
    }
}

TEST(TextController, PlatformRulesDifferInTheLineBreakTheMenuAndTheUnitCount) {
    const auto describeRules = [](const TextControllerRules& r) {
        std::ostringstream out;
        std::string lineBreak;
        // Names CR and LF so the expected strings stay readable.
        for (const char c : r.lineBreak) {
            lineBreak += c == '\r' ? "CR" : c == '\n' ? "LF" : std::string(1, c);
        }
        out << "break " << lineBreak << ", tabs " << r.wantTabs << ", read-only " << r.readOnly
            << ", hide selection " << r.hideSelection << ", menu redo " << r.menuHasRedo << ", select all "
            << (r.selectAll == TextControllerRules::SelectAllRule::AnyText ? "any text" : "not all selected")
            << ", breaks " << (r.utf16Breaks == Utf16Index::Breaks::One ? "one unit" : "as stored")
            << ", double click " << r.doubleClickTime << " ms " << r.doubleClickDistance << " px, words end "
            << (r.wordStops == WordStops::Punctuation ? "at punctuation" : "at blanks");
        return out.str();
    };
    EXPECT_EQ(
        describeRules(TextControllerRules::forLinux()),
        "break LF, tabs 0, read-only 0, hide selection 1, menu redo 1, select all any text, breaks one unit, "
        "double click 400 ms 4 px, words end at punctuation");
    EXPECT_EQ(describeRules(TextControllerRules::forWindows()),
              "break CRLF, tabs 0, read-only 0, hide selection 1, menu redo 0, select all not all selected, "
              "breaks as stored, double click 400 ms 4 px, words end at blanks");

    // The controller counts UTF-16 units as its rules say.
    Area linux("|a\r\nb\xF0\x9F\x98\x80", Rules::Linux);
    Area windows("|a\r\nb\xF0\x9F\x98\x80", Rules::Windows);
    // On Linux a CR LF is one UTF-16 unit, on Windows two. Adding a 1, the break, b 1, and 2 for
    // the four-byte character gives 5 and 6.
    EXPECT_EQ(linux.view.unitCount(), 5u);
    EXPECT_EQ(windows.view.unitCount(), 6u);
    EXPECT_EQ(linux.view.utf16(0, 8), u"a\nb\U0001F600");
    EXPECT_EQ(windows.view.utf16(0, 8), u"a\r\nb\U0001F600");
    // An edit is counted at once.
    linux.view.type("\r\n");
    EXPECT_EQ(linux.view.unitCount(), 6u);
    // After CR LF is typed at 0, unit 1 is the 'a' that follows that one-unit break, at byte 2.
    EXPECT_EQ(linux.view.offsetOfUnit(1), 2u);
}

// setPage resets caret, scroll and undo. It reports a new page and a text change but no edit, and
// a later Undo changes nothing. The unit count, 3 for "a\r\nb" on Linux, comes from the new page.
TEST(TextController, NewPageStartsOver) {
    Area area("one\ntw|o\nthree", Rules::Linux);
    area.view.type("x");
    area.view.scrollTo(1, 0);
    const TextChange change = area.view.setPage(PageBuffer::copyOf("a\r\nb"));
    EXPECT_TRUE(change.newPage);
    EXPECT_TRUE(change.text);
    EXPECT_FALSE(change.edited);
    EXPECT_EQ(area.marked(), "|a\r\nb");
    EXPECT_EQ(area.view.firstLine(), 0u);
    EXPECT_FALSE(area.view.run(TextCommand::Undo).text);
    EXPECT_EQ(area.view.unitCount(), 3u);
}

TEST(TextController, CharactersAreWhatPeopleSeeAsOne) {
    using C = TextCommand;
    // e + U+0301, a flag (two regional indicators), a thumb with its skin tone, a family of four joined by
    // zero-width joiners.
    const std::string accent = "e\xCC\x81";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                               "\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const struct Case {
        std::string name;
        std::string before;
        std::vector<Step> steps;
        std::string after;
    } cases[] = {
        {"right over a letter with its accent", "A|" + accent + "Z", {C::NextCharacter}, "A" + accent + "|Z"},
        {"left over it", "A" + accent + "|Z", {C::PreviousCharacter}, "A|" + accent + "Z"},
        {"shift+right selects a flag whole",
         "|" + flag + thumb,
         {C::SelectNextCharacter},
         "[" + flag + "|" + thumb},
        {"shift+right twice, flag and thumb",
         "|" + flag + thumb + "Z",
         {C::SelectNextCharacter, C::SelectNextCharacter},
         "[" + flag + thumb + "|Z"},
        {"delete takes the flag whole", "A|" + flag + "Z", {C::DeleteNextCharacter}, "A|Z"},
        {"backspace takes the family whole", "A" + family + "|Z", {C::DeletePreviousCharacter}, "A|Z"},
        {"backspace after an accent takes the letter with it",
         "A" + accent + "|",
         {C::DeletePreviousCharacter},
         "A|"},
        {"typing after the letter goes after its accent",
         "|" + accent,
         {C::NextCharacter, Typed{"x"}},
         accent + "x|"},
        {"an invalid byte keeps no accent", "a\xFF|\xCC\x81z", {C::PreviousCharacter}, "a|\xFF\xCC\x81z"},
        {"the accent after an invalid byte is a character",
         "a\xFF|\xCC\x81z",
         {C::NextCharacter},
         "a\xFF\xCC\x81|z"},
        {"a CR LF stays one character",
         "a|\r\n" + accent,
         {C::NextCharacter, C::NextCharacter},
         "a\r\n" + accent + "|"},
        {"a word holds its accents whole", "|caf" + accent + " x", {C::NextWord}, "caf" + accent + " |x"},
        {"a double click's word ends after the accent",
         "|caf" + accent + " x",
         {press(at(0, 1), 0), press(at(0, 1), 1, TextController::Modifier::None, 2)},
         "[caf" + accent + "| x"},
        // A tab keeps a combining mark off the letter before it; deleting the tab joins them into one
        // character, and the caret goes after it.
        {"an edit that makes one character leaves the caret after it",
         "e|\t\xCC\x81",
         {C::DeleteNextCharacter},
         accent + "|"},
    };
    // Moves, deletes, words and double clicks all take a letter with its combining accent, a flag,
    // an emoji with its modifier, and a joined sequence as one character. An invalid byte stands
    // alone, and a combining mark after it is a character of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area(c.before);
        area.applyAll(c.steps);
        EXPECT_EQ(area.marked(), c.after);
    }
}

TEST(TextController, APressInsideACharacterGoesToItsNearerEnd) {
    // "a", a flag of two 7-pixel code points, "b": the flag spans x 7 to 21 and is one character.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const struct Case {
        double x; // from the text's left edge
        std::size_t caret;
    } cases[] = {{2, 0}, {5, 1}, {12, 1}, {15, 9}, {20, 9}, {26, 10}};
    Area area("|a" + flag + "b");
    std::uint64_t time = 0;
    // Each press goes to the nearer end of what it hits. x 5 is past the middle of 'a' at 3.5,
    // giving 1. The flag spans 7 to 21 with its middle at 14, so 12 gives 1 and 15 gives 9, the
    // byte after the flag's eight. x 26 is past the middle of 'b' at 24.5, giving 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        time += 10000; // never a double click
        area.view.press(m + c.x, m + rowHeight / 2, time, TextController::Modifier::None);
        area.view.release();
        EXPECT_EQ(area.view.editor().position(), c.caret);
    }
}

// Assistive tools ask in UTF-16 units for the character and the word at a unit: a whole cluster (a flag, an
// accented letter, an emoji sequence), never half a surrogate pair or a letter without its accent, and the
// word as Ctrl+Right and a double click see it.
TEST(TextController, AssistiveToolsGetWholeCharactersAndWordsInUnits) {
    using Span = TextController::UnitSpan;
    // Units: A 0, the flag 1-4, blank 5, "cafe" 6-9 with its accent 10, blank 11, the family 12-19, blank 20,
    // "nai" 21-23, the diaeresis 24, "ve" 25-26, blank 27, Z 28; 29 in all.
    const std::string row =
        "A\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA cafe\xCC\x81 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
        "\xE2\x80\x8D\xF0\x9F\x91\xA7 nai\xCC\x88ve Z";
    const struct Case {
        const char* name;
        std::string text;
        Rules rules;
        std::size_t unit;
        Span character;
        Span word;
    } cases[] = {
        {"a flag's first unit", row, Rules::Linux, 1, {1, 5}, {0, 5}},
        {"inside a flag's surrogate pair", row, Rules::Linux, 2, {1, 5}, {0, 5}},
        {"a flag's second regional indicator", row, Rules::Linux, 3, {1, 5}, {0, 5}},
        {"a blank", row, Rules::Linux, 5, {5, 6}, {5, 6}},
        {"a letter with its accent", row, Rules::Linux, 9, {9, 11}, {6, 11}},
        {"the accent", row, Rules::Linux, 10, {9, 11}, {6, 11}},
        {"an emoji sequence's joiner", row, Rules::Linux, 14, {12, 20}, {12, 20}},
        {"a word with a diaeresis", row, Rules::Linux, 22, {22, 23}, {21, 27}},
        {"the last character", row, Rules::Linux, 28, {28, 29}, {28, 29}},
        {"the end", row, Rules::Linux, 29, {29, 29}, {29, 29}},
        {"past the end", row, Rules::Linux, 40, {29, 29}, {29, 29}},
        {"CR LF as stored", "ab\r\ncd", Rules::Windows, 2, {2, 4}, {0, 2}},
        {"inside CR LF", "ab\r\ncd", Rules::Windows, 3, {2, 4}, {0, 2}},
        {"after CR LF as stored", "ab\r\ncd", Rules::Windows, 4, {4, 5}, {4, 6}},
        {"CR LF as one unit", "ab\r\ncd", Rules::Linux, 2, {2, 3}, {0, 2}},
        {"ideographs and digits", "\xE6\x97\xA5\xE6\x9C\xAC 42", Rules::Linux, 1, {1, 2}, {0, 2}},
        {"a run of punctuation", "a-->b", Rules::Linux, 2, {2, 3}, {1, 4}},
        {"punctuation, the EDIT control's way", "a-->b c", Rules::Windows, 2, {2, 3}, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls give half-open unit spans, and a unit at or past the end gives the empty span
        // at the end, 29 to 29. Under Windows rules the CR LF counts two units and words stop only
        // at blanks, so "a-->b" is one word, units 0 to 5.
        Area area("|" + c.text, c.rules);
        EXPECT_EQ(area.view.characterAtUnit(c.unit), c.character);
        EXPECT_EQ(area.view.wordAtUnit(c.unit), c.word);
    }
}

// A replacement a program asks for edits a read-only text, as an edit field's EM_REPLACESEL does; one the
// user asks for through an assistive tool or an input method does not.
TEST(TextController, ReadOnlyRefusesTheUsersReplacementNotAProgramsOne) {
    using By = TextController::Requester;
    const struct Case {
        const char* name;
        Rules rules;
        By by;
        const char* after;
    } cases[] = {
        {"the user, editable", Rules::Linux, By::User, "aX|d"},
        {"the user, read-only", Rules::ReadOnly, By::User, "a[bc|d"},
        {"a program, editable", Rules::Linux, By::Program, "aX|d"},
        {"a program, read-only", Rules::ReadOnly, By::Program, "aX|d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area("a[bc|d", c.rules);
        // Replaces bytes 1 to 3, "bc", which is also the selection, so the caret ends after the X.
        const TextChange change = area.view.replace(1, 3, "X", c.by);
        EXPECT_EQ(area.marked(), c.after);
        EXPECT_EQ(change.text, std::string_view(c.after) != "a[bc|d");
        EXPECT_EQ(area.view.rules().readOnly, c.rules == Rules::ReadOnly) << "the rule itself stays";
    }
    // Read-only still refuses what the user types.
    Area area("a|b", Rules::ReadOnly);
    EXPECT_FALSE(area.view.type("x").text);
    // A program's insertion at 0 goes through read-only and leaves the caret after the inserted
    // text.
    EXPECT_TRUE(area.view.replace(0, 0, "x", By::Program).text);
    EXPECT_EQ(area.marked(), "x|ab");
}

// Each input that may move the caret tells where it now stands, as caretRect() gives it.
TEST(TextController, ChangesCarryTheCaretsPlaceAfterTheInput) {
    using C = TextCommand;
    const std::vector<Step> steps = {Typed{"xy"},
                                     C::NextLine,
                                     C::SelectNextWord,
                                     C::NextPage,
                                     press(at(1, 2), 1000),
                                     press(at(1, 2), 1100),
                                     C::LineEnd,
                                     C::Undo,
                                     Pasted{"long long long long long long"}};
    Area area("o|ne\ntwo three\nfour\nfive\nsix\nseven\neight");
    // Every step must report caret as the caretRect of the new position, including the press that
    // makes a double click and the paste that lengthens the line.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const TextChange change = area.apply(steps[i]);
        ASSERT_TRUE(change.caret);
        EXPECT_EQ(*change.caret, area.view.caretRect(area.view.editor().position()));
    }
    // A scroll moves the caret with the text.
    const TextChange scrolled = area.view.scrollBy(1, 0);
    ASSERT_TRUE(scrolled.view);
    ASSERT_TRUE(scrolled.caret);
    EXPECT_EQ(*scrolled.caret, area.view.caretRect(area.view.editor().position()));
    EXPECT_FALSE(area.view.release().caret) << "nothing moved";
}

// A change of the selection alone tells the lines whose bands changed, so that only they are repainted.
TEST(TextController, ASelectionChangeTellsTheLinesWhoseBandsChanged) {
    using C = TextCommand;
    using Lines = TextChange::Lines;
    const struct Case {
        const char* name;
        const char* before;
        Step step;
        std::optional<Lines> lines;
    } cases[] = {
        {"grows down a line", "a\n[b|\nc\nd", C::SelectNextLine, Lines{1, 2}},
        {"grows to a line's end", "a\n[b|c\nd", C::SelectLineEnd, Lines{1, 1}},
        {"takes a line break", "a\n[b|\nc\nd", C::SelectNextCharacter, Lines{1, 1}},
        {"shrinks at its start", "a\n|b\nc[\nd", C::SelectNextCharacter, Lines{1, 1}},
        {"ends", "a\n[b\nc|\nd", C::NextCharacter, Lines{1, 2}},
        {"all", "a\nb|\nc\nd", C::SelectAll, Lines{0, 3}},
        {"a double click elsewhere", "[ab|\ncd\nef", press(at(2, 1), 0, TextController::Modifier::None, 2),
         Lines{0, 2}},
        {"a caret that moves", "a|b\nc", C::NextLine, std::nullopt},
        {"an edit", "a[b|\nc", Typed{"x"}, std::nullopt},
        {"a page move", "[a|\nb\nc\nd\ne\nf\ng", C::SelectNextPage, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area(c.before);
        const TextChange change = area.apply(c.step);
        EXPECT_EQ(change.bandLines, c.lines);
        if (c.lines) {
            EXPECT_EQ(change.repaint, TextChange::Repaint::All);
        }
    }
}

// An input method is shown the caret's line within a reach of the caret, and the units it names are of that
// window: what it replaces is exactly what it asked for (on character boundaries), and never reaches past
// what it was shown.
TEST(TextController, AnInputMethodReplacesWithinTheWindowItWasShown) {
    const struct Case {
        const char* name;
        const char* before;
        std::ptrdiff_t start;
        std::size_t length;
        const char* commit;
        const char* after;
    } cases[] = {
        {"a commit at the caret", "ab|c", 0, 0, "X", "abX|c"},
        {"units before the caret", "abc|def", -2, 2, "X", "aX|def"},
        {"units after the caret", "a|bcd", 1, 2, "X", "abX|"},
        {"a character past the first plane is two units", "a\xF0\x9F\x98\x80|b", -2, 2, "", "a|b"},
        {"an accent asked for alone goes with its letter", "ae\xCC\x81|b", -1, 1, "", "a|b"},
        {"the selection goes first", "a[bc|d", 0, 0, "X", "aX|d"},
        {"not past the line's start", "ab\ncd|", -5, 5, "X", "ab\nX|"},
        {"not past the line's end", "ab|c\nd", 0, 9, "", "ab|\nd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area(c.before);
        // compose takes the committed text, a start relative to the caret and a length, both in
        // UTF-16 units, then a preedit and its cursor. The rows show the range held to the caret's
        // line, and a range that splits a character or names an accent alone widened to whole
        // characters.
        const TextChange change = area.view.compose({c.commit, c.start, c.length, "", 0});
        EXPECT_EQ(area.marked(), c.after);
        EXPECT_TRUE(change.text);
        ASSERT_TRUE(change.caret);
        EXPECT_EQ(*change.caret, area.view.caretRect(area.view.editor().position()));
    }

    // A long line: the window reaches inputMethodReach bytes either way, on character boundaries, and so
    // does a replacement that asks for more.
    constexpr std::size_t reach = TextController::inputMethodReach;
    const std::string left(3000, 'a');
    const std::string right = "\xC3\xA9" + std::string(3000, 'b');
    Area area("x\n" + left + "[|" + right);
    // Selects the two-byte letter backwards: the anchor after it and the caret before it, at 2 +
    // 3000.
    area.view.select(area.view.editor().position() + 2, area.view.editor().position());
    const TextController::InputMethodWindow window = area.view.inputMethodWindow();
    // from and to are byte offsets reach either side of the caret. The cursor and anchor count
    // units within the window's text.
    EXPECT_EQ(window.from, 2 + left.size() - reach);
    EXPECT_EQ(window.to, 2 + left.size() + reach);
    EXPECT_EQ(window.text.size(), 2 * reach - 1) << "the accented letter is one unit of two bytes";
    EXPECT_EQ(window.cursor, reach);
    EXPECT_EQ(window.anchor, reach + 1);
    EXPECT_EQ(window.text.substr(reach, 2), u"\u00E9b");
    // The selection goes first; then the window is the caret's reach on either side.
    area.view.compose({"X", -5000, 5000, "", 0});
    // The expected text keeps 3000 - reach of each letter: the oversized replacement, held to the
    // window, takes reach bytes before and after the caret.
    EXPECT_TRUE(
        area.view.holds("x\n" + std::string(3000 - reach, 'a') + "X" + std::string(3000 - reach, 'b')));
}

// A preedit stands in the line at the caret, the text after it moved aside, the caret where the input
// method puts it; it changes neither the text nor the undo steps, and clearing it puts the line back.
TEST(TextController, APreeditIsLaidOutInTheLineWithoutChangingTheText) {
    Area area("one| two\nthree");
    const std::string before = describe(area.view.paint({0, 0, 100, 44}));
    // The caret after "one" stands at 4 + 3 * 7 = 25.
    EXPECT_EQ(before, "0@4: one two@4\n1@14: three@4\ncaret 25,4\n");

    // A preedit of "XY" with its cursor after its first character.
    TextChange change = area.view.compose({"", 0, 0, "XY", 1});
    EXPECT_FALSE(change.text);
    EXPECT_EQ(change.repaint, TextChange::Repaint::All);
    ASSERT_TRUE(change.caret);
    EXPECT_EQ(change.caret->x, 4 + 21 + 7) << "the caret after the preedit's first character";
    EXPECT_TRUE(area.view.holds("one two\nthree"));
    EXPECT_FALSE(area.view.editor().canUndo());
    const PaintList composing = area.view.paint({0, 0, 100, 44});
    // The line splits at the caret: "one" at 4, the preedit drawn apart at 25 and 14 wide, and "
    // two" moved to 25 + 14 = 39.
    EXPECT_EQ(describe(composing), "0@4: one@4  two@39\n1@14: three@4\ncaret 32,4\n");
    ASSERT_TRUE(composing.lines[0].preedit);
    EXPECT_EQ(utf8::fromUtf16(std::u16string_view(composing.lines[0].preedit->run.text)), "XY");
    EXPECT_EQ(composing.lines[0].preedit->run.x, 25);
    EXPECT_EQ(composing.lines[0].preedit->width, 14);
    EXPECT_FALSE(composing.lines[1].preedit);

    // The commit replaces the preedit, as one edit.
    change = area.view.compose({"XY", 0, 0, "", 0});
    EXPECT_TRUE(change.text);
    EXPECT_EQ(area.marked(), "oneXY| two\nthree");

    // A preedit that the input method takes back leaves the line as it was.
    area.view.compose({"", 0, 0, "\xE3\x81\x82", 1});
    area.view.compose({"", 0, 0, "", 0});
    // One run again, with the caret after "oneXY" at 4 + 5 * 7 = 39.
    EXPECT_EQ(describe(area.view.paint({0, 0, 100, 44})), "0@4: oneXY two@4\n1@14: three@4\ncaret 39,4\n");

    // In a right-to-left run the characters before the caret stand right of it: they move right, the run's
    // two parts still given left to right.
    Area hebrew("\xD7\x90|\xD7\x91\xD7\x92");
    // The preedit's cursor 2 stands after both of its characters.
    hebrew.view.compose({"", 0, 0, "XY", 2});
    // The two characters after the caret stay at the left edge, 4. The one before it moves right
    // by 14 + 14 to 32, where the caret stands.
    EXPECT_EQ(describe(hebrew.view.paint({0, 0, 100, 44})),
              "0@4: \xD7\x91\xD7\x92@4 \xD7\x90@32\ncaret 32,4\n");

    // Read-only: no preedit, nothing typed.
    Area readOnly("a|b", Rules::ReadOnly);
    // Read-only takes neither the commit nor the preedit.
    EXPECT_FALSE(readOnly.view.compose({"x", 0, 0, "y", 1}).text);
    EXPECT_TRUE(readOnly.view.preedit().empty());
    EXPECT_EQ(readOnly.marked(), "a|b");
}

namespace {

// The font reaches 8 above its baseline and 2 below; a fallback face draws 'é' reaching 12 above, 'ŋ' 5
// below and '日' 13 above and 4 below.
class TallFacesMetrics : public FontMetrics {
public:
    // Ascent 8 and descent 2 make up the 10-pixel row.
    TallFacesMetrics() : FontMetrics(rowHeight, 7, {8, 2}) {}

protected:
    double measure(char32_t code) const override { return code == U'i' ? 3 : 7; }
    // The reach above and below the baseline that a face needs for one character; a line's height
    // takes the largest of these and the font's own.
    FaceExtent measureExtent(char32_t code) const override {
        switch (code) {
        case U'é':
            return {12, 1};
        case U'ŋ':
            return {0, 5};
        case U'日':
            return {13, 4};
        default:
            return {};
        }
    }
};

struct TallArea {
    TextController view;
    double height;
    TallArea(std::string_view text, double viewHeight)
        : view(TextControllerRules::forLinux(), std::make_unique<TallFacesMetrics>()), height(viewHeight) {
        view.setPage(PageBuffer::copyOf(text));
        view.resize(100, height);
        view.setFocus(TextController::Focus::In);
    }
    // Each line in view as number@top+height^baseline.
    std::string rows() {
        std::ostringstream out;
        for (const PaintList::Line& line : view.paint({0, 0, 100, height}).lines) {
            // Printed as number@top+height^ascent.
            out << line.line << "@" << line.top << "+" << line.height << "^" << line.ascent << " ";
        }
        return out.str();
    }
};

} // namespace

// Each line is as tall as the tallest ascent and the tallest descent of the faces that draw it, and the
// tops follow from the first line in view: what is drawn, pressed, paged and scrolled to goes by them.
TEST(TextController, ALineIsAsTallAsTheFacesThatDrawIt) {
    using C = TextCommand;
    const std::string six = "a\n\xC3\xA9\nb\nc\nd\ne"; // line 1: 'é'
    const struct Case {
        const char* name;
        std::string text;
        double height;
        std::vector<Step> steps;
        const char* rows;
        ViewRect caret;
        std::size_t pageLines;
        std::size_t lastFirstLine;
    } cases[] = {
        {"a taller ascent: the line grows and its baseline moves down",
         six,
         40,
         {},
         "0@4+10^8 1@14+14^12 2@28+10^8 3@38+10^8 ",
         {4, 4, 1, 10},
         2,
         3},
        {"a deeper descent, and both together",
         "a\n\xC5\x8B\nb\n\xE6\x97\xA5x\nc",
         60,
         {},
         "0@4+10^8 1@14+13^8 2@27+10^8 3@37+17^13 4@54+10^8 ",
         {4, 4, 1, 10},
         4,
         1},
        {"the caret and the band on a tall line span its height",
         six,
         40,
         {C::NextLine, C::SelectLineEnd},
         "0@4+10^8 1@14+14^12 2@28+10^8 3@38+10^8 ",
         {11, 14, 1, 14},
         2,
         3},
        {"a press low in a tall line lands on it",
         six,
         50,
         {press({m + 3, 26}, 0)},
         "0@4+10^8 1@14+14^12 2@28+10^8 3@38+10^8 4@48+10^8 ",
         {4, 14, 1, 14},
         3,
         2},
        {"and below it on the next",
         six,
         50,
         {press({m + 3, 29}, 0)},
         "0@4+10^8 1@14+14^12 2@28+10^8 3@38+10^8 4@48+10^8 ",
         {4, 28, 1, 10},
         3,
         2},
        {"a line that would stand cut at the bottom scrolls into view whole",
         six,
         40,
         {C::NextLine, C::NextLine},
         "1@4+14^12 2@18+10^8 3@28+10^8 4@38+10^8 ",
         {4, 18, 1, 10},
         2,
         3},
        {"the last page holds as many lines as fit by their heights",
         "a\nb\nc\nd\n\xC3\xA9",
         40,
         {C::DocumentEnd},
         "3@4+10^8 4@14+14^12 ",
         {11, 14, 1, 14},
         2,
         3},
        {"a tall character typed makes its line taller",
         "a\nb\nc",
         40,
         {C::NextLine, Typed{"\xE6\x97\xA5"}},
         "0@4+10^8 1@14+17^13 2@31+10^8 ",
         {11, 14, 1, 17},
         2,
         1},
        {"and taken away again, as tall as the font",
         "a\nb\nc",
         40,
         {C::NextLine, Typed{"\xE6\x97\xA5"}, C::DeletePreviousCharacter},
         "0@4+10^8 1@14+10^8 2@24+10^8 ",
         {4, 14, 1, 10},
         3,
         0},
        {"Latin typed on a tall line leaves it as tall",
         six,
         40,
         {C::NextLine, Typed{"ab"}},
         "0@4+10^8 1@14+14^12 2@28+10^8 3@38+10^8 ",
         {18, 14, 1, 14},
         2,
         3},
        {"a line break typed above a tall line moves its height with it",
         six,
         50,
         {C::InsertLineBreak},
         "0@4+10^8 1@14+10^8 2@24+14^12 3@38+10^8 4@48+10^8 ",
         {4, 14, 1, 10},
         3,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TallArea area(c.text, c.height);
        for (const Step& step : c.steps) {
            if (const auto* command = std::get_if<TextCommand>(&step)) {
                area.view.run(*command);
            } else if (const auto* typed = std::get_if<Typed>(&step)) {
                area.view.type(typed->text);
            } else {
                const Mouse& mouse = std::get<Mouse>(step);
                area.view.press(mouse.point.x, mouse.point.y, mouse.time, mouse.modifier);
            }
        }
        EXPECT_EQ(area.rows(), c.rows);
        EXPECT_EQ(area.view.caretRect(), c.caret);
        EXPECT_EQ(area.view.pageLines(), c.pageLines);
        EXPECT_EQ(area.view.scrollRanges().lastFirstLine, c.lastFirstLine);
        const PaintList list = area.view.paint({0, 0, 100, c.height});
        // Every band must span its line's full height from the line's top.
        for (const PaintList::Line& line : list.lines) {
            for (const ViewRect& band : line.bands) {
                EXPECT_EQ(band.y, line.top);
                EXPECT_EQ(band.height, line.height);
            }
        }
    }
}

// Page Down and Page Up over lines of several heights keep the whole of the caret's line in view.
TEST(TextController, PagingOverTallLinesKeepsTheCaretInView) {
    std::string text;
    for (int line = 0; line < 40; ++line) {
        // Every third line holds two tall ideographs, and most of the others that fall on a
        // multiple of five start with 'é', so heights mix 10, 14 and 17.
        text += line % 3 == 1 ? "\xE6\x97\xA5\xE6\x97\xA5\n" : line % 5 == 0 ? "\xC3\xA9x\n" : "ab\n";
    }
    for (const double height : {30.0, 44.0, 61.0, 100.0}) {
        SCOPED_TRACE(height);
        TallArea area(text, height);
        // The caret's rectangle must lie between the margins. In a view too short for both, only
        // its top must sit at the margin.
        const auto inView = [&] {
            const ViewRect caret = area.view.caretRect();
            return caret.y >= m && caret.y + caret.height <= std::max(height - m, m + caret.height);
        };
        std::size_t before = 0;
        // At most 40 presses, each of which must move the caret forward, until the caret reaches
        // the end.
        for (int press = 0; press < 40 && area.view.editor().position() < text.size(); ++press) {
            area.view.run(TextCommand::NextPage);
            EXPECT_TRUE(inView()) << "after page down " << press;
            EXPECT_GT(area.view.editor().position(), before);
            before = area.view.editor().position();
        }
        EXPECT_EQ(area.view.editor().position(), text.size());
        for (int press = 0; press < 40 && area.view.editor().position() > 0; ++press) {
            area.view.run(TextCommand::PreviousPage);
            EXPECT_TRUE(inView()) << "after page up " << press;
        }
        EXPECT_EQ(area.view.editor().position(), 0u);
    }
}

// A long line's height comes from all its characters, found with its width, and grows with what is typed.
TEST(TextController, ALongLineTakesTheFacesOfAllItsCharacters) {
    std::string line(20000, 'a');
    line.replace(15000, 1, "\xC5\x8B"); // 'ŋ' far out of view
    TallArea area(line + "\nb\n" + std::string(20000, 'c'), 60);
    EXPECT_EQ(area.rows(), "0@4+13^8 1@17+10^8 2@27+10^8 ");
    area.view.select(20000 + 4, 20000 + 4);
    area.view.type("\xE6\x97\xA5");
    EXPECT_EQ(area.rows(), "0@4+13^8 1@17+10^8 2@27+17^13 ");
}
