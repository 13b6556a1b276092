#pragma once
// Loading and starting a socket library that the system keeps apart from the program (Windows Sockets), with
// the failures the program reports for it. The library itself is behind an interface, so that the failures
// can be made to happen.

#include <optional>
#include <string>

class SocketLibrary {
public:
    virtual ~SocketLibrary() = default;
    // Loads the library by name; returns nothing on success, else the system's error code (0: none given).
    virtual std::optional<unsigned long> load(const std::string& name) = 0;
    // The system's own text for one of its error codes, without a line break at the end.
    virtual std::string systemText(unsigned long code) = 0;
    // Starts the loaded library, asking for version 2.2; false when it refuses.
    virtual bool start() = 0;
};

// The name the socket library is loaded by.
inline constexpr const char* socketLibraryName = "WS2_32.DLL";

// Loads and starts library. Throws EIdWS2StubError when it cannot be loaded ("Error on loading Winsock2
// library (WS2_32.DLL): " and the system's text) and EIdStackInitializationFailed when it cannot be started.
void startSocketLibrary(SocketLibrary& library);
