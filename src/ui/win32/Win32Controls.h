#pragma once
// How the Win32 window layer's windows and controls are known: window classes, control identifiers and the
// command identifiers of the menu bar's items. Tools that find and drive the windows use them too.

namespace Win32Controls {
// The class of every form's top-level window.
constexpr const wchar_t* formClass = L"TForm";
// Child windows of a form.
constexpr int memoId = 100;      // the text area (window class Win32TextArea::className, "TMemo")
constexpr int statusBarId = 101; // the status bar control
// The menu bar's items get commands firstMenuCommand, firstMenuCommand + 1, ... left to right.
constexpr int firstMenuCommand = 1000;
// The input dialog (a standard dialog window, class "#32770"): its prompt and edit; OK and Cancel are IDOK
// and IDCANCEL.
constexpr int inputPromptId = 10;
constexpr int inputEditId = 11;
} // namespace Win32Controls
