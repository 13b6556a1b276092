#include "ui/TMemo.h"

#include "ui/win32/TFormView.h"
#include "ui/win32/TMemoView.h"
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

} // namespace

TMemoView::TMemoView(TFormView& form, const TMemoLayout& layout, const TFont& font)
    : m_form(form), m_font(font) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    // With a horizontal scroll bar lines are never wrapped; without one they are not wrapped either.
    style |= ES_AUTOHSCROLL;
    if (layout.ScrollBars == TScrollStyle::ssBoth || layout.ScrollBars == TScrollStyle::ssVertical) {
        style |= WS_VSCROLL;
    }
    if (layout.ScrollBars == TScrollStyle::ssBoth || layout.ScrollBars == TScrollStyle::ssHorizontal) {
        style |= WS_HSCROLL;
    }
    if (!layout.HideSelection) {
        style |= ES_NOHIDESEL;
    }
    if (layout.ReadOnly) {
        style |= ES_READONLY;
    }
    const DWORD extendedStyle = layout.BorderStyle == TBorderStyle::bsSingle ? WS_EX_CLIENTEDGE : 0;
    m_edit = CreateWindowExW(extendedStyle, L"EDIT", L"", style, 0, 0, 0, 0, form.Handle(),
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(Win32Controls::memoId)),
                             win32::instance(), nullptr);
    if (m_edit == nullptr) {
        throw std::bad_alloc();
    }
    // No page is cut at the control's default limit of 30,000 characters.
    SendMessageW(m_edit, EM_SETLIMITTEXT, 0, 0);
    SetWindowLongPtrW(m_edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_editProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&editProcedure)));
    setFont(font);
    if (layout.Align == TAlign::alClient) {
        form.setClientControl(m_edit);
    }
}

TMemoView::~TMemoView() {
    if (m_edit != nullptr && IsWindow(m_edit)) {
        SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editProcedure));
        SetWindowLongPtrW(m_edit, GWLP_USERDATA, 0);
        DestroyWindow(m_edit);
    }
    if (m_handle != nullptr) {
        DeleteObject(m_handle);
    }
}

LRESULT CALLBACK TMemoView::editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<TMemoView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_KEYDOWN:
        // Tab moves the focus to the next control of the window (there is no other: it stays) and inserts
        // nothing.
        if (wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000) == 0) {
            HWND parent = GetParent(window);
            HWND next = GetNextDlgTabItem(parent, window, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
            if (next != nullptr && next != window) {
                SetFocus(next);
            }
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\t' && (GetKeyState(VK_CONTROL) & 0x8000) == 0) {
            return 0;
        }
        break;
    case WM_NCDESTROY: {
        const WNDPROC original = view->m_editProcedure;
        view->m_edit = nullptr;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcW(view->m_editProcedure, window, message, wParam, lParam);
}

std::string TMemoView::text() const {
    if (m_edit == nullptr || SendMessageW(m_edit, EM_GETMODIFY, 0, 0) == 0) {
        return std::string(m_page.data(), m_length);
    }
    // Edited: the control's text, its line ends as CR LF.
    return win32::narrow(win32::windowText(m_edit));
}

bool TMemoView::holds(std::string_view text) const {
    if (m_edit == nullptr || SendMessageW(m_edit, EM_GETMODIFY, 0, 0) == 0) {
        return std::string_view(m_page.data(), m_length) == text;
    }
    return this->text() == text;
}

void TMemoView::setText(PageBuffer page, std::size_t length) {
    if (m_edit == nullptr) {
        return;
    }
    const std::wstring shown = win32::editText(std::string_view(page.data(), length));
    if (SendMessageW(m_edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str())) == FALSE) {
        throw std::bad_alloc();
    }
    m_page = std::move(page);
    m_length = length;
    SendMessageW(m_edit, EM_SETMODIFY, FALSE, 0);
    SendMessageW(m_edit, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(m_edit, EM_SETSEL, 0, 0);
    SendMessageW(m_edit, EM_SCROLLCARET, 0, 0);
}

void TMemoView::setFont(const TFont& font) {
    HFONT handle = win32::createFont(font);
    if (handle == nullptr) {
        throw std::bad_alloc();
    }
    m_font = font;
    SendMessageW(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
    if (m_handle != nullptr) {
        DeleteObject(m_handle);
    }
    m_handle = handle;
    m_form.setTextColor(m_edit, font.Color);
}

TMemo::TMemo(TForm* owner, const TMemoLayout& layout)
    : TComponent(owner),
      m_view(std::make_unique<TMemoView>(owner->View(), layout,
                                         layout.ParentFont ? owner->Font() : owner->Fitted(layout.Font))) {}

TMemo::~TMemo() = default;

std::string TMemo::GetText() const {
    return m_view->text();
}

void TMemo::SetText(PageBuffer text) {
    const std::size_t length = beforeZero(text.view());
    if (m_view->holds(std::string_view(text.data(), length))) {
        return;
    }
    m_view->setText(std::move(text), length);
}

void TMemo::SetText(std::string_view text) {
    SetText(PageBuffer::copyOf(text.substr(0, beforeZero(text))));
}

const TFont& TMemo::Font() const {
    return m_view->font();
}

void TMemo::SetFont(const TFont& font) {
    m_view->setFont(font);
}
