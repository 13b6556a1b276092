// The text controller driven as a user and a platform would: commands, typed and pasted text, presses with
// their times, drags, scrolls, resizes, focus and font changes, over pages with every kind of line break,
// bytes that are no UTF-8 and lines longer than the layout's marks are apart. After each step the controller
// must agree with a plain string kept from what each edit reported and from what was typed: the text, the
// caret and anchor on character boundaries, the scroll offsets within their ranges, what the change said
// changed, a paint list inside the view and UTF-16 offsets as a naive count gives them. After each edit, near
// it and along the caret's line, the layout's x of characters against a layout made afresh, and the line
// numbers and UTF-16 offsets against the model's own count: what the edit moved must be where a fresh start
// puts it. At the end, undo goes back to the page and redo forward to the last text.
#include "text/GraphemeBreak.h"
#include "text/TextController.h"
#include "text/VisualLine.h"

#include "FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Bounds that keep one input quick: the page (a long line or two included), the steps, what one step types.
constexpr std::size_t maxPage = 12 * 1024;
constexpr std::size_t maxSteps = 48;
constexpr std::size_t maxTypedPieces = 6;
constexpr std::size_t longLine = 4096; // a line longer than this keeps the layout's marks
constexpr std::size_t xCheckEvery = 8; // edits between checks of the x against the line laid out whole
constexpr std::size_t longRun = 4100;  // past the layout's long-line mark
constexpr std::size_t maxFonts = 1;
// The longest caret's line whose every caret and box is checked after each step.
constexpr std::size_t checkedLine = 256;
// The view's largest size: every step paints all of it, so its area is most of an input's time, while its
// edges (a line cut at the bottom, a band at the right) are there at any size.
constexpr unsigned maxWidth = 240;
constexpr unsigned maxHeight = 160;
// What a band's right edge may be off by, from the sum of its left edge and its width.
constexpr double slack = 1e-6;

constexpr std::string_view pieces[] = {"a",
                                       "i",
                                       "w",
                                       " ",
                                       "\t",
                                       ",",
                                       ".",
                                       "_",
                                       "\n",
                                       "\r",
                                       "\r\n",
                                       "\xC3\xA9",
                                       "\xE2\x82\xAC",
                                       "\xF0\x9F\x98\x80",
                                       "\xFF",
                                       "\xC3",
                                       "\xA9",
                                       "\x80",
                                       "\xE2\x82",
                                       "\xF0\x9F",
                                       "\x01",
                                       "\xED\xA0\x80",
                                       "\xC0\xAF",
                                       "\xF4\x90\x80\x80",
                                       "\xD7\xA9", // Hebrew shin, right to left
                                       "\xD8\xA8", // Arabic beh, joining
                                       "\xD9\x90", // Arabic kasra, a mark
                                       "\xD9\xA3", // an Arabic-Indic digit
                                       "1",
                                       "(",
                                       ")",
                                       "\xE0\xA4\x95",  // Devanagari ka
                                       "\xE0\xA5\x8D",  // Devanagari virama
                                       "\xE2\x80\xAE",  // right-to-left override
                                       "\xE2\x80\xAC",  // pop directional formatting
                                       "\xE2\x81\xA7",  // left-to-right isolate
                                       "\xE2\x81\xA9"}; // pop directional isolate

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Widths that differ: 'i' half, a character past the first plane half again, control characters none.
class Metrics : public FontMetrics {
public:
    Metrics(double lineHeight, double width) : FontMetrics(lineHeight, width), m_width(width) {}
    double widest() const { return m_width * 1.5; }

    // Shaped in a run, Arabic letters next to each other join narrower and a virama takes no room of its
    // own, as a toolkit's shaping makes them: widths that depend on the neighbours.
    void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts, RunDirection direction,
                  std::span<double> advances) const override {
        FontMetrics::shapeRun(codes, starts, direction, advances);
        const auto arabic = [&](std::size_t i) {
            return i < starts.size() && codes[starts[i]] >= 0x0620 && codes[starts[i]] <= 0x064A;
        };
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (arabic(i) && ((i > 0 && arabic(i - 1)) || arabic(i + 1))) {
                advances[i] *= 0.75;
            }
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : codes.size();
            if (codes[end - 1] == 0x094D) {
                advances[i] /= 2;
            }
        }
    }

protected:
    double measure(char32_t code) const override {
        if (code == U'i') {
            return m_width / 2;
        }
        if (code >= 0x10000) {
            return m_width * 1.5;
        }
        return code < 0x20 ? 0 : m_width;
    }

private:
    double m_width;
};

std::unique_ptr<Metrics> metricsFrom(Input& in) {
    const std::uint8_t b = in.byte();
    // At least 4 pixels a line: a view of a pixel a line would paint hundreds of lines at every step.
    return std::make_unique<Metrics>(4 + b % 21, (b >> 5) * 3);
}

std::string textFrom(Input& in, std::size_t count, std::size_t limit, bool longRuns) {
    std::string text;
    for (std::size_t i = 0; i < count && text.size() < limit; ++i) {
        const std::uint8_t b = in.byte();
        if (longRuns && b >= 0xF4) {
            const std::string_view piece = pieces[in.byte() % std::size(pieces)];
            const std::size_t times = (longRun + in.byte() * 16u) / piece.size();
            for (std::size_t k = 0; k < times && text.size() < limit; ++k) {
                text += piece;
            }
        } else {
            text += pieces[b % std::size(pieces)];
        }
    }
    return text;
}

// The model's own reading of the text, written apart from the controller's.

// The length of the well-formed UTF-8 sequence at i, or 1.
FUZZ_UNGUIDED std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t* decoded = nullptr) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t code;
    char32_t least;
    if (decoded != nullptr) {
        *decoded = b < 0x80 ? b : grapheme::invalidByte;
    }
    if (b < 0x80) {
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, code = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, code = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, code = b & 0x07, least = 0x10000;
    } else {
        return 1;
    }
    if (i + length > s.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 1;
        }
        code = (code << 6) | (c & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 1;
    }
    if (decoded != nullptr) {
        *decoded = code;
    }
    return length;
}

// The text as plain bytes, with its characters found by walking each line from its start with the break
// rules (the controller finds them from a bounded look-back over the pieces of its store instead).
struct Model {
    std::string text;
    std::vector<std::size_t> boundaries;  // of characters as people see them; ascending, the end included
    std::vector<std::size_t> unitsBefore; // at each boundary
    std::vector<std::size_t> codePoints;  // where each code point starts (each invalid byte too), and the end
    std::vector<std::size_t> lineStarts;
    std::vector<std::size_t> lineEnds;

    FUZZ_UNGUIDED void recount(bool breakIsOneUnit) {
        for (std::vector<std::size_t>* list :
             {&boundaries, &unitsBefore, &codePoints, &lineStarts, &lineEnds}) {
            list->clear();
            list->reserve(text.size() + 1);
        }
        lineStarts.push_back(0);
        std::size_t units = 0;
        grapheme::BreakState state;
        for (std::size_t i = 0; i < text.size();) {
            codePoints.push_back(i);
            if (text[i] == '\r' || text[i] == '\n') {
                const std::size_t length = text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
                boundaries.push_back(i);
                unitsBefore.push_back(units);
                lineEnds.push_back(i);
                lineStarts.push_back(i + length);
                units += breakIsOneUnit ? 1 : length;
                i += length;
                state = {};
                continue;
            }
            char32_t code = 0;
            const std::size_t length = sequenceAt(text, i, &code);
            if (grapheme::breaksBefore(state, grapheme::propertyOf(code))) {
                boundaries.push_back(i);
                unitsBefore.push_back(units);
            }
            units += length == 4 ? 2 : 1;
            i += length;
        }
        boundaries.push_back(text.size());
        unitsBefore.push_back(units);
        codePoints.push_back(text.size());
        lineEnds.push_back(text.size());
    }
    bool isBoundary(std::size_t offset) const {
        return std::binary_search(boundaries.begin(), boundaries.end(), offset);
    }
    bool isCodePoint(std::size_t offset) const {
        return std::binary_search(codePoints.begin(), codePoints.end(), offset);
    }
    std::size_t unitsAt(std::size_t offset) const {
        return unitsBefore[static_cast<std::size_t>(
            std::lower_bound(boundaries.begin(), boundaries.end(), offset) - boundaries.begin())];
    }
    std::size_t nextBoundary(std::size_t offset) const {
        const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
        return after == boundaries.end() ? text.size() : *after;
    }
    std::size_t previousBoundary(std::size_t offset) const {
        const auto at = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
        return at == boundaries.begin() ? 0 : *(at - 1);
    }
    std::string_view firstBreak() const {
        if (lineStarts.size() < 2) {
            return {};
        }
        return std::string_view(text).substr(lineEnds[0], lineStarts[1] - lineEnds[0]);
    }
};

FUZZ_UNGUIDED std::u16string naiveUtf16(std::string_view bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequenceAt(bytes, i);
        if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            out += u'\uFFFD';
        } else {
            char32_t code = length == 1 ? static_cast<unsigned char>(bytes[i])
                                        : static_cast<unsigned char>(bytes[i]) & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            }
            if (code >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(code);
            }
        }
        i += length;
    }
    return out;
}

struct Before {
    std::size_t anchor;
    std::size_t position;
    std::size_t firstLine;
    double scrollX;
    ScrollRanges ranges;
};

FUZZ_UNGUIDED void checkPaint(TextController& view, const Model& model, double width, double height,
                              double widest) {
    const ViewRect area{0, 0, width, height};
    const PaintList list = view.paint(area);
    fuzzCheck(!list.caret || view.focused(), "the caret shows only with the focus");
    const std::size_t first = view.firstLine();
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
        const PaintList::Line& line = list.lines[i];
        fuzzCheck(line.line == first + i, "the lines in view follow from the first");
        fuzzCheck(line.line < model.lineStarts.size(), "a painted line is a line of the text");
        fuzzCheck(line.top == TextController::margin + double(i) * list.lineHeight,
                  "a line's top is its row's");
        fuzzCheck(line.top < height, "a painted line starts inside the view");
        const std::size_t start = model.lineStarts[line.line];
        const std::size_t end = model.lineEnds[line.line];
        std::vector<std::pair<std::size_t, std::size_t>> taken;
        double previousRight = -std::numeric_limits<double>::infinity();
        for (const LineLayout::Run& run : line.runs) {
            fuzzCheck(run.from >= start && run.from < run.to && run.to <= end, "a run lies in the line");
            fuzzCheck(model.isCodePoint(run.from) && model.isCodePoint(run.to), "a run is whole code points");
            double drawn = 0;
            for (const double advance : run.advances) {
                drawn += advance;
            }
            // A shaped run comes whole, and may begin far to the left of the view.
            fuzzCheck(run.x < width && (run.x > -widest - 1 || run.x + drawn >= -slack),
                      "a run reaches into the view");
            fuzzCheck(run.x >= previousRight - slack, "runs come left to right, one beside the other");
            previousRight = run.x + drawn;
            fuzzCheck(run.text ==
                          naiveUtf16(std::string_view(model.text).substr(run.from, run.to - run.from)),
                      "a run's text is its bytes as UTF-16");
            taken.emplace_back(run.from, run.to);
        }
        std::sort(taken.begin(), taken.end());
        for (std::size_t k = 1; k < taken.size(); ++k) {
            fuzzCheck(taken[k - 1].second <= taken[k].first, "no two runs draw the same bytes");
        }
        for (const ViewRect& band : line.bands) {
            fuzzCheck(band.x >= 0 && band.width > 0 && band.x + band.width <= width + slack,
                      "a band is inside the view");
            fuzzCheck(band.y == line.top && band.height == list.lineHeight, "a band is its line's height");
        }
    }
    if (list.caret) {
        const ViewRect& caret = *list.caret;
        fuzzCheck(caret.x + caret.width > 0 && caret.x < width, "the caret is inside the view");
        fuzzCheck(caret.y < height && caret.y + caret.height > 0, "the caret's line shows");
    }
    view.painted(list);
}

// A line laid out whole, afresh: one visual line from its start to its end, or one for each stretch between
// the places where the controller's layout starts afresh (where no place within reach let it cut the line); a
// line that needs no visual line by a fresh layout's plain walk, which only its own marks cut.
class WholeLine {
public:
    WholeLine(const TextStore& store, std::size_t line, std::string_view text, LineLayout& view,
              const TextMetrics& metrics, CaretRule rule)
        : m_store(store), m_line(line), m_fresh(metrics, rule) {
        if (!text::needsVisualLine(text)) {
            return;
        }
        const std::size_t start = store.lineStart(line);
        double x = 0;
        std::size_t from = start;
        const std::vector<std::size_t> cuts = view.cuts(store, line);
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to = i < cuts.size() ? start + cuts[i] : start + text.size();
            m_parts.push_back(std::make_unique<text::VisualLine>(store, from, to, x, metrics, rule));
            x = m_parts.back()->right();
            from = to;
        }
    }
    std::size_t line() const { return m_line; }
    double xOf(std::size_t offset) {
        return m_parts.empty() ? m_fresh.xOf(m_store, m_line, offset) : partAt(offset).xOf(offset);
    }
    LineLayout::Band box(std::size_t offset, std::size_t next) {
        return m_parts.empty() ? m_fresh.box(m_store, m_line, offset, next)
                               : partAt(offset).box(offset, next);
    }
    std::size_t offsetAt(double x) {
        if (m_parts.empty()) {
            return m_fresh.offsetAt(m_store, m_line, x);
        }
        std::size_t i = 0;
        while (i + 1 < m_parts.size() && m_parts[i + 1]->left() <= x) {
            ++i;
        }
        return m_parts[i]->offsetAt(x);
    }

private:
    const text::VisualLine& partAt(std::size_t offset) const {
        std::size_t i = 0;
        while (i + 1 < m_parts.size() && m_parts[i + 1]->from() <= offset) {
            ++i;
        }
        return *m_parts[i];
    }

    const TextStore& m_store;
    std::size_t m_line;
    LineLayout m_fresh;
    std::vector<std::unique_ptr<text::VisualLine>> m_parts;
};

// What an edit near `near` moved, checked at boundaries near it, at the caret and anchor, and along the
// caret's line (every KiB of a long line, and beside each place where its layout starts afresh): on a long
// line, the caret's x and what a press in the middle of a character finds, against the line laid out whole;
// the line against the model's lines, the UTF-16 units against its count.
FUZZ_UNGUIDED void checkMoved(TextController& view, const Model& model, std::size_t near, bool withX) {
    const TextStore& store = view.store();
    std::vector<std::size_t> samples;
    const auto add = [&](std::size_t offset) {
        const auto at = std::lower_bound(model.boundaries.begin(), model.boundaries.end(), offset);
        if (at != model.boundaries.end()) {
            samples.push_back(*at);
        }
    };
    for (const std::size_t d : {0, 5, 12}) {
        add(near >= d ? near - d : 0);
        add(near + d);
    }
    add(view.editor().position());
    add(view.editor().anchor());
    // The UTF-16 offsets at the edit and the caret: they keep marks of their own, a few KiB apart.
    const std::size_t unitSamples = samples.size();
    const auto lineOf = [&](std::size_t offset) {
        return static_cast<std::size_t>(
            std::upper_bound(model.lineStarts.begin(), model.lineStarts.end(), offset) -
            model.lineStarts.begin() - 1);
    };
    const std::size_t caretLine = lineOf(view.editor().position());
    const std::size_t caretStart = model.lineStarts[caretLine];
    if (withX && model.lineEnds[caretLine] - caretStart > longLine) {
        for (std::size_t mark = caretStart + 1024, n = 0; mark < model.lineEnds[caretLine] && n < 24;
             mark += 1024, ++n) {
            add(mark - 3);
            add(mark + 2);
        }
        for (const std::size_t cut : view.layout().cuts(store, caretLine)) {
            add(caretStart + cut - 1);
            add(caretStart + cut);
        }
    }
    const double originX = TextController::margin - view.scrollX();
    std::optional<WholeLine> whole;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t offset = samples[k];
        const std::size_t line = lineOf(offset);
        fuzzCheck(store.lineOf(offset) == line, "an offset's line is the model's");
        fuzzCheck(store.lineStart(line) == model.lineStarts[line] &&
                      store.lineEnd(line) == model.lineEnds[line],
                  "a line's start and end are the model's");
        // Only a long line keeps marks that an edit moves; a short one is laid out from its start each time.
        const std::size_t start = model.lineStarts[line];
        const std::size_t end = model.lineEnds[line];
        if (withX && end - start > longLine) {
            if (!whole || whole->line() != line) {
                whole.emplace(store, line, std::string_view(model.text).substr(start, end - start),
                              view.layout(), view.metrics(), view.rules().caretRule);
            }
            const double x = whole->xOf(offset);
            const double shown = view.caretRect(offset).x - originX;
            fuzzCheck(std::abs(shown - x) <= 1e-6 * (1 + std::abs(x)), "a caret's x is the whole line's");
            if (offset < end) {
                const LineLayout::Band box = whole->box(offset, model.nextBoundary(offset));
                const double middle = (box.left + box.right) / 2;
                if (box.right - box.left > 1e-3 * (1 + std::abs(middle))) {
                    fuzzCheck(view.layout().offsetAt(store, line, middle) == whole->offsetAt(middle),
                              "a press finds what it finds on the whole line");
                }
            }
        }
        if (k < unitSamples) {
            const std::size_t units = model.unitsAt(offset);
            fuzzCheck(view.unitsBefore(offset) == units,
                      "the units before an edited offset are the naive count");
            fuzzCheck(view.offsetOfUnit(units) == offset, "an edited unit's offset is the naive one");
        }
    }
}

class Session {
public:
    Session(Input& in, Model& model) : m_in(in), m_model(model) {
        const std::uint8_t flags = in.byte();
        TextControllerRules rules =
            flags & 1 ? TextControllerRules::forWindows() : TextControllerRules::forLinux();
        rules.wantTabs = flags & 2;
        rules.hideSelection = !(flags & 4);
        rules.readOnly = flags & 8;
        m_recordRemoved = flags & 16;
        auto metrics = metricsFrom(in);
        m_metricsWidest = metrics->widest();
        m_view.emplace(rules, std::move(metrics));
        m_view->recordRemovedText(m_recordRemoved);
        m_page = textFrom(in, in.byte(), maxPage, true);
        m_view->setPage(PageBuffer::copyOf(m_page));
        m_model.text = m_page;
        m_model.recount(rules.utf16Breaks == Utf16Index::Breaks::One);
        m_seen.insert(std::hash<std::string>{}(m_page));
        resize(in.word() % maxWidth, in.word() % maxHeight);
        check({}, before());
    }

    void run() {
        for (std::size_t step = 0; step < maxSteps && m_in.more(); ++step) {
            const Before was = before();
            m_expected.reset();
            m_expectedAt.reset();
            m_undoRedo = false;
            m_cut = false;
            const TextChange change = stepOnce();
            check(change, was);
        }
        checkMoved(*m_view, m_model, m_view->editor().position(), true);
        undoAndRedoAll();
    }

private:
    Before before() const {
        return {m_view->editor().anchor(), m_view->editor().position(), m_view->firstLine(),
                m_view->scrollX(), m_view->scrollRanges()};
    }

    void resize(double width, double height) {
        m_width = width;
        m_height = height;
        m_view->resize(width, height);
    }

    // An edit that types `text` over the selection, as the model expects it.
    void expectTyping(std::string_view text) {
        m_expected = std::string(text);
        m_expectedAt = m_view->editor().selectionStart();
        m_expectedRemoved = m_view->editor().selectionEnd() - *m_expectedAt;
    }

    TextChange stepOnce() {
        TextController& view = *m_view;
        const TextEditor& editor = view.editor();
        const unsigned op = m_in.byte() % 25;
        if (m_trace) {
            std::fprintf(stderr, "step: op %u, caret %zu, anchor %zu, text of %zu bytes\n", op,
                         editor.position(), editor.anchor(), m_model.text.size());
        }
        switch (op) {
        default: { // commands, the most of the steps
            const auto command = static_cast<TextCommand>(
                m_in.byte() % (static_cast<unsigned>(TextCommand::FocusPrevious) + 1));
            using C = TextCommand;
            switch (command) {
            case C::InsertLineBreak: {
                const std::string_view own = m_model.firstBreak();
                expectTyping(own.empty() ? view.rules().lineBreak : own);
                break;
            }
            case C::InsertTab:
                expectTyping("\t");
                break;
            case C::DeleteSelection:
            case C::Cut:
                expectTyping("");
                m_cut = command == C::Cut;
                break;
            case C::DeleteNextCharacter:
            case C::DeletePreviousCharacter:
                expectTyping("");
                if (!editor.hasSelection()) {
                    const std::size_t at = editor.position();
                    const std::size_t to = command == C::DeleteNextCharacter ? m_model.nextBoundary(at)
                                                                             : m_model.previousBoundary(at);
                    m_expectedAt = std::min(at, to);
                    m_expectedRemoved = std::max(at, to) - *m_expectedAt;
                }
                break;
            case C::DeleteNextWord:
            case C::DeletePreviousWord:
            case C::DeleteToLineEnd:
                m_expected = std::string();
                m_expectedAt.reset();
                break;
            case C::Undo:
            case C::Redo:
                m_undoRedo = true;
                break;
            default:
                break;
            }
            if (m_trace) {
                std::fprintf(stderr, "step: %s\n", std::string(commandName(command)).c_str());
            }
            const std::string copiedBefore = editor.selectedText();
            TextChange change = view.run(command);
            if (change.request == TextChange::Request::Copy) {
                fuzzCheck(change.copied == copiedBefore, "the clipboard gets the selected text");
            }
            return change;
        }
        case 1: {
            const std::string text = textFrom(m_in, 1 + m_in.byte() % maxTypedPieces, 64, false);
            expectTyping(text);
            return view.type(text);
        }
        case 2: {
            const std::string text = textFrom(m_in, m_in.byte() % maxTypedPieces, 64, false);
            expectTyping(text);
            return view.paste(text);
        }
        case 3: {
            const double x = double(m_in.word() % 800) - 40;
            const double y = double(m_in.word() % 600) - 40;
            m_time += m_in.byte() * 4u;
            const std::uint8_t how = m_in.byte();
            return view.press(x, y, m_time,
                              how & 1 ? TextController::Modifier::Shift : TextController::Modifier::None,
                              how & 2 ? 2 : 1);
        }
        case 4:
        case 5:
            return view.drag(double(m_in.word() % 900) - 100, double(m_in.word() % 700) - 100);
        case 6:
            return view.release();
        case 7:
            return view.pressMiddle(double(m_in.word() % 800), double(m_in.word() % 600));
        case 8:
            return view.scrollTo(m_in.word(), double(m_in.word()) - 1000);
        case 9:
            return view.scrollBy(static_cast<std::int8_t>(m_in.byte()),
                                 double(static_cast<std::int8_t>(m_in.byte())) * 3);
        case 10: {
            const double width = m_in.word() % maxWidth;
            const double height = m_in.word() % maxHeight;
            m_width = width;
            m_height = height;
            return view.resize(width, height);
        }
        case 11:
            return view.setFocus(static_cast<TextController::Focus>(m_in.byte() % 3));
        case 12: {
            const std::size_t size = m_model.text.size() + 2;
            const std::size_t anchor = m_in.word() % size;
            const std::size_t position = m_in.word() % size;
            return m_in.byte() & 1 ? view.select(anchor, position) : view.selectKeepingView(anchor, position);
        }
        case 13: {
            const std::size_t size = m_model.text.size() + 2;
            const std::size_t from = m_in.word() % size;
            const std::size_t to = m_in.word() % size;
            const std::string text = textFrom(m_in, m_in.byte() % maxTypedPieces, 64, false);
            m_expected = text;
            m_expectedAt.reset();
            return view.replace(from, to, text);
        }
        case 14:
            view.setReadOnly(!view.rules().readOnly);
            return {};
        case 15: {
            // A new font fills a width cache of its own, the dearest step here: one an input is enough.
            if (++m_fonts > maxFonts) {
                return {};
            }
            auto metrics = metricsFrom(m_in);
            m_metricsWidest = metrics->widest();
            return view.setMetrics(std::move(metrics));
        }
        case 16: {
            const ViewRect area{double(m_in.word() % 800) - 50, double(m_in.word() % 600) - 50,
                                double(m_in.word() % 800), double(m_in.word() % 600)};
            const PaintList list = view.paint(area);
            for (const PaintList::Line& line : list.lines) {
                fuzzCheck(line.top + list.lineHeight > area.y && line.top < area.y + area.height,
                          "a painted line meets the area");
                for (const ViewRect& band : line.bands) {
                    fuzzCheck(band.x >= area.x && band.x + band.width <= area.x + area.width + slack,
                              "a band is inside the area");
                }
            }
            return view.painted(list);
        }
        case 17:
            return view.ensureCaretVisible();
        case 18: {
            // An input method: a commit, a replacement around the caret (one edit: none while a selection
            // would make it two), and a preedit that stays until the next.
            TextController::Composition composition;
            composition.commit = textFrom(m_in, m_in.byte() % 2, 16, false);
            if (!editor.hasSelection() && (m_in.byte() & 1) != 0) {
                composition.replacementStart = static_cast<std::int8_t>(m_in.byte());
                composition.replacementLength = m_in.byte() % 8;
            }
            composition.preedit = textFrom(m_in, m_in.byte() % 2, 8, false);
            composition.preeditCursor = m_in.byte() % 12;
            if (composition.replacementStart != 0 || composition.replacementLength > 0) {
                m_expected = composition.commit;
                m_expectedAt.reset();
            } else {
                expectTyping(composition.commit);
            }
            return view.compose(composition);
        }
        }
    }

    FUZZ_UNGUIDED void check(const TextChange& change, const Before& was) {
        TextController& view = *m_view;
        const TextEditor& editor = view.editor();
        const std::size_t modelSize = m_model.text.size();
        bool textChanged = false;
        if (change.edited) {
            fuzzCheck(m_expected.has_value(), "only an editing input edits");
            fuzzCheck(!m_undoRedo, "an undo is no single edit");
            fuzzCheck(change.editAt <= modelSize && change.editRemovedLength <= modelSize - change.editAt,
                      "an edit lies within the text");
            fuzzCheck(m_model.isBoundary(change.editAt) &&
                          m_model.isBoundary(change.editAt + change.editRemovedLength),
                      "an edit takes whole characters");
            fuzzCheck(change.editInserted == m_expected->size(), "an edit inserts what was typed");
            if (m_expectedAt) {
                fuzzCheck(change.editAt == *m_expectedAt && change.editRemovedLength == m_expectedRemoved,
                          "an edit takes the selection, or the character next to the caret");
            }
            const std::string_view removed =
                std::string_view(m_model.text).substr(change.editAt, change.editRemovedLength);
            if (m_recordRemoved) {
                fuzzCheck(change.editRemoved == removed, "an edit reports what it removed");
            }
            if (m_cut) {
                fuzzCheck(change.copied == removed, "a cut copies what it removes");
            }
            m_model.text.replace(change.editAt, change.editRemovedLength, *m_expected);
            textChanged = true;
        } else if (m_undoRedo && change.text) {
            const std::string text = view.text();
            fuzzCheck(m_seen.count(std::hash<std::string>{}(text)) > 0,
                      "undo and redo go to a text there was");
            m_model.text = text;
            textChanged = true;
        } else {
            fuzzCheck(!change.text, "no edit, no text change");
        }
        if (textChanged) {
            m_model.recount(view.rules().utf16Breaks == Utf16Index::Breaks::One);
            m_seen.insert(std::hash<std::string>{}(m_model.text));
            ++m_edits;
            // A fresh layout walks the whole line: every few edits, since a mark moved wrong stays wrong.
            checkMoved(view, m_model, change.edited ? change.editAt : view.editor().position(),
                       m_edits % xCheckEvery == 0);
        }
        fuzzCheck(view.holds(m_model.text), "the text is the model's");
        fuzzCheck(!view.rules().readOnly || !textChanged, "read-only, nothing edits");

        const std::size_t anchor = editor.anchor();
        const std::size_t position = editor.position();
        fuzzCheck(anchor <= m_model.text.size() && m_model.isBoundary(anchor), "the anchor is on a boundary");
        fuzzCheck(position <= m_model.text.size() && m_model.isBoundary(position),
                  "the caret is on a boundary");
        if (!textChanged && (anchor != was.anchor || position != was.position)) {
            fuzzCheck(change.selection, "a moved caret or anchor is reported");
        }
        if (anchor != was.anchor || position != was.position || textChanged) {
            fuzzCheck(change.repaint != TextChange::Repaint::None, "a change of the text or caret repaints");
        }

        const ScrollRanges ranges = view.scrollRanges();
        const std::size_t lines = m_model.lineStarts.size();
        fuzzCheck(ranges.lineCount == lines, "the line count is the model's");
        fuzzCheck(ranges.pageLines >= 1, "a view shows a line at least");
        fuzzCheck(ranges.lastFirstLine == (lines > ranges.pageLines ? lines - ranges.pageLines : 0),
                  "the last first line puts the last line at the bottom");
        fuzzCheck(view.firstLine() <= ranges.lastFirstLine, "the first line is within its range");
        fuzzCheck(view.scrollX() >= 0 && view.scrollX() <= ranges.lastScrollX,
                  "the offset is within its range");
        fuzzCheck(ranges.lastScrollX == std::max(0.0, ranges.contentWidth - m_width),
                  "the last offset shows the end");
        if (view.firstLine() != was.firstLine || view.scrollX() != was.scrollX) {
            fuzzCheck(change.view || change.scrollRanges, "a scroll is reported");
        }
        if (ranges.lastFirstLine != was.ranges.lastFirstLine ||
            ranges.contentWidth != was.ranges.contentWidth) {
            fuzzCheck(change.scrollRanges, "a change of the scroll ranges is reported");
        }

        // The UTF-16 offsets, at the caret, the anchor and the end.
        fuzzCheck(view.unitCount() == m_model.unitsBefore.back(), "the unit count is the naive count");
        for (const std::size_t offset : {anchor, position}) {
            const std::size_t units = m_model.unitsAt(offset);
            fuzzCheck(view.unitsBefore(offset) == units, "the units before an offset are the naive count");
            fuzzCheck(view.offsetOfUnit(units) == offset, "a unit's offset is the naive one");
        }

        checkPaint(view, m_model, m_width, m_height, m_metricsWidest);
        checkLineGeometry(view, m_model);
    }

    // The caret's line, laid out afresh: every caret within what the line shows, the characters' boxes
    // side by side filling it, and the selection's bands covering exactly the selected characters' boxes.
    FUZZ_UNGUIDED static void checkLineGeometry(TextController& view, const Model& model) {
        const TextStore& store = view.store();
        const TextEditor& editor = view.editor();
        const std::size_t line = store.lineOf(editor.position());
        const std::size_t start = model.lineStarts[line];
        const std::size_t end = model.lineEnds[line];
        if (end - start > checkedLine) {
            return;
        }
        LineLayout layout(view.metrics(), view.rules().caretRule);
        const double right = layout.width(store, line);
        const std::size_t from = std::max(editor.selectionStart(), start);
        const std::size_t to = std::min(editor.selectionEnd(), end);
        std::vector<LineLayout::Band> boxes;
        double filled = 0;
        double selected =
            editor.selectionEnd() > end && editor.selectionStart() <= end ? view.metrics().spaceWidth() : 0;
        auto at = std::lower_bound(model.boundaries.begin(), model.boundaries.end(), start);
        for (; at != model.boundaries.end() && *at <= end; ++at) {
            const double x = layout.xOf(store, line, *at);
            fuzzCheck(x >= -slack && x <= right + slack, "every caret stands within what the line shows");
            if (*at == end) {
                break;
            }
            const std::size_t next = std::min(model.nextBoundary(*at), end);
            const LineLayout::Band box = layout.box(store, line, *at, next);
            fuzzCheck(box.left >= -slack && box.right >= box.left && box.right <= right + slack,
                      "a character's box lies within the line");
            boxes.push_back(box);
            filled += box.right - box.left;
            if (*at >= from && *at < to) {
                selected += box.right - box.left;
            }
        }
        const double tolerance = slack * double(boxes.size() + 1) * std::max(1.0, right);
        fuzzCheck(std::abs(filled - right) <= tolerance, "the characters' boxes fill the line");
        std::sort(boxes.begin(), boxes.end(), [](const LineLayout::Band& a, const LineLayout::Band& b) {
            return a.left < b.left || (a.left == b.left && a.right < b.right);
        });
        for (std::size_t k = 1; k < boxes.size(); ++k) {
            fuzzCheck(boxes[k].left >= boxes[k - 1].right - tolerance, "no two characters overlap");
        }
        if (editor.selectionEnd() > start && editor.selectionStart() <= end && editor.hasSelection()) {
            double banded = 0;
            double previous = -std::numeric_limits<double>::infinity();
            for (const LineLayout::Band& band :
                 layout.bands(store, line, editor.selectionStart(), editor.selectionEnd(),
                              -std::numeric_limits<double>::max(), std::numeric_limits<double>::max())) {
                fuzzCheck(band.right > band.left && band.left > previous, "bands are apart, left to right");
                previous = band.right;
                banded += band.right - band.left;
            }
            fuzzCheck(std::abs(banded - selected) <= tolerance,
                      "the bands cover exactly the selected characters");
        }
    }

    FUZZ_UNGUIDED void undoAndRedoAll() {
        TextController& view = *m_view;
        view.setReadOnly(false);
        const std::string last = view.text();
        std::size_t undone = 0;
        while (undone <= m_edits && view.run(TextCommand::Undo).text) {
            ++undone;
        }
        fuzzCheck(view.holds(m_page), "undo goes back to the page");
        fuzzCheck(!view.run(TextCommand::Undo).text, "nothing to undo before the page");
        for (std::size_t i = 0; i < undone; ++i) {
            fuzzCheck(view.run(TextCommand::Redo).text, "each step undone is done again");
        }
        fuzzCheck(view.holds(last), "redo goes forward to the last text");
    }

    Input& m_in;
    std::optional<TextController> m_view;
    std::string m_page;
    Model& m_model;
    std::unordered_set<std::size_t> m_seen; // every text there was, as a hash
    double m_width = 0;
    double m_height = 0;
    double m_metricsWidest = 0;
    std::uint64_t m_time = 0;
    std::size_t m_edits = 0;
    std::size_t m_fonts = 0;
    bool m_recordRemoved = false;
    // TEXT_VIEW_TRACE set: each step is named on stderr, to follow a finding.
    bool m_trace = std::getenv("TEXT_VIEW_TRACE") != nullptr;
    // What the current step's edit should be, when the model knows.
    std::optional<std::string> m_expected;
    std::optional<std::size_t> m_expectedAt;
    std::size_t m_expectedRemoved = 0;
    bool m_undoRedo = false;
    bool m_cut = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // The model's tables are kept from one input to the next: making them afresh each time, page by page of
    // memory, was a tenth of the target's time.
    static Model model;
    Session session(in, model);
    session.run();
    return 0;
}
