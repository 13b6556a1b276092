#include "text/FontMetrics.h"

namespace {

constexpr double columnsPerTab = 8;
// The characters of several code points whose widths are kept; a page has far fewer kinds.
constexpr std::size_t keptClusters = 4096;

} // namespace

double FontMetrics::advance(char32_t code) const {
    if (code < 0x10000) {
        if (m_basic.empty()) {
            m_basic.assign(0x10000, -1.0f);
        }
        float& width = m_basic[code];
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
    return columnsPerTab * (space > 0 ? space : (m_average > 0 ? m_average : 1));
}

double FontMetrics::clusterAdvance(std::u32string_view codes) const {
    std::u32string key(codes);
    auto found = m_clusters.find(key);
    if (found == m_clusters.end()) {
        if (m_clusters.size() >= keptClusters) {
            m_clusters.clear();
        }
        found = m_clusters.emplace(std::move(key), measureCluster(codes)).first;
    }
    return found->second;
}
