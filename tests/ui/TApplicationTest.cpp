/*
 * Exercises TApplication's error and message boxes and the RunProgram start-up wrapper. Each test
 * arms readNextBox before the call that shows a box, because that call blocks until a button
 * closes the box. Dispatch turns whatever a command throws into a critical box titled with the
 * application's Title. MessageBox maps style bits to an icon and buttons and returns the pressed
 * button's code. RunProgram reports a failed start-up with the exception's type, module and offset
 * and returns 1, or returns 0 when start-up ends normally.
 */
#include "ui/TApplication.h"

#include "support/ApplicationFont.h"
#include "support/ModalWait.h"

#include <QAbstractButton>
#include <QTest>

#include <QMessageBox>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <charconv>
#include <new>
#include <stdexcept>
#include <string>

using testsupport::whenModal;

namespace {

// Records what the box showed, with each button label stripped of its '&' marks, in the order the
// box lists the buttons.
struct SeenBox {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Arranges for the next message box to be read and closed with the button labelled press (access-key marks
// aside, which depend on the platform theme).
SeenBox* readNextBox(SeenBox& seen, const QString& press = QStringLiteral("OK")) {
    // seen is captured by reference and must outlive the box; press is copied because the callback
    // runs after this function has returned, when a defaulted argument's temporary is gone.
    whenModal<QMessageBox>([&seen, press](QMessageBox* box) {
        seen.title = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.icon = box->icon();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << QString(button->text()).remove(QLatin1Char('&'));
            if (seen.buttons.back() == press) {
                chosen = button;
            }
        }
        // When no button matches, the failure is recorded and the box is rejected, so the blocked
        // call still returns instead of waiting forever.
        EXPECT_NE(chosen, nullptr) << press.toStdString();
        if (chosen == nullptr) {
            box->reject();
            return;
        }
        chosen->click();
    });
    return &seen;
}

class TApplicationTest : public testing::Test {
protected:
    TApplicationTest() { application.Title = "Tamblewick"; }
    TApplication application;
};

// In these cases a period is added only when the last byte sorts after '.': '?' (0x3F), ':' and
// letters get one, while '!' (0x21), ')', a space and a line break do not. The last byte of a
// two-byte UTF-8 character sorts after '.' as well.
TEST_F(TApplicationTest, DefaultErrorBoxShowsTheMessageByThePeriodRule) {
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    } const cases[] = {
        {"letter gets a period", "Not Connected", "Not Connected."},
        {"period stays", "Host not found.", "Host not found."},
        {"trailing space stays", "Operation would block. ", "Operation would block. "},
        {"empty stays empty", "", ""},
        {"exclamation is below the period", "Stop!", "Stop!"},
        {"question mark is above it", "What?", "What?."},
        {"closing parenthesis", "Socket Error # 10054 (reset)", "Socket Error # 10054 (reset)"},
        {"line break ends it", "first line\r\n", "first line\r\n"},
        {"slash and colon", "http://host:", "http://host:."},
        {"character outside ASCII",
         "Stra\xc3\x9f"
         "e",
         "Stra\xc3\x9f"
         "e."},
        {"ends in a two-byte character", "caf\xc3\xa9", "caf\xc3\xa9."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        readNextBox(seen);
        // Dispatch catches the thrown error itself and returns once readNextBox's callback has
        // pressed OK.
        application.Dispatch([&] { throw std::runtime_error(c.message); });
        EXPECT_EQ(seen.title, "Tamblewick");
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
    }
}

// An exception with no message, here an int, gives empty text and no period; the bad_alloc case
// shows its what() text with the period rule applied.
TEST_F(TApplicationTest, DispatchShowsWhateverACommandLetsThroughAndGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> command;
        std::string shown;
    } const cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc."},
        {"a kind without a message", [] { throw 42; }, ""},
        {"a plain failure", [] { throw std::runtime_error("Connection refused"); }, "Connection refused."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        readNextBox(seen);
        application.Dispatch(c.command);
        EXPECT_EQ(seen.title, "Tamblewick");
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
    }
}

TEST_F(TApplicationTest, MessageBoxShowsTheStyleAndAnswersTheButtonPressed) {
    struct Case {
        unsigned style;
        QString press;
        QMessageBox::Icon icon;
        int answer;
    } const cases[] = {
        {MB_OK | MB_ICONINFORMATION, QStringLiteral("OK"), QMessageBox::Information, IDOK},
        {MB_OK | MB_ICONERROR, QStringLiteral("OK"), QMessageBox::Critical, IDOK},
        {MB_YESNO | MB_ICONQUESTION, QStringLiteral("No"), QMessageBox::Question, IDNO},
        {MB_OKCANCEL | MB_ICONWARNING, QStringLiteral("Cancel"), QMessageBox::Warning, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        SeenBox seen;
        readNextBox(seen, c.press);
        // The text is shown as plain text: the line break stays, and the tags appear literally.
        const int answer = application.MessageBox("line one\nline two <b>not bold</b>", "About", c.style);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(seen.title, "About");
        EXPECT_EQ(seen.text, "line one\nline two <b>not bold</b>");
        EXPECT_EQ(seen.icon, c.icon);
    }
}

TEST_F(TApplicationTest, AShortBoxIsStillWideEnoughForItsWholeTitle) {
    // A larger application font, size 20, also enlarges the title bar's font, so a box sized only
    // by its short text would be narrower than its title needs.
    const testsupport::ApplicationFontSize large(20);
    struct Case {
        const char* name;
        std::string title;
        std::string text;
    } const cases[] = {
        {"a short error text", "Tamblewick", "Not Connected."},
        {"no text at all", "Tamblewick", ""},
        {"a long title", "Tamblewick: the page could not be fetched", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int boxWidth = 0;
        int titleNeeds = 0;
        whenModal<QMessageBox>([&](QMessageBox* box) {
            // The title's own width and, beside it, the window's icon and at least two buttons of the bar,
            // each at least a line of the title font wide.
            const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
            // Three line heights of the title font stand for the window icon and two title-bar
            // buttons beside the title's text width.
            titleNeeds = title.horizontalAdvance(box->windowTitle()) + 3 * title.height();
            boxWidth = box->frameGeometry().width();
            box->accept();
        });
        application.MessageBox(c.text, c.title, MB_OK | MB_ICONERROR);
        EXPECT_GE(boxWidth, titleNeeds);
    }
}

TEST_F(TApplicationTest, MessageBoxReturnsTheFocusToTheWindowActiveBefore) {
    QWidget window;
    window.show();
    window.activateWindow();
    // The window must be active beforehand, or the later check says nothing about MessageBox; both
    // waits give up after 5000 ms.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    SeenBox seen;
    readNextBox(seen);
    application.MessageBox("text", "title", MB_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
}

} // namespace

namespace probe {

// A dedicated exception type; the report names it StartUpProbe, without its namespace.
class StartUpProbe : public std::exception {
public:
    explicit StartUpProbe(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// noinline keeps the throw inside this function's own code, so the offset the report gives can be
// checked against this function's address.
[[noreturn]] __attribute__((noinline)) void failStartUp(const std::string& message) {
    throw StartUpProbe(message);
}

} // namespace probe

namespace {

// dladdr finds the loaded module that holds the address; subtracting that module's base gives an
// offset comparable to the one the report prints.
std::uintptr_t offsetInModule(const void* address) {
    Dl_info info{};
    EXPECT_NE(dladdr(address, &info), 0);
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// Unlike Dispatch, this report adds a period to every non-empty message that does not already end
// in one, including '!' and a trailing space. The message follows a fixed head, eight hex digits,
// a period and a line break.
TEST(RunProgramTest, AFailedStartUpIsReportedWithKindPlaceAndMessageAndEndsWithCodeOne) {
    struct Case {
        const char* name;
        std::string message;
        std::string tail;
    } const cases[] = {
        {"no period gets one", "Not Connected", "Not Connected.\r\n"},
        {"period stays", "Host not found.", "Host not found.\r\n"},
        {"here every other ending gets one", "Stop!", "Stop!.\r\n"},
        {"trailing space too", "Operation would block. ", "Operation would block. .\r\n"},
        {"empty stays empty", "", "\r\n"},
    };
    const std::uintptr_t thrower = offsetInModule(reinterpret_cast<const void*>(&probe::failStartUp));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        readNextBox(seen);
        const int code = RunProgram("ui_window_tests", [&] { probe::failStartUp(c.message); });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(seen.title, "Application Error");
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        const std::string head = "Exception StartUpProbe in module ui_window_tests at ";
        ASSERT_EQ(seen.text.substr(0, head.size()), head);
        // The eight uppercase hex digits after the head, parsed as an offset, must fall within 512
        // bytes after the start of failStartUp.
        const std::string address = seen.text.substr(head.size(), 8);
        ASSERT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
        std::uintptr_t offset = 0;
        std::from_chars(address.data(), address.data() + address.size(), offset, 16);
        EXPECT_GE(offset, thrower);
        EXPECT_LT(offset, thrower + 512) << "the place is where the failure was thrown";
        EXPECT_EQ(seen.text.substr(head.size() + 8), ".\r\n" + c.tail);
    }
}

TEST(RunProgramTest, AFailureOfAnyKindIsReportedByItsTypeName) {
    SeenBox seen;
    readNextBox(seen);
    EXPECT_EQ(RunProgram("ui_window_tests", [] { throw 42; }), 1);
    // The first 38 characters end inside the module name; an empty message leaves the head's
    // period and line break followed by one more line break.
    EXPECT_EQ(seen.text.substr(0, 38), "Exception int in module ui_window_test");
    EXPECT_EQ(seen.text.substr(seen.text.size() - 5), ".\r\n\r\n");
}

// RunProgram sets the global Application while start-up runs and clears it again before returning
// 0.
TEST(RunProgramTest, AStartUpThatEndsNormallyGivesCodeZero) {
    bool ran = false;
    EXPECT_EQ(RunProgram("ui_window_tests", [&] { ran = Application != nullptr; }), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Application, nullptr);
}

} // namespace
