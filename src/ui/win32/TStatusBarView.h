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

private:
    void fitHeight(int stored);

    HWND m_bar = nullptr;
    std::string m_simpleText;
};
