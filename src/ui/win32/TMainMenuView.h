#pragma once
// The menu bar on Win32: a menu of command items, each known by its command identifier.

#include "ui/win32/Win32.h"

class TMainMenuView {
public:
    TMainMenuView();
    ~TMainMenuView();
    TMainMenuView(const TMainMenuView&) = delete;
    TMainMenuView& operator=(const TMainMenuView&) = delete;

    HMENU Handle() const { return m_menu; }

private:
    HMENU m_menu;
};

class TMenuItemView {
public:
    explicit TMenuItemView(UINT command) : m_command(command) {}

    // The command the item sends its window when chosen.
    UINT Command() const { return m_command; }

private:
    UINT m_command;
};
