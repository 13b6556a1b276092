#pragma once
// Small text rules shared by the engine's parsers: ASCII letter case and blanks only, never the locale.

#include <string>
#include <string_view>

// c in lower case when it is an ASCII capital letter, else c.
char lowerAscii(char c);
// text with every ASCII capital letter in lower case.
std::string toLowerAscii(std::string_view text);
// True when a and b are equal with ASCII letter case ignored.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// True when text contains word with ASCII letter case ignored.
bool containsIgnoringCase(std::string_view text, std::string_view word);
// True for a space or a tab.
bool isBlank(char c);
// text without the spaces and tabs at both ends.
std::string_view trimmedBlanks(std::string_view text);
