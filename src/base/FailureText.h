#pragma once
// How a failure reads wherever it is reported: the error box's text and the class name of its kind.

#include <string>
#include <string_view>
#include <typeinfo>

// A failure kind that names its own class, as reports show it ("EIdSocketError").
class NamedFailure {
public:
    virtual const char* ClassName() const noexcept = 0;

protected:
    ~NamedFailure() = default;
};

// The message as the error box shows it: an empty message stays empty; a "." is appended when the last byte
// has a code above that of "." (0x2E); otherwise the message is unchanged.
std::string errorBoxText(std::string_view message);

// The name of a type as the compiler's runtime gives it, demangled where it can be ("std::bad_alloc").
std::string demangledName(const std::type_info& type);
