#pragma once
// Reading one response: the status line, the header block, the status judgement and the body framing.

#include "net/HeaderField.h"
#include "net/Limits.h"
#include "net/LineReader.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The status code in a status line: its second space-separated word as a decimal number, -1 when there is
// none or it is not a number.
int statusCodeOf(std::string_view statusLine);

// The value of the first header line with this name (letter case ignored), or nullptr.
const std::string* findHeader(const HeaderBlock& headers, std::string_view name);

// A status line with its header block.
struct ResponseHead {
    std::string statusLine;
    int statusCode = -1;
    HeaderBlock headers;
    bool complete = false; // false when the stream closed before the empty line
};

// Reads a status line and the header lines up to the empty line, joining continuation lines and trimming
// values. Throws EIdConnClosedGracefully when the stream closes before the status line, EIdException when
// the block exceeds its size bound, and what the reader throws.
ResponseHead readResponseHead(LineReader& reader);

// How a response body was framed and whether its framing allows the connection to carry another exchange.
enum class BodyEnd { Complete, Closed, Capped };
struct Body {
    PageBuffer bytes; // finished: it holds no memory past its bytes
    BodyEnd end = BodyEnd::Complete;
    bool framingOff = false; // the connection must not carry another exchange
};

// What a body may hold and what happens beyond that: a success fails, a failed response's body is cut.
enum class BodyCap { FailBeyond, CutBeyond };

// Reads the body that the headers frame: a Content-Length of 1 or more, else chunked, else a length of 0
// (no body), else up to the close. Stops at capBytes as cap says: FailBeyond throws EIdException once a
// byte past it arrives or a chunk announces one. Throws EIdConnClosedGracefully for a close inside a
// chunked body, and what the reader throws. observer, when given, watches the body as it arrives.
Body readBody(LineReader& reader, const HeaderBlock& headers, std::size_t capBytes, BodyCap cap,
              std::unique_ptr<PageObserver> observer = nullptr);

// Settings of one exchange's response side.
struct ResponseSettings {
    std::size_t blockSize = Limits::recvBufferSize;
    std::size_t maxLineLength = Limits::maxLineLength;
    std::chrono::milliseconds wait = Limits::idleReadTimeout;          // every read but a failed body's
    std::chrono::milliseconds failedBodyWait = Limits::failedBodyWait; // every read of a failed body
    // Makes the observer of a success's body (empty: none); a failed response's body gets none.
    std::function<std::unique_ptr<PageObserver>()> pageObserver;
};

enum class ConnectionAfter { Keep, Close };

// Reads one whole response from stream: interim 1xx blocks, then judges the final status and reads the
// body; a 101, 204 or 304 has none. Every header block goes to onHeaderBlock as it is read. Returns the page
// text of a success; throws EIdHTTPProtocolException for a failed status or a redirection, and the other
// failure kinds. after is set, on return and on a throw, to whether the stream may carry another exchange.
PageBuffer readResponse(Stream& stream, const ResponseSettings& settings,
                        const std::function<void(const HeaderBlock&)>& onHeaderBlock, ConnectionAfter& after);
