#pragma once
// Driving the Win32 windows from a test: reading texts back through the controls, pumping the test thread's
// messages for a bounded time, and answering a dialog or box that runs its own modal loop on that thread
// from a watcher thread. Every wait here is bounded.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace windowdriver {

// A window that should show up does so within waitSteps x waitStep.
inline constexpr std::chrono::milliseconds waitStep{50};
inline constexpr int waitSteps = 200;
// How long a message sent to a window of another thread may take to be answered.
inline constexpr UINT sendLimitMs = 5000;
// The system's dialog class, which message boxes, the font dialog and the input dialog share.
inline constexpr const wchar_t* dialogClass = L"#32770";

inline std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

// A window's text through WM_GETTEXT, from any thread or process; empty when the window does not answer.
inline std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, sendLimitMs, &length) == 0) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, sendLimitMs, &copied);
    text.resize(copied);
    return text;
}

inline std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The visible top-level windows of a process (0: of this one) with that class and, when given, that title.
inline std::vector<HWND> topLevelWindows(DWORD processId, const wchar_t* className, const wchar_t* title) {
    struct Search {
        DWORD processId;
        const wchar_t* className;
        const wchar_t* title;
        std::vector<HWND> found;
    } search{processId == 0 ? GetCurrentProcessId() : processId, className, title, {}};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t title[512] = {};
            GetWindowTextW(window, title, 512);
            if (owner == s.processId && IsWindowVisible(window) && classOf(window) == s.className &&
                (s.title == nullptr || std::wstring_view(title) == s.title)) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls for such a window, at most waitSteps x waitStep; null when none showed up.
inline HWND waitForTopLevel(DWORD processId, const wchar_t* className, const wchar_t* title) {
    for (int step = 0; step < waitSteps; ++step) {
        if (const std::vector<HWND> found = topLevelWindows(processId, className, title); !found.empty()) {
            return found.front();
        }
        std::this_thread::sleep_for(waitStep);
    }
    return nullptr;
}

// The child windows of a dialog with that class, in creation order, visible ones only.
inline std::vector<HWND> childrenOf(HWND parent, const wchar_t* className) {
    struct Search {
        HWND parent;
        const wchar_t* className;
        std::vector<HWND> found;
    } search{parent, className, {}};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            if (GetParent(window) == s.parent && IsWindowVisible(window) && classOf(window) == s.className) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A message box as a test reads it: the text of its static text control, its icon and its buttons.
struct MessageBoxContents {
    std::wstring title;
    std::wstring text;
    HICON icon = nullptr;
    std::vector<std::wstring> buttons;
};

inline MessageBoxContents readMessageBox(HWND box) {
    MessageBoxContents contents{textOf(box), {}, nullptr, {}};
    for (HWND label : childrenOf(box, L"Static")) {
        if ((GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            DWORD_PTR icon = 0;
            SendMessageTimeoutW(label, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, sendLimitMs, &icon);
            contents.icon = reinterpret_cast<HICON>(icon);
        } else {
            contents.text += textOf(label);
        }
    }
    for (HWND button : childrenOf(box, L"Button")) {
        contents.buttons.push_back(textOf(button));
    }
    return contents;
}

// Presses a dialog's button as a click does: the dialog gets WM_COMMAND with the button's ID.
inline void pressButton(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Handles the messages of the calling thread until done() is true or limit has passed; true when done().
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = waitStep * waitSteps) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<long long>(left.count(), 10)), QS_ALLINPUT);
    }
}

// Handles the calling thread's messages for that long (paints, focus changes, posted commands).
inline void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

// Answers the next dialog of this process with that title (class #32770) from a thread of its own, while the
// test thread runs the dialog's modal loop: action gets the dialog, reads it and presses a button. A dialog
// that does not show up in time is a failure the test sees through shown(); then every dialog of this process
// is cancelled, so that whatever modal loop the test thread is in ends rather than hangs.
class DialogAnswer {
public:
    DialogAnswer(const wchar_t* title, std::function<void(HWND)> action)
        : m_title(title), m_thread([this, action = std::move(action)] {
              if (HWND dialog = waitForTopLevel(0, dialogClass, m_title.c_str()); dialog != nullptr) {
                  m_shown = true;
                  action(dialog);
              } else {
                  for (HWND other : topLevelWindows(0, dialogClass, nullptr)) {
                      pressButton(other, IDCANCEL);
                  }
              }
              m_done = true;
          }) {}
    ~DialogAnswer() { m_thread.join(); }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    bool shown() const { return m_shown; }
    bool done() const { return m_done; }
    // Waits, handling the test thread's messages, until the answer is given; true when it was in time.
    bool wait() {
        return pumpUntil([this] { return done(); }, waitStep * (waitSteps + 20));
    }

private:
    std::wstring m_title;
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread; // last: it starts once the members it reads are there
};

} // namespace windowdriver
