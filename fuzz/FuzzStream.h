#pragma once
// The server's side of one connection played from memory for the fuzz targets: the bytes it sends, cut
// into reads by a repeating pattern of read sizes, and what a read finds once they are all taken.

#include "net/Failures.h"
#include "net/Stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class FuzzStream final : public Stream {
public:
    enum class End {
        Close, // the server closed its side: reads return 0
        Reset, // the connection was reset: reads fail as the system reports it
        Stall, // the server sends nothing more: the wait runs out
    };

    // Reads return at most pattern[0] bytes, then pattern[1], and so on, starting over at its end; an
    // empty pattern reads as much as asked.
    FuzzStream(std::string_view sent, End end, std::vector<std::size_t> pattern = {})
        : m_sent(sent), m_end(end), m_pattern(std::move(pattern)) {}

    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds) override {
        if (m_taken == m_sent.size()) {
            if (m_end == End::Reset)
                raiseSocketError(connectionResetCode);
            if (m_end == End::Stall)
                throw EIdReadTimeout(FailureText::ReadTimeout);
            return 0;
        }
        std::size_t count = std::min(size, m_sent.size() - m_taken);
        if (!m_pattern.empty())
            count = std::min(count, std::max<std::size_t>(1, m_pattern[m_reads++ % m_pattern.size()]));
        std::memcpy(buffer, m_sent.data() + m_taken, count);
        m_taken += count;
        return count;
    }

    // A server that reset the connection before sending anything resets it under the request too.
    void write(std::string_view bytes, std::chrono::milliseconds) override {
        if (m_end == End::Reset && m_sent.empty())
            raiseSocketError(connectionResetCode);
        written.append(bytes);
    }

    // Bytes the server sent that no read has taken yet.
    std::size_t unread() const { return m_sent.size() - m_taken; }
    // True when an idle connection would have something to report: bytes, a close or a reset.
    bool readableWhileIdle() const { return unread() > 0 || m_end != End::Stall; }

    std::string written;

private:
    static constexpr int connectionResetCode = 10054;
    std::string m_sent;
    End m_end;
    std::vector<std::size_t> m_pattern;
    std::size_t m_reads = 0;
    std::size_t m_taken = 0;
};
