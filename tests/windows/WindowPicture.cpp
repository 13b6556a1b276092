// Takes the picture of the main window for the README (tools/wine-window-picture runs it under Wine):
//   window_picture PROGRAM.exe ADDRESS PICTURE.bmp
// starts the program, opens ADDRESS through Open URL as a user would, copies the window as the screen shows
// it, title bar and frame included, into a 24-bit BMP file, and closes the program. Exit status 0 when the
// picture was written.

#include "ui/win32/Win32Controls.h"

#include "WindowDriver.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace windowdriver;

namespace {

// How long the page may take to show, and how long the window is given to paint it all.
constexpr int pageSteps = 200;
constexpr DWORD settleMs = 700;

int fail(const char* why) {
    std::fprintf(stderr, "window_picture: %s\n", why);
    return 1;
}

// The window's rectangle of the screen as a bottom-up 24-bit BMP.
bool writePicture(HWND window, const std::wstring& path) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, picture);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
    GdiFlush();
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;
    bool written = false;
    if (FILE* out = _wfopen(path.c_str(), L"wb"); out != nullptr) {
        written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                  std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                  std::fwrite(bits, imageSize, 1, out) == 1;
        written = std::fclose(out) == 0 && written;
    }
    SelectObject(memory, previous);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied && written;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        return fail("usage: window_picture PROGRAM.exe ADDRESS PICTURE.bmp");
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        return fail("cannot start the program");
    }
    CloseHandle(process.hThread);
    const auto end = [&process](int status) {
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hProcess);
        return status;
    };

    HWND form = waitForTopLevel(process.dwProcessId, Win32Controls::formClass, L"Tamblewick");
    if (form == nullptr) {
        return end(fail("no main window"));
    }
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(Win32Controls::firstMenuCommand, 0), 0);
    HWND dialog = waitForTopLevel(process.dwProcessId, dialogClass, L"Open URL");
    if (dialog == nullptr) {
        PostMessageW(form, WM_CLOSE, 0, 0);
        return end(fail("no Open URL dialog"));
    }
    SendMessageTimeoutW(GetDlgItem(dialog, Win32Controls::inputEditId), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(argv[2]), SMTO_ABORTIFHUNG, sendLimitMs, nullptr);
    pressButton(dialog, IDOK);

    HWND memo = GetDlgItem(form, Win32Controls::memoId);
    bool shown = false;
    for (int step = 0; step < pageSteps && !shown; ++step) {
        Sleep(static_cast<DWORD>(waitStep.count()));
        shown = !IsWindow(dialog) && topLevelWindows(process.dwProcessId, dialogClass, nullptr).empty() &&
                !textOf(memo).empty();
    }
    if (!shown) {
        for (HWND box : topLevelWindows(process.dwProcessId, dialogClass, nullptr)) {
            std::fprintf(stderr, "window_picture: a box says: %s\n",
                         narrow(readMessageBox(box).text).c_str());
            pressButton(box, IDOK);
        }
        PostMessageW(form, WM_CLOSE, 0, 0);
        return end(fail("the page did not show"));
    }
    Sleep(settleMs);
    const bool written = writePicture(form, argv[3]);
    PostMessageW(form, WM_CLOSE, 0, 0);
    return end(written ? 0 : fail("cannot write the picture"));
}
