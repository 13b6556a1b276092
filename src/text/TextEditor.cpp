#include "text/TextEditor.h"

#include "text/CharacterWalk.h"
#include "text/Clusters.h"
#include "text/WordClass.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// An edit can bring what lies on either side of it together into one character (a lead byte and its
// continuation bytes, a CR and a LF, a letter and a combining mark): the caret then goes after that
// character, not inside it.
std::size_t boundaryAtOrAfter(const TextEditor& editor, std::size_t offset) noexcept {
    const std::size_t before = editor.boundaryAtOrBefore(offset);
    return before == offset ? offset : editor.nextCharacter(before);
}

// When no memory is left to copy a stretch that spans pieces, the bytes are read one at a time into a
// buffer this large instead: slower, but the caret still moves.
constexpr std::size_t fallbackStretch = 64;

// The bytes from `from` to `to`, or as many of them from `from` (or, with backwards, up to `to`) as buffer
// holds when there is no memory to copy them.
std::string_view stretchOf(const TextStore& store, std::size_t from, std::size_t to, std::string& scratch,
                           std::array<char, fallbackStretch>& buffer, bool backwards) noexcept {
    try {
        return store.bytes(from, to, scratch);
    } catch (const std::bad_alloc&) {
        const std::size_t length = std::min(to - from, fallbackStretch);
        const std::size_t first = backwards ? to - length : from;
        for (std::size_t i = 0; i < length; ++i) {
            buffer[i] = store.at(first + i);
        }
        return {buffer.data(), length};
    }
}

} // namespace

std::string TextEditor::selectedText() const {
    std::string scratch;
    return std::string(m_store.bytes(selectionStart(), selectionEnd(), scratch));
}

std::size_t TextEditor::lineStartOf(std::size_t offset) const noexcept {
    return m_store.lineStart(m_store.lineOf(offset));
}

std::size_t TextEditor::lineEndOf(std::size_t offset) const noexcept {
    return m_store.lineEnd(m_store.lineOf(offset));
}

std::size_t TextEditor::nextCharacter(std::size_t offset) const noexcept {
    return text::nextClusterBoundary(m_store, offset);
}

std::size_t TextEditor::previousCharacter(std::size_t offset) const noexcept {
    return text::previousClusterBoundary(m_store, offset);
}

std::size_t TextEditor::boundaryAtOrBefore(std::size_t offset) const noexcept {
    return text::clusterBoundaryAtOrBefore(m_store, offset);
}

// Each byte's class, under each rule: the word runs test a byte at a time.
constexpr auto TextEditor::makeByteClasses(WordStops stops) noexcept -> std::array<CharClass, 256> {
    std::array<CharClass, 256> classes{};
    for (std::size_t byte = 0; byte < classes.size(); ++byte) {
        if (byte >= 0x80) {
            classes[byte] = CharClass::NonAscii;
        } else if (byte == ' ' || byte == '\t') {
            classes[byte] = CharClass::Blank;
        } else if (byte == '_' || (byte >= '0' && byte <= '9') ||
                   ((byte | 0x20u) >= 'a' && (byte | 0x20u) <= 'z') || stops == WordStops::Blanks) {
            classes[byte] = CharClass::Word;
        } else {
            classes[byte] = CharClass::Punctuation;
        }
    }
    return classes;
}

const std::array<std::array<TextEditor::CharClass, 256>, 2> TextEditor::byteClasses = {
    makeByteClasses(WordStops::Punctuation), makeByteClasses(WordStops::Blanks)};

TextEditor::CharClass TextEditor::classAt(std::size_t offset) const noexcept {
    if (offset >= m_store.lineEnd(m_store.lineOf(offset))) {
        return CharClass::LineBreak;
    }
    const CharClass kind = classOfByte(m_store.at(offset));
    return kind == CharClass::NonAscii ? classOfCharacter(offset, nextCharacter(offset)) : kind;
}

TextEditor::CharClass TextEditor::classOfByte(char value) const noexcept {
    return byteClasses[m_wordStops == WordStops::Blanks][static_cast<unsigned char>(value)];
}

TextEditor::CharClass TextEditor::classOfCharacter(std::size_t from, std::size_t to) const noexcept {
    std::string scratch;
    std::array<char, fallbackStretch> buffer;
    switch (words::classOfCharacter(stretchOf(m_store, from, to, scratch, buffer, false))) {
    case words::Class::Word:
        return CharClass::Word;
    case words::Class::Blank:
        return CharClass::Blank;
    case words::Class::Other:
        break;
    }
    return m_wordStops == WordStops::Blanks ? CharClass::Word : CharClass::Punctuation;
}

// An ASCII byte is a character of its own (or the base of one, with marks after it), so a run of ASCII
// bytes of one class is read a stretch at a time. Where a byte of another class or past ASCII turns up, the
// character that holds it is found: when it began with a byte of the run (a blank or a full stop with an
// accent over it), the run goes on past it; a character that starts there is classed whole, by its base.
std::size_t TextEditor::runEnd(std::size_t offset, CharClass kind, std::size_t end) const noexcept {
    std::string scratch;
    std::array<char, fallbackStretch> buffer;
    while (offset < end) {
        std::size_t at = offset;
        while (at < end) {
            const std::size_t stop = std::min(end, at + text::walkReadSize);
            const std::string_view bytes = stretchOf(m_store, at, stop, scratch, buffer, false);
            std::size_t i = 0;
            while (i < bytes.size() && classOfByte(bytes[i]) == kind) {
                ++i;
            }
            at += i;
            if (i < bytes.size()) {
                break;
            }
        }
        if (at >= end) {
            return end;
        }
        const std::size_t holder = boundaryAtOrBefore(at);
        const std::size_t next = nextCharacter(holder);
        if (holder == at && classOfCharacter(at, next) != kind) {
            return at;
        }
        offset = next;
    }
    return std::min(offset, end);
}

std::size_t TextEditor::runStart(std::size_t offset, CharClass kind, std::size_t start) const noexcept {
    std::string scratch;
    std::array<char, fallbackStretch> buffer;
    while (offset > start) {
        std::size_t at = offset;
        while (at > start) {
            const std::string_view bytes =
                stretchOf(m_store, at - std::min(at - start, text::walkReadSize), at, scratch, buffer, true);
            std::size_t i = bytes.size();
            while (i > 0 && classOfByte(bytes[i - 1]) == kind) {
                --i;
            }
            at = at - bytes.size() + i;
            if (i > 0) {
                break;
            }
        }
        if (at <= start) {
            return start;
        }
        const std::size_t holder = boundaryAtOrBefore(at - 1);
        const std::size_t next = nextCharacter(holder);
        // A character that reaches past `at` has its base among the run's bytes (after prepended marks).
        if (next <= at && classOfCharacter(holder, next) != kind) {
            return next;
        }
        offset = holder;
    }
    return start;
}

std::size_t TextEditor::nextWord(std::size_t offset) const noexcept {
    const std::size_t end = lineEndOf(offset);
    if (offset >= end) {
        return nextCharacter(offset);
    }
    const CharClass first = classAt(offset);
    if (first != CharClass::Blank) {
        offset = runEnd(offset, first, end);
    }
    if (offset < end && classAt(offset) == CharClass::Blank) {
        offset = runEnd(offset, CharClass::Blank, end);
    }
    return offset;
}

std::size_t TextEditor::previousWord(std::size_t offset) const noexcept {
    const std::size_t start = lineStartOf(offset);
    if (offset <= start) {
        return previousCharacter(offset);
    }
    offset = runStart(offset, CharClass::Blank, start);
    if (offset == start) {
        return offset;
    }
    return runStart(offset, classAt(previousCharacter(offset)), start);
}

std::pair<std::size_t, std::size_t> TextEditor::wordAt(std::size_t offset) const noexcept {
    const std::size_t start = lineStartOf(offset);
    const std::size_t end = lineEndOf(offset);
    if (start == end) {
        return {offset, offset};
    }
    std::size_t from = std::min(offset, previousCharacter(end));
    if (from == end) {
        from = previousCharacter(end);
    }
    const CharClass kind = classAt(from);
    return {runStart(from, kind, start), runEnd(from, kind, end)};
}

void TextEditor::endTyping() noexcept {
    if (m_done > 0) {
        m_steps[m_done - 1].typing = false;
    }
}

void TextEditor::setCaret(std::size_t position, CaretMove move) {
    endTyping();
    m_position = boundaryAtOrBefore(position);
    if (move == CaretMove::Jump) {
        m_anchor = m_position;
    }
}

void TextEditor::select(std::size_t anchor, std::size_t position) {
    endTyping();
    m_anchor = boundaryAtOrBefore(anchor);
    m_position = boundaryAtOrBefore(position);
}

void TextEditor::insert(std::string_view text, EditKind kind) {
    replace(selectionStart(), selectionEnd(), text, kind);
}

void TextEditor::removeTo(std::size_t to) {
    if (hasSelection()) {
        replace(selectionStart(), selectionEnd(), {}, EditKind::Other);
    } else {
        to = boundaryAtOrBefore(to);
        replace(std::min(m_position, to), std::max(m_position, to), {}, EditKind::Other);
    }
}

void TextEditor::replace(std::size_t from, std::size_t to, std::string_view text, EditKind kind) {
    if (from == to && text.empty()) {
        return;
    }
    // Typing over a selection starts a step that the typing after it joins.
    const bool typing = kind == EditKind::Typing;
    if (typing && from == to && m_done == m_steps.size() && m_done > 0) {
        Step& last = m_steps.back();
        if (last.typing && last.at + last.insertedLength == from) {
            m_store.insert(from, text);
            last.insertedLength += text.size();
            m_anchor = m_position = boundaryAtOrAfter(*this, from + text.size());
            m_lastChange = {from, 0, text.size()};
            ++m_revision;
            return;
        }
    }
    Step step;
    step.at = from;
    step.removedLength = to - from;
    step.insertedLength = text.size();
    step.anchorBefore = m_anchor;
    step.positionBefore = m_position;
    step.typing = typing;
    // Room for the step before the text changes, so that keeping it cannot fail after; grown by doubling, as
    // a reserve of one more each time would move every step on every edit.
    if (m_steps.capacity() < m_done + 1) {
        m_steps.reserve(std::max<std::size_t>(m_done + 1, 2 * m_steps.capacity()));
    }
    step.removed = m_store.erase(from, to);
    try {
        m_store.insert(from, text);
    } catch (...) {
        m_store.insertPieces(from, step.removed);
        throw;
    }
    m_steps.resize(m_done);
    m_steps.push_back(std::move(step));
    ++m_done;
    m_anchor = m_position = boundaryAtOrAfter(*this, from + text.size());
    m_lastChange = {from, to - from, text.size()};
    ++m_revision;
}

bool TextEditor::undo() {
    if (!canUndo()) {
        return false;
    }
    Step& step = m_steps[m_done - 1];
    step.inserted = m_store.erase(step.at, step.at + step.insertedLength);
    m_store.insertPieces(step.at, step.removed);
    step.typing = false; // typing after an undo starts a step of its own
    --m_done;
    m_anchor = step.anchorBefore;
    m_position = step.positionBefore;
    m_lastChange = {step.at, step.insertedLength, step.removedLength};
    ++m_revision;
    return true;
}

bool TextEditor::redo() {
    if (!canRedo()) {
        return false;
    }
    Step& step = m_steps[m_done];
    step.removed = m_store.erase(step.at, step.at + step.removedLength);
    m_store.insertPieces(step.at, step.inserted);
    ++m_done;
    m_anchor = m_position = boundaryAtOrAfter(*this, step.at + step.insertedLength);
    m_lastChange = {step.at, step.removedLength, step.insertedLength};
    ++m_revision;
    return true;
}

void TextEditor::forgetUndo() noexcept {
    m_steps.clear();
    m_done = 0;
}
