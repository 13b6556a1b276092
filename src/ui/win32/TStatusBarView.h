#pragma once
// The status bar on Win32: the status bar control in simple mode, with a size grip.

#include "ui/TStatusBar.h"
#include "ui/win32/Win32.h"

#include <string>

class TFormView;

class TStatusBarView {
public:
    TStatusBarView(TFormView& form, const TStatusBarLayout& layout);
    ~TStatusBarView();
    TStatusBarView(const TStatusBarView&) = delete;
    TStatusBarView& operator=(const TStatusBarView&) = delete;

    // The status bar control; null once it is destroyed.
    HWND Handle() const { return IsWindow(m_bar) ? m_bar : nullptr; }
    const std::string& simpleText() const { return m_simpleText; }

    // Takes the system's status-bar font at that resolution, and the height that it needs. Throws
    // std::bad_alloc with the old font kept.
    void fitTo(int pixelsPerInch);

private:
    void fitHeight();

    HWND m_bar = nullptr;
    std::string m_simpleText;
    int m_storedHeight;
    HFONT m_font = nullptr; // the bar's, until the bar is gone
};
