#pragma once
// A font's measures as the text area uses them, each character's width asked of the toolkit once.

#include "text/TextMetrics.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FontMetrics : public TextMetrics {
public:
    // lineHeight: the distance between lines (at least 1); averageWidth: what a tab stop is made of when the
    // font's space has no width; font: how far the font reaches above and below its baseline (by default
    // all of the line above it).
    FontMetrics(double lineHeight, double averageWidth, FaceExtent font = {})
        : m_lineHeight(lineHeight), m_average(averageWidth), m_font(font) {}

    double advance(char32_t code) const final;
    double clusterAdvance(std::u32string_view codes) const final;
    // Asked of measureExtent() once for each character.
    FaceExtent extent(char32_t code) const final;
    // 8 columns of the font's space.
    double tabStop() const final;
    double lineHeight() const noexcept { return m_lineHeight < 1 ? 1 : m_lineHeight; }
    double spaceWidth() const { return advance(U' '); }
    FaceExtent fontExtent() const noexcept {
        return m_font.ascent + m_font.descent > 0 ? m_font : FaceExtent{lineHeight(), 0};
    }

protected:
    // The toolkit's width of one character (U+FFFD for a byte that is no UTF-8).
    virtual double measure(char32_t code) const = 0;
    // The toolkit's width of a character of several code points, shaped as one; by default the sum of their
    // advances.
    virtual double measureCluster(std::u32string_view codes) const {
        return TextMetrics::clusterAdvance(codes);
    }
    // The toolkit's extent of the face that draws a character (zero: none beyond the font's own).
    virtual FaceExtent measureExtent(char32_t code) const { return TextMetrics::extent(code); }

private:
    double m_lineHeight;
    double m_average;
    FaceExtent m_font;
    // The first plane's widths, a block of them at a time as they are asked for (-1 until asked), so that a
    // new font costs what its page uses.
    mutable std::vector<std::unique_ptr<float[]>> m_basic;
    mutable std::unordered_map<char32_t, double> m_others;
    mutable std::unordered_map<std::u32string, double> m_clusters;
    // The extents, kept as the widths are (a negative ascent until asked).
    mutable std::vector<std::unique_ptr<FaceExtent[]>> m_basicExtents;
    mutable std::unordered_map<char32_t, FaceExtent> m_otherExtents;
};
