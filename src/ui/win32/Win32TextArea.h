#pragma once
// The text area's window on Win32: a child window of its own class over the shared text controller, which
// decides what every key, click and scroll does. This window turns messages into the controller's inputs,
// draws its paint list with GDI and does what only the system can: the clipboard, the focus, the caret, the
// scroll bars, the input method's window. It answers the messages by which tools read and drive an EDIT
// control, in UTF-16 units of the text as WM_GETTEXT gives it (CR LF two units). Its jobs are files of their
// own: the key table (Win32TextAreaKeys), drawing (Win32TextAreaPaint), the font's metrics and shaping
// (Win32TextMetrics), the edit-field messages (Win32TextAreaMessages), the clipboard
// (Win32TextAreaClipboard), the input method (Win32TextAreaInputMethod) and what assistive tools read
// (Win32TextAreaAccessible).

#include "base/PageBuffer.h"
#include "text/TextController.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32TextAreaKeys.h"
#include "ui/win32/Win32TextAreaPaint.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct IAccessible;
class Win32TextMetrics;

class Win32TextArea {
public:
    // The window class of the text area.
    static constexpr const wchar_t* className = L"TMemo";

    // A visible child window of parent with the control identifier controlId, in the parent's tab order.
    // style adds WS_VSCROLL and WS_HSCROLL (a scroll bar asked for always shows, disabled while there is
    // nothing to scroll); extendedStyle WS_EX_CLIENTEDGE gives it a sunken edge. rules: the view's (the
    // double click's time and distance are the system's); background: the colour behind the text. Throws
    // std::bad_alloc when the window cannot be made.
    Win32TextArea(HWND parent, int controlId, DWORD style, const TextControllerRules& rules,
                  COLORREF background, DWORD extendedStyle = 0);
    // Destroys the window if it still stands.
    ~Win32TextArea();
    Win32TextArea(const Win32TextArea&) = delete;
    Win32TextArea& operator=(const Win32TextArea&) = delete;

    // The window; null once it is destroyed.
    HWND Handle() const { return m_window; }
    TextController& core() noexcept { return *m_view; }
    const TextController& core() const noexcept { return *m_view; }
    // Shows what changed in the controller (scroll bars, the picture, the caret, EN_CHANGE and the modified
    // flag after an edit), then does what it requests (clipboard, focus).
    void show(const TextChange& change);

    // The whole text: the page last set, with the user's edits since, line ends as they are.
    std::string text() const { return m_view->text(); }
    bool holds(std::string_view text) const { return m_view->holds(text); }
    // Takes the first length bytes of page as the whole text, as WM_SETTEXT does: the caret at the start,
    // nothing to undo, not modified. Throws std::bad_alloc with the old text kept.
    void setText(PageBuffer page, std::size_t length);
    // Draws the text in font and color. The caller owns the font and keeps it until another is set or the
    // text area is gone (it stays selected into the text area's measuring context until then).
    void setFont(HFONT font, COLORREF color);
    // The font set (null: the system font) and the text's colour.
    HFONT font() const noexcept { return m_font; }
    COLORREF textColor() const noexcept { return m_color; }
    // Whether the text was edited since the page was set or the flag was last set (EM_GETMODIFY).
    bool modified() const noexcept { return m_modified; }
    void setModified(bool modified) noexcept { m_modified = modified; }

    // The caret and the other end of the selection, as byte offsets into text().
    std::size_t caretPosition() const { return m_view->editor().position(); }
    std::size_t anchorPosition() const { return m_view->editor().anchor(); }
    // Selects from anchor to position (byte offsets, brought onto character boundaries) and scrolls the caret
    // into view.
    void select(std::size_t anchor, std::size_t position) { show(m_view->select(anchor, position)); }
    std::size_t lineCount() const { return m_view->store().lineCount(); }

private:
    struct ScrollState {
        int max = -1;
        int page = -1;
        int position = -1;
    };

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool onKey(WPARAM key);
    void onCharacter(wchar_t unit);
    void onPress(LPARAM where, WPARAM keys, int clicks);
    void onDrag(int x, int y);
    void onScroll(int bar, WPARAM request);
    void onWheel(int delta, bool horizontal);
    void showContextMenu(LPARAM where);
    // Draws area of the client area on target (through the back buffer, if buffered).
    PaintList paint(HDC target, const RECT& area, bool buffered);
    // Gives the controller metrics, and the caret their line height.
    TextChange applyMetrics(std::unique_ptr<Win32TextMetrics> metrics);
    // New metrics when the faces met need a taller line box (until the font changes).
    TextChange fitLineBox();
    // Puts the system's caret where the controller's caret is (known: where the change said it stands).
    void placeCaret(const std::optional<ViewRect>& known);
    // Marks the lines for painting again.
    void invalidateLines(const TextChange::Lines& lines);
    void updateScrollBars();
    void setScrollBar(int bar, ScrollState& shown, int max, int page, int position);
    void paste();
    void moveFocus(bool previous);

    HWND m_window = nullptr;
    int m_controlId;
    DWORD m_style;
    HFONT m_font = nullptr; // null: the system font
    COLORREF m_color;
    COLORREF m_background;
    std::unique_ptr<TextController> m_view;
    ScrollState m_vertical;
    ScrollState m_horizontal;
    bool m_modified = false;
    int m_wheelRemainder = 0;
    textAreaKeys::TypedUnits m_typed;
    Win32TextAreaPainter m_painter;
    IAccessible* m_accessible = nullptr;         // made when a tool first asks for it
    const Win32TextMetrics* m_metrics = nullptr; // the controller's
};

namespace textArea {

// A coordinate of the view as a pixel of the window; far outside the window it is kept where GDI's
// arithmetic never overflows.
int pixel(double value);
// The signed halves of a message's parameter (a point's x and y).
short lowWord(LPARAM value);
short highWord(LPARAM value);

} // namespace textArea
