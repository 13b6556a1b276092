#include "ui/TStatusBar.h"

#include "ui/win32/TFormView.h"
#include "ui/win32/TStatusBarView.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32Controls.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// The system's status-bar font at a resolution (owned by the caller: DeleteObject).
HFONT statusFont(int pixelsPerInch) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // Windows 10 1607 and later give the metrics at any resolution; before, the system's are scaled.
    using SystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = reinterpret_cast<SystemParametersInfoForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    if (forDpi == nullptr ||
        forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(pixelsPerInch)) == 0) {
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0) {
            return nullptr;
        }
        metrics.lfStatusFont.lfHeight =
            MulDiv(metrics.lfStatusFont.lfHeight, pixelsPerInch, win32::systemPixelsPerInch());
    }
    return CreateFontIndirectW(&metrics.lfStatusFont);
}

} // namespace

TStatusBarView::TStatusBarView(TFormView& form, const TStatusBarLayout& layout)
    : m_simpleText(layout.SimpleText), m_storedHeight(layout.Height) {
    // The form places the bar along its bottom edge and gives it its height; the control does not size
    // itself.
    const DWORD style =
        WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | (layout.SizeGrip ? SBARS_SIZEGRIP : 0);
    m_bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", style, 0, 0, 0, 0, form.Handle(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(Win32Controls::statusBarId)),
                            win32::instance(), nullptr);
    if (m_bar == nullptr) {
        throw std::bad_alloc();
    }
    SendMessageW(m_bar, SB_SIMPLE, TRUE, 0);
    SendMessageW(m_bar, SB_SETTEXTW, SB_SIMPLEID,
                 reinterpret_cast<LPARAM>(win32::wide(m_simpleText).c_str()));
    try {
        fitTo(win32::pixelsPerInchOf(form.Handle()));
    } catch (...) {
        DestroyWindow(m_bar);
        throw;
    }
    if (layout.Align == TAlign::alBottom) {
        form.setBottomControl(m_bar);
    }
}

void TStatusBarView::fitTo(int pixelsPerInch) {
    HFONT font = statusFont(pixelsPerInch);
    if (font == nullptr) {
        throw std::bad_alloc();
    }
    SendMessageW(m_bar, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (m_font != nullptr) {
        DeleteObject(m_font);
    }
    m_font = font;
    fitHeight();
}

void TStatusBarView::fitHeight() {
    // The stored height, unless the bar's font needs more to show a line inside the bar's borders.
    HDC context = GetDC(m_bar);
    HGDIOBJ previous = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(m_bar, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, previous);
    ReleaseDC(m_bar, context);
    std::array<int, 3> borders{}; // horizontal, vertical, between parts
    SendMessageW(m_bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders.data()));
    constexpr int panelEdges = 2; // the panel's own sunken edge, above and below its text
    const int needed = metrics.tmHeight + 2 * borders[1] + panelEdges;
    SetWindowPos(m_bar, nullptr, 0, 0, 0, std::max(m_storedHeight, needed),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TStatusBarView::~TStatusBarView() {
    if (IsWindow(m_bar)) {
        DestroyWindow(m_bar);
    }
    if (m_font != nullptr) {
        DeleteObject(m_font);
    }
}

TStatusBar::TStatusBar(TForm* owner, const TStatusBarLayout& layout)
    : TComponent(owner), m_view(std::make_unique<TStatusBarView>(owner->View(), layout)) {}

TStatusBar::~TStatusBar() = default;

std::string TStatusBar::SimpleText() const {
    return m_view->simpleText();
}

void TStatusBar::ScaleChanged(const TForm& form) {
    m_view->fitTo(form.PixelsPerInch());
}
