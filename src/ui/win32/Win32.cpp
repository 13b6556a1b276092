/*
 * Gathers the helpers the window layer calls on the Win32 API: the module handle, UTF-8 and UTF-16
 * conversion, window text, screen and window rectangles, screen resolution, fonts and colours, a
 * guard that holds the thread's other windows disabled, and a forced repaint. The resolution
 * helpers look up the newer per-monitor functions at run time and use the system-wide values where
 * those functions are absent. ProgramModality disables windows when it is made and enables the
 * same ones again when it is destroyed, so its life must span the modal loop.
 */
#include "ui/win32/Win32.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>

namespace win32 {

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

std::wstring wide(std::string_view text) {
    return utf8::toUtf16<wchar_t>(text);
}

std::string narrow(std::wstring_view text) {
    return utf8::fromUtf16(text);
}

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One unit more than the reported length leaves room for the terminating null; a negative or
    // zero length still gives a one-unit buffer.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // The length reported can exceed what is copied, so the string is cut to the copied count,
    // which also drops the null.
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

TRect primaryScreen() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

TRect monitorOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // If the monitor's information cannot be had, the primary screen stands in, so callers always
    // get a rectangle.
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info) == 0) {
        return primaryScreen();
    }
    const RECT& r = info.rcMonitor;
    // TRect takes a width and height, so the right and bottom edges become sizes here.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TRect windowRect(HWND window) {
    RECT r{};
    // If the call fails, r stays zeroed and the result is an empty rectangle at the origin.
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int systemPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

int pixelsPerInchOf(HWND window) {
    // Windows 10 1607 and later; the systems before know one resolution for every monitor.
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up once per process; a null pointer means the function is absent. A null window or a
    // zero answer falls back to the system-wide resolution.
    static const auto getDpi = reinterpret_cast<GetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT pixelsPerInch = getDpi != nullptr && window != nullptr ? getDpi(window) : 0;
    return pixelsPerInch != 0 ? static_cast<int>(pixelsPerInch) : systemPixelsPerInch();
}

int systemMetric(int index, int pixelsPerInch) {
    // Windows 10 1607 and later; before, the system's resolution is the only one.
    using GetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = reinterpret_cast<GetSystemMetricsForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    // Without the per-resolution function, pixelsPerInch is ignored and the system-wide metric is
    // returned.
    return forDpi != nullptr ? forDpi(index, static_cast<UINT>(pixelsPerInch)) : GetSystemMetrics(index);
}

LOGFONTW logFont(const TFont& font) {
    LOGFONTW description{};
    description.lfHeight = font.Height;
    description.lfWeight = font.Style.contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
    description.lfItalic = font.Style.contains(TFontStyle::fsItalic) ? TRUE : FALSE;
    description.lfUnderline = font.Style.contains(TFontStyle::fsUnderline) ? TRUE : FALSE;
    description.lfStrikeOut = font.Style.contains(TFontStyle::fsStrikeOut) ? TRUE : FALSE;
    description.lfCharSet = font.Charset;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    description.lfPitchAndFamily = font.Pitch == TFontPitch::fpFixed      ? FIXED_PITCH
                                   : font.Pitch == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                                          : DEFAULT_PITCH;
    const std::wstring name = wide(font.Name);
    // At most LF_FACESIZE - 1 units are copied, so the zeroed last element keeps the name
    // terminated; longer names are cut.
    wcsncpy(description.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    return description;
}

HFONT createFont(const TFont& font) {
    const LOGFONTW description = logFont(font);
    return CreateFontIndirectW(&description);
}

COLORREF colorRef(TColor color) {
    if (const int system = SystemColorIndex(color); system >= 0) {
        return GetSysColor(system);
    }
    const TRgb rgb = RgbOf(color);
    return RGB(rgb.Red, rgb.Green, rgb.Blue);
}

namespace {

struct Collected {
    HWND keep;
    std::vector<HWND>* windows;
};

BOOL CALLBACK collectEnabled(HWND window, LPARAM parameter) {
    auto* collected = reinterpret_cast<Collected*>(parameter);
    // Only windows that are visible and enabled now are recorded, so the destructor enables only
    // what this guard disabled.
    if (window != collected->keep && IsWindowVisible(window) && IsWindowEnabled(window)) {
        collected->windows->push_back(window);
    }
    return TRUE;
}

BOOL CALLBACK repaintWindow(HWND window, LPARAM) {
    if (IsWindowVisible(window) && !IsIconic(window)) {
        // RDW_UPDATENOW paints the window's pending invalid area, and that of its children, before
        // the call returns; minimized windows are skipped.
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    return TRUE;
}

} // namespace

ProgramModality::ProgramModality(HWND keep) : m_active(GetActiveWindow()) {
    Collected collected{keep, &m_disabled};
    EnumThreadWindows(GetCurrentThreadId(), collectEnabled, reinterpret_cast<LPARAM>(&collected));
    for (HWND window : m_disabled) {
        EnableWindow(window, FALSE);
    }
}

ProgramModality::~ProgramModality() {
    for (HWND window : m_disabled) {
        // A recorded window may have been destroyed while the guard lived; its handle is checked
        // before it is enabled.
        if (IsWindow(window)) {
            EnableWindow(window, TRUE);
        }
    }
    if (m_active != nullptr && IsWindow(m_active)) {
        SetActiveWindow(m_active);
    }
}

void repaintNow() {
    EnumThreadWindows(GetCurrentThreadId(), repaintWindow, 0);
}

} // namespace win32
