#include "ui/TForm.h"

#include "ui/TApplication.h"
#include "ui/TMainMenu.h"
#include "ui/win32/TFormView.h"
#include "ui/win32/TMainMenuView.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32Controls.h"

#include <algorithm>
#include <stdexcept>

namespace {

int heightOfZero(const TFont& font) {
    HDC screen = GetDC(nullptr);
    HFONT handle = win32::createFont(font);
    HGDIOBJ previous = SelectObject(screen, handle);
    SIZE size{};
    GetTextExtentPoint32W(screen, L"0", 1, &size);
    SelectObject(screen, previous);
    DeleteObject(handle);
    ReleaseDC(nullptr, screen);
    return size.cy;
}

void registerFormClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = win32::instance();
        windowClass.hIcon = LoadIconW(win32::instance(), L"MAINICON");
        windowClass.hIconSm =
            static_cast<HICON>(LoadImageW(win32::instance(), L"MAINICON", IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = Win32Controls::formClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

// The first state of the main window: the show request the program was started with, where it asks for
// maximised or for minimised without activation; normal otherwise.
int firstShowState() {
    STARTUPINFOW startUp{};
    startUp.cb = sizeof startUp;
    GetStartupInfoW(&startUp);
    if ((startUp.dwFlags & STARTF_USESHOWWINDOW) != 0) {
        if (startUp.wShowWindow == SW_SHOWMAXIMIZED || startUp.wShowWindow == SW_SHOWMINNOACTIVE) {
            return startUp.wShowWindow;
        }
    }
    return SW_SHOWNORMAL;
}

} // namespace

TFormView::TFormView(TForm& form, const TFormLayout& layout) : m_form(form), m_layout(layout) {
    registerFormClass();
    const DWORD style = layout.BorderStyle == TFormBorderStyle::bsDialog
                            ? WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN
                            : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD extendedStyle = layout.BorderStyle == TFormBorderStyle::bsDialog ? WS_EX_DLGMODALFRAME : 0;
    m_window = CreateWindowExW(extendedStyle, Win32Controls::formClass, win32::wide(layout.Caption).c_str(),
                               style, layout.Left, layout.Top, layout.Width, layout.Height, nullptr, nullptr,
                               win32::instance(), nullptr);
    if (m_window == nullptr) {
        throw std::runtime_error("The window could not be created.");
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProcedure));
}

TFormView::~TFormView() {
    if (m_window != nullptr) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void TFormView::setMenu(TMainMenu* menu) {
    m_menu = menu;
    ::SetMenu(m_window, menu != nullptr ? menu->View().Handle() : nullptr);
    DrawMenuBar(m_window);
    // The outer size stays as stored; the menu bar takes its room from the client area.
    SetWindowPos(m_window, nullptr, 0, 0, m_layout.Width, m_layout.Height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

void TFormView::show() {
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (m_layout.Position == TPosition::poScreenCenter) {
            const TRect outer = win32::windowRect(m_window);
            const TPoint place = CentredOnScreen(win32::primaryScreen(), {outer.Width, outer.Height});
            SetWindowPos(m_window, nullptr, place.X, place.Y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        ShowWindow(m_window, firstShowState());
    } else {
        ShowWindow(m_window, IsIconic(m_window) ? SW_RESTORE : SW_SHOW);
    }
    UpdateWindow(m_window);
    if (!IsIconic(m_window)) {
        SetForegroundWindow(m_window);
    }
}

void TFormView::layOut() {
    if (m_window == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(m_window, &client);
    int bottom = client.bottom;
    if (m_bottom != nullptr) {
        // Along the bottom edge at full width, its own height kept.
        const int height = win32::windowRect(m_bottom).Height;
        bottom -= height;
        MoveWindow(m_bottom, 0, bottom, client.right, height, TRUE);
    }
    if (m_client != nullptr) {
        MoveWindow(m_client, 0, 0, client.right, std::max(0, bottom), TRUE);
    }
}

LRESULT CALLBACK TFormView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<TFormView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return view->handle(message, wParam, lParam);
    } catch (...) {
        // No failure crosses the window system.
        if (Application != nullptr) {
            Application->HandleException();
        }
        return 0;
    }
}

LRESULT TFormView::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        layOut();
        return 0;
    case WM_ACTIVATE:
        // Each activation gives the focus to the first control in tab order.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 && m_client != nullptr) {
            SetFocus(m_client);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (m_client != nullptr) {
            SetFocus(m_client);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (lParam == 0 && HIWORD(wParam) == 0 && m_menu != nullptr) {
            for (TMenuItem* item : m_menu->Items()) {
                if (item->View().Command() == LOWORD(wParam)) {
                    item->Click();
                    return 0;
                }
            }
        }
        break;
    case WM_GETDPISCALEDSIZE: {
        // Asked before a change of resolution what outer size the window wants then: the one it has, so
        // that the rectangle the system suggests next is of that size.
        auto* size = reinterpret_cast<SIZE*>(lParam);
        if (size == nullptr) {
            break;
        }
        const TRect outer = win32::windowRect(m_window);
        *size = {outer.Width, outer.Height};
        return TRUE;
    }
    case WM_DPICHANGED: {
        // The window went to a monitor of another resolution, or the monitor's scale changed: the fonts are
        // fitted again as at the start, and the window keeps its outer size (the system scales the frame and
        // the menu bar within it); of the rectangle the system suggests it takes the place, which keeps it
        // under the mouse while it is dragged across.
        const int pixelsPerInch = HIWORD(wParam);
        if (pixelsPerInch == 0) {
            break;
        }
        m_form.Refit(pixelsPerInch);
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            suggested != nullptr && !IsZoomed(m_window) && !IsIconic(m_window)) {
            SetWindowPos(m_window, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        DrawMenuBar(m_window);
        layOut();
        return 0;
    }
    case WM_QUERYENDSESSION:
        // Logging off or shutting down ends the program without a question.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(m_window);
        return 0;
    case WM_DESTROY:
        if (Application != nullptr && Application->MainForm() == &m_form) {
            PostQuitMessage(0);
        }
        break;
    case WM_NCDESTROY: {
        HWND window = m_window;
        m_window = nullptr;
        m_client = nullptr;
        m_bottom = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

TForm::TForm(const TFormLayout& layout)
    : TComponent(nullptr), m_layout(layout), m_creationPixelsPerInch(win32::systemPixelsPerInch()),
      m_pixelsPerInch(m_creationPixelsPerInch), m_fitting(FitLayout(layout, m_pixelsPerInch, heightOfZero)),
      m_view(std::make_unique<TFormView>(*this, layout)) {
    // The scale of the monitor the window opens on may have changed since the user logged on, which the
    // system's resolution still tells; no control is there yet to follow.
    refitWith(win32::pixelsPerInchOf(m_view->Handle()), heightOfZero);
}

void TForm::Refit(int pixelsPerInch) {
    refitWith(pixelsPerInch, heightOfZero);
}

TForm::~TForm() {
    // The controls go before the window that holds them.
    DestroyComponents();
    m_view.reset();
}

void TForm::SetMenu(TMainMenu* menu) {
    m_view->setMenu(menu);
}

void TForm::Show() {
    m_view->show();
}
