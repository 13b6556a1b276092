#include "ui/win32/Win32TextAreaPaint.h"

#include "ui/win32/Win32TextArea.h"

#include <algorithm>
#include <vector>

namespace {

using textArea::pixel;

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

} // namespace

void Win32TextAreaPainter::release() noexcept {
    m_runs.clear();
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

PaintList Win32TextAreaPainter::paintUpdate(HWND window, TextController& view,
                                            const Win32TextMetrics& metrics, COLORREF color,
                                            COLORREF background) {
    const Painting painting(window);
    return paint(window, painting.context, painting.area.rcPaint, true, view, metrics, color, background);
}

PaintList Win32TextAreaPainter::paint(HWND window, HDC target, const RECT& area, bool buffered,
                                      TextController& view, const Win32TextMetrics& metrics, COLORREF color,
                                      COLORREF background) {
    RECT client{};
    GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0 || area.right <= area.left || area.bottom <= area.top) {
        return {};
    }
    if (buffered &&
        (m_buffer == nullptr || m_bufferSize.cx < client.right || m_bufferSize.cy < client.bottom)) {
        release();
        m_buffer = CreateCompatibleDC(target);
        m_bufferBitmap =
            m_buffer != nullptr ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
        if (m_bufferBitmap != nullptr) {
            m_bufferPrevious = SelectObject(m_buffer, m_bufferBitmap);
            m_bufferSize = {client.right, client.bottom};
        } else {
            release(); // drawn straight onto the window instead
        }
    }
    HDC context = buffered && m_buffer != nullptr ? m_buffer : target;
    PaintList list = view.paint({static_cast<double>(area.left), static_cast<double>(area.top),
                                 static_cast<double>(area.right - area.left),
                                 static_cast<double>(area.bottom - area.top)});
    {
        const SavedState saved(context);
        SetDCBrushColor(context, background);
        FillRect(context, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        SelectObject(context, metrics.font());
        SetBkMode(context, TRANSPARENT);
        // Every face on a line stands on the line's baseline, below the tallest ascent of them all.
        SetTextAlign(context, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
        const int ascent = metrics.lineBox().ascent;
        const auto draw = [&](const std::vector<LineLayout::Run>& runs, int top) {
            for (const LineLayout::Run& run : runs) {
                m_runs.draw(context, metrics, run, RunDirection::LeftToRight, pixel(run.x), top + ascent,
                            context == m_buffer);
            }
        };
        for (const PaintList::Line& line : list.lines) {
            const int top = pixel(line.top);
            SetTextColor(context, color);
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
            if (line.preedit) {
                // What an input method composes, where the core made room for it in the line, underlined.
                SetTextColor(context, color);
                draw({line.preedit->run}, top);
                SetDCBrushColor(context, color);
                const RECT underline{pixel(line.preedit->run.x), top + pixel(list.lineHeight) - 1,
                                     pixel(line.preedit->run.x + line.preedit->width),
                                     top + pixel(list.lineHeight)};
                FillRect(context, &underline, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
            }
        }
    }
    if (context != target) {
        BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, context,
               area.left, area.top, SRCCOPY);
    }
    return list;
}
