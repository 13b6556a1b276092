#pragma once
// Drawing the core's paint list on Qt: the runs where the core placed them, the selection's bands over them
// in the highlight colours, what an input method is composing where the core made room for it, and the
// caret's bar.

#include "text/TextController.h"

class QPainter;
class QPalette;
class QtTextMetrics;

// Whether the caret's bar shows: while the text area has the focus and the blink has it on.
struct CaretLook {
    bool focused = false;
    bool blinkOn = true;
};

// Draws list with painter in palette's colours, each run shaped by metrics as the core measured it.
void drawPaintList(QPainter& painter, const PaintList& list, const QtTextMetrics& metrics,
                   const QPalette& palette, const CaretLook& caret);
