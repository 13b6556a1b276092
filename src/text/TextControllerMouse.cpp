/*
 * Turns pointer presses, drags and releases into caret moves and selections. A press counts toward
 * a click series when it falls within the double-click time and distance of the last one. One
 * click places the caret, or extends the selection with Shift, and starts a drag. Two clicks
 * select a word, three select a line, and a fourth starts over. drag() extends the selection only
 * during a one-click drag, and release() ends that drag.
 */
#include "text/TextController.h"

#include <algorithm>
#include <cmath>

TextChange TextController::press(double x, double y, std::uint64_t time, Modifier modifier, int clicks) {
    return finish(pressAt(x, y, time, modifier, clicks));
}

TextChange TextController::pressAt(double x, double y, std::uint64_t time, Modifier modifier, int clicks) {
    // time >= m_pressTime guards the unsigned subtraction against an earlier time. The caller's
    // own click count wins when it is higher.
    const bool near = m_clicks > 0 && time >= m_pressTime && time - m_pressTime <= m_rules.doubleClickTime &&
                      std::abs(x - m_pressX) <= m_rules.doubleClickDistance &&
                      std::abs(y - m_pressY) <= m_rules.doubleClickDistance;
    int count = std::max(near ? m_clicks + 1 : 1, clicks);
    if (count > 3) {
        count = 1; // a fourth click starts over
    }
    m_pressTime = time;
    m_pressX = x;
    m_pressY = y;
    m_clicks = count;
    const std::size_t offset = offsetAt(x, y);
    m_dragging = count == 1;
    if (count == 2) {
        const auto [from, to] = m_editor.wordAt(offset);
        // One step from the old selection to the word, so that what changed is told against the old one.
        TextChange change = select(from, to);
        change.selectionMade = m_editor.hasSelection();
        return change;
    }
    if (count == 3) {
        return selectLineAt(offset);
    }
    return moveCaret(offset, modifier == Modifier::Shift ? CaretMove::Select : CaretMove::Jump);
}

TextChange TextController::drag(double x, double y) {
    if (!m_dragging) {
        return {};
    }
    return finish(moveCaret(offsetAt(x, y), CaretMove::Select));
}

TextChange TextController::release() {
    TextChange change;
    if (m_dragging) {
        m_dragging = false;
        change.selectionMade = m_editor.hasSelection();
    }
    return change;
}

TextChange TextController::pressMiddle(double x, double y) {
    if (m_rules.readOnly) {
        return {};
    }
    m_clicks = 0;
    TextChange change = moveCaret(offsetAt(x, y), CaretMove::Jump);
    change.request = TextChange::Request::PastePrimary;
    return change;
}
