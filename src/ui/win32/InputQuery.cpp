#include "ui/InputQuery.h"

#include "ui/win32/Win32.h"
#include "ui/win32/Win32Controls.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The dialog's font: the default font of a new window.
constexpr const wchar_t* dialogFace = L"MS Sans Serif";
constexpr WORD dialogPoints = 8;

// A dialog template in memory: the header and its items, each item on a DWORD boundary.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, const std::wstring& title, WORD items) {
        DLGTEMPLATE header{};
        header.style = style;
        header.cdit = items;
        append(&header, sizeof header);
        word(0); // no menu
        word(0); // the standard dialog class
        string(title);
        word(dialogPoints);
        string(dialogFace);
    }

    // A control of one of the predefined classes (0x0080 button, 0x0081 edit, 0x0082 static).
    void item(WORD predefinedClass, WORD id, DWORD style, const std::wstring& text) {
        align();
        DLGITEMTEMPLATE entry{};
        entry.style = style | WS_CHILD | WS_VISIBLE;
        entry.cx = 10;
        entry.cy = 10;
        entry.id = id;
        append(&entry, sizeof entry);
        word(0xFFFF);
        word(predefinedClass);
        string(text);
        word(0); // no creation data
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void append(const void* data, std::size_t bytes) {
        const auto* words = static_cast<const WORD*>(data);
        m_words.insert(m_words.end(), words, words + bytes / sizeof(WORD));
    }
    void word(WORD value) { m_words.push_back(value); }
    void string(const std::wstring& text) {
        for (wchar_t c : text) {
            word(static_cast<WORD>(c));
        }
        word(0);
    }
    void align() {
        if (m_words.size() % 2 != 0) {
            word(0);
        }
    }

    std::vector<WORD> m_words;
};

struct DialogState {
    std::wstring prompt;
    std::wstring value;
    HWND active;
    std::optional<std::wstring> entered;
};

void place(HWND dialog, int id, const TRect& rect) {
    MoveWindow(GetDlgItem(dialog, id), rect.Left, rect.Top, rect.Width, rect.Height, FALSE);
}

void layOut(HWND dialog, const DialogState& state) {
    HDC context = GetDC(dialog);
    HGDIOBJ previous = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    constexpr std::wstring_view alphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE row{};
    GetTextExtentPoint32W(context, alphabet.data(), static_cast<int>(alphabet.size()), &row);
    const int x = row.cx / 52;
    const int y = row.cy;
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    // The prompt on one line when it fits, wrapped at word boundaries otherwise.
    RECT prompt{0, 0, 0, 0};
    DrawTextW(context, state.prompt.c_str(), static_cast<int>(state.prompt.size()), &prompt,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int widest = InputQueryPromptWidth(x);
    if (prompt.right > widest) {
        prompt = {0, 0, widest, 0};
        DrawTextW(context, state.prompt.c_str(), static_cast<int>(state.prompt.size()), &prompt,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    SelectObject(context, previous);
    ReleaseDC(dialog, context);
    // A one-line edit with a sunken edge: its font's line and a margin of the edge's width above and below,
    // at the resolution of the monitor the dialog opens on.
    const int editHeight =
        metrics.tmHeight + 4 * win32::systemMetric(SM_CYEDGE, win32::pixelsPerInchOf(dialog));
    const InputQueryGeometry geometry =
        InputQueryLayout(x, y, {prompt.right - prompt.left, prompt.bottom - prompt.top}, editHeight);
    place(dialog, Win32Controls::inputPromptId, geometry.Prompt);
    place(dialog, Win32Controls::inputEditId, geometry.Edit);
    place(dialog, IDOK, geometry.Ok);
    place(dialog, IDCANCEL, geometry.Cancel);

    // The frame and the title bar as the dialog has them, at its monitor's resolution.
    RECT client{};
    GetClientRect(dialog, &client);
    const TRect outer = win32::windowRect(dialog);
    const TSize size{geometry.Client.Width + outer.Width - client.right,
                     geometry.Client.Height + outer.Height - client.bottom};
    // Centred on the primary screen, or on the active window's monitor when that is another one.
    TRect screen = win32::primaryScreen();
    if (state.active != nullptr && MonitorFromWindow(state.active, MONITOR_DEFAULTTOPRIMARY) !=
                                       MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY)) {
        screen = win32::monitorOf(state.active);
    }
    const TPoint at = CentredOnScreen(screen, size);
    SetWindowPos(dialog, nullptr, at.X, at.Y, size.Width, size.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* state = reinterpret_cast<DialogState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        HWND edit = GetDlgItem(dialog, Win32Controls::inputEditId);
        SendMessageW(edit, EM_LIMITTEXT, InputQueryMaxLength, 0);
        SetWindowTextW(edit, state->value.c_str());
        layOut(dialog, *state);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return FALSE; // the focus is set
    }
    case WM_COMMAND: {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        switch (LOWORD(wParam)) {
        case IDOK:
            state->entered = win32::windowText(GetDlgItem(dialog, Win32Controls::inputEditId));
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

} // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    DialogState state{win32::wide(prompt), win32::wide(value), GetActiveWindow(), std::nullopt};
    DialogTemplate dialog(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                          win32::wide(caption), 4);
    dialog.item(0x0082, Win32Controls::inputPromptId, SS_LEFT | SS_NOPREFIX, state.prompt);
    dialog.item(0x0081, Win32Controls::inputEditId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, L"");
    dialog.item(0x0080, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, L"OK");
    dialog.item(0x0080, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, L"Cancel");
    {
        win32::ProgramModality modality(state.active);
        DialogBoxIndirectParamW(win32::instance(), dialog.get(), state.active, dialogProcedure,
                                reinterpret_cast<LPARAM>(&state));
    }
    // The caller may hold the thread next (a fetch does): what the dialog covered is drawn again now.
    win32::repaintNow();
    if (!state.entered) {
        return false;
    }
    value = win32::narrow(*state.entered);
    return true;
}
