#pragma once
// What each platform's implementation of the window layer gives the code that all platforms share.

#include <cstdint>
#include <string>

struct FailurePlace {
    std::string module; // the program or library file, without folder; empty when unknown
    std::uintptr_t offset = 0;
};

// The module holding an address and the address's offset within it.
FailurePlace placeOf(const void* address);

// The "Application Error" box: the text, the error icon, one OK button, no owner window; returns once it is
// closed.
void showStartUpFailure(const std::string& text);
