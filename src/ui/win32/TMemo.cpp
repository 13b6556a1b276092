/*
 * Builds a memo's Win32 text area on its form's window and owns the font handle the area draws
 * with. The view creates the area from the layout, applies the font, and for alClient hands the
 * area to the form to fill the client area. ApplyFont swaps handles only after the area accepts
 * the new one.
 */
#include "ui/TMemo.h"

#include "ui/win32/TFormView.h"
#include "ui/win32/TMemoView.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32TextArea.h"

#include <new>

namespace {

DWORD scrollBarsOf(TScrollStyle style) {
    switch (style) {
    case TScrollStyle::ssBoth:
        return WS_HSCROLL | WS_VSCROLL;
    case TScrollStyle::ssHorizontal:
        return WS_HSCROLL;
    case TScrollStyle::ssVertical:
        return WS_VSCROLL;
    // ssNone gives no scroll bars.
    case TScrollStyle::ssNone:
        break;
    }
    return 0;
}

} // namespace

TMemoView::TMemoView(TFormView& form, const TMemoLayout& layout, const TFont& font)
    : m_area(std::make_unique<Win32TextArea>(
          form.Handle(), Win32Controls::memoId, scrollBarsOf(layout.ScrollBars),
          RulesFor(layout, TextControllerRules::forWindows()), win32::colorRef(layout.Color),
          layout.BorderStyle == TBorderStyle::bsSingle ? WS_EX_CLIENTEDGE : 0)) {
    ApplyFont(font);
    // Only an alClient memo is sized and placed by the form's layout.
    if (layout.Align == TAlign::alClient) {
        form.setClientControl(m_area->Handle());
    }
}

TMemoView::~TMemoView() {
    // The font stays selected into the text area until the text area is gone.
    m_area.reset();
    if (m_handle != nullptr) {
        DeleteObject(m_handle);
    }
}

void TMemoView::ApplyFont(const TFont& font) {
    HFONT handle = win32::createFont(font);
    if (handle == nullptr) {
        throw std::bad_alloc();
    }
    // If the area throws, the new handle is deleted and the old handle and m_font stay, matching
    // what the area still shows.
    try {
        m_area->setFont(handle, win32::colorRef(font.Color));
    } catch (...) {
        DeleteObject(handle);
        throw;
    }
    if (m_handle != nullptr) {
        DeleteObject(m_handle);
    }
    m_handle = handle;
    m_font = font;
}

TMemo::TMemo(TForm* owner, const TMemoLayout& layout)
    : TComponent(owner),
      m_view(std::make_unique<TMemoView>(owner->View(), layout, InitialFont(*owner, layout))),
      m_control(m_view.get()), m_form(*owner), m_layout(layout) {}

TMemo::~TMemo() = default;
