#pragma once
// The input dialog: a title, a prompt and a one-line edit, with OK and Cancel.

#include <string>

// The longest value the edit takes, in characters.
constexpr int InputQueryMaxLength = 255;

// Shows the dialog, modal for the whole program and centred on the screen, with value in the edit, focused
// and all selected. True: OK closed it and value holds the edit's text (possibly empty). False (Cancel, Esc,
// the close box, the program told to end): value is untouched. The dialog is gone when this returns.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
