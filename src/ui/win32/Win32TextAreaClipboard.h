#pragma once
// The text area's clipboard on Win32: text as CF_UNICODETEXT. Windows has no primary selection.

#include "ui/win32/Win32.h"

#include <optional>
#include <string>
#include <string_view>

namespace textAreaClipboard {

// Puts text (UTF-8) on the clipboard for owner; a clipboard that another program holds open stays as it is.
// Throws std::bad_alloc.
void copy(HWND owner, std::string_view text);
// The clipboard's text as UTF-8; none when it holds none or cannot be opened.
std::optional<std::string> text(HWND owner);
// Whether the clipboard holds text (for the context menu's Paste).
bool holdsText() noexcept;

} // namespace textAreaClipboard
