#include "text/TextController.h"

#include <algorithm>

TextChange TextController::moveCaret(std::size_t position, CaretMove move, GoalRule goal) {
    TextChange change;
    const bool hadSelection = m_editor.hasSelection();
    const std::size_t anchor = m_editor.anchor();
    const std::size_t caret = m_editor.position();
    change.caretBefore = caretRect();
    m_editor.setCaret(position, move);
    if (goal == GoalRule::Forget) {
        m_goalX = -1;
    }
    change.selection = anchor != m_editor.anchor() || caret != m_editor.position();
    change.selectionMade = move == CaretMove::Select && m_editor.hasSelection();
    if (hadSelection || m_editor.hasSelection()) {
        change.bandLines = bandLinesOf(anchor, caret);
    }
    // Even a caret that stays shows again at once, as after any key.
    change.repaint =
        hadSelection || m_editor.hasSelection() ? TextChange::Repaint::All : TextChange::Repaint::Caret;
    change |= ensureCaretVisible();
    return change;
}

TextChange TextController::moveByLines(std::ptrdiff_t lines, CaretMove move) {
    return moveCaret(m_layout->offsetLinesAway(store(), m_editor.position(), lines, m_goalX), move,
                     GoalRule::Keep);
}

TextChange TextController::select(std::size_t anchor, std::size_t position) {
    TextChange change = setSelection(anchor, position);
    change |= ensureCaretVisible();
    return change;
}

TextChange TextController::selectKeepingView(std::size_t anchor, std::size_t position) {
    return finish(setSelection(anchor, position));
}

TextChange TextController::setSelection(std::size_t anchor, std::size_t position) {
    TextChange change;
    const std::size_t oldAnchor = m_editor.anchor();
    const std::size_t oldPosition = m_editor.position();
    m_editor.select(anchor, position);
    m_goalX = -1;
    change.selection = oldAnchor != m_editor.anchor() || oldPosition != m_editor.position();
    change.repaint = TextChange::Repaint::All;
    change.bandLines = bandLinesOf(oldAnchor, oldPosition);
    return change;
}

// The lines where the selection's bands differ between the old one (anchor to position) and the current one:
// those that hold what is selected in one and not in the other.
TextChange::Lines TextController::bandLinesOf(std::size_t anchor, std::size_t position) const noexcept {
    const std::size_t oldStart = std::min(anchor, position);
    const std::size_t oldEnd = std::max(anchor, position);
    const std::size_t start = m_editor.selectionStart();
    const std::size_t end = m_editor.selectionEnd();
    std::size_t from = 0;
    std::size_t to = 0;
    if (oldStart == oldEnd || start == end || oldEnd < start || end < oldStart) {
        // Apart (or one empty): both whole.
        from = oldStart == oldEnd ? start : start == end ? oldStart : std::min(oldStart, start);
        to = oldStart == oldEnd ? end : start == end ? oldEnd : std::max(oldEnd, end);
    } else {
        from = oldStart != start ? std::min(oldStart, start) : std::min(oldEnd, end);
        to = oldEnd != end ? std::max(oldEnd, end) : std::max(oldStart, start);
    }
    const TextStore& text = store();
    const std::size_t first = text.lineOf(from);
    // A band that ends at a line's start ends with the line break before it.
    return {first, to > from ? std::max(first, text.lineOf(to - 1)) : first};
}

TextChange TextController::selectAll() {
    TextChange change = setSelection(0, store().size());
    change.selectionMade = m_editor.hasSelection();
    return change;
}

TextChange TextController::selectLineAt(std::size_t offset) {
    // The line with its break.
    const TextStore& text = store();
    const std::size_t line = text.lineOf(offset);
    const std::size_t end = line + 1 < text.lineCount() ? text.lineStart(line + 1) : text.size();
    TextChange change = setSelection(text.lineStart(line), end);
    change |= ensureCaretVisible();
    change.selectionMade = m_editor.hasSelection();
    return change;
}
