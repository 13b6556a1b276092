#include "text/TextView.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Widths beyond this are kept at it, so that a toolkit's int arithmetic never overflows.
constexpr double widestKept = double(INT_MAX / 2);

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

std::string_view commandName(TextCommand command) noexcept {
    return commandNames[static_cast<std::size_t>(command)];
}

TextViewRules TextViewRules::forLinux() {
    return TextViewRules{};
}

TextViewRules TextViewRules::forWindows() {
    // An edit field's: Enter types CR LF, its menu has no Redo and greys Select All once all is selected,
    // and its text counts CR LF as the two units it is.
    TextViewRules rules;
    rules.lineBreak = "\r\n";
    rules.menuHasRedo = false;
    rules.selectAll = SelectAllRule::NotAllSelected;
    rules.utf16Breaks = Utf16Index::Breaks::AsStored;
    rules.caretRule = CaretRule::TrailingEdge;
    return rules;
}

TextChange& TextChange::operator|=(const TextChange& later) {
    text |= later.text;
    selection |= later.selection;
    view |= later.view;
    scrollRanges |= later.scrollRanges;
    selectionMade |= later.selectionMade;
    newPage |= later.newPage;
    if (later.repaint > repaint) {
        repaint = later.repaint;
    }
    if (!caretBefore) {
        caretBefore = later.caretBefore;
    }
    if (later.request != Request::None) {
        request = later.request;
        copied = later.copied;
    }
    if (later.edited) {
        edited = true;
        editAt = later.editAt;
        editRemovedLength = later.editRemovedLength;
        editInserted = later.editInserted;
        editRemoved = later.editRemoved;
    }
    return *this;
}

TextView::TextView(const TextViewRules& rules, std::unique_ptr<FontMetrics> metrics)
    : m_rules(rules), m_metrics(std::move(metrics)),
      m_layout(std::make_unique<LineLayout>(*m_metrics, rules.caretRule)), m_units(rules.utf16Breaks) {}

// The text and the font ---------------------------------------------------------------------------------

TextChange TextView::setPage(PageBuffer page) {
    LineStarts found = LineScanner::scan(page.view());
    return setPage(std::move(page), std::move(found));
}

TextChange TextView::setPage(PageBuffer page, LineStarts found) {
    TextEditor editor(std::move(page), std::move(found)); // may throw: until here the old text stands
    // Measured before the text is taken; what the layout learns of the new text stays with it.
    m_layout->reset();
    const double widest = m_layout->width(editor.store(), editor.store().longestLine());
    m_pagesRevision += m_editor.revision() + 1;
    m_editor = std::move(editor);
    m_units.forget();
    m_goalX = -1;
    m_widest = 0;
    m_widestEdited = false;
    m_remeasured.reset();
    m_lineCount = store().lineCount();
    m_firstLine = 0;
    m_scrollX = 0;
    m_dragging = false;
    widenTo(widest, store().longestLine());
    TextChange change;
    change.text = change.selection = change.view = change.scrollRanges = change.newPage = true;
    change.repaint = TextChange::Repaint::All;
    return change;
}

TextChange TextView::setMetrics(std::unique_ptr<FontMetrics> metrics) {
    auto layout = std::make_unique<LineLayout>(*metrics, m_rules.caretRule);
    m_layout = std::move(layout);
    m_metrics = std::move(metrics);
    m_widest = 0;
    m_widestEdited = false;
    m_remeasured.reset();
    m_goalX = -1;
    TextChange change = widenTo(m_layout->width(store(), store().longestLine()), store().longestLine());
    const std::size_t first = m_firstLine;
    const double x = m_scrollX;
    clampScroll();
    change.view = first != m_firstLine || x != m_scrollX;
    change.scrollRanges = true;
    change.repaint = TextChange::Repaint::All;
    return change;
}

TextChange TextView::resize(double width, double height) {
    m_width = std::max(0.0, width);
    m_height = std::max(0.0, height);
    const std::size_t first = m_firstLine;
    const double x = m_scrollX;
    clampScroll();
    TextChange change;
    change.view = first != m_firstLine || x != m_scrollX;
    change.scrollRanges = true;
    change.repaint = TextChange::Repaint::All;
    return change;
}

TextChange TextView::setFocus(Focus focus) {
    TextChange change;
    if (focus != m_focus) {
        m_focus = focus;
        change.repaint = TextChange::Repaint::All;
    }
    return change;
}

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

std::size_t TextView::pageLines() const noexcept {
    const double rows = (m_height - 2 * margin) / m_metrics->lineHeight();
    return rows >= 1 ? static_cast<std::size_t>(rows) : 1;
}

std::size_t TextView::lastFirstLine() const noexcept {
    const std::size_t lines = store().lineCount();
    const std::size_t shown = pageLines();
    return lines > shown ? lines - shown : 0;
}

double TextView::contentWidth() const noexcept {
    return std::ceil(std::min(m_widest + 2 * margin + caretWidth, widestKept));
}

double TextView::lastScrollX() const noexcept {
    return std::max(0.0, contentWidth() - m_width);
}

void TextView::clampScroll() noexcept {
    m_firstLine = std::min(m_firstLine, lastFirstLine());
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

TextChange TextView::scrollTo(std::size_t firstLine, double x) {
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

TextChange TextView::scrollBy(std::ptrdiff_t lines, double pixels) {
    const auto first = static_cast<std::ptrdiff_t>(std::min<std::size_t>(m_firstLine, PTRDIFF_MAX / 2));
    const std::ptrdiff_t target = lines < 0 ? std::max<std::ptrdiff_t>(0, first + lines)
                                            : first + std::min<std::ptrdiff_t>(lines, PTRDIFF_MAX / 2);
    return scrollTo(static_cast<std::size_t>(target), m_scrollX + pixels);
}

double TextView::lineTop(std::size_t line) const noexcept {
    return margin + (static_cast<double>(line) - static_cast<double>(m_firstLine)) * m_metrics->lineHeight();
}

ViewRect TextView::characterRect(std::size_t offset) {
    const TextStore& text = store();
    offset = std::min(offset, text.size());
    const std::size_t line = text.lineOf(offset);
    const double originX = margin - m_scrollX;
    const std::size_t next = m_editor.nextCharacter(offset);
    if (next > offset && next <= text.lineEnd(line)) {
        const LineLayout::Band box = m_layout->box(text, line, offset, next);
        return {originX + box.left, lineTop(line), std::max(1.0, box.right - box.left),
                m_metrics->lineHeight()};
    }
    const double x = originX + m_layout->xOf(text, line, offset);
    return {x, lineTop(line), std::max(1.0, m_metrics->spaceWidth()), m_metrics->lineHeight()};
}

ViewRect TextView::caretRect(std::size_t position) {
    const TextStore& text = store();
    position = std::min(position, text.size());
    const std::size_t line = text.lineOf(position);
    return {margin - m_scrollX + m_layout->xOf(text, line, position), lineTop(line), caretWidth,
            m_metrics->lineHeight()};
}

std::size_t TextView::offsetAt(double x, double y) {
    const TextStore& text = store();
    const double row = std::floor((y - margin) / m_metrics->lineHeight());
    const double line = std::clamp(static_cast<double>(m_firstLine) + (std::isfinite(row) ? row : 0), 0.0,
                                   static_cast<double>(text.lineCount() - 1));
    const auto atLine = static_cast<std::size_t>(line);
    const double along = x - (margin - m_scrollX);
    return m_layout->offsetAt(text, atLine, along);
}

TextChange TextView::ensureCaretVisible() {
    const TextStore& text = store();
    const std::size_t line = text.lineOf(m_editor.position());
    std::size_t first = m_firstLine;
    const std::size_t shown = pageLines();
    if (line < first) {
        first = line;
    } else if (line >= first + shown) {
        first = line - shown + 1;
    }
    const double x = m_layout->xOf(text, line, m_editor.position());
    // The caret's line may be wider than any measured yet; contentWidth() adds the caret itself.
    TextChange change = widenTo(x, line);
    const double width = m_width - 2 * margin - caretWidth;
    double scrolled = m_scrollX;
    if (x < scrolled) {
        scrolled = std::floor(x);
    } else if (x > scrolled + width) {
        scrolled = std::ceil(x - width);
    }
    change |= scrollTo(first, scrolled);
    return change;
}

// The caret ------------------------------------------------------------------------------------------------

TextChange TextView::moveCaret(std::size_t position, CaretMove move, GoalRule goal) {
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
    // Even a caret that stays shows again at once, as after any key.
    change.repaint =
        hadSelection || m_editor.hasSelection() ? TextChange::Repaint::All : TextChange::Repaint::Caret;
    change |= ensureCaretVisible();
    return change;
}

TextChange TextView::moveByLines(std::ptrdiff_t lines, CaretMove move) {
    return moveCaret(m_layout->offsetLinesAway(store(), m_editor.position(), lines, m_goalX), move,
                     GoalRule::Keep);
}

TextChange TextView::select(std::size_t anchor, std::size_t position) {
    TextChange change = selectKeepingView(anchor, position);
    change |= ensureCaretVisible();
    return change;
}

TextChange TextView::selectKeepingView(std::size_t anchor, std::size_t position) {
    TextChange change;
    const std::size_t oldAnchor = m_editor.anchor();
    const std::size_t oldPosition = m_editor.position();
    m_editor.select(anchor, position);
    m_goalX = -1;
    change.selection = oldAnchor != m_editor.anchor() || oldPosition != m_editor.position();
    change.repaint = TextChange::Repaint::All;
    return change;
}

TextChange TextView::selectAll() {
    TextChange change = selectKeepingView(0, store().size());
    change.selectionMade = m_editor.hasSelection();
    return change;
}

TextChange TextView::selectLineAt(std::size_t offset) {
    // The line with its break.
    const TextStore& text = store();
    const std::size_t line = text.lineOf(offset);
    const std::size_t end = line + 1 < text.lineCount() ? text.lineStart(line + 1) : text.size();
    TextChange change = select(text.lineStart(line), end);
    change.selectionMade = m_editor.hasSelection();
    return change;
}

// Editing --------------------------------------------------------------------------------------------------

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
    if (m_widestLine >= editedLine) {
        if (static_cast<std::ptrdiff_t>(m_widestLine) <= lastBefore) {
            m_widestLine = editedLine;
            m_widestEdited = true;
        } else {
            m_widestLine = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_widestLine) + delta);
        }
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

TextChange TextView::edit(std::string_view text, EditKind kind) {
    if (m_rules.readOnly || (text.empty() && !m_editor.hasSelection())) {
        return {}; // an edit that changes nothing is no change
    }
    const std::size_t at = m_editor.selectionStart();
    const std::size_t removed = m_editor.selectionEnd() - at;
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
    if (m_editor.hasSelection()) {
        return edit({}, EditKind::Other);
    }
    const std::size_t position = m_editor.position();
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
    return edit(text, kind);
}

TextChange TextView::replace(std::size_t from, std::size_t to, std::string_view text) {
    TextChange change = selectKeepingView(from, to);
    change |= edit(text, EditKind::Other);
    return change;
}

TextChange TextView::run(TextCommand command) {
    const TextEditor& e = m_editor;
    const std::size_t at = e.position();
    const auto page = static_cast<std::ptrdiff_t>(pageLines());
    const auto pageMove = [&](std::ptrdiff_t lines, CaretMove move) {
        // The view moves by a page, and the caret with it.
        TextChange change = scrollBy(lines, 0);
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
        return m_rules.wantTabs ? edit("\t", EditKind::Typing) : request(TextChange::Request::FocusNext);
    case C::Undo:
    case C::Redo:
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

TextChange TextView::drag(double x, double y) {
    if (!m_dragging) {
        return {};
    }
    return moveCaret(offsetAt(x, y), CaretMove::Select);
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
    m_clicks = 0;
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
    const double firstRow = std::max(0.0, std::floor((area.y - margin) / lineHeight));
    const auto skipped = static_cast<std::size_t>(std::min(firstRow, double(text.lineCount())));
    for (std::size_t line = m_firstLine + skipped; line < text.lineCount(); ++line) {
        const double top = lineTop(line);
        if (top >= bottom) {
            break;
        }
        PaintList::Line& painted = list.lines.emplace_back();
        painted.line = line;
        painted.top = top;
        painted.runs = m_layout->runs(text, line, left, right);
        for (LineLayout::Run& run : painted.runs) {
            run.x += originX;
        }
        const std::size_t start = text.lineStart(line);
        const std::size_t end = text.lineEnd(line);
        if (showSelection && selectionStart <= end && selectionEnd > start) {
            for (const LineLayout::Band& band :
                 m_layout->bands(text, line, selectionStart, selectionEnd, left, right)) {
                // Cut at the area's edges: a long line's band would reach far past the view, beyond what a
                // toolkit's int coordinates hold.
                const double bandLeft = std::max(originX + band.left, area.x);
                const double bandRight = std::min(originX + band.right, area.x + area.width);
                if (bandRight > bandLeft) {
                    painted.bands.push_back(ViewRect{bandLeft, top, bandRight - bandLeft, lineHeight});
                }
            }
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
        if (m_widestEdited && line == m_widestLine) {
            m_remeasured = m_layout->width(text, line);
        }
    }
    return list;
}

TextChange TextView::painted(const PaintList& list) {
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
    change |= widenTo(list.widest, m_paintedWidestLine);
    return change;
}
