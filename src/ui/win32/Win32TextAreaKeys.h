#pragma once
// The text area's keys on Win32: which key asks which command of the controller, and what a WM_CHAR types.

#include "text/TextController.h"
#include "ui/win32/Win32.h"

#include <optional>
#include <string>

namespace textAreaKeys {

// The command of key pressed with Shift and Ctrl as given (Ctrl with Alt is AltGr, which types: the caller
// asks nothing while Alt is held); none when the key types or does nothing.
std::optional<TextCommand> commandOf(UINT key, bool shift, bool control);

// What one WM_CHAR asks: a command, the text it types, or (both empty) nothing.
struct Typed {
    std::optional<TextCommand> command;
    std::string text; // UTF-8
};

// The UTF-16 units of WM_CHAR, put together into characters: a character beyond the first plane comes in
// two messages.
class TypedUnits {
public:
    Typed take(wchar_t unit);
    // Forgets the first half of a character (the text was replaced).
    void reset() noexcept { m_highSurrogate = 0; }

private:
    wchar_t m_highSurrogate = 0;
};

} // namespace textAreaKeys
