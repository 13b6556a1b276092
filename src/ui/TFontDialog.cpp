#include "ui/TFontDialog.h"

// Turns an OK'd dialog choice into the font's attributes, and replaces the style set as a whole.
void ApplyFontChoice(TFont& font, const TFontChoice& choice, bool sameFace) {
    const bool scriptMark = choice.ScriptChosen || !sameFace;
    font.Name = choice.Face;
    font.Height = choice.Height;
    if (scriptMark && choice.HasScript) {
        font.Charset = choice.Charset;
    }
    TFontStyles style;
    // A weight of 700 makes the font bold, while 400 or anything lower does not.
    if (choice.Weight > FontDialogRegularWeight) {
        style.insert(TFontStyle::fsBold);
    }
    if (choice.Italic) {
        style.insert(TFontStyle::fsItalic);
    }
    if (choice.Underline) {
        style.insert(TFontStyle::fsUnderline);
    }
    if (choice.StrikeOut) {
        style.insert(TFontStyle::fsStrikeOut);
    }
    font.Style = style;
    if (choice.ColorChosen) {
        font.Color = choice.Color;
    }
}
