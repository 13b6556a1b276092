/*
 * Drives the real Qt font dialog behind TFontDialog: it finds the controls by their shared object
 * names and sends them mouse and key events inside the modal loop. Each test builds a TFontDialog
 * and hands a drive callback to FontDialogTest::run, which arms the modal hook and then calls
 * Execute. The callback reads or changes controls and closes the dialog. Shown gathers the visible
 * control values so that a whole opening is compared in one equality check. The cases pin down how
 * the font goes in and out: height to point size, weight to bold, colour and script taken only
 * when chosen, and the dialog's placement and list sizes on screen, plus the charset mapping
 * helpers.
 */
#include "ui/TFontDialog.h"

#include "support/ApplicationFont.h"
#include "support/ModalWait.h"
#include "ui/qt/FontCharsets.h"
#include "ui/qt/FontDialogNames.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

// Readable failures for fonts.
static void PrintTo(const TFont& f, std::ostream* out) {
    *out << '{' << f.Name << ", height " << f.Height << ", pitch " << int(f.Pitch) << ", style";
    // Each style member is printed as its underlying integer, so a mismatch between two sets shows
    // which flags differ.
    for (TFontStyle s : f.Style) {
        *out << ' ' << int(s);
    }
    *out << ", charset " << int(f.Charset) << ", colour " << std::hex << f.Color << std::dec << '}';
}

namespace {

using Drive = std::function<void(QDialog&)>;
namespace Names = FontDialogNames;

// Looks up a control by object name among the dialog's descendants. A missing one records a
// non-fatal failure naming it and still returns null.
template <class Widget> Widget* child(QDialog& dialog, const char* name) {
    auto* widget = dialog.findChild<Widget*>(QLatin1String(name));
    if (widget == nullptr) {
        ADD_FAILURE() << "the dialog has no " << name;
    }
    return widget;
}

// The user's actions, on the real controls.
void click(QDialog& dialog, const char* button) {
    // The click goes through QTest to the button widget itself, so the button handles it as it
    // would a user's press.
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

// Requires exactly one item with exactly this text. The ASSERT returns only from this helper,
// because a gtest fatal assertion returns from the current function; the calling test keeps
// running.
void pick(QDialog& dialog, const char* listName, const QString& text) {
    auto* list = child<QListWidget>(dialog, listName);
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << "no entry " << text.toStdString() << " in " << listName;
    // Scrolling first puts the item's visual rectangle inside the viewport, so the click at its
    // centre lands on a visible row.
    list->scrollToItem(items.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
}

// Clears whatever the edit held before typing, so the edit ends with exactly text; an empty text
// leaves it empty.
void type(QDialog& dialog, const char* editName, const QString& text) {
    auto* edit = child<QLineEdit>(dialog, editName);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Opens the drop-down list, moves to the entry and presses Enter: a completed choice.
void complete(QDialog& dialog, const char* comboName, const QString& text) {
    auto* combo = child<QComboBox>(dialog, comboName);
    // findText gives -1 for an absent entry, and the assertion stops the helper before the popup
    // opens.
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << "no entry " << text.toStdString() << " in " << comboName;
    combo->showPopup();
    // Return on the popup's view commits the highlighted row as a user's choice. The colour and
    // script tests count such a choice differently from a list left untouched.
    combo->view()->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
}

// What the dialog shows.
struct Shown {
    QString face, style, size;
    bool strikeOut = false, underline = false;
    QString color, script;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* out) {
    *out << '{' << s.face.toStdString() << ", " << s.style.toStdString() << ", " << s.size.toStdString()
         << ", strikeOut " << s.strikeOut << ", underline " << s.underline << ", " << s.color.toStdString()
         << ", " << s.script.toStdString() << '}';
}

// The brace list must follow Shown's field order, because the struct is built by aggregate
// initialisation.
Shown shown(QDialog& dialog) {
    return {child<QLineEdit>(dialog, Names::faceEdit)->text(),
            child<QLineEdit>(dialog, Names::styleEdit)->text(),
            child<QLineEdit>(dialog, Names::sizeEdit)->text(),
            child<QCheckBox>(dialog, Names::strikeOutCheck)->isChecked(),
            child<QCheckBox>(dialog, Names::underlineCheck)->isChecked(),
            child<QComboBox>(dialog, Names::colorList)->currentText(),
            child<QComboBox>(dialog, Names::scriptList)->currentText()};
}

// Fixture with helpers that run one dialog session, read an opening, and build fonts that differ
// from a default TFont only in name, charset and colour.
class FontDialogTest : public ::testing::Test {
protected:
    // Runs the dialog and calls drive inside its modal loop once it is up. A dialog that drive leaves open
    // fails the test and is cancelled, so the test ends rather than hangs.
    bool run(TFontDialog& dialog, const Drive& drive) {
        // Stays false if the dialog never reaches its modal loop, and the check after Execute then
        // reports it.
        bool driven = false;
        testsupport::whenModal<QDialog>([&](QDialog* window) {
            driven = true;
            // Makes sure the modal window caught is the font dialog and not some other QDialog.
            EXPECT_EQ(window->objectName(), QLatin1String(Names::window));
            drive(*window);
            if (window->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                window->reject();
            }
        });
        // The hook must be armed before this call, because Execute blocks in the modal loop until
        // the dialog closes.
        const bool answer = dialog.Execute();
        EXPECT_TRUE(driven);
        return answer;
    }

    // Opens on font, reads what the dialog shows and presses OK.
    Shown openingOf(TFontDialog& dialog) {
        Shown seen;
        // OK must make Execute answer true. The values are read before the click, while the
        // controls still show the opening state.
        EXPECT_TRUE(run(dialog, [&](QDialog& d) {
            seen = shown(d);
            click(d, Names::okButton);
        }));
        return seen;
    }

    // The attributes left unset keep TFont's defaults, so the result compares equal to a fresh
    // TFont in everything but these three.
    static TFont fontOf(const char* name, TFontCharset charset = DEFAULT_CHARSET,
                        TColor color = clWindowText) {
        TFont font;
        font.Name = name;
        font.Charset = charset;
        font.Color = color;
        return font;
    }
};

TEST_F(FontDialogTest, FirstOpeningShowsItsStoredFontAndOkGivesItBackUnchanged) {
    TFontDialog dialog;
    // Every entry text of the colour list is collected, so its content and order are checked
    // below.
    QStringList colors;
    Shown seen;
    ASSERT_TRUE(run(dialog, [&](QDialog& d) {
        seen = shown(d);
        auto* colorList = child<QComboBox>(d, Names::colorList);
        for (int i = 0; i < colorList->count(); ++i) {
            colors << colorList->itemText(i);
        }
        click(d, Names::okButton);
    }));
    // The system draws another face for it; the dialog still shows the name it was given.
    EXPECT_EQ(seen, (Shown{"MS Sans Serif", "Regular", "8", false, false, "Window Text", "Western"}));
    // Sixteen named colours in this fixed order, then the window-text entry, seventeen in all.
    EXPECT_EQ(colors,
              QStringList({"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray", "Silver",
                           "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White", "Window Text"}));
    // OK with nothing touched must give back a Font equal to a default TFont.
    EXPECT_EQ(dialog.Font, TFont{});
}

TEST_F(FontDialogTest, ClosingWithoutOkChangesNothingAndTheNextOpeningShowsTheSame) {
    const struct {
        const char* name;
        Drive close;
    } cases[] = {
        {"Cancel", [](QDialog& d) { click(d, Names::cancelButton); }},
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](QDialog& d) { d.close(); }},
    };
    // Each way of closing gets a fresh dialog, so changes made in one case cannot carry into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFontDialog dialog;
        EXPECT_FALSE(run(dialog, [&](QDialog& d) {
            // Every control is changed before closing, so any value taken on a close other than OK
            // would show in Font or in the next opening.
            pick(d, Names::faceList, "Liberation Serif");
            pick(d, Names::styleList, "Bold");
            type(d, Names::sizeEdit, "20");
            QTest::keyClick(child<QCheckBox>(d, Names::underlineCheck), Qt::Key_Space);
            complete(d, Names::colorList, "Red");
            complete(d, Names::scriptList, "Cyrillic");
            c.close(d);
        }));
        EXPECT_EQ(dialog.Font, TFont{});
        // The reopening must again show the defaults, not the abandoned choices.
        EXPECT_EQ(openingOf(dialog),
                  (Shown{"MS Sans Serif", "Regular", "8", false, false, "Window Text", "Western"}));
        EXPECT_EQ(dialog.Font, TFont{});
    }
}

TEST_F(FontDialogTest, AfterOkTheNextOpeningShowsTheFontChosenLast) {
    TFontDialog dialog;
    ASSERT_TRUE(run(dialog, [](QDialog& d) {
        pick(d, Names::faceList, "Liberation Serif");
        pick(d, Names::styleList, "Bold Italic");
        pick(d, Names::sizeList, "12");
        QTest::keyClick(child<QCheckBox>(d, Names::underlineCheck), Qt::Key_Space);
        QTest::keyClick(child<QCheckBox>(d, Names::strikeOutCheck), Qt::Key_Space);
        click(d, Names::okButton);
    }));
    TFont chosen = fontOf("Liberation Serif", ANSI_CHARSET); // another face: its script, Western
    // Size 12 comes back as -16. The pairs below fit height = -points * 96 / 72: 12 * 96 / 72 =
    // 16.
    chosen.Height = -16;
    chosen.Style = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                    TFontStyle::fsStrikeOut};
    EXPECT_EQ(dialog.Font, chosen);
    // A second opening after OK must show the stored font. The values are read from Font, not from
    // what the dialog last showed.
    EXPECT_EQ(openingOf(dialog),
              (Shown{"Liberation Serif", "Bold Italic", "12", true, true, "Window Text", "Western"}));
    EXPECT_EQ(dialog.Font, chosen);
}

TEST_F(FontDialogTest, SizeOpensFromTheHeightAndOkGivesTheHeightBack) {
    // The pairs fit points = -height * 72 / 96, shown rounded. -13 gives 9.75, shown as 10; -14
    // gives exactly 10.5, shown with its fraction; -96 gives 72.
    const struct {
        int height;
        const char* size;
    } cases[] = {{-11, "8"}, {-13, "10"}, {-16, "12"}, {-14, "10.5"}, {-96, "72"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        TFontDialog dialog;
        dialog.Font.Height = c.height;
        EXPECT_EQ(openingOf(dialog).size, c.size);
        // OK on an unchanged size must leave the height as it was after the trip through the shown
        // size.
        EXPECT_EQ(dialog.Font.Height, c.height);
    }
}

TEST_F(FontDialogTest, TypedFaceStyleAndSizeAreTakenWithoutComplaint) {
    TFontDialog dialog;
    bool okForWord = true, okForZero = true, okForNoFace = true;
    ASSERT_TRUE(run(dialog, [&](QDialog& d) {
        auto* ok = child<QPushButton>(d, Names::okButton);
        // An empty face must disable OK; the state is read at once, before the next typing changes
        // it.
        type(d, Names::faceEdit, "");
        okForNoFace = ok->isEnabled();
        type(d, Names::faceEdit, "No Such Face");
        type(d, Names::styleEdit, "Bold Italic");
        // A size that is not a number disables OK, and so does zero below.
        type(d, Names::sizeEdit, "big");
        okForWord = ok->isEnabled();
        type(d, Names::sizeEdit, "0");
        okForZero = ok->isEnabled();
        // 13 points gives -17 as the height, since 13 * 96 / 72 = 17.33 and the fraction is
        // dropped.
        type(d, Names::sizeEdit, "13");
        click(d, Names::okButton);
    }));
    EXPECT_FALSE(okForNoFace);
    EXPECT_FALSE(okForWord);
    EXPECT_FALSE(okForZero);
    // A face that is not installed is still taken as typed.
    EXPECT_EQ(dialog.Font.Name, "No Such Face");
    EXPECT_EQ(dialog.Font.Height, -17);
    // The typed style name alone sets bold and italic; nothing is picked from the style list.
    EXPECT_EQ(dialog.Font.Style, (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}));
}

TEST_F(FontDialogTest, OnlyAWeightAbove400IsBold) {
    // Each row names an installed face and style, the weight the font database reports for it, and
    // the bold and italic flags expected after OK.
    const struct {
        const char* face;
        const char* style;
        int weight;
        bool bold, italic;
    } cases[] = {
        {"Liberation Sans", "Regular", 400, false, false},
        {"URW Bookman", "Demi", 600, true, false},
        {"URW Bookman", "Light", 300, false, false},
        {"URW Bookman", "Demi Italic", 600, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + c.style);
        // Checks first that the installed fonts give these weights, so a failure points at the
        // fonts rather than at the dialog.
        ASSERT_EQ(QFontDatabase::weight(c.face, c.style), c.weight)
            << "fonts-liberation or fonts-urw-base35 missing";
        TFontDialog dialog;
        ASSERT_TRUE(run(dialog, [&](QDialog& d) {
            pick(d, Names::faceList, c.face);
            pick(d, Names::styleList, c.style);
            click(d, Names::okButton);
        }));
        // Weight 600 counts as bold; 300 and 400 do not.
        EXPECT_EQ(dialog.Font.Style.contains(TFontStyle::fsBold), c.bold);
        EXPECT_EQ(dialog.Font.Style.contains(TFontStyle::fsItalic), c.italic);
        // The next opening finds the same style again.
        EXPECT_EQ(openingOf(dialog).style, c.style);
    }
}

TEST_F(FontDialogTest, ColourIsTakenOnlyAfterAChoiceCompletedInItsList) {
    // Each case drives the dialog and presses OK. The symbolic clWindowText stays only when the
    // colour list was never completed. Once Window Text itself is chosen, directly or after
    // another entry, the stored value is its resolved Qt colour converted back.
    const struct {
        const char* name;
        Drive drive;
        TColor color;
    } cases[] = {
        {"list untouched, other changes", [](QDialog& d) { pick(d, Names::faceList, "Liberation Sans"); },
         clWindowText},
        {"the shown entry chosen again", [](QDialog& d) { complete(d, Names::colorList, "Window Text"); },
         fromQColor(toQColor(clWindowText))},
        {"another colour", [](QDialog& d) { complete(d, Names::colorList, "Navy"); }, clNavy},
        {"another colour and back",
         [](QDialog& d) {
             complete(d, Names::colorList, "Navy");
             complete(d, Names::colorList, "Window Text");
         },
         fromQColor(toQColor(clWindowText))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFontDialog dialog;
        ASSERT_TRUE(run(dialog, [&](QDialog& d) {
            c.drive(d);
            click(d, Names::okButton);
        }));
        EXPECT_EQ(dialog.Font.Color, c.color);
    }
}

TEST_F(FontDialogTest, ScriptIsTakenForAnotherFaceOrAChoiceCompletedInItsList) {
    // Each case opens on a charset, drives the dialog and presses OK. Untouched, DEFAULT stays
    // even though Western is shown. Another face takes its first listed script when the opening
    // one is not among them: the fallback face lists SHIFTJIS first. A face that offers the shown
    // Western stores it as ANSI. A name differing only in letter case counts as the same face. A
    // completed script choice, even of the shown entry, is stored.
    const struct {
        const char* name;
        TFontCharset opening;
        Drive drive;
        const char* face;
        TFontCharset charset;
    } cases[] = {
        {"nothing touched, Western shown", DEFAULT_CHARSET, [](QDialog&) {}, "Liberation Sans",
         DEFAULT_CHARSET},
        {"another face, its first script", RUSSIAN_CHARSET,
         [](QDialog& d) { pick(d, Names::faceList, "Droid Sans Fallback"); }, "Droid Sans Fallback",
         SHIFTJIS_CHARSET},
        {"another face, the script shown", DEFAULT_CHARSET,
         [](QDialog& d) { pick(d, Names::faceList, "DejaVu Sans"); }, "DejaVu Sans", ANSI_CHARSET},
        {"same face in other letter case", DEFAULT_CHARSET,
         [](QDialog& d) { type(d, Names::faceEdit, "LIBERATION SANS"); }, "LIBERATION SANS", DEFAULT_CHARSET},
        {"script chosen", DEFAULT_CHARSET, [](QDialog& d) { complete(d, Names::scriptList, "Cyrillic"); },
         "Liberation Sans", RUSSIAN_CHARSET},
        {"shown script chosen again", DEFAULT_CHARSET,
         [](QDialog& d) { complete(d, Names::scriptList, "Western"); }, "Liberation Sans", ANSI_CHARSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFontDialog dialog;
        // Only name and charset differ from a default TFont, so the face check is against a known
        // starting point.
        dialog.Font = fontOf("Liberation Sans", c.opening);
        ASSERT_TRUE(run(dialog, [&](QDialog& d) {
            c.drive(d);
            click(d, Names::okButton);
        }));
        EXPECT_EQ(dialog.Font.Name, c.face);
        EXPECT_EQ(dialog.Font.Charset, c.charset);
    }
}

TEST_F(FontDialogTest, OpensApplicationModalOnTheActiveWindowsMonitor) {
    QWidget mainWindow;
    mainWindow.resize(504, 301);
    mainWindow.show();
    // The main window must be active before Execute, because the dialog's screen and transient
    // parent are checked against it.
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    TFontDialog dialog;
    QPoint position, expected;
    Qt::WindowModality modality = Qt::NonModal;
    QWindow* transientParent = nullptr;
    // The answer is ignored here: Cancel makes it false, and only placement and modality are
    // checked.
    run(dialog, [&](QDialog& d) {
        position = d.frameGeometry().topLeft();
        // The expected point comes from the shared dialogPosition rule, applied to the main
        // window's screen geometry and the dialog's outer frame size.
        expected = toQPoint(
            dialogPosition(fromQRect(mainWindow.screen()->geometry()), fromQSize(d.frameGeometry().size())));
        modality = d.windowModality();
        transientParent = d.windowHandle()->transientParent();
        click(d, Names::cancelButton);
    });
    EXPECT_EQ(position, expected);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    // The transient parent ties the dialog to the active window.
    EXPECT_EQ(transientParent, mainWindow.windowHandle());
}

TEST_F(FontDialogTest, WithALargeSystemFontTheListsShowTheirEntriesWholeWithinTheScreen) {
    struct Case {
        const char* name;
        int points;
        bool roomy; // the screen has room for whole entries and the usual rows
    } const cases[] = {
        {"the usual font", 0, true},
        {"a 14 point font", 14, true},
        {"a font too large for the screen", 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the application font size for this case; 0 stands for the usual font, as the case
        // name says.
        const testsupport::ApplicationFontSize size(c.points);
        TFontDialog dialog;
        QRect frame;
        QRect screen;
        QPoint expected;
        run(dialog, [&](QDialog& d) {
            frame = d.frameGeometry();
            screen = d.screen()->geometry();
            expected = toQPoint(dialogPosition(fromQRect(screen), fromQSize(frame.size())));
            for (const char* name : {Names::faceList, Names::styleList, Names::sizeList}) {
                SCOPED_TRACE(name);
                auto* list = child<QListWidget>(d, name);
                // The widest entry is measured with the list's own font.
                const QFontMetrics metrics(list->font());
                int widest = 0;
                for (int row = 0; row < list->count(); ++row) {
                    widest = std::max(widest, metrics.horizontalAdvance(list->item(row)->text()));
                }
                // Counts the whole rows visible: the viewport height divided by the first row's
                // height, so 200 pixels with 18-pixel rows give 11 rows.
                const int rows = list->viewport()->height() / list->sizeHintForRow(0);
                // With room, no entry may be clipped and at least six rows must show. When the
                // font is too large, one row is enough, but the frame must still lie on the
                // screen.
                if (c.roomy) {
                    EXPECT_GT(list->viewport()->width(), widest) << "no entry is cut";
                    EXPECT_GE(rows, 6);
                } else {
                    EXPECT_GE(rows, 1);
                }
            }
            click(d, Names::cancelButton);
        });
        EXPECT_TRUE(screen.contains(frame)) << "the dialog is within the screen";
        // The dialog must sit where dialogPosition puts a frame of its actual size, even after
        // growing for the font.
        EXPECT_EQ(frame.topLeft(), expected);
    }
}

TEST_F(FontDialogTest, CharsetsMapToWritingSystemsAndFacesListTheirScripts) {
    // Latin charsets collapse into one writing system. EASTEUROPE maps to Latin, and Latin maps
    // back to ANSI, so the round trip is not always the identity. OEM maps to Any, and Any maps
    // back to DEFAULT.
    const struct {
        TFontCharset charset;
        QFontDatabase::WritingSystem system;
        TFontCharset back;
    } cases[] = {
        {ANSI_CHARSET, QFontDatabase::Latin, ANSI_CHARSET},
        {EASTEUROPE_CHARSET, QFontDatabase::Latin, ANSI_CHARSET},
        {RUSSIAN_CHARSET, QFontDatabase::Cyrillic, RUSSIAN_CHARSET},
        {SHIFTJIS_CHARSET, QFontDatabase::Japanese, SHIFTJIS_CHARSET},
        {SYMBOL_CHARSET, QFontDatabase::Symbol, SYMBOL_CHARSET},
        {DEFAULT_CHARSET, QFontDatabase::Any, DEFAULT_CHARSET},
        {OEM_CHARSET, QFontDatabase::Any, DEFAULT_CHARSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.charset));
        EXPECT_EQ(writingSystemOf(c.charset), c.system);
        EXPECT_EQ(charsetOf(c.system), c.back);
    }
    // A face's charsets come in a fixed order, and the first is the one the dialog picks for a
    // newly chosen face, as the fallback case in the script test shows. An unknown face yields an
    // empty list.
    EXPECT_EQ(charsetsOfFace("Liberation Sans"),
              (std::vector<TFontCharset>{ANSI_CHARSET, EASTEUROPE_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET,
                                         TURKISH_CHARSET, BALTIC_CHARSET}));
    EXPECT_EQ(charsetsOfFace("Droid Sans Fallback"),
              (std::vector<TFontCharset>{SHIFTJIS_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET}));
    EXPECT_TRUE(charsetsOfFace("No Such Face").empty());
}

} // namespace
