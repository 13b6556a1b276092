#pragma once
// What the user can ask of the text area, by name: each platform's key table maps its keys to these.

#include <cstdint>
#include <string_view>

enum class TextCommand : std::uint8_t {
    // The caret's moves; each Select form keeps the anchor, so that the selection grows.
    NextCharacter,
    SelectNextCharacter,
    PreviousCharacter,
    SelectPreviousCharacter,
    NextWord,
    SelectNextWord,
    PreviousWord,
    SelectPreviousWord,
    NextLine,
    SelectNextLine,
    PreviousLine,
    SelectPreviousLine,
    NextPage,
    SelectNextPage,
    PreviousPage,
    SelectPreviousPage,
    LineStart,
    SelectLineStart,
    LineEnd,
    SelectLineEnd,
    DocumentStart,
    SelectDocumentStart,
    DocumentEnd,
    SelectDocumentEnd,
    SelectAll,
    // Edits
    DeleteNextCharacter,
    DeletePreviousCharacter,
    DeleteNextWord,
    DeletePreviousWord,
    DeleteToLineEnd,
    DeleteSelection,
    InsertLineBreak,
    InsertTab, // without WantTabs: the focus moves on
    Undo,
    Redo,
    // The clipboard, whose text the platform moves
    Copy,
    Cut,
    Paste,
    // The focus
    FocusPrevious,
};

// The command's name, for tests and traces ("SelectNextWord").
std::string_view commandName(TextCommand command) noexcept;
