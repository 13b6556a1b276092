#pragma once
// Walking the characters of the text a stretch at a time, so that a long line is never copied whole.

#include "text/TextStore.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// What a stretch of bytes is read in.
constexpr std::size_t walkReadSize = 8 * 1024;

// Walks the characters of store from `from` to `to` (a character boundary): visit(offset, code, length)
// returns false to stop. Returns the offset where the walk stopped. scratch holds a stretch that spans
// pieces.
template <typename Visit>
std::size_t walkCharacters(const TextStore& store, std::size_t from, std::size_t to, std::string& scratch,
                           Visit visit) {
    std::size_t offset = from;
    while (offset < to) {
        // Reads a little past the stretch's end, so that no character is cut at it.
        const std::size_t stop = std::min(to, offset + walkReadSize);
        const std::size_t readTo = std::min(to, stop + 3);
        const std::string_view bytes = store.bytes(offset, readTo, scratch);
        const char* const base = bytes.data();
        const char* const end = base + bytes.size();
        const char* const limit = base + (stop - offset);
        const char* p = base;
        while (p < limit) {
            char32_t code = static_cast<unsigned char>(*p);
            const std::size_t length = code < 0x80 ? 1 : utf8::decode(p, end, code);
            if (!visit(offset + static_cast<std::size_t>(p - base), code, length)) {
                return offset + static_cast<std::size_t>(p - base);
            }
            p += length;
        }
        offset += static_cast<std::size_t>(p - base);
    }
    return std::min(offset, to);
}

} // namespace text
