#pragma once
// The text area on Win32: a window of our own over the shared text controller (Win32TextArea), both scroll
// bars, lines never wrapped, no limit on its text. Setting a page costs one pass over it, and painting what
// shows, as with the Linux text area; the system's EDIT control would lay out every line of the page first.

#include "base/PageBuffer.h"
#include "ui/TFont.h"
#include "ui/TMemo.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32TextArea.h"

#include <memory>

class TFormView;

class TMemoView final : public TMemoControl {
public:
    // Throws std::bad_alloc when the window or the font cannot be made.
    TMemoView(TFormView& form, const TMemoLayout& layout, const TFont& font);
    ~TMemoView();
    TMemoView(const TMemoView&) = delete;
    TMemoView& operator=(const TMemoView&) = delete;

    // The text area's window; null once it is destroyed.
    HWND Handle() const { return m_area ? m_area->Handle() : nullptr; }
    Win32TextArea& area() const { return *m_area; }

    TextController& Core() override { return m_area->core(); }
    const TextController& Core() const override { return m_area->core(); }
    void Show(const TextChange& change) override { m_area->show(change); }
    const TFont& ControlFont() const override { return m_font; }
    // Throws std::bad_alloc with the old font kept.
    void ApplyFont(const TFont& font) override;

private:
    std::unique_ptr<Win32TextArea> m_area;
    HFONT m_handle = nullptr; // selected into the text area until it is gone
    TFont m_font;
};
