/*
 * Caches a font's per-character widths and extents so that each code point's measure() or
 * measureExtent() runs once. Code points below U+10000 go into a vector of blocks of 256 slots,
 * each block allocated on first use and filled with a negative marker until a slot is measured.
 * Higher code points go into hash maps. Widths of multi-code-point clusters are kept in a map
 * keyed by their code points, and that map is emptied whole when it fills.
 */
#include "text/FontMetrics.h"

#include <algorithm>

namespace {

constexpr double columnsPerTab = 8;
// A code point's high bits pick the block and its low 8 bits pick the slot: U+00E9 lands in block
// 0, slot 0xE9, and U+4E00 in block 0x4E, slot 0.
constexpr unsigned blockBits = 8;
constexpr std::size_t blockSize = std::size_t(1) << blockBits;
// The characters of several code points whose widths are kept; a page has far fewer kinds.
constexpr std::size_t keptClusters = 4096;

} // namespace

double FontMetrics::advance(char32_t code) const {
    if (code < 0x10000) {
        if (m_basic.empty()) {
            m_basic.resize(0x10000 >> blockBits);
        }
        std::unique_ptr<float[]>& block = m_basic[code >> blockBits];
        if (!block) {
            block = std::make_unique<float[]>(blockSize);
            std::fill_n(block.get(), blockSize, -1.0f);
        }
        float& width = block[code & (blockSize - 1)];
        // A measured width of 0 is not negative, so a zero-width character is stored and not asked
        // again.
        if (width < 0) {
            width = static_cast<float>(measure(code));
        }
        return width;
    }
    auto found = m_others.find(code);
    if (found == m_others.end()) {
        found = m_others.emplace(code, measure(code)).first;
    }
    return found->second;
}

double FontMetrics::tabStop() const {
    const double space = advance(U' ');
    // A space of 7 gives a stop of 56. When the space has no positive width, the average width is
    // used, and then 1, so the stop is then at least 8.
    return columnsPerTab * (space > 0 ? space : (m_average > 0 ? m_average : 1));
}

double FontMetrics::clusterAdvance(std::u32string_view codes) const {
    std::u32string key(codes);
    auto found = m_clusters.find(key);
    if (found == m_clusters.end()) {
        // Everything is dropped at once rather than evicting one entry; a page uses far fewer
        // kinds than the limit, so this rarely happens.
        if (m_clusters.size() >= keptClusters) {
            m_clusters.clear();
        }
        found = m_clusters.emplace(std::move(key), measureCluster(codes)).first;
    }
    return found->second;
}

FaceExtent FontMetrics::extent(char32_t code) const {
    if (code < 0x10000) {
        if (m_basicExtents.empty()) {
            m_basicExtents.resize(0x10000 >> blockBits);
        }
        std::unique_ptr<FaceExtent[]>& block = m_basicExtents[code >> blockBits];
        if (!block) {
            block = std::make_unique<FaceExtent[]>(blockSize);
            std::fill_n(block.get(), blockSize, FaceExtent{-1, 0});
        }
        FaceExtent& extent = block[code & (blockSize - 1)];
        if (extent.ascent < 0) {
            extent = measureExtent(code);
            // Clamping the ascent to zero or more keeps a measured entry from looking unmeasured,
            // which would make measureExtent() run again on every call.
            extent.ascent = std::max(0.0, extent.ascent);
        }
        return extent;
    }
    auto found = m_otherExtents.find(code);
    if (found == m_otherExtents.end()) {
        found = m_otherExtents.emplace(code, measureExtent(code)).first;
    }
    return found->second;
}
