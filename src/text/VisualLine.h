#pragma once
// A stretch of one line as it shows: its characters (as people see them) with their directions, the
// directional runs in the order they stand from left to right, each run shaped as one piece in its
// direction, and from these the caret's place at each offset, the offset under a point, the selection's
// bands and the runs to draw. The stretch is its own paragraph, left to right; the pen starts at a given x.
//
// Lines of characters that neither read right to left nor change shape with their neighbours need none of
// this: needsVisualLine() tells them apart, so that they keep the plain walk.

#include "text/LineLayout.h"
#include "text/TextStore.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Whether a character can read right to left, change the direction of others, or take its shape (and so its
// width) from its neighbours.
bool needsVisualLine(char32_t code) noexcept;
// Whether any character of these bytes (UTF-8, as the text area reads it) does.
bool needsVisualLine(std::string_view bytes) noexcept;

// Reads a line's characters in logical order and tells where it can be cut into stretches whose visual lines,
// laid side by side, are the visual line of the whole: right after a left-to-right character (as strong as
// one is) at the paragraph's level, which no embedding, override or isolate holds and no bracket pair left
// open reaches past, before a character that takes no shape from it. There the levels on either side resolve
// alone (W1-W7 and N1-N2 meet that strong character from both sides, L1 has nothing to reset) and nothing is
// shaped across. The caller adds what it alone knows: that the character after the cut takes room.
class Seams {
public:
    // Whether a cut may stand before the character codes (one cluster, or its first piece), given what was
    // fed so far.
    bool cutBefore(std::u32string_view codes) const noexcept;
    // Whether the state is that of a paragraph's start: nothing open (an edited line's moved mark can stand
    // again where this holds).
    bool settled() const noexcept { return m_depth == 0 && m_brackets == 0 && !m_stuck; }
    // Takes the character codes (one cluster, or a piece of one).
    void feed(std::u32string_view codes) noexcept {
        const char32_t code = codes.front();
        if (codes.size() == 1 && code < 0x80 && !isBracketOrSeparator(code)) {
            // ASCII at hand: a letter is strong left to right, the rest neutral or weak.
            m_afterStrong = m_depth == 0 && ((code | 0x20) >= 'a' && (code | 0x20) <= 'z');
            return;
        }
        feedAny(codes);
    }
    // Starts afresh, as at a paragraph's start.
    void reset() noexcept { *this = Seams(); }

private:
    static constexpr bool isBracketOrSeparator(char32_t code) noexcept {
        return code == '(' || code == ')' || code == '[' || code == ']' || code == '{' || code == '}' ||
               (code >= 0x1C && code <= 0x1E);
    }
    void feedAny(std::u32string_view codes) noexcept;

    // Deeper than this, the count stops following (the state stays unsettled until a fresh start): short of
    // the algorithm's deepest level, so that no initiator here overflows it.
    static constexpr std::uint8_t deepest = 60;
    static constexpr std::uint8_t bracketDepth = 63; // the pairing's own limit

    std::uint64_t m_isolates = 0;          // bit i: the entry at depth i + 1 is an isolate
    char32_t m_closing[bracketDepth] = {}; // what closes each open bracket, the innermost last
    std::uint8_t m_depth = 0;              // embeddings, overrides and isolates open
    std::uint8_t m_brackets = 0;           // opening brackets open at the paragraph's level
    // Unknown until a fresh start: nesting past the deepest, more brackets than the pairing takes, or a
    // bracket left open before an embedding (its pair could stand in another run of the paragraph's level).
    bool m_stuck = false;
    bool m_afterStrong =
        false; // the last character is a plain strong left-to-right one at the paragraph's level
};

class VisualLine {
public:
    using Band = LineLayout::Band;

    // Lays out store from `from` (a character boundary) to `to`, the pen at x: bidi levels over the stretch,
    // runs shaped through metrics, tabs to the stops of metrics counted from the line's start (x 0).
    // Throws std::bad_alloc.
    VisualLine(const TextStore& store, std::size_t from, std::size_t to, double x, const TextMetrics& metrics,
               CaretRule caretRule);

    // Where the pen stands after the characters codes (whole characters in logical order, each starting at
    // its index in starts, ascending from 0) laid out as a stretch from x: what right() would give, without
    // the rest of the layout.
    static double measure(std::u32string_view codes, std::span<const std::uint32_t> starts, double x,
                          const TextMetrics& metrics);

    std::size_t from() const noexcept { return m_from; }
    std::size_t to() const noexcept { return m_to; }
    double left() const noexcept { return m_x; }
    // The right edge of what the stretch shows.
    double right() const noexcept { return m_right; }
    // Whether this is the layout of bytes from x under rule.
    bool holds(std::string_view bytes, double x, CaretRule rule) const noexcept {
        return x == m_x && rule == m_rule && bytes == m_bytes;
    }

    // The caret's x at offset (brought to the character it falls in; `to` is the end of the stretch).
    double xOf(std::size_t offset) const;
    // The character boundary whose caret a press at x means.
    std::size_t offsetAt(double x) const;
    // The box of the character from offset to next: its left and right edges (both at the caret at the
    // stretch's end).
    Band box(std::size_t offset, std::size_t next) const;
    // The visual intervals that the characters from `from` to `to` cover, left to right, each as wide as it
    // can be (touching characters make one band).
    void bands(std::size_t from, std::size_t to, std::vector<Band>& into) const;
    // The runs to draw that show between left and right, left to right: a shaped run whole, a plain one cut
    // to what shows; tabs are not drawn.
    void runs(double left, double right, std::vector<LineLayout::Run>& into) const;

private:
    struct Cluster {
        std::size_t offset;
        std::uint32_t length;    // bytes
        std::uint32_t firstCode; // into m_codes
        std::uint32_t codeCount;
        std::uint8_t level;
        bool tab;
        bool shaped; // in a run shaped as one piece
        double left; // where it stands
        double advance;
        bool rightToLeft() const noexcept { return (level & 1) != 0; }
    };
    struct Run {
        std::size_t first; // logical cluster range
        std::size_t last;
        std::uint8_t level;
        bool shaped;
        bool tab;
        double left;
        double right;
    };

    std::size_t clusterAt(std::size_t offset) const;
    double caretOf(std::size_t cluster) const;
    // Levels, runs shaped, tabs and the visual order of clusters over codes, from x: runs receives them left
    // to right; returns the right edge.
    static double layOut(std::vector<Cluster>& clusters, std::u32string_view codes, double x,
                         const TextMetrics& metrics, std::vector<Run>& runs);
    static void shape(std::vector<Cluster>& clusters, std::u32string_view codes, Run& run,
                      const TextMetrics& metrics);
    void appendRun(const Run& run, std::size_t first, std::size_t last,
                   std::vector<LineLayout::Run>& into) const;

    std::size_t m_from;
    std::size_t m_to;
    double m_x;
    double m_right;
    CaretRule m_rule;
    std::string m_bytes;
    std::u32string m_codes;
    std::vector<Cluster> m_clusters; // in logical order
    std::vector<Run> m_runs;         // in visual order
};

} // namespace text
