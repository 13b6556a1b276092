#pragma once
// One header line of a response, after continuation lines are joined and the value is trimmed.

#include <string>
#include <vector>

struct HeaderField {
    std::string name;  // as received; compare without regard to letter case
    std::string value; // trimmed of blanks at both ends
};

using HeaderBlock = std::vector<HeaderField>;
