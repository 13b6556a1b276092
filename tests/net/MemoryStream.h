#pragma once
// A scripted in-memory Stream for the readers' tests, and the ways to cut one response into reads.

#include "net/Failures.h"
#include "net/Stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

class MemoryStream final : public Stream {
public:
    // What a read finds once every piece is taken: the peer's close, or a wait that runs out.
    enum class AtEnd { Close, Stall };

    // Each read returns bytes from one piece at most, so the pieces are the reads a server's sends make.
    explicit MemoryStream(std::vector<std::string> pieces, AtEnd atEnd = AtEnd::Close)
        : m_pieces(std::move(pieces)), m_atEnd(atEnd) {}

    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds wait) override {
        largestRead = std::max(largestRead, size);
        waits.push_back(wait);
        while (m_piece < m_pieces.size() && m_offset == m_pieces[m_piece].size()) {
            ++m_piece;
            m_offset = 0;
        }
        if (m_piece == m_pieces.size()) {
            if (m_atEnd == AtEnd::Stall)
                throw EIdReadTimeout(FailureText::ReadTimeout);
            return 0;
        }
        const std::string& piece = m_pieces[m_piece];
        const std::size_t count = std::min(size, piece.size() - m_offset);
        std::memcpy(buffer, piece.data() + m_offset, count);
        m_offset += count;
        return count;
    }

    void write(std::string_view bytes, std::chrono::milliseconds) override { written.append(bytes); }

    std::string written;
    std::size_t largestRead = 0;
    std::vector<std::chrono::milliseconds> waits;

private:
    std::vector<std::string> m_pieces;
    AtEnd m_atEnd;
    std::size_t m_piece = 0;
    std::size_t m_offset = 0;
};

// A response cut into reads: whole, in two at every offset, and one byte per read.
inline std::vector<std::vector<std::string>> groundInto(const std::string& bytes) {
    std::vector<std::vector<std::string>> ways{{bytes}};
    for (std::size_t cut = 1; cut < bytes.size(); ++cut)
        ways.push_back({bytes.substr(0, cut), bytes.substr(cut)});
    std::vector<std::string> single;
    for (char c : bytes)
        single.emplace_back(1, c);
    ways.push_back(std::move(single));
    return ways;
}
