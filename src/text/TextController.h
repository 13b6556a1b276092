#pragma once
// The text area's controller, without a window: the text with its caret, selection and undo, the view onto
// it (the first line in view, the horizontal offset, the widest line known, the column that up and down aim
// at), and what a command, a typed text, a press of the mouse or a scroll does to them. Each input returns
// what changed, so that the platform shows it afterwards; nothing here calls out. What is to be drawn is
// given as data: the runs of each line in view, the selection bands, the caret.
//
// Coordinates are pixels of the view (the text area's inner rectangle, without its frame): x grows to the
// right and y downwards from its top left corner.

#include "base/PageBuffer.h"
#include "text/FontMetrics.h"
#include "text/LineLayout.h"
#include "text/TextCommand.h"
#include "text/TextEditor.h"
#include "text/Utf16Index.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What is meant to differ between the platforms, and the text area's own settings.
struct TextControllerRules {
    // What Enter types into a text that has no line break yet; a text that has one gets its first one's kind.
    std::string_view lineBreak = "\n";
    bool wantTabs = false;     // Tab types a tab; otherwise it moves the focus
    bool readOnly = false;     // the user moves and selects but does not edit
    bool hideSelection = true; // the selection shows only with the focus
    bool menuHasRedo = true;   // the context menu offers Redo
    // Select All in the context menu: enabled when there is any text, or only while not all is selected.
    enum class SelectAllRule { AnyText, NotAllSelected } selectAll = SelectAllRule::AnyText;
    // How the UTF-16 offsets that the platform's text interfaces give count a line break.
    Utf16Index::Breaks utf16Breaks = Utf16Index::Breaks::One;
    // Presses as near as this, in time (milliseconds) and on each axis (pixels), make a double click.
    std::uint64_t doubleClickTime = 400;
    double doubleClickDistance = 4;
    // Where the caret stands where a right-to-left stretch gives way to a left-to-right one.
    CaretRule caretRule = CaretRule::LeftToRightSide;
    // Where Ctrl+Right and Left, a double click and a screen reader's words stop.
    WordStops wordStops = WordStops::Punctuation;

    // The rules of each platform's text area.
    static TextControllerRules forLinux();
    static TextControllerRules forWindows();
};

struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ViewRect&) const = default;
};

// What an input changed, for the platform to show.
struct TextChange {
    enum class Repaint { None, Caret, All };
    // What the platform does next, with what only it has: the clipboard, the focus, the primary selection.
    enum class Request { None, Copy, Paste, PastePrimary, FocusNext, FocusPrevious };

    bool text = false;          // the text changed
    bool selection = false;     // the caret or the anchor moved
    bool view = false;          // the first line in view or the horizontal offset changed
    bool scrollRanges = false;  // the scroll bars' ranges changed
    bool selectionMade = false; // the user selected (a platform with a primary selection offers it)
    Repaint repaint = Repaint::None;
    std::optional<ViewRect> caretBefore; // with Repaint::Caret: where the caret stood
    // Where the caret stands after the input: given whenever the text, the selection or the view changed
    // (or the font), computed once, for the platform's caret, input method and assistive tools.
    std::optional<ViewRect> caret;
    // With Repaint::All for a change of the selection alone: the first and last line whose selection bands
    // changed. A platform may repaint only those lines (and the caret's old and new places).
    struct Lines {
        std::size_t first = 0;
        std::size_t last = 0;
        bool operator==(const Lines&) const = default;
    };
    std::optional<Lines> bandLines;
    Request request = Request::None;
    std::string copied; // with Request::Copy: the text for the clipboard
    // An edit, for assistive tools: from `editAt`, editRemoved bytes gave way to editInserted bytes. The
    // removed text is given only while TextController::recordRemovedText() is on.
    std::size_t editAt = 0;
    std::size_t editRemovedLength = 0;
    std::size_t editInserted = 0;
    std::string editRemoved;
    bool edited = false;  // editAt and the rest tell of one edit (not of an undo, a redo or a new page)
    bool newPage = false; // the whole text was replaced by a page

    bool any() const noexcept {
        return text || selection || view || scrollRanges || repaint != Repaint::None;
    }
    // Adds what later changed.
    TextChange& operator|=(const TextChange& later);
};

struct ScrollRanges {
    std::size_t lineCount = 1;
    std::size_t firstLine = 0;
    std::size_t lastFirstLine = 0; // the first line in view when the last line is at the bottom
    std::size_t pageLines = 1;     // the whole lines the view shows
    double contentWidth = 0;       // the widest line known with the margins and the caret, in whole pixels
    double viewWidth = 0;
    double scrollX = 0;
    double lastScrollX = 0;
};

struct PaintList {
    struct Line {
        std::size_t line = 0;
        double top = 0;
        double height = 1;
        double ascent = 0;                 // the baseline of every face on the line, from its top
        std::vector<LineLayout::Run> runs; // left to right, each run's x in view pixels
        std::vector<ViewRect> bands;       // the selection on this line as it shows, left to right
        // An input method's preedit on the caret's line, laid out at the caret with the text after it moved
        // aside: drawn as a run, and underlined from its x across its width.
        struct Preedit {
            LineLayout::Run run;
            double width = 0;
        };
        std::optional<Preedit> preedit;
    };
    std::vector<Line> lines;
    double lineHeight = 1;         // the font's: a line drawn with taller faces is taller
    double widest = 0;             // the widest of the lines painted, as far as it is known
    std::optional<ViewRect> caret; // while the text area has the focus and the caret's line is painted
    bool active = false;           // the text area has the focus (the selection's colours)
};

class TextController {
public:
    enum class Focus {
        Out,
        In,
        Popup
    }; // Popup: a menu of the text area's took the focus; the selection stays
    enum class Modifier { None, Shift };

    // The room between the view's edge and the text, and the caret's width.
    static constexpr double margin = 4;
    static constexpr double caretWidth = 1;
    // A horizontal scroll step, in pixels.
    static constexpr double horizontalStep = 20;

    // metrics: the font's; the controller keeps it. Throws std::bad_alloc.
    TextController(const TextControllerRules& rules, std::unique_ptr<FontMetrics> metrics);

    const TextControllerRules& rules() const noexcept { return m_rules; }
    void setReadOnly(bool readOnly) noexcept { m_rules.readOnly = readOnly; }
    const TextEditor& editor() const noexcept { return m_editor; }
    const TextStore& store() const noexcept { return m_editor.store(); }
    const FontMetrics& metrics() const noexcept { return *m_metrics; }
    // The lines' layout as the controller keeps it, marks moved by every edit (a test compares it with a
    // fresh one).
    LineLayout& layout() noexcept { return *m_layout; }
    std::string text() const { return m_editor.store().text(); }
    // Grows with every change of the text, a new page's included.
    std::uint64_t revision() const noexcept { return m_pagesRevision + m_editor.revision(); }
    bool holds(std::string_view text) const noexcept { return m_editor.store() == text; }

    // A new page: the caret at the start, nothing selected or to undo, the first line and column in view.
    // Throws std::bad_alloc, or std::length_error for a page of 4 GiB or more, with the old text kept.
    TextChange setPage(PageBuffer page);
    // As setPage(PageBuffer), with the lines found of exactly the page's bytes.
    TextChange setPage(PageBuffer page, LineStarts found);
    // A new font: the layout starts over, the view keeps its first line. Throws std::bad_alloc.
    TextChange setMetrics(std::unique_ptr<FontMetrics> metrics);
    // The view's size in pixels.
    TextChange resize(double width, double height);
    TextChange setFocus(Focus focus);
    bool focused() const noexcept { return m_focus == Focus::In; }

    // Keys and menus
    TextChange run(TextCommand command);
    // What the keyboard or an input method typed (UTF-8), over the selection. kind Typing joins a run of
    // typing into one undo step.
    TextChange type(std::string_view text, EditKind kind = EditKind::Typing);
    // Text from the clipboard, over the selection (one undo step).
    TextChange paste(std::string_view text) { return type(text, EditKind::Other); }
    // Who asks for a replacement: the user through an input method or an assistive tool (refused while
    // read-only), or a program (an edit field's EM_REPLACESEL), which may edit a read-only text.
    enum class Requester { User, Program };
    // Replaces from..to (byte offsets, brought onto boundaries) with text, as one undo step; nothing when
    // read-only and the user asks. Throws std::bad_alloc with the text kept.
    TextChange replace(std::size_t from, std::size_t to, std::string_view text,
                       Requester by = Requester::User);
    // Selects from anchor to position (brought onto boundaries) and brings the caret into view.
    TextChange select(std::size_t anchor, std::size_t position);
    // As select(), with the view left where it is (an edit field's EM_SETSEL).
    TextChange selectKeepingView(std::size_t anchor, std::size_t position);
    TextChange ensureCaretVisible();
    // Leaves nothing to undo or redo.
    void forgetUndo() noexcept { m_editor.forgetUndo(); }

    // The mouse. time: milliseconds of a clock that only goes forward. clicks: what the toolkit itself
    // counted (2 for its double click), or 1; the controller counts clicks itself from time and distance and
    // takes the larger.
    TextChange press(double x, double y, std::uint64_t time, Modifier modifier, int clicks = 1);
    TextChange drag(double x, double y);
    TextChange release();
    // The middle button: the caret to the point, then the platform pastes its primary selection.
    TextChange pressMiddle(double x, double y);
    bool dragging() const noexcept { return m_dragging; }

    // Scrolling: to a first line and an offset (each brought within its range), or by lines and pixels.
    TextChange scrollTo(std::size_t firstLine, double x);
    TextChange scrollBy(std::ptrdiff_t lines, double pixels);
    std::size_t firstLine() const noexcept { return m_firstLine; }
    double scrollX() const noexcept { return m_scrollX; }
    ScrollRanges scrollRanges() const;
    // The whole lines that the view shows from the first line in view, each as tall as it is drawn (a line
    // past the text's end as tall as the font).
    std::size_t pageLines() const;

    // The context menu: its commands in order (nullopt for a separator) and whether each is enabled.
    struct MenuItem {
        std::optional<TextCommand> command;
        bool enabled = false;
    };
    std::vector<MenuItem> contextMenu(bool clipboardHasText) const;

    // What to draw of area (view pixels). Lines, runs and bands lie within the view's rows that meet area;
    // a band is cut at its left and right edges, and the caret is given only where it meets it.
    PaintList paint(const ViewRect& area);
    // After painting: the widest line that it met, so that the horizontal scroll bar can reach it. The
    // range is the widest line measured of the page in view: a new page starts from its longest line, and
    // once an edit changed the line the range came from, the next paint that measures that line sets the
    // range again from it, the lines painted with it and the page's longest line, so that it may shrink.
    TextChange painted(const PaintList& list);

    // Geometry
    ViewRect caretRect();
    // Where the caret stands when it is at offset.
    ViewRect caretRect(std::size_t offset);
    // The character's box at offset, where it is drawn (a space's width at a line's end).
    ViewRect characterRect(std::size_t offset);
    std::size_t offsetAt(double x, double y);
    // Where a line's box begins, and its height: each line is as tall as the tallest ascent and descent of
    // the faces that draw it (the font's at least); lines out of view count as tall as the font.
    double lineTop(std::size_t line) const;
    double lineHeight(std::size_t line) const;

    // UTF-16 offsets as the platform's text interfaces count them.
    std::size_t unitsBefore(std::size_t offset) { return m_units.unitsBefore(store(), offset); }
    std::size_t offsetOfUnit(std::size_t units) { return m_units.offsetOf(store(), units); }
    std::size_t unitCount() { return m_units.unitCount(store()); }
    std::u16string utf16(std::size_t from, std::size_t to) { return m_units.text(store(), from, to); }
    // For assistive tools, in those units: the character (a whole grapheme cluster, or a line break) and the
    // word (as a double click selects it) that hold unit `units`, as [start, end). At or past the end: an
    // empty span at the end. Each reads a stretch around the unit.
    struct UnitSpan {
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const UnitSpan&) const = default;
    };
    UnitSpan characterAtUnit(std::size_t units);
    UnitSpan wordAtUnit(std::size_t units);

    // Input methods. What one is shown of the text: the caret's line within inputMethodReach bytes on either
    // side of the caret (on character boundaries), as UTF-16, with the caret and the anchor in its units (the
    // anchor brought within it). The same window bounds what an input method may replace.
    static constexpr std::size_t inputMethodReach = 1024;
    struct InputMethodWindow {
        std::size_t from = 0; // the window's byte offsets
        std::size_t to = 0;
        std::u16string text;
        std::size_t cursor = 0;
        std::size_t anchor = 0;
    };
    InputMethodWindow inputMethodWindow();
    // An input method's event, in the UTF-16 units that the platforms give: the selection goes; then
    // replacementLength units from replacementStart units after the caret (before it, when negative), within
    // the window and brought onto character boundaries, give way to commit; then preedit (UTF-8, empty for
    // none) shows at the caret, the input method's cursor preeditCursor units into it. A preedit changes
    // neither the text nor the undo steps. While read-only nothing is edited and no preedit shows. Throws
    // std::bad_alloc with the text kept.
    struct Composition {
        std::string commit;
        std::ptrdiff_t replacementStart = 0;
        std::size_t replacementLength = 0;
        std::string preedit;
        std::size_t preeditCursor = 0;
    };
    TextChange compose(const Composition& input);
    const std::string& preedit() const noexcept { return m_preedit; }

    // While on, each edit's change carries the text it removed.
    void recordRemovedText(bool on) noexcept { m_recordRemoved = on; }

private:
    enum class GoalRule { Forget, Keep };
    // Completes what a public input returns: the caret's place where it may have moved.
    TextChange finish(TextChange change);
    TextChange moveView(std::size_t firstLine, double x);
    TextChange moveViewBy(std::ptrdiff_t lines, double pixels);
    TextChange runCommand(TextCommand command);
    TextChange pressAt(double x, double y, std::uint64_t time, Modifier modifier, int clicks);
    TextChange setSelection(std::size_t anchor, std::size_t position);
    TextChange::Lines bandLinesOf(std::size_t anchor, std::size_t position) const noexcept;
    UnitSpan unitsOf(std::size_t from, std::size_t to);
    void setPreedit(std::string preedit, std::size_t cursor);
    double preeditCaretX() const noexcept;
    void layOutPreedit(PaintList::Line& line, double caretX, double left, double right) const;
    TextChange moveCaret(std::size_t position, CaretMove move, GoalRule goal = GoalRule::Forget);
    TextChange moveByLines(std::ptrdiff_t lines, CaretMove move);
    TextChange removeTo(std::size_t to);
    TextChange edit(std::string_view text, EditKind kind, Requester by = Requester::User);
    TextChange afterEdit();
    TextChange selectAll();
    TextChange selectLineAt(std::size_t offset);
    TextChange widenTo(double width, std::size_t line);
    void clampScroll();
    std::string_view lineBreakToType() const;
    bool selectionShown() const noexcept;
    std::size_t lastFirstLine() const;
    // A line's box in the view.
    struct Row {
        double top = 0;
        double height = 1;
        double ascent = 0;
    };
    Row rowOf(std::size_t line) const;
    // The box of line as its faces make it, wherever it stands (its top left at 0): kept, or measured.
    Row measureRow(std::size_t line) const;
    Row measureLine(std::size_t line) const;
    // The rows of the lines in view, from the first line in view down to the view's bottom (one at least).
    const std::vector<Row>& rows() const;
    // The line at y in the view (lines above the first or below the text's end brought within the text).
    std::size_t lineAtY(double y) const;
    // The first line that shows the whole of line at the view's bottom: as many lines before it as fit.
    std::size_t firstShowing(std::size_t line) const;
    double lastScrollX() const noexcept;
    double contentWidth() const noexcept;

    TextControllerRules m_rules;
    TextEditor m_editor;
    std::uint64_t m_pagesRevision = 0; // the revisions of the pages before this one
    std::unique_ptr<FontMetrics> m_metrics;
    std::unique_ptr<LineLayout> m_layout;
    Utf16Index m_units;
    double m_width = 0;
    double m_height = 0;
    std::size_t m_firstLine = 0;
    double m_scrollX = 0;
    double m_widest = 0;                // the widest line known, for the horizontal scroll bar
    std::size_t m_widestLine = 0;       // the line it was measured on
    bool m_widestEdited = false;        // an edit changed that line since: measured again when painted
    std::optional<double> m_remeasured; // that line's width, as the last paint found it
    std::size_t m_paintedWidestLine = 0;
    std::size_t m_lineCount = 1; // the lines before the last edit
    // The rows in view and the last first line, as they were for a text, font, first line and height.
    struct RowsKey {
        std::uint64_t revision = ~std::uint64_t(0);
        std::uint64_t metrics = 0;
        std::size_t first = 0;
        double height = 0;
        bool operator==(const RowsKey&) const = default;
    };
    RowsKey rowsKey() const noexcept { return {revision(), m_fonts, m_firstLine, m_height}; }
    // The heights of the lines measured lately, by line, moved with the lines by an edit.
    struct Measured {
        std::size_t line;
        double height;
        double ascent;
    };
    mutable std::vector<Measured> m_measured;
    // After an edit that put lines from `from` (as they are now) in place of those from `from` to
    // lastBefore (as they were), delta lines more.
    void moveMeasured(std::size_t from, std::ptrdiff_t lastBefore, std::ptrdiff_t delta);
    // Whether an edit (as the text is now) only put a few printable ASCII bytes between two characters.
    bool typedAscii(std::size_t at, std::size_t removed, std::size_t inserted) const;
    mutable std::vector<Row> m_rows;
    mutable RowsKey m_rowsKey;
    mutable std::size_t m_lastFirstLine = 0;
    mutable RowsKey m_lastFirstKey;
    double m_goalX = -1; // where up and down aim, kept across lines shorter than it
    Focus m_focus = Focus::Out;
    bool m_dragging = false;
    bool m_recordRemoved = false;
    // The caret's place as last computed, while the caret, the text, the view and the font stay.
    struct CaretPlace {
        std::size_t position = 0;
        std::uint64_t revision = 0;
        std::uint64_t fonts = 0;
        std::size_t firstLine = 0;
        double scrollX = 0;
        ViewRect rect;
    };
    std::optional<CaretPlace> m_caretPlace;
    std::uint64_t m_fonts = 0; // grows with every font
    // The input method's preedit, shaped as one run at x 0, and its cursor.
    std::string m_preedit;
    LineLayout::Run m_preeditRun;
    double m_preeditWidth = 0;
    std::size_t m_preeditCursor = 0;
    // The last press, for counting clicks.
    std::uint64_t m_pressTime = 0;
    double m_pressX = 0;
    double m_pressY = 0;
    int m_clicks = 0;
};
