#include "ui/TForm.h"

#include "ui/TApplication.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TFormTest, CentringUsesHalfTheFreeRoomRoundedDownAndNeverBelowZero) {
    struct Case {
        const char* name;
        QRect screen;
        QPoint position;
    } const cases[] = {
        {"1024 x 768", {0, 0, 1024, 768}, {260, 233}},
        {"odd room rounds down", {0, 0, 1025, 769}, {260, 234}},
        {"exactly the size", {0, 0, 504, 301}, {0, 0}},
        {"narrower and lower", {0, 0, 400, 200}, {0, 0}},
        {"narrower only", {0, 0, 400, 800}, {0, 249}},
        {"a screen that does not start at 0", {1920, 0, 1024, 768}, {2180, 233}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CentredOnScreen(c.screen, QSize(504, 301)), c.position);
    }
}

TEST(TFormTest, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(38, 6, 4), 57);
    EXPECT_EQ(MulDiv(14, 13, 8), 23); // 22.75
    EXPECT_EQ(MulDiv(8, 13, 8), 13);
    EXPECT_EQ(MulDiv(5, 1, 2), 3); // 2.5
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(-13, 120, 96), -16); // -16.25
}

TEST(TFormTest, TheFirstShowingCentresTheOuterSizeOnThePrimaryScreen) {
    TApplication application;
    TFormLayout layout;
    layout.Caption = "Centred";
    layout.Left = 192;
    layout.Top = 107;
    layout.Width = 504;
    layout.Height = 301;
    layout.Position = TPosition::poScreenCenter;
    TForm form(layout);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Centred"));
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 5000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.frameGeometry().size(), QSize(504, 301));
    EXPECT_EQ(form.frameGeometry().topLeft(), CentredOnScreen(screen, QSize(504, 301)));

    // Later showings leave it where it was put.
    form.move(10, 20);
    form.hide();
    form.Show();
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(10, 20));
}

} // namespace
