#include "ui/win32/TextArea.h"

#include "text/Utf8.h"
#include "ui/TApplication.h"
#include "ui/win32/TextAreaAccessible.h"
#include "ui/win32/TextShaping.h"
#include "ui/win32/Win32.h"

#include <imm.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using C = TextCommand;

// The keys and what they ask of the view: alone, with Shift, with Ctrl, with Ctrl and Shift. Ctrl with Alt is
// AltGr, which types: no column has it.
constexpr std::optional<TextCommand> no;
constexpr struct KeyBinding {
    UINT key;
    std::optional<TextCommand> plain, shift, control, controlShift;
} keyTable[] = {
    {VK_LEFT, C::PreviousCharacter, C::SelectPreviousCharacter, C::PreviousWord, C::SelectPreviousWord},
    {VK_RIGHT, C::NextCharacter, C::SelectNextCharacter, C::NextWord, C::SelectNextWord},
    {VK_UP, C::PreviousLine, C::SelectPreviousLine, C::PreviousLine, C::SelectPreviousLine},
    {VK_DOWN, C::NextLine, C::SelectNextLine, C::NextLine, C::SelectNextLine},
    {VK_PRIOR, C::PreviousPage, C::SelectPreviousPage, C::PreviousPage, C::SelectPreviousPage},
    {VK_NEXT, C::NextPage, C::SelectNextPage, C::NextPage, C::SelectNextPage},
    {VK_HOME, C::LineStart, C::SelectLineStart, C::DocumentStart, C::SelectDocumentStart},
    {VK_END, C::LineEnd, C::SelectLineEnd, C::DocumentEnd, C::SelectDocumentEnd},
    {VK_DELETE, C::DeleteNextCharacter, C::Cut, C::DeleteNextWord, C::DeleteNextWord},
    {VK_INSERT, no, C::Paste, C::Copy, no},
    {VK_TAB, C::InsertTab, C::FocusPrevious, no, no},
    {'A', no, no, C::SelectAll, no},
    {'C', no, no, C::Copy, no},
    {'X', no, no, C::Cut, no},
    {'V', no, no, C::Paste, no},
    {'Z', no, no, C::Undo, C::Redo},
    {'Y', no, no, C::Redo, no},
};

// The characters that Enter, Backspace and Ctrl+Backspace type, and what they ask instead of being typed.
constexpr struct {
    wchar_t unit;
    TextCommand command;
} typedCommands[] = {
    {L'\r', C::InsertLineBreak},
    {L'\n', C::InsertLineBreak}, // Ctrl+Enter
    {L'\b', C::DeletePreviousCharacter},
    {0x7F, C::DeletePreviousWord},
};

// The context menu's texts, as an EDIT control's.
constexpr struct {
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

// The edit-field messages that are commands of the view.
constexpr struct {
    UINT message;
    TextCommand command;
} messageCommands[] = {
    {WM_COPY, C::Copy},
    {WM_CUT, C::Cut},
    {WM_PASTE, C::Paste},
    {WM_CLEAR, C::DeleteSelection},
};

// EM_GETLIMITTEXT's answer: the text has no limit of its own.
constexpr LRESULT noLimit = 0x7FFFFFFE;
// While a drag with the button held goes on outside the window, the view follows the pointer this often.
constexpr UINT_PTR dragTimer = 1;
constexpr UINT dragInterval = 50;
// Where a coordinate is kept when it lies far outside the window, so that GDI's arithmetic never overflows.
constexpr double farAway = 1 << 20;

int pixel(double value) {
    return static_cast<int>(std::lround(std::clamp(value, -farAway, farAway)));
}

int toInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

short lowWord(LPARAM value) {
    return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(value)));
}

short highWord(LPARAM value) {
    return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(value)));
}

// The clipboard, open while it lives.
class ClipboardAccess {
public:
    explicit ClipboardAccess(HWND owner) : m_open(OpenClipboard(owner) != 0) {}
    ~ClipboardAccess() {
        if (m_open) {
            CloseClipboard();
        }
    }
    ClipboardAccess(const ClipboardAccess&) = delete;
    ClipboardAccess& operator=(const ClipboardAccess&) = delete;
    bool isOpen() const { return m_open; }

private:
    bool m_open;
};

// A painting of the window, ended however it ends: a window left unpainted would be asked again at once.
struct Painting {
    explicit Painting(HWND window) : window(window), context(BeginPaint(window, &area)) {}
    ~Painting() { EndPaint(window, &area); }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    HWND window;
    PAINTSTRUCT area{};
    HDC context;
};

// A device context's objects and settings, put back when it goes.
struct SavedState {
    explicit SavedState(HDC context) : context(context), saved(SaveDC(context)) {}
    ~SavedState() { RestoreDC(context, saved); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
    HDC context;
    int saved;
};

// Global memory, locked while it lives.
class LockedMemory {
public:
    explicit LockedMemory(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
    ~LockedMemory() {
        if (m_data != nullptr) {
            GlobalUnlock(m_memory);
        }
    }
    LockedMemory(const LockedMemory&) = delete;
    LockedMemory& operator=(const LockedMemory&) = delete;
    void* data() const { return m_data; }

private:
    HGLOBAL m_memory;
    void* m_data;
};

// The input method functions, looked up once: imm32 is part of every Windows, and the candidate window's
// place is all that is asked of it.
struct InputMethod {
    HIMC(WINAPI* getContext)(HWND) = nullptr;
    BOOL(WINAPI* releaseContext)(HWND, HIMC) = nullptr;
    BOOL(WINAPI* setCompositionWindow)(HIMC, COMPOSITIONFORM*) = nullptr;
};

const InputMethod& inputMethod() {
    static const InputMethod functions = [] {
        InputMethod found;
        HMODULE module = LoadLibraryW(L"imm32.dll");
        const auto take = [module](auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(module, symbol)));
        };
        if (module != nullptr) {
            take(found.getContext, "ImmGetContext");
            take(found.releaseContext, "ImmReleaseContext");
            take(found.setCompositionWindow, "ImmSetCompositionWindow");
        }
        return found;
    }();
    return functions;
}

TextViewRules withSystemClicks(TextViewRules rules) {
    rules.doubleClickTime = GetDoubleClickTime();
    rules.doubleClickDistance =
        std::max(GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK)) / 2.0;
    return rules;
}

} // namespace

TextArea::TextArea(HWND parent, int controlId, DWORD style, const TextViewRules& rules, COLORREF background,
                   DWORD extendedStyle)
    : m_controlId(controlId), m_style(style & (WS_VSCROLL | WS_HSCROLL)),
      m_color(GetSysColor(COLOR_WINDOWTEXT)), m_background(background),
      m_view(std::make_unique<TextView>(withSystemClicks(rules), ShapingMetrics::make(nullptr))),
      m_painter(std::make_unique<RunPainter>()) {
    m_metrics = static_cast<const ShapingMetrics*>(&m_view->metrics());
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // No CS_HREDRAW or CS_VREDRAW: a new size draws only what it uncovers.
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &TextArea::windowProcedure;
        windowClass.hInstance = win32::instance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        windowClass.lpszClassName = className;
        return RegisterClassExW(&windowClass);
    }();
    if (registered == 0) {
        throw std::bad_alloc();
    }
    CreateWindowExW(extendedStyle, className, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0,
                    parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), win32::instance(),
                    this);
    if (m_window == nullptr) {
        throw std::bad_alloc();
    }
    updateScrollBars();
}

TextArea::~TextArea() {
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
    releaseBuffer();
}

void TextArea::releaseBuffer() noexcept {
    m_painter->clear();
    if (m_buffer != nullptr) {
        SelectObject(m_buffer, m_bufferPrevious);
        DeleteDC(m_buffer);
        m_buffer = nullptr;
    }
    if (m_bufferBitmap != nullptr) {
        DeleteObject(m_bufferBitmap);
        m_bufferBitmap = nullptr;
    }
    m_bufferSize = {};
}

void TextArea::setText(PageBuffer page, std::size_t length) {
    if (length < page.size()) {
        page.truncate(length);
        page.finish();
    }
    show(m_view->setPage(std::move(page)));
}

void TextArea::setFont(HFONT font, COLORREF color) {
    m_font = font;
    m_color = color;
    show(applyMetrics(ShapingMetrics::make(font)));
}

TextChange TextArea::applyMetrics(std::unique_ptr<ShapingMetrics> metrics) {
    const ShapingMetrics* made = metrics.get();
    TextChange change = m_view->setMetrics(std::move(metrics));
    m_metrics = made;
    m_painter->clear();
    if (m_view->focused()) {
        // The caret takes the new line height.
        DestroyCaret();
        CreateCaret(m_window, nullptr, static_cast<int>(TextView::caretWidth),
                    static_cast<int>(m_view->metrics().lineHeight()));
        ShowCaret(m_window);
    }
    return change;
}

TextChange TextArea::fitLineBox() {
    // Lines as tall as every face that they are drawn with, so that none runs into the next. Measuring for
    // the new metrics may meet another face: a few rounds.
    TextChange change;
    for (int round = 0; round < 4 && !m_metrics->lineBox().holds(m_metrics->reach()); ++round) {
        change |= applyMetrics(m_metrics->grown());
    }
    return change;
}

void TextArea::show(const TextChange& given) {
    if (m_window == nullptr) {
        return;
    }
    TextChange change = given;
    if (!m_metrics->lineBox().holds(m_metrics->reach())) {
        change |= fitLineBox();
    }
    const bool edited = change.text && !change.newPage;
    if (change.newPage) {
        m_modified = false;
        m_highSurrogate = 0;
    }
    m_modified |= edited;
    if (change.scrollRanges || change.view) {
        updateScrollBars();
    }
    if (change.repaint == TextChange::Repaint::All) {
        InvalidateRect(m_window, nullptr, FALSE);
    }
    if (change.any()) {
        placeCaret();
    }
    if (change.text) {
        textAccessibility::valueChanged(m_window);
    }
    if (change.selection || change.text) {
        textAccessibility::selectionChanged(m_window);
    }
    if (edited) {
        SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(m_controlId, EN_CHANGE),
                     reinterpret_cast<LPARAM>(m_window));
    }
    switch (change.request) {
    case TextChange::Request::Copy:
        return copy(change.copied);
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

LRESULT CALLBACK TextArea::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<TextArea*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* area = reinterpret_cast<TextArea*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (area == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return area->handle(message, wParam, lParam);
    } catch (...) {
        // No failure crosses the window system.
        if (Application != nullptr) {
            Application->HandleException();
        }
        return 0;
    }
}

LRESULT TextArea::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    TextView& view = *m_view;
    for (const auto& pair : messageCommands) {
        if (pair.message == message) {
            show(view.run(pair.command));
            return 0;
        }
    }
    switch (message) {
    case WM_NCDESTROY: {
        HWND window = m_window;
        m_window = nullptr;
        view.setFocus(TextView::Focus::Out);
        textAccessibility::disconnect(m_accessible);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_ERASEBKGND:
        return 1; // the painting fills every pixel
    case WM_PAINT: {
        PaintList list;
        {
            const Painting painting(m_window);
            list = paint(painting.context, painting.area.rcPaint, true);
        }
        // Scroll bar changes wait until the painting is over.
        show(view.painted(list));
        return 0;
    }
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
        show(view.resize(LOWORD(lParam), HIWORD(lParam)));
        return 0;
    case WM_SETFOCUS:
        show(view.setFocus(TextView::Focus::In));
        CreateCaret(m_window, nullptr, static_cast<int>(TextView::caretWidth),
                    static_cast<int>(view.metrics().lineHeight()));
        placeCaret();
        ShowCaret(m_window);
        // The system itself tells tools of the focus (EVENT_OBJECT_FOCUS), as it does for every window.
        return 0;
    case WM_KILLFOCUS:
        show(view.setFocus(TextView::Focus::Out));
        DestroyCaret();
        return 0;
    case WM_GETDLGCODE:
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
        onPress(lParam, wParam, message == WM_LBUTTONDBLCLK ? 2 : 1);
        return 0;
    case WM_MOUSEMOVE:
        if (view.dragging() && (wParam & MK_LBUTTON) != 0) {
            onDrag(lowWord(lParam), highWord(lParam));
        }
        return 0;
    case WM_TIMER:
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
    case WM_CAPTURECHANGED:
        show(view.release());
        KillTimer(m_window, dragTimer);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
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
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
        // The system's composition window shows what is being composed; its result comes as WM_CHAR.
        placeCompositionWindow();
        break;

    // What tools read and drive, as of an EDIT control
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(view.unitCount());
    case WM_GETTEXT: {
        if (wParam == 0 || lParam == 0) {
            return 0;
        }
        // What fits, and the terminating zero: a character whose units do not all fit stays out.
        const std::size_t most = wParam - 1;
        const std::size_t end = most >= view.unitCount() ? view.store().size() : view.offsetOfUnit(most);
        const std::u16string units = view.utf16(0, end);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy(units.begin(), units.end(), out);
        out[units.size()] = L'\0';
        return static_cast<LRESULT>(units.size());
    }
    case WM_SETTEXT: {
        try {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            const std::string bytes = text != nullptr ? win32::narrow(text) : std::string();
            setText(PageBuffer::copyOf(bytes), bytes.size());
        } catch (const std::bad_alloc&) {
            return FALSE; // the old text stands
        }
        return TRUE;
    }
    case WM_SETFONT:
        setFont(reinterpret_cast<HFONT>(wParam), m_color);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case EM_GETSEL: {
        const std::size_t start = view.unitsBefore(view.editor().selectionStart());
        const std::size_t end = view.unitsBefore(view.editor().selectionEnd());
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        }
        return start > 0xFFFF || end > 0xFFFF ? -1 : static_cast<LRESULT>(MAKELONG(start, end));
    }
    case EM_SETSEL: {
        // The caret goes to the end given; a start of -1 only takes the selection away, an end below 0 is the
        // text's end. Like an EDIT control's, the view stays (EM_SCROLLCARET brings the caret into it).
        const auto start = static_cast<int>(wParam);
        const auto offsetOf = [&](int units) {
            return units < 0 ? view.store().size() : view.offsetOfUnit(static_cast<std::size_t>(units));
        };
        const std::size_t caret = view.editor().position();
        show(start == -1 ? view.selectKeepingView(caret, caret)
                         : view.selectKeepingView(offsetOf(start), offsetOf(static_cast<int>(lParam))));
        return 0;
    }
    case EM_SCROLLCARET:
        show(view.ensureCaretVisible());
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(view.firstLine());
    case EM_POSFROMCHAR: {
        if (wParam > view.unitCount()) {
            return -1;
        }
        // Where the caret would stand: by a character of the other direction, the trailing edge of the one
        // before, as the EDIT control answers.
        const ViewRect at = view.caretRect(view.offsetOfUnit(wParam));
        return static_cast<LRESULT>(
            MAKELONG(static_cast<short>(std::clamp(pixel(at.x), SHRT_MIN, SHRT_MAX)),
                     static_cast<short>(std::clamp(pixel(at.y), SHRT_MIN, SHRT_MAX))));
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(lineCount());
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_LINEFROMCHAR:
    case EM_GETLINE:
    case EM_CHARFROMPOS:
    case EM_GETRECT:
    case EM_LINESCROLL:
    case EM_SCROLL:
    case EM_REPLACESEL:
    case EM_GETTHUMB:
        return answerEditMessage(message, wParam, lParam);
    case EM_CANUNDO:
        return !view.rules().readOnly && view.editor().canUndo();
    case EM_UNDO:
    case WM_UNDO: {
        const bool could = !view.rules().readOnly && view.editor().canUndo();
        show(view.run(C::Undo));
        return could;
    }
    case EM_GETMODIFY:
        return m_modified;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        view.setReadOnly(wParam != 0);
        return TRUE;
    case EM_GETLIMITTEXT:
        return noLimit;
    case EM_SETLIMITTEXT:
        return 0; // taken, and without effect: there is no limit to lift
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

// The line of the character that holds UTF-16 unit `unit` (a unit inside CR LF or a surrogate pair stands
// for its character); past the end, the last line.
std::size_t TextArea::lineOfUnit(WPARAM unit) {
    return m_view->store().lineOf(m_view->offsetOfUnit(unit));
}

LRESULT TextArea::answerEditMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    TextView& view = *m_view;
    const TextStore& store = view.store();
    const auto asked = static_cast<int>(wParam); // -1 (the caret's) arrives as a WPARAM of all ones
    const auto unitsOfLine = [&](std::size_t line) {
        return std::pair(view.unitsBefore(store.lineStart(line)), view.unitsBefore(store.lineEnd(line)));
    };
    switch (message) {
    case EM_LINEINDEX: {
        const std::size_t line = asked == -1 ? store.lineOf(view.editor().position()) : wParam;
        return line < store.lineCount() ? static_cast<LRESULT>(unitsOfLine(line).first) : -1;
    }
    case EM_LINELENGTH: {
        if (asked == -1) {
            // What the selection leaves of the lines it touches.
            const std::size_t start = view.editor().selectionStart();
            const std::size_t end = view.editor().selectionEnd();
            return static_cast<LRESULT>(view.unitsBefore(start) - unitsOfLine(store.lineOf(start)).first +
                                        unitsOfLine(store.lineOf(end)).second - view.unitsBefore(end));
        }
        const auto [start, end] = unitsOfLine(lineOfUnit(wParam));
        return static_cast<LRESULT>(end - start);
    }
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(asked == -1 ? store.lineOf(view.editor().selectionStart())
                                                : lineOfUnit(wParam));
    case EM_GETLINE: {
        // The buffer's first WORD tells how many units fit; the line goes in without a terminating zero.
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        if (out == nullptr || wParam >= store.lineCount()) {
            return 0;
        }
        const std::size_t room = *reinterpret_cast<const WORD*>(out);
        const std::u16string units = view.utf16(store.lineStart(wParam), store.lineEnd(wParam));
        const std::size_t copied = std::min(room, units.size());
        std::copy_n(units.begin(), copied, out);
        return static_cast<LRESULT>(copied);
    }
    case EM_CHARFROMPOS: {
        // The nearest character boundary, in the low word, and its line, in the high word (each cut to 16
        // bits, as the edit field's); a point outside the window has none.
        RECT client{};
        GetClientRect(m_window, &client);
        const POINT point{lowWord(lParam), highWord(lParam)};
        if (!PtInRect(&client, point)) {
            return -1;
        }
        const std::size_t offset = view.offsetAt(point.x, point.y);
        return static_cast<LRESULT>(MAKELONG(view.unitsBefore(offset), store.lineOf(offset)));
    }
    case EM_GETRECT: {
        if (lParam != 0) {
            // Where the text is laid out: the client area within the view's margins.
            RECT client{};
            GetClientRect(m_window, &client);
            const int margin = pixel(TextView::margin);
            *reinterpret_cast<RECT*>(lParam) = {margin, margin, std::max<LONG>(margin, client.right - margin),
                                                std::max<LONG>(margin, client.bottom - margin)};
        }
        return 0;
    }
    case EM_LINESCROLL: {
        // Columns of the font's average character, and lines.
        const double column = std::max(1.0, m_view->metrics().spaceWidth());
        show(view.scrollBy(static_cast<std::ptrdiff_t>(static_cast<LONG>(lParam)),
                           static_cast<double>(asked) * column));
        return TRUE;
    }
    case EM_SCROLL: {
        const auto page = static_cast<std::ptrdiff_t>(view.pageLines());
        std::ptrdiff_t lines = 0;
        switch (wParam) {
        case SB_LINEUP:
            lines = -1;
            break;
        case SB_LINEDOWN:
            lines = 1;
            break;
        case SB_PAGEUP:
            lines = -page;
            break;
        case SB_PAGEDOWN:
            lines = page;
            break;
        default:
            return FALSE;
        }
        const std::size_t before = view.firstLine();
        show(view.scrollBy(lines, 0));
        const auto moved =
            static_cast<std::ptrdiff_t>(view.firstLine()) - static_cast<std::ptrdiff_t>(before);
        // Nothing to scroll is an answer of FALSE, as the edit field's.
        return moved == 0 ? FALSE : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(moved), TRUE));
    }
    case EM_REPLACESEL: {
        // A program replaces the selection even of a read-only field; wParam FALSE leaves nothing to undo.
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        const std::string bytes = text != nullptr ? win32::narrow(text) : std::string();
        const bool readOnly = view.rules().readOnly;
        view.setReadOnly(false);
        TextChange change;
        try {
            change = view.type(bytes, EditKind::Other);
        } catch (...) {
            view.setReadOnly(readOnly);
            throw;
        }
        view.setReadOnly(readOnly);
        if (wParam == FALSE) {
            view.forgetUndo();
        }
        change |= view.ensureCaretVisible();
        show(change);
        return 0;
    }
    case EM_GETTHUMB:
        return static_cast<LRESULT>(view.firstLine());
    default:
        return 0;
    }
}

// Input
// ------------------------------------------------------------------------------------------------------------

bool TextArea::onKey(WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (GetKeyState(VK_MENU) < 0) {
        return false;
    }
    for (const KeyBinding& binding : keyTable) {
        const std::optional<TextCommand>& command = control ? (shift ? binding.controlShift : binding.control)
                                                            : (shift ? binding.shift : binding.plain);
        if (binding.key == key && command) {
            show(m_view->run(*command));
            return true;
        }
    }
    return false;
}

void TextArea::onCharacter(wchar_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_highSurrogate = unit; // the rest of the character comes in the next message
        return;
    }
    const wchar_t high = std::exchange(m_highSurrogate, 0);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        const wchar_t pair[] = {high, unit};
        show(m_view->type(
            utf8::fromUtf16(high != 0 ? std::wstring_view(pair, 2) : std::wstring_view(&unit, 1))));
        return;
    }
    for (const auto& typed : typedCommands) {
        if (typed.unit == unit) {
            show(m_view->run(typed.command));
            return;
        }
    }
    // Tab and the control characters of Ctrl with a letter type nothing (the keys are commands).
    if (unit >= 0x20) {
        show(m_view->type(utf8::fromUtf16(std::wstring_view(&unit, 1))));
    }
}

void TextArea::onPress(LPARAM where, WPARAM keys, int clicks) {
    if (!m_view->focused()) {
        SetFocus(m_window);
    }
    const auto time = static_cast<DWORD>(GetMessageTime());
    show(m_view->press(lowWord(where), highWord(where), time,
                       (keys & MK_SHIFT) != 0 ? TextView::Modifier::Shift : TextView::Modifier::None,
                       clicks));
    if (m_view->dragging()) {
        SetCapture(m_window);
    }
}

void TextArea::onDrag(int x, int y) {
    show(m_view->drag(x, y));
    // Held outside the window, the pointer keeps scrolling the view towards it.
    RECT client{};
    GetClientRect(m_window, &client);
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) {
        SetTimer(m_window, dragTimer, dragInterval, nullptr);
    } else {
        KillTimer(m_window, dragTimer);
    }
}

void TextArea::onScroll(int bar, WPARAM request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(m_window, bar, &info);
    const auto track = static_cast<std::size_t>(std::max(0, info.nTrackPos));
    const ScrollRanges ranges = m_view->scrollRanges();
    const auto page = static_cast<std::ptrdiff_t>(ranges.pageLines);
    TextView& view = *m_view;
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
        return show(view.scrollBy(0, -TextView::horizontalStep));
    case SB_LINERIGHT:
        return show(view.scrollBy(0, TextView::horizontalStep));
    case SB_PAGELEFT:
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

void TextArea::onWheel(int delta, bool horizontal) {
    m_wheelRemainder += delta;
    const int notches = m_wheelRemainder / WHEEL_DELTA;
    m_wheelRemainder -= notches * WHEEL_DELTA;
    if (notches == 0) {
        return;
    }
    if (horizontal) {
        // A turn to the right shows what lies to the right.
        show(m_view->scrollBy(0, notches * TextView::horizontalStep));
        return;
    }
    UINT perNotch = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
    const auto lines = static_cast<std::ptrdiff_t>(
        perNotch == WHEEL_PAGESCROLL ? m_view->pageLines() : std::min<UINT>(perNotch, 1000));
    show(m_view->scrollBy(-notches * lines, 0));
}

void TextArea::showContextMenu(LPARAM where) {
    POINT point{lowWord(where), highWord(where)};
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: below the caret.
        const ViewRect caret = m_view->caretRect();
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
    struct Menu {
        HMENU handle;
        ~Menu() { DestroyMenu(handle); }
    } const owned{menu};
    for (const TextView::MenuItem& item :
         m_view->contextMenu(IsClipboardFormatAvailable(CF_UNICODETEXT) != 0)) {
        const auto label = std::find_if(std::begin(menuLabels), std::end(menuLabels), [&](const auto& l) {
            return item.command && l.command == *item.command;
        });
        if (label == std::end(menuLabels)) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            // An item's identifier is its command's number and one (0 is no choice).
            AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                        static_cast<UINT_PTR>(label->command) + 1, label->label);
        }
    }
    const auto chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                         point.x, point.y, 0, m_window, nullptr));
    if (chosen != 0) {
        show(m_view->run(static_cast<TextCommand>(chosen - 1)));
    }
}

// What only the system has
// ------------------------------------------------------------------------------------------------------------

void TextArea::copy(std::string_view text) {
    const std::wstring units = win32::wide(text);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    {
        LockedMemory locked(memory);
        if (locked.data() == nullptr) {
            GlobalFree(memory);
            throw std::bad_alloc();
        }
        std::memcpy(locked.data(), units.c_str(), (units.size() + 1) * sizeof(wchar_t));
    }
    ClipboardAccess clipboard(m_window);
    if (!clipboard.isOpen() || EmptyClipboard() == 0 || SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory); // the clipboard did not take it
    }
}

void TextArea::paste() {
    std::string text;
    {
        ClipboardAccess clipboard(m_window);
        HANDLE data = clipboard.isOpen() ? GetClipboardData(CF_UNICODETEXT) : nullptr;
        if (data == nullptr) {
            return;
        }
        LockedMemory locked(data);
        if (locked.data() == nullptr) {
            return;
        }
        const auto* units = static_cast<const wchar_t*>(locked.data());
        text = win32::narrow({units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t))});
    }
    show(m_view->paste(text));
}

void TextArea::moveFocus(bool previous) {
    // To the parent's next (or previous) control, if there is another.
    if (HWND next = GetNextDlgTabItem(GetParent(m_window), m_window, previous);
        next != nullptr && next != m_window) {
        SetFocus(next);
    }
}

void TextArea::placeCaret() {
    if (m_view->focused()) {
        const ViewRect caret = m_view->caretRect();
        SetCaretPos(pixel(caret.x), pixel(caret.y));
    }
}

void TextArea::placeCompositionWindow() {
    const InputMethod& functions = inputMethod();
    if (functions.getContext == nullptr || functions.releaseContext == nullptr ||
        functions.setCompositionWindow == nullptr) {
        return;
    }
    HIMC context = functions.getContext(m_window);
    if (context == nullptr) {
        return;
    }
    const ViewRect caret = m_view->caretRect();
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = {pixel(caret.x), pixel(caret.y)};
    functions.setCompositionWindow(context, &form);
    functions.releaseContext(m_window, context);
}

void TextArea::setScrollBar(int bar, ScrollState& shown, int max, int page, int position) {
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
    shown = {max, page, position};
}

void TextArea::updateScrollBars() {
    if (m_window == nullptr) {
        return;
    }
    const ScrollRanges ranges = m_view->scrollRanges();
    if ((m_style & WS_VSCROLL) != 0) {
        setScrollBar(SB_VERT, m_vertical, toInt(ranges.lineCount - 1), toInt(ranges.pageLines),
                     toInt(ranges.firstLine));
    }
    if ((m_style & WS_HSCROLL) != 0) {
        setScrollBar(SB_HORZ, m_horizontal, static_cast<int>(ranges.contentWidth) - 1,
                     std::max(1, static_cast<int>(ranges.viewWidth)), static_cast<int>(ranges.scrollX));
    }
}

// Painting
// ------------------------------------------------------------------------------------------------------------

PaintList TextArea::paint(HDC target, const RECT& area, bool buffered) {
    RECT client{};
    GetClientRect(m_window, &client);
    if (client.right <= 0 || client.bottom <= 0 || area.right <= area.left || area.bottom <= area.top) {
        return {};
    }
    if (buffered &&
        (m_buffer == nullptr || m_bufferSize.cx < client.right || m_bufferSize.cy < client.bottom)) {
        releaseBuffer();
        m_buffer = CreateCompatibleDC(target);
        m_bufferBitmap =
            m_buffer != nullptr ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
        if (m_bufferBitmap != nullptr) {
            m_bufferPrevious = SelectObject(m_buffer, m_bufferBitmap);
            m_bufferSize = {client.right, client.bottom};
        } else {
            releaseBuffer(); // drawn straight onto the window instead
        }
    }
    HDC context = buffered && m_buffer != nullptr ? m_buffer : target;
    PaintList list = m_view->paint({static_cast<double>(area.left), static_cast<double>(area.top),
                                    static_cast<double>(area.right - area.left),
                                    static_cast<double>(area.bottom - area.top)});
    {
        const SavedState saved(context);
        SetDCBrushColor(context, m_background);
        FillRect(context, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        SelectObject(context, m_metrics->font());
        SetBkMode(context, TRANSPARENT);
        // Every face on a line stands on the line's baseline, below the tallest ascent of them all.
        SetTextAlign(context, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
        const int ascent = m_metrics->lineBox().ascent;
        const auto draw = [&](const std::vector<LineLayout::Run>& runs, int top) {
            for (const LineLayout::Run& run : runs) {
                m_painter->draw(context, *m_metrics, run, RunDirection::LeftToRight, pixel(run.x),
                                top + ascent, context == m_buffer);
            }
        };
        for (const PaintList::Line& line : list.lines) {
            const int top = pixel(line.top);
            SetTextColor(context, m_color);
            draw(line.runs, top);
            for (const ViewRect& band : line.bands) {
                RECT shown{std::max(pixel(band.x), static_cast<int>(area.left)), top,
                           std::min(pixel(band.x + band.width), static_cast<int>(area.right)),
                           top + pixel(band.height)};
                if (shown.left < shown.right) {
                    FillRect(context, &shown, GetSysColorBrush(COLOR_HIGHLIGHT));
                    // The selected stretch drawn again in its own colour, clipped by the context: Wine's
                    // ScriptStringOut does not keep to the rectangle it is given, and would draw the whole
                    // run again in the selection's text colour.
                    const SavedState clipped(context);
                    IntersectClipRect(context, shown.left, shown.top, shown.right, shown.bottom);
                    SetTextColor(context, GetSysColor(COLOR_HIGHLIGHTTEXT));
                    draw(line.runs, top);
                }
            }
        }
    }
    if (context != target) {
        BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, context,
               area.left, area.top, SRCCOPY);
    }
    return list;
}
