#pragma once
// How the Qt window layer draws a font description and its colours.

#include "ui/TFont.h"

#include <QColor>
#include <QFont>

// The Qt font that draws this description (its size in pixels).
QFont toQFont(const TFont& font);
// The colour a TColor stands for; a system colour is looked up in the application's palette.
QColor toQColor(TColor color);
// The RGB TColor of a Qt colour.
TColor fromQColor(const QColor& color);
