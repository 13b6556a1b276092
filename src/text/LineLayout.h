#pragma once
// Where the characters of a line stand across the text area, for one font: every character (as people see
// it: a letter with its marks, an emoji sequence) advances by its own width, a tab to the next stop. Within a
// character of several code points, the first carries the width and the rest none. A line that reads right to
// left somewhere, or shapes letters by their neighbours, is laid out as a visual line.
//
// The cost of a question follows the stretch it asks about, not the length of the line: a long line keeps
// marks of its positions along the way, each where the layout on its two sides stands apart (see
// text::Seams), so that the stretches between marks, laid out alone, are the layout of the whole line. An
// edit moves the marks after it with the text and makes again only those near it. Where no such place comes
// within a few KiB (a long line of Arabic letters, say), a mark stands there anyway and the layout starts
// afresh at it, as if a paragraph began there: see cuts().

#include "text/TextMetrics.h"
#include "text/TextStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Where a long line's layout starts afresh, as a paragraph of its own (from the line's start, ascending):
    // the marks that stand where no place within reach let the two sides stand apart. Empty for most lines.
    std::vector<std::size_t> cuts(const TextStore& store, std::size_t line);

private:
    struct Mark {
        std::size_t offset; // from the line's start, where a character starts
        double x;
        bool tabBefore; // a tab lies between the mark before and this one
        bool fresh;     // the layout starts afresh here, as a paragraph of its own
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
    // Walks entry's line from its last mark to `to` (in the text), marking it on the way: where a cut may
    // stand (markSpacing apart at least, before markBefore, from the line's start), or afresh where none came
    // within reach. With moved (marks of the text before an edit, at their offsets in the line now), the walk
    // stops at the first of them that can stand as it stood, or at one anyway once it has gone far enough
    // (which then starts the layout afresh), and sets taken to its index (else moved.size()). Returns the x
    // where the walk stopped.
    double extendMarks(const TextStore& store, MarkedLine& entry, std::size_t to, std::size_t markBefore,
                       std::span<Mark> moved = {}, std::size_t* taken = nullptr);
    // The x at `to` after a plain walk from `from` (both in the text, from a character's start) at x.
    double walkTo(const TextStore& store, std::size_t from, double x, std::size_t to);
    // The x at `to` of the stretch from `from` (a mark, its x given) laid out as the layout does it.
    double stretchRight(const TextStore& store, std::size_t from, double x, std::size_t to);
    // The visual line of the stretch from `from` to `to`, the pen at x: kept from before, or made.
    const text::VisualLine& layoutOf(const TextStore& store, std::size_t from, std::size_t to, double x);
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
    // edit, from the first that can stand as it stood (entry's walk reaching it marks the way): the x of the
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
    // The layout of the stretch from the mark `from` to `to` as it shows, when that stretch holds characters
    // that need one; null when it takes the plain walk.
    const text::VisualLine* visualFor(const TextStore& store, const Start& from, std::size_t to);
    // Whether a cut can stand before the character at offset (a mark's, in a line ending at lineEnd): one
    // that takes room and no shape from its neighbours.
    bool cutStands(const TextStore& store, std::size_t offset, std::size_t lineEnd);

    const TextMetrics& m_metrics;
    double m_ascii[128];              // the widths asked most, at hand without a call
    std::vector<MarkedLine> m_marked; // the long lines asked about lately, the latest last
    std::vector<Mark> m_moved;        // kept from one edit to the next, so that a key allocates nothing
    std::string m_scratch;
    std::string m_layoutScratch;
    std::u32string m_stretchCodes;              // the stretch being marked, when it needs a visual line
    std::vector<std::uint32_t> m_stretchStarts; // where each of its characters starts in m_stretchCodes
    CaretRule m_caretRule;
    std::vector<std::unique_ptr<text::VisualLine>> m_visual; // the stretches laid out lately, the latest last
};
