/*
 * Turns what reaches the text area (a new page, a font, a resize, typed text, named commands) into
 * changes of a TextEditor and of the view, and most of its methods answer with a TextChange that
 * tells the caller what to repaint, scroll or request. Edits go through edit() or removeTo() into
 * afterEdit(), which brings the LineLayout, the UTF-16 unit index, the widest-line record and the
 * measured lines into step with the text. Changes made in several steps are joined with |=, and
 * finish() adds the caret's rectangle where the text, selection or view changed. The rules per
 * platform choose the line break typed, the menu's items, the caret at a change of direction and
 * where words stop.
 */
#include "text/TextController.h"

#include <algorithm>

namespace {

// A typed edit this short is looked at for whether it can change its line's height.
constexpr std::size_t typedBytes = 16;

} // namespace

// The defaults of TextControllerRules are the rules used on Linux.
TextControllerRules TextControllerRules::forLinux() {
    return TextControllerRules{};
}

TextControllerRules TextControllerRules::forWindows() {
    // An edit field's: Enter types CR LF, its menu has no Redo and greys Select All once all is selected,
    // its text counts CR LF as the two units it is, and its words end only at blanks ("don't" and "12,5"
    // are one word each).
    TextControllerRules rules;
    rules.lineBreak = "\r\n";
    rules.menuHasRedo = false;
    rules.selectAll = SelectAllRule::NotAllSelected;
    rules.utf16Breaks = Utf16Index::Breaks::AsStored;
    rules.caretRule = CaretRule::TrailingEdge;
    rules.wordStops = WordStops::Blanks;
    return rules;
}

// Joins a later change into this one: flags add up, the higher repaint wins, and the later caret,
// request and edit replace earlier ones.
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
    if (later.repaint > repaint) {
        repaint = later.repaint;
    }
    // The earliest caretBefore stays, so the joined change still tells where the caret stood
    // before its first step.
    if (!caretBefore) {
        caretBefore = later.caretBefore;
    }
    if (later.caret) {
        caret = later.caret;
    }
    // The copied text travels with its request, so a later request replaces an earlier copy's text
    // too.
    if (later.request != Request::None) {
        request = later.request;
        copied = later.copied;
    }
    // Only the last edit's position and texts are kept; earlier edits in the same joined change
    // leave just edited set.
    if (later.edited) {
        edited = true;
        editAt = later.editAt;
        editRemovedLength = later.editRemovedLength;
        editInserted = later.editInserted;
        editRemoved = later.editRemoved;
    }
    return *this;
}

TextController::TextController(const TextControllerRules& rules, std::unique_ptr<FontMetrics> metrics)
    : m_rules(rules), m_metrics(std::move(metrics)),
      m_layout(std::make_unique<LineLayout>(*m_metrics, rules.caretRule)), m_units(rules.utf16Breaks) {
    m_editor.setWordStops(rules.wordStops);
}

TextChange TextController::finish(TextChange change) {
    // A caret already set is kept; otherwise it is measured only when the text, selection or view
    // changed, since nothing else moves it.
    if (!change.caret && (change.text || change.selection || change.view)) {
        change.caret = caretRect();
    }
    return change;
}

// The text and the font ------------------------------------------------------------------------------------

TextChange TextController::setPage(PageBuffer page) {
    // The whole page is scanned at once and may throw std::bad_alloc, before the old text is
    // touched.
    LineStarts found = LineScanner::scan(page.view());
    return setPage(std::move(page), std::move(found));
}

TextChange TextController::setPage(PageBuffer page, LineStarts found) {
    TextEditor editor(std::move(page), std::move(found)); // may throw: until here the old text stands
    editor.setWordStops(m_rules.wordStops);
    // Measured before the text is taken; what the layout learns of the new text stays with it.
    m_layout->reset();
    const double widest = m_layout->width(editor.store(), editor.store().longestLine());
    // Grows by the old editor's revisions and one more, so it rises with every page, even one
    // never edited.
    m_pagesRevision += m_editor.revision() + 1;
    m_editor = std::move(editor);
    m_units.forget();
    m_measured.clear();
    m_goalX = -1;
    m_widest = 0;
    m_widestEdited = false;
    m_remeasured.reset();
    m_lineCount = store().lineCount();
    m_firstLine = 0;
    m_scrollX = 0;
    m_dragging = false;
    setPreedit({}, 0);
    // m_widest was just zeroed, so the longest line by bytes, measured above, becomes the first
    // widest line.
    widenTo(widest, store().longestLine());
    TextChange change;
    change.text = change.selection = change.view = change.scrollRanges = change.newPage = true;
    change.repaint = TextChange::Repaint::All;
    return finish(change);
}

TextChange TextController::setMetrics(std::unique_ptr<FontMetrics> metrics) {
    auto layout = std::make_unique<LineLayout>(*metrics, m_rules.caretRule);
    // The old layout is replaced first, so it is destroyed while the old metrics it refers to
    // still exist.
    m_layout = std::move(layout);
    m_metrics = std::move(metrics);
    ++m_fonts;
    m_measured.clear();
    setPreedit(std::string(m_preedit), m_preeditCursor);
    m_widest = 0;
    m_widestEdited = false;
    m_remeasured.reset();
    m_goalX = -1;
    // The longest line by bytes is measured again with the new font as the starting widest line.
    TextChange change = widenTo(m_layout->width(store(), store().longestLine()), store().longestLine());
    const std::size_t first = m_firstLine;
    const double x = m_scrollX;
    clampScroll();
    // The view counts as changed only when clamping to the new sizes moved the scroll.
    change.view = first != m_firstLine || x != m_scrollX;
    change.scrollRanges = true;
    change.repaint = TextChange::Repaint::All;
    change.caret = caretRect();
    return change;
}

TextChange TextController::resize(double width, double height) {
    // Negative sizes count as zero.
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

TextChange TextController::setFocus(Focus focus) {
    TextChange change;
    // Only a real change of focus repaints, since the selection may show or hide with it.
    if (focus != m_focus) {
        m_focus = focus;
        change.repaint = TextChange::Repaint::All;
    }
    return change;
}

bool TextController::selectionShown() const noexcept {
    // Out of focus the selection shows only when the rules leave it visible.
    return m_focus != Focus::Out || !m_rules.hideSelection;
}

std::string_view TextController::lineBreakToType() const {
    // The text's own first break is typed again: "a\rb" has lineEnd(0) 1 and lineStart(1) 2, one
    // byte that is CR, giving "\r"; two bytes are CR LF. A single line takes the platform's break.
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

// Editing --------------------------------------------------------------------------------------------------

bool TextController::typedAscii(std::size_t at, std::size_t removed, std::size_t inserted) const {
    // Printable ASCII put between two characters brings no face and takes none: the line keeps its height.
    const TextStore& text = store();
    // Only a pure insertion of 1 to typedBytes bytes qualifies; removals and longer insertions are
    // measured again.
    if (removed != 0 || inserted == 0 || inserted > typedBytes) {
        return false;
    }
    std::string scratch;
    const std::string_view bytes = text.bytes(at, at + inserted, scratch);
    const bool printable =
        std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; });
    const std::size_t after = at + inserted;
    // The byte after the insertion must not be a UTF-8 continuation byte (10xxxxxx), or the
    // insertion would sit inside a multi-byte character.
    return printable &&
           (after >= text.size() || (static_cast<unsigned char>(text.at(after)) & 0xC0u) != 0x80u);
}

TextChange TextController::afterEdit() {
    const TextEditor::Change& edit = m_editor.lastChange();
    // Layout and unit index learn of the edit first, before anything asks them about positions in
    // the changed text.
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
    if (!typedAscii(edit.at, edit.removed, edit.inserted)) {
        // What was measured of lines editedLine to lastBefore is moved by the change in line
        // count; plain typing keeps every line's height and skips this.
        moveMeasured(editedLine, lastBefore, delta);
    }
    m_lineCount = text.lineCount();
    // A negative goal x makes the next vertical move start from the caret's own x.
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

TextChange TextController::edit(std::string_view text, EditKind kind, Requester by) {
    // Read-only text refuses only the user's edits; the program's still go through.
    if ((m_rules.readOnly && by == Requester::User) || (text.empty() && !m_editor.hasSelection())) {
        return {}; // an edit that changes nothing is no change
    }
    const std::size_t at = m_editor.selectionStart();
    const std::size_t removed = m_editor.selectionEnd() - at;
    // The selection's text is taken before insert() replaces it, and only when removed text is
    // being recorded.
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

TextChange TextController::removeTo(std::size_t to) {
    if (m_rules.readOnly) {
        return {};
    }
    if (m_editor.hasSelection()) {
        // A selection is removed whole, whatever the target.
        return edit({}, EditKind::Other);
    }
    const std::size_t position = m_editor.position();
    // The target is snapped to a character boundary, so a removal never splits a character.
    to = m_editor.boundaryAtOrBefore(to);
    if (to == position) {
        return {};
    }
    // Taken without selecting it first, so that an undo puts the caret back where it was.
    const std::size_t at = std::min(position, to);
    const std::size_t removed = std::max(position, to) - at;
    std::string scratch;
    // The bytes are read before removeTo() takes them from the store.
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

TextChange TextController::type(std::string_view text, EditKind kind) {
    return finish(edit(text, kind));
}

TextChange TextController::replace(std::size_t from, std::size_t to, std::string_view text, Requester by) {
    // Checked before the selection moves, so a refused user edit leaves the selection as it was.
    if (m_rules.readOnly && by == Requester::User) {
        return {};
    }
    TextChange change = setSelection(from, to);
    change |= edit(text, EditKind::Other, by);
    return finish(change);
}

// Commands -------------------------------------------------------------------------------------------------

TextChange TextController::run(TextCommand command) {
    return finish(runCommand(command));
}

TextChange TextController::runCommand(TextCommand command) {
    const TextEditor& e = m_editor;
    const std::size_t at = e.position();
    const auto page = static_cast<std::ptrdiff_t>(pageLines());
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
    // The Select forms are the odd values below SelectAll: SelectNextWord is 5, so it selects, and
    // NextWord, 4, jumps.
    const CaretMove move =
        command < C::SelectAll && static_cast<int>(command) % 2 == 1 ? CaretMove::Select : CaretMove::Jump;
    switch (command) {
    case C::NextCharacter:
        // With a selection, NextCharacter collapses to the selection's end instead of stepping
        // past the caret; PreviousCharacter below does the same at its start.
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
        // Undo and redo report whether they changed anything; only then is the layout brought up
        // to date.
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
            // The removal's change carries the copy request and its text, so both reach the caller
            // in one change.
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

// The context menu -----------------------------------------------------------------------------------------

std::vector<TextController::MenuItem> TextController::contextMenu(bool clipboardHasText) const {
    const bool editable = !m_rules.readOnly;
    const bool selected = m_editor.hasSelection();
    const bool everything = m_editor.selectionStart() == 0 && m_editor.selectionEnd() == store().size();
    std::vector<MenuItem> items;
    items.push_back({TextCommand::Undo, editable && m_editor.canUndo()});
    if (m_rules.menuHasRedo) {
        items.push_back({TextCommand::Redo, editable && m_editor.canRedo()});
    }
    // Entries without a command are always disabled.
    items.push_back({std::nullopt, false});
    items.push_back({TextCommand::Cut, editable && selected});
    items.push_back({TextCommand::Copy, selected});
    items.push_back({TextCommand::Paste, editable && clipboardHasText});
    items.push_back({TextCommand::DeleteSelection, editable && selected});
    items.push_back({std::nullopt, false});
    items.push_back({TextCommand::SelectAll, m_rules.selectAll == TextControllerRules::SelectAllRule::AnyText
                                                 ? store().size() > 0
                                                 : !everything});
    return items;
}

// Assistive tools ------------------------------------------------------------------------------------------

TextController::UnitSpan TextController::unitsOf(std::size_t from, std::size_t to) {
    return {unitsBefore(from), unitsBefore(to)};
}

TextController::UnitSpan TextController::characterAtUnit(std::size_t units) {
    // The unit's offset is snapped back to a character boundary; at or past the text's end the
    // span is empty at the unit count.
    const std::size_t offset = m_editor.boundaryAtOrBefore(offsetOfUnit(units));
    if (offset >= store().size()) {
        const std::size_t end = unitCount();
        return {end, end};
    }
    return unitsOf(offset, m_editor.nextCharacter(offset));
}

TextController::UnitSpan TextController::wordAtUnit(std::size_t units) {
    // Like characterAtUnit(), but the span is the word around the snapped offset, as wordAt()
    // finds it.
    const std::size_t offset = m_editor.boundaryAtOrBefore(offsetOfUnit(units));
    if (offset >= store().size()) {
        const std::size_t end = unitCount();
        return {end, end};
    }
    const auto [from, to] = m_editor.wordAt(offset);
    return unitsOf(from, to);
}
