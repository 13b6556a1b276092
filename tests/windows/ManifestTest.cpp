// The window tests carry tamblewick.exe's application manifest (tests/windows/window_tests.rc.in): what the
// system does differently for a program that has it, seen from inside the program. The manifest itself is
// read by tests/wine/check-manifests.

#include "WindowDriver.h"

#include "support/Wine.h"

#include <gtest/gtest.h>

namespace {

// The version the system runs, as the kernel reports it to any program, manifest or not.
OSVERSIONINFOW kernelVersion() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get = reinterpret_cast<RtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (get != nullptr) {
        get(&version);
    }
    return version;
}

TEST(Manifest, TheSystemReportsItsOwnVersion) {
    const OSVERSIONINFOW kernel = kernelVersion();
    if (runsUnderWine()) {
        ASSERT_EQ(kernel.dwMajorVersion, 10u) << "tools/wine-window sets its prefix to Windows 10";
        ASSERT_EQ(kernel.dwMinorVersion, 0u);
    }
    OSVERSIONINFOW reported{};
    reported.dwOSVersionInfoSize = sizeof reported;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_NE(GetVersionExW(&reported), 0);
#pragma GCC diagnostic pop
    // A program that does not name Windows 10 among its systems is told 6.2 (Windows 8) there.
    EXPECT_EQ(reported.dwMajorVersion, kernel.dwMajorVersion);
    EXPECT_EQ(reported.dwMinorVersion, kernel.dwMinorVersion);
    EXPECT_EQ(reported.dwBuildNumber, kernel.dwBuildNumber);
}

TEST(Manifest, TheAnsiCodePageIsUtf8) {
    // What still goes through an 8-bit call of the system (its message texts, a host name) is UTF-8, as
    // every 8-bit text of the program is.
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    const wchar_t euro[] = L"\u20AC";
    char narrow[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, euro, 1, narrow, sizeof narrow, nullptr, nullptr), 3);
    EXPECT_STREQ(narrow, "\xE2\x82\xAC");
}

} // namespace
