#include "ui/TMemo.h"

#include "support/TextAreaLayout.h"
#include "ui/TApplication.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using testsupport::textAreaLayout;
using testsupport::windowLayout;

class TMemoTest : public testing::Test {
protected:
    TMemoTest()
        : form(windowLayout()), component(new TMemo(&form, textAreaLayout())),
          memo(&component->View().area()) {
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form.View(), 5000));
        memo->setFocus();
    }

    // A text of many long lines, so that both scroll bars have somewhere to go.
    static std::string longText(char fill) {
        std::string text;
        for (int line = 0; line < 200; ++line) {
            text += std::string(300, fill) + "\n";
        }
        return text;
    }

    void moveAwayFromStart() {
        memo->select(5000, 5010);
        memo->verticalScrollBar()->setValue(50);
        memo->horizontalScrollBar()->setValue(100);
    }

    TApplication application;
    TForm form;
    TMemo* component; // the form owns it
    QtTextArea* memo;
};

TEST_F(TMemoTest, ATextAreaOfMonospaceUnwrappedEditableText) {
    EXPECT_EQ(form.View().centralWidget(), memo);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(component->Font().Name, "Courier New");
    const QFontInfo shown(memo->font());
    EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
    EXPECT_EQ(shown.pixelSize(), 13);

    // Typing and undo work; Tab inserts nothing.
    QTest::keyClicks(memo, "ab");
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(memo->shownText(), QStringLiteral("ab"));
    memo->setFocus();
    ASSERT_TRUE(memo->core().editor().canUndo());
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(memo->shownText(), QStringLiteral("ab"));
    EXPECT_EQ(component->GetText(), memo->shownText().toStdString());
    // With WantTabs, Tab types a tab instead.
    TMemoLayout tabbing = textAreaLayout();
    tabbing.Align = TAlign::alNone;
    tabbing.WantTabs = true;
    TMemo* tabsComponent = new TMemo(&form, tabbing);
    QtTextArea* tabs = &tabsComponent->View().area();
    tabs->show();
    tabs->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->hasFocus(); }, 5000));
    QTest::keyClick(tabs, Qt::Key_Tab);
    EXPECT_EQ(tabsComponent->GetText(), "\t");
    EXPECT_TRUE(tabs->hasFocus());
    memo->setFocus();

    // A line longer than the area runs on to the right, unwrapped, and the horizontal scroll bar reaches it.
    component->SetText(std::string(2000, 'x'));
    EXPECT_EQ(memo->lineCount(), 1u);
    const double lineWidth = 2000 * QFontMetricsF(memo->font()).horizontalAdvance('x');
    EXPECT_GE(memo->horizontalScrollBar()->maximum() + memo->viewport()->width(), lineWidth);
}

// The horizontal range is the page's own: a short page after a wide one cannot be scrolled sideways, and
// once the widest line is edited away the range follows the line that is left, as it is painted.
TEST_F(TMemoTest, TheHorizontalRangeFollowsThePageAndItsWidestLine) {
    QScrollBar* bar = memo->horizontalScrollBar();
    // Painted, and what the painting measured taken, as the event loop does after a paint.
    const auto painted = [this] {
        memo->viewport()->repaint();
        QCoreApplication::processEvents();
    };
    component->SetText(std::string(3000, 'x') + "\n" + std::string(5000, 'w') + "\nab");
    painted();
    const double advance = QFontMetricsF(memo->viewport()->font()).horizontalAdvance('w');
    EXPECT_GE(bar->maximum() + memo->viewport()->width(), 5000 * advance);
    bar->setValue(bar->maximum());

    // As when the Open URL dialog leaves: the old page is painted once more, then the new one arrives before
    // the event loop takes what that paint measured.
    memo->viewport()->repaint();
    component->SetText("abcd");
    painted();
    EXPECT_EQ(bar->maximum(), 0) << "a page of four characters scrolls nowhere";
    EXPECT_EQ(bar->value(), 0);

    component->SetText(std::string(3000, 'x') + "\n" + std::string(5000, 'w') + "\nab");
    painted();
    ASSERT_GT(bar->maximum(), 0);
    // The widest line taken away whole: the range is the first line's when it is painted next.
    memo->select(3001, 8002);
    QTest::keyClick(memo, Qt::Key_Delete);
    painted();
    EXPECT_LT(bar->maximum() + memo->viewport()->width(), 3500 * advance);
    EXPECT_GE(bar->maximum() + memo->viewport()->width(), 3000 * advance);
    // Cut short, the first line is the widest left.
    memo->select(10, 3000);
    QTest::keyClick(memo, Qt::Key_Delete);
    painted();
    EXPECT_EQ(bar->maximum(), 0);
}

TEST_F(TMemoTest, SettingTheTextTakesItUpToTheFirstZeroAsUtf8WithLineEndsAsTheyCome) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
        QString shown;
        int lines;
    } const cases[] = {
        {"plain", "<html>\r\n</html>\r\n", "<html>\r\n</html>\r\n", QStringLiteral("<html>\n</html>\n"), 3},
        {"line feeds only", "a\nb\nc", "a\nb\nc", QStringLiteral("a\nb\nc"), 3},
        {"a zero byte cuts the text", std::string("before\0after", 12), "before", QStringLiteral("before"),
         1},
        {"a zero byte first", std::string("\0after", 6), "", QString(), 1},
        {"UTF-8",
         "Stra\xc3\x9f"
         "e",
         "Stra\xc3\x9f"
         "e",
         QStringLiteral("Stra\u00dfe"), 1},
        {"bytes that are no UTF-8",
         "a\xff"
         "b",
         "a\xff"
         "b",
         QStringLiteral("a\ufffdb"), 1},
        {"empty", "", "", QString(), 1},
    };
    component->SetText("something else first");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        component->SetText(c.text);
        EXPECT_EQ(component->GetText(), c.kept);
        EXPECT_EQ(memo->shownText(), c.shown);
        EXPECT_EQ(memo->lineCount(), static_cast<std::size_t>(c.lines));
    }
}

TEST_F(TMemoTest, ALargeTextReadsAsOneAcrossThePieces) {
    std::string text;
    for (int line = 0; text.size() < (3u << 20); ++line) {
        text += std::string(200, static_cast<char>('a' + line % 26)) + (line % 2 == 0 ? "\r\n" : "\n");
    }
    component->SetText(text);
    QTextDocument reference;
    reference.setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    EXPECT_EQ(memo->lineCount(), static_cast<std::size_t>(reference.blockCount()));
    EXPECT_TRUE(memo->shownText() == reference.toPlainText());
    EXPECT_EQ(component->GetText(), text);
}

TEST_F(TMemoTest, ANewTextPutsCaretAndViewAtTheStart) {
    component->SetText(longText('a'));
    moveAwayFromStart();
    ASSERT_GT(memo->verticalScrollBar()->value(), 0);
    ASSERT_GT(memo->horizontalScrollBar()->value(), 0);

    component->SetText(longText('b'));
    EXPECT_EQ(memo->caretPosition(), 0u);
    EXPECT_EQ(memo->anchorPosition(), 0u) << "nothing selected";
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
}

TEST_F(TMemoTest, AnEqualTextChangesNothing) {
    component->SetText(longText('a'));
    moveAwayFromStart();
    const int vertical = memo->verticalScrollBar()->value();
    const int horizontal = memo->horizontalScrollBar()->value();

    struct Case {
        const char* name;
        std::string text;
    } const cases[] = {
        {"the same bytes", longText('a')},
        {"the same bytes before a zero", longText('a') + std::string("\0tail", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        component->SetText(c.text);
        EXPECT_EQ(memo->anchorPosition(), 5000u);
        EXPECT_EQ(memo->caretPosition(), 5010u);
        EXPECT_EQ(memo->verticalScrollBar()->value(), vertical);
        EXPECT_EQ(memo->horizontalScrollBar()->value(), horizontal);
    }

    // After the user's edit the text differs, and setting the page again replaces it.
    QTest::keyClicks(memo, "typed");
    component->SetText(longText('a'));
    EXPECT_EQ(component->GetText(), longText('a'));
    EXPECT_EQ(memo->caretPosition(), 0u);
}

// The window would delete the control it lets go of; the first text area is still its component's.
TEST_F(TMemoTest, ASecondTextAreaFillingTheFormTakesThePlaceOfTheFirst) {
    QtTextArea* second = &(new TMemo(&form, textAreaLayout()))->View().area();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.View().centralWidget(), second);
    EXPECT_TRUE(memo->isHidden());
    component->SetText("still here");
    EXPECT_EQ(component->GetText(), "still here");
}

TEST_F(TMemoTest, TheSelectionIsHiddenWithoutTheFocus) {
    component->SetText("some selected text");
    auto picture = [&] { return memo->viewport()->grab().toImage(); };

    // Another focusable control in the window takes the focus.
    auto* other = new QLineEdit(&form.View());
    other->setGeometry(0, 0, 10, 10);
    other->show();
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 5000));
    const QImage unselected = picture();
    memo->select(0, component->GetText().size());
    EXPECT_EQ(picture(), unselected);

    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }, 5000));
    EXPECT_NE(picture(), unselected) << "with the focus the selection shows";
}

// A change of the selection draws again only the lines it touched and the caret's places: what the window
// shows after each is what the text area draws anew.
TEST_F(TMemoTest, TheWindowShowsTheSelectionAsItIsAfterEachChange) {
    QApplication::setCursorFlashTime(0); // a caret that blinks would differ between the two pictures
    std::string text;
    for (int line = 0; line < 40; ++line) {
        text += "line " + std::to_string(line) + " of the page, with words to select\n";
    }
    component->SetText(text);
    QWidget* port = memo->viewport();
    const auto shown = [&] {
        const QPoint at = port->mapTo(port->window(), QPoint(0, 0));
        return port->screen()
            ->grabWindow(port->window()->winId(), at.x(), at.y(), port->width(), port->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawnAnew = [&] { return port->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const std::size_t lineLength = text.find('\n') + 1;
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"the caret into line 3", [&] { memo->select(3 * lineLength + 3, 3 * lineLength + 3); }},
        {"Shift+Down three times",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
             }
         }},
        {"Shift+Up past the anchor",
         [&] {
             for (int i = 0; i < 5; ++i) {
                 QTest::keyClick(memo, Qt::Key_Up, Qt::ShiftModifier);
             }
         }},
        {"Ctrl+Shift+Right",
         [&] { QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"a selection elsewhere", [&] { memo->select(6 * lineLength, 7 * lineLength + 7); }},
        {"Shift+End", [&] { QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier); }},
        {"Right, nothing selected", [&] { QTest::keyClick(memo, Qt::Key_Right); }},
        {"a selection away from the caret", [&] { memo->select(2 * lineLength, 3 * lineLength + 4); }},
        {"a selection of one character", [&] { QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier); }},
    };
    ASSERT_GE(memo->core().pageLines(), 9u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown() == drawnAnew());
        EXPECT_EQ(memo->core().firstLine(), 0u) << "the view stays, so only what changed is drawn again";
    }
}

} // namespace

TEST(TMemoFailureTest, AFailureWhileSettingTheTextLeavesTheAreaWhole) {
    TForm form(windowLayout());
    TMemo* component = new TMemo(&form, textAreaLayout());
    QtTextArea* memo = &component->View().area();
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form.View(), 5000));
    memo->setFocus();
    component->SetText("the old page");
    // A failure in the middle of setting the text, raised through the area's own change notice.
    const auto failing =
        QObject::connect(memo, &QtTextArea::textChanged, [] { throw std::runtime_error("no memory"); });
    EXPECT_THROW(component->SetText("the new page"), std::runtime_error);
    QObject::disconnect(failing);

    EXPECT_EQ(component->GetText(), memo->shownText().toStdString()) << "the text is what shows";
    // The area works on: an edit counts as one, and a page set again replaces it.
    QTest::keyClicks(memo, "x");
    EXPECT_TRUE(memo->core().editor().canUndo());
    EXPECT_EQ(component->GetText(), memo->shownText().toStdString());
    component->SetText("the old page");
    EXPECT_EQ(component->GetText(), "the old page");
    EXPECT_EQ(memo->shownText().toStdString(), "the old page");
}
