#pragma once
// Where each line of a text starts, kept up to date under edits at a cost that follows the distance between
// one edit and the next rather than the number of lines: the shift that an edit gives every later line is
// held back and applied only when a later edit lies past it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class LineIndex {
public:
    // The starts of the lines after the first, ascending (the first line starts at 0).
    void assign(std::vector<std::uint64_t> starts) noexcept;

    std::size_t lineCount() const noexcept { return m_starts.size() + 1; }
    // Where line starts (line < lineCount()).
    std::uint64_t start(std::size_t line) const noexcept { return line == 0 ? 0 : value(line - 1); }
    // The line that holds offset: the last one that starts at or before it.
    std::size_t lineOf(std::uint64_t offset) const noexcept;

    // An edit replaced the text from `from` to `oldTo` with newLength bytes. The starts from `from` to
    // `oldTo` (both included) give way to fresh, which are the starts from `from` to from + newLength in the
    // new text, ascending; every later start moves by newLength - (oldTo - from).
    void replace(std::uint64_t from, std::uint64_t oldTo, std::uint64_t newLength,
                 std::span<const std::uint64_t> fresh);

private:
    std::uint64_t value(std::size_t i) const noexcept {
        return m_starts[i] + (i >= m_shiftFrom ? m_shift : 0);
    }
    // The first index whose start is at least (or, with after, past) offset.
    std::size_t firstAtOrPast(std::uint64_t offset, bool after) const noexcept;

    std::vector<std::uint64_t> m_starts;
    // Every start from index m_shiftFrom on is m_shift more than stored (arithmetic modulo 2^64).
    std::size_t m_shiftFrom = 0;
    std::uint64_t m_shift = 0;
};
