#pragma once
// The text area's editing, without a window: the text, the caret and the selection, the moves between
// characters, words and lines, edits and their undo. Offsets are byte offsets into the text, always at a
// character's first byte or at the end of a line. A character is what a reader takes for one (an extended
// grapheme cluster: a letter with its accents, a flag, an emoji sequence); a line break (LF, CR LF or a CR
// alone) is one, and so is each byte that starts no UTF-8 character.

#include "text/TextStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class CaretMove { Jump, Select }; // Select keeps the anchor where it is, so the selection grows
enum class EditKind { Typing, Other }; // consecutive typing is undone as one step
// Where the word moves stop: after a word and after a run of punctuation and symbols (Qt's editor), or
// only after the blanks that end a run of anything else (the EDIT control's).
enum class WordStops { Punctuation, Blanks };

class TextEditor {
public:
    TextEditor() = default;
    // The page as its text, the caret at the start. Throws std::bad_alloc.
    explicit TextEditor(PageBuffer page) : m_store(std::move(page)) {}
    // As TextEditor(PageBuffer), with the lines found of exactly the page's bytes.
    TextEditor(PageBuffer page, LineStarts found) : m_store(std::move(page), std::move(found)) {}

    const TextStore& store() const noexcept { return m_store; }
    // Grows with every change of the text, so that what was computed from it can tell it is stale.
    std::uint64_t revision() const noexcept { return m_revision; }
    // The last change of the text (an edit, an undo or a redo): at `at`, removed bytes gave way to inserted
    // ones.
    struct Change {
        std::size_t at = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
    };
    const Change& lastChange() const noexcept { return m_lastChange; }

    std::size_t anchor() const noexcept { return m_anchor; }
    std::size_t position() const noexcept { return m_position; }
    bool hasSelection() const noexcept { return m_anchor != m_position; }
    std::size_t selectionStart() const noexcept { return std::min(m_anchor, m_position); }
    std::size_t selectionEnd() const noexcept { return std::max(m_anchor, m_position); }
    std::string selectedText() const;

    // Puts the caret at position (brought back within the text and onto a character boundary). A move of
    // the caret ends a run of typing: what is typed next is undone on its own.
    void setCaret(std::size_t position, CaretMove move = CaretMove::Jump);
    void select(std::size_t anchor, std::size_t position);

    void setWordStops(WordStops stops) noexcept { m_wordStops = stops; }

    // Boundaries, all within [0, size()].
    std::size_t nextCharacter(std::size_t offset) const noexcept;
    std::size_t previousCharacter(std::size_t offset) const noexcept;
    // Words as text/WordClass.h classes characters. Ctrl+Right: past the word or the run of punctuation at
    // offset and the blanks after it.
    std::size_t nextWord(std::size_t offset) const noexcept;
    // Ctrl+Left: back to the start of the word or the run of punctuation before offset.
    std::size_t previousWord(std::size_t offset) const noexcept;
    // The word, run of punctuation or of blanks under offset (a double click selects it).
    std::pair<std::size_t, std::size_t> wordAt(std::size_t offset) const noexcept;
    std::size_t lineStartOf(std::size_t offset) const noexcept;
    std::size_t lineEndOf(std::size_t offset) const noexcept;
    // offset, or the character boundary just before it.
    std::size_t boundaryAtOrBefore(std::size_t offset) const noexcept;

    // Replaces the selection with text (the caret after it). Throws std::bad_alloc.
    void insert(std::string_view text, EditKind kind = EditKind::Other);
    // Removes the selection, or else the stretch from the caret to `to` (either side of it).
    void removeTo(std::size_t to);

    bool canUndo() const noexcept { return m_done > 0; }
    bool canRedo() const noexcept { return m_done < m_steps.size(); }
    // Takes back the last step (or does again the last one taken back); the selection comes back as it
    // was. Returns false when there is none.
    bool undo();
    bool redo();
    // Nothing is left to undo or redo (a program's edit that it wants kept).
    void forgetUndo() noexcept;

private:
    struct Step {
        std::size_t at = 0;
        std::vector<TextStore::Piece> removed;
        std::vector<TextStore::Piece> inserted; // filled when the step is undone
        std::size_t removedLength = 0;
        std::size_t insertedLength = 0;
        std::size_t anchorBefore = 0;
        std::size_t positionBefore = 0;
        bool typing = false;
    };
    // A character's class for the word moves (as words::Class has it), or a line's end. NonAscii: a byte
    // whose character must be decoded to tell.
    enum class CharClass { Blank, Word, Punctuation, LineBreak, NonAscii };
    CharClass classAt(std::size_t offset) const noexcept;
    CharClass classOfByte(char byte) const noexcept;
    static constexpr std::array<CharClass, 256> makeByteClasses(WordStops stops) noexcept;
    static const std::array<std::array<CharClass, 256>, 2> byteClasses;
    CharClass classOfCharacter(std::size_t from, std::size_t to) const noexcept;
    // Where the run of characters of class kind from offset (a character's start of that class) ends, within
    // the line that ends at end; and where the run that ends at offset starts, within the line from start.
    std::size_t runEnd(std::size_t offset, CharClass kind, std::size_t end) const noexcept;
    std::size_t runStart(std::size_t offset, CharClass kind, std::size_t start) const noexcept;
    void endTyping() noexcept;
    void replace(std::size_t from, std::size_t to, std::string_view text, EditKind kind);

    TextStore m_store;
    std::size_t m_anchor = 0;
    std::size_t m_position = 0;
    std::vector<Step> m_steps;
    std::size_t m_done = 0; // the steps before this index are done, the rest undone
    std::uint64_t m_revision = 0;
    Change m_lastChange;
    WordStops m_wordStops = WordStops::Punctuation;
};
