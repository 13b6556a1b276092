#pragma once
// What a character is to the word moves (Ctrl+Right and Left, a double click, Ctrl+Backspace and Delete)
// and to assistive tools: part of a word (a letter, a mark, a number, connector punctuation such as "_"),
// a blank (a space separator or a tab), or other (punctuation and symbols: a run of them is a stop of its
// own). A character here is a grapheme cluster, and it takes its base's class, so an accent goes with its
// letter and a space with an accent over it is a blank. An emoji or a flag is part of a word, as in the
// toolkit's own editor; so is a byte that starts no UTF-8 character (the page is likely in another 8-bit
// encoding, whose letters they are). The tables are generated from the Unicode Character Database at build
// time.

#include <cstdint>
#include <string_view>

namespace words {

enum class Class : std::uint8_t { Other, Word, Blank };

// A code point's class by its general category alone (a tab is a blank).
Class classOf(char32_t code) noexcept;

// The class of the character (a whole grapheme cluster, its UTF-8 bytes, not empty).
Class classOfCharacter(std::string_view character) noexcept;

} // namespace words
