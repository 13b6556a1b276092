#include "text/VisualLine.h"

#include "text/Bidi.h"
#include "text/CharacterWalk.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace text {

namespace {

// Scripts whose letters join, form conjuncts or move their vowel signs: a character of these is as wide as
// the run it stands in makes it.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range contextScripts[] = {
    {0x0900, 0x0DFF},   // Devanagari to Sinhala
    {0x0E00, 0x0FFF},   // Thai, Lao, Tibetan
    {0x1000, 0x109F},   // Myanmar
    {0x1700, 0x18AF},   // the Philippine scripts, Khmer, Mongolian
    {0x1900, 0x1CFF},   // Limbu to the Vedic extensions
    {0xA800, 0xAAFF},   // Syloti Nagri to Tai Viet
    {0xABC0, 0xABFF},   // Meetei Mayek
    {0x11000, 0x11FFF}, // the Brahmic scripts beyond the first plane
};

bool shapesInContext(char32_t code) noexcept {
    return std::any_of(std::begin(contextScripts), std::end(contextScripts),
                       [code](const Range& range) { return code >= range.first && code <= range.last; });
}

// The first code point that can need more than the plain walk: Hebrew's block; UTF-8 lead bytes below this
// one's start only characters before it.
constexpr char32_t firstNeedingVisual = 0x0590;
constexpr unsigned char firstLeadNeedingVisual = 0xD6;

double tabEnd(double x, double stop) {
    return stop > 0 ? (std::floor(x / stop + 1e-9) + 1) * stop : x;
}

} // namespace

bool needsVisualLine(char32_t code) noexcept {
    if (code < firstNeedingVisual) {
        return false;
    }
    using bidi::BidiClass;
    switch (bidi::classOf(code)) {
    case BidiClass::R:
    case BidiClass::AL:
    case BidiClass::AN:
    case BidiClass::LRE:
    case BidiClass::LRO:
    case BidiClass::RLE:
    case BidiClass::RLO:
    case BidiClass::PDF:
    case BidiClass::LRI:
    case BidiClass::RLI:
    case BidiClass::FSI:
    case BidiClass::PDI:
        return true;
    default:
        return shapesInContext(code);
    }
}

bool needsVisualLine(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (static_cast<unsigned char>(*p) < firstLeadNeedingVisual) {
            ++p;
            continue;
        }
        char32_t code = 0;
        p += utf8::decode(p, end, code);
        if (needsVisualLine(code)) {
            return true;
        }
    }
    return false;
}

bool Seams::cutBefore(std::u32string_view codes) const noexcept {
    return m_afterStrong && settled() &&
           std::none_of(codes.begin(), codes.end(), [](char32_t code) { return needsVisualLine(code); });
}

void Seams::feedAny(std::u32string_view codes) noexcept {
    using bidi::BidiClass;
    bool strong = bidi::classOf(codes.front()) == BidiClass::L;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const char32_t code = codes[i];
        const BidiClass type = bidi::classOf(code);
        strong =
            strong && !needsVisualLine(code) && (i == 0 || type == BidiClass::NSM || type == BidiClass::BN);
        switch (type) {
        case BidiClass::LRE:
        case BidiClass::RLE:
        case BidiClass::LRO:
        case BidiClass::RLO:
        case BidiClass::LRI:
        case BidiClass::RLI:
        case BidiClass::FSI: {
            const bool isolate = type == BidiClass::LRI || type == BidiClass::RLI || type == BidiClass::FSI;
            if (m_depth == 0 && !isolate && m_brackets > 0) {
                m_stuck = true;
            }
            if (m_depth == deepest) {
                m_stuck = true;
                break;
            }
            const std::uint64_t bit = std::uint64_t(1) << m_depth;
            m_isolates = isolate ? m_isolates | bit : m_isolates & ~bit;
            ++m_depth;
            break;
        }
        case BidiClass::PDI:
            // Closes the innermost isolate and what it holds; nothing when no isolate is open.
            if ((m_isolates & ((std::uint64_t(1) << m_depth) - 1)) != 0) {
                while (m_depth > 0 && (m_isolates & (std::uint64_t(1) << (m_depth - 1))) == 0) {
                    --m_depth;
                }
                --m_depth;
            }
            break;
        case BidiClass::PDF:
            if (m_depth > 0 && (m_isolates & (std::uint64_t(1) << (m_depth - 1))) == 0) {
                --m_depth;
            }
            break;
        case BidiClass::B:
            m_depth = 0;
            break;
        case BidiClass::ON:
            if (m_depth == 0) {
                if (const std::optional<bidi::PairedBracket> bracket = bidi::pairedBracket(code)) {
                    if (bracket->opening) {
                        if (m_brackets == bracketDepth) {
                            m_stuck = true;
                        } else {
                            m_closing[m_brackets++] = bracket->closing;
                        }
                    } else {
                        for (std::uint8_t open = m_brackets; open > 0; --open) {
                            if (m_closing[open - 1] == bracket->closing) {
                                m_brackets = static_cast<std::uint8_t>(open - 1);
                                break;
                            }
                        }
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    m_afterStrong = strong && m_depth == 0;
}

VisualLine::VisualLine(const TextStore& store, std::size_t from, std::size_t to, double x,
                       const TextMetrics& metrics, CaretRule caretRule)
    : m_from(from), m_to(to), m_x(x), m_right(x), m_rule(caretRule) {
    // The characters are gathered where the layouts before left room, then copied once at their size.
    thread_local std::string scratch;
    thread_local std::vector<Cluster> clusters;
    thread_local std::u32string codes;
    m_bytes = std::string(store.bytes(from, to, scratch));
    clusters.clear();
    codes.clear();
    walkClusters(store, from, to, scratch,
                 [&](std::size_t offset, std::u32string_view piece, std::size_t length, bool continues) {
                     if (continues && !clusters.empty()) {
                         // A later piece of a character of very many code points: the same character.
                         clusters.back().length += static_cast<std::uint32_t>(length);
                         clusters.back().codeCount += static_cast<std::uint32_t>(piece.size());
                     } else {
                         clusters.push_back({offset, static_cast<std::uint32_t>(length),
                                             static_cast<std::uint32_t>(codes.size()),
                                             static_cast<std::uint32_t>(piece.size()), 0,
                                             piece.size() == 1 && piece[0] == U'\t', false, 0, 0});
                     }
                     codes.append(piece);
                     return true;
                 });
    m_clusters.assign(clusters.begin(), clusters.end());
    m_codes.assign(codes);
    if (m_clusters.empty()) {
        return;
    }
    m_right = layOut(m_clusters, m_codes, x, metrics, m_runs);
}

double VisualLine::measure(std::u32string_view codes, std::span<const std::uint32_t> starts, double x,
                           const TextMetrics& metrics) {
    // Kept from one stretch to the next: a long line is measured a stretch at a time.
    thread_local std::vector<Cluster> clusters;
    thread_local std::vector<Run> runs;
    clusters.clear();
    runs.clear();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint32_t end =
            i + 1 < starts.size() ? starts[i + 1] : static_cast<std::uint32_t>(codes.size());
        clusters.push_back({0, 0, starts[i], end - starts[i], 0,
                            end - starts[i] == 1 && codes[starts[i]] == U'\t', false, 0, 0});
    }
    return clusters.empty() ? x : layOut(clusters, codes, x, metrics, runs);
}

double VisualLine::layOut(std::vector<Cluster>& clusters, std::u32string_view codes, double x,
                          const TextMetrics& metrics, std::vector<Run>& runs) {
    const std::vector<std::uint8_t> levels = bidi::resolveLevels(codes, bidi::Direction::LeftToRight);
    for (Cluster& cluster : clusters) {
        // A tab stands at the paragraph's level, and so where the pen has come in logical order.
        cluster.level = cluster.tab ? 0 : levels[cluster.firstCode];
    }

    // The directional runs in logical order, each tab a run of its own.
    std::vector<Run> logical;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const Cluster& cluster = clusters[i];
        if (logical.empty() || cluster.tab || logical.back().tab || cluster.level != logical.back().level) {
            logical.push_back({i, i, cluster.level, false, cluster.tab, 0, 0});
        }
        logical.back().last = i + 1;
    }
    for (Run& run : logical) {
        if (!run.tab) {
            shape(clusters, codes, run, metrics);
        }
    }
    const double stop = metrics.tabStop();
    double pen = x;
    for (Cluster& cluster : clusters) {
        if (cluster.tab) {
            cluster.advance = tabEnd(pen, stop) - pen;
        }
        pen += cluster.advance;
    }

    // Left to right: the runs in the order the levels give, each one's characters reversed when it reads
    // right to left.
    std::vector<std::uint8_t> runLevels(logical.size());
    std::transform(logical.begin(), logical.end(), runLevels.begin(),
                   [](const Run& run) { return run.level; });
    const std::vector<std::size_t> order = bidi::visualOrder(runLevels);
    runs.reserve(logical.size());
    double at = x;
    for (const std::size_t index : order) {
        Run run = logical[index];
        run.left = at;
        const bool reversed = (run.level & 1) != 0;
        for (std::size_t k = 0; k < run.last - run.first; ++k) {
            Cluster& cluster = clusters[reversed ? run.last - 1 - k : run.first + k];
            cluster.left = at;
            at += cluster.advance;
        }
        run.right = at;
        runs.push_back(run);
    }
    return at;
}

void VisualLine::shape(std::vector<Cluster>& clusters, std::u32string_view codes, Run& run,
                       const TextMetrics& metrics) {
    const bool rightToLeft = (run.level & 1) != 0;
    const std::size_t base = clusters[run.first].firstCode;
    const Cluster& lastCluster = clusters[run.last - 1];
    const std::u32string_view runCodes =
        codes.substr(base, lastCluster.firstCode + lastCluster.codeCount - base);
    run.shaped = rightToLeft || std::any_of(runCodes.begin(), runCodes.end(),
                                            [](char32_t code) { return needsVisualLine(code); });
    if (!run.shaped) {
        for (std::size_t i = run.first; i < run.last; ++i) {
            Cluster& cluster = clusters[i];
            const std::u32string_view character =
                runCodes.substr(cluster.firstCode - base, cluster.codeCount);
            cluster.advance = character.size() == 1 ? metrics.advance(character.front())
                                                    : metrics.clusterAdvance(character);
        }
        return;
    }
    std::vector<std::size_t> starts;
    starts.reserve(run.last - run.first);
    for (std::size_t i = run.first; i < run.last; ++i) {
        starts.push_back(clusters[i].firstCode - base);
    }
    std::vector<double> advances(starts.size(), 0.0);
    metrics.shapeRun(runCodes, starts, rightToLeft ? RunDirection::RightToLeft : RunDirection::LeftToRight,
                     advances);
    for (std::size_t i = run.first; i < run.last; ++i) {
        clusters[i].shaped = true;
        const double advance = advances[i - run.first];
        // What the toolkit gives is taken as far as it makes sense: no width runs backwards.
        clusters[i].advance = std::isfinite(advance) && advance > 0 ? advance : 0;
    }
}

std::size_t VisualLine::clusterAt(std::size_t offset) const {
    const auto after = std::upper_bound(m_clusters.begin(), m_clusters.end(), offset,
                                        [](std::size_t value, const Cluster& c) { return value < c.offset; });
    return after == m_clusters.begin() ? 0 : static_cast<std::size_t>(after - m_clusters.begin()) - 1;
}

double VisualLine::caretOf(std::size_t index) const {
    const Cluster& cluster = m_clusters[index];
    if (index > 0) {
        const Cluster& before = m_clusters[index - 1];
        if (m_rule == CaretRule::TrailingEdge) {
            // Where the directions change, that edge is not where the character after begins.
            return before.rightToLeft() ? before.left : before.left + before.advance;
        }
        if (!before.rightToLeft() && cluster.rightToLeft()) {
            return before.left + before.advance;
        }
    }
    // The leading edge of the character that follows the caret.
    return cluster.rightToLeft() ? cluster.left + cluster.advance : cluster.left;
}

double VisualLine::xOf(std::size_t offset) const {
    if (m_clusters.empty()) {
        return m_x;
    }
    if (offset >= m_to) {
        // After the last character: its trailing edge.
        const Cluster& last = m_clusters.back();
        return last.rightToLeft() ? last.left : last.left + last.advance;
    }
    return caretOf(clusterAt(offset));
}

std::size_t VisualLine::offsetAt(double x) const {
    // A side of a character is the boundary before it or after it, in logical order. After a shaped one, the
    // boundary goes on past what stands at the same place: letters that a conjunct or a ligature drew into
    // the one before, with no width of their own. (Any other character of no width is one of its own, as the
    // plain walk finds it, in a run shaped whole or not.)
    const auto after = [this](std::size_t index) {
        const Cluster* last = &m_clusters[index];
        for (std::size_t next = index + 1; next < m_clusters.size() && last->shaped; ++next) {
            const Cluster& cluster = m_clusters[next];
            const std::u32string_view codes =
                std::u32string_view(m_codes).substr(cluster.firstCode, cluster.codeCount);
            if (cluster.advance > 0 || cluster.level != last->level || cluster.tab || !cluster.shaped ||
                std::none_of(codes.begin(), codes.end(),
                             [](char32_t code) { return needsVisualLine(code); })) {
                break;
            }
            last = &cluster;
        }
        return last->offset + last->length;
    };
    const auto leftSide = [&](std::size_t index) {
        return m_clusters[index].rightToLeft() ? after(index) : m_clusters[index].offset;
    };
    const auto rightSide = [&](std::size_t index) {
        return m_clusters[index].rightToLeft() ? m_clusters[index].offset : after(index);
    };
    bool first = true;
    std::size_t rightmost = m_clusters.size();
    for (const Run& run : m_runs) {
        const bool reversed = (run.level & 1) != 0;
        for (std::size_t k = 0; k < run.last - run.first; ++k) {
            const std::size_t index = reversed ? run.last - 1 - k : run.first + k;
            const Cluster& cluster = m_clusters[index];
            if (cluster.advance <= 0) {
                continue;
            }
            if (first && x < cluster.left) {
                return leftSide(index);
            }
            first = false;
            rightmost = index;
            if (x < cluster.left + cluster.advance) {
                return x < cluster.left + cluster.advance / 2 ? leftSide(index) : rightSide(index);
            }
        }
    }
    return rightmost < m_clusters.size() ? rightSide(rightmost) : m_from; // m_from: nothing here takes room
}

VisualLine::Band VisualLine::box(std::size_t offset, std::size_t next) const {
    if (m_clusters.empty() || offset >= m_to) {
        const double x = xOf(m_to);
        return {x, x};
    }
    // A character of very many code points comes in pieces, side by side.
    std::size_t index = clusterAt(offset);
    Band band{m_clusters[index].left, m_clusters[index].left + m_clusters[index].advance};
    for (++index; index < m_clusters.size() && m_clusters[index].offset < next; ++index) {
        band.left = std::min(band.left, m_clusters[index].left);
        band.right = std::max(band.right, m_clusters[index].left + m_clusters[index].advance);
    }
    return band;
}

void VisualLine::bands(std::size_t from, std::size_t to, std::vector<Band>& into) const {
    std::vector<Band> covered;
    for (const Cluster& cluster : m_clusters) {
        if (cluster.offset >= from && cluster.offset < to && cluster.advance > 0) {
            covered.push_back({cluster.left, cluster.left + cluster.advance});
        }
    }
    std::sort(covered.begin(), covered.end(), [](const Band& a, const Band& b) { return a.left < b.left; });
    for (const Band& band : covered) {
        if (!into.empty() && band.left <= into.back().right + 1e-9 && band.left >= into.back().left) {
            into.back().right = std::max(into.back().right, band.right);
        } else {
            into.push_back(band);
        }
    }
}

void VisualLine::appendRun(const Run& run, std::size_t first, std::size_t last,
                           std::vector<LineLayout::Run>& into) const {
    LineLayout::Run& drawn = into.emplace_back();
    drawn.from = m_clusters[first].offset;
    drawn.to = m_clusters[last - 1].offset + m_clusters[last - 1].length;
    drawn.direction = (run.level & 1) != 0 ? RunDirection::RightToLeft : RunDirection::LeftToRight;
    drawn.x = run.shaped ? run.left : m_clusters[first].left;
    const std::size_t codes =
        m_clusters[last - 1].firstCode + m_clusters[last - 1].codeCount - m_clusters[first].firstCode;
    drawn.text.reserve(codes);
    drawn.advances.reserve(codes);
    for (std::size_t i = first; i < last; ++i) {
        const Cluster& cluster = m_clusters[i];
        for (std::size_t k = 0; k < cluster.codeCount; ++k) {
            utf8::appendUtf16(drawn.text, m_codes[cluster.firstCode + k]);
        }
        drawn.advances.push_back(cluster.advance);
        while (drawn.advances.size() < drawn.text.size()) {
            drawn.advances.push_back(0.0);
        }
    }
}

void VisualLine::runs(double left, double right, std::vector<LineLayout::Run>& into) const {
    for (const Run& run : m_runs) {
        if (run.tab || run.left >= right || run.right < left || (run.right == left && run.right > run.left)) {
            continue;
        }
        if (run.shaped) {
            // Whole: a piece shaped on its own would stand elsewhere than its glyphs in the whole run.
            appendRun(run, run.first, run.last, into);
            continue;
        }
        std::size_t first = run.last;
        std::size_t last = run.first;
        for (std::size_t i = run.first; i < run.last; ++i) {
            const Cluster& cluster = m_clusters[i];
            const double end = cluster.left + cluster.advance;
            if (cluster.left < right && (end > left || (cluster.advance == 0 && cluster.left >= left))) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        if (first < last) {
            appendRun(run, first, last, into);
        }
    }
}

} // namespace text
