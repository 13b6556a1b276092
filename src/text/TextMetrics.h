#pragma once
// What the text area asks of the font in use: the width of a character, of a character of several code points
// drawn as one, of each character of a run shaped in context, and the distance between tab stops.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The direction in which a run of characters is shaped and drawn.
enum class RunDirection : std::uint8_t { LeftToRight, RightToLeft };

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
