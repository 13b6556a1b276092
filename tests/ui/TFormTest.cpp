/*
 * Shows a form whose layout asks for screen centring. The first showing must put the outer frame,
 * at the layout's width and height, in the centre of the primary screen, ignoring the layout's
 * Left and Top. After the window is moved, hidden and shown again, it must stay where it was
 * moved.
 */
#include "ui/TForm.h"

#include "ui/TApplication.h"
#include "ui/qt/QtWindow.h"
#include "ui/qt/TFormView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    TFormView& window = form.View();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Centred"));
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.frameGeometry().size(), QSize(504, 301));
    EXPECT_EQ(window.frameGeometry().topLeft(), toQPoint(CentredOnScreen(fromQRect(screen), {504, 301})));

    // Later showings leave it where it was put.
    window.move(10, 20);
    window.hide();
    form.Show();
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(10, 20));
}

} // namespace
