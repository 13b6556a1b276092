#pragma once
// The messages by which programs and tools read and drive an EDIT control (WM_GETTEXT, EM_GETSEL,
// EM_REPLACESEL...), answered for the text area as an EDIT control answers them, in UTF-16 units of the text
// as WM_GETTEXT gives it (CR LF two units).

#include "ui/win32/Win32.h"

#include <optional>

class Win32TextArea;

namespace textAreaMessages {

// The answer to message for area, or none when it is not an edit-field message.
std::optional<LRESULT> answer(Win32TextArea& area, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace textAreaMessages
