/*
 * Checks how a status bar aligned to the bottom sizes itself: with the application's usual font it
 * keeps the stored 19 pixels, and with a larger font it grows to exactly the height of its panel's
 * text. Each case sets the font size first and then builds its own application and form, so the
 * size object is destroyed last and the case after it starts fresh.
 */
#include "ui/TStatusBar.h"

#include "support/ApplicationFont.h"
#include "ui/TApplication.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TStatusBarView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::ApplicationFontSize;

TFormLayout smallForm() {
    TFormLayout layout;
    layout.Width = 300;
    layout.Height = 200;
    return layout;
}

TEST(TStatusBarTest, KeepsItsStoredHeightUnlessItsFontNeedsMoreToShowTheText) {
    struct Case {
        const char* name;
        int points; // 0: the application's font as it is
        bool taller;
    } const cases[] = {
        {"the usual font", 0, false},
        {"a 16 point font", 16, true},
        {"a 28 point font", 28, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApplicationFontSize size(c.points);
        TApplication application;
        TForm form(smallForm());
        auto* statusBar =
            new TStatusBar(&form, {.Align = TAlign::alBottom, .Height = 19, .SimpleText = "Ready."});
        TStatusBarView* bar = &statusBar->View();
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.View(), 5000));
        auto* panel = bar->findChild<QLabel*>();
        ASSERT_NE(panel, nullptr);
        // The bar passes 19 exactly when the case expects a larger font; with the usual font it
        // stays at the stored 19.
        EXPECT_EQ(bar->height() > 19, c.taller) << bar->height();
        EXPECT_GE(bar->height(), 19);
        EXPECT_GE(panel->height(), panel->fontMetrics().height()) << "the text is not clipped";
        if (c.taller) {
            EXPECT_EQ(panel->height(), panel->fontMetrics().height()) << "and no taller than it needs";
        }
        // bottom() is the last row of pixels, so the client height minus one means the bar touches
        // the form's bottom edge.
        EXPECT_EQ(bar->geometry().bottom(), form.View().height() - 1);
    }
}

} // namespace
