/*
 * Maps text lines to vertical rows and to pixel positions in the view, and keeps the view's scroll
 * position within bounds. measureLine makes a row taller than the font's line height only when a
 * line's faces reach past the font's ascent or descent. measureRow keeps these heights in
 * m_measured, a vector sorted by line, and moveMeasured drops or renumbers its entries after an
 * edit. rows() lays out the visible rows from m_firstLine downward and is rebuilt only when
 * rowsKey() changes. rowOf, lineAtY, pageLines and the caret and character rectangles read those
 * rows and treat lines outside them as font-height rows. Scrolling goes through moveView, which
 * clamps to lastFirstLine and lastScrollX.
 */
#include "text/TextController.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Widths beyond this are kept at it, so that a toolkit's int arithmetic never overflows.
constexpr double widestKept = double(INT_MAX / 2);

// The line heights kept: a few screens' worth, around the view and at the text's end.
constexpr std::size_t measuredRows = 512;

} // namespace

// Rows -----------------------------------------------------------------------------------------------------

TextController::Row TextController::measureRow(std::size_t line) const {
    // Binary search by line. The vector stays sorted because each new entry goes in at the lower
    // bound of its own line.
    const auto found =
        std::lower_bound(m_measured.begin(), m_measured.end(), line,
                         [](const Measured& kept, std::size_t value) { return kept.line < value; });
    if (found != m_measured.end() && found->line == line) {
        return {0, found->height, found->ascent};
    }
    const Row row = measureLine(line);
    // A full cache is emptied, not trimmed, and keeps only the new line, which stays sorted
    // trivially; otherwise inserting at found keeps the order.
    if (m_measured.size() >= measuredRows) {
        m_measured.clear();
        m_measured.push_back({line, row.height, row.ascent});
    } else {
        m_measured.insert(found, {line, row.height, row.ascent});
    }
    return row;
}

void TextController::moveMeasured(std::size_t from, std::ptrdiff_t lastBefore, std::ptrdiff_t delta) {
    const auto first =
        std::lower_bound(m_measured.begin(), m_measured.end(), from,
                         [](const Measured& kept, std::size_t value) { return kept.line < value; });
    auto past = first;
    while (past != m_measured.end() && static_cast<std::ptrdiff_t>(past->line) <= lastBefore) {
        ++past;
    }
    for (auto moved = m_measured.erase(first, past); moved != m_measured.end(); ++moved) {
        moved->line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(moved->line) + delta);
    }
}

TextController::Row TextController::measureLine(std::size_t line) const {
    const FaceExtent font = m_metrics->fontExtent();
    const FaceExtent faces = m_layout->extent(store(), line);
    // A line whose faces fit within the font's ascent and descent takes the plain line height.
    if (faces.ascent <= font.ascent && faces.descent <= font.descent) {
        return {0, m_metrics->lineHeight(), font.ascent};
    }
    // Otherwise the row takes the larger ascent and the larger descent: a font of 12 plus 4 and
    // faces of 15 plus 3 give 15 plus 4. The 1e-6 stops a sum a hair above a whole number from
    // gaining an extra pixel, and the height never falls below the font's line height.
    const double ascent = std::max(font.ascent, faces.ascent);
    const double descent = std::max(font.descent, faces.descent);
    // Whole pixels, as the toolkit's text layout rounds a line's height up.
    return {0, std::max(m_metrics->lineHeight(), std::ceil(ascent + descent - 1e-6)), ascent};
}

// Rows go down from margin, starting at m_firstLine, and stop at the text's end or at the first
// row whose top reaches m_height. The row that crosses the bottom is included. The list is reused
// for as long as rowsKey() returns the same key.
const std::vector<TextController::Row>& TextController::rows() const {
    const RowsKey key = rowsKey();
    if (m_rowsKey == key) {
        return m_rows;
    }
    m_rows.clear();
    const std::size_t count = store().lineCount();
    double top = margin;
    // The empty() test takes one row even when m_height is no larger than margin.
    for (std::size_t line = m_firstLine; line < count && (m_rows.empty() || top < m_height); ++line) {
        Row row = measureRow(line);
        row.top = top;
        top += row.height;
        m_rows.push_back(row);
    }
    m_rowsKey = key;
    return m_rows;
}

// Lines above the view are stacked upward from margin at the font's height: two lines above with
// height 16 and margin 4 put the top at -28. Lines past the laid-out rows continue at the font's
// height below the last row.
TextController::Row TextController::rowOf(std::size_t line) const {
    const double font = m_metrics->lineHeight();
    const FaceExtent extent = m_metrics->fontExtent();
    if (line < m_firstLine) {
        return {margin - static_cast<double>(m_firstLine - line) * font, font, extent.ascent};
    }
    const std::vector<Row>& shown = rows();
    if (line - m_firstLine < shown.size()) {
        return shown[line - m_firstLine];
    }
    const Row& last = shown.back();
    const double beyond = static_cast<double>(line - m_firstLine - shown.size());
    return {last.top + last.height + beyond * font, font, extent.ascent};
}

double TextController::lineTop(std::size_t line) const {
    return rowOf(line).top;
}

double TextController::lineHeight(std::size_t line) const {
    return rowOf(line).height;
}

std::size_t TextController::lineAtY(double y) const {
    const double font = m_metrics->lineHeight();
    const double last = static_cast<double>(store().lineCount() - 1);
    const auto within = [&](double line) {
        return static_cast<std::size_t>(std::clamp(std::isfinite(line) ? line : 0.0, 0.0, last));
    };
    if (!(y >= margin)) {
        return within(static_cast<double>(m_firstLine) + std::floor((y - margin) / font));
    }
    const std::vector<Row>& shown = rows();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (y < shown[i].top + shown[i].height) {
            return m_firstLine + i;
        }
    }
    const Row& end = shown.back();
    return within(static_cast<double>(m_firstLine + shown.size()) +
                  std::floor((y - end.top - end.height) / font));
}

// Counts the rows that end at or above the bottom edge less margin. When every row fits and the
// text ends among them, the empty space below is filled with font-height rows. Never returns 0.
std::size_t TextController::pageLines() const {
    const double bottom = m_height - margin;
    const std::vector<Row>& shown = rows();
    std::size_t whole = 0;
    while (whole < shown.size() && shown[whole].top + shown[whole].height <= bottom) {
        ++whole;
    }
    if (whole == shown.size() && m_firstLine + whole >= store().lineCount()) {
        // Past the text's end the rows are the font's.
        const double top = shown.back().top + shown.back().height;
        const double more = std::floor((bottom - top) / m_metrics->lineHeight());
        whole += more > 0 ? static_cast<std::size_t>(more) : 0;
    }
    return std::max<std::size_t>(whole, 1);
}

// Walks up from line, adding each measured height while it still fits in the view height less both
// margins. Returns the topmost line that fits with line at the bottom. The given line is always
// counted, even when it is taller than the room.
std::size_t TextController::firstShowing(std::size_t line) const {
    const double room = m_height - 2 * margin;
    double used = measureRow(line).height;
    std::size_t first = line;
    while (first > 0) {
        const double above = measureRow(first - 1).height;
        if (used + above > room) {
            break;
        }
        used += above;
        --first;
    }
    return first;
}

// Places ---------------------------------------------------------------------------------------------------

ViewRect TextController::characterRect(std::size_t offset) {
    const TextStore& text = store();
    offset = std::min(offset, text.size());
    const std::size_t line = text.lineOf(offset);
    const double originX = margin - m_scrollX;
    // When the next character boundary lies inside the line, the box spans that character's shaped
    // extent. At a line's end there is no character, so a space-wide box stands at the offset.
    // Widths are at least 1.
    const std::size_t next = m_editor.nextCharacter(offset);
    const Row row = rowOf(line);
    if (next > offset && next <= text.lineEnd(line)) {
        const LineLayout::Band box = m_layout->box(text, line, offset, next);
        return {originX + box.left, row.top, std::max(1.0, box.right - box.left), row.height};
    }
    const double x = originX + m_layout->xOf(text, line, offset);
    return {x, row.top, std::max(1.0, m_metrics->spaceWidth()), row.height};
}

// The rectangle cached in m_caretPlace is reused while the position, revision, fonts, first line
// and horizontal scroll all match. Otherwise it is recomputed and shifted right by the preedit's
// width up to its cursor.
ViewRect TextController::caretRect() {
    const std::size_t position = m_editor.position();
    const CaretPlace* place = m_caretPlace ? &*m_caretPlace : nullptr;
    if (place == nullptr || place->position != position || place->revision != revision() ||
        place->fonts != m_fonts || place->firstLine != m_firstLine || place->scrollX != m_scrollX) {
        ViewRect rect = caretRect(position);
        rect.x += preeditCaretX();
        m_caretPlace = CaretPlace{position, revision(), m_fonts, m_firstLine, m_scrollX, rect};
    }
    return m_caretPlace->rect;
}

ViewRect TextController::caretRect(std::size_t position) {
    const TextStore& text = store();
    position = std::min(position, text.size());
    const std::size_t line = text.lineOf(position);
    const Row row = rowOf(line);
    return {margin - m_scrollX + m_layout->xOf(text, line, position), row.top, caretWidth, row.height};
}

// x becomes a distance along the line by removing the margin and adding the horizontal scroll.
std::size_t TextController::offsetAt(double x, double y) {
    const TextStore& text = store();
    const std::size_t atLine = lineAtY(y);
    const double along = x - (margin - m_scrollX);
    return m_layout->offsetAt(text, atLine, along);
}

// Scrolling ------------------------------------------------------------------------------------------------

std::size_t TextController::lastFirstLine() const {
    // From the heights of the last screenful only.
    RowsKey key = rowsKey();
    // Zeroing the first line means scrolling alone does not trigger the upward walk in
    // firstShowing again; any other change in the key does.
    key.first = 0;
    if (m_lastFirstKey != key) {
        m_lastFirstLine = firstShowing(store().lineCount() - 1);
        m_lastFirstKey = key;
    }
    return m_lastFirstLine;
}

double TextController::contentWidth() const noexcept {
    // The widest line plus both margins and the caret, capped at widestKept and rounded up: widest
    // 300.2, margin 4 and caret 2 give 311.
    return std::ceil(std::min(m_widest + 2 * margin + caretWidth, widestKept));
}

double TextController::lastScrollX() const noexcept {
    return std::max(0.0, contentWidth() - m_width);
}

void TextController::clampScroll() {
    m_firstLine = std::min(m_firstLine, lastFirstLine());
    m_scrollX = std::clamp(m_scrollX, 0.0, lastScrollX());
}

ScrollRanges TextController::scrollRanges() const {
    ScrollRanges ranges;
    ranges.lineCount = store().lineCount();
    ranges.firstLine = m_firstLine;
    ranges.lastFirstLine = lastFirstLine();
    ranges.pageLines = pageLines();
    ranges.contentWidth = contentWidth();
    ranges.viewWidth = m_width;
    ranges.scrollX = m_scrollX;
    ranges.lastScrollX = lastScrollX();
    return ranges;
}

// Only grows the width; shrinking happens in painted(). Growing also clears m_widestEdited, so a
// pending re-measure after an edit is dropped.
TextChange TextController::widenTo(double width, std::size_t line) {
    TextChange change;
    if (width > m_widest) {
        m_widest = std::min(width, widestKept);
        m_widestLine = line;
        m_widestEdited = false;
        change.scrollRanges = true;
    }
    return change;
}

TextChange TextController::scrollTo(std::size_t firstLine, double x) {
    return finish(moveView(firstLine, x));
}

TextChange TextController::scrollBy(std::ptrdiff_t lines, double pixels) {
    return finish(moveViewBy(lines, pixels));
}

// Sets the requested position and then clamps it. A move is reported only when the clamped values
// differ from before, so a scroll past the end that lands where it already was reports nothing.
TextChange TextController::moveView(std::size_t firstLine, double x) {
    const std::size_t first = m_firstLine;
    const double scrolled = m_scrollX;
    m_firstLine = firstLine;
    m_scrollX = std::isnan(x) ? 0 : x; // an endless step goes as far as there is
    clampScroll();
    TextChange change;
    if (first != m_firstLine || scrolled != m_scrollX) {
        change.view = true;
        change.repaint = TextChange::Repaint::All;
    }
    return change;
}

TextChange TextController::moveViewBy(std::ptrdiff_t lines, double pixels) {
    const auto first = static_cast<std::ptrdiff_t>(std::min<std::size_t>(m_firstLine, PTRDIFF_MAX / 2));
    const std::ptrdiff_t target = lines < 0 ? std::max<std::ptrdiff_t>(0, first + lines)
                                            : first + std::min<std::ptrdiff_t>(lines, PTRDIFF_MAX / 2);
    return moveView(static_cast<std::size_t>(target), m_scrollX + pixels);
}

// A caret above the view makes its own line the first. A caret below the laid-out rows, or whose
// row ends past the bottom less margin, scrolls only far enough to sit at the bottom.
// Horizontally, the caret's x, preedit offset included, is kept within the view width less margins
// and caret, snapped to whole pixels. The final rectangle is stored for caretRect().
TextChange TextController::ensureCaretVisible() {
    const TextStore& text = store();
    const std::size_t line = text.lineOf(m_editor.position());
    std::size_t first = m_firstLine;
    if (line < first) {
        first = line;
    } else if (line - first >= rows().size() || [&] {
                   const Row row = rowOf(line);
                   return row.top + row.height > m_height - margin;
               }()) {
        // The max keeps this case from ever moving the view upward.
        first = std::max(first, firstShowing(line));
    }
    const double x = m_layout->xOf(text, line, m_editor.position()) + preeditCaretX();
    // The caret's line may be wider than any measured yet; contentWidth() adds the caret itself.
    TextChange change = widenTo(x, line);
    // With m_width 200, margin 4 and caretWidth 2 the room is 190, so a caret at x 250 with scroll
    // 0 scrolls to 60.
    const double width = m_width - 2 * margin - caretWidth;
    double scrolled = m_scrollX;
    if (x < scrolled) {
        scrolled = std::floor(x);
    } else if (x > scrolled + width) {
        scrolled = std::ceil(x - width);
    }
    change |= moveView(first, scrolled);
    const Row row = rowOf(line);
    const ViewRect caret{margin - m_scrollX + x, row.top, caretWidth, row.height};
    m_caretPlace = CaretPlace{m_editor.position(), revision(), m_fonts, m_firstLine, m_scrollX, caret};
    change.caret = caret;
    return change;
}
