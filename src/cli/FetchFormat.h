#pragma once
// The texts tamblewick-fetch writes: failure lines for standard error and JSON records for --json.

#include "base/FailureText.h"

#include <exception>
#include <string>
#include <string_view>

// The line standard error gets for a failure: "tamblewick-fetch: ", the error box text with each line break
// (CR LF, CR or LF) turned into one space so the record stays one line, and a line feed.
std::string failureLine(std::string_view message);

// The standard base64 form of `bytes` (RFC 4648 alphabet, "=" padding).
std::string base64(std::string_view bytes);

// `bytes` as a quoted JSON string in which each byte is the character of the same number (U+0000 to U+00FF);
// the output is plain ASCII: quote, backslash and every byte outside 0x20..0x7E are escaped.
std::string jsonString(std::string_view bytes);

// The failure's message: the engine's raw message bytes, or what() of any other exception.
std::string_view failureMessage(const std::exception& failure);

// The class name of the failure's dynamic type, such as "EIdSocketError".
std::string failureKind(const std::exception& failure);

// The --json records, each one line ending in a line feed:
// {"ok": true, "body": "<base64>"} and {"ok": false, "kind": ..., "message": ..., "status": <code>}, where
// "status" is present only for EIdHTTPProtocolException.
std::string jsonSuccess(std::string_view body);
std::string jsonFailure(const std::exception& failure);
