/*
 * Reads a Stream through one growing buffer: readLine searches it for line feeds and calls fill
 * for more, while readBytes and readToClose first take what readLine left buffered and then read
 * straight into the caller's PageBuffer. All of them share m_start, m_size and m_scanned, and once
 * a zero-byte read sets m_closed, the reads that follow get nothing more.
 */
#include "net/LineReader.h"

#include "net/Failures.h"

#include <algorithm>
#include <cstring>

LineReader::LineReader(Stream& stream, std::size_t blockSize, std::size_t maxLineLength,
                       std::chrono::milliseconds wait)
    : m_stream(stream), m_blockSize(std::max<std::size_t>(blockSize, 1)), m_maxLineLength(maxLineLength),
      m_wait(wait) {}

std::optional<std::string> LineReader::readLine() {
    for (;;) {
        const char* begin = m_buffer.get() + m_start;
        const std::size_t available = buffered();
        const void* found =
            available > m_scanned ? std::memchr(begin + m_scanned, '\n', available - m_scanned) : nullptr;
        if (found) {
            const std::size_t length = static_cast<const char*>(found) - begin;
            if (length > m_maxLineLength)
                throw EIdReadLnMaxLineLengthExceeded(FailureText::MaxLineLengthExceeded);
            std::string line(begin, length);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_start += length + 1;
            m_scanned = 0;
            return line;
        }
        // Remembers how far the search got, so the next turn scans only new bytes; fill's
        // compaction keeps this offset valid because it is counted from m_start.
        m_scanned = available;
        // Fails as soon as an unfinished line is too long, without waiting for its line feed.
        if (available > m_maxLineLength)
            throw EIdReadLnMaxLineLengthExceeded(FailureText::MaxLineLengthExceeded);
        if (!fill())
            return std::nullopt;
    }
}

bool LineReader::fill() {
    if (m_closed)
        return false;
    // Moves the untaken bytes to the front, so the room already taken is reused before the buffer
    // grows.
    if (m_start > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_start, m_size - m_start);
        m_size -= m_start;
        m_start = 0;
    }
    if (m_capacity - m_size < m_blockSize) {
        // Example: capacity 32768, holding 20000 bytes, block 32768 grows to max(52768, 65536) =
        // 65536.
        const std::size_t capacity = std::max(m_size + m_blockSize, 2 * m_capacity);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(grown.get(), m_buffer.get(), m_size);
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }
    const std::size_t count = m_stream.read(m_buffer.get() + m_size, m_blockSize, m_wait);
    m_size += count;
    if (count == 0)
        m_closed = true;
    return count > 0;
}

std::size_t LineReader::takeBuffered(PageBuffer& out, std::size_t most) {
    const std::size_t count = std::min(most, buffered());
    out.append({m_buffer.get() + m_start, count});
    m_start += count;
    m_scanned = 0;
    // Once everything is taken, the buffer starts again at its front, so the next fill moves
    // nothing.
    if (m_start == m_size) {
        m_size = 0;
        m_start = 0;
    }
    return count;
}

std::size_t LineReader::readInto(PageBuffer& out, std::size_t most) {
    if (m_closed)
        return 0;
    // Skips m_buffer; callers take what is buffered first, so the bytes stay in order.
    const std::span<char> room = out.room(std::min(most, m_blockSize));
    const std::size_t block = std::min({most, m_blockSize, room.size()});
    if (block == 0)
        return 0;
    const std::size_t count = m_stream.read(room.data(), block, m_wait);
    out.commit(count);
    if (count == 0)
        m_closed = true;
    return count;
}

std::size_t LineReader::readBytes(PageBuffer& out, std::size_t count) {
    std::size_t taken = takeBuffered(out, count);
    while (taken < count) {
        const std::size_t got = readInto(out, count - taken);
        if (got == 0)
            break;
        taken += got;
    }
    return taken;
}

bool LineReader::readToClose(PageBuffer& out, std::size_t limit) {
    std::size_t taken = takeBuffered(out, limit);
    while (taken < limit) {
        const std::size_t got = readInto(out, limit - taken);
        // A zero from lack of room in out, not a close, returns false.
        if (got == 0)
            return m_closed;
        taken += got;
    }
    return false;
}
