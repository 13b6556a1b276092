/*
 * Drives the memo's Qt text area with real key, mouse, clipboard, accessibility and input-method
 * events, and checks caret, selection and text by byte offset. The fixture shows a form holding a
 * TMemo and waits until the window is active and the area has the focus, so key events reach it.
 * component gives the text through SetText and GetText, and memo is the QtTextArea with its
 * byte-offset caret and anchor. The point helpers turn columns into pixels with the width of x,
 * which fits only a font where every character is that wide.
 */
#include "ui/TMemo.h"

#include "support/ClusterPage.h"
#include "support/TextAreaLayout.h"
#include "ui/TApplication.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/QtTextAreaClipboard.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::textAreaLayout;
using testsupport::windowLayout;

// The text area in a shown window, with the focus.
class TMemoEditingTest : public testing::Test {
protected:
    // Members are built in declaration order: the application first, then the form, then
    // component, then memo, which reads component's view.
    TMemoEditingTest()
        : form(windowLayout()), component(new TMemo(&form, textAreaLayout())),
          memo(&component->View().area()) {
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form.View(), 5000));
        memo->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([this] { return memo->hasFocus(); }, 5000));
    }

    // Width of one x in the viewport's font. Column positions are multiples of it, which holds
    // only for the fixed-pitch default face.
    double advance() const {
        return QFontMetricsF(memo->viewport()->font()).horizontalAdvance(QLatin1Char('x'));
    }
    // The middle of the character at column of line (of the first line in view), in the viewport.
    QPoint pointAt(int column, int line) const {
        const QRect first = memo->characterRectangle(0);
        // Adds half a column and half a line to the rectangle of offset 0, so the point falls
        // inside the character. Column 7 with an 8-pixel x lies 60 pixels right of offset 0's left
        // edge.
        return QPoint(static_cast<int>(first.x() + (column + 0.5) * advance()),
                      first.y() + first.height() * line + first.height() / 2);
    }

    TApplication application;
    TForm form;
    TMemo* component; // the form owns it
    // Points into the view reached through component and stays valid while the form lives.
    QtTextArea* memo;
};

TEST_F(TMemoEditingTest, KeysMoveTheCaretAndShiftSelects) {
    constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
    constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    constexpr Qt::KeyboardModifiers control = Qt::ControlModifier;
    // Lines: "one two_3 (x)" LF "four" CR LF "" CR "fifth line" ; offsets are bytes.
    const std::string text = "one two_3 (x)\nfour\r\n\rfifth line";
    // Offsets in text: the first line is 0 to 12 with LF at 13, four is 14 to 17, CR LF is 18 and
    // 19, the empty line's CR is 20, fifth line is 21 to 30, and the end is 31. So Home from 16
    // goes to 14, and Ctrl+Right from 4 passes two_3 and the space to 10.
    struct Case {
        const char* name;
        std::size_t anchor;
        std::size_t position;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t anchorAfter;
        std::size_t positionAfter;
    } const cases[] = {
        {"right", 0, 0, Qt::Key_Right, none, 1, 1},
        {"right over CR LF at once", 18, 18, Qt::Key_Right, none, 20, 20},
        {"left over CR LF at once", 20, 20, Qt::Key_Left, none, 18, 18},
        {"right ends a selection at its end", 2, 6, Qt::Key_Right, none, 6, 6},
        {"left ends a selection at its start", 6, 2, Qt::Key_Left, none, 2, 2},
        {"shift right selects", 3, 3, Qt::Key_Right, shift, 3, 4},
        {"shift left shrinks a selection", 3, 6, Qt::Key_Left, shift, 3, 5},
        {"ctrl right to the next word", 0, 0, Qt::Key_Right, control, 4, 4},
        {"ctrl right over a word with digits and underscore", 4, 4, Qt::Key_Right, control, 10, 10},
        {"ctrl right over punctuation", 10, 10, Qt::Key_Right, control, 11, 11},
        {"ctrl left to the word's start", 8, 8, Qt::Key_Left, control, 4, 4},
        {"ctrl shift right selects a word", 0, 0, Qt::Key_Right, control | shift, 0, 4},
        {"end", 2, 2, Qt::Key_End, none, 13, 13},
        {"home", 16, 16, Qt::Key_Home, none, 14, 14},
        {"shift end", 15, 15, Qt::Key_End, shift, 15, 18},
        {"shift home", 16, 16, Qt::Key_Home, shift, 16, 14},
        {"down keeps the column", 2, 2, Qt::Key_Down, none, 16, 16},
        {"down to a shorter line goes to its end", 10, 10, Qt::Key_Down, none, 18, 18},
        {"shift down selects", 2, 2, Qt::Key_Down, shift, 2, 16},
        {"up", 16, 16, Qt::Key_Up, none, 2, 2},
        {"up on the first line goes to its start", 5, 5, Qt::Key_Up, none, 0, 0},
        {"down on the last line goes to its end", 23, 23, Qt::Key_Down, none, 31, 31},
        {"ctrl end", 0, 0, Qt::Key_End, control, 31, 31},
        {"ctrl home", 25, 25, Qt::Key_Home, control, 0, 0},
        {"ctrl shift end", 4, 4, Qt::Key_End, control | shift, 4, 31},
        {"ctrl shift home", 25, 25, Qt::Key_Home, control | shift, 25, 0},
        {"page down", 0, 0, Qt::Key_PageDown, none, 31, 31},
        {"shift page up", 25, 25, Qt::Key_PageUp, shift, 25, 0},
        {"ctrl A selects all", 5, 5, Qt::Key_A, control, 0, 31},
    };
    component->SetText(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument is the anchor and the second the caret, so each case starts from an
        // exact selection whatever the previous case left.
        memo->select(c.anchor, c.position);
        QTest::keyClick(memo, c.key, c.modifiers);
        EXPECT_EQ(memo->anchorPosition(), c.anchorAfter);
        EXPECT_EQ(memo->caretPosition(), c.positionAfter);
    }
    EXPECT_EQ(component->GetText(), text) << "no key of these edits";
}

TEST_F(TMemoEditingTest, TheCaretStepsByCharactersAsPeopleSeeThem) {
    using namespace testsupport;
    const std::string page(clusterPage);
    component->SetText(page);
    memo->select(0, 0);
    // Each Shift+Right must move the caret to the next cluster end from the support data, while
    // the anchor stays at 0.
    for (const std::size_t end : clusterEnds) {
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(memo->anchorPosition(), 0u);
        EXPECT_EQ(memo->caretPosition(), end);
    }
    // The caret at the end stands where the line's glyphs end, as Qt shapes and draws them.
    const double drawn = QFontMetricsF(memo->viewport()->font()).horizontalAdvance(QString::fromUtf8(page));
    // 1.5 pixels allow for rounding between the area's layout and QFontMetricsF.
    EXPECT_NEAR(memo->characterRectangle(page.size()).x() - memo->characterRectangle(0).x(), drawn, 1.5);
    memo->select(flagFrom, flagFrom);
    // Delete at the flag's start must remove its whole byte range, not one code point of it.
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(component->GetText(), page.substr(0, flagFrom) + page.substr(flagTo)) << "the flag goes whole";
    component->SetText(page);
    memo->select(familyTo, familyTo);
    // Backspace from the family's end removes back to its start in one step.
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(component->GetText(), page.substr(0, familyFrom) + page.substr(familyTo))
        << "the family goes whole";
}

TEST_F(TMemoEditingTest, DownAndUpKeepTheColumnAcrossAShortLine) {
    // Line one is 0 to 7 with LF at 8, ab is 9 and 10 with LF at 11, and line three starts at 12.
    // Down from column 6 stops at the short line's end, 11. The next Down returns to column 6 of
    // line three: 12 + 6 = 18.
    component->SetText("abcdefgh\nab\nabcdefgh");
    memo->select(6, 6);
    QTest::keyClick(memo, Qt::Key_Down);
    EXPECT_EQ(memo->caretPosition(), 11u);
    QTest::keyClick(memo, Qt::Key_Down);
    EXPECT_EQ(memo->caretPosition(), 18u) << "back at column 6";
}

TEST_F(TMemoEditingTest, TypingEnterAndDeletingEditTheBytesAndUndoTakesThemBack) {
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text; // the text after the step
    } const steps[] = {
        {"Enter makes a new line with the page's own line end", Qt::Key_Return, Qt::NoModifier,
         "ab\r\n\r\ncd"},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "ab\r\ncd"},
        {"Delete takes CR LF at once", Qt::Key_Delete, Qt::NoModifier, "abcd"},
        {"Ctrl+Delete to the word's end", Qt::Key_Delete, Qt::ControlModifier, "ab"},
        {"Ctrl+Backspace to the word's start", Qt::Key_Backspace, Qt::ControlModifier, ""},
        {"undo", Qt::Key_Z, Qt::ControlModifier, "ab"},
        {"undo again", Qt::Key_Z, Qt::ControlModifier, "abcd"},
        {"redo", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "ab"},
    };
    // The caret starts between ab and CR LF. Enter inserts CR LF, because the page already uses
    // it. Backspace removes that CR LF whole, Delete removes the original one, Ctrl+Delete removes
    // cd, and Ctrl+Backspace removes ab.
    component->SetText("ab\r\ncd");
    memo->select(2, 2);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(memo, step.key, step.modifiers);
        EXPECT_EQ(component->GetText(), step.text);
    }

    // An edit that changes nothing tells of no change.
    int changes = 0;
    // The connection is kept so that it can be removed before the later steps.
    const auto counting = QObject::connect(memo, &QtTextArea::textChanged, [&] { ++changes; });
    component->SetText("xy");
    // Reset after SetText, so the count covers only the key presses.
    changes = 0;
    memo->select(2, 2);
    // Delete at the end and Backspace at the start have nothing to remove and must emit nothing.
    // The Delete at offset 0 then removes x and emits once.
    QTest::keyClick(memo, Qt::Key_Delete);
    memo->select(0, 0);
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(changes, 0);
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(changes, 1);
    QObject::disconnect(counting);

    // Typing is one step to undo; the page as it was comes back byte for byte.
    component->SetText("caf\xc3\xa9\r\n");
    // Offset 5 is just after the two-byte character and before CR LF.
    memo->select(5, 5);
    QTest::keyClicks(memo, "xyz");
    // One Ctrl+Z takes back all three typed characters, leaving nothing to undo and one step to
    // redo.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(component->GetText(), "caf\xc3\xa9\r\n");
    EXPECT_FALSE(memo->core().editor().canUndo());
    EXPECT_TRUE(memo->core().editor().canRedo());
    // A new text has nothing to undo.
    component->SetText("other");
    // SetText must clear the undo history, not just replace the text.
    EXPECT_FALSE(memo->core().editor().canUndo());
}

TEST_F(TMemoEditingTest, TheClipboardTakesAndGivesTheText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    component->SetText("Stra\xc3\x9f"
                       "e and more");
    // Bytes 0 to 8 hold Stra, a two-byte character, e and a space: seven characters from eight
    // bytes.
    memo->select(0, 8);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Stra\u00dfe "));
    // Copy left the selection in place, so Cut removes the same eight bytes.
    QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(component->GetText(), "and more");
    // Offset 8 is the end of and more, so the paste appends.
    memo->select(8, 8);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(component->GetText(), "and moreStra\xc3\x9f"
                                    "e ");
    // The caret ends after the pasted bytes.
    EXPECT_EQ(memo->caretPosition(), component->GetText().size());
}

TEST_F(TMemoEditingTest, TheMousePlacesSelectsAndPastesThePrimarySelection) {
    component->SetText("alpha beta gamma\nsecond line");
    QWidget* surface = memo->viewport();
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, pointAt(7, 0));
    EXPECT_EQ(memo->caretPosition(), 7u);
    EXPECT_EQ(memo->anchorPosition(), 7u);
    // Shift+click keeps the anchor and moves the caret to column 3 of line two. The first line
    // with its LF is 17 bytes, so the caret is at 17 + 3 = 20.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, pointAt(3, 1));
    EXPECT_EQ(memo->anchorPosition(), 7u);
    EXPECT_EQ(memo->caretPosition(), 20u);

    // A drag selects from where it began.
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, pointAt(1, 0));
    // A move with the left button held between press and release makes this a drag.
    QMouseEvent drag(QEvent::MouseMove, pointAt(4, 0), surface->mapToGlobal(pointAt(4, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drag);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, pointAt(4, 0));
    EXPECT_EQ(memo->anchorPosition(), 1u);
    EXPECT_EQ(memo->caretPosition(), 4u);

    // A double click selects the word under it.
    QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, pointAt(8, 0));
    EXPECT_EQ(memo->anchorPosition(), 6u);
    EXPECT_EQ(memo->caretPosition(), 10u);
    // A third press at once, and the line with its break.
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, pointAt(8, 0));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, pointAt(8, 0));
    EXPECT_EQ(memo->anchorPosition(), 0u);
    EXPECT_EQ(memo->caretPosition(), 17u);

    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only the primary-selection checks need a platform that has one; everything before runs
    // everywhere.
    if (!clipboard->supportsSelection()) {
        GTEST_SKIP() << "this platform has no primary selection";
    }
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("alpha beta gamma\n"));
    // A middle click at the start of line two inserts the primary selection there.
    QTest::mouseClick(surface, Qt::MiddleButton, Qt::NoModifier, pointAt(0, 1));
    EXPECT_EQ(component->GetText(), "alpha beta gamma\nalpha beta gamma\nsecond line");
}

// What another X client reads as the primary selection (xclip); null when it read nothing in time. The event
// loop runs meanwhile, so that the text area can answer.
std::optional<QString> primarySelectionAsAnotherClientReadsIt() {
    QProcess reader;
    // timeout ends xclip after 5 seconds; the wait below allows 10.
    reader.start(QStringLiteral("timeout"),
                 {QStringLiteral("5"), QStringLiteral("xclip"), QStringLiteral("-o"),
                  QStringLiteral("-selection"), QStringLiteral("primary")});
    // Failing to start, not ending in time, crashing or a non-zero exit each yield nullopt.
    if (!reader.waitForStarted(5000) ||
        !QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000) ||
        reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

TEST_F(TMemoEditingTest, AnotherProgramReadsTheSelectionAsItWasSelected) {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "this platform has no primary selection";
    }
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        << "xclip is missing (tools/install-deps)";
    component->SetText("caf\xc3\xa9 au lait\nsecond line");
    // Four Shift+Right steps from offset 0 select four characters, the last of them two bytes.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    }
    EXPECT_EQ(primarySelectionAsAnotherClientReadsIt(), QStringLiteral("caf\u00e9"));
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(primarySelectionAsAnotherClientReadsIt(), QStringLiteral("caf\u00e9 au lait"));

    // Typing over the selection, then a new page, leave the text that was selected.
    QTest::keyClicks(memo, "tea");
    component->SetText("another page");
    EXPECT_EQ(primarySelectionAsAnotherClientReadsIt(), QStringLiteral("caf\u00e9 au lait"));

    // A selection over the limit is not offered; the one before stays.
    component->SetText(std::string(primarySelectionLimit + 1, 'x'));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(primarySelectionAsAnotherClientReadsIt(), QStringLiteral("caf\u00e9 au lait"));
    // Shift+Left shrinks the all-x selection by one byte to exactly primarySelectionLimit, which
    // is then offered whole.
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(primarySelectionAsAnotherClientReadsIt()->size(), qsizetype(primarySelectionLimit));
}

TEST_F(TMemoEditingTest, TheContextMenuOffersTheStandardCommands) {
    component->SetText("some text");
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted "));
    struct Entry {
        QString text;
        bool enabled;
    };
    // Builds a fresh menu on each call and leaves out separators. Only the text before a tab is
    // kept, so shortcut hints do not enter the comparison.
    const auto entries = [&] {
        std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        std::vector<Entry> found;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                found.push_back({action->text().section(QLatin1Char('\t'), 0, 0), action->isEnabled()});
            }
        }
        return found;
    };
    const QString names[] = {QStringLiteral("&Undo"),     QStringLiteral("&Redo"),  QStringLiteral("Cu&t"),
                             QStringLiteral("&Copy"),     QStringLiteral("&Paste"), QStringLiteral("Delete"),
                             QStringLiteral("Select All")};
    std::vector<Entry> shown = entries();
    ASSERT_EQ(shown.size(), std::size(names));
    // With nothing selected and text on the clipboard, only Paste and Select All are enabled.
    // Nothing is undoable yet after SetText.
    const bool nothingSelected[] = {false, false, false, false, true, false, true};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(shown[i].text, names[i]);
        EXPECT_EQ(shown[i].enabled, nothingSelected[i]);
    }

    // Each command does what it says.
    const auto run = [&](const QString& name) {
        std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == name) {
                action->trigger();
            }
        }
    };
    run(QStringLiteral("Select All"));
    EXPECT_EQ(memo->anchorPosition(), 0u);
    EXPECT_EQ(memo->caretPosition(), 9u);
    // Entry 3 is Copy, which a selection enables.
    EXPECT_TRUE(entries()[3].enabled) << "Copy, with a selection";
    memo->select(0, 5);
    // The first five bytes are some and its space, so Delete leaves text.
    run(QStringLiteral("Delete"));
    EXPECT_EQ(component->GetText(), "text");
    // The caret is at 0 after Delete, so the paste goes in front.
    run(QStringLiteral("&Paste"));
    EXPECT_EQ(component->GetText(), "pasted text");
    run(QStringLiteral("&Undo"));
    EXPECT_EQ(component->GetText(), "text");
    run(QStringLiteral("&Redo"));
    EXPECT_EQ(component->GetText(), "pasted text");
}

TEST_F(TMemoEditingTest, TabsStopEveryEightColumnsOfTheFont) {
    const double space = QFontMetricsF(memo->viewport()->font()).horizontalAdvance(QLatin1Char(' '));
    struct Case {
        const char* name;
        std::string text;
        std::size_t after; // the offset just past the tab
        // After ab the tab runs from column 2 to the stop at 8, so X at offset 3 stands 8 spaces
        // from the start. After 12345678 the caret is already on a stop, so the tab goes on to 16.
        int column;        // where the character after it stands
    } const cases[] = {
        {"from the line's start", "\tX", 1, 8},
        {"from within a stop", "ab\tX", 3, 8},
        {"from a stop", "12345678\tX", 9, 16},
        {"two tabs", "a\t\tX", 3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        component->SetText(c.text);
        const double start = memo->characterRectangle(0).x();
        EXPECT_NEAR(memo->characterRectangle(c.after).x() - start, c.column * space, 1.0);
    }

    // A proportional face too: the stop is eight of its spaces.
    TFont sans = component->Font();
    sans.Name = "Liberation Sans";
    component->SetFont(sans);
    // Four narrow i characters stay short of the first stop, so X at offset 5 stands at 8 spaces.
    component->SetText("iiii\tX");
    const double sansSpace = QFontMetricsF(memo->viewport()->font()).horizontalAdvance(QLatin1Char(' '));
    EXPECT_NEAR(memo->characterRectangle(5).x() - memo->characterRectangle(0).x(), 8 * sansSpace, 1.0);
}

TEST_F(TMemoEditingTest, ALongLineShowsTheStretchInViewAndTheCaretFollows) {
    std::string line(200000, 'a');
    // 200000 a's with WXYZ at offsets 150000 to 150003.
    line.replace(150000, 4, "WXYZ");
    component->SetText(line);
    QTest::keyClick(memo, Qt::Key_End);
    EXPECT_EQ(memo->caretPosition(), line.size());
    // End must scroll horizontally so that the caret rectangle lies inside the viewport.
    EXPECT_GT(memo->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(memo->viewport()->rect().contains(memo->caretRectangle()));

    // The view scrolled to the marked stretch draws it: its picture differs from that of plain 'a's.
    const auto pictureAt = [&](std::size_t offset) {
        memo->select(offset, offset);
        memo->viewport()->repaint();
        // Focus is cleared around the grab, so both pictures are taken in the same unfocused
        // state. It is restored afterwards for the next key.
        memo->clearFocus();
        QImage picture = memo->viewport()->grab().toImage();
        memo->setFocus();
        return picture;
    };
    const QImage plain = pictureAt(100000);
    // 150002 brings WXYZ into view; 100000 shows only a's.
    const QImage marked = pictureAt(150002);
    EXPECT_NE(plain, marked);
    // Over 150000 columns, a per-column error above 1/150000 of a pixel would exceed the 1-pixel
    // tolerance.
    EXPECT_NEAR(memo->characterRectangle(150000).x() - memo->characterRectangle(0).x(), 150000 * advance(),
                1.0)
        << "the marked stretch stands where its column says";
}

TEST_F(TMemoEditingTest, AssistiveToolsReadAndEditTheTextAsItShows) {
    // Bytes: line one is 0 to 7 and CR LF 8 and 9, then Stra 10 to 13, a two-byte character at 14
    // and 15, e at 16, a space at 17, the 0xFF byte at 18, and then a space and end.
    component->SetText("line one\r\nStra\xc3\x9f"
                       "e \xff end");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().multiLine);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // CR LF shows as one LF, and the invalid byte as the replacement character.
    const QString shown = QStringLiteral("line one\nStra\u00dfe \ufffd end");
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    EXPECT_EQ(accessible->text(QAccessible::Value), shown);

    memo->select(10, 17); // the bytes of "Straße"
    // Byte 17 is character 15: CR LF counts once and the two-byte character counts once, so 17 - 1
    // - 1 = 15. Byte 10 likewise becomes 9.
    EXPECT_EQ(text->cursorPosition(), 15);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 15);
    // Offset 11 lies inside the word, and the word boundary leaves out the following space.
    EXPECT_EQ(text->textAtOffset(11, QAccessible::WordBoundary, &start, &end), QStringLiteral("Stra\u00dfe"));
    EXPECT_EQ(text->textAtOffset(2, QAccessible::LineBoundary, &start, &end), QStringLiteral("line one\n"));
    text->setCursorPosition(16); // the U+FFFD of the byte 0xFF
    // Character 16 maps back to byte 18, where the invalid byte stands.
    EXPECT_EQ(memo->caretPosition(), 18u);

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    // Characters 0 to 4 are replaced, and the CR LF and the 0xFF byte after them come through
    // unchanged in bytes.
    editable->replaceText(0, 4, QStringLiteral("row"));
    EXPECT_EQ(component->GetText(), "row one\r\nStra\xc3\x9f"
                                    "e \xff end");
}

TEST_F(TMemoEditingTest, AnInputMethodComposesAndCommitsAtTheCaret) {
    component->SetText("ab");
    memo->select(1, 1);
    // A preedit only, with no commit string.
    QInputMethodEvent composing(QStringLiteral("\u00e9"), {});
    QApplication::sendEvent(memo, &composing);
    EXPECT_EQ(component->GetText(), "ab") << "a composition is not text yet";
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(memo, &committed);
    EXPECT_EQ(component->GetText(), "a\xc3\xa9"
                                    "b");
    // The input-method queries count characters. The caret after the committed character is
    // reported as 2, though it stands at byte 3.
    EXPECT_EQ(static_cast<QWidget*>(memo)->inputMethodQuery(Qt::ImSurroundingText).toString(),
              QStringLiteral("a\u00e9b"));
    EXPECT_EQ(static_cast<QWidget*>(memo)->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_TRUE(static_cast<QWidget*>(memo)->inputMethodQuery(Qt::ImEnabled).toBool());
}

// A preedit in the middle of a line stands in it as in QPlainTextEdit: the text after it moves aside by the
// preedit's width, the caret stands at the input method's cursor in it, and it is underlined; the text is
// not changed, and taking the preedit back shows the line as it was. A replacement removes exactly the
// units it names.
TEST_F(TMemoEditingTest, APreeditStandsInTheLineAndTheTextAfterItMovesAside) {
    component->SetText("one two");
    memo->select(3, 3);
    const auto picture = [&] {
        memo->viewport()->repaint();
        return memo->viewport()->grab().toImage();
    };
    const int caretX = memo->caretRectangle().x();
    const QRect row = memo->characterRectangle(0);
    // The first column from x on with a dark pixel in the row's upper part (the glyphs, not an underline).
    const auto inkFrom = [&](const QImage& image, int x) {
        for (; x < image.width(); ++x) {
            for (int y = row.top(); y < row.top() + row.height() * 3 / 4; ++y) {
                if (qGray(image.pixel(x, y)) < 128) {
                    return x;
                }
            }
        }
        return -1;
    };
    const QImage before = picture();
    // Where the t of two starts: past the caret and one column for the space, with 2 pixels to
    // clear the caret mark.
    const int twoBefore = inkFrom(before, caretX + 2 + static_cast<int>(advance()));

    // The Cursor attribute at 1 puts the input method's caret between X and Y.
    QInputMethodEvent composing(QStringLiteral("XY"), {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    QApplication::sendEvent(memo, &composing);
    EXPECT_EQ(component->GetText(), "one two");
    EXPECT_FALSE(memo->core().editor().canUndo()) << "a preedit is no edit";
    const QRect composingCaret =
        static_cast<QWidget*>(memo)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // ImCursorRectangle is in widget coordinates, so the viewport's offset is subtracted before
    // comparing with caretX.
    EXPECT_NEAR(composingCaret.x() - memo->viewport()->pos().x(), caretX + advance(), 1.0)
        << "the caret after the preedit's first character";
    const QImage shown = picture();
    // The search starts past the space and the two preedit columns, and the t must now stand two
    // advances further right.
    EXPECT_NEAR(inkFrom(shown, caretX + 2 + static_cast<int>(3 * advance())), twoBefore + 2 * advance(), 1.5)
        << "\"two\" moved right by the preedit's width";
    int underlined = 0;
    // Counts dark pixels on the row's bottom line under the preedit's two columns, leaving one
    // pixel out at each end.
    for (int x = caretX + 1; x < caretX + static_cast<int>(2 * advance()) - 1; ++x) {
        underlined += qGray(shown.pixel(x, row.bottom())) < 128 ? 1 : 0;
    }
    EXPECT_GE(underlined, static_cast<int>(2 * advance()) - 3) << "the preedit is underlined";

    QInputMethodEvent cleared(QString(), {});
    QApplication::sendEvent(memo, &cleared);
    // Once the preedit is cleared, everything right of the caret must match the first picture; the
    // caret's own columns are left out.
    EXPECT_EQ(picture().copy(caretX + 2, 0, before.width() - caretX - 2, before.height()),
              before.copy(caretX + 2, 0, before.width() - caretX - 2, before.height()));

    QInputMethodEvent replacing;
    // The replacement starts 2 units before the caret, at 3, and is 2 units long, so it removes ne
    // and puts X in its place. one two becomes oX two, with the caret after X at 2.
    replacing.setCommitString(QStringLiteral("X"), -2, 2);
    QApplication::sendEvent(memo, &replacing);
    EXPECT_EQ(component->GetText(), "oX two");
    EXPECT_EQ(memo->caretPosition(), 2u);
}

} // namespace
