#pragma once
// Small text rules shared by the engine's parsers: ASCII letter case and blanks only, never the locale.

#include <string_view>

// True when a and b are equal with ASCII letter case ignored.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// True when text contains word with ASCII letter case ignored.
bool containsIgnoringCase(std::string_view text, std::string_view word);
// True for a space or a tab.
bool isBlank(char c);
// text without the spaces and tabs at both ends.
std::string_view trimmedBlanks(std::string_view text);
