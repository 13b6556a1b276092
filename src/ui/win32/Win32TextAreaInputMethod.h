#pragma once
// The text area's input method on Win32: the system's composition window shows what is being composed, at
// the caret; its result comes as WM_CHAR.

#include "text/TextView.h"
#include "ui/win32/Win32.h"

namespace textAreaInputMethod {

// Puts the composition window of window's input context at view's caret (nothing when there is no context).
void placeCompositionWindow(HWND window, TextView& view);

} // namespace textAreaInputMethod
