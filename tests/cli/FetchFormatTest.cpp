#include "cli/FetchFormat.h"

#include "net/Failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

} // namespace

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

TEST(FetchFormat, JsonRecordsNameTheDynamicKindAndOnlyAProtocolFailureHasAStatus) {
    EXPECT_EQ(jsonSuccess(std::string("a\0b", 3)), "{\"ok\": true, \"body\": \"YQBi\"}\n");
    EXPECT_EQ(jsonSuccess(""), "{\"ok\": true, \"body\": \"\"}\n");

    struct Case {
        const char* expectedKind;
        std::function<void()> raise;
        std::string expectedRecord;
    };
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
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& failure) {
            EXPECT_EQ(failureKind(failure), row.expectedKind);
            if (!row.expectedRecord.empty()) {
                EXPECT_EQ(jsonFailure(failure), row.expectedRecord + "\n");
            }
        }
    }
}
