#pragma once
// What assistive tools read of the text area: its MSAA object (a text field: its value, state and place),
// answered through WM_GETOBJECT for OBJID_CLIENT, and the events an edit field raises.

#include "text/TextController.h"
#include "ui/win32/Win32.h"

class Win32TextArea;
struct IAccessible;

namespace textAccessibility {

// The answer to WM_GETOBJECT (wParam, lParam as given): area's object for OBJID_CLIENT, made into object
// on the first request and kept there until disconnect(); for any other object, the system's default.
LRESULT answer(Win32TextArea& area, IAccessible*& object, WPARAM wParam, LPARAM lParam);
// The window is going: the object, which a tool may still hold, answers nothing more; object is released.
void disconnect(IAccessible*& object) noexcept;

// The events of an edit field, for the text area's window (the focus's the system raises for every window,
// the caret's the system caret raises).
// change (of the text): object, if a tool asked for it, keeps its value up with the edit.
void valueChanged(IAccessible* object, HWND window, const TextChange& change) noexcept;
void selectionChanged(HWND window) noexcept;

} // namespace textAccessibility
