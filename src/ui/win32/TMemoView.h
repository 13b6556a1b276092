#pragma once
// The text area on Win32: a multi-line EDIT control, both scroll bars, lines never wrapped, no limit on its
// text. The page it was given is kept as it came; the control shows it with each line end as CR LF.

#include "base/PageBuffer.h"
#include "ui/TFont.h"
#include "ui/TMemo.h"
#include "ui/win32/Win32.h"

#include <string>
#include <string_view>

class TFormView;

class TMemoView {
public:
    TMemoView(TFormView& form, const TMemoLayout& layout, const TFont& font);
    ~TMemoView();
    TMemoView(const TMemoView&) = delete;
    TMemoView& operator=(const TMemoView&) = delete;

    // The EDIT control; null once it is destroyed.
    HWND Handle() const { return m_edit; }

    std::string text() const;
    // Whether the text is text, byte for byte.
    bool holds(std::string_view text) const;
    void setText(PageBuffer page, std::size_t length);
    const TFont& font() const { return m_font; }
    void setFont(const TFont& font);

private:
    static LRESULT CALLBACK editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    TFormView& m_form;
    HWND m_edit = nullptr;
    WNDPROC m_editProcedure = nullptr;
    HFONT m_handle = nullptr;
    TFont m_font;
    PageBuffer m_page;        // the text last set, as it came
    std::size_t m_length = 0; // of it, the bytes before the first zero byte
};
