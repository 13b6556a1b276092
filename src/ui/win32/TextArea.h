#pragma once
// The text area's window on Win32: a child window of its own class that draws the text itself, over the text
// core that the Linux text area shares. Setting a page costs a pass over its bytes to find the lines;
// painting costs what shows: the lines in view, and of a long line the stretch in view. The text is 8-bit
// text taken as UTF-8 (each byte that starts no character shows as U+FFFD), its line ends (LF, CR LF or a CR
// alone) as they came. It answers the messages by which tools read and drive an EDIT control, in UTF-16 units
// of the text as WM_GETTEXT gives it.

#include "base/PageBuffer.h"
#include "text/LineLayout.h"
#include "text/TextEditor.h"
#include "ui/win32/Win32.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextArea {
public:
    // The window class of the text area.
    static constexpr const wchar_t* className = L"TMemo";

    // A visible child window of parent with the control identifier controlId, in the parent's tab order.
    // style adds WS_VSCROLL and WS_HSCROLL (a scroll bar asked for always shows, disabled while there is
    // nothing to scroll); extendedStyle WS_EX_CLIENTEDGE gives it a sunken edge. hideSelection: the selection
    // shows only while the text area has the focus. readOnly: the user moves and selects but does not edit.
    // Throws std::bad_alloc when the window cannot be made.
    TextArea(HWND parent, int controlId, DWORD style, bool hideSelection, bool readOnly,
             DWORD extendedStyle = 0);
    // Destroys the window if it still stands.
    ~TextArea();
    TextArea(const TextArea&) = delete;
    TextArea& operator=(const TextArea&) = delete;

    // The window; null once it is destroyed.
    HWND Handle() const { return m_window; }

    // The whole text: the page last set, with the user's edits since, line ends as they are.
    std::string text() const;
    // Whether the text is text, byte for byte (without copying the text area's text).
    bool holds(std::string_view text) const;
    // Takes the first length bytes of page as the whole text, keeping the page's memory (uncopied): the caret
    // at the start, nothing selected, the first line and column in view, nothing to undo, not modified.
    // Throws std::bad_alloc with the old text kept.
    void setText(PageBuffer page, std::size_t length);
    // Draws the text in font and color. The caller owns the font and keeps it until another is set or the
    // text area is gone (it stays selected into the text area's measuring context until then).
    void setFont(HFONT font, COLORREF color);

    // The caret and the other end of the selection, as byte offsets into text().
    std::size_t caretPosition() const { return m_editor.position(); }
    std::size_t anchorPosition() const { return m_editor.anchor(); }
    // Selects from anchor to position (byte offsets, brought onto character boundaries) and scrolls the caret
    // into view.
    void select(std::size_t anchor, std::size_t position);
    std::size_t lineCount() const { return m_editor.store().lineCount(); }

private:
    class Metrics;
    struct UnitMark {
        std::size_t offset; // a byte offset at a character's start
        std::size_t units;  // the UTF-16 units of the text before it
    };
    struct ScrollState {
        int max = -1;
        int page = -1;
        int position = -1;
    };

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // Drawing and the view
    // Draws area of the client area on target (through the back buffer, if buffered); returns the width of
    // the widest line it drew.
    double paint(HDC target, const RECT& area, bool buffered);
    void releaseBuffer() noexcept;
    int visibleLines() const;
    int clientWidth() const;
    int originX() const; // where x 0 of a line stands in the client area
    int lineTop(std::size_t line) const;
    std::size_t offsetAtPoint(int x, int y);
    POINT caretPoint();
    void placeCaret();
    void placeCompositionWindow();
    void updateScrollBars();
    void setScrollBar(int bar, ScrollState& shown, int max, int page, int position);
    void widenTo(double width);
    void scrollTo(std::size_t firstLine, int x);
    void ensureCaretVisible();
    void redraw();
    bool selectionShown() const;
    void onScroll(int bar, WPARAM request);
    void onWheel(int delta, bool horizontal);

    // Caret, editing and the clipboard
    void moveCaret(std::size_t position, CaretMove move, bool keepGoal = false);
    void moveByLines(std::ptrdiff_t lines, CaretMove move);
    void edit(std::string_view text, EditKind kind);
    void removeTo(std::size_t to);
    void afterEdit(std::size_t editedFrom);
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    bool onKey(WPARAM key);
    void onCharacter(wchar_t unit);
    void onButtonDown(int x, int y, bool extend);
    void onDrag(int x, int y);
    void selectAll();
    void showContextMenu(LPARAM where);

    // UTF-16 offsets of the text as WM_GETTEXT gives it
    void markUnits() const;
    std::size_t unitsBefore(std::size_t offset) const;
    std::size_t offsetOfUnit(std::size_t units) const;
    std::size_t unitCount() const;
    std::size_t copyUnits(wchar_t* out, std::size_t room) const;

    HWND m_window = nullptr;
    int m_controlId;
    DWORD m_style;
    bool m_hideSelection;
    bool m_readOnly;
    HFONT m_font = nullptr; // null: the system font
    COLORREF m_color;
    TextEditor m_editor;
    std::unique_ptr<Metrics> m_metrics;
    std::unique_ptr<LineLayout> m_layout;
    std::size_t m_firstLine = 0; // the line at the top of the view
    int m_scrollX = 0;           // how far the view is scrolled to the right, in pixels
    double m_widest = 0;         // the widest line known, for the horizontal scroll bar
    double m_goalX = -1;         // where up and down aim, kept across lines shorter than it
    ScrollState m_vertical;
    ScrollState m_horizontal;
    bool m_modified = false;
    bool m_focused = false;
    bool m_selecting = false; // a drag with the left button is going on
    DWORD m_doubleClickTime = 0;
    POINT m_doubleClickPoint{};
    bool m_tripleClickArmed = false;
    int m_wheelRemainder = 0;
    wchar_t m_highSurrogate = 0; // the first half of a character typed in two WM_CHAR messages
    HDC m_buffer = nullptr;      // the picture of the client area, drawn before it is shown
    HBITMAP m_bufferBitmap = nullptr;
    HGDIOBJ m_bufferPrevious = nullptr;
    SIZE m_bufferSize{};
    mutable std::vector<UnitMark> m_unitMarks;
    mutable std::string m_walkScratch; // a stretch of the text that spans pieces, while it is walked
    mutable std::size_t m_units = 0;
    mutable std::uint64_t m_unitsRevision = ~std::uint64_t(0);
};
