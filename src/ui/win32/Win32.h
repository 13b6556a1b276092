#pragma once
// The Win32 API as the window layer uses it. Include it after the window layer's own headers: the system's
// headers define macros (MB_OK, IDOK, ANSI_CHARSET, MessageBox) that would otherwise rename their names.

#include "ui/Geometry.h"
#include "ui/TApplication.h"
#include "ui/TFont.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// The system's MulDiv would clash with the layout arithmetic's own (which rounds the same way).
#define MulDiv SystemMulDiv
#include <windows.h>
#undef MulDiv

#include <commctrl.h>
#include <commdlg.h>

#undef MessageBox

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The module that holds the program's resources and window classes.
HINSTANCE instance();

// 8-bit text (UTF-8; each byte that starts no well-formed sequence is one U+FFFD) as UTF-16.
std::wstring wide(std::string_view text);
// UTF-16 as UTF-8 (an unpaired surrogate as U+FFFD).
std::string narrow(std::wstring_view text);

// A window's text, as UTF-16.
std::wstring windowText(HWND window);

// The screen's geometry: the primary screen, and the full area of the monitor that shows a window.
TRect primaryScreen();
TRect monitorOf(HWND window);
TRect windowRect(HWND window);

// The logical resolution of the screen that the system reports to every program (set when the user logged
// on), and the one of the monitor that shows a window now (the same where the system has no other).
int systemPixelsPerInch();
int pixelsPerInchOf(HWND window);
// A system metric (GetSystemMetrics' SM_) at a resolution.
int systemMetric(int index, int pixelsPerInch);

// The system's description of a font description's face, height, weight, slant, effects and character set.
LOGFONTW logFont(const TFont& font);
// The GDI font that draws a font description (owned by the caller: DeleteObject).
HFONT createFont(const TFont& font);
// The COLORREF a TColor stands for; a system colour is looked up.
COLORREF colorRef(TColor color);

// While it lives, every visible and enabled top-level window of the thread except keep (the owner of the
// dialog or box about to run, which that disables itself) takes no input. Afterwards they take input again
// and the window that was active before is active again.
class ProgramModality {
public:
    explicit ProgramModality(HWND keep);
    ~ProgramModality();
    ProgramModality(const ProgramModality&) = delete;
    ProgramModality& operator=(const ProgramModality&) = delete;

private:
    HWND m_active;
    std::vector<HWND> m_disabled;
};

// Draws every visible window of the thread now, so that what a closed dialog uncovered shows again before a
// call that holds the thread. Handles no input.
void repaintNow();

} // namespace win32
