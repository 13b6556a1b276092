#include "ui/TMemo.h"

#include "ui/TApplication.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <stdexcept>
#include <string>

namespace {

TMemoLayout textAreaLayout() {
    TMemoLayout layout;
    layout.Align = TAlign::alClient;
    layout.Font.Name = "Courier New";
    layout.Font.Height = -13;
    layout.Font.Charset = ANSI_CHARSET;
    layout.ParentFont = false;
    layout.ScrollBars = TScrollStyle::ssBoth;
    return layout;
}

TFormLayout windowLayout() {
    TFormLayout layout;
    layout.Width = 504;
    layout.Height = 301;
    return layout;
}

class TMemoTest : public testing::Test {
protected:
    TMemoTest() : form(windowLayout()), memo(new TMemo(&form, textAreaLayout())) {
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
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
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(5000);
        cursor.setPosition(5010, QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
        memo->verticalScrollBar()->setValue(50);
        memo->horizontalScrollBar()->setValue(100);
    }

    TApplication application;
    TForm form;
    TMemo* memo;
};

TEST_F(TMemoTest, ATextAreaOfMonospaceUnwrappedEditableText) {
    EXPECT_EQ(form.centralWidget(), memo);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->Font().Name, "Courier New");
    const QFontInfo shown(memo->font());
    EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
    EXPECT_EQ(shown.pixelSize(), 13);

    // Typing and undo work; Tab inserts nothing.
    QTest::keyClicks(memo, "ab");
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ab"));
    memo->setFocus();
    ASSERT_TRUE(memo->document()->isUndoAvailable());
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(memo->toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(memo->GetText(), memo->toPlainText().toStdString());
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
    memo->SetText("something else first");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memo->SetText(c.text);
        EXPECT_EQ(memo->GetText(), c.kept);
        EXPECT_EQ(memo->toPlainText(), c.shown);
        EXPECT_EQ(memo->document()->blockCount(), c.lines);
    }
}

TEST(TextPieceEndTest, PiecesSplitNoCharacterAndNoLineEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t start;
        std::size_t end;
    } const cases[] = {
        {"the rest fits", "abcdefgh", 2, 8},
        {"after the last line feed", "ab\ncd\nefgh", 0, 6},
        {"from a later start", "ab\ncd\nefgh\nij", 3, 11},
        {"a CR LF across the mark", "abcdefg\r\nxy", 0, 7},
        {"a CR right before the mark", "abcdefg\rxyz", 0, 7},
        {"a character across the mark", "abcdefg\xc3\xa9xy", 0, 7},
        {"a character just before the mark", "abcdef\xc3\xa9xyz", 0, 8},
        {"a four-byte character across the mark", "abcde\xf0\x9f\x98\x80xyz", 0, 5},
        {"a line longer than a piece", "abcdefghijkl", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextPieceEnd(c.text, c.start, 8), c.end);
    }
}

TEST_F(TMemoTest, ALargeTextReadsAsOneAcrossThePieces) {
    std::string text;
    for (int line = 0; text.size() < (3u << 20); ++line) {
        text += std::string(200, static_cast<char>('a' + line % 26)) + (line % 2 == 0 ? "\r\n" : "\n");
    }
    memo->SetText(text);
    QTextDocument reference;
    reference.setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    EXPECT_EQ(memo->document()->blockCount(), reference.blockCount());
    EXPECT_TRUE(memo->toPlainText() == reference.toPlainText());
    EXPECT_EQ(memo->GetText(), text);
}

TEST_F(TMemoTest, ANewTextPutsCaretAndViewAtTheStart) {
    memo->SetText(longText('a'));
    moveAwayFromStart();
    ASSERT_GT(memo->verticalScrollBar()->value(), 0);
    ASSERT_GT(memo->horizontalScrollBar()->value(), 0);

    memo->SetText(longText('b'));
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_FALSE(memo->textCursor().hasSelection());
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
}

TEST_F(TMemoTest, AnEqualTextChangesNothing) {
    memo->SetText(longText('a'));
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
        memo->SetText(c.text);
        EXPECT_EQ(memo->textCursor().anchor(), 5000);
        EXPECT_EQ(memo->textCursor().position(), 5010);
        EXPECT_EQ(memo->verticalScrollBar()->value(), vertical);
        EXPECT_EQ(memo->horizontalScrollBar()->value(), horizontal);
    }

    // After the user's edit the text differs, and setting the page again replaces it.
    QTest::keyClicks(memo, "typed");
    memo->SetText(longText('a'));
    EXPECT_EQ(memo->GetText(), longText('a'));
    EXPECT_EQ(memo->textCursor().position(), 0);
}

TEST_F(TMemoTest, TheSelectionIsHiddenWithoutTheFocus) {
    memo->SetText("some selected text");
    auto picture = [&] { return memo->viewport()->grab().toImage(); };

    // Another focusable control in the window takes the focus.
    auto* other = new QLineEdit(&form);
    other->setGeometry(0, 0, 10, 10);
    other->show();
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 5000));
    const QImage unselected = picture();
    QTextCursor cursor = memo->textCursor();
    cursor.select(QTextCursor::Document);
    memo->setTextCursor(cursor);
    EXPECT_EQ(picture(), unselected);

    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }, 5000));
    EXPECT_NE(picture(), unselected) << "with the focus the selection shows";
}

} // namespace

// While one lives, the leak checker of a sanitizer build ignores what is allocated.
struct LeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    LeaksIgnored() {
        __lsan_disable();
    }
    ~LeaksIgnored() {
        __lsan_enable();
    }
#endif
};

TEST(TMemoFailureTest, AFailedInsertLeavesNoStalePageAndUndoOn) {
    // Qt's text document is not built for a failure through it: what it drops then and later is its own,
    // so this text area is made and used with the leak checker looking away.
    [[maybe_unused]] const LeaksIgnored qtLeaks;
    TForm form(windowLayout());
    auto* memo = new TMemo(&form, textAreaLayout());
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
    memo->setFocus();
    memo->SetText("the old page");
    // A failure in the middle of setting the text, as memory running out would raise.
    const auto failing = QObject::connect(memo->document(), &QTextDocument::contentsChanged,
                                          [] { throw std::runtime_error("no memory"); });
    EXPECT_THROW(memo->SetText("the new page"), std::runtime_error);
    QObject::disconnect(failing);

    EXPECT_EQ(memo->GetText(), memo->toPlainText().toStdString()) << "the text is what the document holds";
    EXPECT_TRUE(memo->document()->isUndoRedoEnabled());
    // The area works on: an edit counts as one, and a page set again replaces it.
    QTest::keyClicks(memo, "x");
    EXPECT_EQ(memo->GetText(), memo->toPlainText().toStdString());
    memo->SetText("the old page");
    EXPECT_EQ(memo->GetText(), "the old page");
    EXPECT_EQ(memo->toPlainText().toStdString(), "the old page");
}
