/*
 * Turns the font's units into the input dialog's pixel layout, placing prompt, edit and buttons in
 * rows from top to bottom, then sizing the client area below the buttons.
 */
#include "ui/InputQuery.h"

namespace {

// The dialog's measures are multiples of a quarter of x and an eighth of y, rounded to whole pixels.
struct DialogUnits {
    int x;
    int y;
    int across(int quarters) const { return MulDiv(quarters, x, 4); }
    int down(int eighths) const { return MulDiv(eighths, y, 8); }
};

} // namespace

int InputQueryPromptWidth(int x) {
    // With x at 7, across(164) is 164 * 7 / 4 = 287 pixels.
    return DialogUnits{x, 0}.across(164);
}

InputQueryGeometry InputQueryLayout(int x, int y, TSize promptText, int editHeight) {
    const DialogUnits units{x, y};
    InputQueryGeometry geometry;
    const int left = units.across(8);
    geometry.Prompt = {left, units.down(8), promptText.Width, promptText.Height};
    geometry.Edit = {left, geometry.Prompt.Top + geometry.Prompt.Height + 5, units.across(164), editHeight};
    const int buttonTop = geometry.Edit.Top + geometry.Edit.Height + 15;
    // With x at 7, across(38) is 38 * 7 / 4 = 66.5, which is rounded half away from zero to 67.
    geometry.Ok = {units.across(38), buttonTop, units.across(50), units.down(14)};
    geometry.Cancel = {units.across(92), buttonTop, units.across(50), units.down(14)};
    geometry.Client = {units.across(180), geometry.Cancel.Top + geometry.Cancel.Height + 13};
    return geometry;
}
