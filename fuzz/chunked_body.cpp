// Body framing fed any bytes after a choice of framing headers, read whole, one byte per read, in uneven
// pieces and with the largest blocks: every way must give the same body, end and framing verdict (or the
// same failure), never a body longer than what arrived or than its cap, and memory that follows the data.
// Input: four setting bytes (framing headers and cap mode, cap, line length limit, block size), one byte
// for the uneven cuts, then the bytes the server sends after the header block.
#include "net/Response.h"

#include "FuzzCheck.h"
#include "FuzzStream.h"
#include "net/Failures.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

constexpr std::size_t settingBytes = 5;
constexpr std::size_t ordinaryPage = 4096;

HeaderBlock framingHeaders(std::uint8_t choice, std::uint8_t lengthByte) {
    const std::string length = lengthByte == 0xFF ? "99999999999" : std::to_string(lengthByte * 7);
    switch (choice % 8) {
    case 0:
        return {{"Transfer-Encoding", "chunked"}};
    case 1:
        return {{"transfer-encoding", "gzip, Chunked"}};
    case 2:
        return {{"Transfer-Encoding", "chunked"}, {"Content-Length", length}};
    case 3:
        return {{"Content-Length", "0"}, {"Transfer-Encoding", "chunked"}};
    case 4:
        return {{"Content-Length", "-1"}, {"Transfer-Encoding", "chunked"}};
    case 5:
        return {{"Content-Length", length}};
    case 6:
        return {{"Content-Length", length}, {"CONTENT-LENGTH", "5"}};
    default:
        return {};
    }
}

struct Result {
    std::optional<Body> body;
    std::string failure; // kind and message
    std::size_t left = 0;
    bool operator==(const Result& other) const {
        if (failure != other.failure || body.has_value() != other.body.has_value())
            return false;
        return !body || (body->bytes == other.body->bytes && body->end == other.body->end &&
                         body->framingOff == other.body->framingOff && left == other.left);
    }
};

Result readWith(std::string_view sent, std::vector<std::size_t> pattern, FuzzStream::End end,
                const HeaderBlock& headers, std::size_t blockSize, std::size_t maxLine, std::size_t cap,
                BodyCap mode) {
    FuzzStream stream(sent, end, std::move(pattern));
    LineReader reader(stream, blockSize, maxLine, std::chrono::milliseconds(1));
    Result result;
    const std::size_t reservationsBefore = PageBuffer::reservationsAlive();
    try {
        result.body = readBody(reader, headers, cap, mode);
        result.left = reader.buffered() + stream.unread();
    } catch (const EIdException& failure) {
        result.failure = std::string(typeid(failure).name()) + ": " + failure.Message();
    }
    const std::size_t reservationsKept = PageBuffer::reservationsAlive() - reservationsBefore;
    fuzzCheck(reservationsKept <= (result.body ? 1u : 0u), "a failed read leaves no page memory behind");
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < settingBytes)
        return 0;
    const std::uint8_t choice = data[0];
    const HeaderBlock headers = framingHeaders(choice, data[1]);
    const BodyCap mode = (choice & 0x08) ? BodyCap::CutBeyond : BodyCap::FailBeyond;
    const FuzzStream::End end = (choice & 0x10) ? FuzzStream::End::Stall : FuzzStream::End::Close;
    const std::size_t cap = data[1] == 0xFF ? std::size_t(1) << 30 : 1 + std::size_t(data[1]) * 4;
    const std::size_t maxLine = 1 + data[2];
    const std::size_t blockSize = 1 + data[3] % 64;
    const std::string_view sent(reinterpret_cast<const char*>(data) + settingBytes, size - settingBytes);

    const auto readAs = [&](std::vector<std::size_t> pattern, std::size_t block) {
        return readWith(sent, std::move(pattern), end, headers, block, maxLine, cap, mode);
    };
    const Result whole = readAs({}, blockSize);
    fuzzCheck(readAs({1}, blockSize) == whole, "one byte per read reads as the whole");
    fuzzCheck(readAs({1 + data[4] % 16u, 1 + data[4] / 16u}, blockSize) == whole,
              "uneven pieces read as the whole");
    fuzzCheck(readAs({}, 32768) == whole, "the block size changes nothing");

    if (!whole.body)
        return 0;
    const Body& body = *whole.body;
    fuzzCheck(body.bytes.size() <= sent.size(), "the body is never longer than the bytes received");
    fuzzCheck(body.bytes.size() <= cap, "the body is never longer than its cap");
    fuzzCheck(body.bytes.heldBytes() <= (body.bytes.size() + ordinaryPage - 1) / ordinaryPage * ordinaryPage,
              "a finished body holds no memory past its bytes");
    fuzzCheck(body.bytes.limit() == body.bytes.size(), "a finished body grows no more");
    fuzzCheck(body.end != BodyEnd::Capped || body.framingOff, "a cut body leaves the framing off");
    const bool lengthAndChunked = choice % 8 >= 2 && choice % 8 <= 4;
    fuzzCheck(!lengthAndChunked || body.framingOff, "a length together with chunked leaves the framing off");
    fuzzCheck(whole.left == 0 || body.end != BodyEnd::Closed, "a body read to the close leaves nothing");
    return 0;
}
