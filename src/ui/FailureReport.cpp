/*
 * Records the type and return address of each throw through the linker-wrapped __cxa_throw. Inside
 * a catch block, it recovers the handled exception's type, class name and message. It places the
 * throw site as a module and an offset, and formats the start-up failure text that the platform
 * layer shows. The recorded site is used only when its type matches the exception being handled;
 * otherwise the report points at reportStartUpFailure itself.
 */
#include "ui/FailureReport.h"

#include "ui/Platform.h"

#include "base/FailureText.h"

#include <cxxabi.h>

#include <array>
#include <charconv>
#include <exception>

namespace {

// Where the last failure raised by our own code was thrown.
thread_local const std::type_info* lastThrownType = nullptr;
thread_local void* lastThrowSite = nullptr;

// The class name of a type as the report shows it: demangled, without namespaces.
std::string className(const std::type_info* type) {
    // A null type, as when no exception is being handled, gives an empty name.
    if (type == nullptr) {
        return {};
    }
    std::string name = demangledName(*type);
    const auto templateStart = name.find('<');
    // The search runs back from the first '<', so a "::" inside template arguments is ignored:
    // "ns::Box<std::string>" becomes "Box<std::string>".
    const auto lastScope = name.rfind("::", templateStart);
    return lastScope == std::string::npos ? name : name.substr(lastScope + 2);
}

} // namespace

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));
[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    lastThrownType = type;
    // The wrapper's return address is the call site inside the throwing code.
    lastThrowSite = __builtin_return_address(0);
    __real___cxa_throw(object, type, destructor);
}
}

CurrentFailure currentFailure() {
    CurrentFailure failure{abi::__cxa_current_exception_type(), {}, {}};
    failure.className = className(failure.type);
    try {
        // Rethrowing reaches the handled object; outside a catch block this calls std::terminate.
        throw;
    } catch (const std::exception& exception) {
        failure.message = exception.what();
        if (const auto* named = dynamic_cast<const NamedFailure*>(&exception)) {
            // A NamedFailure's own class name replaces the demangled one.
            failure.className = named->ClassName();
        }
    } catch (...) {
        // A kind that carries no message of ours: shown with an empty text, never dropped.
    }
    return failure;
}

void reportStartUpFailure() {
    const CurrentFailure failure = currentFailure();
    const bool knownSite =
        lastThrownType != nullptr && failure.type != nullptr && *lastThrownType == *failure.type;
    const void* site = knownSite ? lastThrowSite : reinterpret_cast<const void*>(&reportStartUpFailure);
    const FailurePlace place = placeOf(site);
    showStartUpFailure(StartUpFailureText(failure.className, place.module, place.offset, failure.message));
}

std::string StartUpFailureText(const std::string& className, const std::string& module,
                               std::uintptr_t address, const std::string& message) {
    // Two hex digits per byte fit the widest uintptr_t, so to_chars always has room.
    std::array<char, 2 * sizeof(std::uintptr_t)> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), address, 16).ptr;
    std::string hex(digits.data(), end);
    for (char& c : hex) {
        // to_chars writes lower-case digits, and only a–f reach the subtraction.
        c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    constexpr std::size_t addressDigits = 8;
    // Pads to eight digits, so 0x1A3F becomes "00001A3F"; a wider address keeps all of its digits.
    if (hex.size() < addressDigits) {
        hex.insert(0, addressDigits - hex.size(), '0');
    }
    // "disk full" gets a closing period and becomes "disk full."; an empty message gets none.
    const bool period = !message.empty() && message.back() != '.';
    return "Exception " + className + " in module " + module + " at " + hex + ".\r\n" + message +
           (period ? "." : "") + "\r\n";
}
