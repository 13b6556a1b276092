#include "ui/TMemo.h"

#include "ui/win32/TFormView.h"
#include "ui/win32/TMemoView.h"
#include "ui/win32/TextArea.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32Controls.h"

#include <cstring>
#include <new>

namespace {

std::size_t beforeZero(std::string_view text) {
    const void* zero = std::memchr(text.data(), 0, text.size());
    return zero == nullptr ? text.size()
                           : static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
}

DWORD scrollBarsOf(TScrollStyle style) {
    switch (style) {
    case TScrollStyle::ssBoth:
        return WS_HSCROLL | WS_VSCROLL;
    case TScrollStyle::ssHorizontal:
        return WS_HSCROLL;
    case TScrollStyle::ssVertical:
        return WS_VSCROLL;
    case TScrollStyle::ssNone:
        break;
    }
    return 0;
}

} // namespace

TMemoView::TMemoView(TFormView& form, const TMemoLayout& layout, const TFont& font)
    : m_area(std::make_unique<TextArea>(
          form.Handle(), Win32Controls::memoId, scrollBarsOf(layout.ScrollBars), layout.HideSelection,
          layout.ReadOnly, layout.BorderStyle == TBorderStyle::bsSingle ? WS_EX_CLIENTEDGE : 0)) {
    setFont(font);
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

void TMemoView::setFont(const TFont& font) {
    HFONT handle = win32::createFont(font);
    if (handle == nullptr) {
        throw std::bad_alloc();
    }
    m_area->setFont(handle, win32::colorRef(font.Color));
    if (m_handle != nullptr) {
        DeleteObject(m_handle);
    }
    m_handle = handle;
    m_font = font;
}

TMemo::TMemo(TForm* owner, const TMemoLayout& layout)
    : TComponent(owner),
      m_view(std::make_unique<TMemoView>(owner->View(), layout,
                                         layout.ParentFont ? owner->Font() : owner->Fitted(layout.Font))) {}

TMemo::~TMemo() = default;

std::string TMemo::GetText() const {
    return m_view->area().text();
}

void TMemo::SetText(PageBuffer text) {
    const std::size_t length = beforeZero(text.view());
    if (m_view->area().holds(std::string_view(text.data(), length))) {
        return;
    }
    m_view->area().setText(std::move(text), length);
}

void TMemo::SetText(std::string_view text) {
    const std::size_t length = beforeZero(text);
    if (m_view->area().holds(text.substr(0, length))) {
        return;
    }
    m_view->area().setText(PageBuffer::copyOf(text.substr(0, length)), length);
}

const TFont& TMemo::Font() const {
    return m_view->font();
}

void TMemo::SetFont(const TFont& font) {
    m_view->setFont(font);
}
