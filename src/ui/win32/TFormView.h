#pragma once
// A form's top-level window on Win32: the menu bar, a control that fills the client area and one along the
// bottom edge, and the menu commands.

#include "ui/TForm.h"
#include "ui/win32/Win32.h"

class TMainMenu;

class TFormView {
public:
    // Creates the hidden window from the layout.
    TFormView(TForm& form, const TFormLayout& layout);
    ~TFormView();
    TFormView(const TFormView&) = delete;
    TFormView& operator=(const TFormView&) = delete;

    // The window; null once it is destroyed.
    HWND Handle() const { return m_window; }

    void setMenu(TMainMenu* menu);
    // The control that fills what the bottom control leaves of the client area, and the bottom one.
    void setClientControl(HWND control) {
        m_client = control;
        layOut();
    }
    void setBottomControl(HWND control) {
        m_bottom = control;
        layOut();
    }

    void show();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layOut();

    TForm& m_form;
    TFormLayout m_layout;
    HWND m_window = nullptr;
    HWND m_client = nullptr;
    HWND m_bottom = nullptr;
    TMainMenu* m_menu = nullptr;
    bool m_shownBefore = false;
};
