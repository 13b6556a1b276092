#include "text/TextEditor.h"

#include "text/Clusters.h"

#include <algorithm>

namespace {

// An edit can bring what lies on either side of it together into one character (a lead byte and its
// continuation bytes, a CR and a LF, a letter and a combining mark): the caret then goes after that
// character, not inside it.
std::size_t boundaryAtOrAfter(const TextEditor& editor, std::size_t offset) noexcept {
    const std::size_t before = editor.boundaryAtOrBefore(offset);
    return before == offset ? offset : editor.nextCharacter(before);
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

TextEditor::CharClass TextEditor::classAt(std::size_t offset) const noexcept {
    if (offset >= m_store.lineEnd(m_store.lineOf(offset))) {
        return CharClass::LineBreak;
    }
    const auto byte = static_cast<unsigned char>(m_store.at(offset));
    if (byte == ' ' || byte == '\t') {
        return CharClass::Blank;
    }
    if (byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') ||
        ((byte | 0x20u) >= 'a' && (byte | 0x20u) <= 'z')) {
        return CharClass::Word;
    }
    return CharClass::Punctuation;
}

std::size_t TextEditor::nextWord(std::size_t offset) const noexcept {
    const std::size_t end = lineEndOf(offset);
    if (offset >= end) {
        return nextCharacter(offset);
    }
    const CharClass first = classAt(offset);
    if (first != CharClass::Blank) {
        while (offset < end && classAt(offset) == first) {
            offset = nextCharacter(offset);
        }
    }
    while (offset < end && classAt(offset) == CharClass::Blank) {
        offset = nextCharacter(offset);
    }
    return offset;
}

std::size_t TextEditor::previousWord(std::size_t offset) const noexcept {
    const std::size_t start = lineStartOf(offset);
    if (offset <= start) {
        return previousCharacter(offset);
    }
    while (offset > start && classAt(previousCharacter(offset)) == CharClass::Blank) {
        offset = previousCharacter(offset);
    }
    if (offset == start) {
        return offset;
    }
    const CharClass kind = classAt(previousCharacter(offset));
    while (offset > start && classAt(previousCharacter(offset)) == kind) {
        offset = previousCharacter(offset);
    }
    return offset;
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
    std::size_t to = from;
    while (to < end && classAt(to) == kind) {
        to = nextCharacter(to);
    }
    while (from > start && classAt(previousCharacter(from)) == kind) {
        from = previousCharacter(from);
    }
    return {from, to};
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
    m_steps.reserve(m_done + 1);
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
