/*
 * Converts the program's font and colour descriptions to Qt's and back. toQFont maps the name,
 * height, styles and pitch onto a QFont. toQColor looks up system colours in the application's
 * active palette and otherwise takes the RGB value, while fromQColor packs a QColor back into an
 * RGB value.
 */
#include "ui/qt/QtFont.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

// Maps a system colour index to a role of the active palette; any index not listed here gets the
// window text colour.
QColor systemColor(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case 5:
        return palette.color(QPalette::Active, QPalette::Base);
    case 8:
        return palette.color(QPalette::Active, QPalette::Text);
    case 7:
        return palette.color(QPalette::Active, QPalette::WindowText);
    case 13:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case 14:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case 15:
        return palette.color(QPalette::Active, QPalette::Button);
    case 18:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    default:
        return palette.color(QPalette::Active, QPalette::WindowText);
    }
}

} // namespace

// A height of zero sets no pixel size and keeps QFont's default; a height of 20 gives 20*4/5 = 16
// pixels, and 1 gives 0, raised to 1.
QFont toQFont(const TFont& font) {
    QFont result(QString::fromStdString(font.Name));
    // A negative height is the character height in pixels, which is what Qt's pixel size means.
    if (font.Height < 0) {
        result.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A positive height includes the internal leading; take the usual share of it off.
        result.setPixelSize(std::max(1, font.Height * 4 / 5));
    }
    result.setBold(font.Style.contains(TFontStyle::fsBold));
    result.setItalic(font.Style.contains(TFontStyle::fsItalic));
    result.setUnderline(font.Style.contains(TFontStyle::fsUnderline));
    result.setStrikeOut(font.Style.contains(TFontStyle::fsStrikeOut));
    // Only fixed pitch is acted on; any other pitch keeps Qt's default.
    if (font.Pitch == TFontPitch::fpFixed) {
        result.setFixedPitch(true);
        result.setStyleHint(QFont::TypeWriter);
    }
    return result;
}

QColor toQColor(TColor color) {
    if (const int system = SystemColorIndex(color); system >= 0) {
        return systemColor(system);
    }
    const TRgb rgb = RgbOf(color);
    return QColor(rgb.Red, rgb.Green, rgb.Blue);
}

// Red goes in the lowest byte, green next, blue above it; the top byte stays zero and alpha is
// dropped, so a system colour comes back as its current RGB, not its index.
TColor fromQColor(const QColor& color) {
    return static_cast<TColor>(static_cast<std::uint32_t>(color.red()) |
                               (static_cast<std::uint32_t>(color.green()) << 8) |
                               (static_cast<std::uint32_t>(color.blue()) << 16));
}
