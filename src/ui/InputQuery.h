#pragma once
// The input dialog: a title, a prompt and a one-line edit, with OK and Cancel.

#include "ui/Geometry.h"

#include <string>

// The longest value the edit takes, in characters.
constexpr int InputQueryMaxLength = 255;

// Shows the dialog, modal for the whole program and centred on the screen, with value in the edit, focused
// and all selected. True: OK closed it and value holds the edit's text (possibly empty). False (Cancel, Esc,
// the close box, the program told to end): value is untouched. The dialog is gone when this returns.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// The dialog's controls within its client area. Its units come from its font: x is the width of the 52
// letters A to Z and a to z in one row divided by 52 (truncated), y the height of that row. The prompt's
// text measures promptText, as wrapped to at most InputQueryPromptWidth(x); the edit's natural one-line
// height is editHeight.
struct InputQueryGeometry {
    TSize Client;
    TRect Prompt;
    TRect Edit;
    TRect Ok;
    TRect Cancel;
};
InputQueryGeometry InputQueryLayout(int x, int y, TSize promptText, int editHeight);
// The widest the prompt may be before it wraps at word boundaries.
int InputQueryPromptWidth(int x);
