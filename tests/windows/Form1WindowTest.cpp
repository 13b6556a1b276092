// The main window on the Win32 API, driven as a user would and read back through the controls themselves:
// the window as stored, Open URL against the scripted loopback server, Change Font and About.

#include "app/Tamblewick.h"
#include "support/Responses.h"
#include "support/ScriptedServer.h"
#include "ui/TApplication.h"
#include "ui/win32/TFormView.h"
#include "ui/win32/TMemoView.h"
#include "ui/win32/TStatusBarView.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32TextArea.h"

#include "WindowDriver.h"

#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace windowdriver;
using namespace std::chrono_literals;

namespace {

// Menu command IDs count up from firstMenuCommand in bar order, which matches the three captions
// the building test reads: Open URL, Change Font, About.
constexpr int openURLCommand = Win32Controls::firstMenuCommand + 0;
constexpr int changeFontCommand = Win32Controls::firstMenuCommand + 1;
constexpr int aboutCommand = Win32Controls::firstMenuCommand + 2;

// GetWindowRect gives the outer frame in screen coordinates; if the call fails, the zeroed
// rectangle is returned.
RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A control's rectangle in its parent's client coordinates.
RECT rectInParent(HWND control) {
    RECT rect = windowRect(control);
    // Mapping two points treats the RECT as its top-left and bottom-right corners, so both are
    // converted from screen coordinates into the parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LOGFONTW fontOf(HWND control) {
    LOGFONTW description{};
    // WM_GETFONT answers with the control's font handle, and GetObjectW fills the LOGFONTW that
    // describes it; if that fails the description stays zeroed.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    GetObjectW(font, sizeof description, &description);
    return description;
}

// The status bar's text; in simple mode part 0 is the simple panel.
std::wstring statusText(HWND bar) {
    const WPARAM part = 0;
    // The length is in the reply's low word (the high word holds drawing flags), and one more
    // place is kept for the terminating zero.
    std::wstring text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) + 1, L'\0');
    // SB_GETTEXTW returns the copied length in its low word, so the resize drops the trailing zero
    // and any spare room.
    text.resize(LOWORD(SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::pair<DWORD, DWORD> selectionOf(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    // A send with a timeout, so a hung control cannot stall the test; if it times out, both
    // offsets stay 0.
    SendMessageTimeoutW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end),
                        SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
    return {start, end};
}

// The control that has the keyboard focus in the thread that owns window.
HWND focusOfThreadOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus answers only for the calling thread, so the focus is read from the thread that owns
    // the window instead.
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// Chooses an entry of one of the font dialog's lists as a click in it does.
void chooseInList(HWND dialog, int listId, const wchar_t* entry) {
    HWND list = GetDlgItem(dialog, listId);
    // CB_SELECTSTRING with -1 searches the whole list for an entry that begins with the text and
    // selects it, but sends no notice; the WM_COMMAND with CBN_SELCHANGE that follows lets the
    // dialog react as it would to a click.
    SendMessageTimeoutW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry),
                        SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
    SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list),
                        SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
}

// Alt held down while a letter key is pressed, as keyboard input of the thread whose window is active.
void pressAltWith(char letter) {
    // Virtual-key codes for letters are the upper-case ASCII letters, so 'o' - 'a' + 'A' gives
    // 'O'.
    const WORD key = static_cast<WORD>(letter - 'a' + 'A');
    INPUT keys[4] = {};
    for (INPUT& each : keys) {
        each.type = INPUT_KEYBOARD;
    }
    // Four events in order: Alt down, letter down, letter up, Alt up. An event without
    // KEYEVENTF_KEYUP is a key press.
    keys[0].ki.wVk = VK_MENU;
    keys[1].ki.wVk = key;
    keys[2].ki.wVk = key;
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_MENU;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    // SendInput goes to whatever window has the input, so this reaches the form only while the
    // form is in the foreground.
    SendInput(4, keys, sizeof(INPUT));
}

class Form1Window : public testing::Test {
protected:
    Form1Window() : m_application(std::make_unique<TApplication>()) {
        m_application->Title = "Tamblewick";
        // CreateForm sets Form1, which every test reads; the handles below are taken from its
        // views once and are used for as long as the application lives.
        m_application->CreateForm(Form1);
        form = Form1->View().Handle();
        memo = Form1->Memo1->View().Handle();
        statusBar = Form1->StatusBar1->View().Handle();
        Form1->Show();
        // The result is stored rather than checked, so the fixture goes on either way and a test
        // reports a missing focus itself.
        shownWithFocus = pumpUntil([this] { return IsWindowVisible(form) && GetFocus() == memo; });
    }
    ~Form1Window() override {
        // The application is ended here, before the pump, so the messages its end posts are
        // drained within this test.
        m_application.reset();
        // The main window's end posts the quit message; it goes here, not to the next test's modal loops.
        pumpFor(50ms);
    }

    // Chooses a menu command as the menu bar does: WM_COMMAND from a menu; returns once it has run.
    void choose(int command) { SendMessageW(form, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    // Whether the window is active again with the caret in the text area, as after a dialog or box.
    bool activeWithFocusInTheTextArea() {
        // Polls for up to two seconds; the active window and the thread's focus must both match at
        // the same time.
        return pumpUntil([this] { return GetActiveWindow() == form && GetFocus() == memo; }, 2s);
    }

    // Handles of the form and its children, read in the constructor; they are not used after
    // m_application is reset.
    HWND form = nullptr;
    HWND memo = nullptr;
    HWND statusBar = nullptr;
    bool shownWithFocus = false;

private:
    // Held in a unique_ptr so the destructor chooses when the application ends, ahead of the final
    // pump.
    std::unique_ptr<TApplication> m_application;
};

TEST_F(Form1Window, IsBuiltAsStoredAndCentredOnTheScreenWhenFirstShown) {
    EXPECT_EQ(classOf(form), Win32Controls::formClass);
    EXPECT_EQ(textOf(form), L"Tamblewick");
    const RECT outer = windowRect(form);
    // 504 by 301 is the stored outer size, frame included.
    EXPECT_EQ(outer.right - outer.left, 504);
    EXPECT_EQ(outer.bottom - outer.top, 301);
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
    // Centred on the primary monitor by integer halving of the room that is left; for example, a
    // monitor 1920 wide gives a left edge of (1920 - 504) / 2 = 708 past the monitor's left.
    EXPECT_EQ(outer.left,
              primary.rcMonitor.left + (primary.rcMonitor.right - primary.rcMonitor.left - 504) / 2);
    EXPECT_EQ(outer.top,
              primary.rcMonitor.top + (primary.rcMonitor.bottom - primary.rcMonitor.top - 301) / 2);

    HMENU bar = GetMenu(form);
    ASSERT_NE(bar, nullptr);
    const wchar_t* const captions[] = {L"&Open URL...", L"&Change Font...", L"&About..."};
    // Exactly three top-level items, and each has ID firstMenuCommand plus its position.
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    for (int position = 0; position < 3; ++position) {
        wchar_t caption[64] = {};
        GetMenuStringW(bar, static_cast<UINT>(position), caption, 64, MF_BYPOSITION);
        EXPECT_STREQ(caption, captions[position]);
        EXPECT_EQ(GetMenuItemID(bar, position),
                  static_cast<UINT>(Win32Controls::firstMenuCommand + position));
        EXPECT_EQ(GetSubMenu(bar, position), nullptr) << "a command of the bar itself, no drop-down";
    }

    // Shown again after a move, it stays where it was put.
    ShowWindow(form, SW_HIDE);
    SetWindowPos(form, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Form1->Show();
    // The wait's result is not checked; if the window never shows again, the position checks below
    // fail instead.
    pumpUntil([this] { return IsWindowVisible(form) != 0; });
    EXPECT_EQ(windowRect(form).left, 10);
    EXPECT_EQ(windowRect(form).top, 20);
}

TEST_F(Form1Window, TheTextAreaFillsTheWindowAboveTheStatusBarAtEverySize) {
    // The control ID leads to the same handle the view gives, so the text area carries the
    // expected ID.
    EXPECT_EQ(GetDlgItem(form, Win32Controls::memoId), memo);
    EXPECT_EQ(classOf(memo), Win32TextArea::className);
    const LONG style = GetWindowLongW(memo, GWL_STYLE);
    // Each bit is checked on its own, so a failure names the missing bit in hex.
    for (const LONG bit : {LONG{WS_HSCROLL}, LONG{WS_VSCROLL}, LONG{WS_TABSTOP}}) {
        EXPECT_EQ(style & bit, bit) << "style bit " << std::hex << bit;
    }
    EXPECT_EQ(GetWindowLongW(memo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE) << "a sunken edge";
    EXPECT_EQ(textOf(memo), L"");
    EXPECT_TRUE(shownWithFocus) << "the caret is in the text area once the window shows";
    const LOGFONTW font = fontOf(memo);
    EXPECT_STREQ(font.lfFaceName, L"Courier New");
    // A negative lfHeight is the character height in pixels, internal leading excluded.
    EXPECT_EQ(font.lfHeight, -13);
    EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
    EXPECT_GT(SendMessageW(memo, EM_GETLIMITTEXT, 0, 0), 30000) << "no limit on what the user types";

    EXPECT_EQ(GetDlgItem(form, Win32Controls::statusBarId), statusBar);
    EXPECT_EQ(classOf(statusBar), STATUSCLASSNAMEW);
    // SBARS_SIZEGRIP gives the bar its sizing grip in the corner.
    EXPECT_NE(GetWindowLongW(statusBar, GWL_STYLE) & SBARS_SIZEGRIP, 0);
    EXPECT_EQ(statusText(statusBar), L"Ready.");

    // Each size keeps the top-left corner. 300 by 200 is smaller than the stored size, so
    // shrinking is checked as well as growing.
    for (const SIZE size : {SIZE{504, 301}, SIZE{700, 500}, SIZE{300, 200}}) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        SetWindowPos(form, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        // A short pump lets the size change reach the form and its children be laid out again
        // before they are measured.
        pumpFor(20ms);
        RECT client{};
        GetClientRect(form, &client);
        const RECT bar = rectInParent(statusBar);
        const RECT text = rectInParent(memo);
        // The bar spans the client width along the bottom, and the text area takes everything
        // above it, so between them there is no gap and no overlap.
        EXPECT_EQ(bar.left, 0);
        EXPECT_EQ(bar.right, client.right);
        EXPECT_EQ(bar.bottom, client.bottom);
        EXPECT_GE(bar.bottom - bar.top, 19);
        EXPECT_EQ(text.left, 0);
        EXPECT_EQ(text.top, 0);
        EXPECT_EQ(text.right, client.right);
        EXPECT_EQ(text.bottom, bar.top);
    }
}

TEST_F(Form1Window, AltWithEachAccessKeyChoosesItsCommand) {
    struct Case {
        char key;
        const wchar_t* dialog;
        int button;
    } const cases[] = {
        {'o', L"Open URL", IDCANCEL},
        {'c', L"Font", IDCANCEL},
        {'a', L"About", IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The answer is set up before the keys are pressed, so the dialog can be closed with the
        // given button once it appears.
        DialogAnswer answer(c.dialog, [&c](HWND dialog) { pressButton(dialog, c.button); });
        // The letters are the ampersand access keys of the three menu captions.
        pressAltWith(c.key);
        EXPECT_TRUE(answer.wait());
        EXPECT_TRUE(answer.shown());
    }
    // Cancelling or closing the three dialogs leaves the text area empty.
    EXPECT_EQ(textOf(memo), L"");
}

// A page as a web server sends one.
std::string okResponse(const std::string& body) {
    return testsupport::ok(body, "Content-Type: text/html\r\n");
}

// What the Open URL dialog showed when it came up.
struct OpenURLSeen {
    std::wstring prompt;
    std::wstring address;
    // Start and end offsets as EM_GETSEL reports them.
    std::pair<DWORD, DWORD> selection;
    bool addressFocused = false;
};

class OpenURL : public Form1Window {
protected:
    // Chooses Open URL and answers the dialog: the address typed over the default, then OK or Cancel.
    void openURL(const std::string& address, bool confirm, OpenURLSeen* seen = nullptr) {
        // While the dialog is up, the handler first records what it shows and then replaces the
        // address with WM_SETTEXT rather than with typed keys.
        DialogAnswer answer(L"Open URL", [&](HWND dialog) {
            HWND edit = GetDlgItem(dialog, Win32Controls::inputEditId);
            if (seen != nullptr) {
                seen->prompt = textOf(GetDlgItem(dialog, Win32Controls::inputPromptId));
                seen->address = textOf(edit);
                seen->selection = selectionOf(edit);
                seen->addressFocused = focusOfThreadOf(dialog) == edit;
            }
            const std::wstring typed = wide(address);
            SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()),
                                SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
            // OK starts the fetch; Cancel only closes the dialog.
            pressButton(dialog, confirm ? IDOK : IDCANCEL);
        });
        choose(openURLCommand);
        EXPECT_TRUE(answer.wait());
        EXPECT_TRUE(answer.shown()) << "no Open URL dialog";
    }

    // A loopback server for each test; a case queues the reply the server is to give.
    ScriptedServer server;
};

TEST_F(OpenURL, TheDialogStartsFromTheDefaultAddressAndCancelFetchesNothing) {
    // Text set beforehand shows whether Cancel left the area alone.
    Form1->Memo1->SetText("kept");
    OpenURLSeen seen;
    openURL(server.url("/"), false, &seen);
    EXPECT_EQ(seen.prompt, L"Please enter an URL");
    EXPECT_EQ(seen.address, L"http://example.com/");
    // The default address is 19 characters long, so the selection 0 to 19 covers all of it and
    // typing replaces it whole.
    EXPECT_EQ(seen.selection, std::make_pair(DWORD{0}, DWORD{19})) << "the whole address selected";
    EXPECT_TRUE(seen.addressFocused);
    // No connection within 200 ms is taken to mean nothing was fetched.
    EXPECT_FALSE(server.waitForConnections(1, 200ms));
    EXPECT_EQ(Form1->Memo1->GetText(), "kept");
    EXPECT_EQ(textOf(memo), L"kept");
    // Once the modal loop has returned, no top-level window of the dialog class is left.
    EXPECT_TRUE(topLevelWindows(0, dialogClass, nullptr).empty()) << "the dialog is gone";
}

TEST_F(OpenURL, TheDialogsControlsAreThoseOfCommonControls6AndFitInIt) {
    // BCM_GETIDEALSIZE is a message of version 6's button alone; the system's older button ignores it.
    LRESULT answered = FALSE;
    SIZE ideal{};
    RECT client{};
    std::vector<RECT> controls;
    DialogAnswer answer(L"Open URL", [&](HWND dialog) {
        DWORD_PTR result = FALSE;
        // The button's answer goes into result; a timeout or an ignored message leaves it FALSE.
        SendMessageTimeoutW(GetDlgItem(dialog, IDOK), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal),
                            SMTO_ABORTIFHUNG, sendLimitMs, &result);
        answered = static_cast<LRESULT>(result);
        GetClientRect(dialog, &client);
        for (const int id : {Win32Controls::inputPromptId, Win32Controls::inputEditId, IDOK, IDCANCEL}) {
            controls.push_back(rectInParent(GetDlgItem(dialog, id)));
        }
        pressButton(dialog, IDCANCEL);
    });
    choose(openURLCommand);
    EXPECT_TRUE(answer.wait());
    ASSERT_TRUE(answer.shown()) << "no Open URL dialog";
    EXPECT_TRUE(answered);
    EXPECT_GT(ideal.cx, 0);
    EXPECT_GT(ideal.cy, 0);
    // The window is made for the room its controls need within the frame it has.
    for (const RECT& control : controls) {
        EXPECT_GE(control.left, 0);
        EXPECT_GE(control.top, 0);
        // Strictly less than the client's right and bottom, so each control ends inside the dialog
        // and none is cut off at an edge.
        EXPECT_LT(control.right, client.right);
        EXPECT_LT(control.bottom, client.bottom);
    }
}

TEST_F(OpenURL, OkFetchesTheAddressAndTheTextAreaShowsThePage) {
    struct Case {
        const char* name;
        std::string body;
        std::wstring shown; // what the control holds: line ends as they came
        std::string text;   // what the text area gives back
        LRESULT lines;      // each line end breaks a line
    } const cases[] = {
        {"CR LF line ends", "<html>\r\n<body>hi</body>\r\n</html>\r\n",
         L"<html>\r\n<body>hi</body>\r\n</html>\r\n", "<html>\r\n<body>hi</body>\r\n</html>\r\n", 4},
        {"line feeds alone", "one\ntwo\nthree\n", L"one\ntwo\nthree\n", "one\ntwo\nthree\n", 4},
        {"a carriage return alone", "a\rb", L"a\rb", "a\rb", 2},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC\n", L"caf\u00E9 \u20AC\n", "caf\xC3\xA9 \xE2\x82\xAC\n", 2},
        {"a zero byte ends the text", std::string("shown\0hidden", 12), L"shown", "shown", 1},
        {"an empty page empties the text area", "", L"", "", 1},
    };
    // Each case starts from other text, so a page that failed to arrive would show as the previous
    // text still there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->Memo1->SetText("previous page");
        server.enqueue(ScriptedServer::keepOpen(okResponse(c.body)));
        openURL(server.url("/page?x=1"), true);
        ASSERT_FALSE(server.requests().empty());
        // 24 characters is exactly the request line with its CR LF: 4 for "GET ", 9 for the path,
        // 1 space, 8 for the version, then 2.
        EXPECT_EQ(server.requests().back().substr(0, 24), "GET /page?x=1 HTTP/1.1\r\n");
        EXPECT_EQ(textOf(memo), c.shown);
        // EM_GETLINECOUNT counts the empty line after a final line end, and a lone CR also breaks
        // a line; three line ends therefore give 4, and "a\rb" gives 2.
        EXPECT_EQ(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), c.lines);
        EXPECT_EQ(Form1->Memo1->GetText(), c.text);
        // Both ends at 0: the caret is at the start and nothing is selected.
        EXPECT_EQ(selectionOf(memo), std::make_pair(DWORD{0}, DWORD{0})) << "the caret at the start";
        // A first visible line of 0 means the view has scrolled back to the top.
        EXPECT_EQ(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
        EXPECT_EQ(statusText(statusBar), L"Ready.");
        EXPECT_TRUE(topLevelWindows(0, dialogClass, nullptr).empty()) << "no box";
        // After the modal dialog has gone, the form must be active again and the text area must
        // hold the focus.
        EXPECT_TRUE(activeWithFocusInTheTextArea());
    }
}

TEST_F(OpenURL, AFailureShowsItsMessageInTheErrorBoxAndThePreviousTextStays) {
    struct Case {
        const char* name;
        std::string address; // {} is the scripted server
        std::string reply;   // none: the server is not asked
        std::wstring text;
    } const cases[] = {
        {"a refused connection", "http://127.0.0.1:1/", "", L"Socket Error # 10061\r\nConnection refused."},
        {"a failed status gets its period", "{}/missing",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", L"HTTP/1.1 404 Not Found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->Memo1->SetText("previous page");
        // Only the status case queues a reply; the refused case's address is not the scripted
        // server.
        if (!c.reply.empty()) {
            server.enqueue(ScriptedServer::keepOpen(c.reply));
        }
        MessageBoxContents box;
        // The error box carries the application's title, and its answer is set up before openURL
        // so that it is waiting when the fetch fails after OK.
        DialogAnswer error(L"Tamblewick", [&box](HWND dialog) {
            box = readMessageBox(dialog);
            pressButton(dialog, IDOK);
        });
        openURL(testsupport::onServer(c.address, server), true);
        EXPECT_TRUE(error.wait());
        ASSERT_TRUE(error.shown()) << "no error box";
        EXPECT_EQ(box.text, c.text);
        // LoadIconW with no instance gives the shared system icon, so its handle can be compared
        // with the box's.
        EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_ERROR));
        EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
        // A failed fetch leaves both the stored text and the control's text as they were.
        EXPECT_EQ(Form1->Memo1->GetText(), "previous page");
        EXPECT_EQ(textOf(memo), L"previous page");
        EXPECT_EQ(statusText(statusBar), L"Ready.");
        EXPECT_TRUE(activeWithFocusInTheTextArea());
    }
}

// The width that a window's title bar needs to show its whole caption: the caption in the system's caption
// font, its close button (a box has no other), its icon where it has one, and the frame on both sides.
int titleBarNeeds(HWND window) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The caption font comes from the system's non-client metrics, so the measure follows the
    // current settings.
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC screen = GetDC(nullptr);
    HGDIOBJ before = SelectObject(screen, font);
    const std::wstring caption = textOf(window);
    SIZE size{};
    GetTextExtentPoint32W(screen, caption.c_str(), static_cast<int>(caption.size()), &size);
    // The previous object is selected back before the font is deleted, since a font still selected
    // into a DC must not be deleted.
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    // The small icon counts only when the window has both an icon and a system menu, because the
    // title bar shows the icon only then.
    const bool icon = SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0 && (style & WS_SYSMENU) != 0;
    // For example, a caption 100 wide, a button 36 wide, no icon and a frame of 3 on each side
    // need 100 + 36 + 0 + 6 = 142.
    return size.cx + GetSystemMetrics(SM_CXSIZE) + (icon ? GetSystemMetrics(SM_CXSMICON) : 0) +
           2 * GetSystemMetrics(SM_CXFIXEDFRAME);
}

TEST_F(OpenURL, TheErrorBoxAndTheAboutBoxAreWideEnoughForTheirWholeTitle) {
    // The shortest failure a server can cause: a status line of one letter.
    server.enqueue(ScriptedServer::keepOpen("HTTP/1.1 404 X\r\nContent-Length: 0\r\n\r\n"));
    struct Case {
        const wchar_t* title;
        std::function<void()> open;
    } const cases[] = {
        {L"Tamblewick", [&] { openURL(server.url("/"), true); }},
        {L"About", [&] { choose(aboutCommand); }},
    };
    // The single queued reply serves only the first case; the About case fetches nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.title));
        int boxWidth = 0;
        int needed = 0;
        // Width and need are both read while the box is still up, before OK closes it.
        DialogAnswer answer(c.title, [&](HWND dialog) {
            const RECT rect = windowRect(dialog);
            boxWidth = rect.right - rect.left;
            needed = titleBarNeeds(dialog);
            pressButton(dialog, IDOK);
        });
        c.open();
        EXPECT_TRUE(answer.wait());
        ASSERT_TRUE(answer.shown());
        EXPECT_GE(boxWidth, needed) << "the box's outer width against its caption's";
    }
}

TEST_F(Form1Window, ChangeFontOpensOnTheStoredFontAndOkGivesTheChoiceToTheTextArea) {
    std::wstring face;
    std::wstring size;
    DialogAnswer answer(L"Font", [&](HWND dialog) {
        // cmb1 and cmb3 are the common font dialog's face and size boxes; their text is what the
        // dialog opened on.
        face = textOf(GetDlgItem(dialog, cmb1));
        size = textOf(GetDlgItem(dialog, cmb3));
        // Chosen through the lists as a click would choose them, so the dialog's own handling of
        // the choice runs.
        chooseInList(dialog, cmb1, L"Tahoma");
        chooseInList(dialog, cmb3, L"12");
        pressButton(dialog, IDOK);
    });
    choose(changeFontCommand);
    EXPECT_TRUE(answer.wait());
    ASSERT_TRUE(answer.shown()) << "no font dialog";
    EXPECT_EQ(face, L"MS Sans Serif");
    EXPECT_EQ(size, L"8");

    const LOGFONTW shown = fontOf(memo);
    EXPECT_STREQ(shown.lfFaceName, L"Tahoma");
    // -12 x 96 / 72 = -16.
    EXPECT_EQ(shown.lfHeight, -16) << "12 points at 96 pixels per inch";
    EXPECT_EQ(Form1->Memo1->Font().Name, "Tahoma");
    EXPECT_EQ(Form1->Memo1->Font().Height, -16);
    // The dialog's own font takes the chosen face, so the next opening starts from it.
    EXPECT_EQ(Form1->FontDialog1->Font.Name, "Tahoma");
}

TEST_F(Form1Window, ChangeFontCancelledChangesNothing) {
    const TFont before = Form1->Memo1->Font();
    // The handle is kept as well as the description, so the check can tell that a cancelled dialog
    // sets no new font.
    const auto handleBefore = SendMessageW(memo, WM_GETFONT, 0, 0);
    DialogAnswer answer(L"Font", [](HWND dialog) {
        chooseInList(dialog, cmb1, L"Tahoma");
        pressButton(dialog, IDCANCEL);
    });
    choose(changeFontCommand);
    EXPECT_TRUE(answer.wait());
    ASSERT_TRUE(answer.shown()) << "no font dialog";
    EXPECT_EQ(Form1->Memo1->Font(), before);
    EXPECT_EQ(SendMessageW(memo, WM_GETFONT, 0, 0), handleBefore);
    EXPECT_STREQ(fontOf(memo).lfFaceName, L"Courier New");
    // The dialog's stored face is still the one it opened on.
    EXPECT_EQ(Form1->FontDialog1->Font.Name, "MS Sans Serif");
}

// Where the text area shows the character at a UTF-16 offset, in its client area.
POINT positionOf(HWND memo, WPARAM offset) {
    const auto at = static_cast<DWORD>(SendMessageW(memo, EM_POSFROMCHAR, offset, 0));
    // EM_POSFROMCHAR packs x in the low word and y in the high word; each goes through short so
    // that negative coordinates of a scrolled view keep their sign.
    return {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
}

TEST_F(Form1Window, TheTextAreaShowsItsStoredFontAtAFixedPitch) {
    Form1->Memo1->SetText("iiiiiiii\nWWWWWWWW\n");
    // Offset 8 is the end of the eight i and 17 the end of the eight W (the line feed at 8, W at 9
    // to 16), so equal x means both runs are equally wide.
    const POINT narrow = positionOf(memo, 8);
    const POINT wide = positionOf(memo, 17);
    EXPECT_GT(narrow.x, positionOf(memo, 0).x);
    EXPECT_EQ(narrow.x, wide.x) << "eight i as wide as eight W";
}

// What a change of resolution changes: the fonts and the heights they give.
struct Fitted {
    // The font fields are lfHeight values, negative for a character height in pixels.
    LONG windowFont;
    LONG textFont;
    int lineHeight; // where the text area's second line starts below its first
    int lineHeightOfItsFont;
    LONG statusFont;
    // The bar's height as laid out in the form's client area.
    int statusHeight;
};

int textHeightOf(HWND control) {
    // The control's own font is selected into its DC, so tmHeight is that font's ascent plus
    // descent.
    HDC context = GetDC(control);
    HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return metrics.tmHeight;
}

class Resolution : public Form1Window {
protected:
    Fitted fitted() {
        // In "a\nb" offset 0 starts the first line and offset 2 starts the second.
        Form1->Memo1->SetText("a\nb");
        return {Form1->Font().Height,
                fontOf(memo).lfHeight,
                positionOf(memo, 2).y - positionOf(memo, 0).y,
                textHeightOf(memo),
                fontOf(statusBar).lfHeight,
                static_cast<int>(rectInParent(statusBar).bottom - rectInParent(statusBar).top)};
    }

    // Tells the window that its resolution is now pixelsPerInch, as the system does, with the rectangle the
    // system suggests: the window's own moved by (40, 30) and scaled by the change.
    void changeResolution(int from, int to) {
        const RECT outer = windowRect(form);
        // For example, 504 wide going from 96 to 144 gives a suggested width of MulDiv(504, 144,
        // 96) = 756.
        const RECT suggested{outer.left + 40, outer.top + 30,
                             outer.left + 40 + MulDiv(outer.right - outer.left, to, from),
                             outer.top + 30 + MulDiv(outer.bottom - outer.top, to, from)};
        // WM_DPICHANGED carries the new resolution in both words of wParam, for x and y alike, and
        // the suggested rectangle in lParam.
        SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
        pumpFor(20ms);
    }

    // The text area's font at 144 pixels per inch by the layout's rule: the window font's height scaled by
    // the resolution, then the text area's scaled by the height of "0" in it against the stored 13.
    static LONG storedTextFontAt144() {
        HDC screen = GetDC(nullptr);
        HFONT windowFont =
            CreateFontW(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Sans Serif");
        HGDIOBJ previous = SelectObject(screen, windowFont);
        SIZE zero{};
        // The height of "0" in the scaled window font is what the stored 13 is measured against.
        GetTextExtentPoint32W(screen, L"0", 1, &zero);
        SelectObject(screen, previous);
        DeleteObject(windowFont);
        ReleaseDC(nullptr, screen);
        // MulDiv scales -13 by the measured height over 13 with rounding; a height of 21, for
        // example, gives -21.
        return MulDiv(-13, zero.cy, 13);
    }

    static LONG statusFontAt(UINT pixelsPerInch) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        // SystemParametersInfoForDpi gives the metrics as they are at the requested resolution,
        // whatever the window's current one is.
        SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, pixelsPerInch);
        return metrics.lfStatusFont.lfHeight;
    }
};

TEST_F(Resolution, AChangeFitsTheStoredFontsAgainAndBack) {
    // Every expected value below assumes a start at 96, so any other resolution stops the test at
    // once.
    ASSERT_EQ(GetDpiForWindow(form), 96u) << "the tests' prefix is at 96 pixels per inch";
    const RECT outerBefore = windowRect(form);
    const Fitted before = fitted();
    EXPECT_EQ(before.windowFont, -11);
    EXPECT_EQ(before.textFont, -13);
    EXPECT_EQ(before.lineHeight, before.lineHeightOfItsFont);
    EXPECT_EQ(before.statusFont, statusFontAt(96));

    // From 96 to 144 is a factor of 1.5.
    changeResolution(96, 144);
    const Fitted at144 = fitted();
    EXPECT_EQ(at144.windowFont, -17) << "-11 x 144 / 96, a half away from zero";
    EXPECT_EQ(at144.textFont, storedTextFontAt144());
    // A more negative lfHeight is a larger font.
    EXPECT_LT(at144.textFont, before.textFont);
    EXPECT_EQ(at144.lineHeight, at144.lineHeightOfItsFont);
    EXPECT_GT(at144.lineHeight, before.lineHeight);
    EXPECT_EQ(at144.statusFont, statusFontAt(144));
    EXPECT_GE(at144.statusHeight, textHeightOf(statusBar) + 2) << "the bar is high enough for its font";
    EXPECT_GT(at144.statusHeight, before.statusHeight);
    const RECT outer = windowRect(form);
    // The window keeps its 504 by 301 rather than the scaled 756 wide that was suggested.
    EXPECT_EQ(outer.right - outer.left, 504) << "the outer size stays";
    EXPECT_EQ(outer.bottom - outer.top, 301);
    EXPECT_EQ(outer.left, outerBefore.left + 40) << "at the suggested place";
    EXPECT_EQ(outer.top, outerBefore.top + 30);
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(rectInParent(statusBar).bottom, client.bottom) << "the bar along the bottom edge";
    EXPECT_EQ(rectInParent(memo).bottom, rectInParent(statusBar).top) << "the text area down to the bar";

    // Back at 96, every value of the first reading must return exactly, so the round trip leaves
    // no rounding behind.
    changeResolution(144, 96);
    const Fitted back = fitted();
    EXPECT_EQ(back.windowFont, before.windowFont);
    EXPECT_EQ(back.textFont, before.textFont);
    EXPECT_EQ(back.lineHeight, before.lineHeight);
    EXPECT_EQ(back.statusFont, before.statusFont);
    EXPECT_EQ(back.statusHeight, before.statusHeight);
    EXPECT_EQ(windowRect(form).right - windowRect(form).left, 504);
}

TEST_F(Resolution, AFontChosenWithChangeFontKeepsItsSizeInPoints) {
    DialogAnswer answer(L"Font", [](HWND dialog) {
        chooseInList(dialog, cmb1, L"Tahoma");
        chooseInList(dialog, cmb3, L"12");
        pressButton(dialog, IDOK);
    });
    choose(changeFontCommand);
    EXPECT_TRUE(answer.wait());
    ASSERT_TRUE(answer.shown()) << "no font dialog";
    const Fitted before = fitted();
    ASSERT_EQ(before.textFont, -16) << "12 points at 96 pixels per inch";

    // A font chosen in points is scaled by points, not by the window font's rule: 12 x 144 / 72 =
    // 24 pixels.
    changeResolution(96, 144);
    const Fitted at144 = fitted();
    EXPECT_EQ(at144.textFont, -24) << "12 points at 144 pixels per inch";
    EXPECT_STREQ(fontOf(memo).lfFaceName, L"Tahoma");
    EXPECT_EQ(Form1->Memo1->Font().Height, -24);
    EXPECT_EQ(at144.lineHeight, at144.lineHeightOfItsFont);
    EXPECT_EQ(Form1->FontDialog1->Font.Height, -16) << "the dialog's own font is not the text area's";

    changeResolution(144, 96);
    const Fitted back = fitted();
    // At 96 again, the same 12 points give -16.
    EXPECT_EQ(back.textFont, -16);
    EXPECT_EQ(back.lineHeight, before.lineHeight);
}

// The colour the font dialog's colour list has selected, or CLR_INVALID when it selects none.
COLORREF selectedColour(HWND dialog) {
    HWND list = GetDlgItem(dialog, cmb4);
    DWORD_PTR index = 0;
    SendMessageTimeoutW(list, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, sendLimitMs, &index);
    // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected; the unsigned result is
    // cast to LRESULT so the comparison holds.
    if (static_cast<LRESULT>(index) == CB_ERR) {
        return CLR_INVALID;
    }
    DWORD_PTR colour = 0;
    // The colour is read from the entry's item data, where the list keeps a COLORREF for each
    // entry.
    SendMessageTimeoutW(list, CB_GETITEMDATA, index, 0, SMTO_ABORTIFHUNG, sendLimitMs, &colour);
    return static_cast<COLORREF>(colour);
}

// Chooses the entry of that colour in the colour list as a click does, the choice completed.
bool chooseColour(HWND dialog, COLORREF colour) {
    HWND list = GetDlgItem(dialog, cmb4);
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, sendLimitMs, &count);
    // Entries are matched by their item data, not by their names, so the colour is found whatever
    // its label.
    for (WPARAM index = 0; index < count; ++index) {
        DWORD_PTR data = 0;
        SendMessageTimeoutW(list, CB_GETITEMDATA, index, 0, SMTO_ABORTIFHUNG, sendLimitMs, &data);
        if (static_cast<COLORREF>(data) == colour) {
            SendMessageTimeoutW(list, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
            // Both notices are sent, in the order a click gives them, so the dialog takes the
            // colour as chosen.
            for (const WORD notification : {WORD{CBN_SELCHANGE}, WORD{CBN_SELENDOK}}) {
                SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(cmb4, notification),
                                    reinterpret_cast<LPARAM>(list), SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
            }
            return true;
        }
    }
    // When no entry holds the colour, the list is left as it was.
    return false;
}

TEST_F(Form1Window, TheFontDialogsColourListOpensOnTheColourThatTheFontNames) {
    // The stored clWindowText reaches the dialog as the RGB it stands for; an OK that leaves the list alone
    // keeps the system colour, a colour chosen in the list is stored as its RGB and opens the next time.
    struct Step {
        const char* name;
        COLORREF opensOn;
        COLORREF choose; // CLR_INVALID: the list is left alone
        TColor stored;
    } const steps[] = {
        {"the stored system colour", GetSysColor(COLOR_WINDOWTEXT), CLR_INVALID, clWindowText},
        {"red chosen", GetSysColor(COLOR_WINDOWTEXT), RGB(255, 0, 0), clRed},
        {"red again", RGB(255, 0, 0), CLR_INVALID, clRed},
    };
    // The steps share one form and run in order: the second stores red, and the third must find
    // red when the dialog opens.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        COLORREF shown = CLR_INVALID;
        // True to begin with, so steps that choose nothing pass the check.
        bool chosen = true;
        DialogAnswer answer(L"Font", [&](HWND dialog) {
            shown = selectedColour(dialog);
            if (step.choose != CLR_INVALID) {
                chosen = chooseColour(dialog, step.choose);
            }
            pressButton(dialog, IDOK);
        });
        choose(changeFontCommand);
        EXPECT_TRUE(answer.wait());
        ASSERT_TRUE(answer.shown()) << "no font dialog";
        // In the first two steps the dialog shows clWindowText as the current RGB of the system's
        // window-text colour.
        EXPECT_EQ(shown, step.opensOn);
        EXPECT_TRUE(chosen) << "no such colour in the list";
        // The dialog's font and the text area's font both take the stored colour, and keep
        // clWindowText when the list was left alone.
        EXPECT_EQ(Form1->FontDialog1->Font.Color, step.stored);
        EXPECT_EQ(Form1->Memo1->Font().Color, step.stored);
    }
}

TEST_F(Form1Window, AboutShowsFiveLinesWithTheInformationIconAndOneButton) {
    MessageBoxContents box;
    DialogAnswer answer(L"About", [&box](HWND dialog) {
        box = readMessageBox(dialog);
        pressButton(dialog, IDOK);
    });
    choose(aboutCommand);
    EXPECT_TRUE(answer.wait());
    ASSERT_TRUE(answer.shown()) << "no About box";
    // Five lines, the third of them empty, joined by single line feeds with none at the end.
    EXPECT_EQ(box.text, L"Tamblewick, version 1.0\n"
                        L"Written by the Tamblewick project\n"
                        L"\n"
                        L"http://tamblewick.example.org\n"
                        L"tamblewick@example.org");
    EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_INFORMATION));
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    // The box is modal to the form, so the form is disabled while it shows and enabled again once
    // it closes.
    EXPECT_TRUE(IsWindowEnabled(form)) << "the window takes input again";
    EXPECT_TRUE(activeWithFocusInTheTextArea());
}

} // namespace
