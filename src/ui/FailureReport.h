#pragma once
// What the window layer reports of a failure: the one being handled, and the report of one that ends the
// start-up. Every throw of the program's own code is recorded on its way (the objects are linked with
// --wrap=__cxa_throw), so that the report can name the module and the place it came from.

#include <cstdint>
#include <string>
#include <typeinfo>

// The failure being handled: its kind, the class name a report shows and its message.
struct CurrentFailure {
    const std::type_info* type = nullptr;
    std::string className;
    std::string message;
};
// Call inside a catch block only.
CurrentFailure currentFailure();

// Shows the "Application Error" box for the failure being handled, modal; call inside a catch block only.
void reportStartUpFailure();

// The start-up failure report: "Exception <class> in module <module> at <address>.\r\n<message><period>\r\n",
// the address as eight (or more) upper-case hex digits, a period when the message is not empty and lacks one.
std::string StartUpFailureText(const std::string& className, const std::string& module,
                               std::uintptr_t address, const std::string& message);
