/*
 * Turns keys, mouse presses, input-method compositions and edits into changes of a TextEditor's
 * text and selection, and reports each as a TextChange: what to repaint, where the caret is,
 * whether scroll ranges moved, and requests such as copy, paste or a focus move. A LineLayout
 * built on the FontMetrics measures and places lines. The view keeps several caches: line heights
 * in m_measured, the rows in view keyed by rowsKey(), the widest width seen for the horizontal
 * range, and the caret's rectangle. Every text change passes through afterEdit, which informs the
 * layout and the UTF-16 index first and then shifts the caches and scrolls to the caret. Public
 * entry points wrap internal steps in finish(), which adds the caret rectangle. painted() must be
 * given the list that paint() just returned, so that the width can shrink.
 */
#include "text/TextView.h"

#include "text/GraphemeBreak.h"
#include "text/Utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Widths beyond this are kept at it, so that a toolkit's int arithmetic never overflows.
constexpr double widestKept = double(INT_MAX / 2);
// The line heights kept: a few screens' worth, around the view and at the text's end.
constexpr std::size_t measuredRows = 512;
// A typed edit this short is looked at for whether it can change its line's height.
constexpr std::size_t typedBytes = 16;

// Indexed by TextCommand's value in commandName, so each name sits at its enumerator's place; the
// assert below only checks the count against FocusPrevious, which must stay the last enumerator.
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
static_assert(std::size(commandNames) == static_cast<std::size_t>(TextCommand::FocusPrevious) + 1);

} // namespace

// The command must be one of TextCommand's enumerators, as its value indexes the array directly.
std::string_view commandName(TextCommand command) noexcept {
    return commandNames[static_cast<std::size_t>(command)];
}

// The rules with every field at its declared default.
TextViewRules TextViewRules::forLinux() {
    return TextViewRules{};
}

TextViewRules TextViewRules::forWindows() {
    // An edit field's: Enter types CR LF, its menu has no Redo and greys Select All once all is selected,
    // its text counts CR LF as the two units it is, and its words end only at blanks ("don't" and "12,5"
    // are one word each).
    TextViewRules rules;
    rules.lineBreak = "\r\n";
    rules.menuHasRedo = false;
    rules.selectAll = SelectAllRule::NotAllSelected;
    rules.utf16Breaks = Utf16Index::Breaks::AsStored;
    rules.caretRule = CaretRule::TrailingEdge;
    rules.wordStops = WordStops::Blanks;
    return rules;
}

// Folds a later step into this change, so that several steps report as one: flags are or-ed, the
// higher repaint wins, the first caretBefore is kept, and the latest caret, request and edit
// replace earlier ones.
TextChange& TextChange::operator|=(const TextChange& later) {
    text |= later.text;
    selection |= later.selection;
    view |= later.view;
    scrollRanges |= later.scrollRanges;
    selectionMade |= later.selectionMade;
    newPage |= later.newPage;
    // Lines of bands add up; a repaint of everything takes them in.
    if ((repaint == Repaint::All && !bandLines) || (later.repaint == Repaint::All && !later.bandLines)) {
        bandLines.reset();
    } else if (later.bandLines) {
        bandLines = bandLines ? Lines{std::min(bandLines->first, later.bandLines->first),
                                      std::max(bandLines->last, later.bandLines->last)}
                              : later.bandLines;
    }
    // Compares the enum's values, so Repaint's enumerators must run from the least repainted to
    // the most.
    if (later.repaint > repaint) {
        repaint = later.repaint;
    }
    // caretBefore is where the caret stood before the first step, so a later step never overwrites
    // it.
    if (!caretBefore) {
        caretBefore = later.caretBefore;
    }
    if (later.caret) {
        caret = later.caret;
    }
    // copied goes with its request, so a later request with no text drops what an earlier one
    // carried.
    if (later.request != Request::None) {
        request = later.request;
        copied = later.copied;
    }
    // Only the last edit is described: a later edit's place, lengths and removed text replace an
    // earlier one's, with nothing combined.
    if (later.edited) {
        edited = true;
        editAt = later.editAt;
        editRemovedLength = later.editRemovedLength;
        editInserted = later.editInserted;
        editRemoved = later.editRemoved;
    }
    return *this;
}

// m_layout is built from *m_metrics, so m_metrics has to be declared before m_layout in the class
// for it to be set in time.
TextView::TextView(const TextViewRules& rules, std::unique_ptr<FontMetrics> metrics)
    : m_rules(rules), m_metrics(std::move(metrics)),
      m_layout(std::make_unique<LineLayout>(*m_metrics, rules.caretRule)), m_units(rules.utf16Breaks) {
    // A new editor from setPage gets its word stops again, as the editor holds them itself.
    m_editor.setWordStops(rules.wordStops);
}

// The text and the font ---------------------------------------------------------------------------------

TextChange TextView::setPage(PageBuffer page) {
    // Scans the page here for its line starts; the other overload takes starts that were already
    // found.
    LineStarts found = LineScanner::scan(page.view());
    return setPage(std::move(page), std::move(found));
}

TextChange TextView::setPage(PageBuffer page, LineStarts found) {
    TextEditor editor(std::move(page), std::move(found)); // may throw: until here the old text stands
    editor.setWordStops(m_rules.wordStops);
    // Measured before the text is taken; what the layout learns of the new text stays with it.
    m_layout->reset();
    // The width of the new text's longest line, applied below once m_widest is back at 0.
    const double widest = m_layout->width(editor.store(), editor.store().longestLine());
    // Adding one even when the old text had no edit (revision 0) moves the count on at every new
    // page.
    m_pagesRevision += m_editor.revision() + 1;
    m_editor = std::move(editor);
    // The UTF-16 index describes the old text and is dropped.
    m_units.forget();
    m_measured.clear();
    m_goalX = -1;
    m_widest = 0;
    m_widestEdited = false;
    m_remeasured.reset();
    // afterEdit compares the line count against this value to learn how many lines an edit added
    // or took away.
    m_lineCount = store().lineCount();
    m_firstLine = 0;
    m_scrollX = 0;
    m_dragging = false;
    // Any composition in progress belongs to the old text and is cleared; this also forgets the
    // cached caret.
    setPreedit({}, 0);
    // Starts the horizontal range from the longest line alone; wider lines widen it as they are
    // painted.
    widenTo(widest, store().longestLine());
    TextChange change;
    // newPage tells the caller that the text was replaced outright rather than edited.
    change.text = change.selection = change.view = change.scrollRanges = change.newPage = true;
    change.repaint = TextChange::Repaint::All;
    return finish(change);
}

TextChange TextView::setMetrics(std::unique_ptr<FontMetrics> metrics) {
    // The new layout is built before anything is replaced, so a throw here leaves the view on the
    // old font.
    auto layout = std::make_unique<LineLayout>(*metrics, m_rules.caretRule);
    // The layout is replaced before the metrics, so the old layout goes away while the metrics it
    // was built on still exist.
    m_layout = std::move(layout);
    m_metrics = std::move(metrics);
    // Bumps the font count that the cached caret rectangle is checked against.
    ++m_fonts;
    m_measured.clear();
    // Shapes the preedit again with the new metrics, keeping its cursor.
    setPreedit(std::string(m_preedit), m_preeditCursor);
    m_widest = 0;
    m_widestEdited = false;
    m_remeasured.reset();
    m_goalX = -1;
    // Width starts again from the longest line under the new font; m_widest was just zeroed, so
    // any width is taken.
    TextChange change = widenTo(m_layout->width(store(), store().longestLine()), store().longestLine());
    const std::size_t first = m_firstLine;
    const double x = m_scrollX;
    clampScroll();
    // The view counts as moved only when clamping to the new ranges moved it.
    change.view = first != m_firstLine || x != m_scrollX;
    change.scrollRanges = true;
    change.repaint = TextChange::Repaint::All;
    change.caret = caretRect();
    return change;
}

TextChange TextView::resize(double width, double height) {
    // Negative sizes are taken as 0.
    m_width = std::max(0.0, width);
    m_height = std::max(0.0, height);
    m_caretPlace.reset(); // the lines that come into view are measured: the caret's line may move
    const std::size_t first = m_firstLine;
    const double x = m_scrollX;
    clampScroll();
    TextChange change;
    change.view = first != m_firstLine || x != m_scrollX;
    change.scrollRanges = true;
    change.repaint = TextChange::Repaint::All;
    return finish(change);
}

// A focus change only repaints: the caret and selection are shown according to the focus.
TextChange TextView::setFocus(Focus focus) {
    TextChange change;
    if (focus != m_focus) {
        m_focus = focus;
        change.repaint = TextChange::Repaint::All;
    }
    return change;
}

// Out of focus, the selection shows only when the rules do not hide it.
bool TextView::selectionShown() const noexcept {
    return m_focus != Focus::Out || !m_rules.hideSelection;
}

std::string_view TextView::lineBreakToType() const {
    const TextStore& text = store();
    if (text.lineCount() > 1) {
        const std::size_t from = text.lineEnd(0);
        const std::size_t to = text.lineStart(1);
        if (to - from == 2) {
            return "\r\n";
        }
        return text.at(from) == '\r' ? "\r" : "\n";
    }
    return m_rules.lineBreak;
}

// The view -------------------------------------------------------------------------------------------------

TextView::Row TextView::measureRow(std::size_t line) const {
    // m_measured is kept sorted by line for this search; a miss measures the line and inserts it
    // at its sorted place. Once measuredRows entries are held, the whole cache is emptied and
    // starts again from this line, instead of evicting a single entry.
    const auto found =
        std::lower_bound(m_measured.begin(), m_measured.end(), line,
                         [](const Measured& kept, std::size_t value) { return kept.line < value; });
    if (found != m_measured.end() && found->line == line) {
        // The top is left at 0; callers place the row.
        return {0, found->height, found->ascent};
    }
    const Row row = measureLine(line);
    if (m_measured.size() >= measuredRows) {
        m_measured.clear();
        m_measured.push_back({line, row.height, row.ascent});
    } else {
        m_measured.insert(found, {line, row.height, row.ascent});
    }
    return row;
}

void TextView::moveMeasured(std::size_t from, std::ptrdiff_t lastBefore, std::ptrdiff_t delta) {
    const auto first =
        std::lower_bound(m_measured.begin(), m_measured.end(), from,
                         [](const Measured& kept, std::size_t value) { return kept.line < value; });
    auto past = first;
    // lastBefore is signed, so a value below 0 ends the scan at once.
    while (past != m_measured.end() && static_cast<std::ptrdiff_t>(past->line) <= lastBefore) {
        ++past;
    }
    for (auto moved = m_measured.erase(first, past); moved != m_measured.end(); ++moved) {
        moved->line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(moved->line) + delta);
    }
}

TextView::Row TextView::measureLine(std::size_t line) const {
    const FaceExtent font = m_metrics->fontExtent();
    const FaceExtent faces = m_layout->extent(store(), line);
    // Faces that fit within the font's own ascent and descent leave the line at the font's height.
    if (faces.ascent <= font.ascent && faces.descent <= font.descent) {
        return {0, m_metrics->lineHeight(), font.ascent};
    }
    // A taller face makes the height the larger ascent plus the larger descent, rounded up and
    // never below the font's height. The 1e-6 keeps float noise from adding a pixel. Example: font
    // 12 and 4 with a face ascent of 14 gives ceil(18) = 18.
    const double ascent = std::max(font.ascent, faces.ascent);
    const double descent = std::max(font.descent, faces.descent);
    // Whole pixels, as the toolkit's text layout rounds a line's height up.
    return {0, std::max(m_metrics->lineHeight(), std::ceil(ascent + descent - 1e-6)), ascent};
}

// Lays out rows from m_firstLine, each top under the last starting at margin, until a row starts
// at or below the view's bottom. The rows are cached while rowsKey() stays the same. At least one
// row is laid out even for a zero height, so back() is valid while m_firstLine is a line of the
// text.
const std::vector<TextView::Row>& TextView::rows() const {
    const RowsKey key = rowsKey();
    if (m_rowsKey == key) {
        return m_rows;
    }
    m_rows.clear();
    const std::size_t count = store().lineCount();
    double top = margin;
    for (std::size_t line = m_firstLine; line < count && (m_rows.empty() || top < m_height); ++line) {
        Row row = measureRow(line);
        row.top = top;
        top += row.height;
        m_rows.push_back(row);
    }
    m_rowsKey = key;
    return m_rows;
}

TextView::Row TextView::rowOf(std::size_t line) const {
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

double TextView::lineTop(std::size_t line) const {
    return rowOf(line).top;
}

double TextView::lineHeight(std::size_t line) const {
    return rowOf(line).height;
}

std::size_t TextView::lineAtY(double y) const {
    const double font = m_metrics->lineHeight();
    const double last = static_cast<double>(store().lineCount() - 1);
    const auto within = [&](double line) {
        return static_cast<std::size_t>(std::clamp(std::isfinite(line) ? line : 0.0, 0.0, last));
    };
    if (!(y >= margin)) {
        // Example: y = margin − 1 with height 16 gives floor(−1/16) = −1, the line above the view.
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

// Counts the rows that end above the bottom margin. When the rows reach the text's end, the empty
// space below counts in font-height rows, and the result is at least 1, so a page move always
// moves.
std::size_t TextView::pageLines() const {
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

// The smallest first line that still shows `line` whole: climbs upward, adding measured heights
// while they fit in the height less both margins. A line taller than that room still gives itself.
std::size_t TextView::firstShowing(std::size_t line) const {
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

std::size_t TextView::lastFirstLine() const {
    // From the heights of the last screenful only.
    RowsKey key = rowsKey();
    // The key's first field is cleared, so keys that differ only there reuse the cached line.
    key.first = 0;
    if (m_lastFirstKey != key) {
        m_lastFirstLine = firstShowing(store().lineCount() - 1);
        m_lastFirstKey = key;
    }
    return m_lastFirstLine;
}

double TextView::contentWidth() const noexcept {
    // The widest line plus both margins and the caret, capped at widestKept and rounded up to a
    // whole pixel.
    return std::ceil(std::min(m_widest + 2 * margin + caretWidth, widestKept));
}

double TextView::lastScrollX() const noexcept {
    return std::max(0.0, contentWidth() - m_width);
}

void TextView::clampScroll() {
    m_firstLine = std::min(m_firstLine, lastFirstLine());
    // Keeps the first line no later than the last full screen and x within the content.
    m_scrollX = std::clamp(m_scrollX, 0.0, lastScrollX());
}

ScrollRanges TextView::scrollRanges() const {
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

// Only grows the range. A shrink waits for painted(), after the edited widest line has been
// measured again. A width past widestKept is stored capped, and its line is still recorded.
TextChange TextView::widenTo(double width, std::size_t line) {
    TextChange change;
    if (width > m_widest) {
        m_widest = std::min(width, widestKept);
        m_widestLine = line;
        m_widestEdited = false;
        change.scrollRanges = true;
    }
    return change;
}

TextChange TextView::finish(TextChange change) {
    // Steps that moved text, selection or view lack a caret position unless they set one, so it is
    // added here.
    if (!change.caret && (change.text || change.selection || change.view)) {
        change.caret = caretRect();
    }
    return change;
}

TextChange TextView::scrollTo(std::size_t firstLine, double x) {
    return finish(moveView(firstLine, x));
}

TextChange TextView::scrollBy(std::ptrdiff_t lines, double pixels) {
    return finish(moveViewBy(lines, pixels));
}

TextChange TextView::moveView(std::size_t firstLine, double x) {
    const std::size_t first = m_firstLine;
    const double scrolled = m_scrollX;
    m_firstLine = firstLine;
    // Infinity needs no case: clampScroll stops it at 0 or lastScrollX.
    m_scrollX = std::isnan(x) ? 0 : x; // an endless step goes as far as there is
    clampScroll();
    TextChange change;
    // Every row moves when the view does, hence the full repaint.
    if (first != m_firstLine || scrolled != m_scrollX) {
        change.view = true;
        change.repaint = TextChange::Repaint::All;
    }
    return change;
}

TextChange TextView::moveViewBy(std::ptrdiff_t lines, double pixels) {
    const auto first = static_cast<std::ptrdiff_t>(std::min<std::size_t>(m_firstLine, PTRDIFF_MAX / 2));
    const std::ptrdiff_t target = lines < 0 ? std::max<std::ptrdiff_t>(0, first + lines)
                                            : first + std::min<std::ptrdiff_t>(lines, PTRDIFF_MAX / 2);
    return moveView(static_cast<std::size_t>(target), m_scrollX + pixels);
}

// The layout's box of the character at offset. At the end of a line or of the text, where no
// character follows within the line, it is a space-wide box at the caret's x. The width is at
// least 1, so the box is never empty.
ViewRect TextView::characterRect(std::size_t offset) {
    const TextStore& text = store();
    offset = std::min(offset, text.size());
    const std::size_t line = text.lineOf(offset);
    const double originX = margin - m_scrollX;
    const std::size_t next = m_editor.nextCharacter(offset);
    const Row row = rowOf(line);
    if (next > offset && next <= text.lineEnd(line)) {
        const LineLayout::Band box = m_layout->box(text, line, offset, next);
        return {originX + box.left, row.top, std::max(1.0, box.right - box.left), row.height};
    }
    const double x = originX + m_layout->xOf(text, line, offset);
    return {x, row.top, std::max(1.0, m_metrics->spaceWidth()), row.height};
}

// Cached in m_caretPlace and computed again when the position, revision, font count, first line or
// scroll changes. It includes the preedit's cursor offset; resize() and setPreedit() drop the
// cache themselves.
ViewRect TextView::caretRect() {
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

// The caret's box at any position, without the preedit's offset and not cached.
ViewRect TextView::caretRect(std::size_t position) {
    const TextStore& text = store();
    position = std::min(position, text.size());
    const std::size_t line = text.lineOf(position);
    const Row row = rowOf(line);
    return {margin - m_scrollX + m_layout->xOf(text, line, position), row.top, caretWidth, row.height};
}

std::size_t TextView::offsetAt(double x, double y) {
    const TextStore& text = store();
    const std::size_t atLine = lineAtY(y);
    // The layout works in line coordinates, so the margin and scroll come off first; lineAtY keeps
    // y within the text's lines.
    const double along = x - (margin - m_scrollX);
    return m_layout->offsetAt(text, atLine, along);
}

// Scrolls by the least amount that shows the caret's line whole and its x within the width less
// both margins and the caret. Example: width 300, margin 4 and caret 2 leave room 290; a caret at
// x 500 with scroll 0 scrolls to ceil(210) = 210.
TextChange TextView::ensureCaretVisible() {
    const TextStore& text = store();
    const std::size_t line = text.lineOf(m_editor.position());
    std::size_t first = m_firstLine;
    if (line < first) {
        first = line;
    } else if (line - first >= rows().size() || [&] {
                   const Row row = rowOf(line);
                   return row.top + row.height > m_height - margin;
               }()) {
        // max keeps the view where it is when it already shows the line lower down.
        first = std::max(first, firstShowing(line));
    }
    const double x = m_layout->xOf(text, line, m_editor.position()) + preeditCaretX();
    // The caret's line may be wider than any measured yet; contentWidth() adds the caret itself.
    TextChange change = widenTo(x, line);
    const double width = m_width - 2 * margin - caretWidth;
    double scrolled = m_scrollX;
    if (x < scrolled) {
        // Whole pixels: floor when scrolling left, ceil when scrolling right.
        scrolled = std::floor(x);
    } else if (x > scrolled + width) {
        scrolled = std::ceil(x - width);
    }
    change |= moveView(first, scrolled);
    const Row row = rowOf(line);
    const ViewRect caret{margin - m_scrollX + x, row.top, caretWidth, row.height};
    // Stores the rectangle just worked out, so caretRect() need not lay the line out again.
    m_caretPlace = CaretPlace{m_editor.position(), revision(), m_fonts, m_firstLine, m_scrollX, caret};
    change.caret = caret;
    return change;
}

// The caret ------------------------------------------------------------------------------------------------

TextChange TextView::moveCaret(std::size_t position, CaretMove move, GoalRule goal) {
    TextChange change;
    const bool hadSelection = m_editor.hasSelection();
    const std::size_t anchor = m_editor.anchor();
    const std::size_t caret = m_editor.position();
    // Taken before the move, so the toolkit knows where the old caret was drawn.
    change.caretBefore = caretRect();
    m_editor.setCaret(position, move);
    // Line moves pass Keep, so a run of them aims at one x across short lines; other moves forget
    // it by setting −1.
    if (goal == GoalRule::Forget) {
        m_goalX = -1;
    }
    change.selection = anchor != m_editor.anchor() || caret != m_editor.position();
    change.selectionMade = move == CaretMove::Select && m_editor.hasSelection();
    if (hadSelection || m_editor.hasSelection()) {
        // The lines whose bands differ between the old selection, anchor to caret, and the new
        // one.
        change.bandLines = bandLinesOf(anchor, caret);
    }
    // Even a caret that stays shows again at once, as after any key.
    change.repaint =
        hadSelection || m_editor.hasSelection() ? TextChange::Repaint::All : TextChange::Repaint::Caret;
    change |= ensureCaretVisible();
    return change;
}

TextChange TextView::moveByLines(std::ptrdiff_t lines, CaretMove move) {
    // The layout gets m_goalX as the x to aim for, and the move keeps it.
    return moveCaret(m_layout->offsetLinesAway(store(), m_editor.position(), lines, m_goalX), move,
                     GoalRule::Keep);
}

TextChange TextView::select(std::size_t anchor, std::size_t position) {
    TextChange change = setSelection(anchor, position);
    change |= ensureCaretVisible();
    return change;
}

// Changes the selection without scrolling to it.
TextChange TextView::selectKeepingView(std::size_t anchor, std::size_t position) {
    return finish(setSelection(anchor, position));
}

// Does not scroll and fills in no caret; its callers do that.
TextChange TextView::setSelection(std::size_t anchor, std::size_t position) {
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
TextChange::Lines TextView::bandLinesOf(std::size_t anchor, std::size_t position) const noexcept {
    const std::size_t oldStart = std::min(anchor, position);
    const std::size_t oldEnd = std::max(anchor, position);
    const std::size_t start = m_editor.selectionStart();
    const std::size_t end = m_editor.selectionEnd();
    std::size_t from = 0;
    std::size_t to = 0;
    // Example: an empty old selection at 3 and a new one of 8–12 give 8–12; 5–9 and then 20–25,
    // being apart, give 5–25.
    if (oldStart == oldEnd || start == end || oldEnd < start || end < oldStart) {
        // Apart (or one empty): both whole.
        from = oldStart == oldEnd ? start : start == end ? oldStart : std::min(oldStart, start);
        to = oldStart == oldEnd ? end : start == end ? oldEnd : std::max(oldEnd, end);
    } else {
        // Overlapping selections differ on the start side unless the starts match, and on the end
        // side unless the ends match. Example: 10–30 then 10–40 gives 30–40; 5–30 then 10–30 gives
        // 5–10. Identical ones give `to` below `from`, so only one line.
        from = oldStart != start ? std::min(oldStart, start) : std::min(oldEnd, end);
        to = oldEnd != end ? std::max(oldEnd, end) : std::max(oldStart, start);
    }
    const TextStore& text = store();
    const std::size_t first = text.lineOf(from);
    // A band that ends at a line's start ends with the line break before it.
    return {first, to > from ? std::max(first, text.lineOf(to - 1)) : first};
}

TextChange TextView::selectAll() {
    TextChange change = setSelection(0, store().size());
    // Set only when there was text to select.
    change.selectionMade = m_editor.hasSelection();
    return change;
}

TextChange TextView::selectLineAt(std::size_t offset) {
    // The line with its break.
    const TextStore& text = store();
    const std::size_t line = text.lineOf(offset);
    // The last line has no break, so its selection ends at the text's end.
    const std::size_t end = line + 1 < text.lineCount() ? text.lineStart(line + 1) : text.size();
    TextChange change = setSelection(text.lineStart(line), end);
    change |= ensureCaretVisible();
    change.selectionMade = m_editor.hasSelection();
    return change;
}

// Editing --------------------------------------------------------------------------------------------------

bool TextView::typedAscii(std::size_t at, std::size_t removed, std::size_t inserted) const {
    // Printable ASCII put between two characters brings no face and takes none: the line keeps its height.
    const TextStore& text = store();
    // Only a pure insertion of 1 to typedBytes bytes qualifies. Its bytes are read from the store
    // after the edit; the byte after it must not be a UTF-8 continuation byte (10xxxxxx), as one
    // would mean the insertion split a character. Example: "ab" before 0xA9 gives false.
    if (removed != 0 || inserted == 0 || inserted > typedBytes) {
        return false;
    }
    std::string scratch;
    const std::string_view bytes = text.bytes(at, at + inserted, scratch);
    const bool printable =
        std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; });
    const std::size_t after = at + inserted;
    return printable &&
           (after >= text.size() || (static_cast<unsigned char>(text.at(after)) & 0xC0u) != 0x80u);
}

// Runs after every change to the text (edit, removeTo, undo, redo). The layout and the UTF-16
// index hear of the change first, because every step below reads the new text through them.
TextChange TextView::afterEdit() {
    const TextEditor::Change& edit = m_editor.lastChange();
    m_layout->edited(store(), edit.at, edit.removed, edit.inserted);
    m_units.edited(store(), edit.at, edit.removed, edit.inserted);
    // The line the horizontal range came from moves with the lines; edited, or taken away, it is measured
    // again (as the line that holds the edit now) when it is next painted.
    const TextStore& text = store();
    const std::size_t editedLine = text.lineOf(edit.at);
    const auto delta =
        static_cast<std::ptrdiff_t>(text.lineCount()) - static_cast<std::ptrdiff_t>(m_lineCount);
    const auto lastBefore = static_cast<std::ptrdiff_t>(text.lineOf(edit.at + edit.inserted)) - delta;
    // A widest line inside the edited lines is marked for measuring at the next paint; one after
    // them only moves by delta.
    if (m_widestLine >= editedLine) {
        if (static_cast<std::ptrdiff_t>(m_widestLine) <= lastBefore) {
            m_widestLine = editedLine;
            m_widestEdited = true;
        } else {
            m_widestLine = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_widestLine) + delta);
        }
    }
    // A short printable insertion adds no line, as CR and LF lie below 0x20, so the cached heights
    // keep their line numbers.
    if (!typedAscii(edit.at, edit.removed, edit.inserted)) {
        moveMeasured(editedLine, lastBefore, delta);
    }
    m_lineCount = text.lineCount();
    m_goalX = -1;
    const std::size_t first = m_firstLine;
    const double x = m_scrollX;
    clampScroll();
    TextChange change;
    change.text = change.selection = change.scrollRanges = true;
    change.view = first != m_firstLine || x != m_scrollX;
    change.repaint = TextChange::Repaint::All;
    change |= ensureCaretVisible();
    return change;
}

TextChange TextView::edit(std::string_view text, EditKind kind, Requester by) {
    // A user's edit on a read-only view does nothing, while other requesters may still edit it.
    if ((m_rules.readOnly && by == Requester::User) || (text.empty() && !m_editor.hasSelection())) {
        return {}; // an edit that changes nothing is no change
    }
    const std::size_t at = m_editor.selectionStart();
    const std::size_t removed = m_editor.selectionEnd() - at;
    // The removed text is copied only when m_recordRemoved asks for it, and is read before the
    // insert takes it away.
    std::string removedText = m_recordRemoved && removed > 0 ? m_editor.selectedText() : std::string();
    m_editor.insert(text, kind);
    TextChange change = afterEdit();
    change.edited = true;
    change.editAt = at;
    change.editRemovedLength = removed;
    change.editInserted = text.size();
    change.editRemoved = std::move(removedText);
    return change;
}

TextChange TextView::removeTo(std::size_t to) {
    if (m_rules.readOnly) {
        return {};
    }
    // With a selection, deleting removes the selection instead of reaching further.
    if (m_editor.hasSelection()) {
        return edit({}, EditKind::Other);
    }
    const std::size_t position = m_editor.position();
    // `to` moves back onto a character boundary; if that lands on the caret, nothing is removed.
    to = m_editor.boundaryAtOrBefore(to);
    if (to == position) {
        return {};
    }
    // Taken without selecting it first, so that an undo puts the caret back where it was.
    const std::size_t at = std::min(position, to);
    const std::size_t removed = std::max(position, to) - at;
    std::string scratch;
    std::string removedText =
        m_recordRemoved ? std::string(store().bytes(at, at + removed, scratch)) : std::string();
    m_editor.removeTo(to);
    TextChange change = afterEdit();
    change.edited = true;
    change.editAt = at;
    change.editRemovedLength = removed;
    change.editRemoved = std::move(removedText);
    return change;
}

TextChange TextView::type(std::string_view text, EditKind kind) {
    return finish(edit(text, kind));
}

TextChange TextView::replace(std::size_t from, std::size_t to, std::string_view text, Requester by) {
    if (m_rules.readOnly && by == Requester::User) {
        return {};
    }
    // Selection and edit fold into one change, so caretBefore is the caret from before the
    // selection moved.
    TextChange change = setSelection(from, to);
    change |= edit(text, EditKind::Other, by);
    return finish(change);
}

TextChange TextView::run(TextCommand command) {
    return finish(runCommand(command));
}

TextChange TextView::runCommand(TextCommand command) {
    const TextEditor& e = m_editor;
    const std::size_t at = e.position();
    const auto page = static_cast<std::ptrdiff_t>(pageLines());
    // Moves the view by a page and the caret by the same number of lines. Example: a page of 20
    // moves both down 20 lines.
    const auto pageMove = [&](std::ptrdiff_t lines, CaretMove move) {
        // The view moves by a page, and the caret with it.
        TextChange change = moveViewBy(lines, 0);
        change |= moveByLines(lines, move);
        return change;
    };
    const auto request = [](TextChange::Request what) {
        TextChange change;
        change.request = what;
        return change;
    };
    using C = TextCommand;
    // The moves come in pairs, each Select form right after its own.
    static_assert(static_cast<int>(C::SelectNextCharacter) == 1 && static_cast<int>(C::SelectAll) % 2 == 0);
    // Select forms have odd values below SelectAll, as the assert checks. Plain Next and Previous
    // Character with a selection collapse it to its edge instead of stepping.
    const CaretMove move =
        command < C::SelectAll && static_cast<int>(command) % 2 == 1 ? CaretMove::Select : CaretMove::Jump;
    switch (command) {
    case C::NextCharacter:
        return moveCaret(e.hasSelection() ? e.selectionEnd() : e.nextCharacter(at), move);
    case C::SelectNextCharacter:
        return moveCaret(e.nextCharacter(at), move);
    case C::PreviousCharacter:
        return moveCaret(e.hasSelection() ? e.selectionStart() : e.previousCharacter(at), move);
    case C::SelectPreviousCharacter:
        return moveCaret(e.previousCharacter(at), move);
    case C::NextWord:
    case C::SelectNextWord:
        return moveCaret(e.nextWord(at), move);
    case C::PreviousWord:
    case C::SelectPreviousWord:
        return moveCaret(e.previousWord(at), move);
    case C::NextLine:
    case C::SelectNextLine:
        return moveByLines(1, move);
    case C::PreviousLine:
    case C::SelectPreviousLine:
        return moveByLines(-1, move);
    case C::NextPage:
    case C::SelectNextPage:
        return pageMove(page, move);
    case C::PreviousPage:
    case C::SelectPreviousPage:
        return pageMove(-page, move);
    case C::LineStart:
    case C::SelectLineStart:
        return moveCaret(e.lineStartOf(at), move);
    case C::LineEnd:
    case C::SelectLineEnd:
        return moveCaret(e.lineEndOf(at), move);
    case C::DocumentStart:
    case C::SelectDocumentStart:
        return moveCaret(0, move);
    case C::DocumentEnd:
    case C::SelectDocumentEnd:
        return moveCaret(store().size(), move);
    case C::SelectAll:
        return selectAll();
    case C::DeleteNextCharacter:
        return removeTo(e.nextCharacter(at));
    case C::DeletePreviousCharacter:
        return removeTo(e.previousCharacter(at));
    case C::DeleteNextWord:
        return removeTo(e.nextWord(at));
    case C::DeletePreviousWord:
        return removeTo(e.previousWord(at));
    case C::DeleteToLineEnd:
        return removeTo(e.lineEndOf(at));
    case C::DeleteSelection:
        return edit({}, EditKind::Other);
    case C::InsertLineBreak:
        return edit(lineBreakToType(), EditKind::Other);
    case C::InsertTab:
        // A tab is typed only when the rules want tabs; otherwise the toolkit is asked to move
        // focus on.
        return m_rules.wantTabs ? edit("\t", EditKind::Typing) : request(TextChange::Request::FocusNext);
    case C::Undo:
    case C::Redo:
        // Undo and redo change the text, so they need afterEdit; they set no edit fields, so
        // edited stays false.
        if (!m_rules.readOnly && (command == C::Undo ? m_editor.undo() : m_editor.redo())) {
            return afterEdit();
        }
        return {};
    case C::Copy:
    case C::Cut: {
        if (!e.hasSelection() || (command == C::Cut && m_rules.readOnly)) {
            return {};
        }
        TextChange change = request(TextChange::Request::Copy);
        // The text is taken before a cut removes it; the cut's change then carries the copy
        // request and the text.
        change.copied = e.selectedText();
        if (command == C::Cut) {
            TextChange removed = edit({}, EditKind::Other);
            removed.request = change.request;
            removed.copied = std::move(change.copied);
            return removed;
        }
        return change;
    }
    case C::Paste:
        return m_rules.readOnly ? TextChange{} : request(TextChange::Request::Paste);
    case C::FocusPrevious:
        return request(TextChange::Request::FocusPrevious);
    }
    return {};
}

// The mouse ------------------------------------------------------------------------------------------------

TextChange TextView::press(double x, double y, std::uint64_t time, Modifier modifier, int clicks) {
    return finish(pressAt(x, y, time, modifier, clicks));
}

TextChange TextView::pressAt(double x, double y, std::uint64_t time, Modifier modifier, int clicks) {
    // A press is the next click of a run when it falls within doubleClickTime and
    // doubleClickDistance of the last; time >= m_pressTime keeps an earlier time from wrapping the
    // unsigned difference. The toolkit's own click count wins when it is higher.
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
    // Only a single click starts a drag; after a double or triple click, moving the mouse does not
    // extend the selection.
    m_dragging = count == 1;
    if (count == 2) {
        const auto [from, to] = m_editor.wordAt(offset);
        // One step from the old selection to the word, so that what changed is told against the old one.
        TextChange change = select(from, to);
        change.selectionMade = m_editor.hasSelection();
        return change;
    }
    if (count == 3) {
        // Example: a third near press selects the line; a fourth starts over at a single click.
        return selectLineAt(offset);
    }
    return moveCaret(offset, modifier == Modifier::Shift ? CaretMove::Select : CaretMove::Jump);
}

TextChange TextView::drag(double x, double y) {
    if (!m_dragging) {
        return {};
    }
    return finish(moveCaret(offsetAt(x, y), CaretMove::Select));
}

TextChange TextView::release() {
    TextChange change;
    if (m_dragging) {
        m_dragging = false;
        change.selectionMade = m_editor.hasSelection();
    }
    return change;
}

TextChange TextView::pressMiddle(double x, double y) {
    if (m_rules.readOnly) {
        return {};
    }
    // Resets the click run, so the next left press counts as a first click.
    m_clicks = 0;
    // The caret moves to the press before the primary paste is requested, so the paste lands
    // there.
    TextChange change = moveCaret(offsetAt(x, y), CaretMove::Jump);
    change.request = TextChange::Request::PastePrimary;
    return change;
}

// The context menu -----------------------------------------------------------------------------------------

std::vector<TextView::MenuItem> TextView::contextMenu(bool clipboardHasText) const {
    const bool editable = !m_rules.readOnly;
    const bool selected = m_editor.hasSelection();
    const bool everything = m_editor.selectionStart() == 0 && m_editor.selectionEnd() == store().size();
    std::vector<MenuItem> items;
    // Items in menu order, with a nullopt item as a separator; Redo appears only when the rules
    // list it.
    items.push_back({TextCommand::Undo, editable && m_editor.canUndo()});
    if (m_rules.menuHasRedo) {
        items.push_back({TextCommand::Redo, editable && m_editor.canRedo()});
    }
    items.push_back({std::nullopt, false});
    items.push_back({TextCommand::Cut, editable && selected});
    items.push_back({TextCommand::Copy, selected});
    items.push_back({TextCommand::Paste, editable && clipboardHasText});
    items.push_back({TextCommand::DeleteSelection, editable && selected});
    items.push_back({std::nullopt, false});
    // AnyText enables Select All whenever there is text; the other rule greys it out once
    // everything is selected.
    items.push_back({TextCommand::SelectAll, m_rules.selectAll == TextViewRules::SelectAllRule::AnyText
                                                 ? store().size() > 0
                                                 : !everything});
    return items;
}

// Painting -------------------------------------------------------------------------------------------------

PaintList TextView::paint(const ViewRect& area) {
    PaintList list;
    const TextStore& text = store();
    const double lineHeight = m_metrics->lineHeight();
    list.lineHeight = lineHeight;
    list.active = m_focus == Focus::In;
    // An empty area gets only the line height and the focus flag.
    if (area.width <= 0 || area.height <= 0) {
        return list;
    }
    const double originX = margin - m_scrollX;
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
    // Skips the rows that end above the area's top.
    while (line - m_firstLine < shown.size() &&
           shown[line - m_firstLine].top + shown[line - m_firstLine].height <= area.y) {
        ++line;
    }
    if (line - m_firstLine == shown.size()) {
        const Row& last = shown.back();
        const double past = std::max(0.0, std::floor((area.y - last.top - last.height) / lineHeight));
        // Past the rows, counts font-height lines; the cap at lineCount keeps a huge y from
        // overflowing the conversion, and the loop below stops at the text's end anyway.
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
        // The selection meets the line when it starts at or before the line's end and ends after
        // its start, so a selection that begins at the line break still shows.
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
        // The widest painted line is passed on through list.widest for painted() to use.
        if (!painted.runs.empty()) {
            const double width = m_layout->width(text, line);
            if (width > list.widest) {
                list.widest = width;
                m_paintedWidestLine = line;
            }
        }
        // The edited widest line gets its new width when it is painted; painted() then decides
        // whether the range shrinks.
        if (m_widestEdited && line == m_widestLine) {
            m_remeasured = m_layout->width(text, line);
        }
    }
    return list;
}

TextChange TextView::painted(const PaintList& list) {
    TextChange change;
    // Only after the edited widest line has been measured again, the width becomes the largest of
    // its new width, the widest painted line and the store's longest line. Example: 800 cut to
    // 300, painted 500 and longest 450 give 500. The range can shrink here only.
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
    // Afterwards the range can still grow to what this paint found.
    change |= widenTo(list.widest, m_paintedWidestLine);
    return finish(change);
}

// Assistive tools ------------------------------------------------------------------------------------------

TextView::UnitSpan TextView::unitsOf(std::size_t from, std::size_t to) {
    return {unitsBefore(from), unitsBefore(to)};
}

// The unit goes back onto a character boundary; at or past the text's end, the result is an empty
// span at the end.
TextView::UnitSpan TextView::characterAtUnit(std::size_t units) {
    const std::size_t offset = m_editor.boundaryAtOrBefore(offsetOfUnit(units));
    if (offset >= store().size()) {
        const std::size_t end = unitCount();
        return {end, end};
    }
    return unitsOf(offset, m_editor.nextCharacter(offset));
}

TextView::UnitSpan TextView::wordAtUnit(std::size_t units) {
    const std::size_t offset = m_editor.boundaryAtOrBefore(offsetOfUnit(units));
    if (offset >= store().size()) {
        const std::size_t end = unitCount();
        return {end, end};
    }
    const auto [from, to] = m_editor.wordAt(offset);
    return unitsOf(from, to);
}

// Input methods --------------------------------------------------------------------------------------------

TextView::InputMethodWindow TextView::inputMethodWindow() {
    // The caret's line, cut to inputMethodReach bytes on each side and moved back onto character
    // boundaries. It is given as UTF-16 text, with the cursor and anchor counted from the window's
    // start; the anchor is clamped into the window.
    const TextStore& text = store();
    const std::size_t caret = m_editor.position();
    const std::size_t line = text.lineOf(caret);
    const std::size_t start = text.lineStart(line);
    const std::size_t end = text.lineEnd(line);
    InputMethodWindow window;
    window.from =
        caret - start > inputMethodReach ? m_editor.boundaryAtOrBefore(caret - inputMethodReach) : start;
    window.to = end - caret > inputMethodReach ? m_editor.boundaryAtOrBefore(caret + inputMethodReach) : end;
    window.text = utf16(window.from, window.to);
    const std::size_t base = unitsBefore(window.from);
    window.cursor = unitsBefore(caret) - base;
    window.anchor = unitsBefore(std::clamp(m_editor.anchor(), window.from, window.to)) - base;
    return window;
}

TextChange TextView::compose(const Composition& input) {
    TextChange change;
    // A read-only view takes no input, but still clears a preedit on show.
    if (m_rules.readOnly) {
        if (!m_preedit.empty()) {
            setPreedit({}, 0);
            change.repaint = TextChange::Repaint::All;
        }
        return finish(change);
    }
    const bool replacing = !input.commit.empty() || input.replacementLength > 0;
    if (replacing) {
        // A range is selected when the input method gives a nonzero start or length; otherwise the
        // commit replaces the current selection.
        if (input.replacementStart != 0 || input.replacementLength > 0) {
            // The selection goes first; then the units are of the window only, so that the input method
            // reaches no further than it was shown.
            if (m_editor.hasSelection()) {
                change |= edit({}, EditKind::Other);
            }
            const InputMethodWindow window = inputMethodWindow();
            const auto caret = static_cast<std::ptrdiff_t>(window.cursor);
            const auto last = static_cast<std::ptrdiff_t>(window.text.size());
            // replacementStart counts units from the caret, negative for units before it; the
            // range is clamped to the window. Example: cursor 10, start −3 and length 3 give units
            // 7–10.
            const std::ptrdiff_t from =
                std::clamp(caret + std::max(input.replacementStart, -caret), std::ptrdiff_t(0), last);
            const std::ptrdiff_t to =
                from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                           input.replacementLength, static_cast<std::size_t>(last - from)));
            const std::size_t base = unitsBefore(window.from);
            const std::size_t fromOffset =
                m_editor.boundaryAtOrBefore(offsetOfUnit(base + static_cast<std::size_t>(from)));
            const std::size_t toOffset =
                m_editor.boundaryAtOrBefore(offsetOfUnit(base + static_cast<std::size_t>(to)));
            change |= setSelection(std::clamp(fromOffset, window.from, window.to),
                                   std::clamp(toOffset, window.from, window.to));
        }
        // The commit takes the selection's place.
        change |= edit(input.commit, EditKind::Typing);
    } else if (m_editor.hasSelection() && input.preedit != m_preedit) {
        // So does a preedit.
        change |= edit({}, EditKind::Other);
    }
    // A new preedit or cursor shifts the text after the caret, so everything repaints and the
    // caret is scrolled into view.
    if (input.preedit != m_preedit || input.preeditCursor != m_preeditCursor) {
        setPreedit(input.preedit, input.preeditCursor);
        change.repaint = TextChange::Repaint::All;
        change |= ensureCaretVisible();
    }
    return finish(change);
}

// The preedit is shaped as one left-to-right run of its own; its cursor counts its UTF-16 units.
void TextView::setPreedit(std::string preedit, std::size_t cursor) {
    // The preedit is split into graphemes and shaped as one run. Each grapheme's width sits on its
    // first UTF-16 unit, with 0 on the rest, so adding the advances up to the cursor gives the
    // cursor's x.
    m_caretPlace.reset();
    m_preedit = std::move(preedit);
    m_preeditRun = {};
    m_preeditWidth = 0;
    m_preeditCursor = 0;
    if (m_preedit.empty()) {
        return;
    }
    std::u32string codes;
    std::vector<std::size_t> starts;
    grapheme::BreakState state;
    const char* p = m_preedit.data();
    const char* const end = p + m_preedit.size();
    while (p < end) {
        char32_t code = 0;
        const std::size_t length = utf8::decode(p, end, code);
        // A lone byte of 0x80 or more is invalid UTF-8 and breaks as invalidByte.
        const bool invalid = length == 1 && static_cast<unsigned char>(*p) >= 0x80;
        if (grapheme::breaksBefore(state, grapheme::propertyOf(invalid ? grapheme::invalidByte : code))) {
            starts.push_back(codes.size());
        }
        codes.push_back(code);
        p += length;
    }
    std::vector<double> widths(starts.size());
    m_metrics->shapeRun(codes, starts, RunDirection::LeftToRight, widths);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t stop = i + 1 < starts.size() ? starts[i + 1] : codes.size();
        for (std::size_t c = starts[i]; c < stop; ++c) {
            const std::size_t units = utf8::utf16Units(codes[c]);
            utf8::appendUtf16(m_preeditRun.text, codes[c]);
            m_preeditRun.advances.push_back(c == starts[i] ? widths[i] : 0);
            // The second unit of a surrogate pair gets an advance too, so advances stays as long
            // as the UTF-16 text.
            if (units == 2) {
                m_preeditRun.advances.push_back(0);
            }
        }
        m_preeditWidth += widths[i];
    }
    // The cursor is clamped to the run's units, which preeditCaretX relies on.
    m_preeditCursor = std::min(cursor, m_preeditRun.text.size());
}

double TextView::preeditCaretX() const noexcept {
    double x = 0;
    for (std::size_t i = 0; i < m_preeditCursor; ++i) {
        x += m_preeditRun.advances[i];
    }
    return x;
}

// The text right of the caret moves right by the preedit's width; a run or a band across the caret splits
// there (a run at the caret's character boundary: its characters before the caret stand left of it when it
// reads left to right, right of it when it reads right to left).
void TextView::layOutPreedit(PaintList::Line& line, double caretX, double left, double right) const {
    const double shift = m_preeditWidth;
    const std::size_t caret = m_editor.position();
    const auto widthOf = [](const LineLayout::Run& run, std::size_t from, std::size_t to) {
        double width = 0;
        for (std::size_t i = from; i < to; ++i) {
            width += run.advances[i];
        }
        return width;
    };
    std::vector<LineLayout::Run> runs;
    runs.reserve(line.runs.size() + 1);
    std::string scratch;
    for (LineLayout::Run& run : line.runs) {
        const double width = widthOf(run, 0, run.advances.size());
        // A run that does not hold the caret keeps its place, or shifts by the preedit's width
        // when it starts at or right of the caret.
        if (caret <= run.from || caret >= run.to || run.x + width <= caretX || run.x >= caretX) {
            if (run.x >= caretX && width > 0) {
                run.x += shift;
            }
            runs.push_back(std::move(run));
            continue;
        }
        // Units of the run before the caret.
        const std::string_view before = store().bytes(run.from, caret, scratch);
        // The run's text and advances are indexed by UTF-16 unit, so the bytes before the caret
        // are counted in units to cut both at the same place.
        std::size_t units = 0;
        for (const char* p = before.data(); p < before.data() + before.size();) {
            char32_t code = 0;
            p += utf8::decode(p, before.data() + before.size(), code);
            units += utf8::utf16Units(code);
        }
        units = std::min(units, run.text.size());
        LineLayout::Run first = run;
        first.to = caret;
        first.text.resize(units);
        first.advances.resize(units);
        LineLayout::Run second = std::move(run);
        second.from = caret;
        second.text.erase(0, units);
        second.advances.erase(second.advances.begin(),
                              second.advances.begin() + static_cast<std::ptrdiff_t>(units));
        // Left to right, as the runs come.
        if (first.direction == RunDirection::LeftToRight) {
            second.x = first.x + widthOf(first, 0, first.advances.size()) + shift;
            runs.push_back(std::move(first));
            runs.push_back(std::move(second));
        } else {
            // Right to left: the part after the caret takes the run's left edge, and the part
            // before it goes right, past the gap the preedit takes.
            second.x = first.x;
            first.x = second.x + widthOf(second, 0, second.advances.size()) + shift;
            runs.push_back(std::move(second));
            runs.push_back(std::move(first));
        }
    }
    // A part that a split or the move put wholly outside the area is not drawn.
    std::erase_if(runs, [&](const LineLayout::Run& run) {
        return run.x >= right || run.x + widthOf(run, 0, run.advances.size()) <= left;
    });
    line.runs = std::move(runs);
    std::vector<ViewRect> bands;
    for (ViewRect band : line.bands) {
        // A band across the caret splits: its left part ends at the caret and its right part moves
        // right by the preedit's width. Example: band 100–150, caret 120 and width 30 give 100–120
        // and 150–180. All bands are cut at the area's right edge.
        if (band.x >= caretX) {
            band.x += shift;
        } else if (band.x + band.width > caretX) {
            bands.push_back(ViewRect{band.x, band.y, std::min(caretX, right) - band.x, band.height});
            band.width -= caretX - band.x;
            band.x = caretX + shift;
        }
        band.width = std::min(band.width, right - band.x);
        if (band.width > 0) {
            bands.push_back(band);
        }
    }
    line.bands = std::move(bands);
    PaintList::Line::Preedit preedit{m_preeditRun, m_preeditWidth};
    // The preedit sits at the caret, with an empty byte range.
    preedit.run.from = preedit.run.to = caret;
    preedit.run.x = caretX;
    line.preedit = std::move(preedit);
}
