#include "net/Response.h"

#include "net/Failures.h"
#include "net/Limits.h"
#include "net/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

// A Content-Length value: a decimal number after trimming; negative or not a number is no length.
std::optional<std::int64_t> contentLengthOf(std::string_view value) {
    value = trimmedBlanks(value);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0)
        return std::nullopt;
    return number;
}

// A chunk-size line's size: its text up to the first space or ";" as a hexadecimal number.
std::optional<std::size_t> chunkSizeOf(std::string_view line) {
    const std::string_view digits = line.substr(0, line.find_first_of(" ;"));
    if (digits.empty() || digits.size() > Limits::chunkSizeDigits)
        return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return static_cast<std::size_t>(number);
}

bool saysClose(const HeaderBlock& headers, std::string_view name) {
    const std::string* value = findHeader(headers, name);
    return value && equalsIgnoringCase(trimmedBlanks(*value), "close");
}

[[noreturn]] void raiseClosed() {
    throw EIdConnClosedGracefully(FailureText::ConnClosedGracefully);
}

// Reads trailer lines up to the empty line that ends a chunked body.
void skipTrailer(LineReader& reader) {
    std::size_t total = 0;
    for (;;) {
        const auto line = reader.readLine();
        if (!line)
            raiseClosed();
        if (line->empty())
            return;
        total += line->size() + 1;
        if (total > Limits::headerBlockBytes)
            throw EIdException(headerBlockTooLargeMessage());
    }
}

void readChunked(LineReader& reader, Body& body, std::size_t capBytes, BodyCap cap) {
    for (;;) {
        const auto sizeLine = reader.readLine();
        if (!sizeLine)
            raiseClosed();
        const auto size = chunkSizeOf(*sizeLine);
        if (!size) {
            // Not a size: the body ends here, as it always has, but nothing after it can be trusted.
            body.framingOff = true;
            if (!reader.readLine())
                raiseClosed();
            return;
        }
        if (*size == 0)
            break;
        std::size_t wanted = *size;
        if (*size > capBytes - body.bytes.size()) {
            if (cap == BodyCap::FailBeyond)
                throw EIdException(bodyTooLargeMessage());
            wanted = capBytes - body.bytes.size();
        }
        if (reader.readBytes(body.bytes, wanted) < wanted)
            raiseClosed();
        if (wanted < *size) {
            body.end = BodyEnd::Capped;
            body.framingOff = true;
            return;
        }
        const auto lineEnd = reader.readLine();
        if (!lineEnd)
            raiseClosed();
        if (!lineEnd->empty())
            body.framingOff = true;
    }
    skipTrailer(reader);
}

// An informational response comes before the real one (100 Continue, 102 Processing, 103 Early Hints). 101
// is not one: it would switch protocols, which no request of ours asks for.
bool isInterim(int code) {
    return code >= 100 && code <= 199 && code != 101;
}

bool isSuccess(int code) {
    return code >= 200 && code <= 299;
}

// A response that never has a body, whatever its header lines say: a 1xx, a 204 and a 304 end with their
// header block. A length or a chunked line on a 304 describes the page it stands for, not bytes that follow.
bool hasNoBody(int code) {
    return (code >= 100 && code <= 199) || code == 204 || code == 304;
}

// After a 101 the server speaks another protocol on the connection, which no request of ours asks for.
bool endsHttp(int code) {
    return code == 101;
}

} // namespace

int statusCodeOf(std::string_view statusLine) {
    const std::size_t firstSpace = statusLine.find(' ');
    if (firstSpace == std::string_view::npos)
        return -1;
    std::string_view word = statusLine.substr(firstSpace + 1);
    word = word.substr(0, word.find(' '));
    int code = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), code);
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        return -1;
    return code;
}

const std::string* findHeader(const HeaderBlock& headers, std::string_view name) {
    for (const auto& field : headers)
        if (equalsIgnoringCase(field.name, name))
            return &field.value;
    return nullptr;
}

ResponseHead readResponseHead(LineReader& reader) {
    ResponseHead head;
    auto statusLine = reader.readLine();
    if (!statusLine)
        raiseClosed();
    head.statusLine = std::move(*statusLine);
    head.statusCode = statusCodeOf(head.statusLine);
    std::size_t total = head.statusLine.size() + 1;
    for (;;) {
        const auto line = reader.readLine();
        if (!line)
            break;
        total += line->size() + 1;
        if (total > Limits::headerBlockBytes)
            throw EIdException(headerBlockTooLargeMessage());
        if (line->empty()) {
            head.complete = true;
            break;
        }
        if (isBlank(line->front()) && !head.headers.empty()) {
            std::string& value = head.headers.back().value;
            value += ' ';
            value += trimmedBlanks(*line);
            continue;
        }
        const std::size_t colon = line->find(':');
        HeaderField field;
        field.name = line->substr(0, colon);
        if (colon != std::string::npos)
            field.value = line->substr(colon + 1);
        head.headers.push_back(std::move(field));
    }
    for (auto& field : head.headers)
        field.value = std::string(trimmedBlanks(field.value));
    return head;
}

Body readBody(LineReader& reader, const HeaderBlock& headers, std::size_t capBytes, BodyCap cap,
              std::unique_ptr<PageObserver> observer) {
    Body body;
    std::optional<std::int64_t> length;
    bool sawLength = false;
    for (const auto& field : headers) {
        if (!equalsIgnoringCase(field.name, "Content-Length"))
            continue;
        const auto value = contentLengthOf(field.value);
        if (!sawLength)
            length = value;
        else if (value != length)
            body.framingOff = true;
        sawLength = true;
    }
    const std::string* transferEncoding = findHeader(headers, "Transfer-Encoding");
    const bool chunked = transferEncoding && containsIgnoringCase(*transferEncoding, "chunked");

    // A length beside chunked, whatever its value, leaves the end of the body in doubt.
    if (chunked && sawLength)
        body.framingOff = true;
    if (length && *length >= 1) {
        // What counts against the cap is what arrives: a length past it whose body ends early is a short
        // body like any other. One byte past the cap tells a larger body from one that fits.
        const auto announced = static_cast<std::uint64_t>(*length);
        const std::size_t readable = cap == BodyCap::FailBeyond ? capBytes + 1 : capBytes;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(announced, readable));
        body.bytes = PageBuffer(wanted, wanted);
        body.bytes.observe(std::move(observer));
        const std::size_t got = reader.readBytes(body.bytes, wanted);
        if (got > capBytes)
            throw EIdException(bodyTooLargeMessage());
        if (got < wanted) {
            body.end = BodyEnd::Closed;
        } else if (wanted < announced) {
            body.end = BodyEnd::Capped;
            body.framingOff = true;
        }
    } else if (chunked) {
        body.bytes = PageBuffer(capBytes);
        body.bytes.observe(std::move(observer));
        readChunked(reader, body, capBytes, cap);
    } else if (!length) {
        // No length: the body runs to the close; one byte past the cap tells a larger body from one that
        // fits.
        body.bytes = PageBuffer(capBytes + 1);
        body.bytes.observe(std::move(observer));
        if (reader.readToClose(body.bytes, capBytes + 1)) {
            body.end = BodyEnd::Closed;
        } else {
            if (cap == BodyCap::FailBeyond)
                throw EIdException(bodyTooLargeMessage());
            body.bytes.truncate(capBytes);
            body.end = BodyEnd::Capped;
            body.framingOff = true;
        }
    }
    body.bytes.finish();
    return body;
}

PageBuffer readResponse(Stream& stream, const ResponseSettings& settings,
                        const std::function<void(const HeaderBlock&)>& onHeaderBlock,
                        ConnectionAfter& after) {
    after = ConnectionAfter::Close;
    LineReader reader(stream, settings.blockSize, settings.maxLineLength, settings.wait);
    ResponseHead head;
    for (int interim = 0;; ++interim) {
        if (interim > Limits::interimResponses)
            throw EIdException(tooManyInterimResponsesMessage());
        head = readResponseHead(reader);
        onHeaderBlock(head.headers);
        if (!isInterim(head.statusCode))
            break;
    }
    const int code = head.statusCode;
    if (!head.complete) {
        if (isSuccess(code))
            throw EIdException(FailureText::UndefinedSituation);
        throw EIdHTTPProtocolException(code, head.statusLine, {});
    }
    const std::string* location = findHeader(head.headers, "Location");
    const bool redirection = (code >= 300 && code <= 399 && code != 304) || (location && !location->empty());

    const auto settle = [&](const Body& body) {
        const bool reusable = !reader.closed() && body.end == BodyEnd::Complete && !body.framingOff &&
                              reader.buffered() == 0 && !saysClose(head.headers, "Connection") &&
                              !saysClose(head.headers, "Proxy-Connection") && !endsHttp(code);
        after = reusable ? ConnectionAfter::Keep : ConnectionAfter::Close;
    };
    if (hasNoBody(code)) {
        settle(Body{});
        if (!redirection && isSuccess(code))
            return {};
        throw EIdHTTPProtocolException(code, head.statusLine, {});
    }
    if (!redirection && isSuccess(code)) {
        Body body = readBody(reader, head.headers, Limits::pageBytes, BodyCap::FailBeyond,
                             settings.pageObserver ? settings.pageObserver() : nullptr);
        settle(body);
        return std::move(body.bytes);
    }
    reader.setWait(settings.failedBodyWait);
    Body body = readBody(reader, head.headers, Limits::failedBodyBytes, BodyCap::CutBeyond);
    settle(body);
    throw EIdHTTPProtocolException(code, head.statusLine, std::string(body.bytes.view()));
}
