/*
 * Turns window messages into calls on a shared text controller and reflects each resulting
 * TextChange on screen, all through show(). A message first goes to textAreaMessages::answer, then
 * to the switch in handle, then to an onX helper that calls the controller. show() then updates
 * the scroll bars and the invalid region, moves the system caret, tells accessibility tools, sends
 * EN_CHANGE and finally carries out whatever the change requests. m_metrics must always point at
 * the metrics the controller currently owns, and applyMetrics is the one place that swaps them.
 * The constructor builds the controller before creating the window, because WM_NCCREATE already
 * stores `this` and sets m_window.
 */
#include "ui/win32/Win32TextArea.h"

#include "ui/TApplication.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32TextAreaAccessible.h"
#include "ui/win32/Win32TextAreaClipboard.h"
#include "ui/win32/Win32TextAreaInputMethod.h"
#include "ui/win32/Win32TextAreaMessages.h"
#include "ui/win32/Win32TextMetrics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

namespace {

using C = TextCommand;
using textArea::highWord;
using textArea::lowWord;
using textArea::pixel;

// The context menu's texts, as an EDIT control's.
constexpr struct {
    // The label's & marks the letter underlined as the item's keyboard mnemonic.
    TextCommand command;
    const wchar_t* label;
} menuLabels[] = {
    {C::Undo, L"&Undo"},
    {C::Redo, L"&Redo"},
    {C::Cut, L"Cu&t"},
    {C::Copy, L"&Copy"},
    {C::Paste, L"&Paste"},
    {C::DeleteSelection, L"&Delete"},
    {C::SelectAll, L"Select &All"},
};

// While a drag with the button held goes on outside the window, the view follows the pointer this often.
constexpr UINT_PTR dragTimer = 1;
// SetTimer takes milliseconds, so the view steps towards the pointer about 20 times a second.
constexpr UINT dragInterval = 50;

// Scroll bars take int, so a count past INT_MAX is clamped rather than wrapped: 3,000,000,000
// becomes INT_MAX.
int toInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

// The distance is half of the larger side of the system's double-click rectangle, because that
// rectangle is centred on the first click: a 4 by 8 rectangle gives 4.0.
TextControllerRules withSystemClicks(TextControllerRules rules) {
    rules.doubleClickTime = GetDoubleClickTime();
    rules.doubleClickDistance =
        std::max(GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK)) / 2.0;
    return rules;
}

} // namespace

namespace textArea {

// Where a coordinate is kept when it lies far outside the window, so that GDI's arithmetic never overflows.
constexpr double farAway = 1 << 20;

// The value is clamped to ±1048576 and then rounded half away from zero: 2.5 gives 3, and -5e9
// gives -1048576.
int pixel(double value) {
    return static_cast<int>(std::lround(std::clamp(value, -farAway, farAway)));
}

// Going through short keeps the sign, so a point left of or above the window (or on a monitor at
// negative coordinates) reads as negative: a low word of 0xFFFF gives -1.
short lowWord(LPARAM value) {
    return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(value)));
}

short highWord(LPARAM value) {
    return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(value)));
}

} // namespace textArea

// m_style keeps only the scroll bar bits, which updateScrollBars checks; the controller starts
// with the metrics of the system font (a null HFONT).
Win32TextArea::Win32TextArea(HWND parent, int controlId, DWORD style, const TextControllerRules& rules,
                             COLORREF background, DWORD extendedStyle)
    : m_controlId(controlId), m_style(style & (WS_VSCROLL | WS_HSCROLL)),
      m_color(GetSysColor(COLOR_WINDOWTEXT)), m_background(background),
      m_view(std::make_unique<TextController>(withSystemClicks(rules), Win32TextMetrics::make(nullptr))) {
    // This cast holds because make returned a Win32TextMetrics, which the controller now owns; the
    // raw pointer stays valid until applyMetrics replaces it.
    m_metrics = static_cast<const Win32TextMetrics*>(&m_view->metrics());
    // A function-local static is initialised only once, even across threads. If registration fails
    // it stays 0, and every later constructor throws too.
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // No CS_HREDRAW or CS_VREDRAW: a new size draws only what it uncovers.
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &Win32TextArea::windowProcedure;
        windowClass.hInstance = win32::instance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        windowClass.lpszClassName = className;
        return RegisterClassExW(&windowClass);
    }();
    if (registered == 0) {
        throw std::bad_alloc();
    }
    // For a child window the HMENU argument carries the control identifier. `this` travels in
    // lpCreateParams, and windowProcedure stores it and sets m_window while this call is still
    // running.
    CreateWindowExW(extendedStyle, className, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0,
                    parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), win32::instance(),
                    this);
    // m_window is still null only if WM_NCCREATE never reached the procedure, or if the window was
    // destroyed during creation.
    if (m_window == nullptr) {
        throw std::bad_alloc();
    }
    // ScrollState starts at -1, so this first call always writes both scroll bars.
    updateScrollBars();
}

Win32TextArea::~Win32TextArea() {
    if (m_window != nullptr) {
        // DestroyWindow sends WM_NCDESTROY. That message nulls m_window, ends the controller's
        // focus and disconnects the accessible object before the members go away.
        DestroyWindow(m_window);
    }
    m_painter.release();
}

void Win32TextArea::setText(PageBuffer page, std::size_t length) {
    // A length at or past the page's size keeps the whole page; a 10-byte page with length 4 keeps
    // the first 4 bytes.
    if (length < page.size()) {
        page.truncate(length);
        page.finish();
    }
    show(m_view->setPage(std::move(page)));
}

void Win32TextArea::setFont(HFONT font, COLORREF color) {
    m_font = font;
    m_color = color;
    // The font is stored before the metrics are made from it, so font() already answers the new
    // font while show runs.
    show(applyMetrics(Win32TextMetrics::make(font)));
}

TextChange Win32TextArea::applyMetrics(std::unique_ptr<Win32TextMetrics> metrics) {
    // The pointer is taken before the move, because ownership passes to the controller.
    const Win32TextMetrics* made = metrics.get();
    TextChange change = m_view->setMetrics(std::move(metrics));
    m_metrics = made;
    // Runs the painter cached were measured with the old metrics.
    m_painter.forgetRuns();
    // The system caret exists only between WM_SETFOCUS and WM_KILLFOCUS, so it is recreated only
    // while focused.
    if (m_view->focused()) {
        // The caret takes the new line height.
        DestroyCaret();
        CreateCaret(m_window, nullptr, static_cast<int>(TextController::caretWidth),
                    static_cast<int>(m_view->metrics().lineHeight()));
        ShowCaret(m_window);
    }
    return change;
}

TextChange Win32TextArea::fitLineBox() {
    // Lines as tall as every face that they are drawn with, so that none runs into the next. Measuring for
    // the new metrics may meet another face: a few rounds.
    TextChange change;
    // Each round grows the line box to the reach measured so far. The loop stops as soon as the
    // box holds the reach, and after 4 rounds at most; the changes from every round are merged
    // with |=.
    for (int round = 0; round < 4 && !m_metrics->lineBox().holds(m_metrics->reach()); ++round) {
        change |= applyMetrics(m_metrics->grown());
    }
    return change;
}

void Win32TextArea::show(const TextChange& given) {
    // The window is null after WM_NCDESTROY, and also during WM_NCCREATE handling in the
    // constructor.
    if (m_window == nullptr) {
        return;
    }
    TextChange change = given;
    if (!m_metrics->lineBox().holds(m_metrics->reach())) {
        change |= fitLineBox();
        // Clearing the known caret rectangle makes placeCaret ask the controller for one measured
        // in the grown lines.
        change.caret.reset(); // the lines have grown: the caret is placed again
    }
    // Loading a new page changes the text without counting as an edit; it clears the modified flag
    // and any units half typed.
    const bool edited = change.text && !change.newPage;
    if (change.newPage) {
        m_modified = false;
        m_typed.reset();
    }
    // This only ever sets the flag; it is cleared only by a new page or by setModified.
    m_modified |= edited;
    if (change.scrollRanges || change.view) {
        updateScrollBars();
    }
    if (change.repaint == TextChange::Repaint::All) {
        // When bandLines is given, just those lines are invalidated, clipped to the client area by
        // invalidateLines.
        if (change.bandLines) {
            invalidateLines(*change.bandLines); // the selection alone changed (the caret draws itself)
        } else {
            InvalidateRect(m_window, nullptr, FALSE);
        }
    }
    if (change.any()) {
        placeCaret(change.caret);
    }
    if (change.text) {
        textAccessibility::valueChanged(m_accessible, m_window, change);
    }
    if (change.selection || change.text) {
        textAccessibility::selectionChanged(m_window);
    }
    // The parent hears EN_CHANGE synchronously, after the scroll bars, the invalid region and the
    // caret already show the edit.
    if (edited) {
        SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(m_controlId, EN_CHANGE),
                     reinterpret_cast<LPARAM>(m_window));
    }
    // Requests run last, so the clipboard and focus moves see the state that was just shown.
    switch (change.request) {
    case TextChange::Request::Copy:
        return textAreaClipboard::copy(m_window, change.copied);
    case TextChange::Request::Paste:
        return paste();
    case TextChange::Request::FocusNext:
        return moveFocus(false);
    case TextChange::Request::FocusPrevious:
        return moveFocus(true);
    case TextChange::Request::PastePrimary: // Windows has no primary selection
    case TextChange::Request::None:
        return;
    }
}

// The window procedure
// --------------------------------------------------------------------------------------------------

LRESULT CALLBACK Win32TextArea::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the CREATESTRUCT. Messages that arrive before it find no pointer in
    // GWLP_USERDATA and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* created = static_cast<Win32TextArea*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* area = reinterpret_cast<Win32TextArea*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (area == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return area->handle(message, wParam, lParam);
    } catch (...) {
        // No failure crosses the window system.
        if (Application != nullptr) {
            // Application may be null, and then the failure is simply swallowed.
            Application->HandleException();
        }
        // 0 is returned whatever the message was.
        return 0;
    }
}

LRESULT Win32TextArea::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages answered here never reach the switch below.
    if (const std::optional<LRESULT> answer = textAreaMessages::answer(*this, message, wParam, lParam)) {
        return *answer;
    }
    TextController& view = *m_view;
    switch (message) {
    case WM_NCDESTROY: {
        HWND window = m_window;
        // m_window is nulled first, so show and updateScrollBars called from setFocus(Out) return
        // early. Clearing GWLP_USERDATA sends any later message to DefWindowProcW; the saved
        // handle is still needed for that final call.
        m_window = nullptr;
        view.setFocus(TextController::Focus::Out);
        textAccessibility::disconnect(m_accessible);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_ERASEBKGND:
        return 1; // the painting fills every pixel
    case WM_PAINT: {
        // The painter validates the update region itself, so this branch never calls BeginPaint.
        const PaintList list = m_painter.paintUpdate(m_window, view, *m_metrics, m_color, m_background);
        // Scroll bar changes wait until the painting is over.
        show(view.painted(list));
        return 0;
    }
    // Drawing goes straight into the caller's DC, not through the back buffer. If a face taller
    // than the lines was met, the lines are refitted and the whole client area is drawn again.
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(m_window, &client);
        paint(reinterpret_cast<HDC>(wParam), client, false);
        if (!m_metrics->lineBox().holds(m_metrics->reach())) {
            // Drawn with a face taller than the lines: again in lines that hold it.
            show(fitLineBox());
            paint(reinterpret_cast<HDC>(wParam), client, false);
        }
        return 0;
    }
    case WM_SIZE:
        // Sizes are never negative, so the unsigned halves are right here.
        show(view.resize(LOWORD(lParam), HIWORD(lParam)));
        return 0;
    case WM_SETFOCUS:
        // The controller learns of the focus first, so placeCaret's focused() check passes once
        // the caret exists.
        show(view.setFocus(TextController::Focus::In));
        CreateCaret(m_window, nullptr, static_cast<int>(TextController::caretWidth),
                    static_cast<int>(view.metrics().lineHeight()));
        placeCaret(std::nullopt);
        ShowCaret(m_window);
        // The system itself tells tools of the focus (EVENT_OBJECT_FOCUS), as it does for every window.
        return 0;
    case WM_KILLFOCUS:
        show(view.setFocus(TextController::Focus::Out));
        DestroyCaret();
        return 0;
    case WM_GETDLGCODE:
        // The dialog manager passes arrows and characters on to this control; it passes Tab only
        // when the rules want tabs, and otherwise keeps Tab for moving the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL | (view.rules().wantTabs ? DLGC_WANTTAB : 0);
    case WM_KEYDOWN:
        if (onKey(wParam)) {
            return 0;
        }
        break;
    case WM_CHAR:
        onCharacter(static_cast<wchar_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A double click is counted as a press with two clicks; the controller's own timing may
        // still count higher.
        onPress(lParam, wParam, message == WM_LBUTTONDBLCLK ? 2 : 1);
        return 0;
    case WM_MOUSEMOVE:
        // MK_LBUTTON is checked too, because a release lost outside the window would otherwise
        // leave a stale drag running.
        if (view.dragging() && (wParam & MK_LBUTTON) != 0) {
            onDrag(lowWord(lParam), highWord(lParam));
        }
        return 0;
    case WM_TIMER:
        // When the drag has ended, or the cursor cannot be read, the timer stops itself.
        if (wParam == dragTimer) {
            POINT pointer{};
            if (view.dragging() && GetCursorPos(&pointer) && ScreenToClient(m_window, &pointer)) {
                onDrag(pointer.x, pointer.y);
            } else {
                KillTimer(m_window, dragTimer);
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (view.dragging()) {
            show(view.release());
            KillTimer(m_window, dragTimer);
            ReleaseCapture();
        }
        return 0;
    // Another window took the capture, so the drag ends without a button-up.
    case WM_CAPTURECHANGED:
        show(view.release());
        KillTimer(m_window, dragTimer);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // The delta is signed, and 120 (WHEEL_DELTA) makes one notch.
        onWheel(GET_WHEEL_DELTA_WPARAM(wParam), message == WM_MOUSEHWHEEL);
        return 0;
    case WM_VSCROLL:
        onScroll(SB_VERT, wParam);
        return 0;
    case WM_HSCROLL:
        onScroll(SB_HORZ, wParam);
        return 0;
    case WM_CONTEXTMENU:
        showContextMenu(lParam);
        return 0;
    case WM_GETOBJECT:
        return textAccessibility::answer(*this, m_accessible, wParam, lParam);
    case WM_IME_SETCONTEXT:
        // What is composed stands in the line, not in the system's composition window.
        lParam &= ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW);
        // The modified lParam is what DefWindowProcW receives.
        break;
    case WM_IME_STARTCOMPOSITION:
        textAreaInputMethod::placeCompositionWindow(m_window, view);
        return 0;
    case WM_IME_COMPOSITION:
        if (const std::optional<TextChange> change = textAreaInputMethod::compose(m_window, view, lParam)) {
            show(*change);
            textAreaInputMethod::placeCompositionWindow(m_window, view);
            return 0;
        }
        // If compose gives nothing, DefWindowProcW handles the message.
        break;
    case WM_IME_ENDCOMPOSITION:
        show(textAreaInputMethod::endComposition(view));
        // The message also falls through to DefWindowProcW.
        break;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

// Input
// ------------------------------------------------------------------------------------------------------------

bool Win32TextArea::onKey(WPARAM key) {
    // GetKeyState is negative while a key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // With Alt held the key is left unhandled, so menu accelerators still reach DefWindowProcW.
    if (GetKeyState(VK_MENU) < 0) {
        return false;
    }
    if (const std::optional<TextCommand> command =
            textAreaKeys::commandOf(static_cast<UINT>(key), shift, control)) {
        show(m_view->run(*command));
        return true;
    }
    return false;
}

void Win32TextArea::onCharacter(wchar_t unit) {
    // A unit may yield a command, some text, or nothing yet.
    const textAreaKeys::Typed typed = m_typed.take(unit);
    if (typed.command) {
        show(m_view->run(*typed.command));
    } else if (!typed.text.empty()) {
        show(m_view->type(typed.text));
    }
}

void Win32TextArea::onPress(LPARAM where, WPARAM keys, int clicks) {
    if (!m_view->focused()) {
        SetFocus(m_window);
    }
    // The message's own time, not the current time, is compared against rules.doubleClickTime.
    const auto time = static_cast<DWORD>(GetMessageTime());
    show(m_view->press(
        lowWord(where), highWord(where), time,
        (keys & MK_SHIFT) != 0 ? TextController::Modifier::Shift : TextController::Modifier::None, clicks));
    // Capture is taken only when the controller began a drag, so moves and the release arrive even
    // outside the window.
    if (m_view->dragging()) {
        SetCapture(m_window);
    }
}

void Win32TextArea::onDrag(int x, int y) {
    show(m_view->drag(x, y));
    // Held outside the window, the pointer keeps scrolling the view towards it.
    RECT client{};
    GetClientRect(m_window, &client);
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) {
        // SetTimer with the same identifier resets the existing timer, so repeated calls while
        // outside never stack timers.
        SetTimer(m_window, dragTimer, dragInterval, nullptr);
    } else {
        KillTimer(m_window, dragTimer);
    }
}

void Win32TextArea::onScroll(int bar, WPARAM request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(m_window, bar, &info);
    // A negative track position is clamped to 0 before the unsigned cast.
    const auto track = static_cast<std::size_t>(std::max(0, info.nTrackPos));
    const ScrollRanges ranges = m_view->scrollRanges();
    const auto page = static_cast<std::ptrdiff_t>(ranges.pageLines);
    TextController& view = *m_view;
    if (bar == SB_VERT) {
        switch (LOWORD(request)) {
        case SB_LINEUP:
            return show(view.scrollBy(-1, 0));
        case SB_LINEDOWN:
            return show(view.scrollBy(1, 0));
        case SB_PAGEUP:
            return show(view.scrollBy(-page, 0));
        case SB_PAGEDOWN:
            return show(view.scrollBy(page, 0));
        case SB_TOP:
            // Jumping to the top or bottom keeps the horizontal scroll.
            return show(view.scrollTo(0, ranges.scrollX));
        case SB_BOTTOM:
            return show(view.scrollTo(ranges.lastFirstLine, ranges.scrollX));
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            return show(view.scrollTo(track, ranges.scrollX));
        default:
            return;
        }
    }
    switch (LOWORD(request)) {
    case SB_LINELEFT:
        return show(view.scrollBy(0, -TextController::horizontalStep));
    case SB_LINERIGHT:
        return show(view.scrollBy(0, TextController::horizontalStep));
    case SB_PAGELEFT:
        // A horizontal page is one view width in pixels.
        return show(view.scrollBy(0, -ranges.viewWidth));
    case SB_PAGERIGHT:
        return show(view.scrollBy(0, ranges.viewWidth));
    case SB_LEFT:
        return show(view.scrollTo(ranges.firstLine, 0));
    case SB_RIGHT:
        return show(view.scrollTo(ranges.firstLine, ranges.lastScrollX));
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return show(view.scrollTo(ranges.firstLine, static_cast<double>(track)));
    default:
        return;
    }
}

void Win32TextArea::onWheel(int delta, bool horizontal) {
    // Partial deltas from fine wheels add up: three deltas of 40 make one notch. Division
    // truncates towards zero, so -130 gives -1 notch and leaves -10.
    m_wheelRemainder += delta;
    const int notches = m_wheelRemainder / WHEEL_DELTA;
    m_wheelRemainder -= notches * WHEEL_DELTA;
    if (notches == 0) {
        return;
    }
    if (horizontal) {
        // A turn to the right shows what lies to the right.
        show(m_view->scrollBy(0, notches * TextController::horizontalStep));
        return;
    }
    // If the query fails, the value stays at 3. WHEEL_PAGESCROLL means a page per notch, and other
    // values are capped at 1000 lines.
    UINT perNotch = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
    const auto lines = static_cast<std::ptrdiff_t>(
        perNotch == WHEEL_PAGESCROLL ? m_view->pageLines() : std::min<UINT>(perNotch, 1000));
    // A positive delta means a turn away from the user, which scrolls up; one notch of +120 at 3
    // lines a notch gives scrollBy(-3, 0).
    show(m_view->scrollBy(-notches * lines, 0));
}

void Win32TextArea::showContextMenu(LPARAM where) {
    POINT point{lowWord(where), highWord(where)};
    // A menu opened from the keyboard arrives with both coordinates -1.
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: below the caret.
        const ViewRect caret = m_view->caretRect();
        // The point is in client coordinates until ClientToScreen converts it for TrackPopupMenu.
        point = {pixel(caret.x), pixel(caret.y + caret.height)};
        ClientToScreen(m_window, &point);
    }
    if (!m_view->focused()) {
        SetFocus(m_window);
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        throw std::bad_alloc();
    }
    // The guard destroys the menu on every exit, including an exception from the loop.
    struct Menu {
        HMENU handle;
        ~Menu() { DestroyMenu(handle); }
    } const owned{menu};
    for (const TextController::MenuItem& item : m_view->contextMenu(textAreaClipboard::holdsText())) {
        const auto label = std::find_if(std::begin(menuLabels), std::end(menuLabels), [&](const auto& l) {
            return item.command && l.command == *item.command;
        });
        // An item without a command, or with one missing from menuLabels, becomes a separator.
        if (label == std::end(menuLabels)) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            // An item's identifier is its command's number and one (0 is no choice).
            AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                        static_cast<UINT_PTR>(label->command) + 1, label->label);
        }
    }
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen identifier instead of posting
    // WM_COMMAND; it returns 0 when the menu is dismissed.
    const auto chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                         point.x, point.y, 0, m_window, nullptr));
    if (chosen != 0) {
        // Subtracting 1 undoes the +1 given to each identifier.
        show(m_view->run(static_cast<TextCommand>(chosen - 1)));
    }
}

// What only the system has
// ------------------------------------------------------------------------------------------------------------

void Win32TextArea::paste() {
    // Without text on the clipboard nothing happens.
    if (const std::optional<std::string> text = textAreaClipboard::text(m_window)) {
        show(m_view->paste(*text));
    }
}

void Win32TextArea::moveFocus(bool previous) {
    // To the parent's next (or previous) control, if there is another.
    if (HWND next = GetNextDlgTabItem(GetParent(m_window), m_window, previous);
        next != nullptr && next != m_window) {
        SetFocus(next);
    }
}

void Win32TextArea::placeCaret(const std::optional<ViewRect>& known) {
    // Only a focused window owns a system caret to move.
    if (m_view->focused()) {
        const ViewRect caret = known ? *known : m_view->caretRect();
        SetCaretPos(pixel(caret.x), pixel(caret.y));
    }
}

void Win32TextArea::invalidateLines(const TextChange::Lines& lines) {
    RECT client{};
    GetClientRect(m_window, &client);
    // floor on the top and ceil on the bottom cover lines that start or end inside a pixel.
    const int top = pixel(std::floor(m_view->lineTop(lines.first)));
    const int bottom = pixel(std::ceil(m_view->lineTop(lines.last) + m_view->lineHeight(lines.last)));
    const RECT touched{client.left, std::max<LONG>(client.top, top), client.right,
                       std::min<LONG>(client.bottom, bottom)};
    // The range is empty when every line is scrolled out of the client area.
    if (touched.top < touched.bottom) {
        InvalidateRect(m_window, &touched, FALSE);
    }
}

void Win32TextArea::setScrollBar(int bar, ScrollState& shown, int max, int page, int position) {
    // Comparing with the values last written skips needless redraws.
    if (shown.max == max && shown.page == page && shown.position == position) {
        return; // a scroll bar set again draws itself again
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // A scroll bar asked for stays in place, disabled while there is nothing to scroll.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = max;
    info.nPage = static_cast<UINT>(page);
    info.nPos = position;
    SetScrollInfo(m_window, bar, &info, TRUE);
    // The cache is written only after SetScrollInfo, so the next call compares against what the
    // bar really shows.
    shown = {max, page, position};
}

void Win32TextArea::updateScrollBars() {
    if (m_window == nullptr) {
        return;
    }
    const ScrollRanges ranges = m_view->scrollRanges();
    if ((m_style & WS_VSCROLL) != 0) {
        // The range is in lines: 100 lines with 20 on a page give max 99 and a page of 20, so the
        // thumb's position runs from 0 to 80.
        setScrollBar(SB_VERT, m_vertical, toInt(ranges.lineCount - 1), toInt(ranges.pageLines),
                     toInt(ranges.firstLine));
    }
    if ((m_style & WS_HSCROLL) != 0) {
        // The range is in pixels, and the page is kept at 1 or more even when the view has no
        // width.
        setScrollBar(SB_HORZ, m_horizontal, static_cast<int>(ranges.contentWidth) - 1,
                     std::max(1, static_cast<int>(ranges.viewWidth)), static_cast<int>(ranges.scrollX));
    }
}

PaintList Win32TextArea::paint(HDC target, const RECT& area, bool buffered) {
    return m_painter.paint(m_window, target, area, buffered, *m_view, *m_metrics, m_color, m_background);
}
