#include "text/LineLayout.h"

#include "text/CharacterWalk.h"
#include "text/GraphemeBreak.h"
#include "text/Utf8.h"
#include "text/VisualLine.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A line longer than this keeps marks, one every markSpacing bytes or a little more: at the first place past
// it where the layout can be cut.
constexpr std::size_t longLine = 4096;
constexpr std::size_t markSpacing = 1024;
// Where no such place comes this far past a mark, a mark stands anyway and the layout starts afresh at it:
// what a key costs stays bounded on a line with no place to cut (Arabic letters from end to end).
constexpr std::size_t seamReach = 4 * 1024;
// After an edit that leaves something open (an isolate, a bracket) that the marks after it did not have, the
// walk goes on this far past the first of them for one that stands as it stood, and then takes the next one
// anyway, starting afresh there: a key costs a few KiB at most.
constexpr std::size_t settleReach = 2 * markSpacing;
constexpr std::size_t noMark = static_cast<std::size_t>(-1);
// How many long lines keep their marks at once (the screen shows only a few).
constexpr std::size_t markedLines = 64;
// A screen's worth of characters at most in runs(), even of characters that take no width.
constexpr std::size_t runCharacterLimit = 16 * 1024;
// How many stretches keep their visual layout at once: a screen's lines, and a few stretches of a long one.
constexpr std::size_t visualStretches = 96;
// The longest UTF-8 sequence: an edit can bring a lead byte up to this many bytes before it together with
// continuation bytes after it.
constexpr std::size_t sequenceReach = 4;
// A mark this far past an edit has the code points on either side of it in bytes the edit left, read as
// before.
constexpr std::size_t keptPastEdit = 2 * sequenceReach;

bool plainCharacter(std::u32string_view codes) noexcept {
    return std::none_of(codes.begin(), codes.end(),
                        [](char32_t code) { return text::needsVisualLine(code); });
}

bool isContinuation(char byte) noexcept {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// The grapheme property of the code point at p as the walks read it: a byte that starts no character is a
// Control. length receives its bytes.
grapheme::Property propertyAt(const char* p, const char* end, std::size_t& length) noexcept {
    char32_t code = static_cast<unsigned char>(*p);
    length = code < 0x80 ? 1 : utf8::decode(p, end, code);
    return grapheme::propertyOf(length == 1 && code >= 0x80 ? grapheme::invalidByte : code);
}

// Whether offset (a character's start between begin and end, the line's bounds) is a boundary that the
// code points on either side of it make whatever precedes them: a walk from there starts afresh rightly.
bool settledAt(const TextStore& store, std::size_t begin, std::size_t end, std::size_t offset,
               std::string& scratch) {
    if (offset <= begin || offset >= end) {
        return true;
    }
    const std::size_t from = offset - std::min(sequenceReach, offset - begin);
    const std::string_view bytes = store.bytes(from, std::min(end, offset + sequenceReach), scratch);
    const char* const at = bytes.data() + (offset - from);
    std::size_t length = 0;
    const grapheme::Property after = propertyAt(at, bytes.data() + bytes.size(), length);
    grapheme::Property before = grapheme::Property::Control; // a lone continuation byte
    for (std::size_t back = 1; back <= offset - from; ++back) {
        if (!isContinuation(*(at - back))) {
            const grapheme::Property lead = propertyAt(at - back, at, length);
            if (length == back) {
                before = lead;
            }
            break;
        }
    }
    return grapheme::breaksAlone(before, after);
}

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

double LineLayout::walkTo(const TextStore& store, std::size_t from, double x, std::size_t to) {
    text::walkClusters(store, from, to, m_scratch, [&](std::size_t, std::u32string_view codes, std::size_t) {
        x = step(x, codes);
        return true;
    });
    return x;
}

double LineLayout::stretchRight(const TextStore& store, std::size_t from, double x, std::size_t to) {
    if (text::needsVisualLine(store.bytes(from, to, m_scratch))) {
        return layoutOf(store, from, to, x).right();
    }
    return walkTo(store, from, x, to);
}

double LineLayout::extendMarks(const TextStore& store, MarkedLine& entry, std::size_t to,
                               std::size_t markBefore, std::span<Mark> moved, std::size_t* taken) {
    std::vector<Mark>& marks = entry.marks;
    const std::size_t base = entry.start;
    Mark last = marks.back();
    double x = last.x;   // the plain walk's, since the last mark
    bool visual = false; // the stretch since the last mark needs a visual line
    bool tab = false;
    std::size_t next = last.offset + markSpacing;
    std::size_t fresh = last.offset + seamReach;
    const std::size_t giveUp = moved.empty() ? noMark : moved.front().offset + settleReach;
    FaceExtent extent = entry.extent;
    text::Seams seams;
    std::size_t candidate = 0;
    std::size_t stop = moved.size();
    double stopX = 0;
    // A stretch that needs a visual line is measured from its characters, gathered from its mark on.
    m_stretchCodes.clear();
    m_stretchStarts.clear();
    // After an edit, the stretches walked are those about to be shown and asked about: laid out whole.
    const auto reached = [&](std::size_t along) {
        if (!visual) {
            return x;
        }
        return moved.empty() ? text::VisualLine::measure(m_stretchCodes, m_stretchStarts, last.x, m_metrics)
                             : layoutOf(store, base + last.offset, base + along, last.x).right();
    };
    const auto gather = [this](std::u32string_view codes, bool continues) {
        if (!continues || m_stretchStarts.empty()) {
            m_stretchStarts.push_back(static_cast<std::uint32_t>(m_stretchCodes.size()));
        }
        m_stretchCodes.append(codes);
    };
    text::walkClusters(
        store, base + last.offset, to, m_scratch,
        [&](std::size_t offset, std::u32string_view codes, std::size_t, bool continues) {
            const std::size_t along = offset - base;
            const bool ascii = codes.size() == 1 && codes.front() < 0x80;
            if (ascii && !visual && along < next && along < fresh &&
                (candidate == moved.size() || moved[candidate].offset > along)) {
                // Most of a long line: ASCII where no mark can stand yet.
                tab |= codes.front() == U'\t';
                seams.feed(codes);
                x = step(x, codes);
                return true;
            }
            if (along > last.offset && !continues) {
                while (candidate < moved.size() && moved[candidate].offset < along) {
                    ++candidate;
                }
                const bool atMoved = candidate < moved.size() && moved[candidate].offset == along;
                // A cut stands before a character that takes room, so that a press beside it
                // finds it from either side.
                const bool cut = (atMoved || (along >= next && along < markBefore)) &&
                                 seams.cutBefore(codes) && (codes.front() == U'\t' || step(x, codes) > x);
                if (atMoved && (cut || moved[candidate].fresh || along >= giveUp)) {
                    stop = candidate;
                    stopX = reached(along);
                    moved[candidate].fresh = !cut;
                    return false;
                }
                if ((cut && along >= next && along < markBefore) || along >= fresh) {
                    last = {along, reached(along), tab, !cut};
                    marks.push_back(last);
                    x = last.x;
                    visual = tab = false;
                    m_stretchCodes.clear();
                    m_stretchStarts.clear();
                    next = along + markSpacing;
                    fresh = along + seamReach;
                    if (!cut) {
                        seams.reset();
                    }
                }
            }
            if (visual) {
                gather(codes, continues);
            } else if (!ascii && !plainCharacter(codes)) {
                // The first character here that needs a visual line: what came before it
                // from the mark is gathered too.
                visual = true;
                text::walkClusters(store, base + last.offset, offset, m_layoutScratch,
                                   [&](std::size_t, std::u32string_view before, std::size_t, bool joins) {
                                       gather(before, joins);
                                       return true;
                                   });
                gather(codes, continues);
            }
            tab |= codes.front() == U'\t';
            seams.feed(codes);
            x = stepReaching(x, codes, extent);
            return true;
        });
    entry.tabInTail = tab;
    entry.extent = extent;
    if (taken != nullptr) {
        *taken = stop;
    }
    return stop < moved.size() ? stopX : reached(to - base);
}

void LineLayout::appendMoved(const TextStore& store, MarkedLine& entry, const Moved& moved,
                             std::ptrdiff_t shift) {
    const double stop = m_metrics.tabStop();
    // A move by whole tab stops goes through a tab unchanged; another the tab takes up, in part or whole.
    const auto tabKeeps = [stop](double move) {
        if (move == 0 || !(stop > 0)) {
            return true;
        }
        const double stops = move / stop;
        return std::abs(stops - std::round(stops)) < 1e-9;
    };
    // From the old text's offsets to the new line's.
    for (Mark& mark : m_moved) {
        mark.offset =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(moved.start + mark.offset) + shift) -
            entry.start;
    }
    const std::size_t first = m_moved.front().offset;
    entry.length = store.lineEnd(entry.line) - entry.start;
    // No new mark crowds the first one moved, so that marks stay about as far apart as ever however many
    // keys are typed before them.
    std::size_t taken = m_moved.size();
    const double x = extendMarks(store, entry, entry.start + entry.length,
                                 first - std::min(first, markSpacing / 2), m_moved, &taken);
    if (taken == m_moved.size()) {
        // None stood as it stood before the line's end: the walk went there.
        entry.width = x;
        entry.complete = true;
        return;
    }
    double move = x - m_moved[taken].x;
    entry.marks.push_back({m_moved[taken].offset, x, entry.tabInTail, m_moved[taken].fresh});
    for (std::size_t i = taken + 1; i < m_moved.size(); ++i) {
        Mark mark = m_moved[i];
        if (mark.tabBefore && !tabKeeps(move)) {
            const Mark& previous = entry.marks.back();
            const double there =
                stretchRight(store, entry.start + previous.offset, previous.x, entry.start + mark.offset);
            move = there - mark.x;
        }
        mark.x += move;
        entry.marks.push_back(mark);
    }
    entry.tabInTail = moved.tabInTail;
    entry.complete = moved.complete;
    entry.extent = {std::max(entry.extent.ascent, moved.extent.ascent),
                    std::max(entry.extent.descent, moved.extent.descent)};
    if (moved.complete) {
        const Mark& last = entry.marks.back();
        entry.width = moved.tabInTail && !tabKeeps(move)
                          ? stretchRight(store, entry.start + last.offset, last.x, entry.start + entry.length)
                          : moved.width + move;
    }
}

void LineLayout::edited(const TextStore& store, std::size_t at, std::size_t removed, std::size_t inserted) {
    const std::size_t oldEnd = at + removed;
    const std::size_t newEnd = at + inserted;
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    const auto moved = [shift](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + shift);
    };
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // The line that held the edit's start, and the one that held its end (the same one, unless the edit took
    // line breaks out); the lines between are gone.
    std::size_t head = none;
    std::optional<Moved> tail;
    m_moved.clear();
    for (std::size_t i = 0; i < m_marked.size(); ++i) {
        MarkedLine& entry = m_marked[i];
        if (entry.start + entry.length < at) {
            continue;
        }
        if (entry.start > oldEnd) {
            // Past the edit: only where the line starts and its number change.
            entry.start = moved(entry.start);
            entry.line = store.lineOf(entry.start);
            if (store.lineStart(entry.line) != entry.start) {
                entry.line = none;
            }
            continue;
        }
        const std::size_t lineEnd = entry.start + entry.length;
        if (oldEnd <= lineEnd) {
            // The marks past the edit move with the text, from the first that stands where it stood before:
            // far enough on to read the same code points around it, and a boundary that they make alone (an
            // edit can turn the pairs of a run of regional indicators, for one).
            auto from =
                std::lower_bound(entry.marks.begin(), entry.marks.end(), oldEnd + keptPastEdit - entry.start,
                                 [](const Mark& mark, std::size_t value) { return mark.offset < value; });
            while (from != entry.marks.end() &&
                   !settledAt(store, newEnd, moved(lineEnd), moved(entry.start + from->offset), m_scratch)) {
                ++from;
            }
            if (from != entry.marks.end()) {
                const auto count = static_cast<std::size_t>(entry.marks.end() - from);
                if (m_moved.capacity() < count) {
                    m_moved.reserve(count + count / 2);
                }
                m_moved.assign(from, entry.marks.end());
                tail = Moved{entry.start, entry.width, entry.tabInTail, entry.complete, entry.extent};
            }
        }
        if (entry.start <= at && store.lineStart(store.lineOf(entry.start)) == entry.start) {
            // What lies before the edit stays, but for the marks that the edit may join into a character.
            head = i;
            entry.line = store.lineOf(entry.start);
            const std::size_t limit = at - entry.start;
            const auto past =
                std::partition_point(entry.marks.begin() + 1, entry.marks.end(), [limit](const Mark& mark) {
                    return mark.offset + sequenceReach <= limit;
                });
            entry.marks.erase(past, entry.marks.end());
            // The character after the last mark kept may now reach into the edit and so take a shape, or no
            // room: a cut cannot stand before it any more.
            while (entry.marks.size() > 1 && !entry.marks.back().fresh &&
                   !cutStands(store, entry.start + entry.marks.back().offset, store.lineEnd(entry.line))) {
                entry.marks.pop_back();
            }
            entry.length = store.lineEnd(entry.line) - entry.start;
            entry.complete = false;
        } else {
            entry.line = none;
        }
    }
    if (tail) {
        const std::size_t offset = moved(tail->start + m_moved.front().offset);
        const std::size_t line = store.lineOf(offset);
        std::size_t target = head;
        if (head == none || m_marked[head].line != line) {
            target = m_marked.size();
            const std::size_t start = store.lineStart(line);
            m_marked.push_back(MarkedLine{
                line, start, store.lineEnd(line) - start, {{0, 0, false, false}}, 0, false, false, {}});
        }
        appendMoved(store, m_marked[target], *tail, shift);
    }
    std::erase_if(m_marked, [](const MarkedLine& entry) { return entry.line == none; });
    while (m_marked.size() > markedLines) {
        m_marked.erase(m_marked.begin());
    }
}

const LineLayout::MarkedLine& LineLayout::marked(const TextStore& store, std::size_t line) {
    const std::size_t start = store.lineStart(line);
    MarkedLine* entry = nullptr;
    for (std::size_t i = m_marked.size(); i-- > 0;) {
        if (m_marked[i].line == line) {
            if (m_marked[i].start != start) {
                m_marked.erase(m_marked.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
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
        m_marked.push_back(MarkedLine{
            line, start, store.lineEnd(line) - start, {{0, 0, false, false}}, 0, false, false, {}});
        entry = &m_marked.back();
    }
    if (!entry->complete) {
        // Goes on from the last mark that still holds.
        const std::size_t end = store.lineEnd(line);
        entry->width = extendMarks(store, *entry, end, static_cast<std::size_t>(-1));
        entry->length = end - start;
        entry->complete = true;
    }
    return *entry;
}

LineLayout::Start LineLayout::startFor(const TextStore& store, std::size_t line, std::size_t offset, double x,
                                       bool byX) {
    const std::size_t start = store.lineStart(line);
    if (store.lineEnd(line) - start <= longLine) {
        return {start, 0};
    }
    const MarkedLine& entry = marked(store, line);
    const std::vector<Mark>& marks = entry.marks;
    auto after =
        byX ? std::upper_bound(marks.begin(), marks.end(), x,
                               [](double value, const Mark& mark) { return value < mark.x; })
            : std::upper_bound(marks.begin(), marks.end(), std::max(offset, start) - start,
                               [](std::size_t value, const Mark& mark) { return value < mark.offset; });
    const Mark& found = after == marks.begin() ? marks.front() : *(after - 1);
    return {start + found.offset, found.x};
}

double LineLayout::xOf(const TextStore& store, std::size_t line, std::size_t offset) {
    const std::size_t end = store.lineEnd(line);
    offset = std::min(offset, end);
    const Start from = startFor(store, line, offset, 0, false);
    if (const text::VisualLine* visual = visualFor(store, from, markAfter(store, line, from).offset)) {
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
    const Start from = startFor(store, line, 0, x, true);
    if (const text::VisualLine* visual = visualFor(store, from, markAfter(store, line, from).offset)) {
        return visual->offsetAt(x);
    }
    // A character of very many code points comes in pieces: its two ends are the boundaries.
    double left = from.x;
    double right = from.x;
    std::size_t character = from.offset;
    bool found = false;
    text::walkClusters(store, from.offset, end, m_scratch,
                       [&](std::size_t offset, std::u32string_view codes, std::size_t, bool continues) {
                           if (!continues) {
                               if (offset > from.offset && x < (left + right) / 2) {
                                   found = true;
                                   return false;
                               }
                               character = offset;
                               left = right;
                           }
                           right = step(right, codes);
                           return true;
                       });
    if (found) {
        return character;
    }
    return x < (left + right) / 2 ? character : end;
}

double LineLayout::width(const TextStore& store, std::size_t line) {
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    if (end - start > longLine) {
        return marked(store, line).width;
    }
    if (const text::VisualLine* visual = visualFor(store, {start, 0}, end)) {
        return visual->right();
    }
    return xOf(store, line, end);
}

void LineLayout::reachBeyondAscii(FaceExtent& extent, std::u32string_view codes) const {
    for (const char32_t code : codes) {
        if (code >= 0x80) {
            const FaceExtent face = m_metrics.extent(code);
            extent = {std::max(extent.ascent, face.ascent), std::max(extent.descent, face.descent)};
        }
    }
}

FaceExtent LineLayout::extent(const TextStore& store, std::size_t line) {
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    if (end - start > longLine) {
        return marked(store, line).extent;
    }
    // Code point by code point: no need to find where the characters begin.
    const std::string_view bytes = store.bytes(start, end, m_scratch);
    FaceExtent found;
    const char* p = bytes.data();
    const char* const stop = p + bytes.size();
    while (p < stop) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        char32_t code = 0;
        p += utf8::decode(p, stop, code);
        const FaceExtent face = m_metrics.extent(code);
        found = {std::max(found.ascent, face.ascent), std::max(found.descent, face.descent)};
    }
    return found;
}

LineLayout::Start LineLayout::markAfter(const TextStore& store, std::size_t line, const Start& from) {
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    if (end - start <= longLine) {
        return {end, 0};
    }
    const MarkedLine& entry = marked(store, line);
    const auto after =
        std::upper_bound(entry.marks.begin(), entry.marks.end(), from.offset - start,
                         [](std::size_t value, const Mark& mark) { return value < mark.offset; });
    return after == entry.marks.end() ? Start{end, entry.width} : Start{start + after->offset, after->x};
}

const text::VisualLine& LineLayout::layoutOf(const TextStore& store, std::size_t from, std::size_t to,
                                             double x) {
    // Not m_scratch: a walk that marks the line asks for these on its way.
    const std::string_view bytes = store.bytes(from, to, m_layoutScratch);
    for (std::size_t i = m_visual.size(); i-- > 0;) {
        const text::VisualLine& kept = *m_visual[i];
        if (kept.from() == from && kept.to() == to && kept.holds(bytes, x, m_caretRule)) {
            if (i + 1 != m_visual.size()) {
                std::rotate(m_visual.begin() + static_cast<std::ptrdiff_t>(i),
                            m_visual.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_visual.end());
            }
            return *m_visual.back();
        }
    }
    if (m_visual.size() >= visualStretches) {
        m_visual.erase(m_visual.begin());
    }
    m_visual.push_back(std::make_unique<text::VisualLine>(store, from, to, x, m_metrics, m_caretRule));
    return *m_visual.back();
}

const text::VisualLine* LineLayout::visualFor(const TextStore& store, const Start& from, std::size_t to) {
    if (!text::needsVisualLine(store.bytes(from.offset, to, m_scratch))) {
        return nullptr;
    }
    return &layoutOf(store, from.offset, to, from.x);
}

bool LineLayout::cutStands(const TextStore& store, std::size_t offset, std::size_t lineEnd) {
    bool first = true;
    bool stands = true;
    text::walkClusters(store, offset, lineEnd, m_scratch,
                       [&](std::size_t, std::u32string_view codes, std::size_t, bool continues) {
                           if (!first && !continues) {
                               return false;
                           }
                           stands = stands && plainCharacter(codes) &&
                                    (!first || codes.front() == U'\t' || step(0, codes) > 0);
                           first = false;
                           return stands;
                       });
    return stands;
}

std::vector<std::size_t> LineLayout::cuts(const TextStore& store, std::size_t line) {
    std::vector<std::size_t> found;
    const std::size_t start = store.lineStart(line);
    if (store.lineEnd(line) - start > longLine) {
        for (const Mark& mark : marked(store, line).marks) {
            if (mark.fresh) {
                found.push_back(mark.offset);
            }
        }
    }
    return found;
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
        Start mark = startFor(store, line, from, 0, false);
        const Start shown = startFor(store, line, 0, left, true);
        if (shown.offset > mark.offset) {
            mark = shown;
        }
        while (mark.offset < to) {
            const Start next = markAfter(store, line, mark);
            const std::size_t a = std::max(from, mark.offset);
            const std::size_t b = std::min(to, next.offset);
            if (a < b) {
                if (const text::VisualLine* visual = visualFor(store, mark, next.offset)) {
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
    const Start from = startFor(store, line, offset, 0, false);
    if (const text::VisualLine* visual = visualFor(store, from, markAfter(store, line, from).offset)) {
        return visual->box(offset, next);
    }
    return {xOf(store, line, offset), xOf(store, line, next)};
}

std::vector<LineLayout::Run> LineLayout::runs(const TextStore& store, std::size_t line, double left,
                                              double right) {
    std::vector<Run> found;
    const std::size_t end = store.lineEnd(line);
    Start from = startFor(store, line, 0, left, true);
    double x = from.x;
    std::size_t characters = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t open = none;
    for (bool more = true; more;) {
        const Start next = markAfter(store, line, from);
        if (const text::VisualLine* visual = visualFor(store, from, next.offset)) {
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
                                           for (const char32_t code : codes) {
                                               utf8::appendUtf16(run.text, code);
                                           }
                                           run.advances.push_back(after - x);
                                           while (run.advances.size() < run.text.size()) {
                                               run.advances.push_back(0.0);
                                           }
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
