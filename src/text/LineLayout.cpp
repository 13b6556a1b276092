#include "text/LineLayout.h"

#include "text/CharacterWalk.h"
#include "text/Utf8.h"
#include "text/VisualLine.h"

#include <algorithm>
#include <cmath>

namespace {

// A line longer than this keeps marks, one every markSpacing bytes.
constexpr std::size_t longLine = 4096;
constexpr std::size_t markSpacing = 1024;
// How many long lines keep their marks at once (the screen shows only a few).
constexpr std::size_t markedLines = 64;
// A screen's worth of characters at most in runs(), even of characters that take no width.
constexpr std::size_t runCharacterLimit = 16 * 1024;
// How many stretches keep their visual layout at once: a screen's lines, and a few stretches of a long one.
constexpr std::size_t visualStretches = 96;

} // namespace

LineLayout::LineLayout(const TextMetrics& metrics, CaretRule caretRule)
    : m_metrics(metrics), m_caretRule(caretRule) {
    for (char32_t code = 0; code < 128; ++code) {
        m_ascii[code] = m_metrics.advance(code);
    }
}

LineLayout::~LineLayout() = default;

double LineLayout::advanceFrom(double x, std::u32string_view codes) const {
    if (codes.size() > 1) {
        return x + m_metrics.clusterAdvance(codes);
    }
    const char32_t code = codes.front();
    if (code < 128 && code != '\t') {
        return x + m_ascii[code];
    }
    if (code == '\t') {
        const double stop = m_metrics.tabStop();
        return stop > 0 ? (std::floor(x / stop + 1e-9) + 1) * stop : x;
    }
    return x + m_metrics.advance(code);
}

void LineLayout::edited(std::size_t line, std::size_t offset) {
    std::erase_if(m_marked, [line](const MarkedLine& entry) { return entry.line > line; });
    for (MarkedLine& entry : m_marked) {
        if (entry.line == line) {
            // A mark up to 3 bytes before offset may now fall inside a character that goes on past it: the
            // edit can bring a lead byte and continuation bytes together.
            while (entry.marks.size() > 1 && entry.marks.back().offset + 3 >= offset) {
                entry.marks.pop_back();
            }
            entry.complete = false;
        }
    }
}

const LineLayout::MarkedLine& LineLayout::marked(const TextStore& store, std::size_t line) {
    MarkedLine* entry = nullptr;
    for (std::size_t i = m_marked.size(); i-- > 0;) {
        if (m_marked[i].line == line) {
            if (i + 1 != m_marked.size()) {
                std::rotate(m_marked.begin() + static_cast<std::ptrdiff_t>(i),
                            m_marked.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_marked.end());
            }
            entry = &m_marked.back();
            break;
        }
    }
    if (entry == nullptr) {
        if (m_marked.size() >= markedLines) {
            m_marked.erase(m_marked.begin());
        }
        m_marked.push_back(MarkedLine{line, {{store.lineStart(line), 0}}, 0, false});
        entry = &m_marked.back();
    }
    if (entry->complete) {
        return *entry;
    }
    // Goes on from the last mark that still holds.
    const std::size_t end = store.lineEnd(line);
    const Mark resume = entry->marks.back();
    double x = resume.x;
    std::size_t next = resume.offset + markSpacing;
    std::vector<Mark>& marks = entry->marks;
    marks.reserve(marks.size() + (end - resume.offset) / markSpacing + 1);
    text::walkClusters(store, resume.offset, end, m_scratch,
                       [&](std::size_t offset, std::u32string_view codes, std::size_t) {
                           // A mark stands where a character starts, so that a walk from it starts afresh.
                           if (offset >= next) {
                               marks.push_back({offset, x});
                               next = offset + markSpacing;
                           }
                           x = step(x, codes);
                           return true;
                       });
    entry->width = x;
    entry->complete = true;
    return *entry;
}

LineLayout::Mark LineLayout::startFor(const TextStore& store, std::size_t line, std::size_t offset, double x,
                                      bool byX) {
    const std::size_t start = store.lineStart(line);
    if (store.lineEnd(line) - start <= longLine) {
        return {start, 0};
    }
    const std::vector<Mark>& marks = marked(store, line).marks;
    auto after =
        byX ? std::upper_bound(marks.begin(), marks.end(), x,
                               [](double value, const Mark& mark) { return value < mark.x; })
            : std::upper_bound(marks.begin(), marks.end(), offset,
                               [](std::size_t value, const Mark& mark) { return value < mark.offset; });
    return after == marks.begin() ? marks.front() : *(after - 1);
}

double LineLayout::xOf(const TextStore& store, std::size_t line, std::size_t offset) {
    const std::size_t end = store.lineEnd(line);
    offset = std::min(offset, end);
    const Mark from = startFor(store, line, offset, 0, false);
    if (const text::VisualLine* visual = visualFor(store, line, from, markAfter(store, line, from).offset)) {
        return visual->xOf(offset);
    }
    double x = from.x;
    text::walkClusters(store, from.offset, offset, m_scratch,
                       [&](std::size_t, std::u32string_view codes, std::size_t) {
                           x = step(x, codes);
                           return true;
                       });
    return x;
}

std::size_t LineLayout::offsetAt(const TextStore& store, std::size_t line, double x) {
    const std::size_t end = store.lineEnd(line);
    const Mark from = startFor(store, line, 0, x, true);
    if (const text::VisualLine* visual = visualFor(store, line, from, markAfter(store, line, from).offset)) {
        return visual->offsetAt(x);
    }
    double left = from.x;
    return text::walkClusters(store, from.offset, end, m_scratch,
                              [&](std::size_t, std::u32string_view codes, std::size_t) {
                                  const double right = step(left, codes);
                                  if (x < (left + right) / 2) {
                                      return false;
                                  }
                                  left = right;
                                  return true;
                              });
}

double LineLayout::width(const TextStore& store, std::size_t line) {
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    if (end - start > longLine) {
        return marked(store, line).width;
    }
    if (const text::VisualLine* visual = visualFor(store, line, {start, 0}, end)) {
        return visual->right();
    }
    return xOf(store, line, end);
}

LineLayout::Mark LineLayout::markAfter(const TextStore& store, std::size_t line, const Mark& from) {
    const std::size_t end = store.lineEnd(line);
    if (end - store.lineStart(line) <= longLine) {
        return {end, 0};
    }
    const MarkedLine& entry = marked(store, line);
    const auto after =
        std::upper_bound(entry.marks.begin(), entry.marks.end(), from.offset,
                         [](std::size_t value, const Mark& mark) { return value < mark.offset; });
    return after == entry.marks.end() ? Mark{end, entry.width} : *after;
}

const text::VisualLine* LineLayout::visualFor(const TextStore& store, std::size_t line, const Mark& from,
                                              std::size_t to) {
    (void)line;
    const std::string_view bytes = store.bytes(from.offset, to, m_scratch);
    for (std::size_t i = m_visual.size(); i-- > 0;) {
        const text::VisualLine& kept = *m_visual[i];
        if (kept.from() == from.offset && kept.to() == to && kept.holds(bytes, from.x, m_caretRule)) {
            if (i + 1 != m_visual.size()) {
                std::rotate(m_visual.begin() + static_cast<std::ptrdiff_t>(i),
                            m_visual.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_visual.end());
            }
            return m_visual.back().get();
        }
    }
    if (!text::needsVisualLine(bytes)) {
        return nullptr;
    }
    if (m_visual.size() >= visualStretches) {
        m_visual.erase(m_visual.begin());
    }
    m_visual.push_back(
        std::make_unique<text::VisualLine>(store, from.offset, to, from.x, m_metrics, m_caretRule));
    return m_visual.back().get();
}

std::vector<LineLayout::Band> LineLayout::bands(const TextStore& store, std::size_t line, std::size_t from,
                                                std::size_t to, double left, double right) {
    std::vector<Band> found;
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    const bool lineBreak = to > end;
    from = std::max(from, start);
    to = std::min(to, end);
    if (from < to) {
        // Only the stretches in view: a long line's selection may reach far beyond it.
        Mark mark = startFor(store, line, from, 0, false);
        const Mark shown = startFor(store, line, 0, left, true);
        if (shown.offset > mark.offset) {
            mark = shown;
        }
        while (mark.offset < to) {
            const Mark next = markAfter(store, line, mark);
            const std::size_t a = std::max(from, mark.offset);
            const std::size_t b = std::min(to, next.offset);
            if (a < b) {
                if (const text::VisualLine* visual = visualFor(store, line, mark, next.offset)) {
                    visual->bands(a, b, found);
                } else {
                    found.push_back({xOf(store, line, a), xOf(store, line, b)});
                }
            }
            if (next.offset >= end || next.x >= right) {
                break;
            }
            mark = next;
        }
    }
    if (lineBreak) {
        const double x = width(store, line);
        found.push_back({x, x + m_metrics.advance(U' ')});
    }
    std::sort(found.begin(), found.end(), [](const Band& a, const Band& b) { return a.left < b.left; });
    std::vector<Band> joined;
    for (const Band& band : found) {
        if (band.right <= band.left) {
            continue;
        }
        if (!joined.empty() && band.left <= joined.back().right + 1e-9) {
            joined.back().right = std::max(joined.back().right, band.right);
        } else {
            joined.push_back(band);
        }
    }
    return joined;
}

LineLayout::Band LineLayout::box(const TextStore& store, std::size_t line, std::size_t offset,
                                 std::size_t next) {
    const Mark from = startFor(store, line, offset, 0, false);
    if (const text::VisualLine* visual = visualFor(store, line, from, markAfter(store, line, from).offset)) {
        return visual->box(offset, next);
    }
    return {xOf(store, line, offset), xOf(store, line, next)};
}

std::vector<LineLayout::Run> LineLayout::runs(const TextStore& store, std::size_t line, double left,
                                              double right) {
    std::vector<Run> found;
    const std::size_t end = store.lineEnd(line);
    Mark from = startFor(store, line, 0, left, true);
    double x = from.x;
    std::size_t characters = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t open = none;
    for (bool more = true; more;) {
        const Mark next = markAfter(store, line, from);
        if (const text::VisualLine* visual = visualFor(store, line, from, next.offset)) {
            visual->runs(left, right, found);
            open = none;
            more = visual->right() < right;
        } else {
            x = from.x;
            more =
                text::walkClusters(store, from.offset, next.offset, m_scratch,
                                   [&](std::size_t offset, std::u32string_view codes, std::size_t length) {
                                       if (x >= right || (characters += codes.size()) > runCharacterLimit) {
                                           return false;
                                       }
                                       const double after = step(x, codes);
                                       if (codes.front() == '\t') {
                                           open = none;
                                       } else if (after > left || (after == x && x >= left)) {
                                           if (open == none) {
                                               open = found.size();
                                               found.push_back(Run{offset, offset, x, {}, {}});
                                           }
                                           Run& run = found[open];
                                           const std::size_t first = run.text.size();
                                           for (const char32_t code : codes) {
                                               utf8::appendUtf16(run.text, code);
                                           }
                                           run.advances.resize(run.text.size(), 0.0);
                                           run.advances[first] = after - x;
                                           run.to = offset + length;
                                       }
                                       x = after;
                                       return true;
                                   }) >= next.offset;
        }
        more = more && next.offset < end && next.x < right;
        from = next;
    }
    return found;
}

std::size_t LineLayout::offsetLinesAway(const TextStore& store, std::size_t position, std::ptrdiff_t lines,
                                        double& goalX) {
    const std::size_t line = store.lineOf(position);
    if (goalX < 0) {
        goalX = xOf(store, line, position);
    }
    const auto target = static_cast<std::ptrdiff_t>(line) + lines;
    if (target < 0) {
        return 0;
    }
    if (target >= static_cast<std::ptrdiff_t>(store.lineCount())) {
        return store.size();
    }
    return offsetAt(store, static_cast<std::size_t>(target), goalX);
}
