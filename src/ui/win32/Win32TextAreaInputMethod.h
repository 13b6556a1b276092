#pragma once
// The text area's input method on Win32: what is being composed stands in the line at the caret, laid out
// by the core (the system's composition window is not shown); the candidate window stands at the caret.

#include "text/TextController.h"
#include "ui/win32/Win32.h"

#include <optional>

namespace textAreaInputMethod {

// Puts the composition window of window's input context at view's caret (nothing when there is no context).
void placeCompositionWindow(HWND window, TextController& view);

// Takes a WM_IME_COMPOSITION's flags: what is composed (GCS_COMPSTR, its cursor GCS_CURSORPOS) shows in the
// line, what is finished (GCS_RESULTSTR) is typed. Nothing when the message names neither or there is no
// input context: the window procedure leaves it to the system.
std::optional<TextChange> compose(HWND window, TextController& view, LPARAM flags);
// The composition ended: its preedit goes.
TextChange endComposition(TextController& view);

} // namespace textAreaInputMethod
