#include "cli/FetchFormat.h"

#include "net/Failures.h"

#include <algorithm>
#include <typeinfo>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr std::string_view kProgramPrefix = "tamblewick-fetch: ";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kHexDigits = "0123456789abcdef";

// Encodes `groups` groups of three bytes from `in` into four characters each at `out`.
using Base64Groups = void (*)(const unsigned char* in, std::size_t groups, char* out);

void base64GroupsPlain(const unsigned char* in, std::size_t groups, char* out) {
    for (; groups > 0; --groups, in += 3, out += 4) {
        const unsigned group = in[0] << 16 | in[1] << 8 | in[2];
        out[0] = kBase64Alphabet[group >> 18];
        out[1] = kBase64Alphabet[(group >> 12) & 0x3F];
        out[2] = kBase64Alphabet[(group >> 6) & 0x3F];
        out[3] = kBase64Alphabet[group & 0x3F];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four groups at a time in the 16 lanes of an SSSE3 register, about four times as fast as the plain loop:
// a page of hundreds of mebibytes is encoded in a fraction of the time that fetching it took. Each lane
// gets its sextet by two multiplies that shift the 16-bit halves of a group's bytes into place, then its
// character by adding the offset of its alphabet range, found by table lookup from the sextet's range.
__attribute__((target("ssse3"))) void base64GroupsSsse3(const unsigned char* in, std::size_t groups,
                                                        char* out) {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    // A load reads 16 bytes and uses 12, so it needs two more groups after its own: the last two to five
    // groups are left to the plain loop.
    constexpr std::size_t kGroupsPerLoad = 4;
    constexpr std::size_t kGroupsReadable = 6;
    for (; groups >= kGroupsReadable; groups -= kGroupsPerLoad, in += 12, out += 16) {
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
        const __m128i high =
            _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low =
            _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i sextets = _mm_or_si128(high, low);
        // Range 0 for 'a'..'z' (26..51 saturate to 0), 1..10 for the digits, 11 for '+', 12 for '/' and 13
        // for 'A'..'Z' (below 26).
        __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
        range =
            _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sextets), _mm_set1_epi8(13)));
        const __m128i characters = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), sextets);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), characters);
    }
    base64GroupsPlain(in, groups, out);
}

Base64Groups base64GroupsForThisProcessor() {
    static const Base64Groups chosen =
        __builtin_cpu_supports("ssse3") ? base64GroupsSsse3 : base64GroupsPlain;
    return chosen;
}
#else
Base64Groups base64GroupsForThisProcessor() {
    return base64GroupsPlain;
}
#endif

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
    writeBase64(bytes, [&](std::string_view piece) { encoded += piece; });
    return encoded;
}

void writeBase64(std::string_view bytes, const TextSink& sink) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    std::string piece(std::min(left, kJsonBodyStretch) / 3 * 4, '\0');
    const Base64Groups encode = base64GroupsForThisProcessor();
    while (left >= 3) {
        const std::size_t groups = std::min(left, kJsonBodyStretch) / 3;
        encode(in, groups, piece.data());
        sink(std::string_view(piece.data(), groups * 4));
        in += groups * 3;
        left -= groups * 3;
    }
    if (left > 0) {
        const unsigned group = in[0] << 16 | (left == 2 ? in[1] << 8 : 0);
        const char tail[4] = {kBase64Alphabet[group >> 18], kBase64Alphabet[(group >> 12) & 0x3F],
                              left == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=', '='};
        sink(std::string_view(tail, 4));
    }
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

void writeJsonSuccess(std::string_view body, const TextSink& sink) {
    sink("{\"ok\": true, \"body\": \"");
    writeBase64(body, sink);
    sink("\"}\n");
}

std::string jsonFailure(const std::exception& failure) {
    std::string record = "{\"ok\": false, \"kind\": " + jsonString(failureKind(failure)) +
                         ", \"message\": " + jsonString(failureMessage(failure));
    if (const auto* protocol = dynamic_cast<const EIdHTTPProtocolException*>(&failure))
        record += ", \"status\": " + std::to_string(protocol->ErrorCode());
    record += "}\n";
    return record;
}
