#pragma once
// Where the characters of a line stand across the text area, for one font: every character (as people see
// it: a letter with its marks, an emoji sequence) advances by its own width, a tab to the next stop. Within a
// character of several code points, the first carries the width and the rest none. The cost of a question
// follows the stretch it asks about, not the length of the line: a long line keeps marks of its positions
// along the way.

#include "text/TextStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The direction in which a run of characters is shaped and drawn.
enum class RunDirection : std::uint8_t { LeftToRight, RightToLeft };

// Where the caret stands at a change of direction. Elsewhere it stands at the leading edge of the character
// after it, and at a line's end at the trailing edge of the last one.
enum class CaretRule : std::uint8_t {
    // On the left-to-right side: after a left-to-right character that a right-to-left one follows, at the
    // former's trailing edge (Qt's text layout).
    LeftToRightSide,
    // At the trailing edge of the character before, whichever their directions (the EDIT control).
    TrailingEdge,
};

namespace text {
class VisualLine;
}

// How far the face that draws a character reaches above and below the baseline, in pixels.
struct FaceExtent {
    double ascent = 0;
    double descent = 0;
    bool operator==(const FaceExtent&) const = default;
};

// The widths of the font in use.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // How far a character moves the pen (U+FFFD for a byte that is no UTF-8).
    virtual double advance(char32_t code) const = 0;
    // The distance between tab stops (8 columns of the font).
    virtual double tabStop() const = 0;
    // How far a character of several code points (a letter with its marks, an emoji sequence, a syllable of
    // jamo) moves the pen, drawn as one: by default the sum of its code points' advances.
    virtual double clusterAdvance(std::u32string_view codes) const {
        double width = 0;
        for (const char32_t code : codes) {
            width += advance(code);
        }
        return width;
    }
    // How far the face that draws code (U+FFFD for a byte that is no UTF-8) reaches above and below the
    // baseline; by default nothing beyond the font's own (zero).
    virtual FaceExtent extent(char32_t code) const {
        (void)code;
        return {};
    }
    // The advance of each character of a run shaped as one piece in its direction, as the toolkit draws it
    // (Arabic letters joined, Indic conjuncts formed). codes holds whole characters in logical order;
    // starts gives where each begins in codes (ascending, the first 0); advances receives one width per
    // character, in logical order. By default each character as it is on its own.
    virtual void shapeRun(std::u32string_view codes, std::span<const std::size_t> starts,
                          RunDirection direction, std::span<double> advances) const {
        (void)direction;
        for (std::size_t i = 0; i < starts.size() && i < advances.size(); ++i) {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : codes.size();
            const std::u32string_view character = codes.substr(starts[i], end - starts[i]);
            advances[i] = character.size() == 1 ? advance(character.front()) : clusterAdvance(character);
        }
    }
};

class LineLayout {
public:
    // A stretch of a line without tabs, to draw with its left edge at x in its direction: bytes from `from`
    // to `to`, as UTF-16 in logical order, with each unit's advance (a character's first unit carries its
    // width, its other units none). A run that reads right to left, or whose characters take their shapes
    // from each other, is a whole directional run, shaped as one piece.
    struct Run {
        std::size_t from = 0;
        std::size_t to = 0;
        double x = 0;
        std::u16string text;
        std::vector<double> advances;
        RunDirection direction = RunDirection::LeftToRight;
    };
    // An interval of x, left to right.
    struct Band {
        double left = 0;
        double right = 0;
        bool operator==(const Band&) const = default;
    };

    explicit LineLayout(const TextMetrics& metrics, CaretRule caretRule = CaretRule::LeftToRightSide);
    ~LineLayout();

    // Forgets what it knows of the text, after it changed. (A font change needs a new layout: the widths
    // are taken from the metrics once.)
    void reset() noexcept { m_marked.clear(); }
    // After an edit of store (given as it is now) that put inserted bytes at `at` in place of removed ones:
    // what the edit cannot have changed stays known, moved with the text; what lies near it is made again.
    void edited(const TextStore& store, std::size_t at, std::size_t removed, std::size_t inserted);

    // The x of the caret before the character at offset (offset within line, up to its end).
    double xOf(const TextStore& store, std::size_t line, std::size_t offset);
    // The character boundary in line nearest to x.
    std::size_t offsetAt(const TextStore& store, std::size_t line, double x);
    // The x of the line's end.
    double width(const TextStore& store, std::size_t line);
    // Where the caret goes from position when it moves `lines` lines up (negative) or down: the boundary
    // nearest to goalX on the target line; the start of the text above the first line, its end below the
    // last. A negative goalX is first set to position's own x, so that a run of moves keeps its column.
    std::size_t offsetLinesAway(const TextStore& store, std::size_t position, std::ptrdiff_t lines,
                                double& goalX);
    // The runs that show between left and right, left to right.
    std::vector<Run> runs(const TextStore& store, std::size_t line, double left, double right);
    // The selection from `from` to `to` on line as it shows between left and right: one band per interval
    // that its characters cover, left to right; a selected line break (to past the line's end) a space's
    // width after the line's right end.
    std::vector<Band> bands(const TextStore& store, std::size_t line, std::size_t from, std::size_t to,
                            double left, double right);
    // How far the faces that draw the line's characters reach above and below the baseline, each side the
    // tallest (zero where the font draws them all). A long line's is found with its width and only grows
    // with what edits bring, until the layout starts over.
    FaceExtent extent(const TextStore& store, std::size_t line);
    // The left and right edges of the character at offset, whose end is next.
    Band box(const TextStore& store, std::size_t line, std::size_t offset, std::size_t next);

private:
    struct Mark {
        std::size_t offset; // from the line's start, where a character starts
        double x;
        bool tabBefore; // a tab lies between the mark before and this one
    };
    struct MarkedLine {
        std::size_t line;
        std::size_t start;  // where the line starts in the text
        std::size_t length; // the line's bytes, its break left out
        std::vector<Mark> marks;
        double width;
        bool tabInTail;    // a tab lies between the last mark and the line's end
        bool complete;     // false: the marks stop short of the line's end
        FaceExtent extent; // of the characters walked so far
    };
    struct Start {
        std::size_t offset; // in the text
        double x;
    };
    // The last mark at or before offset (or, with byX, at or before x) of line: the line's start for a short
    // line.
    Start startFor(const TextStore& store, std::size_t line, std::size_t offset, double x, bool byX);
    const MarkedLine& marked(const TextStore& store, std::size_t line);
    // Walks entry's line from its last mark to `to` (in the text), marking it on the way up to markBefore
    // (from the line's start); returns the x at `to`.
    double extendMarks(const TextStore& store, MarkedLine& entry, std::size_t to, std::size_t markBefore);
    // The x at `to` after a walk from `from` (both in the text, from a character's start) at x.
    double walkTo(const TextStore& store, std::size_t from, double x, std::size_t to);
    // What an edit keeps of the line that held its end, to move into the line that holds it now: the marks
    // far enough past it (in m_moved) and what the line knew after them.
    struct Moved {
        std::size_t start; // where the line started before the edit
        double width;
        bool tabInTail;
        bool complete;
        FaceExtent extent;
    };
    // Appends to entry the marks in m_moved, which stood `shift` bytes further on in the text before the
    // edit, from the first that is a boundary of its own there, the first of them now at x: the x of the
    // rest move with it, and after a tab by what the tab makes of the move.
    void appendMoved(const TextStore& store, MarkedLine& entry, const Moved& moved, std::ptrdiff_t shift);
    // Where the pen stands after the character codes, from x: ASCII at hand, the rest through advanceFrom().
    double step(double x, std::u32string_view codes) const {
        const char32_t code = codes.front();
        return codes.size() == 1 && code < 128 && code != '\t' ? x + m_ascii[code] : advanceFrom(x, codes);
    }
    double advanceFrom(double x, std::u32string_view codes) const;
    // As step(), taking the faces of codes beyond ASCII into extent on the way.
    double stepReaching(double x, std::u32string_view codes, FaceExtent& extent) const {
        const char32_t code = codes.front();
        if (codes.size() == 1 && code < 128 && code != '\t') {
            return x + m_ascii[code];
        }
        reachBeyondAscii(extent, codes);
        return advanceFrom(x, codes);
    }
    // Each code point on its own, as the toolkit falls back for each.
    void reachBeyondAscii(FaceExtent& extent, std::u32string_view codes) const;
    // The mark after from on line (from being one of its marks, or its start): the line's end with its
    // width when there is none.
    Start markAfter(const TextStore& store, std::size_t line, const Start& from);
    // The layout of line's stretch from the mark `from` to `to` as it shows, when that stretch holds
    // characters that need one; null when it takes the plain walk.
    const text::VisualLine* visualFor(const TextStore& store, std::size_t line, const Start& from,
                                      std::size_t to);

    const TextMetrics& m_metrics;
    double m_ascii[128];              // the widths asked most, at hand without a call
    std::vector<MarkedLine> m_marked; // the long lines asked about lately, the latest last
    std::vector<Mark> m_moved;        // kept from one edit to the next, so that a key allocates nothing
    std::string m_scratch;
    CaretRule m_caretRule;
    std::vector<std::unique_ptr<text::VisualLine>> m_visual; // the stretches laid out lately, the latest last
};
