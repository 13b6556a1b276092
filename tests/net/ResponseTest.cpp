/*
 * Drives the response reader over scripted streams and compares what it yields as an Outcome: a
 * page, a non-success status with its body, or a failure named by exception class and message.
 * MemoryStream serves the response in the given pieces and then closes or stalls. readFrom and
 * readPieces wrap readResponse so that what it returns or throws becomes an Outcome next to the
 * connection verdict. The case tables cover body framing and status handling. The later tests
 * cover line and size limits, timeouts, page-buffer bookkeeping, header parsing and the page
 * observer, some calling readBody and readResponseHead directly on a LineReader.
 */
#include "net/Response.h"

#include "MemoryStream.h"
#include "Outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

using After = ConnectionAfter;
// Keep says the connection may carry another request, Close that it may not. Rows with a short
// body, a body read to the close, conflicting framing or leftover bytes all expect Close.
constexpr auto Keep = After::Keep;
constexpr auto Close = After::Close;

struct Result {
    Outcome outcome;
    // Starts as Close. readResponse gets it by reference, so a row that throws reports whatever
    // value it held when the exception left.
    After after = Close;
    // Counts calls to the header-block callback, which the cookie-store test shows firing for
    // interim blocks as well.
    int headerBlocks = 0;
};

// outcomeOf turns a returned page and a thrown exception alike into one comparable Outcome.
// Default settings apply unless a test passes its own.
Result readFrom(MemoryStream& stream, ResponseSettings settings = {}) {
    Result result;
    result.outcome = outcomeOf([&] {
        return readResponse(
            stream, settings, [&](const HeaderBlock&) { ++result.headerBlocks; }, result.after);
    });
    return result;
}

// The tests pair the default Close ending with the closed-gracefully failures and AtEnd::Stall
// with read timeouts or with reads that must stop before the end.
Result readPieces(std::vector<std::string> pieces, MemoryStream::AtEnd atEnd = MemoryStream::AtEnd::Close) {
    MemoryStream stream(std::move(pieces), atEnd);
    return readFrom(stream);
}

struct Case {
    const char* name;
    std::string response;
    Outcome expected;
    After after;
};

// chunkedHeader ends with the blank line, so a row appends the chunked body straight after it.
const std::string ok = "HTTP/1.1 200 OK\r\n";
const std::string chunkedHeader = ok + "Transfer-Encoding: chunked\r\n\r\n";

// A Content-Length, trimmed and matched in any case, frames the body, and a nonzero one wins over
// chunked, though either mix forbids reuse. A negative or non-numeric length counts as none, so
// the body runs to the close. Chunk sizes are hex of at most 15 digits. A bad size, or data
// missing its line end, ends the body with what came, while a close inside a chunk or trailer is a
// failure. The first Connection line decides, and close there or in Proxy-Connection forces Close.
const Case framingCases[] = {
    {"content length", ok + "Content-Length: 5\r\n\r\nhello", Outcome::page("hello"), Keep},
    {"content length keeps zero bytes",
     ok + "Content-Length: 4\r\n\r\na\0\xff"
          "b"s,
     Outcome::page("a\0\xff"
                   "b"s),
     Keep},
    {"content length trimmed, name in any case", ok + "content-LENGTH:   3  \r\n\r\nabc",
     Outcome::page("abc"), Keep},
    {"short body returns every byte", ok + "Content-Length: 10\r\n\r\nabc", Outcome::page("abc"), Close},
    {"content length 0", ok + "Content-Length: 0\r\n\r\n", Outcome::page(""), Keep},
    {"no length reads to the close", ok + "\r\nup to the close", Outcome::page("up to the close"), Close},
    {"negative length is no length", ok + "Content-Length: -5\r\n\r\nall", Outcome::page("all"), Close},
    {"length not a number is no length", ok + "Content-Length: 5x\r\n\r\nall of it",
     Outcome::page("all of it"), Close},
    {"same length twice is fine", ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab",
     Outcome::page("ab"), Keep},
    {"two different lengths: first counts, no reuse", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nab",
     Outcome::page("ab"), Close},
    {"length wins over chunked, no reuse", ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
     Outcome::page("abc"), Close},
    {"chunked with length 0 is chunked, no reuse",
     ok + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
     Outcome::page("abc"), Close},
    {"chunked", chunkedHeader + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", Outcome::page("hello world"), Keep},
    {"chunked in any case, among codings",
     ok + "Transfer-Encoding: gzip, CHUNKED\r\n\r\n2\r\nab\r\n0\r\n\r\n", Outcome::page("ab"), Keep},
    {"chunk sizes in hex, either case", chunkedHeader + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
     Outcome::page("0123456789abcdefghijk"), Keep},
    {"chunk size with trailing spaces", chunkedHeader + "3   \r\nabc\r\n0  \r\n\r\n", Outcome::page("abc"),
     Keep},
    {"chunk extensions", chunkedHeader + "3;name=value\r\nabc\r\n2 ; x\r\nde\r\n0;last\r\n\r\n",
     Outcome::page("abcde"), Keep},
    {"trailer read to its empty line", chunkedHeader + "3\r\nabc\r\n0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n",
     Outcome::page("abc"), Keep},
    {"bare line feeds in a chunked body", ok + "Transfer-Encoding: chunked\n\n3\nabc\n0\n\n",
     Outcome::page("abc"), Keep},
    {"15 hex digits are a size", chunkedHeader + "000000000000003\r\nabc\r\n0\r\n\r\n", Outcome::page("abc"),
     Keep},
    {"16 hex digits are not a number", chunkedHeader + "2\r\nab\r\n0000000000000003\r\nabc\r\n0\r\n\r\n",
     Outcome::page("ab"), Close},
    {"size not a number ends the body", chunkedHeader + "2\r\nab\r\nzz\r\n\r\n", Outcome::page("ab"), Close},
    {"chunk data without its line end", chunkedHeader + "2\r\nabXY\r\n0\r\n\r\n", Outcome::page("ab"), Close},
    {"close inside a chunk", chunkedHeader + "5\r\nab",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
    {"close before the last chunk", chunkedHeader + "2\r\nab\r\n",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
    {"close inside the trailer", chunkedHeader + "2\r\nab\r\n0\r\n",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
    {"Connection: close", ok + "Connection:  CLOSE \r\nContent-Length: 1\r\n\r\nx", Outcome::page("x"),
     Close},
    {"Proxy-Connection: close", ok + "Proxy-Connection: close\r\nContent-Length: 1\r\n\r\nx",
     Outcome::page("x"), Close},
    {"first Connection line counts",
     ok + "Connection: keep-alive\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", Outcome::page("x"),
     Keep},
};

// 1xx responses other than 101 are skipped as interim. 101, 204 and 304 read no body whatever
// their framing lines say. Here a page comes only from a 2xx without a non-empty Location;
// anything else becomes a status outcome carrying the body read. A status line with no parsable
// code gives -1. A header cut short by the close fails for a success but still yields the status
// for a failure.
const Case statusCases[] = {
    {"204 reads no body", "HTTP/1.1 204 No Content\r\n\r\n", Outcome::page(""), Keep},
    {"201 is a success", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", Outcome::page("ok"), Keep},
    {"empty Location is no redirection", ok + "Location:  \r\nContent-Length: 2\r\n\r\nok",
     Outcome::page("ok"), Keep},
    {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok",
     Outcome::page("ok"), Keep},
    {"301", "HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nmove",
     Outcome::status(301, "HTTP/1.1 301 Moved Permanently", "move"), Keep},
    {"302 without Location", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
     Outcome::status(302, "HTTP/1.1 302 Found"), Keep},
    {"304 is a failed status", "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n",
     Outcome::status(304, "HTTP/1.1 304 Not Modified"), Keep},
    // The stream ends in a close: a reader that looked for a body would read to it, or fail on it.
    {"304 without a length has no body", "HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\n\r\n",
     Outcome::status(304, "HTTP/1.1 304 Not Modified"), Keep},
    {"304 with a length has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 120\r\n\r\n",
     Outcome::status(304, "HTTP/1.1 304 Not Modified"), Keep},
    {"304 with a chunked line has no body", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n",
     Outcome::status(304, "HTTP/1.1 304 Not Modified"), Keep},
    {"304 with Connection: close", "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n",
     Outcome::status(304, "HTTP/1.1 304 Not Modified"), Close},
    {"204 with a length or a chunked line has no body",
     "HTTP/1.1 204 No Content\r\nContent-Length: 7\r\nTransfer-Encoding: chunked\r\n\r\n", Outcome::page(""),
     Keep},
    {"200 with a Location", ok + "Location: http://elsewhere/\r\nContent-Length: 2\r\n\r\nok",
     Outcome::status(200, "HTTP/1.1 200 OK", "ok"), Keep},
    {"204 with a Location", "HTTP/1.1 204 No Content\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
     Outcome::status(204, "HTTP/1.1 204 No Content"), Keep},
    {"401 with a challenge",
     "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 4\r\n\r\ndeny",
     Outcome::status(401, "HTTP/1.1 401 Unauthorized", "deny"), Keep},
    {"407",
     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\nContent-Length: 0\r\n\r\n",
     Outcome::status(407, "HTTP/1.1 407 Proxy Authentication Required"), Keep},
    {"404 carries its body", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
     Outcome::status(404, "HTTP/1.1 404 Not Found", "not found"), Keep},
    {"500 read to the close", "HTTP/1.0 500 Oops\r\n\r\nbroken",
     Outcome::status(500, "HTTP/1.0 500 Oops", "broken"), Close},
    {"101 is no interim response: no body, and the connection is no longer ours",
     "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n",
     Outcome::status(101, "HTTP/1.1 101 Switching Protocols"), Close},
    {"103 early hints, then the page",
     "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok",
     Outcome::page("ok"), Keep},
    {"102 and 199 are interim too",
     "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 199 X\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok",
     Outcome::page("ok"), Keep},
    {"not a status line", "garbage here\r\nContent-Length: 0\r\n\r\n", Outcome::status(-1, "garbage here"),
     Keep},
    {"status line without a code", "HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Outcome::status(-1, "HTTP/1.1"),
     Keep},
    {"failed chunked body",
     "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n",
     Outcome::status(404, "HTTP/1.1 404 Not Found", "no"), Keep},
    {"close inside a failed chunked body",
     "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nno",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
    {"failed body shorter than its length", "HTTP/1.1 404 Not Found\r\nContent-Length: 99\r\n\r\nshort",
     Outcome::status(404, "HTTP/1.1 404 Not Found", "short"), Close},
    {"close before the status line", "",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
    {"close inside the status line", "HTTP/1.1 200",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
    {"success with its header cut short", ok + "Content-Length: 5\r\n",
     Outcome::failure("EIdException", "Undefined situation"), Close},
    {"failure with its header cut short", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n",
     Outcome::status(404, "HTTP/1.1 404 Not Found"), Close},
    {"close after a 100", "HTTP/1.1 100 Continue\r\n\r\n",
     Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
};

// Runs one row through every piece list groundInto makes of its response, so the result must not
// depend on where reads split. ASSERT_EQ stops at the first split that differs.
void expectSameEveryWay(const Case& row) {
    SCOPED_TRACE(row.name);
    const Result expected{row.expected, row.after, 0};
    for (const auto& pieces : groundInto(row.response)) {
        SCOPED_TRACE("read in " + std::to_string(pieces.size()) + " pieces, first of " +
                     std::to_string(pieces.empty() ? 0 : pieces.front().size()));
        Result result = readPieces(pieces);
        result.headerBlocks = 0;
        ASSERT_EQ(result.outcome, expected.outcome);
        ASSERT_EQ(result.after, expected.after);
    }
}

} // namespace

TEST(Response, FramingWholeSplitAndBytewise) {
    for (const auto& row : framingCases)
        expectSameEveryWay(row);
}

TEST(Response, StatusTableWholeSplitAndBytewise) {
    for (const auto& row : statusCases)
        expectSameEveryWay(row);
}

// Three header blocks reach the callback in order, the two interim ones included, before the 302
// surfaces as EIdHTTPProtocolException. The 100 block arrives as an empty list, and the 302 block
// holds both of its lines.
TEST(Response, EveryHeaderBlockGoesToTheCookieStore) {
    const std::string response =
        "HTTP/1.1 103 Early Hints\r\nSet-Cookie: a=1\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 302 Found\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n";
    MemoryStream stream({response});
    std::vector<HeaderBlock> blocks;
    After after = Close;
    EXPECT_THROW(readResponse(
                     stream, {}, [&](const HeaderBlock& block) { blocks.push_back(block); }, after),
                 EIdHTTPProtocolException);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(blocks[0].size(), 1u);
    EXPECT_EQ(blocks[0][0].name, "Set-Cookie");
    EXPECT_EQ(blocks[0][0].value, "a=1");
    EXPECT_TRUE(blocks[1].empty());
    EXPECT_EQ(blocks[2].size(), 2u);
}

// Twenty interim blocks, alternating 103 and 100 and starting with 103, are still followed to the
// page. A twenty-first makes the read fail with the too-many-interim message.
TEST(Response, InterimBlocksUpToTwenty) {
    std::string interim;
    for (int count = 0; count < 20; ++count)
        interim += count % 2 ? "HTTP/1.1 100 Continue\r\n\r\n" : "HTTP/1.1 103 Early Hints\r\n\r\n";
    EXPECT_EQ(readPieces({interim + ok + "Content-Length: 1\r\n\r\nx"}).outcome, Outcome::page("x"));
    EXPECT_EQ(
        readPieces({interim + "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\nx"}).outcome,
        Outcome::failure("EIdException", tooManyInterimResponsesMessage()));
}

TEST(Response, LineLengthLimit) {
    const std::string limit = "Max line length exceeded.";
    const Outcome tooLong = Outcome::failure("EIdReadLnMaxLineLengthExceeded", limit);
    // Gives exactly bytesBeforeLineFeed bytes before the LF, a CR counting as one of them. For
    // 16384 with CRLF, the line is resized to 16383 bytes and the CR makes 16384.
    const auto statusOf = [](std::size_t bytesBeforeLineFeed, std::string_view lineEnd) {
        std::string line = "HTTP/1.1 200 ";
        line.resize(bytesBeforeLineFeed - (lineEnd.size() - 1), 'x');
        return line + std::string(lineEnd) + "Content-Length: 2\r\n\r\nok";
    };
    // 16384 bytes before the line feed pass and 16385 fail, in status, header and chunk-size lines
    // alike. The header row is 3 + 16382 bytes; the chunk-size row is 1 + 16384 spaces plus its
    // CR.
    struct Row {
        const char* name;
        std::string response;
        Outcome expected;
    } rows[] = {
        {"status line of 16384 bytes, bare LF", statusOf(16384, "\n"), Outcome::page("ok")},
        {"status line of 16384 bytes with its CR", statusOf(16384, "\r\n"), Outcome::page("ok")},
        {"status line of 16385 bytes", statusOf(16385, "\n"), tooLong},
        {"16385 bytes with its CR", statusOf(16385, "\r\n"), tooLong},
        {"header line of 16385 bytes", ok + "X: " + std::string(16382, 'v') + "\nContent-Length: 0\r\n\r\n",
         tooLong},
        {"chunk-size line of 16385 bytes",
         chunkedHeader + "1" + std::string(16384, ' ') + "\r\nx\r\n0\r\n\r\n", tooLong},
        {"16385 bytes and no line feed yet", ok + std::string(16385, 'h'), tooLong},
    };
    // Each row is read whole and again one byte per read, so the limit must hold across read
    // boundaries.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readPieces({row.response}).outcome, row.expected);
        std::vector<std::string> bytewise;
        for (char c : row.response)
            bytewise.emplace_back(1, c);
        EXPECT_EQ(readPieces(bytewise).outcome, row.expected);
    }
    // A line that is too long fails without waiting for its line feed.
    EXPECT_EQ(readPieces({ok + std::string(16385, 'h')}, MemoryStream::AtEnd::Stall).outcome, tooLong);
}

// bigHeader is 40 lines of 10 + 8000 + 2 = 8012 bytes, 320480 in all, past 300 KiB (307200) both
// as a header block and, without its status line, as a trailer. An announced length never fails by
// itself. The chunks row announces 3 + 0x3ffffffe = 1073741825 bytes. A failed response's huge
// chunk is read on and meets the close instead of failing as too large.
TEST(Response, BoundsOnWhatAServerCanSend) {
    const Outcome tooLarge = Outcome::failure("EIdException", bodyTooLargeMessage());
    std::string bigHeader = ok;
    for (int line = 0; line < 40; ++line)
        bigHeader += "X-Filler: " + std::string(8000, 'f') + "\r\n";
    struct Row {
        const char* name;
        std::string response;
        Outcome expected;
        After after;
    } rows[] = {
        {"huge Content-Length that ends early is a short body", ok + "Content-Length: 99999999999\r\n\r\nabc",
         Outcome::page("abc"), Close},
        {"Content-Length beyond 64 bits is no length", ok + "Content-Length: 99999999999999999999\r\n\r\nabc",
         Outcome::page("abc"), Close},
        {"huge chunk size", chunkedHeader + "fffffffffffffff\r\nabc", tooLarge, Close},
        {"chunks adding up past the cap", chunkedHeader + "3\r\nabc\r\n3ffffffe\r\nabc", tooLarge, Close},
        {"failed response with a huge length keeps what came",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 99999999999\r\n\r\nabc",
         Outcome::status(404, "HTTP/1.1 404 Not Found", "abc"), Close},
        {"failed response with a huge chunk",
         "HTTP/1.1 500 E\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffff\r\nabc",
         Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."), Close},
        {"header block over 300 KiB", bigHeader + "\r\n",
         Outcome::failure("EIdException", headerBlockTooLargeMessage()), Close},
        {"trailer over 300 KiB", chunkedHeader + "0\r\n" + bigHeader.substr(ok.size()) + "\r\n",
         Outcome::failure("EIdException", headerBlockTooLargeMessage()), Close},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Result result = readPieces({row.response});
        EXPECT_EQ(result.outcome, row.expected);
        EXPECT_EQ(result.after, row.after);
    }
}

TEST(Response, FailedBodyIsCutAtOneMebibyte) {
    // A failed body keeps its first failedBodyBytes bytes in all three framings, and the read ends
    // there with Close, the rest left unread. The chunked head announces 0x100064 = 1048676 bytes,
    // the body's full length when that limit is 1048576.
    const std::size_t mebibyte = Limits::failedBodyBytes;
    const std::string body(mebibyte + 100, 'b');
    for (const std::string& head :
         {"HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
          "HTTP/1.1 404 Not Found\r\n\r\n"s,
          "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n100064\r\n"s}) {
        SCOPED_TRACE(head);
        // Stalling after the data shows the reading stops at the cap instead of waiting for the rest.
        const Result result = readPieces({head + body}, MemoryStream::AtEnd::Stall);
        EXPECT_EQ(result.outcome, Outcome::status(404, "HTTP/1.1 404 Not Found", body.substr(0, mebibyte)));
        EXPECT_EQ(result.after, Close);
    }
}

// The stream records each wait it is given. The first read uses the configured 60 s; reading the
// failed body drops the wait to 2 s, which the stall then runs out.
TEST(Response, FailedBodyWaitsTwoSecondsAndTimesOut) {
    MemoryStream stream({"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nabc"},
                        MemoryStream::AtEnd::Stall);
    ResponseSettings settings;
    settings.wait = std::chrono::milliseconds(60000);
    const Result result = readFrom(stream, settings);
    EXPECT_EQ(result.outcome, Outcome::failure("EIdReadTimeout", "Read Timeout"));
    EXPECT_EQ(result.after, Close);
    EXPECT_EQ(stream.waits.front(), std::chrono::milliseconds(60000));
    EXPECT_EQ(stream.waits.back(), std::chrono::milliseconds(2000));
}

// A success body that stalls short of its length also times out and forbids reuse.
TEST(Response, SuccessBodyStallTimesOut) {
    const Result result = readPieces({ok + "Content-Length: 10\r\n\r\nabc"}, MemoryStream::AtEnd::Stall);
    EXPECT_EQ(result.outcome, Outcome::failure("EIdReadTimeout", "Read Timeout"));
    EXPECT_EQ(result.after, Close);
}

// Calls readBody directly with a 16-byte cap that counts bytes as they arrive, not the announced
// length. FailBeyond throws on the 17th byte; CutBeyond keeps 16 and reports Capped. A chunk size
// of 0x11 = 17 already exceeds the cap, so it fails before any data. end starts as Closed and
// keeps that value when readBody throws.
TEST(Response, TheCapCountsTheBytesThatArrive) {
    constexpr std::size_t cap = 16;
    const std::string atCap(cap, 'c');
    const Outcome tooLarge = Outcome::failure("EIdException", bodyTooLargeMessage());
    struct Row {
        const char* name;
        HeaderBlock headers;
        std::string sent; // then the close
        BodyCap mode;
        Outcome expected;
        BodyEnd end;
    } rows[] = {
        {"a length past the cap that ends early is a short body",
         {{"Content-Length", "99999999999"}},
         "hello",
         BodyCap::FailBeyond,
         Outcome::page("hello"),
         BodyEnd::Closed},
        {"a length past the cap, exactly the cap arrives",
         {{"Content-Length", "1000"}},
         atCap,
         BodyCap::FailBeyond,
         Outcome::page(atCap),
         BodyEnd::Closed},
        {"a length past the cap, one byte more arrives",
         {{"Content-Length", "1000"}},
         atCap + "x",
         BodyCap::FailBeyond,
         tooLarge,
         BodyEnd::Closed},
        {"a length of exactly the cap",
         {{"Content-Length", "16"}},
         atCap,
         BodyCap::FailBeyond,
         Outcome::page(atCap),
         BodyEnd::Complete},
        {"a failed body is cut at the cap",
         {{"Content-Length", "1000"}},
         atCap + "x",
         BodyCap::CutBeyond,
         Outcome::page(atCap),
         BodyEnd::Capped},
        {"to the close, exactly the cap",
         {},
         atCap,
         BodyCap::FailBeyond,
         Outcome::page(atCap),
         BodyEnd::Closed},
        {"to the close, one byte past the cap",
         {},
         atCap + "x",
         BodyCap::FailBeyond,
         tooLarge,
         BodyEnd::Closed},
        {"a chunk past the cap fails before its data",
         {{"Transfer-Encoding", "chunked"}},
         "11\r\n",
         BodyCap::FailBeyond,
         tooLarge,
         BodyEnd::Closed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStream stream({row.sent});
        LineReader reader(stream, 32768, 16384, std::chrono::milliseconds(0));
        BodyEnd end = BodyEnd::Closed;
        const Outcome outcome = outcomeOf([&] {
            Body body = readBody(reader, row.headers, cap, row.mode);
            end = body.end;
            return std::move(body.bytes);
        });
        EXPECT_EQ(outcome, row.expected);
        EXPECT_EQ(end, row.end);
    }
}

// A body of 3 MiB + 17 = 3145745 bytes must arrive byte-exact when framed by length, by the close
// and in chunks. It is read in 40000-byte pieces, so read boundaries fall inside chunks and their
// size lines.
TEST(Response, LargeBodiesArriveWholeInEveryFraming) {
    std::string body(3 * 1024 * 1024 + 17, '\0');
    // Varies the bytes with their index, so any byte moved, dropped or altered changes the
    // comparison.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 131 + i / 7919) & 0xFF);
    std::string chunked = chunkedHeader;
    // Gives 48 chunks of 65536 bytes and a final one of 17, each with its size in hex.
    for (std::size_t at = 0; at < body.size(); at += 65536) {
        const std::string chunk = body.substr(at, 65536);
        std::ostringstream size;
        size << std::hex << chunk.size();
        chunked += size.str() + "\r\n" + chunk + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const auto inPieces = [](const std::string& bytes) {
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += 40000)
            pieces.push_back(bytes.substr(at, 40000));
        return pieces;
    };
    // The live reservation count must match after the three reads, so no page buffer is left
    // reserved.
    const std::size_t reservationsBefore = PageBuffer::reservationsAlive();
    for (const std::string& response :
         {ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, ok + "\r\n" + body,
          chunked}) {
        SCOPED_TRACE(response.substr(0, 40));
        EXPECT_EQ(readPieces(inPieces(response)).outcome, Outcome::page(body));
    }
    EXPECT_EQ(PageBuffer::reservationsAlive(), reservationsBefore);
}

// Three failures mid-body: a 10 MiB length stalled after 3 MiB, a chunk of 0xa00000 = 10485760
// bytes closed after 3 MiB, and readBody to the close with a cap one byte short of the 3 MiB that
// arrive. None may leave a page-buffer reservation alive.
TEST(Response, AFailureInsideABodyLeavesNoPageMemory) {
    const std::string part(3 * 1024 * 1024, 'p');
    const std::size_t reservationsBefore = PageBuffer::reservationsAlive();
    EXPECT_EQ(readPieces({ok + "Content-Length: 10485760\r\n\r\n", part}, MemoryStream::AtEnd::Stall).outcome,
              Outcome::failure("EIdReadTimeout", "Read Timeout"));
    EXPECT_EQ(readPieces({chunkedHeader + "a00000\r\n", part}).outcome,
              Outcome::failure("EIdConnClosedGracefully", "Connection Closed Gracefully."));
    MemoryStream stream({part});
    LineReader reader(stream, 32768, 16384, std::chrono::milliseconds(0));
    EXPECT_THROW(readBody(reader, {}, part.size() - 1, BodyCap::FailBeyond), EIdException);
    EXPECT_EQ(PageBuffer::reservationsAlive(), reservationsBefore);
}

// With blockSize 4096, no single stream read may exceed 4096 bytes in any framing. 0x186a0 is the
// 100000-byte chunk.
TEST(Response, ReadsInBlocksOfAtMostTheBufferSize) {
    const std::string body(100000, 'z');
    for (const std::string& response : {ok + "Content-Length: 100000\r\n\r\n" + body, ok + "\r\n" + body,
                                        chunkedHeader + "186a0\r\n" + body + "\r\n0\r\n\r\n"}) {
        MemoryStream stream({response});
        ResponseSettings settings;
        settings.blockSize = 4096;
        EXPECT_EQ(readFrom(stream, settings).outcome, Outcome::page(body));
        EXPECT_LE(stream.largestRead, 4096u);
    }
}

// Bytes after a complete Content-Length body still return the page but rule out reuse.
TEST(Response, BytesLeftOverAfterTheBodyEndReuse) {
    const Result result = readPieces({ok + "Content-Length: 2\r\n\r\nokEXTRA"});
    EXPECT_EQ(result.outcome, Outcome::page("ok"));
    EXPECT_EQ(result.after, Close);
}

// A bare LF ends the status line and values are trimmed. Lines starting with spaces or a tab
// continue the previous value, joined by single spaces. A line without a colon becomes a header
// named by the whole line. findHeader ignores case and returns the first match, so X-FOLDED finds
// the joined value, not second.
TEST(ResponseHead, HeaderLines) {
    MemoryStream stream(
        {"HTTP/1.1 200 OK\nContent-Type:  text/html \r\nX-Folded: one\r\n  two\r\n\tthree \r\n"
         "no colon here\r\nEmpty:\r\nx-folded: second\r\n\r\n"});
    LineReader reader(stream, 32768, 16384, std::chrono::milliseconds(0));
    const ResponseHead head = readResponseHead(reader);
    EXPECT_TRUE(head.complete);
    EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.statusCode, 200);
    ASSERT_EQ(head.headers.size(), 5u);
    EXPECT_EQ(*findHeader(head.headers, "content-type"), "text/html");
    EXPECT_EQ(*findHeader(head.headers, "X-FOLDED"), "one two three");
    EXPECT_EQ(head.headers[2].name, "no colon here");
    EXPECT_EQ(*findHeader(head.headers, "Empty"), "");
    EXPECT_EQ(findHeader(head.headers, "Missing"), nullptr);
}

// The code is the digits after the first space, whatever protocol comes before it. An extra space,
// a non-digit, no code or an overflowing value gives -1, while 999 passes.
TEST(ResponseHead, StatusCode) {
    const struct {
        const char* line;
        int code;
    } rows[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1 404", 404},
        {"HTTP/1.0 999 Odd", 999},
        {"HTTP/1.1 20x OK", -1},
        {"HTTP/1.1  200 OK", -1},
        {"HTTP/1.1", -1},
        {"", -1},
        {"ICY 200 OK", 200},
        {"HTTP/1.1 99999999999 Big", -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(statusCodeOf(row.line), row.code) << row.line;
}

namespace {

// Copies what it is told into seen, and checks that each stretch follows the last.
class CopyingObserver final : public PageObserver {
public:
    explicit CopyingObserver(std::string& seen) : m_seen(seen) {}
    void announced(std::size_t) noexcept override {}
    // A gap or overlap between stretches makes at differ from the bytes already copied.
    void appended(std::string_view bytes, std::size_t at) noexcept override {
        EXPECT_EQ(at, m_seen.size());
        m_seen += bytes;
    }
    void truncated(std::string_view kept) noexcept override { m_seen = kept; }

private:
    // Refers to the test's string; seen is declared before the page that holds this observer, so
    // it outlives it.
    std::string& m_seen;
};

} // namespace

// A success body streams into the observer the factory makes, byte by byte, and the page keeps
// that observer. A 404 or 302 throws EIdHTTPProtocolException without calling the factory, so
// nothing is watched.
TEST(Response, ASuccessBodyIsWatchedAsItArrivesAndAFailedOneIsNot) {
    struct Row {
        const char* name;
        std::string response;
        std::string watched;
        int observers;
    } const rows[] = {
        {"content length", ok + "Content-Length: 12\r\n\r\nhello\r\nthere", "hello\r\nthere", 1},
        {"chunked", chunkedHeader + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", 1},
        {"to the close", ok + "\r\nup to\r\nthe close", "up to\r\nthe close", 1},
        {"a failed status", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", "", 0},
        {"a redirection", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 5\r\n\r\nmoved", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string seen;
        int observers = 0;
        ResponseSettings settings;
        // Counts factory calls, so each row can require exactly one for a success and none for a
        // failed status.
        settings.pageObserver = [&] {
            ++observers;
            return std::make_unique<CopyingObserver>(seen);
        };
        // Every byte in a read of its own, so that a body arrives in as many stretches as it has bytes.
        std::vector<std::string> pieces;
        for (const char byte : row.response)
            pieces.emplace_back(1, byte);
        MemoryStream stream(pieces);
        ConnectionAfter after = Close;
        try {
            const PageBuffer page = readResponse(
                stream, settings, [](const HeaderBlock&) {}, after);
            EXPECT_EQ(page.view(), row.watched);
            EXPECT_NE(page.observer(), nullptr) << "the observer goes with the page";
        } catch (const EIdHTTPProtocolException&) {
            EXPECT_EQ(row.observers, 0);
        }
        EXPECT_EQ(seen, row.watched);
        EXPECT_EQ(observers, row.observers);
    }
}
