#pragma once
// The directions of a line's characters (the Unicode Bidirectional Algorithm): which runs read right to left,
// and the order in which runs are shown. The bidi classes, the paired brackets and the mirrored glyphs come
// from the Unicode Character Database at build time. Each line of the text area is one paragraph.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace bidi {

enum class BidiClass : std::uint8_t {
    L,
    R,
    AL,
    EN,
    ES,
    ET,
    AN,
    CS,
    NSM,
    BN,
    B,
    S,
    WS,
    ON,
    LRE,
    LRO,
    RLE,
    RLO,
    PDF,
    LRI,
    RLI,
    FSI,
    PDI,
};

// A paragraph's base direction: left to right (level 0), right to left (1), or from its first strong
// character (left to right when it has none).
enum class Direction : std::uint8_t { LeftToRight, RightToLeft, Auto };

// The version of the Unicode Character Database the tables were made from, such as "15.0.0".
std::string_view unicodeVersion() noexcept;

// code's bidi class; anything past U+10FFFF (an invalid byte) is ON.
BidiClass classOf(char32_t code) noexcept;
// Whether a line of these code points can show anything other than left to right on a left-to-right
// paragraph: false when it holds no R, AL, AN and no embedding, override or isolate initiator.
bool needsReordering(std::u32string_view codes) noexcept;

// The embedding level of each code point of one paragraph (rules P2 to I2, and L1 for the line as a whole),
// from 0 to 126. paragraphLevel receives the level the paragraph resolved to.
// A character that the algorithm removes (X9: embeddings, overrides, BN) takes the level of the one before
// it, or the paragraph's at the start. A paragraph separator inside codes closes the embeddings, overrides
// and isolates open before it; the paragraph's level stays. Linear in the size of codes.
std::vector<std::uint8_t> resolveLevels(std::u32string_view codes, Direction direction,
                                        std::uint8_t* paragraphLevel = nullptr);
// The same from bidi classes alone (no bracket pairs: every ON is a plain neutral).
std::vector<std::uint8_t> resolveLevels(std::span<const BidiClass> classes, Direction direction,
                                        std::uint8_t* paragraphLevel = nullptr);

// The order in which to show the characters of levels (rule L2): the logical index of each, left to right.
std::vector<std::size_t> visualOrder(std::span<const std::uint8_t> levels);

// A stretch of a line at one level: the characters from start up to end.
struct LevelRun {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint8_t level = 0;
};
// The longest runs of one level in levels, in the order they are shown left to right (rule L2). A run of an
// odd level reads right to left: its characters are shown from end - 1 down to start.
std::vector<LevelRun> visualRuns(std::span<const std::uint8_t> levels);

// A bracket that rule N0 pairs: whether it opens, and the closing bracket, in its canonical form, that an
// opening one is matched by or that a closing one is.
struct PairedBracket {
    char32_t closing = 0;
    bool opening = false;
};
// code as a paired bracket; nothing when it is none.
std::optional<PairedBracket> pairedBracket(char32_t code) noexcept;

// The glyph that mirrors code in a right-to-left run (rule L4), or code itself.
char32_t mirrored(char32_t code) noexcept;

} // namespace bidi
