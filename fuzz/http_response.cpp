// The response reader fed any bytes a server could send. Input: one byte for the reader's block size, one
// for the size of the pieces the bytes arrive in, then the response. Checks that every input ends in a page
// or one of the named failures, that a page stays within its bound, and that how the bytes are cut into
// reads never changes the outcome.
#include "net/Response.h"

#include "net/Limits.h"

#include "../tests/net/MemoryStream.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

struct Result {
    bool page = false;
    std::string text;
    int code = 0;
    std::string failedBody;
    bool operator==(const Result&) const = default;
};

Result readFrom(MemoryStream& stream, std::size_t blockSize) {
    ResponseSettings settings;
    settings.blockSize = blockSize;
    ConnectionAfter after = ConnectionAfter::Close;
    Result result;
    try {
        result.text = readResponse(
            stream, settings, [](const HeaderBlock&) {}, after);
        result.page = true;
    } catch (const EIdHTTPProtocolException& failure) {
        result.text = failure.Message();
        result.code = failure.ErrorCode();
        result.failedBody = failure.ErrorMessage();
        fuzzCheck(result.failedBody.size() <= Limits::failedBodyBytes,
                  "a failed response keeps at most 1 MiB of its body");
    } catch (const EIdException& failure) {
        result.text = failure.Message();
    }
    fuzzCheck(PageBuffer::reservationsAlive() == 0, "no page memory is left once the page is gone");
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t blockSize = 1 + data[0] % 64;
    const std::size_t pieceSize = 1 + data[1] % 32;
    const std::string response(reinterpret_cast<const char*>(data + 2), size - 2);

    MemoryStream whole({response});
    const Result expected = readFrom(whole, 32768);
    fuzzCheck(!expected.page || expected.text.size() <= response.size(),
              "a page holds only bytes that were sent");

    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < response.size(); at += pieceSize)
        pieces.push_back(response.substr(at, pieceSize));
    MemoryStream cut(std::move(pieces));
    fuzzCheck(readFrom(cut, blockSize) == expected, "the outcome does not depend on how the bytes arrive");
    fuzzCheck(cut.largestRead <= blockSize, "no read asks for more than the block size");
    return 0;
}
