// tamblewick.exe as a program of its own: a normal start ends with exit code 0 when the window is closed; a
// start whose socket library cannot be loaded shows the start-up failure report and ends with exit code 1.

#include "WindowDriver.h"

#include "support/Wine.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace windowdriver;

namespace {

constexpr DWORD exitLimitMs = 10000;

// The program under test: TAMBLEWICK_WINDOW_PROGRAM, or tamblewick.exe of the build this test belongs to.
std::wstring programPath() {
    if (const wchar_t* given = _wgetenv(L"TAMBLEWICK_WINDOW_PROGRAM"); given != nullptr && *given != L'\0') {
        return given;
    }
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    const std::wstring relative =
        self.substr(0, self.find_last_of(L"\\/") + 1) + L"..\\..\\src\\app\\tamblewick.exe";
    std::wstring full(MAX_PATH, L'\0');
    full.resize(GetFullPathNameW(relative.c_str(), MAX_PATH, full.data(), nullptr));
    return full;
}

// While it lives, Wine does not load a DLL for programs of a file name (its per-program DLL overrides, read
// when the program loads the DLL). WINEDLLOVERRIDES cannot do it for one child: Wine keeps it out of the
// environment block a program is given and takes it from the Unix environment the process inherits.
class DisabledDll {
public:
    DisabledDll(const std::wstring& program, const wchar_t* dll)
        : m_programKey(L"Software\\Wine\\AppDefaults\\" + program), m_key(m_programKey + L"\\DllOverrides") {
        HKEY programKey = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, m_programKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &programKey, &disposition) != ERROR_SUCCESS) {
            return;
        }
        m_createdProgramKey = disposition == REG_CREATED_NEW_KEY;
        HKEY key = nullptr;
        if (RegCreateKeyExW(programKey, L"DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            const wchar_t disabled[] = L"";
            set = RegSetValueExW(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(disabled),
                                 sizeof disabled) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        RegCloseKey(programKey);
    }
    ~DisabledDll() {
        RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());
        if (m_createdProgramKey) {
            RegDeleteKeyW(HKEY_CURRENT_USER, m_programKey.c_str());
        }
    }
    DisabledDll(const DisabledDll&) = delete;
    DisabledDll& operator=(const DisabledDll&) = delete;

    bool set = false;

private:
    std::wstring m_programKey;
    std::wstring m_key;
    bool m_createdProgramKey = false;
};

// A child process that is ended, if it still runs, when the test is over.
class Child {
public:
    // show: the show request of the start-up information, when there is one.
    explicit Child(std::optional<WORD> show = std::nullopt) {
        std::wstring commandLine = L"\"" + programPath() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (show) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = *show;
        }
        started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &m_process) != 0;
        if (started) {
            CloseHandle(m_process.hThread);
        }
    }
    ~Child() {
        if (started) {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(m_process.hProcess, 99);
                WaitForSingleObject(m_process.hProcess, exitLimitMs);
            }
            CloseHandle(m_process.hProcess);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    DWORD id() const { return m_process.dwProcessId; }
    // The exit code once it has ended, within exitLimitMs; STILL_ACTIVE when it has not.
    DWORD exitCode() const {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(m_process.hProcess, exitLimitMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(m_process.hProcess, &code);
        }
        return code;
    }

    bool started = false;

private:
    PROCESS_INFORMATION m_process{};
};

bool isUpperHex(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) {
            return false;
        }
    }
    return !text.empty();
}

// The system's text for an error code, as FormatMessage gives it, without the line end after it.
std::wstring systemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' ')) {
        result.pop_back();
    }
    return result;
}

TEST(StartUp, ANormalStartShowsTheWindowAndClosingItEndsTheProgramWithExitCode0) {
    Child child;
    ASSERT_TRUE(child.started) << "cannot start " << narrow(programPath());
    HWND window = waitForTopLevel(child.id(), L"TForm", L"Tamblewick");
    ASSERT_NE(window, nullptr) << "no main window";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.exitCode(), 0u);
}

// Polls until done() holds, within the driver's bounded wait.
template <typename Done> bool eventually(Done done) {
    for (int step = 0; step < waitSteps; ++step) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(waitStep);
    }
    return done();
}

TEST(StartUp, TheShowRequestItIsStartedWithDecidesTheFirstState) {
    enum class State { Normal, Maximised, Minimised };
    const struct Case {
        const char* name;
        WORD show;
        State state;
    } cases[] = {
        {"maximised", SW_SHOWMAXIMIZED, State::Maximised},
        {"minimised without activation", SW_SHOWMINNOACTIVE, State::Minimised},
        {"hidden: shown normally", SW_HIDE, State::Normal},
        {"minimised and activated: shown normally", SW_SHOWMINIMIZED, State::Normal},
    };
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(c.show);
        ASSERT_TRUE(child.started);
        HWND window = waitForTopLevel(child.id(), L"TForm", L"Tamblewick");
        ASSERT_NE(window, nullptr) << "no main window";
        const auto inState = [&] {
            switch (c.state) {
            case State::Maximised:
                return IsZoomed(window) != 0;
            case State::Minimised:
                return IsIconic(window) != 0;
            case State::Normal:
                break;
            }
            return IsWindowVisible(window) != 0 && IsZoomed(window) == 0 && IsIconic(window) == 0;
        };
        EXPECT_TRUE(eventually(inState));
        // Restored, it has its stored size, centred.
        ShowWindow(window, SW_RESTORE);
        EXPECT_TRUE(eventually([&] { return IsZoomed(window) == 0 && IsIconic(window) == 0; }));
        RECT placed{};
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.right - placed.left, 504);
        EXPECT_EQ(placed.bottom - placed.top, 301);
        EXPECT_EQ(placed.left, (screen.right - 504) / 2);
        EXPECT_EQ(placed.top, (screen.bottom - 301) / 2);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(child.exitCode(), 0u);
    }
}

TEST(StartUp, ASocketLibraryThatCannotLoadIsReportedAndTheProgramEndsWithExitCode1) {
    if (!runsUnderWine()) {
        GTEST_SKIP() << "WS2_32.DLL is made to fail through Wine's DLL overrides";
    }
    const std::wstring program = programPath();
    std::optional<DisabledDll> noSockets(std::in_place, program.substr(program.find_last_of(L"\\/") + 1),
                                         L"ws2_32");
    EXPECT_TRUE(noSockets->set);
    Child child;
    ASSERT_TRUE(child.started) << "cannot start " << narrow(program);
    HWND box = waitForTopLevel(child.id(), dialogClass, L"Application Error");
    // The override stays until the program has tried to load the DLL.
    noSockets.reset();
    ASSERT_NE(box, nullptr) << "no start-up failure report";
    const MessageBoxContents report = readMessageBox(box);
    EXPECT_TRUE(topLevelWindows(child.id(), L"TForm", nullptr).empty()) << "no window before the report";
    pressButton(box, IDOK);
    EXPECT_EQ(child.exitCode(), 1u);

    EXPECT_EQ(report.buttons, std::vector<std::wstring>{L"OK"});
    const std::wstring head = L"Exception EIdWS2StubError in module tamblewick.exe at ";
    ASSERT_EQ(report.text.substr(0, head.size()), head) << narrow(report.text);
    const std::wstring rest = report.text.substr(head.size());
    const auto addressEnd = rest.find(L'.');
    ASSERT_NE(addressEnd, std::wstring::npos);
    EXPECT_EQ(addressEnd, 8u) << "eight hex digits: " << narrow(rest);
    EXPECT_TRUE(isUpperHex(rest.substr(0, addressEnd))) << narrow(rest);
    std::wstring message =
        L"Error on loading Winsock2 library (WS2_32.DLL): " + systemText(ERROR_MOD_NOT_FOUND);
    if (message.back() != L'.') {
        message += L'.';
    }
    EXPECT_EQ(rest.substr(addressEnd), L".\r\n" + message + L"\r\n");
}

} // namespace
