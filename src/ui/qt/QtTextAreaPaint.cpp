/*
 * Draws a paint list in three passes: every line's runs with the selection bands over them, then
 * each line's input method preedit, then the caret. Later passes draw over earlier ones.
 */
#include "ui/qt/QtTextAreaPaint.h"

#include "ui/qt/QtTextMetrics.h"

#include <QPainter>
#include <QPalette>

#include <cmath>

void drawPaintList(QPainter& painter, const PaintList& list, const QtTextMetrics& metrics,
                   const QPalette& palette, const CaretLook& look) {
    // Selection colours follow whether the list is active; the text colour comes from the
    // painter's current group.
    const QPalette::ColorGroup group = list.active ? QPalette::Active : QPalette::Inactive;
    const QColor text = palette.color(QPalette::Text);
    const QColor highlight = palette.color(group, QPalette::Highlight);
    const QColor highlightedText = palette.color(group, QPalette::HighlightedText);
    const auto drawRuns = [&](const PaintList::Line& line) {
        for (const LineLayout::Run& run : line.runs) {
            // Every face on the line stands on its one baseline.
            metrics.draw(painter, run.x, line.top + line.ascent, run.text, run.direction);
        }
    };
    for (const PaintList::Line& line : list.lines) {
        painter.setPen(text);
        drawRuns(line);
        for (const ViewRect& selected : line.bands) {
            const QRectF band(selected.x, selected.y, selected.width, selected.height);
            // The band is filled, then the runs are drawn again clipped to it in the highlighted
            // text colour, so selected glyphs show over the highlight; save and restore undo the
            // clip and pen.
            painter.fillRect(band, highlight);
            painter.save();
            painter.setClipRect(band);
            painter.setPen(highlightedText);
            drawRuns(line);
            painter.restore();
        }
    }
    // Preedits are drawn after all lines and bands, so no band covers them.
    for (const PaintList::Line& line : list.lines) {
        if (line.preedit) {
            // What an input method composes, in the line where the core made room for it, underlined.
            const LineLayout::Run& run = line.preedit->run;
            painter.setPen(text);
            metrics.draw(painter, run.x, line.top + line.ascent, run.text, run.direction);
            // The underline sits one pixel above the line's bottom.
            const double underline = line.top + line.height - 1;
            painter.drawLine(QPointF(run.x, underline), QPointF(run.x + line.preedit->width, underline));
        }
    }
    // The caret draws only when the list has one, the area is focused and the blink is on; its x
    // is floored to a whole pixel.
    if (list.caret && look.focused && look.blinkOn) {
        const ViewRect& caret = *list.caret;
        painter.fillRect(QRectF(std::floor(caret.x), caret.y, caret.width, caret.height), text);
    }
}
