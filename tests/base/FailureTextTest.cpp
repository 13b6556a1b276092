/*
 * Checks that errorBoxText adds a closing period only when a message's last byte sorts above '.',
 * and that demangledName gives readable C++ type names.
 */
#include "base/FailureText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// '.' is 0x2E, so '/' (0x2F), ':' and '?' earn a period while '-' (0x2D), ')', '!', space and line
// breaks sort below it and get none. The UTF-8 tail byte 0xA9 is expected to count as above it.
TEST(FailureText, ErrorBoxAppendsAPeriodOnlyAfterACodeAboveThePeriod) {
    const struct {
        const char* name;
        std::string message;
        std::string shown;
    } cases[] = {
        {"empty stays empty", "", ""},
        {"letter", "Not Connected", "Not Connected."},
        {"digit", "HTTP/1.1 404", "HTTP/1.1 404."},
        {"slash", "a/", "a/."},
        {"colon", "http://host:", "http://host:."},
        {"question mark", "Why?", "Why?."},
        {"period", "Host not found.", "Host not found."},
        {"trailing space", "Operation would block. ", "Operation would block. "},
        {"exclamation mark", "Stop!", "Stop!"},
        {"closing parenthesis", "Socket Error # 10054 (reset)", "Socket Error # 10054 (reset)"},
        {"hyphen", "a-", "a-"},
        {"line break", "Socket Error # 1\r\n", "Socket Error # 1\r\n"},
        {"byte outside ASCII", "caf\xC3\xA9", "caf\xC3\xA9."},
    };
    for (const auto& row : cases) {
        // Names the failing row, since the loop alone would not say which one broke.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorBoxText(row.message), row.shown);
    }
}

TEST(FailureText, ForeignKindsAreNamedByTheirType) {
    // The name shown is the readable one, not the compiler's mangled form.
    EXPECT_EQ(demangledName(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(demangledName(typeid(int)), "int");
}
