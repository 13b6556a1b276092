#pragma once
// Whether the test program runs under Wine, whose sockets differ from Windows' own in a few ways that tests
// must pass over there.

#ifdef _WIN32
#include <windows.h>
#endif

inline bool runsUnderWine() {
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Why a case that pins a peer's reset cannot pass under Wine.
inline constexpr const char* kWineResetReadsAsClose =
    "Wine gives recv a reset from the peer as an orderly close (0), not WSAECONNRESET";
