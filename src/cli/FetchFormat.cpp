#include "cli/FetchFormat.h"

#include "net/Failures.h"

#include <typeinfo>

namespace {

constexpr std::string_view kProgramPrefix = "tamblewick-fetch: ";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kHexDigits = "0123456789abcdef";

} // namespace

std::string failureLine(std::string_view message) {
    const std::string text = errorBoxText(message);
    std::string line(kProgramPrefix);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += ' ';
        } else {
            line += text[i];
        }
    }
    line += '\n';
    return line;
}

std::string base64(std::string_view bytes) {
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        encoded += kBase64Alphabet[group >> 18];
        encoded += kBase64Alphabet[(group >> 12) & 0x3F];
        encoded += kBase64Alphabet[(group >> 6) & 0x3F];
        encoded += kBase64Alphabet[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        encoded += kBase64Alphabet[group >> 18];
        encoded += kBase64Alphabet[(group >> 12) & 0x3F];
        encoded += rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
        encoded += '=';
    }
    return encoded;
}

std::string jsonString(std::string_view bytes) {
    std::string json = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\b':
            json += "\\b";
            break;
        case '\f':
            json += "\\f";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) {
                json += c;
            } else {
                json += "\\u00";
                json += kHexDigits[byte >> 4];
                json += kHexDigits[byte & 0xF];
            }
        }
    }
    json += '"';
    return json;
}

std::string_view failureMessage(const std::exception& failure) {
    if (const auto* engine = dynamic_cast<const EIdException*>(&failure))
        return engine->Message();
    return failure.what();
}

std::string failureKind(const std::exception& failure) {
    if (const auto* named = dynamic_cast<const NamedFailure*>(&failure))
        return named->ClassName();
    return demangledName(typeid(failure));
}

std::string jsonSuccess(std::string_view body) {
    return "{\"ok\": true, \"body\": \"" + base64(body) + "\"}\n";
}

std::string jsonFailure(const std::exception& failure) {
    std::string record = "{\"ok\": false, \"kind\": " + jsonString(failureKind(failure)) +
                         ", \"message\": " + jsonString(failureMessage(failure));
    if (const auto* protocol = dynamic_cast<const EIdHTTPProtocolException*>(&failure))
        record += ", \"status\": " + std::to_string(protocol->ErrorCode());
    record += "}\n";
    return record;
}
