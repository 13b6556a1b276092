/*
 * Links the editor to a platform input method. It offers a window of text around the caret,
 * counted in UTF-16 units, and applies the commits and replacements that come back. compose()
 * first clears any selection. It then maps the window-relative unit offsets back to
 * character-boundary byte offsets, replaces that range with the commit, and stores the new
 * preedit. setPreedit shapes the preedit into m_preeditRun, whose advances run one per UTF-16
 * unit; preeditCaretX and layOutPreedit read it to build the caret rectangle and the paint list.
 * setPreedit also drops the cached caret place.
 */
#include "text/TextController.h"

#include "text/GraphemeBreak.h"
#include "text/Utf8.h"

#include <algorithm>

TextController::InputMethodWindow TextController::inputMethodWindow() {
    const TextStore& text = store();
    const std::size_t caret = m_editor.position();
    const std::size_t line = text.lineOf(caret);
    const std::size_t start = text.lineStart(line);
    const std::size_t end = text.lineEnd(line);
    InputMethodWindow window;
    // The window is the caret's line, cut at a character boundary wherever the line extends more
    // than inputMethodReach beyond the caret on either side.
    window.from =
        caret - start > inputMethodReach ? m_editor.boundaryAtOrBefore(caret - inputMethodReach) : start;
    window.to = end - caret > inputMethodReach ? m_editor.boundaryAtOrBefore(caret + inputMethodReach) : end;
    window.text = utf16(window.from, window.to);
    // cursor and anchor are UTF-16 unit counts from the window's start. The anchor is clamped into
    // the window first, so a selection reaching outside it reports the window's edge.
    const std::size_t base = unitsBefore(window.from);
    window.cursor = unitsBefore(caret) - base;
    window.anchor = unitsBefore(std::clamp(m_editor.anchor(), window.from, window.to)) - base;
    return window;
}

TextChange TextController::compose(const Composition& input) {
    TextChange change;
    // A read-only text takes no commit; only a showing preedit is cleared.
    if (m_rules.readOnly) {
        if (!m_preedit.empty()) {
            setPreedit({}, 0);
            change.repaint = TextChange::Repaint::All;
        }
        return finish(change);
    }
    const bool replacing = !input.commit.empty() || input.replacementLength > 0;
    if (replacing) {
        if (input.replacementStart != 0 || input.replacementLength > 0) {
            // The selection goes first; then the units are of the window only, so that the input method
            // reaches no further than it was shown.
            if (m_editor.hasSelection()) {
                change |= edit({}, EditKind::Other);
            }
            const InputMethodWindow window = inputMethodWindow();
            const auto caret = static_cast<std::ptrdiff_t>(window.cursor);
            const auto last = static_cast<std::ptrdiff_t>(window.text.size());
            // replacementStart counts from the cursor and is cut at the window's start and end,
            // and the length is cut to what remains. Cursor 5, start -8 and length 4 in a 20-unit
            // window give from 0 and to 4.
            const std::ptrdiff_t from =
                std::clamp(caret + std::max(input.replacementStart, -caret), std::ptrdiff_t(0), last);
            const std::ptrdiff_t to =
                from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                           input.replacementLength, static_cast<std::size_t>(last - from)));
            const std::size_t base = unitsBefore(window.from);
            // Unit counts turn back into offsets and move back to a boundary, so the selection
            // never starts or ends inside a character.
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
    // A changed preedit or preedit cursor repaints everything and brings the caret, now including
    // the preedit offset, into view.
    if (input.preedit != m_preedit || input.preeditCursor != m_preeditCursor) {
        setPreedit(input.preedit, input.preeditCursor);
        change.repaint = TextChange::Repaint::All;
        change |= ensureCaretVisible();
    }
    return finish(change);
}

// The preedit is shaped as one left-to-right run of its own; its cursor counts its UTF-16 units.
void TextController::setPreedit(std::string preedit, std::size_t cursor) {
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
        // A one-byte decode of a byte at 0x80 or above is a malformed sequence, so it gets
        // grapheme::invalidByte's break property instead of the decoded code's.
        const bool invalid = length == 1 && static_cast<unsigned char>(*p) >= 0x80;
        if (grapheme::breaksBefore(state, grapheme::propertyOf(invalid ? grapheme::invalidByte : code))) {
            // starts holds the code index where each cluster begins; shapeRun fills in one width
            // per cluster.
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
            // A cluster's whole width goes on its first unit and 0 on the rest, with an extra 0
            // for a surrogate pair, so advances matches text unit by unit. A letter plus a
            // combining mark of width 8 gives 8, 0.
            m_preeditRun.advances.push_back(c == starts[i] ? widths[i] : 0);
            if (units == 2) {
                m_preeditRun.advances.push_back(0);
            }
        }
        m_preeditWidth += widths[i];
    }
    // The input method's cursor is clamped to the preedit's unit count.
    m_preeditCursor = std::min(cursor, m_preeditRun.text.size());
}

// Sums the advances of the units before the cursor, which are the widths of whole clusters.
double TextController::preeditCaretX() const noexcept {
    double x = 0;
    for (std::size_t i = 0; i < m_preeditCursor; ++i) {
        x += m_preeditRun.advances[i];
    }
    return x;
}

// The text right of the caret moves right by the preedit's width; a run or a band across the caret splits
// there (a run at the caret's character boundary: its characters before the caret stand left of it when it
// reads left to right, right of it when it reads right to left).
void TextController::layOutPreedit(PaintList::Line& line, double caretX, double left, double right) const {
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
        // A run is kept whole when the caret is not strictly inside its byte range or when its
        // drawn span does not straddle caretX. Such a run moves right by the preedit's width if it
        // starts at or right of caretX.
        if (caret <= run.from || caret >= run.to || run.x + width <= caretX || run.x >= caretX) {
            if (run.x >= caretX && width > 0) {
                run.x += shift;
            }
            runs.push_back(std::move(run));
            continue;
        }
        // Units of the run before the caret.
        const std::string_view before = store().bytes(run.from, caret, scratch);
        // The UTF-16 units of the run's bytes before the caret give the point at which to cut both
        // text and advances.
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
            second.x = first.x;
            // Read right to left, the part after the caret keeps the run's left edge, and the part
            // before it goes to its right, past the preedit's gap.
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
        if (band.x >= caretX) {
            band.x += shift;
        } else if (band.x + band.width > caretX) {
            // A band crossing caretX splits. The left piece ends at caretX, or at the area's right
            // edge, and the right piece resumes after the preedit. A band from 100 to 160 with
            // caretX 130 and shift 20 becomes 100 to 130 and 150 to 180.
            bands.push_back(ViewRect{band.x, band.y, std::min(caretX, right) - band.x, band.height});
            band.width -= caretX - band.x;
            band.x = caretX + shift;
        }
        // Every band is cut at the area's right edge, and pieces with no width left are dropped.
        band.width = std::min(band.width, right - band.x);
        if (band.width > 0) {
            bands.push_back(band);
        }
    }
    line.bands = std::move(bands);
    PaintList::Line::Preedit preedit{m_preeditRun, m_preeditWidth};
    // The preedit sits at the caret with an empty byte range.
    preedit.run.from = preedit.run.to = caret;
    preedit.run.x = caretX;
    line.preedit = std::move(preedit);
}
