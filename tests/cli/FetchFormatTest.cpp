/*
 * Checks the fetch command's text helpers: the one-line failure message, base64, JSON string
 * escaping, the streamed success record, and the JSON failure record with its exception kind. Each
 * test walks a table of rows, and SCOPED_TRACE names the row that failed. The streaming test
 * compares two things. writeJsonSuccess hands its output piece by piece to a callback, while
 * wholeJsonSuccess is a local encoder that builds the same record in one string. The test also
 * bounds each piece by kJsonBodyStretch.
 */
#include "cli/FetchFormat.h"

#include "net/Failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// One table row: a label for the trace, the input text and the exact expected output.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The page's record as it was made before it was streamed: the whole text at once.
std::string wholeJsonSuccess(std::string_view bytes) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    std::size_t i = 0;
    // Each full three-byte group packs into 24 bits and yields four six-bit indices, high bits
    // first. For example, "foo" is 0x66 0x6F 0x6F, which gives group 0x666F6F, indices 25, 38, 61
    // and 47, and the text "Zm9v".
    for (; i + 3 <= bytes.size(); i += 3) {
        // Casting each byte to unsigned char first keeps bytes above 0x7F from sign-extending into
        // the upper bits of the group.
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        encoded += alphabet[group >> 18];
        encoded += alphabet[(group >> 12) & 0x3F];
        encoded += alphabet[(group >> 6) & 0x3F];
        encoded += alphabet[group & 0x3F];
    }
    // rest is 0, 1 or 2. One leftover byte gives two characters plus "==", and two give three
    // characters plus "=". For example, "f" (0x66) becomes group 0x660000, indices 25 and 32, and
    // the text "Zg==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        encoded += alphabet[group >> 18];
        encoded += alphabet[(group >> 12) & 0x3F];
        encoded += rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
        encoded += '=';
    }
    // The base64 alphabet has no quote or backslash, so the encoded body goes into the JSON string
    // with no escaping. The record is one line ended by a newline.
    return "{\"ok\": true, \"body\": \"" + encoded + "\"}\n";
}

// Deterministic noise: each byte takes a linear congruential step of the state and keeps its top
// eight bits, so a given seed always yields the same body.
std::string scrambled(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Appends unit until at least size bytes exist, then cuts back to exactly size, so the last copy
// may be partial; for example, "ab" with size 5 gives "ababa".
std::string repeated(std::string_view unit, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size)
        bytes += unit;
    bytes.resize(size);
    return bytes;
}

} // namespace

// failureLine puts the program-name prefix first, turns each CR, LF or CRLF pair into one space,
// and ends with a newline. The socket-error row shows CRLF becoming a single space. The empty row
// shows that the prefix and newline appear even with no text.
TEST(FetchFormat, FailureLineIsOneLineWithTheProgramName) {
    const TextCase cases[] = {
        {"status line", "HTTP/1.1 404 Not Found", "tamblewick-fetch: HTTP/1.1 404 Not Found.\n"},
        {"socket error", "Socket Error # 10061\r\nConnection refused.",
         "tamblewick-fetch: Socket Error # 10061 Connection refused.\n"},
        {"unknown socket error code", "Socket Error # 1\r\n", "tamblewick-fetch: Socket Error # 1 \n"},
        {"lone breaks", "a\rb\nc.", "tamblewick-fetch: a b c.\n"},
        {"empty", "", "tamblewick-fetch: \n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureLine(row.input), row.expected);
    }
}

// The rows cover every remainder after full groups (0, 1 and 2 bytes) with their padding, plus
// bytes at 0x00 and above 0x7F. The last row's expected output is the whole alphabet in order.
TEST(FetchFormat, Base64OfEveryTailLength) {
    const TextCase cases[] = {
        {"empty", "", ""},
        {"one", "f", "Zg=="},
        {"two", "fo", "Zm8="},
        {"three", "foo", "Zm9v"},
        {"six", "foobar", "Zm9vYmFy"},
        {"zero and high bytes", std::string("\0\xFF\xFE", 3), "AP/+"},
        {"every sextet",
         std::string(
             "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7"
             "\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3"
             "\xdf\xbf",
             48),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(base64(row.input), row.expected);
    }
}

TEST(FetchFormat, JsonStringKeepsEveryByteAsItsOwnCharacter) {
    const TextCase cases[] = {
        {"plain", "Read Timeout", "\"Read Timeout\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"other controls", std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"bytes above ASCII are U+0080..U+00FF", "\x80\xC3\xA9\xFF", "\"\\u0080\\u00c3\\u00a9\\u00ff\""},
        {"slash stays", "a/b", "\"a/b\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(jsonString(row.input), row.expected);
    }
}

TEST(FetchFormat, APageRecordWrittenAStretchAtATimeIsTheWholeRecordByteForByte) {
    // The bound stretch / 3 * 4 below is the base64 length of one stretch of body when stretch is
    // a multiple of three.
    constexpr std::size_t stretch = kJsonBodyStretch;
    // Three rounds of all 256 values, each round offset by its round number and wrapping at 256,
    // 768 bytes in all.
    std::string everyByte;
    for (int round = 0; round < 3; ++round)
        for (int byte = 0; byte < 256; ++byte)
            everyByte += static_cast<char>(byte + round);
    // A four-byte character, then a two-byte one: the stretch's edge falls inside one of them.
    const std::string characters = repeated("\xF0\x9F\x94\x8E\xC3\xA9", 2 * stretch + 5);
    struct Case {
        const char* name;
        std::string body;
    };
    // scrambled sizes 1, 2, 16, 18 and 41 give the three remainders (16 = 5 groups + 1, 18 = 6
    // groups, 41 = 13 groups + 2). The stretch rows sit one or two bytes on either side of a
    // stretch boundary. Each row has its own seed, so no two bodies are equal.
    const Case cases[] = {
        {"empty", ""},
        {"zero bytes", std::string("a\0b\0\0", 5)},
        {"JSON's own escapes stay plain in base64", "\"\\/\b\f\n\r\t\x01\x1F\x7F"},
        {"every byte value in each place of a group", everyByte},
        {"invalid UTF-8", "\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x9F\x98\xFF\xFE"},
        {"1 byte", scrambled(1, 1)},
        {"2 bytes", scrambled(2, 2)},
        {"5 groups and 1 byte", scrambled(16, 3)},
        {"6 groups", scrambled(18, 4)},
        {"13 groups and 2 bytes", scrambled(41, 5)},
        {"a stretch less a byte", scrambled(stretch - 1, 6)},
        {"a stretch", scrambled(stretch, 7)},
        {"a stretch and a byte", scrambled(stretch + 1, 8)},
        {"a stretch and two bytes", scrambled(stretch + 2, 9)},
        {"characters across the edges of two stretches", characters},
        {"characters, one byte short", characters.substr(0, characters.size() - 1)},
        {"characters, one byte on", characters.substr(1)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string written;
        std::size_t largestPiece = 0;
        // The callback may be called any number of times; it appends each piece and records the
        // largest seen.
        writeJsonSuccess(row.body, [&](std::string_view piece) {
            written += piece;
            largestPiece = std::max(largestPiece, piece.size());
        });
        EXPECT_EQ(written, wholeJsonSuccess(row.body));
        // No single piece may exceed the encoded size of one stretch.
        EXPECT_LE(largestPiece, stretch / 3 * 4);
    }
}

// Each row is thrown and caught as const std::exception&, so failureKind must report the dynamic
// type, not the static one. Only EIdHTTPProtocolException carries a "status" field. The socket
// message's CR LF appear in the record as the escapes \r\n, whereas failureLine would turn them
// into a space.
TEST(FetchFormat, JsonRecordsNameTheDynamicKindAndOnlyAProtocolFailureHasAStatus) {
    struct Case {
        const char* expectedKind;
        std::function<void()> raise;
        std::string expectedRecord;
    };
    // Rows with an empty expectedRecord check only the kind name.
    const Case cases[] = {
        {"EIdHTTPProtocolException",
         [] { throw EIdHTTPProtocolException(404, "HTTP/1.1 404 Not Found", "body"); },
         R"({"ok": false, "kind": "EIdHTTPProtocolException", "message": "HTTP/1.1 404 Not Found", "status": 404})"},
        {"EIdSocketError", [] { throw EIdSocketError(10061, "Socket Error # 10061\r\nConnection refused."); },
         R"({"ok": false, "kind": "EIdSocketError", "message": "Socket Error # 10061\r\nConnection refused."})"},
        {"EIdUnknownProtocol", [] { throw EIdUnknownProtocol(""); },
         R"({"ok": false, "kind": "EIdUnknownProtocol", "message": ""})"},
        {"EIdException", [] { throw EIdException("Undefined situation"); },
         R"({"ok": false, "kind": "EIdException", "message": "Undefined situation"})"},
        {"EIdConnClosedGracefully", [] { throw EIdConnClosedGracefully("Connection Closed Gracefully."); },
         ""},
        {"EIdReadTimeout", [] { throw EIdReadTimeout("Read Timeout"); }, ""},
        {"EIdReadLnMaxLineLengthExceeded", [] { throw EIdReadLnMaxLineLengthExceeded("x"); }, ""},
        {"EIdIOHandlerPropInvalid", [] { throw EIdIOHandlerPropInvalid("x"); }, ""},
        {"EConvertError", [] { throw EConvertError("x"); }, ""},
        {"EIdInvalidSocket", [] { throw EIdInvalidSocket("x"); }, ""},
        {"EIdCouldNotBindSocket", [] { throw EIdCouldNotBindSocket("x"); }, ""},
        {"EIdWS2StubError", [] { throw EIdWS2StubError("x"); }, ""},
        {"EIdStackInitializationFailed", [] { throw EIdStackInitializationFailed("x"); }, ""},
        {"std::runtime_error", [] { throw std::runtime_error("odd"); },
         R"({"ok": false, "kind": "std::runtime_error", "message": "odd"})"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expectedKind);
        try {
            row.raise();
            // Reached only if the lambda returned without throwing.
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& failure) {
            EXPECT_EQ(failureKind(failure), row.expectedKind);
            if (!row.expectedRecord.empty()) {
                // jsonFailure ends its record with a newline, which the table leaves out and this
                // line adds.
                EXPECT_EQ(jsonFailure(failure), row.expectedRecord + "\n");
            }
        }
    }
}
