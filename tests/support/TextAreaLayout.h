#pragma once
// The main window's text area and window sizes, for tests of the text area on a form of its own.

#include "ui/TForm.h"
#include "ui/TMemo.h"

namespace testsupport {

// The text area as the main window has it: Courier New at height -13, both scroll bars, filling the form.
inline TMemoLayout textAreaLayout() {
    TMemoLayout layout;
    layout.Align = TAlign::alClient;
    layout.Font.Name = "Courier New";
    layout.Font.Height = -13;
    layout.Font.Charset = ANSI_CHARSET;
    layout.ParentFont = false;
    layout.ScrollBars = TScrollStyle::ssBoth;
    return layout;
}

// A form of the main window's outer size.
inline TFormLayout windowLayout() {
    TFormLayout layout;
    layout.Width = 504;
    layout.Height = 301;
    return layout;
}

} // namespace testsupport
