/*
 * Tests for the About and Change Font commands, pressed through their Alt shortcuts on a shown
 * main window whose text area starts with a known text. Each test arms a whenModal handler before
 * the key press: the handler reads the modal box or dialog, then closes it. The values it records
 * are checked only after the press returns. Every command is then checked against the same window
 * state: text, status text and frame size stay as they were.
 */
#include "app/Tamblewick.h"

#include "support/ModalWait.h"
#include "ui/TApplication.h"
#include "ui/qt/FontDialogNames.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testsupport::buttonLabelled;
using testsupport::whenModal;

namespace {

namespace Names = FontDialogNames;

class FontAndAboutTest : public testing::Test {
protected:
    // The window must be active before the tests send Alt shortcuts to it, or the keys would not
    // reach its menu.
    FontAndAboutTest() {
        application.Title = "Tamblewick";
        application.CreateForm(Form1);
        Form1->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Form1->View(), 5000));
        // A text that is not empty, so a command that cleared or replaced it would show in
        // expectWindowUnchanged.
        Form1->Memo1->SetText("<html>\nkept\n</html>\n");
    }

    // Neither command touches the text, the status bar or the window's size.
    void expectWindowUnchanged() {
        EXPECT_EQ(Form1->Memo1->GetText(), "<html>\nkept\n</html>\n");
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Ready.");
        // The same frame size that Form1Test checks as the stored layout, so neither command may
        // resize the window.
        EXPECT_EQ(Form1->View().frameGeometry().size(), QSize(504, 301));
    }

    // The application is built before the constructor body runs, which CreateForm needs.
    TApplication application;
};

TEST_F(FontAndAboutTest, AboutShowsTheFiveLinesTitledAboutWithTheInformationIconAndOneOk) {
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        icon = box->icon();
        buttons = box->buttons().size();
        // Closing the box from inside the handler lets the key press below return.
        buttonLabelled(box, "OK")->click();
    });
    QTest::keyClick(&Form1->View(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(text, "Tamblewick, version 1.0\n"
                    "Written by the Tamblewick project\n"
                    "\n"
                    "http://tamblewick.example.org\n"
                    "tamblewick@example.org");
    EXPECT_EQ(title, "About");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons, 1);
    expectWindowUnchanged();
}

// The steps share one dialog and one text area, so each step opens on the state the steps before
// it left. The size typed, 12, becomes Height -16: 12 points at 96 pixels per inch is 12 * 96 / 72
// = 16 pixels, negative for a character height.
TEST_F(FontAndAboutTest, ChangeFontOpensOnTheDialogsOwnFontAndGivesTheTextAreaACopyOnOk) {
    TFont storedFont; // "MS Sans Serif", -11, no style, DEFAULT_CHARSET, clWindowText
    TFont chosenFont;
    chosenFont.Name = "Liberation Mono";
    chosenFont.Height = -16;
    chosenFont.Charset = ANSI_CHARSET; // another face takes its first script, Western
    // Taken before any step, so the Cancel step can show that the text area's font did not change.
    const TFont courierNew = Form1->Memo1->Font();
    struct Step {
        const char* name;
        std::function<void(QDialog*)> drive;
        const char* shownFace;
        TFont textAreaFont;
    } const steps[] = {
        // The first opening shows the dialog's stored font, not the text area's.
        {"Cancel", [](QDialog* d) { buttonLabelled(d, "Cancel")->click(); }, "MS Sans Serif", courierNew},
        {"OK at once", [](QDialog* d) { buttonLabelled(d, "OK")->click(); }, "MS Sans Serif", storedFont},
        {"another face and size",
         [](QDialog* d) {
             auto* faces = d->findChild<QListWidget*>(Names::faceList);
             faces->setCurrentItem(faces->findItems("Liberation Mono", Qt::MatchExactly).value(0));
             auto* size = d->findChild<QLineEdit*>(Names::sizeEdit);
             size->selectAll();
             QTest::keyClicks(size, "12");
             buttonLabelled(d, "OK")->click();
         },
         "MS Sans Serif", chosenFont},
        // After an OK the dialog opens on the font chosen last; Esc keeps the text area's font.
        {"Esc", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, "Liberation Mono", chosenFont},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QString shownFace;
        bool isFontDialog = false;
        whenModal<QDialog>([&](QDialog* dialog) {
            isFontDialog = dialog->objectName() == Names::window;
            // Read when the dialog opens, before drive changes anything, so it is the face the
            // dialog opened on.
            shownFace = dialog->findChild<QLineEdit*>(Names::faceEdit)->text();
            step.drive(dialog);
        });
        // Each step's dialog must have given activation back, so that Alt+C goes to the main
        // window and not elsewhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1->View(), 5000)) << "active again after the dialog";
        QTest::keyClick(&Form1->View(), Qt::Key_C, Qt::AltModifier);
        EXPECT_TRUE(isFontDialog);
        EXPECT_EQ(shownFace, step.shownFace);
        EXPECT_EQ(Form1->Memo1->Font(), step.textAreaFont);
        // Checks the font the widget draws with, not only the TFont the component stores.
        EXPECT_EQ(Form1->Memo1->View().area().font().family(), toQFont(step.textAreaFont).family())
            << "drawn in it";
        expectWindowUnchanged();
    }
    // A copy: the dialog's later changes do not reach the text area.
    Form1->FontDialog1->Font.Name = "Other";
    EXPECT_EQ(Form1->Memo1->Font().Name, "Liberation Mono");
}

} // namespace
