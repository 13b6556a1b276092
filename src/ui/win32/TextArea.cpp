#include "ui/win32/TextArea.h"

#include "text/CharacterWalk.h"

#include "text/Utf8.h"
#include "ui/TApplication.h"
#include "ui/win32/Win32.h"

#include <imm.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>
#include <unordered_map>

namespace {

// The room between the frame and the text, as the Linux text area leaves it.
constexpr int margin = 4;
constexpr int caretWidth = 1;
// A horizontal scroll step, in pixels.
constexpr int horizontalStep = 20;
// The UTF-16 offsets of the text are marked every this many bytes, so that EM_GETSEL and EM_SETSEL read a
// stretch of the text, not all of it.
constexpr std::size_t unitMarkSpacing = 4096;
// EM_GETLIMITTEXT's answer: the text has no limit of its own.
constexpr LRESULT noLimit = 0x7FFFFFFE;
// While a drag with the button held goes on outside the window, the view follows the pointer this often.
constexpr UINT_PTR dragTimer = 1;
constexpr UINT dragInterval = 50;
// Where a coordinate is kept when it lies far outside the window, so that GDI's arithmetic never overflows.
constexpr long long farAway = 1 << 20;

int clampedInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, -farAway, farAway));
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

bool keyDown(int key) {
    return GetKeyState(key) < 0;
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

} // namespace

// The font's widths in whole pixels (as GDI places characters), each asked of GDI once.
class TextArea::Metrics : public TextMetrics {
public:
    explicit Metrics(HFONT font) : m_context(CreateCompatibleDC(nullptr)) {
        if (m_context == nullptr) {
            throw std::bad_alloc();
        }
        m_previous = SelectObject(m_context, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
        TEXTMETRICW metrics{};
        GetTextMetricsW(m_context, &metrics);
        m_lineHeight = std::max<int>(1, metrics.tmHeight);
        m_space = width(U' ');
        m_tabStop = 8 * (m_space > 0 ? m_space : std::max<int>(1, metrics.tmAveCharWidth));
    }
    ~Metrics() override {
        SelectObject(m_context, m_previous);
        DeleteDC(m_context);
    }
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    double advance(char32_t code) const override { return width(code); }
    double tabStop() const override { return m_tabStop; }
    int width(char32_t code) const {
        if (code < 0x10000) {
            if (m_basic.empty()) {
                m_basic.assign(0x10000, -1);
            }
            int& width = m_basic[code];
            if (width < 0) {
                width = measure(code);
            }
            return width;
        }
        auto found = m_others.find(code);
        if (found == m_others.end()) {
            found = m_others.emplace(code, measure(code)).first;
        }
        return found->second;
    }
    int lineHeight() const { return m_lineHeight; }
    int spaceWidth() const { return m_space; }

private:
    int measure(char32_t code) const {
        std::wstring units;
        utf8::appendUtf16(units, code);
        SIZE size{};
        GetTextExtentPoint32W(m_context, units.data(), static_cast<int>(units.size()), &size);
        return static_cast<int>(size.cx);
    }

    HDC m_context;
    HGDIOBJ m_previous = nullptr;
    int m_lineHeight = 1;
    int m_space = 0;
    int m_tabStop = 8;
    mutable std::vector<int> m_basic;
    mutable std::unordered_map<char32_t, int> m_others;
};

TextArea::TextArea(HWND parent, int controlId, DWORD style, bool hideSelection, bool readOnly,
                   DWORD extendedStyle)
    : m_controlId(controlId), m_style(style & (WS_VSCROLL | WS_HSCROLL)), m_hideSelection(hideSelection),
      m_readOnly(readOnly), m_color(GetSysColor(COLOR_WINDOWTEXT)),
      m_metrics(std::make_unique<Metrics>(nullptr)), m_layout(std::make_unique<LineLayout>(*m_metrics)) {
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

std::string TextArea::text() const {
    return m_editor.store().text();
}

bool TextArea::holds(std::string_view text) const {
    return m_editor.store() == text;
}

void TextArea::setText(PageBuffer page, std::size_t length) {
    if (length < page.size()) {
        page.truncate(length);
        page.finish();
    }
    TextEditor editor(std::move(page));
    // Measured before the text is taken, so that a failure leaves the old text standing (only its layout
    // forgotten); what the layout learns of the new text stays with it.
    m_layout->reset();
    const double widest = m_layout->width(editor.store(), editor.store().longestLine());
    m_editor = std::move(editor);
    m_unitsRevision = ~std::uint64_t(0);
    m_goalX = -1;
    m_modified = false;
    m_highSurrogate = 0;
    m_widest = 0;
    m_firstLine = 0;
    m_scrollX = 0;
    widenTo(widest);
    updateScrollBars();
    redraw();
}

void TextArea::setFont(HFONT font, COLORREF color) {
    auto metrics = std::make_unique<Metrics>(font);
    auto layout = std::make_unique<LineLayout>(*metrics);
    m_layout = std::move(layout);
    m_metrics = std::move(metrics);
    m_font = font;
    m_color = color;
    m_widest = 0;
    m_goalX = -1;
    widenTo(m_layout->width(m_editor.store(), m_editor.store().longestLine()));
    if (m_focused) {
        // The caret takes the new line height.
        DestroyCaret();
        CreateCaret(m_window, nullptr, caretWidth, m_metrics->lineHeight());
        ShowCaret(m_window);
    }
    updateScrollBars();
    scrollTo(m_firstLine, m_scrollX);
    redraw();
}

void TextArea::select(std::size_t anchor, std::size_t position) {
    m_editor.select(anchor, position);
    m_goalX = -1;
    ensureCaretVisible();
    redraw();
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
    const TextStore& store = m_editor.store();
    switch (message) {
    case WM_NCDESTROY: {
        HWND window = m_window;
        m_window = nullptr;
        m_focused = false;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_ERASEBKGND:
        return 1; // the painting fills every pixel
    case WM_PAINT: {
        double widest = 0;
        {
            const Painting painting(m_window);
            widest = paint(painting.context, painting.area.rcPaint, true);
        }
        // Scroll bar changes wait until the painting is over.
        widenTo(widest);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(m_window, &client);
        paint(reinterpret_cast<HDC>(wParam), client, false);
        return 0;
    }
    case WM_SIZE:
        updateScrollBars();
        scrollTo(m_firstLine, m_scrollX);
        redraw();
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        CreateCaret(m_window, nullptr, caretWidth, m_metrics->lineHeight());
        placeCaret();
        ShowCaret(m_window);
        redraw();
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        DestroyCaret();
        redraw();
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
        if (onKey(wParam)) {
            return 0;
        }
        break;
    case WM_CHAR:
        onCharacter(static_cast<wchar_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        onButtonDown(lowWord(lParam), highWord(lParam), (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONDBLCLK: {
        const auto [from, to] = m_editor.wordAt(offsetAtPoint(lowWord(lParam), highWord(lParam)));
        m_editor.select(from, from);
        moveCaret(to, CaretMove::Select);
        m_tripleClickArmed = true;
        m_doubleClickTime = GetTickCount();
        m_doubleClickPoint = {lowWord(lParam), highWord(lParam)};
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_selecting && (wParam & MK_LBUTTON) != 0) {
            onDrag(lowWord(lParam), highWord(lParam));
        }
        return 0;
    case WM_TIMER:
        if (wParam == dragTimer) {
            POINT pointer{};
            if (m_selecting && GetCursorPos(&pointer) && ScreenToClient(m_window, &pointer)) {
                onDrag(pointer.x, pointer.y);
            } else {
                KillTimer(m_window, dragTimer);
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_selecting) {
            m_selecting = false;
            KillTimer(m_window, dragTimer);
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        m_selecting = false;
        KillTimer(m_window, dragTimer);
        return 0;
    case WM_MOUSEWHEEL:
        onWheel(GET_WHEEL_DELTA_WPARAM(wParam), false);
        return 0;
    case WM_MOUSEHWHEEL:
        onWheel(GET_WHEEL_DELTA_WPARAM(wParam), true);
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
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
        // The system's composition window shows what is being composed; its result comes as WM_CHAR.
        placeCompositionWindow();
        break;

    // What tools read and drive, as of an EDIT control
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(unitCount());
    case WM_GETTEXT:
        if (wParam == 0 || lParam == 0) {
            return 0;
        }
        return static_cast<LRESULT>(copyUnits(reinterpret_cast<wchar_t*>(lParam), wParam));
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
        const std::size_t start = unitsBefore(m_editor.selectionStart());
        const std::size_t end = unitsBefore(m_editor.selectionEnd());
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
        const auto end = static_cast<int>(lParam);
        const auto offsetOf = [&](int units) {
            return units < 0 ? store.size() : offsetOfUnit(static_cast<std::size_t>(units));
        };
        if (start == -1) {
            m_editor.select(m_editor.position(), m_editor.position());
        } else {
            m_editor.select(offsetOf(start), offsetOf(end));
        }
        m_goalX = -1;
        redraw();
        return 0;
    }
    case EM_SCROLLCARET:
        ensureCaretVisible();
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(m_firstLine);
    case EM_POSFROMCHAR: {
        if (wParam > unitCount()) {
            return -1;
        }
        const std::size_t offset = m_editor.boundaryAtOrBefore(offsetOfUnit(wParam));
        const std::size_t line = store.lineOf(offset);
        const long long x = originX() + std::llround(m_layout->xOf(store, line, offset));
        const long long y = lineTop(line);
        return static_cast<LRESULT>(
            MAKELONG(static_cast<short>(std::clamp<long long>(x, SHRT_MIN, SHRT_MAX)),
                     static_cast<short>(std::clamp<long long>(y, SHRT_MIN, SHRT_MAX))));
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(lineCount());
    case EM_CANUNDO:
        return !m_readOnly && m_editor.canUndo();
    case EM_UNDO:
    case WM_UNDO: {
        const bool could = !m_readOnly && m_editor.canUndo();
        undo();
        return could;
    }
    case WM_COPY:
        copy();
        return 0;
    case WM_CUT:
        cut();
        return 0;
    case WM_PASTE:
        paste();
        return 0;
    case WM_CLEAR:
        edit({}, EditKind::Other);
        return 0;
    case EM_GETMODIFY:
        return m_modified;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        m_readOnly = wParam != 0;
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

// Drawing and the view
// ------------------------------------------------------------------------------------------------

int TextArea::visibleLines() const {
    RECT client{};
    GetClientRect(m_window, &client);
    return std::max(1, static_cast<int>((client.bottom - 2 * margin) / m_metrics->lineHeight()));
}

int TextArea::clientWidth() const {
    RECT client{};
    GetClientRect(m_window, &client);
    return client.right;
}

int TextArea::originX() const {
    return margin - m_scrollX;
}

int TextArea::lineTop(std::size_t line) const {
    const long long rows = static_cast<long long>(line) - static_cast<long long>(m_firstLine);
    return clampedInt(margin + std::clamp<long long>(rows, -farAway, farAway) * m_metrics->lineHeight());
}

bool TextArea::selectionShown() const {
    return m_focused || !m_hideSelection;
}

double TextArea::paint(HDC target, const RECT& area, bool buffered) {
    RECT client{};
    GetClientRect(m_window, &client);
    if (client.right <= 0 || client.bottom <= 0 || area.right <= area.left || area.bottom <= area.top) {
        return 0;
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
    const SavedState saved(context);
    FillRect(context, &area, GetSysColorBrush(COLOR_WINDOW));
    SelectObject(context, m_font != nullptr ? static_cast<HGDIOBJ>(m_font) : GetStockObject(SYSTEM_FONT));
    SetBkMode(context, TRANSPARENT);
    SetTextAlign(context, TA_LEFT | TA_TOP | TA_NOUPDATECP);

    const TextStore& store = m_editor.store();
    const int x0 = originX();
    const int lineHeight = m_metrics->lineHeight();
    const double left = area.left - x0;
    const double right = area.right - x0;
    const bool showSelection = m_editor.hasSelection() && selectionShown();
    const std::size_t selectionStart = m_editor.selectionStart();
    const std::size_t selectionEnd = m_editor.selectionEnd();
    std::vector<INT> advances;
    const auto draw = [&](const std::vector<LineLayout::Run>& runs, int top, const RECT* clip) {
        for (const LineLayout::Run& run : runs) {
            // Each character stands where the layout put it, whatever GDI would make of the run.
            advances.clear();
            for (std::size_t i = 0; i < run.text.size(); ++i) {
                char32_t code = run.text[i];
                if (code >= 0xD800 && code <= 0xDBFF && i + 1 < run.text.size()) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (run.text[i + 1] - 0xDC00);
                    advances.push_back(m_metrics->width(code));
                    advances.push_back(0);
                    ++i;
                } else {
                    advances.push_back(m_metrics->width(code));
                }
            }
            ExtTextOutW(context, clampedInt(x0 + std::llround(run.x)), top, clip != nullptr ? ETO_CLIPPED : 0,
                        clip, reinterpret_cast<const wchar_t*>(run.text.data()),
                        static_cast<UINT>(run.text.size()), advances.data());
        }
    };

    double widest = 0;
    const int firstRow = std::max(0, static_cast<int>((area.top - margin) / lineHeight));
    for (std::size_t line = m_firstLine + static_cast<std::size_t>(firstRow); line < store.lineCount();
         ++line) {
        const int top = lineTop(line);
        if (top >= area.bottom) {
            break;
        }
        const std::vector<LineLayout::Run> runs = m_layout->runs(store, line, left, right);
        SetTextColor(context, m_color);
        draw(runs, top, nullptr);
        const std::size_t start = store.lineStart(line);
        const std::size_t end = store.lineEnd(line);
        if (showSelection && selectionStart <= end && selectionEnd > start) {
            const double from = selectionStart > start ? m_layout->xOf(store, line, selectionStart) : 0;
            // A selected line break shows as a space's width.
            const double to = selectionEnd <= end ? m_layout->xOf(store, line, selectionEnd)
                                                  : m_layout->xOf(store, line, end) + m_metrics->spaceWidth();
            RECT band{clampedInt(x0 + std::llround(from)), top, clampedInt(x0 + std::llround(to)),
                      top + lineHeight};
            band.left = std::max(band.left, area.left);
            band.right = std::min(band.right, area.right);
            if (band.left < band.right) {
                FillRect(context, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(context, GetSysColor(COLOR_HIGHLIGHTTEXT));
                draw(runs, top, &band);
            }
        }
        if (!runs.empty()) {
            widest = std::max(widest, m_layout->width(store, line));
        }
    }
    if (context != target) {
        BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, context,
               area.left, area.top, SRCCOPY);
    }
    return widest;
}

std::size_t TextArea::offsetAtPoint(int x, int y) {
    const TextStore& store = m_editor.store();
    const double row = std::floor(static_cast<double>(y - margin) / m_metrics->lineHeight());
    const double line =
        std::clamp(static_cast<double>(m_firstLine) + row, 0.0, static_cast<double>(store.lineCount() - 1));
    return m_layout->offsetAt(store, static_cast<std::size_t>(line), x - originX());
}

POINT TextArea::caretPoint() {
    const TextStore& store = m_editor.store();
    const std::size_t line = store.lineOf(m_editor.position());
    return {clampedInt(originX() + std::llround(m_layout->xOf(store, line, m_editor.position()))),
            lineTop(line)};
}

void TextArea::placeCaret() {
    if (m_focused) {
        const POINT at = caretPoint();
        SetCaretPos(at.x, at.y);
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
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = caretPoint();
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
    if ((m_style & WS_VSCROLL) != 0) {
        setScrollBar(SB_VERT, m_vertical, toInt(lineCount() - 1), visibleLines(), toInt(m_firstLine));
    }
    if ((m_style & WS_HSCROLL) != 0) {
        const double wide = std::min(m_widest + 2 * margin + caretWidth, double(INT_MAX / 2));
        setScrollBar(SB_HORZ, m_horizontal, static_cast<int>(std::ceil(wide)) - 1, std::max(1, clientWidth()),
                     m_scrollX);
    }
}

void TextArea::widenTo(double width) {
    if (width > m_widest) {
        m_widest = width;
        updateScrollBars();
    }
}

void TextArea::scrollTo(std::size_t firstLine, int x) {
    const std::size_t lines = lineCount();
    const auto shown = static_cast<std::size_t>(visibleLines());
    firstLine = std::min(firstLine, lines > shown ? lines - shown : 0);
    const double wide = std::min(m_widest + 2 * margin + caretWidth, double(INT_MAX / 2));
    x = std::clamp(x, 0, std::max(0, static_cast<int>(std::ceil(wide)) - clientWidth()));
    if (firstLine != m_firstLine || x != m_scrollX) {
        m_firstLine = firstLine;
        m_scrollX = x;
        updateScrollBars();
        redraw();
    } else {
        placeCaret();
    }
}

void TextArea::ensureCaretVisible() {
    const TextStore& store = m_editor.store();
    const std::size_t line = store.lineOf(m_editor.position());
    std::size_t first = m_firstLine;
    const auto shown = static_cast<std::size_t>(visibleLines());
    if (line < first) {
        first = line;
    } else if (line >= first + shown) {
        first = line - shown + 1;
    }
    const double x = m_layout->xOf(store, line, m_editor.position());
    widenTo(x + caretWidth);
    const double width = clientWidth() - 2 * margin - caretWidth;
    double scrolled = m_scrollX;
    if (x < scrolled) {
        scrolled = std::floor(x);
    } else if (x > scrolled + width) {
        scrolled = std::ceil(x - width);
    }
    scrollTo(first, static_cast<int>(std::min(scrolled, double(INT_MAX / 2))));
}

void TextArea::redraw() {
    if (m_window != nullptr) {
        InvalidateRect(m_window, nullptr, FALSE);
        placeCaret();
    }
}

void TextArea::onScroll(int bar, WPARAM request) {
    const auto trackPosition = [&] {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_window, bar, &info);
        return info.nTrackPos;
    };
    if (bar == SB_VERT) {
        auto first = static_cast<long long>(m_firstLine);
        switch (LOWORD(request)) {
        case SB_LINEUP:
            --first;
            break;
        case SB_LINEDOWN:
            ++first;
            break;
        case SB_PAGEUP:
            first -= visibleLines();
            break;
        case SB_PAGEDOWN:
            first += visibleLines();
            break;
        case SB_TOP:
            first = 0;
            break;
        case SB_BOTTOM:
            first = static_cast<long long>(lineCount());
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            first = trackPosition();
            break;
        default:
            return;
        }
        scrollTo(static_cast<std::size_t>(std::max(0LL, first)), m_scrollX);
        return;
    }
    long long x = m_scrollX;
    switch (LOWORD(request)) {
    case SB_LINELEFT:
        x -= horizontalStep;
        break;
    case SB_LINERIGHT:
        x += horizontalStep;
        break;
    case SB_PAGELEFT:
        x -= clientWidth();
        break;
    case SB_PAGERIGHT:
        x += clientWidth();
        break;
    case SB_LEFT:
        x = 0;
        break;
    case SB_RIGHT:
        x = INT_MAX;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        x = trackPosition();
        break;
    default:
        return;
    }
    scrollTo(m_firstLine, static_cast<int>(std::clamp<long long>(x, 0, INT_MAX)));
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
        const long long x =
            static_cast<long long>(m_scrollX) + static_cast<long long>(notches) * horizontalStep;
        scrollTo(m_firstLine, static_cast<int>(std::clamp<long long>(x, 0, INT_MAX)));
        return;
    }
    UINT perNotch = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
    const long long lines = perNotch == WHEEL_PAGESCROLL
                                ? visibleLines()
                                : static_cast<long long>(std::min<UINT>(perNotch, 1000));
    const long long first = static_cast<long long>(m_firstLine) - notches * lines;
    scrollTo(static_cast<std::size_t>(std::max(0LL, first)), m_scrollX);
}

// Caret and editing
// ------------------------------------------------------------------------------------------------------

void TextArea::moveCaret(std::size_t position, CaretMove move, bool keepGoal) {
    const bool hadSelection = m_editor.hasSelection();
    m_editor.setCaret(position, move);
    if (!keepGoal) {
        m_goalX = -1;
    }
    ensureCaretVisible();
    if (hadSelection || m_editor.hasSelection()) {
        redraw();
    }
}

void TextArea::moveByLines(std::ptrdiff_t lines, CaretMove move) {
    moveCaret(m_layout->offsetLinesAway(m_editor.store(), m_editor.position(), lines, m_goalX), move, true);
}

void TextArea::selectAll() {
    m_editor.selectAll();
    m_goalX = -1;
    redraw();
}

void TextArea::afterEdit(std::size_t editedFrom) {
    const std::size_t line = m_editor.store().lineOf(std::min(editedFrom, m_editor.store().size()));
    m_layout->edited(line, editedFrom);
    m_goalX = -1;
    m_modified = true;
    updateScrollBars();
    ensureCaretVisible();
    redraw();
    SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(m_controlId, EN_CHANGE),
                 reinterpret_cast<LPARAM>(m_window));
}

void TextArea::edit(std::string_view text, EditKind kind) {
    if (m_readOnly || (text.empty() && !m_editor.hasSelection())) {
        return;
    }
    const std::size_t at = m_editor.selectionStart();
    m_editor.insert(text, kind);
    afterEdit(at);
}

void TextArea::removeTo(std::size_t to) {
    if (m_readOnly) {
        return;
    }
    if (!m_editor.hasSelection()) {
        m_editor.select(m_editor.position(), to);
    }
    edit({}, EditKind::Other);
}

void TextArea::undo() {
    if (!m_readOnly && m_editor.undo()) {
        afterEdit(0);
    }
}

void TextArea::redo() {
    if (!m_readOnly && m_editor.redo()) {
        afterEdit(0);
    }
}

void TextArea::copy() {
    if (!m_editor.hasSelection()) {
        return;
    }
    const std::wstring text = win32::wide(m_editor.selectedText());
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    {
        LockedMemory locked(memory);
        if (locked.data() == nullptr) {
            GlobalFree(memory);
            throw std::bad_alloc();
        }
        std::memcpy(locked.data(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    ClipboardAccess clipboard(m_window);
    if (!clipboard.isOpen() || EmptyClipboard() == 0 || SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory); // the clipboard did not take it
    }
}

void TextArea::cut() {
    if (m_readOnly || !m_editor.hasSelection()) {
        return;
    }
    copy();
    edit({}, EditKind::Other);
}

void TextArea::paste() {
    if (m_readOnly) {
        return;
    }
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
    edit(text, EditKind::Other);
}

bool TextArea::onKey(WPARAM key) {
    const bool control = keyDown(VK_CONTROL);
    const bool shift = keyDown(VK_SHIFT);
    const bool alt = keyDown(VK_MENU); // with Ctrl: AltGr, which types
    const CaretMove move = shift ? CaretMove::Select : CaretMove::Jump;
    const std::size_t position = m_editor.position();
    switch (key) {
    case VK_LEFT:
        if (!shift && !control && m_editor.hasSelection()) {
            moveCaret(m_editor.selectionStart(), CaretMove::Jump);
        } else {
            moveCaret(control ? m_editor.previousWord(position) : m_editor.previousCharacter(position), move);
        }
        return true;
    case VK_RIGHT:
        if (!shift && !control && m_editor.hasSelection()) {
            moveCaret(m_editor.selectionEnd(), CaretMove::Jump);
        } else {
            moveCaret(control ? m_editor.nextWord(position) : m_editor.nextCharacter(position), move);
        }
        return true;
    case VK_UP:
        moveByLines(-1, move);
        return true;
    case VK_DOWN:
        moveByLines(1, move);
        return true;
    case VK_PRIOR:
    case VK_NEXT: {
        // The view moves by a page, and the caret with it.
        const std::ptrdiff_t lines = key == VK_NEXT ? visibleLines() : -visibleLines();
        const auto first = static_cast<std::ptrdiff_t>(m_firstLine) + lines;
        scrollTo(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, first)), m_scrollX);
        moveByLines(lines, move);
        return true;
    }
    case VK_HOME:
        moveCaret(control ? 0 : m_editor.lineStartOf(position), move);
        return true;
    case VK_END:
        moveCaret(control ? m_editor.store().size() : m_editor.lineEndOf(position), move);
        return true;
    case VK_DELETE:
        if (shift && !control) {
            cut();
        } else {
            removeTo(control ? m_editor.nextWord(position) : m_editor.nextCharacter(position));
        }
        return true;
    case VK_INSERT:
        if (control && !shift) {
            copy();
        } else if (shift && !control) {
            paste();
        }
        return true;
    case VK_TAB:
        if (control) {
            return false;
        }
        // Tab inserts nothing: it moves the focus to the parent's next control, if there is another.
        if (HWND next = GetNextDlgTabItem(GetParent(m_window), m_window, shift);
            next != nullptr && next != m_window) {
            SetFocus(next);
        }
        return true;
    default:
        break;
    }
    if (!control || alt) {
        return false;
    }
    switch (key) {
    case 'A':
        selectAll();
        return true;
    case 'C':
        copy();
        return true;
    case 'X':
        cut();
        return true;
    case 'V':
        paste();
        return true;
    case 'Z':
        if (shift) {
            redo();
        } else {
            undo();
        }
        return true;
    case 'Y':
        redo();
        return true;
    default:
        return false;
    }
}

void TextArea::onCharacter(wchar_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_highSurrogate = unit; // the rest of the character comes in the next message
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        const wchar_t pair[] = {m_highSurrogate, unit};
        const std::wstring_view typed =
            m_highSurrogate != 0 ? std::wstring_view(pair, 2) : std::wstring_view(&unit, 1);
        m_highSurrogate = 0;
        edit(win32::narrow(typed), EditKind::Typing);
        return;
    }
    m_highSurrogate = 0;
    const std::size_t position = m_editor.position();
    switch (unit) {
    case L'\r': // Enter
    case L'\n': // Ctrl+Enter
        edit("\r\n", EditKind::Other);
        return;
    case L'\b':
        removeTo(m_editor.previousCharacter(position));
        return;
    case 0x7F: // Ctrl+Backspace
        removeTo(m_editor.previousWord(position));
        return;
    default:
        break;
    }
    // Tab and the control characters of Ctrl with a letter type nothing (the keys are commands).
    if (unit < 0x20) {
        return;
    }
    edit(win32::narrow(std::wstring_view(&unit, 1)), EditKind::Typing);
}

void TextArea::onButtonDown(int x, int y, bool extend) {
    if (!m_focused) {
        SetFocus(m_window);
    }
    const bool tripleClick = m_tripleClickArmed &&
                             GetTickCount() - m_doubleClickTime <= GetDoubleClickTime() &&
                             std::abs(x - m_doubleClickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                             std::abs(y - m_doubleClickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    m_tripleClickArmed = false;
    if (tripleClick) {
        // The third click selects the line with its break.
        const TextStore& store = m_editor.store();
        const std::size_t line = store.lineOf(offsetAtPoint(x, y));
        const std::size_t end = line + 1 < store.lineCount() ? store.lineStart(line + 1) : store.size();
        m_editor.select(store.lineStart(line), store.lineStart(line));
        moveCaret(end, CaretMove::Select);
        return;
    }
    moveCaret(offsetAtPoint(x, y), extend ? CaretMove::Select : CaretMove::Jump);
    m_selecting = true;
    SetCapture(m_window);
}

void TextArea::onDrag(int x, int y) {
    const bool hadSelection = m_editor.hasSelection();
    m_editor.setCaret(offsetAtPoint(x, y), CaretMove::Select);
    m_goalX = -1;
    ensureCaretVisible();
    if (hadSelection || m_editor.hasSelection()) {
        redraw();
    }
    // Held outside the window, the pointer keeps scrolling the view towards it.
    RECT client{};
    GetClientRect(m_window, &client);
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) {
        SetTimer(m_window, dragTimer, dragInterval, nullptr);
    } else {
        KillTimer(m_window, dragTimer);
    }
}

void TextArea::showContextMenu(LPARAM where) {
    POINT point{lowWord(where), highWord(where)};
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: below the caret.
        point = caretPoint();
        point.y += m_metrics->lineHeight();
        ClientToScreen(m_window, &point);
    }
    if (!m_focused) {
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
    const TextStore& store = m_editor.store();
    const bool editable = !m_readOnly;
    const bool selected = m_editor.hasSelection();
    const bool everything = m_editor.selectionStart() == 0 && m_editor.selectionEnd() == store.size();
    // An EDIT control's own menu: each item's command is the message that does it.
    const struct {
        UINT command;
        const wchar_t* text;
        bool enabled;
    } items[] = {
        {WM_UNDO, L"&Undo", editable && m_editor.canUndo()},
        {0, nullptr, false},
        {WM_CUT, L"Cu&t", editable && selected},
        {WM_COPY, L"&Copy", selected},
        {WM_PASTE, L"&Paste", editable && IsClipboardFormatAvailable(CF_UNICODETEXT) != 0},
        {WM_CLEAR, L"&Delete", editable && selected},
        {0, nullptr, false},
        {EM_SETSEL, L"Select &All", !everything},
    };
    for (const auto& item : items) {
        if (item.text == nullptr) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.command, item.text);
        }
    }
    const auto chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                         point.x, point.y, 0, m_window, nullptr));
    switch (chosen) {
    case WM_UNDO:
        undo();
        break;
    case WM_CUT:
        cut();
        break;
    case WM_COPY:
        copy();
        break;
    case WM_PASTE:
        paste();
        break;
    case WM_CLEAR:
        edit({}, EditKind::Other);
        break;
    case EM_SETSEL:
        selectAll();
        break;
    default:
        break;
    }
}

// UTF-16 offsets
// ---------------------------------------------------------------------------------------------------------

void TextArea::markUnits() const {
    if (m_unitsRevision == m_editor.revision()) {
        return;
    }
    const TextStore& store = m_editor.store();
    m_unitMarks.clear();
    std::size_t units = 0;
    std::size_t next = 0;
    text::walkCharacters(store, 0, store.size(), m_walkScratch,
                         [&](std::size_t offset, char32_t code, std::size_t) {
                             if (offset >= next) {
                                 m_unitMarks.push_back({offset, units});
                                 next = offset + unitMarkSpacing;
                             }
                             units += utf8::utf16Units(code);
                             return true;
                         });
    m_units = units;
    m_unitsRevision = m_editor.revision();
}

std::size_t TextArea::unitCount() const {
    markUnits();
    return m_units;
}

std::size_t TextArea::unitsBefore(std::size_t offset) const {
    markUnits();
    const TextStore& store = m_editor.store();
    offset = std::min(offset, store.size());
    auto mark = std::upper_bound(m_unitMarks.begin(), m_unitMarks.end(), offset,
                                 [](std::size_t value, const UnitMark& m) { return value < m.offset; });
    if (mark == m_unitMarks.begin()) {
        return 0;
    }
    --mark;
    std::size_t units = mark->units;
    text::walkCharacters(store, mark->offset, offset, m_walkScratch,
                         [&](std::size_t, char32_t code, std::size_t) {
                             units += utf8::utf16Units(code);
                             return true;
                         });
    return units;
}

std::size_t TextArea::offsetOfUnit(std::size_t target) const {
    markUnits();
    const TextStore& store = m_editor.store();
    target = std::min(target, m_units);
    auto mark = std::upper_bound(m_unitMarks.begin(), m_unitMarks.end(), target,
                                 [](std::size_t value, const UnitMark& m) { return value < m.units; });
    if (mark == m_unitMarks.begin()) {
        return 0;
    }
    --mark;
    std::size_t units = mark->units;
    // The character that holds the unit: a unit inside a surrogate pair stands for the pair's character.
    return text::walkCharacters(store, mark->offset, store.size(), m_walkScratch,
                                [&](std::size_t, char32_t code, std::size_t) {
                                    const std::size_t next = units + utf8::utf16Units(code);
                                    if (next > target) {
                                        return false;
                                    }
                                    units = next;
                                    return true;
                                });
}

std::size_t TextArea::copyUnits(wchar_t* out, std::size_t room) const {
    const std::size_t most = room - 1; // and the terminating zero
    std::size_t copied = 0;
    text::walkCharacters(m_editor.store(), 0, m_editor.store().size(), m_walkScratch,
                         [&](std::size_t, char32_t code, std::size_t) {
                             if (copied + utf8::utf16Units(code) > most) {
                                 return false;
                             }
                             if (code >= 0x10000) {
                                 code -= 0x10000;
                                 out[copied++] = static_cast<wchar_t>(0xD800 + (code >> 10));
                                 out[copied++] = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
                             } else {
                                 out[copied++] = static_cast<wchar_t>(code);
                             }
                             return true;
                         });
    out[copied] = L'\0';
    return copied;
}
