#include "ui/win32/Win32TextAreaKeys.h"

#include "text/Utf8.h"

#include <string_view>
#include <utility>

namespace {

using C = TextCommand;

// The keys and what they ask of the controller: alone, with Shift, with Ctrl, with Ctrl and Shift. Ctrl with
// Alt is AltGr, which types: no column has it.
constexpr std::optional<TextCommand> no;
constexpr struct KeyBinding {
    UINT key;
    std::optional<TextCommand> plain, shift, control, controlShift;
} keyTable[] = {
    {VK_LEFT, C::PreviousCharacter, C::SelectPreviousCharacter, C::PreviousWord, C::SelectPreviousWord},
    {VK_RIGHT, C::NextCharacter, C::SelectNextCharacter, C::NextWord, C::SelectNextWord},
    {VK_UP, C::PreviousLine, C::SelectPreviousLine, C::PreviousLine, C::SelectPreviousLine},
    {VK_DOWN, C::NextLine, C::SelectNextLine, C::NextLine, C::SelectNextLine},
    {VK_PRIOR, C::PreviousPage, C::SelectPreviousPage, C::PreviousPage, C::SelectPreviousPage},
    {VK_NEXT, C::NextPage, C::SelectNextPage, C::NextPage, C::SelectNextPage},
    {VK_HOME, C::LineStart, C::SelectLineStart, C::DocumentStart, C::SelectDocumentStart},
    {VK_END, C::LineEnd, C::SelectLineEnd, C::DocumentEnd, C::SelectDocumentEnd},
    {VK_DELETE, C::DeleteNextCharacter, C::Cut, C::DeleteNextWord, C::DeleteNextWord},
    {VK_INSERT, no, C::Paste, C::Copy, no},
    {VK_TAB, C::InsertTab, C::FocusPrevious, no, no},
    {'A', no, no, C::SelectAll, no},
    {'C', no, no, C::Copy, no},
    {'X', no, no, C::Cut, no},
    {'V', no, no, C::Paste, no},
    {'Z', no, no, C::Undo, C::Redo},
    {'Y', no, no, C::Redo, no},
};

// The characters that Enter, Backspace and Ctrl+Backspace type, and what they ask instead of being typed.
constexpr struct {
    wchar_t unit;
    TextCommand command;
} typedCommands[] = {
    {L'\r', C::InsertLineBreak},
    {L'\n', C::InsertLineBreak}, // Ctrl+Enter
    {L'\b', C::DeletePreviousCharacter},
    {0x7F, C::DeletePreviousWord},
};

} // namespace

namespace textAreaKeys {

std::optional<TextCommand> commandOf(UINT key, bool shift, bool control) {
    for (const KeyBinding& binding : keyTable) {
        const std::optional<TextCommand>& command = control ? (shift ? binding.controlShift : binding.control)
                                                            : (shift ? binding.shift : binding.plain);
        if (binding.key == key && command) {
            return command;
        }
    }
    return std::nullopt;
}

Typed TypedUnits::take(wchar_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_highSurrogate = unit; // the rest of the character comes in the next message
        return {};
    }
    const wchar_t high = std::exchange(m_highSurrogate, 0);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        const wchar_t pair[] = {high, unit};
        return {std::nullopt,
                utf8::fromUtf16(high != 0 ? std::wstring_view(pair, 2) : std::wstring_view(&unit, 1))};
    }
    for (const auto& typed : typedCommands) {
        if (typed.unit == unit) {
            return {typed.command, {}};
        }
    }
    // Tab and the control characters of Ctrl with a letter type nothing (the keys are commands).
    if (unit >= 0x20) {
        return {std::nullopt, utf8::fromUtf16(std::wstring_view(&unit, 1))};
    }
    return {};
}

} // namespace textAreaKeys
