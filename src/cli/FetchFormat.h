#pragma once
// The texts tamblewick-fetch writes: failure lines for standard error and JSON records for --json.

#include "base/FailureText.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

// The line standard error gets for a failure: "tamblewick-fetch: ", the error box text with each line break
// (CR LF, CR or LF) turned into one space so the record stays one line, and a line feed.
std::string failureLine(std::string_view message);

// Where a text is written a piece at a time: each piece is valid only during the call.
using TextSink = std::function<void(std::string_view piece)>;

// How much of a page the --json record encodes at a time (a whole number of base64 groups): the record is
// written in pieces of at most kJsonBodyStretch / 3 * 4 bytes, whatever the page's size.
constexpr std::size_t kJsonBodyStretch = 768 * 1024;

// The standard base64 form of `bytes` (RFC 4648 alphabet, "=" padding).
std::string base64(std::string_view bytes);

// The same, written to `sink` in pieces of at most kJsonBodyStretch / 3 * 4 bytes.
void writeBase64(std::string_view bytes, const TextSink& sink);

// `bytes` as a quoted JSON string in which each byte is the character of the same number (U+0000 to U+00FF);
// the output is plain ASCII: quote, backslash and every byte outside 0x20..0x7E are escaped.
std::string jsonString(std::string_view bytes);

// The failure's message: the engine's raw message bytes, or what() of any other exception.
std::string_view failureMessage(const std::exception& failure);

// The class name of the failure's dynamic type, such as "EIdSocketError".
std::string failureKind(const std::exception& failure);

// The --json records, each one line ending in a line feed:
// {"ok": true, "body": "<base64>"} and {"ok": false, "kind": ..., "message": ..., "status": <code>}, where
// "status" is present only for EIdHTTPProtocolException. A page's record goes to `sink` as it is encoded, a
// stretch of the page at a time, so that it never needs memory in proportion to the page.
void writeJsonSuccess(std::string_view body, const TextSink& sink);
std::string jsonFailure(const std::exception& failure);
