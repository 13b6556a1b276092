#include "ui/TApplication.h"

#include "ui/FailureReport.h"
#include "ui/Platform.h"
#include "ui/TForm.h"
#include "ui/win32/Win32.h"

#include <string>

void TApplication::Run() {
    TForm* mainForm = MainForm();
    if (mainForm == nullptr) {
        return;
    }
    mainForm->Show();
    // Until the main form's window is destroyed (it posts the quit message then).
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Qt's drop of a blocked window's close request has no counterpart to make up for here: a WM_CLOSE that
// waits in the queue reaches the main window through the box's own loop.
void TApplication::keepCloseRequests() {}
void TApplication::actOnKeptCloseRequests() {}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    HWND active = GetActiveWindow();
    const std::wstring shownText = win32::wide(text);
    const std::wstring shownCaption = win32::wide(caption);
    win32::ProgramModality modality(active);
    return MessageBoxW(active, shownText.c_str(), shownCaption.c_str(), flags);
}

void SetProgramIdentity(const std::string& /*name*/, const std::string& /*version*/,
                        const std::string& /*desktopEntry*/) {
    // The program's name, version and icon are resources of the executable here.
}

int RunProgram(const char* /*programName*/, const std::function<void()>& startUp) {
    // With the manifest's common controls 6 the standard classes (buttons, edits, lists of the dialogs) are
    // comctl32's own too, registered here before the first window; ICC_BAR_CLASSES is the status bar's.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    return RunStartUp(startUp);
}

FailurePlace placeOf(const void* address) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module) == 0) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L"\\/");
    return {win32::narrow(separator == std::wstring::npos ? path : path.substr(separator + 1)),
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module)};
}

void showStartUpFailure(const std::string& text) {
    MessageBoxW(nullptr, win32::wide(text).c_str(), L"Application Error",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
