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
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Whether a character can read right to left, change the direction of others, or take its shape (and so its
// width) from its neighbours.
bool needsVisualLine(char32_t code) noexcept;
// Whether any character of these bytes (UTF-8, as the text area reads it) does.
bool needsVisualLine(std::string_view bytes) noexcept;

class VisualLine {
public:
    using Band = LineLayout::Band;

    // Lays out store from `from` (a character boundary) to `to`, the pen at x: bidi levels over the stretch,
    // runs shaped through metrics, tabs to the stops of metrics counted from the line's start (x 0).
    // Throws std::bad_alloc.
    VisualLine(const TextStore& store, std::size_t from, std::size_t to, double x, const TextMetrics& metrics,
               CaretRule caretRule);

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
    void shape(Run& run, const TextMetrics& metrics);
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
