#pragma once
// The font dialog component: a font of its own, and a modal dialog (the system's) in which the user changes
// it.

#include "ui/TFont.h"
#include "ui/TObject.h"

#include <string>

class TFontDialog : public TComponent {
public:
    // A dialog with the stored font; an owner, when given, destroys it with itself.
    explicit TFontDialog(TComponent* owner = nullptr);
    ~TFontDialog() override;

    // The dialog's own font: the one it opens on and the one OK writes back. Not shared with any control.
    TFont Font;

    // Shows the dialog modally for the whole program, opening on Font, on the monitor of the active window.
    // Answers true after OK, with Font holding the choice; false after Cancel, Esc or the close box, or when
    // no dialog can open, with Font unchanged. The dialog is gone when it returns.
    bool Execute();
};

// What the user left in the font dialog when closing it with OK.
struct TFontChoice {
    std::string Face;
    int Height = 0;   // pixels, as the dialog reports the chosen size
    int Weight = 400; // 100..900
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool HasScript = false; // the face lists a script, Charset is its character set
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clBlack;    // an RGB value
    bool ColorChosen = false;  // a choice was completed in the colour list
    bool ScriptChosen = false; // a choice was completed in the script list
};

// The weight above which a chosen style is bold.
constexpr int FontDialogRegularWeight = 400;

// Writes an OK'd choice into the dialog's font: face and height always; the character set when a script was
// chosen or the face is another than the opening one (sameFace tells, compared without regard to case in
// the user's locale); the style from weight, slant and effects; the colour only when one was chosen. Pitch
// stays.
void ApplyFontChoice(TFont& font, const TFontChoice& choice, bool sameFace);
