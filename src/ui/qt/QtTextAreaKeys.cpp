/*
 * Maps key events to the core's text commands. commandOf scans a table of Qt's standard keys in
 * order, so the first binding a key matches wins. It then handles Backspace, Tab and Backtab
 * itself. typesText separately decides whether a key's text should be typed, treating Ctrl+Alt as
 * AltGr rather than as a command.
 */
#include "ui/qt/QtTextAreaKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace {

// The keys of the text area, as Qt names them for this system.
struct KeyBinding {
    QKeySequence::StandardKey key;
    TextCommand command;
};
// Block moves map to the same line commands, and both paragraph and line separators insert a line
// break.
constexpr KeyBinding keyTable[] = {
    {QKeySequence::MoveToNextChar, TextCommand::NextCharacter},
    {QKeySequence::MoveToPreviousChar, TextCommand::PreviousCharacter},
    {QKeySequence::MoveToNextWord, TextCommand::NextWord},
    {QKeySequence::MoveToPreviousWord, TextCommand::PreviousWord},
    {QKeySequence::MoveToNextLine, TextCommand::NextLine},
    {QKeySequence::MoveToPreviousLine, TextCommand::PreviousLine},
    {QKeySequence::MoveToNextPage, TextCommand::NextPage},
    {QKeySequence::MoveToPreviousPage, TextCommand::PreviousPage},
    {QKeySequence::MoveToStartOfLine, TextCommand::LineStart},
    {QKeySequence::MoveToEndOfLine, TextCommand::LineEnd},
    {QKeySequence::MoveToStartOfBlock, TextCommand::LineStart},
    {QKeySequence::MoveToEndOfBlock, TextCommand::LineEnd},
    {QKeySequence::MoveToStartOfDocument, TextCommand::DocumentStart},
    {QKeySequence::MoveToEndOfDocument, TextCommand::DocumentEnd},
    {QKeySequence::SelectNextChar, TextCommand::SelectNextCharacter},
    {QKeySequence::SelectPreviousChar, TextCommand::SelectPreviousCharacter},
    {QKeySequence::SelectNextWord, TextCommand::SelectNextWord},
    {QKeySequence::SelectPreviousWord, TextCommand::SelectPreviousWord},
    {QKeySequence::SelectNextLine, TextCommand::SelectNextLine},
    {QKeySequence::SelectPreviousLine, TextCommand::SelectPreviousLine},
    {QKeySequence::SelectNextPage, TextCommand::SelectNextPage},
    {QKeySequence::SelectPreviousPage, TextCommand::SelectPreviousPage},
    {QKeySequence::SelectStartOfLine, TextCommand::SelectLineStart},
    {QKeySequence::SelectEndOfLine, TextCommand::SelectLineEnd},
    {QKeySequence::SelectStartOfBlock, TextCommand::SelectLineStart},
    {QKeySequence::SelectEndOfBlock, TextCommand::SelectLineEnd},
    {QKeySequence::SelectStartOfDocument, TextCommand::SelectDocumentStart},
    {QKeySequence::SelectEndOfDocument, TextCommand::SelectDocumentEnd},
    {QKeySequence::SelectAll, TextCommand::SelectAll},
    {QKeySequence::Copy, TextCommand::Copy},
    {QKeySequence::Cut, TextCommand::Cut},
    {QKeySequence::Paste, TextCommand::Paste},
    {QKeySequence::Undo, TextCommand::Undo},
    {QKeySequence::Redo, TextCommand::Redo},
    {QKeySequence::Delete, TextCommand::DeleteNextCharacter},
    {QKeySequence::DeleteEndOfWord, TextCommand::DeleteNextWord},
    {QKeySequence::DeleteStartOfWord, TextCommand::DeletePreviousWord},
    {QKeySequence::DeleteEndOfLine, TextCommand::DeleteToLineEnd},
    {QKeySequence::InsertParagraphSeparator, TextCommand::InsertLineBreak},
    {QKeySequence::InsertLineSeparator, TextCommand::InsertLineBreak},
    {QKeySequence::Backspace, TextCommand::DeletePreviousCharacter},
};

} // namespace

// The command of a key: Qt's standard keys first, then the keys that Qt leaves to each control.
std::optional<TextCommand> commandOf(const QKeyEvent* event) {
    for (const KeyBinding& binding : keyTable) {
        if (event->matches(binding.key)) {
            return binding.command;
        }
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Plain means no modifier except Shift: Shift+Backspace deletes the previous character, while
    // any other modified Backspace not matched by the table gives no command.
    const bool plain = !(modifiers & ~Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Backspace:
        return plain ? std::optional(TextCommand::DeletePreviousCharacter) : std::nullopt;
    case Qt::Key_Tab:
        // Tab with Ctrl or Alt is left unhandled.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
            return std::nullopt;
        }
        // Shift+Tab moves the focus back; Tab alone inserts a tab.
        return modifiers & Qt::ShiftModifier ? TextCommand::FocusPrevious : TextCommand::InsertTab;
    case Qt::Key_Backtab:
        // Backtab is the key Qt may report for Shift+Tab; it moves the focus back unless Ctrl or
        // Alt is held.
        return modifiers & (Qt::ControlModifier | Qt::AltModifier)
                   ? std::nullopt
                   : std::optional(TextCommand::FocusPrevious);
    default:
        return std::nullopt;
    }
}

// What the keyboard can type: printable text without a command modifier (AltGr gives Ctrl+Alt on some
// systems and still types).
bool typesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // A key is a command when exactly one of Ctrl and Alt is held, or Meta is. Ctrl+Alt together
    // (AltGr on some systems) still types, while Ctrl alone or Alt alone does not.
    const bool command =
        (modifiers & Qt::ControlModifier) != (modifiers & Qt::AltModifier) || (modifiers & Qt::MetaModifier);
    if (command) {
        return false;
    }
    // Every QChar must be printable or a surrogate half. A character beyond the Basic Multilingual
    // Plane arrives as two surrogates, each rejected by isPrint alone. Control characters such as
    // a backspace's text fail.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}
