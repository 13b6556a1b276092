/*
 * Tests of the main form: its stored layout, scaling at another resolution, the Open URL command
 * against a scripted local server, the line index built while a page arrives, what the screen
 * shows while a fetch blocks, emoji drawing, and the program's shutdown. answerOpenURL and
 * whenModal arm handlers before a command is triggered; the handlers answer its dialogs and boxes.
 * OpenURLTest gives each test its own ScriptedServer, and each fetch needs a reply enqueued before
 * it runs.
 */
#include "app/Tamblewick.h"

#include "net/Socket.h"
#include "support/ModalWait.h"
#include "support/Responses.h"
#include "support/ScriptedServer.h"
#include "text/TextController.h"
#include "text/TextStore.h"
#include "ui/TApplication.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"
#include "ui/qt/TMemoView.h"
#include "ui/qt/TStatusBarView.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

using testsupport::buttonLabelled;
using testsupport::ok;
using testsupport::whenModal;

namespace {

// Answers the next Open URL dialog: with the address typed over the default and OK, or with Cancel.
void answerOpenURL(std::string* shownAddress, const std::string& address, bool confirm) {
    // Captures by value, because the handler runs after answerOpenURL has returned and address is
    // only a reference.
    whenModal<QDialog>([=](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // A null pointer means the caller does not want the title and default address.
        if (shownAddress != nullptr) {
            *shownAddress = dialog->windowTitle().toStdString() + " | " + edit->text().toStdString();
        }
        // setText replaces the whole default address, not just a part of it.
        edit->setText(QString::fromStdString(address));
        buttonLabelled(dialog, confirm ? "OK" : "Cancel")->click();
    });
}

class Form1Test : public testing::Test {
protected:
    Form1Test() {
        application.Title = "Tamblewick";
        application.CreateForm(Form1);
        Form1->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Form1->View(), 5000));
    }
    TApplication application;
};

TEST_F(Form1Test, TheWindowAsStored) {
    EXPECT_EQ(application.MainForm(), Form1);
    EXPECT_EQ(Form1->View().windowTitle(), QStringLiteral("Tamblewick"));
    EXPECT_EQ(Form1->View().frameGeometry().size(), QSize(504, 301));

    QStringList captions;
    for (QAction* item : Form1->View().menuBar()->actions()) {
        captions << item->text();
    }
    EXPECT_EQ(captions, (QStringList{"&Open URL...", "&Change Font...", "&About..."}));
    EXPECT_EQ(Form1->View().menuBar(), &Form1->MainMenu1->View());
    EXPECT_EQ(Form1->MainMenu1->Items(),
              (std::vector<TMenuItem*>{Form1->OpenURL1, Form1->ChangeFont1, Form1->About1}));

    // The text area fills the central widget, so a resize reaches it without any code in the form.
    EXPECT_EQ(Form1->View().centralWidget(), &Form1->Memo1->View().area());
    EXPECT_EQ(Form1->Memo1->GetText(), "");
    EXPECT_EQ(Form1->Memo1->Font().Name, "Courier New");
    EXPECT_EQ(Form1->Memo1->Font().Height, -13);
    EXPECT_TRUE(QTest::qWaitFor([] { return Form1->Memo1->View().area().hasFocus(); }, 5000))
        << "the caret is in the text area";

    EXPECT_EQ(Form1->View().statusBar(), &Form1->StatusBar1->View());
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Ready.");
    EXPECT_EQ(Form1->StatusBar1->View().height(), 19);
    EXPECT_NE(Form1->StatusBar1->View().findChild<QSizeGrip*>(), nullptr);
    // The status bar's last row is the window's last row, so no gap is left below it.
    EXPECT_EQ(Form1->StatusBar1->View().geometry().bottom(), Form1->View().height() - 1);
    EXPECT_EQ(Form1->StatusBar1->View().width(), Form1->View().width());

    // Resizing: the text area follows, the status bar stays along the bottom at full width.
    Form1->View().resize(700, 500);
    // Waited for, because the layout takes on the new size only when the resize is processed.
    EXPECT_TRUE(QTest::qWaitFor([] { return Form1->StatusBar1->View().width() == 700; }, 5000));
    EXPECT_EQ(Form1->StatusBar1->View().geometry().bottom(), 499);
    // The text area ends exactly where the status bar begins.
    EXPECT_EQ(Form1->Memo1->View().area().geometry().bottom() + 1, Form1->StatusBar1->View().y());
}

// Run at 120 pixels per inch by its own test entry; at 96 there is nothing to fit.
TEST_F(Form1Test, AtAnotherResolutionTheTextAreaKeepsItsSizeInPoints) {
    const double pixelsPerInch = Form1->View().screen()->logicalDotsPerInch();
    if (qRound(pixelsPerInch) == 96) {
        GTEST_SKIP() << "the screen has the layout's own resolution";
    }
    // At 120 pixels per inch: MulDiv(-11, 120, 96) = -1320 / 96 = -13.75, which rounds to -14.
    EXPECT_EQ(Form1->Font().Height, MulDiv(-11, qRound(pixelsPerInch), 96));
    // At 120 pixels per inch this expects 13 * 120 / 96 = 16.25, within 2 pixels either way.
    EXPECT_NEAR(-Form1->Memo1->Font().Height, 13.0 * pixelsPerInch / 96, 2.0);
    EXPECT_EQ(Form1->View().frameGeometry().size(), QSize(504, 301));
    // The status bar keeps its stored height where its system font fits in it, and grows where it does not.
    const auto* panel = Form1->StatusBar1->View().findChild<QLabel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(Form1->StatusBar1->View().height(), 19);
    // The label must be at least one font line tall, so its text is not clipped.
    EXPECT_GE(panel->height(), panel->fontMetrics().height());
}

TEST_F(Form1Test, AltOOpensTheOpenUrlDialogFromTheDefaultAddressAndCancelChangesNothing) {
    Form1->Memo1->SetText("kept");
    std::string shown;
    // Cancel is chosen, so the address typed is never fetched.
    answerOpenURL(&shown, "http://127.0.0.1:1/", false);
    QTest::keyClick(&Form1->View(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(shown, "Open URL | http://example.com/");
    EXPECT_EQ(Form1->Memo1->GetText(), "kept");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Ready.");
}

TEST_F(Form1Test, AFailedFetchShowsTheErrorBoxAndKeepsThePreviousText) {
    Form1->Memo1->SetText("previous page");
    // Port 1 on the loopback address, where the fetch is expected to fail and raise the error box.
    answerOpenURL(nullptr, "http://127.0.0.1:1/", true);
    std::string title;
    std::string text;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        buttonLabelled(box, "OK")->click();
    });
    Form1->OpenURL1->View().trigger();
    EXPECT_EQ(title, "Tamblewick");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(Form1->Memo1->GetText(), "previous page");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Ready.");
}

// A page as a web server sends one.
std::string okResponse(const std::string& body) {
    // Adds a Content-Type header to what ok builds around the body.
    return ok(body, "Content-Type: text/html\r\n");
}

class OpenURLTest : public Form1Test {
protected:
    // Runs Open URL from the menu with the address typed and OK; a box that shows is read and closed.
    void openURL(const std::string& address) {
        answerOpenURL(nullptr, address, true);
        Form1->OpenURL1->View().trigger();
    }

    ScriptedServer server;
};

TEST_F(OpenURLTest, CancelSendsNothing) {
    Form1->Memo1->SetText("kept");
    answerOpenURL(nullptr, server.url("/"), false);
    Form1->OpenURL1->View().trigger();
    // No connection within 200 ms is taken as proof that Cancel sent nothing.
    EXPECT_FALSE(server.waitForConnections(1, std::chrono::milliseconds(200)));
    EXPECT_EQ(Form1->Memo1->GetText(), "kept");
}

TEST_F(OpenURLTest, OkFetchesTheAddressAsTypedAndShowsTheBody) {
    struct Case {
        const char* name;
        std::string body;
        std::string shown;
    } const cases[] = {
        {"a page", "<html>\r\n<body>hello</body>\r\n</html>\r\n",
         "<html>\r\n<body>hello</body>\r\n</html>\r\n"},
        {"line feeds only stay so", "one\ntwo\nthree\n", "one\ntwo\nthree\n"},
        {"a zero byte cuts the text", std::string("shown\0hidden", 12), "shown"},
        {"an empty body empties the text area", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->Memo1->SetText("previous page");
        // One reply per case, enqueued just before its fetch.
        server.enqueue(ScriptedServer::keepOpen(okResponse(c.body)));
        openURL(server.url("/page?x=1"));
        ASSERT_FALSE(server.requests().empty());
        // The request line is 24 characters: "GET " (4), "/page?x=1" (9), " HTTP/1.1" (9) and CRLF
        // (2).
        EXPECT_EQ(server.requests().back().substr(0, 24), "GET /page?x=1 HTTP/1.1\r\n");
        EXPECT_EQ(Form1->Memo1->GetText(), c.shown);
        // Each new text puts the caret at the start.
        EXPECT_EQ(Form1->Memo1->View().area().caretPosition(), 0u);
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), "Ready.");
    }
}

TEST_F(OpenURLTest, TheSamePageAgainLeavesCaretAndSelection) {
    std::string page;
    for (int line = 0; line < 100; ++line) {
        page += "line " + std::to_string(line) + "\n";
    }
    // One reply for each of the two fetches; the bodies are identical.
    server.enqueue(ScriptedServer::keepOpen(okResponse(page)));
    server.enqueue(ScriptedServer::keepOpen(okResponse(page)));
    openURL(server.url("/"));
    Form1->Memo1->View().area().select(40, 60);

    openURL(server.url("/"));
    // Both fetches reached the server, so the selection survived a real reload and not a skipped
    // one.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(Form1->Memo1->View().area().anchorPosition(), 40u);
    EXPECT_EQ(Form1->Memo1->View().area().caretPosition(), 60u);
}

TEST_F(OpenURLTest, AFailureShowsTheErrorBoxAndKeepsTheText) {
    Form1->Memo1->SetText("previous page");
    server.enqueue(ScriptedServer::keepOpen("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!"));
    std::string text;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text().toStdString();
        buttonLabelled(box, "OK")->click();
    });
    openURL(server.url("/missing"));
    // The box shows the response's status line followed by a period.
    EXPECT_EQ(text, "HTTP/1.1 404 Not Found.");
    EXPECT_EQ(Form1->Memo1->GetText(), "previous page");

    // The command runs again at once, from the default address again.
    std::string shown;
    answerOpenURL(&shown, server.url("/"), false);
    Form1->OpenURL1->View().trigger();
    // The failed command left no state behind, so the dialog opens on the default address again.
    EXPECT_EQ(shown, "Open URL | http://example.com/");
}

// Where the lines after the first start in text, found a byte at a time.
std::vector<std::size_t> plainLineStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        if (text[i] == '\n' || text[i] == '\r') {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// The lines after the first of the text area's text, as its core found them.
std::vector<std::size_t> shownLineStarts() {
    const TextStore& store = Form1->Memo1->View().Core().store();
    std::vector<std::size_t> starts;
    for (std::size_t line = 1; line < store.lineCount(); ++line) {
        starts.push_back(store.lineStart(line));
    }
    return starts;
}

TEST_F(OpenURLTest, APageIndexedAsItArrivesShowsItsLinesAndAFailedFetchLeavesTheLastGoodOne) {
    // Line breaks of each kind, some split between two reads; long enough to arrive in many reads.
    std::string page;
    // Breaks cycle CRLF, LF, CR by line % 3.
    for (int line = 0; line < 3000; ++line) {
        page += "<p>line " + std::to_string(line) + "</p>" +
                (line % 3 == 0   ? "\r\n"
                 : line % 3 == 1 ? "\n"
                                 : "\r");
    }
    const std::string other = "<html>\r\none\rtwo\n</html>";
    // Sent in pieces of 4093 bytes, one millisecond apart, so the page arrives in many reads.
    server.enqueue(ScriptedServer::drip(okResponse(page), 4093, std::chrono::milliseconds(1)));
    openURL(server.url("/"));
    EXPECT_EQ(Form1->Memo1->GetText(), page);
    EXPECT_EQ(shownLineStarts(), plainLineStarts(page));
    EXPECT_EQ(Form1->Memo1->View().Core().store().longestLine(), 1000u); // "<p>line 1000</p>"

    struct Failure {
        const char* name;
        ScriptedServer::Reply reply;
        std::string message;
    } const failures[] = {
        {"a redirection",
         ScriptedServer::close("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n"
                               "Content-Length: 11\r\n\r\nmoved\r\nthere"),
         "HTTP/1.1 302 Found."},
        {"a chunked body cut off halfway",
         ScriptedServer::drip("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7530\r\n" +
                                  page.substr(0, 30000) + "\r\n7530\r\n" + page.substr(30000, 1000),
                              4093, std::chrono::milliseconds(1), ScriptedServer::After::Close),
         "Connection Closed Gracefully."},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        server.enqueue(failure.reply);
        std::string text;
        whenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text().toStdString();
            buttonLabelled(box, "OK")->click();
        });
        openURL(server.url("/"));
        EXPECT_EQ(text, failure.message);
        // A failed fetch leaves both the text and its line index as the last good page left them.
        EXPECT_EQ(Form1->Memo1->GetText(), page);
        EXPECT_EQ(shownLineStarts(), plainLineStarts(page));
    }

    // The next page is indexed afresh.
    server.enqueue(ScriptedServer::drip(okResponse(other), 3, std::chrono::milliseconds(1)));
    openURL(server.url("/"));
    EXPECT_EQ(Form1->Memo1->GetText(), other);
    EXPECT_EQ(shownLineStarts(), plainLineStarts(other));
}

// Counts the paint events of one window and its controls.
class PaintCounter : public QObject {
public:
    // Installed on the whole application, so it sees paint events of every widget; the destructor
    // removes it.
    explicit PaintCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Counts only widgets whose top-level window is the one watched.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            ++count;
        }
        // Returning false lets every event through to its widget.
        return false;
    }

private:
    QWidget* m_window;
};

TEST_F(OpenURLTest, TheDialogIsOffTheScreenAndTheWindowRepaintedBeforeTheFetchAndNoCommandStartsMeanwhile) {
    // What the screen shows when the fetch starts, taken by the connector the client opens it through.
    struct AtConnect {
        bool called = false;
        bool dialogWindowShown = true;
        int paintsSinceOk = 0;
        bool commandRan = false;
    } atConnect;
    QPointer<QWindow> dialogWindow;
    PaintCounter paints(&Form1->View());
    int paintsAtOk = 0;
    bool aboutShown = false;
    // The connector runs at the moment the fetch starts. It records the screen state then, before
    // connecting as usual.
    Form1->IdHTTP1 =
        std::make_unique<TIdHTTP>([&](const std::string& host, int port, std::chrono::milliseconds timeout) {
            atConnect.called = true;
            // The QPointer is null once the dialog's window is destroyed, and that also counts as
            // not shown.
            atConnect.dialogWindowShown = dialogWindow && dialogWindow->isVisible();
            atConnect.paintsSinceOk = paints.count - paintsAtOk;
            // A command that started meanwhile would show up as the About box already answered or
            // a modal widget still active.
            atConnect.commandRan = aboutShown || QApplication::activeModalWidget() != nullptr;
            return SocketConnection::connect(lookUpHost(host), port, timeout);
        });
    server.enqueue(ScriptedServer::keepOpen(okResponse("the page")));

    whenModal<QDialog>([&](QDialog* dialog) {
        dialogWindow = dialog->windowHandle();
        dialog->findChild<QLineEdit*>()->setText(QString::fromStdString(server.url("/")));
        // A click on "About..." that arrives while the dialog goes away: it waits until the command is over.
        QObject::connect(dialog, &QObject::destroyed, &Form1->View(), [] {
            const QPoint about = Form1->MainMenu1->View().actionGeometry(&Form1->About1->View()).center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    &Form1->MainMenu1->View(),
                    new QMouseEvent(type, about, Form1->MainMenu1->View().mapToGlobal(about), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                    Qt::NoModifier));
            }
        });
        // Taken just before OK, so only paints after the dialog closes are counted.
        paintsAtOk = paints.count;
        buttonLabelled(dialog, "OK")->click();
    });
    whenModal<QMessageBox>([&](QMessageBox* box) {
        aboutShown = true;
        buttonLabelled(box, "OK")->click();
    });
    Form1->OpenURL1->View().trigger();

    ASSERT_TRUE(atConnect.called);
    EXPECT_FALSE(atConnect.dialogWindowShown) << "the dialog's window is hidden at the window system";
    EXPECT_GT(atConnect.paintsSinceOk, 0)
        << "the main window is drawn again before the fetch holds the thread";
    EXPECT_FALSE(atConnect.commandRan);
    EXPECT_EQ(Form1->Memo1->GetText(), "the page");
    // The queued click must still open About once the command is over, and must not be dropped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return aboutShown; }, 5000))
        << "the click is handled after the command";
}

// The text area's caret rectangle at `offset`, in the coordinates of its viewport, as an input method reads
// it.
QRect caretAt(std::size_t offset) {
    // Moves the selection to an empty one at offset, so each call changes the caret.
    QtTextArea& view = Form1->Memo1->View().area();
    view.select(offset, offset);
    const QWidget& asWidget = view;
    // The rectangle comes in the widget's coordinates; subtracting the viewport's position gives
    // viewport coordinates.
    return asWidget.inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-view.viewport()->pos());
}

TEST_F(OpenURLTest, AnEmojiOnThePageIsDrawnInColourWithinItsOwnColumnsAndTheLinesKeepTheirHeight) {
    // U+1F50E, which only the colour emoji face has; the text area's face is Courier New's twin.
    const std::string emoji = "\xF0\x9F\x94\x8E";
    server.enqueue(ScriptedServer::keepOpen(okResponse("ab\nx\n")));
    openURL(server.url("/plain"));
    // Offset 3 is the start of the second line in "ab\nx\n".
    const QRect plainSecondLine = caretAt(3);

    server.enqueue(ScriptedServer::keepOpen(okResponse("a" + emoji + "b\nx\n")));
    openURL(server.url("/emoji"));
    const QRect before = caretAt(1);
    const QRect after = caretAt(1 + emoji.size());
    // With the emoji page, the second line starts at byte 1 + 4 + 2 = 7, the same line as offset 3
    // on the plain page.
    EXPECT_EQ(caretAt(1 + emoji.size() + 2), plainSecondLine)
        << "the emoji's face changes neither the line height nor where the next line starts";
    // Puts the caret back at the start, away from the emoji, before the viewport is grabbed.
    Form1->Memo1->View().area().select(0, 0);
    ASSERT_GT(after.x(), before.x());

    const QImage shown =
        Form1->Memo1->View().area().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int colourPixels = 0;
    QRect colourBounds;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            // Grey pixels have equal channels and a spread of 0; a spread above 48 counts the
            // pixel as coloured.
            const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                               std::min({pixel.red(), pixel.green(), pixel.blue()});
            if (spread > 48) {
                ++colourPixels;
                colourBounds |= QRect(x, y, 1, 1);
            }
        }
    }
    // A face without the character would draw a box in the text's own colour: black on white.
    ASSERT_GT(colourPixels, before.height()) << "the emoji is drawn in colour";
    // The coloured pixels must lie between the carets before and after the emoji, with one pixel
    // of slack on each side.
    EXPECT_GE(colourBounds.left(), before.x() - 1);
    EXPECT_LE(colourBounds.right(), after.x() + 1) << "the caret after the emoji stands where its glyph ends";
    EXPECT_GE(colourBounds.top(), before.top() - 1);
    EXPECT_LE(colourBounds.bottom(), before.bottom() + 1) << "the glyph stays within its line";
}

TEST(Project1Test, ClosingTheMainWindowEndsTheLoopWithCodeZero) {
    bool destroyed = false;
    // Builds the form inside RunProgram, so the whole program's teardown happens before RunProgram
    // returns its code.
    const int code = RunProgram("tamblewick", [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        QObject::connect(&Form1->View(), &QObject::destroyed, [&] { destroyed = true; });
        // The timer fires only after Run has started the loop, so the window is closed from inside
        // the loop.
        QTimer::singleShot(0, &Form1->View(), [] { Form1->View().close(); });
        Application->Run();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(destroyed) << "the window and its components go with the application";
    EXPECT_EQ(Form1, nullptr) << "no name is left pointing at the destroyed window";
}

} // namespace
