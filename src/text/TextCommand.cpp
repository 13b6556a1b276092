/*
 * Maps each text command to its name through a table indexed by the enum's value, so the table
 * must list the names in the enum's own order.
 */
#include "text/TextCommand.h"

#include <cstddef>
#include <iterator>

namespace {

constexpr std::string_view commandNames[] = {
    "NextCharacter",
    "SelectNextCharacter",
    "PreviousCharacter",
    "SelectPreviousCharacter",
    "NextWord",
    "SelectNextWord",
    "PreviousWord",
    "SelectPreviousWord",
    "NextLine",
    "SelectNextLine",
    "PreviousLine",
    "SelectPreviousLine",
    "NextPage",
    "SelectNextPage",
    "PreviousPage",
    "SelectPreviousPage",
    "LineStart",
    "SelectLineStart",
    "LineEnd",
    "SelectLineEnd",
    "DocumentStart",
    "SelectDocumentStart",
    "DocumentEnd",
    "SelectDocumentEnd",
    "SelectAll",
    "DeleteNextCharacter",
    "DeletePreviousCharacter",
    "DeleteNextWord",
    "DeletePreviousWord",
    "DeleteToLineEnd",
    "DeleteSelection",
    "InsertLineBreak",
    "InsertTab",
    "Undo",
    "Redo",
    "Copy",
    "Cut",
    "Paste",
    "FocusPrevious",
};
// FocusPrevious is the last enumerator, so adding a command without its name here, or a name
// without its command, stops the build.
static_assert(std::size(commandNames) == static_cast<std::size_t>(TextCommand::FocusPrevious) + 1);

} // namespace

std::string_view commandName(TextCommand command) noexcept {
    // The index is not checked: command must be one of the declared values.
    return commandNames[static_cast<std::size_t>(command)];
}
