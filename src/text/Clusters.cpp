#include "text/Clusters.h"

#include "text/CharacterWalk.h"
#include "text/GraphemeBreak.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>

namespace text {

namespace {

constexpr std::size_t longestSequence = 4; // bytes of one UTF-8 character
// When no memory is left to copy a stretch that spans pieces, the bytes are read one at a time into a
// buffer this large instead: slower, but the caret still moves.
constexpr std::size_t fallbackStretch = 64;

bool isContinuation(char byte) noexcept {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// One line of the store (without its line break) as code points, read through a stretch of up to
// walkReadSize bytes around the offset last asked for, so that walking either way reads a stretch at a time.
class LineReader final : public grapheme::CodePointReader {
public:
    LineReader(const TextStore& store, std::size_t begin, std::size_t end) noexcept
        : m_store(store), m_begin(begin), m_end(end) {}

    std::size_t begin() const noexcept override { return m_begin; }
    std::size_t end() const noexcept override { return m_end; }

    CodePoint at(std::size_t offset) noexcept override {
        const std::size_t to = std::min(m_end, offset + longestSequence);
        const char* const p = cover(offset, to) + (offset - m_from);
        char32_t code = static_cast<unsigned char>(*p);
        if (code < 0x80) {
            return {code, 1};
        }
        const std::size_t length = utf8::decode(p, p + (to - offset), code);
        return {length == 1 ? grapheme::invalidByte : code, length};
    }

    // Every byte that is no continuation byte starts a character; the continuation bytes before offset
    // belong to it only when the whole sequence is well-formed, as a forward decoding finds.
    std::size_t startBefore(std::size_t offset) noexcept override {
        const std::size_t from = offset - std::min(longestSequence, offset - m_begin);
        const char* const stretch = cover(from, offset);
        for (std::size_t back = 1; back <= offset - from; ++back) {
            const char* const lead = stretch + (offset - back - m_from);
            if (!isContinuation(*lead)) {
                char32_t code;
                return back == 1 || utf8::decode(lead, lead + back, code) == back ? offset - back
                                                                                  : offset - 1;
            }
        }
        return offset - 1;
    }

    // Where the character that holds the byte at offset starts (begin() <= offset < end()).
    std::size_t startAtOrBefore(std::size_t offset) noexcept {
        const std::size_t from = offset - std::min(longestSequence - 1, offset - m_begin);
        for (std::size_t back = 1; back <= offset - from; ++back) {
            if (!isContinuation(cover(offset - back, offset)[offset - back - m_from])) {
                return offset - back + at(offset - back).length > offset ? offset - back : offset;
            }
        }
        return offset;
    }

private:
    // Makes the stretch hold the bytes from `from` to `to` (from < to); returns where it starts in memory,
    // for the offset m_from.
    const char* cover(std::size_t from, std::size_t to) noexcept {
        if (from >= m_from && to <= m_from + m_stretch.size() && !m_stretch.empty()) {
            return m_stretch.data();
        }
        constexpr std::size_t half = walkReadSize / 2;
        const std::size_t start = from - std::min(half, from - m_begin);
        try {
            m_stretch = m_store.bytes(start, std::min(m_end, start + walkReadSize), m_scratch);
            m_from = start;
        } catch (const std::bad_alloc&) {
            const std::size_t length = std::min(m_end - from, fallbackStretch);
            for (std::size_t i = 0; i < length; ++i) {
                m_fallback[i] = m_store.at(from + i);
            }
            m_stretch = std::string_view(m_fallback.data(), length);
            m_from = from;
        }
        return m_stretch.data();
    }

    const TextStore& m_store;
    std::size_t m_begin;
    std::size_t m_end;
    std::string_view m_stretch;
    std::size_t m_from = 0; // where m_stretch starts in the text
    std::string m_scratch;
    std::array<char, fallbackStretch> m_fallback{};
};

} // namespace

namespace {

// Walks the clusters of the line from `from` (a settled boundary) to end with the text's one walk:
// visit(start) gets where each cluster starts and returns false to stop.
template <typename Visit>
void walkFrom(const TextStore& store, std::size_t from, std::size_t end, Visit visit) {
    // Kept from one call to the next, so that a caret's move allocates nothing once it ran.
    thread_local std::string scratch;
    walkClusters(store, from, end, scratch,
                 [&](std::size_t start, std::u32string_view, std::size_t, bool continues) {
                     return continues || visit(start);
                 });
}

} // namespace

std::size_t nextClusterBoundary(const TextStore& store, std::size_t offset) noexcept {
    if (offset >= store.size()) {
        return store.size();
    }
    const std::size_t line = store.lineOf(offset);
    const std::size_t end = store.lineEnd(line);
    if (offset >= end) {
        return line + 1 < store.lineCount() ? store.lineStart(line + 1) : store.size();
    }
    LineReader reader(store, store.lineStart(line), end);
    std::size_t next = end;
    walkFrom(store, grapheme::settledBoundaryAtOrBefore(reader, reader.startAtOrBefore(offset)), end,
             [&](std::size_t start) {
                 if (start > offset) {
                     next = start;
                     return false;
                 }
                 return true;
             });
    return next;
}

namespace {

// The last cluster boundary of line from `begin` to `end` that is before offset (inclusive: at or before).
std::size_t lastBoundaryBefore(const TextStore& store, std::size_t begin, std::size_t end, std::size_t offset,
                               bool inclusive) noexcept {
    LineReader reader(store, begin, end);
    // The code point that holds offset, or (for the boundary before a code point's start) the one before it.
    std::size_t holder = offset < end ? reader.startAtOrBefore(offset) : offset;
    if (holder == offset && !inclusive) {
        holder = reader.startBefore(offset);
    }
    std::size_t last = begin;
    walkFrom(store, grapheme::settledBoundaryAtOrBefore(reader, holder), end, [&](std::size_t start) {
        if (start > offset || (start == offset && !inclusive)) {
            return false;
        }
        last = start;
        return true;
    });
    return last;
}

} // namespace

std::size_t previousClusterBoundary(const TextStore& store, std::size_t offset) noexcept {
    offset = std::min(offset, store.size());
    if (offset == 0) {
        return 0;
    }
    const std::size_t line = store.lineOf(offset);
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    if (offset <= start) {
        return store.lineEnd(line - 1);
    }
    if (offset > end) {
        return end; // inside a CR LF
    }
    return lastBoundaryBefore(store, start, end, offset, false);
}

std::size_t clusterBoundaryAtOrBefore(const TextStore& store, std::size_t offset) noexcept {
    offset = std::min(offset, store.size());
    const std::size_t line = store.lineOf(offset);
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    if (offset >= end || offset <= start) {
        return std::min(offset, end);
    }
    return lastBoundaryBefore(store, start, end, offset, true);
}

} // namespace text
