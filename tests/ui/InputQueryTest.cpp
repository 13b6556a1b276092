/*
 * Drives the modal InputQuery dialog from a callback armed by whenModal before each call, since
 * InputQuery blocks until the dialog closes. The first test closes the dialog in each way it can
 * be closed and checks the returned flag and whether the passed string was replaced. The second
 * inspects the live dialog: a layout measured in units taken from its font, its centring, its
 * initial focus and the edit's length limit.
 */
#include "ui/InputQuery.h"

#include "support/ModalWait.h"
#include "ui/qt/QtWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testsupport::buttonLabelled;
using testsupport::whenModal;

namespace {

// Only the OK button or Enter in the edit return true and copy the edit's text back as it stands,
// spaces included; every other way out returns false and leaves the value as passed in.
TEST(InputQueryTest, OkReturnsTheTextAsTypedAndTheOtherWaysOutLeaveTheValue) {
    struct Case {
        const char* name;
        std::function<void(QDialog*)> close;
        bool result;
        std::string value;
    } const cases[] = {
        {"OK clicked",
         [](QDialog* d) {
             QTest::keyClicks(d->findChild<QLineEdit*>(), " 127.0.0.1/a ");
             buttonLabelled(d, "OK")->click();
         },
         true, " 127.0.0.1/a "},
        {"Enter in the edit", [](QDialog* d) { QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Return); },
         true, "http://example.com/"},
        {"OK on an emptied edit",
         [](QDialog* d) {
             d->findChild<QLineEdit*>()->clear();
             buttonLabelled(d, "OK")->click();
         },
         true, ""},
        {"Cancel clicked",
         [](QDialog* d) {
             QTest::keyClicks(d->findChild<QLineEdit*>(), "x");
             buttonLabelled(d, "Cancel")->click();
         },
         false, "http://example.com/"},
        {"Esc", [](QDialog* d) { QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Escape); }, false,
         "http://example.com/"},
        {"Enter on Cancel",
         [](QDialog* d) {
             // Focus moves to Cancel first so that Return activates it instead of the default OK
             // button.
             QPushButton* cancel = buttonLabelled(d, "Cancel");
             cancel->setFocus();
             QTest::keyClick(cancel, Qt::Key_Return);
         },
         false, "http://example.com/"},
        {"the close box", [](QDialog* d) { d->close(); }, false, "http://example.com/"},
        {"all windows closed, as when the program is told to end",
         [](QDialog*) { QApplication::closeAllWindows(); }, false, "http://example.com/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenModal<QDialog>(c.close);
        std::string value = "http://example.com/";
        EXPECT_EQ(InputQuery("Open URL", "Please enter an URL", value), c.result);
        EXPECT_EQ(value, c.value);
        // No QDialog may remain among the top-level widgets once InputQuery has returned.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_EQ(qobject_cast<QDialog*>(window), nullptr) << "the dialog is destroyed before it returns";
        }
    }
}

TEST(InputQueryTest, TheDialogIsMeasuredFromItsFontAndCentredWithTheEditReady) {
    bool seen = false;
    whenModal<QDialog>([&](QDialog* dialog) {
        seen = true;
        const QFontMetrics metrics(dialog->font());
        // x is the average letter width over 52 letters, truncated, and y is the line height;
        // horizontal lengths are in quarters of x and vertical ones in eighths of y, so with x = 7
        // and y = 16 the prompt sits at (14, 16), the edit is 287 wide and each button is 88 by
        // 28.
        const int x = metrics.horizontalAdvance(
                          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                      52;
        const int y = metrics.height();
        auto* prompt = dialog->findChild<QLabel*>();
        auto* edit = dialog->findChild<QLineEdit*>();
        QPushButton* ok = buttonLabelled(dialog, "OK");
        QPushButton* cancel = buttonLabelled(dialog, "Cancel");
        ASSERT_TRUE(prompt && edit && ok && cancel);

        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open URL"));
        EXPECT_EQ(prompt->text(), QStringLiteral("Please enter an URL"));
        EXPECT_EQ(prompt->pos(), QPoint(MulDiv(8, x, 4), MulDiv(8, y, 8)));
        EXPECT_EQ(edit->geometry(), QRect(prompt->x(), prompt->geometry().bottom() + 1 + 5, MulDiv(164, x, 4),
                                          edit->sizeHint().height()));
        // bottom() is the last row inside a widget, so the +1 turns each gap into a count of free
        // pixels: 5 below the prompt, 15 below the edit and 13 below the buttons.
        const int buttonTop = edit->geometry().bottom() + 1 + 15;
        EXPECT_EQ(ok->geometry(), QRect(MulDiv(38, x, 4), buttonTop, MulDiv(50, x, 4), MulDiv(14, y, 8)));
        EXPECT_EQ(cancel->geometry(), QRect(MulDiv(92, x, 4), buttonTop, MulDiv(50, x, 4), MulDiv(14, y, 8)));
        EXPECT_EQ(dialog->size(), QSize(MulDiv(180, x, 4), cancel->geometry().bottom() + 1 + 13));
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a fixed dialog frame";
        EXPECT_TRUE(ok->isDefault());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(dialog->frameGeometry().topLeft(),
                  toQPoint(CentredOnScreen(fromQRect(screen), fromQSize(dialog->frameGeometry().size()))));

        EXPECT_EQ(dialog->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), QStringLiteral("http://example.com/"));
        // Of 300 typed characters, the edit keeps only 255.
        QTest::keyClicks(edit, QString(300, QLatin1Char('x')));
        EXPECT_EQ(edit->text().size(), 255);
        dialog->reject();
    });
    std::string value = "http://example.com/";
    EXPECT_FALSE(InputQuery("Open URL", "Please enter an URL", value));
    EXPECT_TRUE(seen);
}

} // namespace
