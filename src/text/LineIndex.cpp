/*
 * Keeps line starts in a sorted vector where every entry from m_shiftFrom on carries a pending
 * m_shift. replace() finds the edited range by binary search and moves the shift boundary to the
 * range's end, touching only the entries between the old and new boundary. It then splices in the
 * fresh starts and leaves the boundary just after them. Edits near one another therefore cost
 * little, however many lines follow.
 */
#include "text/LineIndex.h"

#include <algorithm>

void LineIndex::assign(std::vector<std::uint64_t> starts) noexcept {
    m_starts = std::move(starts);
    m_shiftFrom = m_starts.size();
    m_shift = 0;
}

std::size_t LineIndex::firstAtOrPast(std::uint64_t offset, bool after) const noexcept {
    std::size_t low = 0;
    std::size_t high = m_starts.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint64_t start = value(middle);
        if (after ? start <= offset : start < offset) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::size_t LineIndex::lineOf(std::uint64_t offset) const noexcept {
    return firstAtOrPast(offset, true);
}

void LineIndex::replace(std::uint64_t from, std::uint64_t oldTo, std::uint64_t newLength,
                        std::span<const std::uint64_t> fresh) {
    const std::size_t low = firstAtOrPast(from, false);
    const std::size_t high = firstAtOrPast(oldTo, true);
    const std::size_t removed = high - low;
    if (fresh.size() > removed) {
        // Reserving before anything is changed means a failed allocation leaves the index as it
        // was.
        m_starts.reserve(m_starts.size() + fresh.size() - removed); // the only step that may throw
    }
    // Bring the held-back shift's boundary to high, so that one shift covers every start past the edit.
    m_shiftFrom = std::min(m_shiftFrom, m_starts.size());
    // Entries between the old boundary and high either take the shift into their stored value or
    // give it back, so that after this step the boundary can sit at high.
    if (m_shiftFrom < high) {
        for (std::size_t i = m_shiftFrom; i < high; ++i) {
            m_starts[i] += m_shift;
        }
    } else {
        for (std::size_t i = high; i < m_shiftFrom; ++i) {
            m_starts[i] -= m_shift;
        }
    }
    // Unsigned wraparound handles a shrinking edit: replacing 10 bytes with 3 adds 2^64 - 7, which
    // is a subtraction of 7.
    m_shift += newLength - (oldTo - from);
    if (fresh.size() > removed) {
        m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(high), fresh.size() - removed, 0);
    } else if (fresh.size() < removed) {
        m_starts.erase(m_starts.begin() + static_cast<std::ptrdiff_t>(low + fresh.size()),
                       m_starts.begin() + static_cast<std::ptrdiff_t>(high));
    }
    std::copy(fresh.begin(), fresh.end(), m_starts.begin() + static_cast<std::ptrdiff_t>(low));
    // The fresh starts are stored with their real values, so the shifted region begins right after
    // them, at the new index of what was high.
    m_shiftFrom = low + fresh.size();
}
