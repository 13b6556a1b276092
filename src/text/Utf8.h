#pragma once
// UTF-8 as the text area reads it: a well-formed sequence is one character, and every byte that starts none
// is a character of its own, shown as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

constexpr char32_t replacement = 0xFFFD;

// Decodes the character that starts at text (text < end); returns its length in bytes (1 to 4) and sets
// code to it, or to U+FFFD for a byte that starts no well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included).
inline std::size_t decode(const char* text, const char* end, char32_t& code) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    const auto available = static_cast<std::size_t>(end - text);
    const auto follows = [&](std::size_t i) { return i < available && (byte(i) & 0xC0u) == 0x80u; };
    code = replacement;
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (follows(1)) {
            code = (char32_t(lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
            return 2;
        }
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (follows(1) && follows(2)) {
            const char32_t value =
                (char32_t(lead & 0x0Fu) << 12) | (char32_t(byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
            if (value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) {
                code = value;
                return 3;
            }
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (follows(1) && follows(2) && follows(3)) {
            const char32_t value = (char32_t(lead & 0x07u) << 18) | (char32_t(byte(1) & 0x3Fu) << 12) |
                                   (char32_t(byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
            if (value >= 0x10000 && value <= 0x10FFFF) {
                code = value;
                return 4;
            }
        }
    }
    return 1;
}

// How many UTF-16 units a character takes.
constexpr std::size_t utf16Units(char32_t code) noexcept {
    return code >= 0x10000 ? 2 : 1;
}

// Appends code to out as UTF-16.
template <typename Out> void appendUtf16(Out& out, char32_t code) {
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

// Appends code to out as UTF-8.
inline void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Text as UTF-16 by the rule above (each byte that starts no character is one U+FFFD). Unit is char16_t,
// or a wchar_t of 16 bits.
template <typename Unit = char16_t> std::basic_string<Unit> toUtf16(std::string_view bytes) {
    static_assert(sizeof(Unit) == 2);
    std::basic_string<Unit> text;
    text.reserve(bytes.size());
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            text.push_back(static_cast<Unit>(*p++));
            continue;
        }
        char32_t code;
        p += decode(p, end, code);
        appendUtf16(text, code);
    }
    return text;
}

// UTF-16 text as UTF-8; a surrogate without its other half becomes U+FFFD.
template <typename Unit> std::string fromUtf16(std::basic_string_view<Unit> text) {
    static_assert(sizeof(Unit) == 2);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = static_cast<char16_t>(text[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() &&
            static_cast<char16_t>(text[i + 1]) >= 0xDC00 && static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = replacement;
        }
        appendUtf8(result, code);
    }
    return result;
}

} // namespace utf8
