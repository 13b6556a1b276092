#pragma once
// Drawing the text area on Win32: the controller's paint list (lines of runs, the selection's bands) with GDI
// and Uniscribe, into a back buffer the size of the client area that is then copied onto the window.

#include "text/TextController.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32TextMetrics.h"

class Win32TextAreaPainter {
public:
    Win32TextAreaPainter() = default;
    ~Win32TextAreaPainter() { release(); }
    Win32TextAreaPainter(const Win32TextAreaPainter&) = delete;
    Win32TextAreaPainter& operator=(const Win32TextAreaPainter&) = delete;

    // Draws what the window asks to have painted (WM_PAINT) through the back buffer; the list drawn.
    PaintList paintUpdate(HWND window, TextController& view, const Win32TextMetrics& metrics, COLORREF color,
                          COLORREF background);
    // Draws area of window's client area on target (through the back buffer, if buffered): the controller's
    // text in metrics' fonts and color, on background.
    PaintList paint(HWND window, HDC target, const RECT& area, bool buffered, TextController& view,
                    const Win32TextMetrics& metrics, COLORREF color, COLORREF background);
    // Forgets the shaped runs kept (their font changed).
    void forgetRuns() noexcept { m_runs.clear(); }
    // Lets the back buffer go, and the runs kept for it.
    void release() noexcept;

private:
    HDC m_buffer = nullptr; // the picture of the client area, drawn before it is shown
    HBITMAP m_bufferBitmap = nullptr;
    HGDIOBJ m_bufferPrevious = nullptr;
    SIZE m_bufferSize{};
    RunPainter m_runs;
};
