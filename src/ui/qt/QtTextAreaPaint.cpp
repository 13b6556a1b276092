#include "ui/qt/QtTextAreaPaint.h"

#include "ui/qt/QtTextMetrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <cmath>

void drawPaintList(QPainter& painter, const PaintList& list, const QtTextMetrics& metrics,
                   const QPalette& palette, const CaretLook& look) {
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
            painter.fillRect(band, highlight);
            painter.save();
            painter.setClipRect(band);
            painter.setPen(highlightedText);
            drawRuns(line);
            painter.restore();
        }
    }
    if (list.caret && look.focused) {
        const ViewRect& caret = *list.caret;
        double ascent = metrics.ascent();
        for (const PaintList::Line& line : list.lines) {
            ascent = line.top == caret.y ? line.ascent : ascent;
        }
        if (!look.preedit.isEmpty()) {
            const QRectF composing(caret.x, caret.y, QFontMetricsF(look.font).horizontalAdvance(look.preedit),
                                   caret.height);
            painter.fillRect(composing, palette.color(QPalette::Base));
            painter.setPen(text);
            painter.drawText(QPointF(caret.x, caret.y + ascent), look.preedit);
            painter.drawLine(QPointF(caret.x, caret.y + caret.height - 1),
                             QPointF(composing.right(), caret.y + caret.height - 1));
        } else if (look.blinkOn) {
            painter.fillRect(QRectF(std::floor(caret.x), caret.y, caret.width, caret.height), text);
        }
    }
}
