#pragma once
// Drawing the core's paint list on Qt: the runs where the core placed them, the selection's bands over them
// in the highlight colours, and at the caret its bar or what an input method is composing.

#include "text/TextView.h"

#include <QFont>
#include <QString>

class QPainter;
class QPalette;
class QtTextMetrics;

// What the caret shows: its bar while the blink has it on, or the composition (preedit, drawn in font) in
// its place. Nothing shows at the caret unless the text area has the focus.
struct CaretLook {
    bool focused = false;
    bool blinkOn = true;
    QString preedit;
    QFont font;
};

// Draws list with painter in palette's colours, each run shaped by metrics as the core measured it.
void drawPaintList(QPainter& painter, const PaintList& list, const QtTextMetrics& metrics,
                   const QPalette& palette, const CaretLook& caret);
