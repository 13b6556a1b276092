#pragma once
// Where one user-perceived character (an extended grapheme cluster) ends and the next begins: a letter with
// its accents, a Hangul syllable of jamo, a flag of two regional indicators, an emoji ZWJ sequence. The
// property tables are generated from the Unicode Character Database at build time.
//
// A byte that starts no well-formed UTF-8 sequence takes part as a Control, so it is a cluster of its own:
// shown as U+FFFD, it must not take an accent that follows it, nor give one to the character before it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace grapheme {

// The grapheme break property, with Extended_Pictographic (whose code points have no other class) as one.
enum class Property : std::uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
    ExtendedPictographic,
};

// What a reader gives for a byte that starts no well-formed UTF-8 sequence: no code point, a Control.
constexpr char32_t invalidByte = 0x110000;

// The version of the Unicode Character Database the tables were made from, such as "15.0.0".
std::string_view unicodeVersion() noexcept;

// code's property; invalidByte and anything past U+10FFFF are Control.
Property propertyOf(char32_t code) noexcept;

// What the forward rules need to remember of the text before the next code point.
struct BreakState {
    Property previous = Property::Control;
    bool started = false;
    bool pictographic = false;       // the text before ends in Extended_Pictographic Extend*
    bool pictographicJoiner = false; // ... and then one ZWJ
    bool oddRegional = false;        // the text before ends in an odd number of regional indicators
};

// Feeds the next code point's property: returns true when a cluster boundary lies before it (so always for
// the first one), and moves state past it. A fresh state is right at any cluster boundary.
bool breaksBefore(BreakState& state, Property next) noexcept;
// Whether the two code points around a position put a boundary there whatever comes before them, so that
// the boundaries after it follow from the text after it alone.
bool breaksAlone(Property before, Property after) noexcept;

// Code points of a text by offset, for finding a place to walk from backwards. Offsets are the reader's own
// (bytes of UTF-8, or indexes of code points); it reads only between begin() and end(), which are taken to be
// cluster boundaries (the ends of the text, or of a line).
class CodePointReader {
public:
    struct CodePoint {
        char32_t code = 0; // or invalidByte
        std::size_t length = 1;
    };

    virtual std::size_t begin() const noexcept = 0;
    virtual std::size_t end() const noexcept = 0;
    // The code point that starts at offset (begin() <= offset < end()).
    virtual CodePoint at(std::size_t offset) noexcept = 0;
    // Where the last code point that starts before offset starts (begin() < offset <= end()).
    virtual std::size_t startBefore(std::size_t offset) noexcept = 0;

protected:
    ~CodePointReader() = default;
};

// The nearest cluster boundary at or before offset (where a code point starts, or end()) that the two code
// points around it decide alone, so that a walk forward from it with a fresh state finds every boundary
// after it: it reads back past a run of regional indicators or an emoji ZWJ sequence, at most.
std::size_t settledBoundaryAtOrBefore(CodePointReader& reader, std::size_t offset) noexcept;

} // namespace grapheme
