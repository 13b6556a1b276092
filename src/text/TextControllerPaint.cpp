/*
 * Builds the paint list for an area and takes back the widths measured along the way. paint()
 * walks from the first line that meets the area. It shapes runs in the area's span, cuts selection
 * bands to it, splits around the preedit on the caret's line, and places the caret. It also
 * records the widest painted line and, after an edit to the widest line, that line's new width.
 * painted() uses these to shrink m_widest, re-clamping the scroll, or to grow it through widenTo.
 */
#include "text/TextController.h"

#include <algorithm>
#include <cmath>

PaintList TextController::paint(const ViewRect& area) {
    PaintList list;
    const TextStore& text = store();
    const double lineHeight = m_metrics->lineHeight();
    list.lineHeight = lineHeight;
    list.active = m_focus == Focus::In;
    if (area.width <= 0 || area.height <= 0) {
        return list;
    }
    const double originX = margin - m_scrollX;
    // left and right are the area's edges in line coordinates, without margin or scroll.
    const double left = area.x - originX;
    const double right = area.x + area.width - originX;
    const double bottom = area.y + area.height;
    const bool showSelection = m_editor.hasSelection() && selectionShown();
    const std::size_t selectionStart = m_editor.selectionStart();
    const std::size_t selectionEnd = m_editor.selectionEnd();
    const std::size_t caretLine = text.lineOf(m_editor.position());
    // The rows in view that meet the area; below them (an area past the view's bottom) the font's rows.
    const std::vector<Row>& shown = rows();
    std::size_t line = m_firstLine;
    while (line - m_firstLine < shown.size() &&
           shown[line - m_firstLine].top + shown[line - m_firstLine].height <= area.y) {
        ++line;
    }
    // When the area starts below every row, font-height lines are skipped: a last row ending at
    // 400 with area.y 448 and height 16 skips 3. The count is capped at the line count before the
    // cast.
    if (line - m_firstLine == shown.size()) {
        const Row& last = shown.back();
        const double past = std::max(0.0, std::floor((area.y - last.top - last.height) / lineHeight));
        line += static_cast<std::size_t>(std::min(past, double(text.lineCount())));
    }
    for (; line < text.lineCount(); ++line) {
        const Row row = rowOf(line);
        const double top = row.top;
        if (top >= bottom) {
            break;
        }
        PaintList::Line& painted = list.lines.emplace_back();
        painted.line = line;
        painted.top = top;
        painted.height = row.height;
        painted.ascent = row.ascent;
        painted.runs = m_layout->runs(text, line, left, right);
        for (LineLayout::Run& run : painted.runs) {
            run.x += originX;
        }
        const std::size_t start = text.lineStart(line);
        const std::size_t end = text.lineEnd(line);
        // The selection touches the line when it starts at or before the line's end and ends after
        // its start.
        if (showSelection && selectionStart <= end && selectionEnd > start) {
            for (const LineLayout::Band& band :
                 m_layout->bands(text, line, selectionStart, selectionEnd, left, right)) {
                // Cut at the area's edges: a long line's band would reach far past the view, beyond what a
                // toolkit's int coordinates hold.
                const double bandLeft = std::max(originX + band.left, area.x);
                const double bandRight = std::min(originX + band.right, area.x + area.width);
                if (bandRight > bandLeft) {
                    painted.bands.push_back(ViewRect{bandLeft, top, bandRight - bandLeft, row.height});
                }
            }
        }
        if (line == caretLine && !m_preedit.empty()) {
            layOutPreedit(painted, originX + m_layout->xOf(text, line, m_editor.position()), area.x,
                          area.x + area.width);
        }
        if (line == caretLine && m_focus == Focus::In) {
            const ViewRect caret = caretRect();
            if (caret.x + caret.width > area.x && caret.x < area.x + area.width) {
                list.caret = caret;
            }
        }
        if (!painted.runs.empty()) {
            const double width = m_layout->width(text, line);
            if (width > list.widest) {
                list.widest = width;
                m_paintedWidestLine = line;
            }
        }
        // m_remeasured gets the edited widest line's width only when that line is painted;
        // painted() acts only once it is set.
        if (m_widestEdited && line == m_widestLine) {
            m_remeasured = m_layout->width(text, line);
        }
    }
    return list;
}

// Takes the largest of the re-measured width, the widest painted width and the store's longest
// line, and adopts it only if it is below m_widest. With m_widest 500, re-measured 300, painted
// 320 and longest 280, m_widest becomes 320.
TextChange TextController::painted(const PaintList& list) {
    TextChange change;
    if (m_widestEdited && m_remeasured) {
        const std::size_t longest = store().longestLine();
        const double longestWidth = m_layout->width(store(), longest);
        double width = *m_remeasured;
        std::size_t line = m_widestLine;
        if (list.widest > width) {
            width = list.widest;
            line = m_paintedWidestLine;
        }
        if (longestWidth > width) {
            width = longestWidth;
            line = longest;
        }
        m_widestEdited = false;
        m_remeasured.reset();
        if (width < m_widest) {
            m_widest = width;
            m_widestLine = line;
            const double x = m_scrollX;
            clampScroll();
            change.scrollRanges = true;
            if (x != m_scrollX) {
                change.view = true;
                change.repaint = TextChange::Repaint::All;
            }
        }
    }
    // Then grows m_widest if the painted lines reached past it.
    change |= widenTo(list.widest, m_paintedWidestLine);
    return finish(change);
}
