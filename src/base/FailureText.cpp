/*
 * Builds the text of failure reports: a message in its error-box form, and a type's readable class
 * name.
 */
#include "base/FailureText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string demangledName(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // A failed demangle, shown by a nonzero status or a null result, falls back to the raw runtime
    // name.
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}
