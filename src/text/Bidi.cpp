#include "text/Bidi.h"

#include "text/BidiTables.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace bidi {

namespace {

using enum BidiClass;

// The deepest embedding level, the same in every implementation so that a text resolves alike everywhere;
// an initiator that would go past it is ignored, and so is its closing PDF or PDI.
constexpr std::uint8_t maxDepth = 125;
// The deepest nesting of open brackets: one more ends the pairing for the rest of its isolating run
// sequence, which keeps the cost of pairing linear.
constexpr std::size_t maxBracketDepth = 63;
constexpr std::size_t none = static_cast<std::size_t>(-1);

constexpr bool isRemoved(BidiClass type) noexcept {
    return type == LRE || type == RLE || type == LRO || type == RLO || type == PDF || type == BN;
}

constexpr bool isIsolateInitiator(BidiClass type) noexcept {
    return type == LRI || type == RLI || type == FSI;
}

constexpr bool isIsolateControl(BidiClass type) noexcept {
    return isIsolateInitiator(type) || type == PDI;
}

constexpr bool isNeutralOrIsolate(BidiClass type) noexcept {
    return type == B || type == S || type == WS || type == ON || isIsolateControl(type);
}

// The strong direction a resolved type counts as beside neutrals: numbers read as right to left.
constexpr std::optional<BidiClass> strongOf(BidiClass type) noexcept {
    if (type == L) {
        return L;
    }
    if (type == R || type == EN || type == AN) {
        return R;
    }
    return std::nullopt;
}

constexpr BidiClass directionOf(std::uint8_t level) noexcept {
    return level % 2 == 0 ? L : R;
}

constexpr std::uint8_t nextOdd(std::uint8_t level) noexcept {
    return static_cast<std::uint8_t>((level + 1) | 1);
}

constexpr std::uint8_t nextEven(std::uint8_t level) noexcept {
    return static_cast<std::uint8_t>((level + 2) & ~1);
}

const tables::Bracket* bracketOf(char32_t code) noexcept {
    const auto* found = std::lower_bound(std::begin(tables::brackets), std::end(tables::brackets), code,
                                         [](const tables::Bracket& b, char32_t c) { return b.code < c; });
    return found != std::end(tables::brackets) && found->code == code ? found : nullptr;
}

// One paragraph on its way through the rules. codes is empty when only the classes are known: then no
// character is a bracket.
class Paragraph {
public:
    Paragraph(std::span<const BidiClass> classes, std::u32string_view codes, Direction direction)
        : m_original(classes), m_codes(codes), m_types(classes.begin(), classes.end()),
          m_levels(classes.size()), m_match(classes.size(), none) {
        matchIsolates();
        if (direction == Direction::Auto) {
            m_base = firstStrongLevel(0, size()).value_or(0);
        } else {
            m_base = direction == Direction::RightToLeft ? 1 : 0;
        }
    }

    std::uint8_t baseLevel() const noexcept { return m_base; }

    std::vector<std::uint8_t> resolve() {
        resolveExplicit();
        resolveSequences();
        resolveImplicit();
        resetSeparatorsAndTrailing();
        return std::move(m_levels);
    }

private:
    std::size_t size() const noexcept { return m_original.size(); }

    // Each isolate initiator with the PDI that closes it, both ways; a paragraph separator closes every
    // isolate open before it.
    void matchIsolates() {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < size(); ++i) {
            const BidiClass type = m_original[i];
            if (isIsolateInitiator(type)) {
                open.push_back(i);
            } else if (type == PDI && !open.empty()) {
                m_match[open.back()] = i;
                m_match[i] = open.back();
                open.pop_back();
            } else if (type == B) {
                open.clear();
            }
        }
    }

    // The level of the first strong character from begin to end, past isolates and up to a paragraph
    // separator; none when there is no strong character.
    std::optional<std::uint8_t> firstStrongLevel(std::size_t begin, std::size_t end) const noexcept {
        for (std::size_t i = begin; i < end; ++i) {
            const BidiClass type = m_original[i];
            if (type == L) {
                return 0;
            }
            if (type == R || type == AL) {
                return 1;
            }
            if (type == B) {
                break;
            }
            if (isIsolateInitiator(type)) {
                if (m_match[i] == none) {
                    break;
                }
                i = m_match[i];
            }
        }
        return std::nullopt;
    }

    // The explicit levels: embeddings, overrides and isolates, with the directional status stack.
    void resolveExplicit() {
        struct Status {
            std::uint8_t level;
            BidiClass override; // ON: none
            bool isolate;
        };
        std::array<Status, maxDepth + 2> stack{};
        std::size_t depth = 1;
        stack[0] = {m_base, ON, false};
        std::size_t overflowIsolates = 0;
        std::size_t overflowEmbeddings = 0;
        std::size_t validIsolates = 0;
        const auto takeTop = [&](std::size_t i) {
            m_levels[i] = stack[depth - 1].level;
            if (stack[depth - 1].override != ON) {
                m_types[i] = stack[depth - 1].override;
            }
        };
        for (std::size_t i = 0; i < size(); ++i) {
            const BidiClass type = m_original[i];
            const std::uint8_t level = stack[depth - 1].level;
            switch (type) {
            case RLE:
            case LRE:
            case RLO:
            case LRO: {
                m_levels[i] = level;
                const std::uint8_t next = type == RLE || type == RLO ? nextOdd(level) : nextEven(level);
                if (next <= maxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
                    stack[depth++] = {next, type == RLO ? R : type == LRO ? L : ON, false};
                } else if (overflowIsolates == 0) {
                    ++overflowEmbeddings;
                }
                break;
            }
            case RLI:
            case LRI:
            case FSI: {
                takeTop(i);
                const bool rtl =
                    type == RLI ||
                    (type == FSI && firstStrongLevel(i + 1, m_match[i] == none ? size() : m_match[i]) == 1);
                const std::uint8_t next = rtl ? nextOdd(level) : nextEven(level);
                if (next <= maxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
                    ++validIsolates;
                    stack[depth++] = {next, ON, true};
                } else {
                    ++overflowIsolates;
                }
                break;
            }
            case PDI:
                if (overflowIsolates > 0) {
                    --overflowIsolates;
                } else if (validIsolates > 0) {
                    overflowEmbeddings = 0;
                    while (!stack[depth - 1].isolate) {
                        --depth;
                    }
                    --depth;
                    --validIsolates;
                }
                takeTop(i);
                break;
            case PDF:
                m_levels[i] = level;
                if (overflowIsolates == 0) {
                    if (overflowEmbeddings > 0) {
                        --overflowEmbeddings;
                    } else if (!stack[depth - 1].isolate && depth >= 2) {
                        --depth;
                    }
                }
                break;
            case B:
                // A separator inside the line ends what was open, as at the end of a paragraph.
                m_levels[i] = m_base;
                depth = 1;
                overflowIsolates = overflowEmbeddings = validIsolates = 0;
                break;
            case BN:
                m_levels[i] = level;
                break;
            default:
                takeTop(i);
                break;
            }
        }
    }

    // The isolating run sequences: runs of one level, with the characters the explicit rules remove left
    // out, chained across an isolate from its initiator to its PDI. Each is resolved on its own.
    void resolveSequences() {
        std::vector<std::size_t> kept;
        kept.reserve(size());
        for (std::size_t i = 0; i < size(); ++i) {
            if (!isRemoved(m_original[i])) {
                kept.push_back(i);
            }
        }
        // Each level run as its first place in kept; the next run of its sequence, if any.
        std::vector<std::size_t> runStarts;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (k == 0 || m_levels[kept[k]] != m_levels[kept[k - 1]]) {
                runStarts.push_back(k);
            }
        }
        const std::size_t runs = runStarts.size();
        runStarts.push_back(kept.size());
        std::vector<std::size_t> nextRun(runs, none);
        std::vector<bool> continues(runs, false);
        for (std::size_t r = 0; r < runs; ++r) {
            const std::size_t last = kept[runStarts[r + 1] - 1];
            if (!isIsolateInitiator(m_original[last]) || m_match[last] == none) {
                continue;
            }
            const auto found =
                std::lower_bound(runStarts.begin() + static_cast<std::ptrdiff_t>(r + 1),
                                 runStarts.begin() + static_cast<std::ptrdiff_t>(runs), m_match[last],
                                 [&](std::size_t k, std::size_t i) { return kept[k] < i; });
            if (found != runStarts.begin() + static_cast<std::ptrdiff_t>(runs) &&
                kept[*found] == m_match[last]) {
                const auto next = static_cast<std::size_t>(found - runStarts.begin());
                nextRun[r] = next;
                continues[next] = true;
            }
        }
        for (std::size_t r = 0; r < runs; ++r) {
            if (continues[r]) {
                continue;
            }
            m_sequence.clear();
            std::size_t lastRun = r;
            for (std::size_t run = r; run != none; run = nextRun[run]) {
                m_sequence.insert(m_sequence.end(),
                                  kept.begin() + static_cast<std::ptrdiff_t>(runStarts[run]),
                                  kept.begin() + static_cast<std::ptrdiff_t>(runStarts[run + 1]));
                lastRun = run;
            }
            const std::uint8_t level = m_levels[m_sequence.front()];
            const std::size_t before = runStarts[r];
            const std::size_t after = runStarts[lastRun + 1];
            const std::uint8_t levelBefore = before == 0 ? m_base : m_levels[kept[before - 1]];
            const std::uint8_t levelAfter =
                after == kept.size() || isIsolateInitiator(m_original[m_sequence.back()])
                    ? m_base
                    : m_levels[kept[after]];
            resolveSequence(level, directionOf(std::max(level, levelBefore)),
                            directionOf(std::max(level, levelAfter)));
        }
    }

    BidiClass& typeAt(std::size_t k) noexcept { return m_types[m_sequence[k]]; }

    void resolveSequence(std::uint8_t level, BidiClass sos, BidiClass eos) {
        resolveWeak(sos);
        if (!m_codes.empty()) {
            resolveBrackets(directionOf(level), sos);
        }
        resolveNeutrals(directionOf(level), sos, eos);
    }

    void resolveWeak(BidiClass sos) {
        const std::size_t count = m_sequence.size();
        m_wasMark.assign(count, false);
        // Marks take the type of what they follow; after an isolate's edge, they are neutral.
        for (std::size_t k = 0; k < count; ++k) {
            if (typeAt(k) == NSM) {
                m_wasMark[k] = true;
                typeAt(k) = k == 0 ? sos : isIsolateControl(typeAt(k - 1)) ? ON : typeAt(k - 1);
            }
        }
        // European digits after Arabic letters are Arabic numbers; Arabic letters are then R.
        BidiClass strong = sos;
        for (std::size_t k = 0; k < count; ++k) {
            BidiClass& type = typeAt(k);
            if (type == L || type == R || type == AL) {
                strong = type;
            } else if (type == EN && strong == AL) {
                type = AN;
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (typeAt(k) == AL) {
                typeAt(k) = R;
            }
        }
        // One separator between two numbers of a kind joins them.
        for (std::size_t k = 1; k + 1 < count; ++k) {
            BidiClass& type = typeAt(k);
            const BidiClass previous = typeAt(k - 1);
            const BidiClass next = typeAt(k + 1);
            if ((type == ES || type == CS) && previous == EN && next == EN) {
                type = EN;
            } else if (type == CS && previous == AN && next == AN) {
                type = AN;
            }
        }
        // Terminators next to European digits are digits; what separators and terminators are left is
        // neutral.
        for (std::size_t k = 0; k < count;) {
            if (typeAt(k) != ET) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < count && typeAt(end) == ET) {
                ++end;
            }
            if ((k > 0 && typeAt(k - 1) == EN) || (end < count && typeAt(end) == EN)) {
                for (std::size_t t = k; t < end; ++t) {
                    typeAt(t) = EN;
                }
            }
            k = end;
        }
        for (std::size_t k = 0; k < count; ++k) {
            BidiClass& type = typeAt(k);
            if (type == ES || type == ET || type == CS) {
                type = ON;
            }
        }
        // European digits in left-to-right text are left to right.
        strong = sos;
        for (std::size_t k = 0; k < count; ++k) {
            BidiClass& type = typeAt(k);
            if (type == L || type == R) {
                strong = type;
            } else if (type == EN && strong == L) {
                type = L;
            }
        }
    }

    // A pair of brackets takes the direction of the text it holds, so that both halves read alike.
    void resolveBrackets(BidiClass embedding, BidiClass sos) {
        struct Open {
            char32_t closing;
            std::size_t at;
        };
        std::array<Open, maxBracketDepth> open{};
        std::size_t depth = 0;
        m_pairs.clear();
        for (std::size_t k = 0; k < m_sequence.size(); ++k) {
            if (typeAt(k) != ON) {
                continue;
            }
            const tables::Bracket* bracket = bracketOf(m_codes[m_sequence[k]]);
            if (bracket == nullptr) {
                continue;
            }
            if (bracket->opening) {
                if (depth == maxBracketDepth) {
                    break;
                }
                open[depth++] = {bracket->pair, k};
                continue;
            }
            for (std::size_t d = depth; d > 0; --d) {
                if (open[d - 1].closing == bracket->canonical) {
                    m_pairs.emplace_back(open[d - 1].at, k);
                    depth = d - 1;
                    break;
                }
            }
        }
        std::sort(m_pairs.begin(), m_pairs.end());
        for (const auto& [opening, closing] : m_pairs) {
            bool opposite = false;
            bool matches = false;
            for (std::size_t k = opening + 1; k < closing && !matches; ++k) {
                const std::optional<BidiClass> strong = strongOf(typeAt(k));
                matches = strong == embedding;
                opposite = opposite || (strong && strong != embedding);
            }
            if (!matches && !opposite) {
                continue;
            }
            BidiClass resolved = embedding;
            if (!matches) {
                BidiClass before = sos;
                for (std::size_t k = opening; k > 0; --k) {
                    if (const std::optional<BidiClass> strong = strongOf(typeAt(k - 1))) {
                        before = *strong;
                        break;
                    }
                }
                resolved = before != embedding ? before : embedding;
            }
            for (const std::size_t at : {opening, closing}) {
                typeAt(at) = resolved;
                for (std::size_t k = at + 1; k < m_sequence.size() && m_wasMark[k]; ++k) {
                    typeAt(k) = resolved;
                }
            }
        }
    }

    // Neutrals between two strong types of one direction take it; the others the embedding direction.
    void resolveNeutrals(BidiClass embedding, BidiClass sos, BidiClass eos) {
        const std::size_t count = m_sequence.size();
        BidiClass before = sos;
        for (std::size_t k = 0; k < count;) {
            if (!isNeutralOrIsolate(typeAt(k))) {
                before = strongOf(typeAt(k)).value_or(before);
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < count && isNeutralOrIsolate(typeAt(end))) {
                ++end;
            }
            const BidiClass after = end < count ? strongOf(typeAt(end)).value_or(eos) : eos;
            const BidiClass resolved = before == after ? before : embedding;
            for (std::size_t t = k; t < end; ++t) {
                typeAt(t) = resolved;
            }
            k = end;
        }
    }

    void resolveImplicit() {
        for (std::size_t i = 0; i < size(); ++i) {
            if (isRemoved(m_original[i])) {
                continue;
            }
            const BidiClass type = m_types[i];
            std::uint8_t& level = m_levels[i];
            if (level % 2 == 0) {
                level = static_cast<std::uint8_t>(level + (type == R ? 1 : type == AN || type == EN ? 2 : 0));
            } else if (type == L || type == EN || type == AN) {
                ++level;
            }
        }
    }

    // Separators, and the white space and isolate controls before them and at the end of the line, are at
    // the paragraph's level; a removed character then takes the level of the one before it.
    void resetSeparatorsAndTrailing() {
        bool trailing = true;
        for (std::size_t i = size(); i > 0; --i) {
            const BidiClass type = m_original[i - 1];
            if (type == S || type == B) {
                m_levels[i - 1] = m_base;
                trailing = true;
            } else if (trailing && (type == WS || isIsolateControl(type) || isRemoved(type))) {
                m_levels[i - 1] = m_base;
            } else {
                trailing = false;
            }
        }
        for (std::size_t i = 0; i < size(); ++i) {
            if (isRemoved(m_original[i])) {
                m_levels[i] = i == 0 ? m_base : m_levels[i - 1];
            }
        }
    }

    std::span<const BidiClass> m_original;
    std::u32string_view m_codes;
    std::vector<BidiClass> m_types;
    std::vector<std::uint8_t> m_levels;
    std::vector<std::size_t> m_match; // an isolate initiator's PDI and a PDI's initiator, or none
    std::uint8_t m_base = 0;
    // The isolating run sequence being resolved, as indexes into the paragraph, and what its rules keep.
    std::vector<std::size_t> m_sequence;
    std::vector<bool> m_wasMark;
    std::vector<std::pair<std::size_t, std::size_t>> m_pairs;
};

std::vector<std::uint8_t> resolve(std::span<const BidiClass> classes, std::u32string_view codes,
                                  Direction direction, std::uint8_t* paragraphLevel) {
    Paragraph paragraph(classes, codes, direction);
    if (paragraphLevel != nullptr) {
        *paragraphLevel = paragraph.baseLevel();
    }
    return paragraph.resolve();
}

} // namespace

std::string_view unicodeVersion() noexcept {
    return tables::unicodeVersion;
}

BidiClass classOf(char32_t code) noexcept {
    if (code > 0x10FFFF) {
        return ON;
    }
    constexpr char32_t mask = (char32_t{1} << tables::blockShift) - 1;
    return static_cast<BidiClass>(tables::classes[tables::blockOf[code >> tables::blockShift]][code & mask]);
}

bool needsReordering(std::u32string_view codes) noexcept {
    const auto reorders = [](char32_t code) {
        if (code < tables::firstReordering || code > 0x10FFFF) {
            return false;
        }
        // Most blocks (CJK among them) hold nothing that reorders: their class need not be looked up.
        const char32_t block = code >> tables::blockShift;
        if (((tables::reorderingBlocks[block / 64] >> (block % 64)) & 1) == 0) {
            return false;
        }
        const BidiClass type = classOf(code);
        return type == R || type == AL || type == AN || type == LRE || type == RLE || type == LRO ||
               type == RLO || isIsolateInitiator(type);
    };
    // A stretch whose code points together have no bit at or above the first that reorders (ASCII, most of
    // Latin, Greek and Cyrillic) is passed over whole, in a loop the compiler vectorises.
    constexpr std::size_t stretch = 16;
    const char32_t* const data = codes.data();
    std::size_t at = 0;
    for (; at + stretch <= codes.size(); at += stretch) {
        char32_t bits = 0;
        for (std::size_t i = 0; i < stretch; ++i) {
            bits |= data[at + i];
        }
        if (bits >= tables::firstReordering && std::any_of(data + at, data + at + stretch, reorders)) {
            return true;
        }
    }
    return std::any_of(data + at, data + codes.size(), reorders);
}

std::vector<std::uint8_t> resolveLevels(std::span<const BidiClass> classes, Direction direction,
                                        std::uint8_t* paragraphLevel) {
    return resolve(classes, {}, direction, paragraphLevel);
}

std::vector<std::uint8_t> resolveLevels(std::u32string_view codes, Direction direction,
                                        std::uint8_t* paragraphLevel) {
    // Most lines of a page: the rules would find every level 0, at many times the cost of the scan.
    if (direction == Direction::LeftToRight && !needsReordering(codes)) {
        if (paragraphLevel != nullptr) {
            *paragraphLevel = 0;
        }
        return std::vector<std::uint8_t>(codes.size(), 0);
    }
    std::vector<BidiClass> classes(codes.size());
    std::transform(codes.begin(), codes.end(), classes.begin(), classOf);
    return resolve(classes, codes, direction, paragraphLevel);
}

std::vector<LevelRun> visualRuns(std::span<const std::uint8_t> levels) {
    std::vector<LevelRun> runs;
    std::uint8_t highest = 0;
    std::uint8_t lowestOdd = 255;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (runs.empty() || levels[i] != runs.back().level) {
            runs.push_back({i, i, levels[i]});
        }
        runs.back().end = i + 1;
        highest = std::max(highest, levels[i]);
        if (levels[i] % 2 == 1) {
            lowestOdd = std::min(lowestOdd, levels[i]);
        }
    }
    // From the highest level down to the lowest odd one, each stretch of runs at that level or above turns
    // round.
    for (unsigned level = highest; level >= lowestOdd && level > 0; --level) {
        for (auto run = runs.begin(); run != runs.end();) {
            if (run->level < level) {
                ++run;
                continue;
            }
            const auto end =
                std::find_if(run, runs.end(), [&](const LevelRun& r) { return r.level < level; });
            std::reverse(run, end);
            run = end;
        }
    }
    return runs;
}

std::vector<std::size_t> visualOrder(std::span<const std::uint8_t> levels) {
    std::vector<std::size_t> order;
    order.reserve(levels.size());
    for (const LevelRun& run : visualRuns(levels)) {
        for (std::size_t i = 0; i < run.end - run.start; ++i) {
            order.push_back(run.level % 2 == 0 ? run.start + i : run.end - 1 - i);
        }
    }
    return order;
}

std::optional<PairedBracket> pairedBracket(char32_t code) noexcept {
    // Most characters asked about lie past the last bracket (U+FFFD for one).
    if (code < std::begin(tables::brackets)->code || code > std::prev(std::end(tables::brackets))->code) {
        return std::nullopt;
    }
    const tables::Bracket* bracket = bracketOf(code);
    if (bracket == nullptr) {
        return std::nullopt;
    }
    return PairedBracket{bracket->opening ? bracket->pair : bracket->canonical, bracket->opening};
}

char32_t mirrored(char32_t code) noexcept {
    const auto* found = std::lower_bound(std::begin(tables::mirrors), std::end(tables::mirrors), code,
                                         [](const tables::Mirror& m, char32_t c) { return m.code < c; });
    return found != std::end(tables::mirrors) && found->code == code ? found->mirror : code;
}

} // namespace bidi
