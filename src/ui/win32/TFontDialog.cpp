#include "ui/TFontDialog.h"

#include "ui/win32/Win32.h"

#include <dlgs.h>

namespace {

struct DialogState {
    HWND active;
    bool colorChosen = false;
    bool scriptChosen = false;
};

UINT_PTR CALLBACK hookProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* settings = reinterpret_cast<const CHOOSEFONTW*>(lParam);
        auto* state = reinterpret_cast<DialogState*>(settings->lCustData);
        SetWindowLongPtrW(dialog, DWLP_USER, static_cast<LONG_PTR>(settings->lCustData));
        // Onto the monitor that shows the active form, its size kept.
        const TRect monitor =
            state->active != nullptr ? win32::monitorOf(state->active) : win32::primaryScreen();
        const TRect outer = win32::windowRect(dialog);
        const TPoint at = dialogPosition(monitor, {outer.Width, outer.Height});
        SetWindowPos(dialog, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_COMMAND:
        // A choice completed in the colour or the script list, whether or not it changed the value.
        if (HIWORD(wParam) == CBN_SELENDOK) {
            auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (state != nullptr && LOWORD(wParam) == cmb4) {
                state->colorChosen = true;
            } else if (state != nullptr && LOWORD(wParam) == cmb5) {
                state->scriptChosen = true;
            }
        }
        break;
    default:
        break;
    }
    return FALSE;
}

bool sameFace(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                          b.c_str(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

} // namespace

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    const std::wstring openingFace = win32::wide(Font.Name);
    LOGFONTW description = win32::logFont(Font);

    DialogState state{GetActiveWindow()};
    CHOOSEFONTW settings{};
    settings.lStructSize = sizeof settings;
    settings.hwndOwner = state.active;
    settings.lpLogFont = &description;
    settings.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK;
    // The dialog takes a COLORREF: a system colour goes in as the RGB it stands for now, or the colour list
    // would select nothing and the Sample be drawn in whatever the code reads as.
    settings.rgbColors = win32::colorRef(Font.Color);
    settings.lpfnHook = hookProcedure;
    settings.lCustData = reinterpret_cast<LPARAM>(&state);
    BOOL chosen = FALSE;
    {
        win32::ProgramModality modality(state.active);
        chosen = ChooseFontW(&settings);
    }
    if (chosen == FALSE) {
        return false;
    }
    TFontChoice choice;
    choice.Face = win32::narrow(description.lfFaceName);
    choice.Height = description.lfHeight;
    choice.Weight = static_cast<int>(description.lfWeight);
    choice.Italic = description.lfItalic != 0;
    choice.Underline = description.lfUnderline != 0;
    choice.StrikeOut = description.lfStrikeOut != 0;
    choice.HasScript = true;
    choice.Charset = description.lfCharSet;
    choice.Color = static_cast<TColor>(settings.rgbColors & 0x00FFFFFFu);
    choice.ColorChosen = state.colorChosen;
    choice.ScriptChosen = state.scriptChosen;
    ApplyFontChoice(Font, choice, sameFace(openingFace, description.lfFaceName));
    return true;
}
