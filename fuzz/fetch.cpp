// Whole fetches through one client over played connections: addresses (relative ones resolved against the
// location the previous fetch left), connections that answer each request with scripted bytes and end with
// a close, a reset, a stall, or a close or reset that comes only as the next request goes out. So reuse,
// the second try on a fresh connection, interim blocks, failures and cookies all come into play.
//
// Input: records separated by "\n##". "A<address>" is a fetch; "N<end>" scripts the next connection the
// client opens, ending in C (close), R (reset), S (stall), or L or X (a close or a reset that comes only
// with the next request); "r<bytes>" is one more answer on that connection, sent when a request arrives;
// "P<n>" makes reads of later connections take at most n bytes.
#include "net/IdHTTP.h"

#include "FuzzCheck.h"
#include "net/Address.h"
#include "net/Failures.h"
#include "net/Response.h"

#include "FuzzStream.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int connectionRefusedCode = 10061;

// What one fetch did on the connections, as the played server saw it.
struct Exchange {
    int connectsBefore = 0;
    bool reuseAllowed = false; // the response before allowed the connection to carry another exchange
    std::size_t received = 0;  // bytes the client read during this fetch
    std::string consumed;      // the bytes read since the last request went out
    int requests = 0;
    bool firstOnKept = false; // the first request went on a kept connection
};

struct Script {
    char end = 'C';
    std::deque<std::string> answers;
};

class PlayedConnection final : public Connection {
public:
    PlayedConnection(Script script, std::size_t readSize, Exchange*& exchange)
        : m_script(std::move(script)), m_readSize(readSize), m_exchange(exchange) {}

    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds) override {
        if (m_taken == m_sent.size()) {
            // A server that waits for a request, or sends nothing more, times the client out.
            const bool late = m_script.end == 'L' || m_script.end == 'X';
            const bool ended = m_script.answers.empty() &&
                               (m_script.end == 'C' || m_script.end == 'R' || (late && m_lateEnded));
            if (!ended)
                throw EIdReadTimeout(FailureText::ReadTimeout);
            if (m_script.end == 'R' || m_script.end == 'X')
                raiseSocketError(connectionResetCode);
            return 0;
        }
        const std::size_t count = std::min({size, m_sent.size() - m_taken, m_readSize});
        std::memcpy(buffer, m_sent.data() + m_taken, count);
        m_exchange->received += count;
        m_exchange->consumed.append(buffer, count);
        m_taken += count;
        return count;
    }

    void write(std::string_view bytes, std::chrono::milliseconds) override {
        checkRequestLineEnds(bytes);
        Exchange& exchange = *m_exchange;
        fuzzCheck(exchange.requests < 2, "at most two tries in one fetch");
        if (exchange.requests == 1) {
            fuzzCheck(exchange.firstOnKept && exchange.received == 0,
                      "a request goes once more only after a kept connection answered nothing");
            fuzzCheck(m_requests == 0, "the second try goes on a fresh connection");
        }
        if (m_requests > 0) {
            // Reused: only after a response that allows it, when everything sent before was taken and no
            // close or reset could be seen.
            fuzzCheck(exchange.reuseAllowed, "a connection is reused only after a response that allows it");
            fuzzCheck(m_taken == m_sent.size(), "no reuse while unread bytes wait on the connection");
            fuzzCheck(m_script.end == 'S' || m_script.end == 'L' || m_script.end == 'X' ||
                          !m_script.answers.empty(),
                      "no reuse of a connection the server has visibly ended");
            exchange.firstOnKept = true;
        }
        ++exchange.requests;
        ++m_requests;
        exchange.consumed.clear();
        if (m_script.answers.empty()) {
            m_lateEnded = true;
            return;
        }
        m_sent += m_script.answers.front();
        m_script.answers.pop_front();
    }

    std::size_t bytesReceived() const override { return m_taken; }

    bool readableWhileIdle() const override {
        if (m_taken < m_sent.size())
            return true;
        return m_script.answers.empty() && (m_script.end == 'C' || m_script.end == 'R');
    }

private:
    static constexpr int connectionResetCode = 10054;
    Script m_script;
    std::size_t m_readSize;
    Exchange*& m_exchange;
    std::string m_sent;
    std::size_t m_taken = 0;
    int m_requests = 0;
    bool m_lateEnded = false;
};

// Whether the response reader would let the bytes the fetch read carry another exchange.
bool readerKeeps(const std::string& consumed) {
    FuzzStream stream(consumed, FuzzStream::End::Stall);
    ConnectionAfter after = ConnectionAfter::Close;
    try {
        readResponse(
            stream, ResponseSettings{}, [](const HeaderBlock&) {}, after);
    } catch (const EIdException&) {
    }
    return after == ConnectionAfter::Keep && stream.unread() == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> addresses;
    std::deque<std::pair<Script, std::size_t>> scripts;
    std::size_t readSize = 32768;
    while (!input.empty()) {
        const std::size_t end = input.find("\n##");
        const std::string_view record = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 3);
        if (record.empty())
            continue;
        const std::string_view rest = record.substr(1);
        switch (record.front()) {
        case 'A':
            addresses.emplace_back(rest);
            break;
        case 'N': {
            const char end = rest.empty() ? 'C' : rest.front();
            const bool known = end == 'C' || end == 'R' || end == 'L' || end == 'X';
            scripts.push_back({Script{known ? end : 'S', {}}, readSize});
            break;
        }
        case 'r':
            if (!scripts.empty())
                scripts.back().first.answers.emplace_back(rest);
            break;
        case 'P': {
            std::size_t value = 0;
            std::from_chars(rest.data(), rest.data() + rest.size(), value);
            readSize = std::clamp<std::size_t>(value, 1, 32768);
            break;
        }
        default:
            break;
        }
    }

    Exchange* current = nullptr;
    int connects = 0;
    TIdHTTP client(
        [&](const std::string&, int port, std::chrono::milliseconds) -> std::unique_ptr<Connection> {
            fuzzCheck(port >= 1 && port <= 65535, "only a port in range is connected to");
            ++connects;
            if (scripts.empty())
                raiseSocketError(connectionRefusedCode);
            auto [script, reads] = std::move(scripts.front());
            scripts.pop_front();
            return std::make_unique<PlayedConnection>(std::move(script), reads, current);
        });

    Location location;
    bool previousKept = false;
    for (const std::string& address : addresses) {
        Exchange exchange;
        exchange.connectsBefore = connects;
        exchange.reuseAllowed = previousKept;
        current = &exchange;
        // The location the client resolves against, followed alongside it.
        bool secure = false;
        if (address.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) {
            try {
                location = resolveAddress(address, location).location;
                secure = isSecure(location);
            } catch (const EIdException&) {
            }
        }
        std::size_t pageSize = 0;
        try {
            pageSize = client.Get(address).size();
        } catch (const EIdHTTPProtocolException& failure) {
            fuzzCheck(failure.ErrorMessage().size() <= Limits::failedBodyBytes,
                      "a failed response keeps at most 1 MiB");
            fuzzCheck(failure.ErrorMessage().size() <= exchange.received, "no body byte that did not arrive");
        } catch (const EIdException&) {
        }
        fuzzCheck(pageSize <= exchange.received, "the page holds only bytes that arrived");
        fuzzCheck(PageBuffer::reservationsAlive() == 0, "no page memory is left once the page is gone");
        if (secure)
            fuzzCheck(exchange.requests == 0 && connects == exchange.connectsBefore,
                      "nothing goes out for https");
        // A fetch that sent nothing left the kept connection as it was.
        if (exchange.requests > 0)
            previousKept = readerKeeps(exchange.consumed);
        current = nullptr;
    }
    return 0;
}
