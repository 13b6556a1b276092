/*
 * ASCII-only text helpers: case folding, comparison and search that ignore letter case, and
 * trimming of spaces and tabs.
 */
#include "net/Text.h"

#include <algorithm>

namespace {

bool sameLetter(char x, char y) {
    return lowerAscii(x) == lowerAscii(y);
}

} // namespace

// Only A to Z change; bytes of 0x80 and above, as in UTF-8 sequences, pass through untouched.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    // An empty word matches at the start, so it is found in any text except an empty one, where
    // begin equals end.
    return std::search(text.begin(), text.end(), word.begin(), word.end(), sameLetter) != text.end();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
