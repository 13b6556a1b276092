#pragma once
// Walking the characters of the text a stretch at a time, so that a long line is never copied whole.

#include "text/GraphemeBreak.h"
#include "text/TextStore.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace text {

// What a stretch of bytes is read in.
constexpr std::size_t walkReadSize = 8 * 1024;
// When no memory is left to copy a stretch that spans pieces, the bytes are read one at a time into a buffer
// this large instead: slower, but the walk goes on.
constexpr std::size_t fallbackReadSize = 64;

// Reads store from `from` to `to` a stretch at a time, never a long line at once: read(offset, bytes, limit,
// taken) is given the bytes from offset, a few more than limit so that no character is cut at limit, walks
// them up to limit (on past it to finish a character) and sets taken to how far it went; it returns false to
// stop there. Returns the offset where the reading stopped.
template <typename Read>
std::size_t readStretches(const TextStore& store, std::size_t from, std::size_t to, std::string& scratch,
                          Read read) {
    std::size_t offset = from;
    std::array<char, fallbackReadSize> fallback;
    while (offset < to) {
        std::size_t stop = std::min(to, offset + walkReadSize);
        std::string_view bytes;
        try {
            bytes = store.bytes(offset, std::min(to, stop + 3), scratch);
        } catch (const std::bad_alloc&) {
            const std::size_t length = std::min(to - offset, fallback.size());
            for (std::size_t i = 0; i < length; ++i) {
                fallback[i] = store.at(offset + i);
            }
            bytes = std::string_view(fallback.data(), length);
            stop = offset + length - (offset + length < to ? std::min<std::size_t>(3, length - 1) : 0);
        }
        std::size_t taken = 0;
        const bool more = read(offset, bytes, stop - offset, taken);
        offset += taken;
        if (!more) {
            return offset;
        }
    }
    return std::min(offset, to);
}

// Walks the characters of store from `from` to `to` (a character boundary): visit(offset, code, length)
// returns false to stop. Returns the offset where the walk stopped. scratch holds a stretch that spans
// pieces.
template <typename Visit>
std::size_t walkCharacters(const TextStore& store, std::size_t from, std::size_t to, std::string& scratch,
                           Visit visit) {
    return readStretches(
        store, from, to, scratch,
        [&](std::size_t offset, std::string_view bytes, std::size_t limit, std::size_t& taken) {
            const char* const base = bytes.data();
            const char* const end = base + bytes.size();
            const char* p = base;
            bool more = true;
            while (p < base + limit) {
                char32_t code = static_cast<unsigned char>(*p);
                const std::size_t length = code < 0x80 ? 1 : utf8::decode(p, end, code);
                if (!visit(offset + static_cast<std::size_t>(p - base), code, length)) {
                    more = false;
                    break;
                }
                p += length;
            }
            taken = static_cast<std::size_t>(p - base);
            return more;
        });
}

// The most code points that walkClusters() gives at once: a longer cluster (a letter under a heap of marks)
// comes in several pieces, the pieces after the first made only of what joins.
constexpr std::size_t clusterPieceSize = 32;

// Walks the characters as people see them (extended grapheme clusters) of store from `from` (a cluster
// boundary, such as a line's start) to `to`: visit(offset, codes, length) gets each one's first byte, its
// code points (U+FFFD for a byte that starts no UTF-8 character) and its length in bytes, and returns false
// to stop; a visit that takes a fourth argument learns with it whether the piece goes on with the character
// before (one of very many code points). A cluster that `to` cuts is given as far as it goes. Returns the
// offset where the walk stopped. The one walk of the text's characters: the caret's moves and the layout
// both go by it.
template <typename Visit>
std::size_t walkClusters(const TextStore& store, std::size_t from, std::size_t to, std::string& scratch,
                         Visit visit) {
    const auto give = [&visit](std::size_t offset, std::u32string_view codes, std::size_t length,
                               bool continues) {
        if constexpr (std::is_invocable_v<Visit&, std::size_t, std::u32string_view, std::size_t, bool>) {
            return visit(offset, codes, length, continues);
        } else {
            (void)continues;
            return visit(offset, codes, length);
        }
    };
    grapheme::BreakState state;
    char32_t codes[clusterPieceSize];
    std::size_t count = 0; // the code points of the character not given yet
    std::size_t start = from;
    std::size_t length = 0;
    bool continues = false; // the character not given yet goes on with the one before
    // ASCII but CR and LF starts a character after anything but a prepended mark, and takes part in no
    // sequence that joins what follows it.
    const auto plainAscii = [&state](char32_t code) {
        return code < 0x80 && code != '\r' && code != '\n' && state.previous != grapheme::Property::Prepend;
    };
    const auto stepAscii = [&state](char32_t code) {
        state.previous =
            code < 0x20 || code == 0x7F ? grapheme::Property::Control : grapheme::Property::Other;
        state.started = true;
        state.pictographic = state.pictographicJoiner = state.oddRegional = false;
    };
    bool stopped = false;
    readStretches(store, from, to, scratch,
                  [&](std::size_t offset, std::string_view bytes, std::size_t limit, std::size_t& taken) {
                      const char* const base = bytes.data();
                      const char* const end = base + bytes.size();
                      const char* p = base;
                      while (p < base + limit) {
                          const std::size_t at = offset + static_cast<std::size_t>(p - base);
                          char32_t code = static_cast<unsigned char>(*p);
                          const bool ascii = code < 0x80;
                          // The common case at little cost: an ASCII character that nothing before joins and
                          // ASCII (or the walk's end) after, a character of its own.
                          if (count == 0 && plainAscii(code) &&
                              (p + 1 < end ? static_cast<unsigned char>(p[1]) < 0x80 : at + 1 >= to)) {
                              stepAscii(code);
                              if (!give(at, std::u32string_view(&code, 1), 1, false)) {
                                  start = at;
                                  stopped = true;
                                  return false;
                              }
                              ++p;
                              continue;
                          }
                          const std::size_t bytesOf = ascii ? 1 : utf8::decode(p, end, code);
                          bool boundary;
                          if (plainAscii(code)) {
                              boundary = true;
                              stepAscii(code);
                          } else {
                              // A byte that starts no character decodes as U+FFFD of one byte; a real U+FFFD
                              // takes three.
                              const char32_t breaking = bytesOf == 1 && !ascii ? grapheme::invalidByte : code;
                              boundary = grapheme::breaksBefore(state, grapheme::propertyOf(breaking));
                          }
                          if ((boundary || count == clusterPieceSize) && count > 0) {
                              if (!give(start, std::u32string_view(codes, count), length, continues)) {
                                  stopped = true;
                                  return false;
                              }
                              count = 0;
                          }
                          if (count == 0) {
                              start = at;
                              length = 0;
                              continues = !boundary;
                          }
                          codes[count++] = code;
                          length += bytesOf;
                          p += bytesOf;
                      }
                      taken = static_cast<std::size_t>(p - base);
                      return true;
                  });
    if (stopped) {
        return start;
    }
    if (count > 0 && !give(start, std::u32string_view(codes, count), length, continues)) {
        return start;
    }
    return std::max(from, to);
}

} // namespace text
