#pragma once
// Reads lines and blocks of bytes from a Stream through one buffer, so that what arrives after a line is
// kept for what is read next.

#include "base/PageBuffer.h"
#include "net/Stream.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class LineReader {
public:
    // Reads from stream in blocks of at most blockSize bytes; a line may hold at most maxLineLength bytes
    // before its line feed. Every read waits at most wait for data.
    LineReader(Stream& stream, std::size_t blockSize, std::size_t maxLineLength,
               std::chrono::milliseconds wait);

    // Changes the wait for the reads that follow.
    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }

    // The next line without its line feed and without one carriage return before it; std::nullopt when the
    // stream closes before a line feed (the bytes of an unfinished line are then gone). Throws
    // EIdReadLnMaxLineLengthExceeded for a longer line, and what the stream throws.
    std::optional<std::string> readLine();

    // Appends up to count bytes to out (count <= its room to grow), fewer only when the stream closes;
    // returns how many were appended. What the reader holds is copied once; the rest is read straight
    // into out.
    std::size_t readBytes(PageBuffer& out, std::size_t count);

    // Appends what arrives up to the close of the stream, but at most limit bytes (limit <= out's room to
    // grow); returns true when the stream closed within the limit.
    bool readToClose(PageBuffer& out, std::size_t limit);

    // True once a read has seen the stream close.
    bool closed() const { return m_closed; }
    // Bytes received but not yet taken.
    std::size_t buffered() const { return m_size - m_start; }

private:
    // Reads one more block onto the buffer; false at the close.
    bool fill();
    // Reads one block straight onto out; returns the count, 0 at the close.
    std::size_t readInto(PageBuffer& out, std::size_t most);
    std::size_t takeBuffered(PageBuffer& out, std::size_t most);

    Stream& m_stream;
    std::size_t m_blockSize;
    std::size_t m_maxLineLength;
    std::chrono::milliseconds m_wait;
    // Bytes received and not yet dropped; the room past m_size is left unfilled until a read writes it.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_start = 0;   // first byte not yet taken
    std::size_t m_scanned = 0; // bytes from m_start already searched for a line feed
    bool m_closed = false;
};
