#pragma once
// The text area without a window: the text with its caret, selection and undo, the view onto it (the first
// line in view, the horizontal offset, the widest line known, the column that up and down aim at), and what
// a command, a typed text, a press of the mouse or a scroll does to them. Each input returns what changed, so
// that the platform shows it afterwards; nothing here calls out. What is to be drawn is given as data: the
// runs of each line in view, the selection bands, the caret.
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
struct TextViewRules {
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

    // The rules of each platform's text area.
    static TextViewRules forLinux();
    static TextViewRules forWindows();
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
    Request request = Request::None;
    std::string copied; // with Request::Copy: the text for the clipboard
    // An edit, for assistive tools: from `editAt`, editRemoved bytes gave way to editInserted bytes. The
    // removed text is given only while TextView::recordRemovedText() is on.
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
        std::vector<LineLayout::Run> runs; // left to right, each run's x in view pixels
        std::vector<ViewRect> bands;       // the selection on this line as it shows, left to right
    };
    std::vector<Line> lines;
    double lineHeight = 1;
    double widest = 0;             // the widest of the lines painted, as far as it is known
    std::optional<ViewRect> caret; // while the text area has the focus and the caret's line is painted
    bool active = false;           // the text area has the focus (the selection's colours)
};

class TextView {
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

    // metrics: the font's; the view keeps it. Throws std::bad_alloc.
    TextView(const TextViewRules& rules, std::unique_ptr<FontMetrics> metrics);

    const TextViewRules& rules() const noexcept { return m_rules; }
    void setReadOnly(bool readOnly) noexcept { m_rules.readOnly = readOnly; }
    const TextEditor& editor() const noexcept { return m_editor; }
    const TextStore& store() const noexcept { return m_editor.store(); }
    const FontMetrics& metrics() const noexcept { return *m_metrics; }
    // The lines' layout as the view keeps it, marks moved by every edit (a test compares it with a fresh
    // one).
    LineLayout& layout() noexcept { return *m_layout; }
    std::string text() const { return m_editor.store().text(); }
    // Grows with every change of the text, a new page's included.
    std::uint64_t revision() const noexcept { return m_pagesRevision + m_editor.revision(); }
    bool holds(std::string_view text) const noexcept { return m_editor.store() == text; }

    // A new page: the caret at the start, nothing selected or to undo, the first line and column in view.
    // Throws std::bad_alloc with the old text kept.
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
    // Replaces from..to (byte offsets) with text, as an assistive tool or an input method asks.
    TextChange replace(std::size_t from, std::size_t to, std::string_view text);
    // Selects from anchor to position (brought onto boundaries) and brings the caret into view.
    TextChange select(std::size_t anchor, std::size_t position);
    // As select(), with the view left where it is (an edit field's EM_SETSEL).
    TextChange selectKeepingView(std::size_t anchor, std::size_t position);
    TextChange ensureCaretVisible();
    // Leaves nothing to undo or redo.
    void forgetUndo() noexcept { m_editor.forgetUndo(); }

    // The mouse. time: milliseconds of a clock that only goes forward. clicks: what the toolkit itself
    // counted (2 for its double click), or 1; the view counts clicks itself from time and distance and takes
    // the larger.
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
    std::size_t pageLines() const noexcept;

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
    ViewRect caretRect() { return caretRect(m_editor.position()); }
    // Where the caret stands when it is at offset.
    ViewRect caretRect(std::size_t offset);
    // The character's box at offset, where it is drawn (a space's width at a line's end).
    ViewRect characterRect(std::size_t offset);
    std::size_t offsetAt(double x, double y);
    double lineTop(std::size_t line) const noexcept;

    // UTF-16 offsets as the platform's text interfaces count them.
    std::size_t unitsBefore(std::size_t offset) { return m_units.unitsBefore(store(), offset); }
    std::size_t offsetOfUnit(std::size_t units) { return m_units.offsetOf(store(), units); }
    std::size_t unitCount() { return m_units.unitCount(store()); }
    std::u16string utf16(std::size_t from, std::size_t to) { return m_units.text(store(), from, to); }

    // While on, each edit's change carries the text it removed.
    void recordRemovedText(bool on) noexcept { m_recordRemoved = on; }

private:
    enum class GoalRule { Forget, Keep };
    TextChange moveCaret(std::size_t position, CaretMove move, GoalRule goal = GoalRule::Forget);
    TextChange moveByLines(std::ptrdiff_t lines, CaretMove move);
    TextChange removeTo(std::size_t to);
    TextChange edit(std::string_view text, EditKind kind);
    TextChange afterEdit();
    TextChange selectAll();
    TextChange selectLineAt(std::size_t offset);
    TextChange widenTo(double width, std::size_t line);
    void clampScroll() noexcept;
    std::string_view lineBreakToType() const;
    bool selectionShown() const noexcept;
    std::size_t lastFirstLine() const noexcept;
    double lastScrollX() const noexcept;
    double contentWidth() const noexcept;

    TextViewRules m_rules;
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
    double m_goalX = -1;         // where up and down aim, kept across lines shorter than it
    Focus m_focus = Focus::Out;
    bool m_dragging = false;
    bool m_recordRemoved = false;
    // The last press, for counting clicks.
    std::uint64_t m_pressTime = 0;
    double m_pressX = 0;
    double m_pressY = 0;
    int m_clicks = 0;
};
