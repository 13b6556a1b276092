/*
 * Loads and starts the socket library, reporting a load failure as EIdWS2StubError with the
 * system's text when a code is given, and a refused start as EIdStackInitializationFailed.
 */
#include "net/SocketLibrary.h"

#include "net/Failures.h"

void startSocketLibrary(SocketLibrary& library) {
    if (const std::optional<unsigned long> error = library.load(socketLibraryName)) {
        const std::string text = *error != 0 ? library.systemText(*error) : std::string();
        throw EIdWS2StubError(libraryLoadFailureMessage(socketLibraryName, text));
    }
    if (!library.start()) {
        throw EIdStackInitializationFailed(FailureText::StackInitializationFailed);
    }
}
