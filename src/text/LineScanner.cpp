#include "text/LineScanner.h"

#include "base/PageMemory.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The bytes looked at together: a page's lines are mostly shorter, so that nearly every block holds a
// break and the test for one is seldom mispredicted.
constexpr std::size_t blockBytes = 64;
// Marks are made for this many blocks at a time (4 KiB of text, 1.5 KiB of marks, both in the cache).
constexpr std::size_t chunkBlocks = 64;
// Room for the starts of a page's first lines; it grows from there.
constexpr std::size_t firstStarts = 4096;

// One bit per byte of a block, the first byte's lowest.
struct Marks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t zero = 0;
};

// The marks of count bytes (count <= blockBytes), a byte at a time.
Marks marksOf(const char* bytes, std::size_t count) noexcept {
    Marks marks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        marks.lf |= bytes[i] == '\n' ? bit : 0;
        marks.cr |= bytes[i] == '\r' ? bit : 0;
        marks.zero |= bytes[i] == '\0' ? bit : 0;
    }
    return marks;
}

// The marks of each of blocks whole blocks, written to marks: the same as marksOf() gives, made as fast as
// the processor allows.
using BlockMarker = void (*)(const char* bytes, std::size_t blocks, Marks* marks) noexcept;

void markBlocks(const char* bytes, std::size_t blocks, Marks* marks) noexcept {
#if defined(__SSE2__)
    for (std::size_t block = 0; block < blocks; ++block, bytes += blockBytes) {
        Marks& made = marks[block];
        made = {};
        for (std::size_t part = 0; part < blockBytes; part += 16) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + part));
            const auto mask = [&](char byte) {
                const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(byte)));
                return std::uint64_t(static_cast<std::uint32_t>(bits)) << part;
            };
            made.lf |= mask('\n');
            made.cr |= mask('\r');
            made.zero |= mask('\0');
        }
    }
#else
    for (std::size_t block = 0; block < blocks; ++block) {
        marks[block] = marksOf(bytes + block * blockBytes, blockBytes);
    }
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Two compares of 32 bytes where SSE2 takes four of 16.
[[gnu::target("avx2")]] void markBlocksAvx2(const char* bytes, std::size_t blocks, Marks* marks) noexcept {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    for (std::size_t block = 0; block < blocks; ++block, bytes += blockBytes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
        std::uint64_t made[3];
        const __m256i* const wanted[3] = {&lf, &cr, &zero};
        for (std::size_t kind = 0; kind < 3; ++kind) {
            const auto lowBits =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, *wanted[kind])));
            const auto highBits =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, *wanted[kind])));
            made[kind] = std::uint64_t(lowBits) | std::uint64_t(highBits) << 32;
        }
        marks[block] = {made[0], made[1], made[2]};
    }
}

BlockMarker chosenMarker() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? markBlocksAvx2 : markBlocks;
}
#else
BlockMarker chosenMarker() noexcept {
    return markBlocks;
}
#endif

} // namespace

LineStarts LineScanner::scan(std::string_view text, Compare compare) {
    LineScanner scanner;
    scanner.m_stopAtZero = false;
    scanner.m_compare = compare;
    scanner.scanStretch(text.data(), text.size(), 0);
    scanner.m_seen = scanner.m_textEnd = text.size();
    return scanner.take();
}

std::optional<LineStarts> LineScanner::takeFrom(PageBuffer& page) noexcept {
    auto* scanner = dynamic_cast<LineScanner*>(page.observer());
    if (scanner == nullptr || scanner->m_failed || scanner->m_seen != page.size()) {
        return std::nullopt;
    }
    const std::unique_ptr<PageObserver> observer = page.takeObserver();
    if (scanner->m_textEnd < page.size()) {
        page.truncate(static_cast<std::size_t>(scanner->m_textEnd));
        page.finish();
    }
    return scanner->take();
}

void LineScanner::announced(std::size_t length) noexcept {
    m_announced = length;
}

void LineScanner::appended(std::string_view bytes, std::size_t at) noexcept {
    if (m_failed) {
        return;
    }
    if (at != m_seen) {
        reset();
        m_failed = true; // a gap: the stretches are not the page
        return;
    }
    m_seen += bytes.size();
    if (m_zeroFound) {
        return;
    }
    try {
        scanStretch(bytes.data(), bytes.size(), at);
    } catch (const std::bad_alloc&) {
        reset();
        m_failed = true;
        return;
    }
    if (!m_zeroFound) {
        m_textEnd = m_seen;
    }
}

void LineScanner::truncated(std::string_view kept) noexcept {
    if (m_failed) {
        return;
    }
    if (kept.size() >= m_textEnd) {
        m_seen = kept.size(); // what was indexed stays as it is
        return;
    }
    // A cut inside what was indexed: seldom (the page's own cut is at its first zero, where the index
    // stops anyway), so the index starts over on what is left.
    reset();
    appended(kept, 0);
}

void LineScanner::reset() noexcept {
    m_failed = false;
    m_seen = 0;
    m_textEnd = 0;
    m_zeroFound = false;
    m_lastWasCr = false;
    m_starts = {};
    m_count = 0;
    m_lineStart = 0;
    m_longestLine = 0;
    m_longestLength = 0;
}

LineStarts LineScanner::take() noexcept {
    const std::uint64_t lastLength = m_textEnd - m_lineStart;
    if (lastLength > m_longestLength) {
        m_longestLength = lastLength;
        m_longestLine = m_count;
    }
    m_starts.resize(m_count); // a shrink: nothing moves
    LineStarts found;
    found.starts = std::move(m_starts);
    found.longestLine = m_longestLine;
    found.longestLength = static_cast<std::size_t>(m_longestLength);
    reset();
    return found;
}

void LineScanner::makeRoom() {
    if (m_starts.capacity() - m_count < blockBytes) {
        // A large page's starts run to tens of MiB: asked for as huge pages before the first write, they
        // fault in a few times rather than thousands.
        std::vector<std::uint64_t> grown;
        std::size_t room = std::max(firstStarts, 2 * m_starts.capacity());
        if (m_announced > m_lineStart && m_lineStart > 0) {
            // Room for the whole page at the density of its lines so far, and a quarter more: every start
            // is copied once at most, and room never written holds no physical memory.
            const double predicted =
                double(m_count) * double(m_announced) / double(m_lineStart) * 1.25 + double(firstStarts);
            if (predicted > double(room) && predicted < double(m_starts.max_size())) {
                room = static_cast<std::size_t>(predicted);
            }
        }
        grown.reserve(room);
        PageMemory::preferHugePages(grown.data(), room * sizeof(std::uint64_t));
        grown.assign(m_starts.begin(), m_starts.begin() + static_cast<std::ptrdiff_t>(m_count));
        m_starts = std::move(grown);
    }
    // The starts are written into entries made a few thousand at a time, while those are in the cache.
    m_starts.resize(std::min(m_starts.capacity(), m_starts.size() + firstStarts));
}

void LineScanner::scanStretch(const char* data, std::size_t size, std::uint64_t at) {
    static const BlockMarker widest = chosenMarker();
    const BlockMarker markBlocksFast = m_compare == Compare::Widest ? widest : markBlocks;
    std::size_t i = 0;
    if (m_lastWasCr && size > 0 && data[0] == '\n') {
        // The CR that ended the last stretch began a CR LF: the line after it starts past the LF.
        ++m_starts[m_count - 1];
        ++m_lineStart;
        i = 1;
    }
    // The index as locals while the stretch is walked: the starts written cannot then be taken for them.
    std::uint64_t lineStart = m_lineStart;
    std::uint64_t longestLength = m_longestLength;
    std::size_t longestLine = m_longestLine;
    std::size_t count = m_count;
    std::uint64_t* starts = m_starts.data();
    std::size_t made = m_starts.size();
    const auto store = [&] {
        m_lineStart = lineStart;
        m_longestLength = longestLength;
        m_longestLine = longestLine;
        m_count = count;
    };

    bool crBefore = false; // the byte before block i is a CR
    Marks chunk[chunkBlocks];
    while (i < size) {
        const std::size_t blocks = std::min(chunkBlocks, (size - i) / blockBytes);
        if (blocks > 0) {
            markBlocksFast(data + i, blocks, chunk);
        } else {
            chunk[0] = marksOf(data + i, size - i);
        }
        for (std::size_t block = 0; block < std::max(blocks, std::size_t(1)); ++block) {
            const std::size_t count64 = std::min(blockBytes, size - i);
            Marks marks = chunk[block];
            if (!m_stopAtZero) {
                marks.zero = 0;
            }
            if ((marks.lf | marks.cr | marks.zero) == 0) {
                crBefore = false;
                i += count64;
                continue;
            }
            if (marks.zero != 0) {
                const int first = std::countr_zero(marks.zero);
                const std::uint64_t before = (std::uint64_t(1) << first) - 1;
                marks.lf &= before;
                marks.cr &= before;
                m_zeroFound = true;
                m_textEnd = at + i + static_cast<std::uint64_t>(first);
            }
            // A block holds blockBytes breaks at most.
            if (made - count < blockBytes) {
                store();
                makeRoom();
                starts = m_starts.data();
                made = m_starts.size();
            }
            // A CR followed by an LF is half of one break; the other CRs are breaks of their own. The
            // block's last CR looks at the byte past the block; at the stretch's end it counts as alone for
            // now.
            const bool lfNext = i + count64 < size && data[i + count64] == '\n';
            const std::uint64_t paired = (marks.lf >> 1) | (lfNext ? std::uint64_t(1) << (count64 - 1) : 0);
            const std::uint64_t afterCr = marks.lf & (marks.cr << 1 | (crBefore ? 1 : 0));
            const std::uint64_t base = at + i;
            for (std::uint64_t breaks = marks.lf | (marks.cr & ~paired); breaks != 0; breaks &= breaks - 1) {
                const int bit = std::countr_zero(breaks);
                const std::uint64_t position = base + static_cast<std::uint64_t>(bit);
                const std::uint64_t length = position - (afterCr >> bit & 1) - lineStart;
                if (length > longestLength) {
                    longestLength = length;
                    longestLine = count;
                }
                lineStart = position + 1;
                starts[count++] = lineStart;
            }
            if (marks.zero != 0) {
                m_lastWasCr = false;
                store();
                return;
            }
            crBefore = (marks.cr >> (count64 - 1) & 1) != 0;
            i += count64;
        }
    }
    store();
    if (size > 0) {
        m_lastWasCr = data[size - 1] == '\r';
    }
}
