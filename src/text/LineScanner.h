#pragma once
// The lines of a page, found in one walk: either while the page arrives, as the observer of its buffer that
// indexes each stretch as it lands, or at once over a page that is in.

#include "base/PageBuffer.h"
#include "base/PageObserver.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// What the text store needs of a page's lines. A line ends at LF, CR LF or a CR alone.
struct LineStarts {
    std::vector<std::uint64_t> starts; // of the lines after the first, ascending
    std::size_t longestLine = 0;       // the first of the lines with the most bytes, their breaks left out
    std::size_t longestLength = 0;
};

class LineScanner final : public PageObserver {
public:
    // How the breaks are looked for: with the widest compare that the processor has, or with the one that
    // every processor of its kind has. The lines found are the same.
    enum class Compare { Widest, Baseline };

    // The lines of text, every byte of it taken as it is (zeros too). Throws std::bad_alloc.
    static LineStarts scan(std::string_view text, Compare compare = Compare::Widest);

    // When page's observer is a scanner that saw every byte of it: cuts page at its first zero byte and
    // returns the lines of what is left, and page keeps no observer. Otherwise nothing, and page is as it
    // was.
    static std::optional<LineStarts> takeFrom(PageBuffer& page) noexcept;

    void announced(std::size_t length) noexcept override;
    // Indexes the bytes up to the page's first zero byte; what comes after it is only counted.
    void appended(std::string_view bytes, std::size_t at) noexcept override;
    void truncated(std::string_view kept) noexcept override;

private:
    // Indexes size bytes that stand at `at` in the text. Throws std::bad_alloc.
    void scanStretch(const char* data, std::size_t size, std::uint64_t at);
    // Makes entries for at least another blockBytes starts past m_count. Throws std::bad_alloc.
    void makeRoom();
    void reset() noexcept;
    LineStarts take() noexcept;

    bool m_stopAtZero = true;
    Compare m_compare = Compare::Widest;
    bool m_failed = false;         // memory ran out: nothing found counts
    std::uint64_t m_announced = 0; // the page's length as announced (0: not known)
    std::uint64_t m_seen = 0;      // bytes the page holds
    std::uint64_t m_textEnd = 0;   // where the first zero byte stands, or m_seen while none has come
    bool m_zeroFound = false;
    // The last byte indexed was a CR, taken for a break of its own until the next stretch tells whether
    // an LF follows it.
    bool m_lastWasCr = false;
    std::vector<std::uint64_t> m_starts; // the first m_count are the starts found; the rest, room for more
    std::size_t m_count = 0;
    std::uint64_t m_lineStart = 0;
    std::size_t m_longestLine = 0;
    std::uint64_t m_longestLength = 0;
};
