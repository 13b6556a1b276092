/*
 * Checks TFont as a value and its Qt mapping. Assign copies every attribute into an independent
 * object, and named colours convert to QColor and back. The window-text colour follows the active
 * palette's text colour, and a default font becomes an 11-pixel Qt font.
 */
#include "ui/TFont.h"

#include "ui/qt/QtFont.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

TEST(TFont, AssignCopiesAllSixAttributesIntoASeparateObject) {
    TFont source;
    source.Name = "Courier New";
    source.Height = -13;
    source.Pitch = TFontPitch::fpFixed;
    source.Style = {TFontStyle::fsBold, TFontStyle::fsUnderline};
    source.Charset = ANSI_CHARSET;
    source.Color = clRed;
    TFont target;
    target.Assign(source);
    EXPECT_EQ(target, source);
    source.Name = "Other";
    EXPECT_EQ(target.Name, "Courier New");
}

TEST(TFont, ColoursMapToQtAndBack) {
    int argc = 0;
    QApplication app(argc, nullptr);
    EXPECT_EQ(toQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(clNavy), QColor(0, 0, 128));
    EXPECT_EQ(fromQColor(QColor(0, 0, 128)), clNavy);
    EXPECT_EQ(toQColor(clWindowText), QApplication::palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(toQFont(TFont{}).pixelSize(), 11);
}
