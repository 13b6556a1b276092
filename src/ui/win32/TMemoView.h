#pragma once
// The text area on Win32: a window of our own over the shared text core (TextArea), both scroll bars, lines
// never wrapped, no limit on its text. Setting a page costs one pass over it, and painting what shows, as
// with the Linux text area; the system's EDIT control would lay out every line of the page first.

#include "base/PageBuffer.h"
#include "ui/TFont.h"
#include "ui/TMemo.h"
#include "ui/win32/TextArea.h"
#include "ui/win32/Win32.h"

#include <memory>
#include <string>
#include <string_view>

class TFormView;

class TMemoView {
public:
    TMemoView(TFormView& form, const TMemoLayout& layout, const TFont& font);
    ~TMemoView();
    TMemoView(const TMemoView&) = delete;
    TMemoView& operator=(const TMemoView&) = delete;

    // The text area's window; null once it is destroyed.
    HWND Handle() const { return m_area ? m_area->Handle() : nullptr; }
    TextArea& area() const { return *m_area; }

    const TFont& font() const { return m_font; }
    void setFont(const TFont& font);

private:
    std::unique_ptr<TextArea> m_area;
    HFONT m_handle = nullptr; // selected into the text area until it is gone
    TFont m_font;
};
