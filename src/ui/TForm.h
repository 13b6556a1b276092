#pragma once
// A top-level window built from a stored layout: caption, outer size, first-showing rule, border, colour and
// the window font that is the yardstick when the layout is fitted to another screen resolution.

#include "ui/Geometry.h"
#include "ui/TFont.h"
#include "ui/TObject.h"

#include <functional>
#include <memory>
#include <string>

class TMainMenu;
class TFormView;

enum class TPosition { poDesigned, poScreenCenter };
enum class TFormBorderStyle { bsSizeable, bsDialog };
enum class TAlign { alNone, alBottom, alClient };

// The stored measures are pixels at PixelsPerInch; TextHeight is the height of "0" in Font at that
// resolution.
struct TFormLayout {
    std::string Caption;
    int Left = 0;
    int Top = 0;
    int Width = 0; // outer size: frame, title bar and menu bar included
    int Height = 0;
    TPosition Position = TPosition::poDesigned;
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TColor Color = clBtnFace;
    TFont Font;
    int PixelsPerInch = 96;
    int TextHeight = 13;
};

// A layout fitted to a screen: the window font, and the ratio that scales the controls' fonts.
struct TFormFitting {
    TFont Font;
    int Numerator = 1;
    int Denominator = 1;
};

// On a screen of pixelsPerInch other than the layout's, the window font's height follows the resolution and
// the controls' fonts follow the height of "0" in that font (heightOfZero measures it) against TextHeight.
// At the layout's own resolution nothing changes.
TFormFitting FitLayout(const TFormLayout& layout, int pixelsPerInch,
                       const std::function<int(const TFont&)>& heightOfZero);

class TForm : public TComponent {
public:
    // Builds the hidden window from the layout, fitted to the primary screen's logical resolution.
    explicit TForm(const TFormLayout& layout);
    // Destroys the components it owns, then the window.
    ~TForm() override;

    const TFormLayout& Layout() const { return m_layout; }
    // The window font after fitting; no control shows it.
    const TFont& Font() const { return m_fitting.Font; }
    // A control's font fitted the way the layout is fitted (unchanged at the stored resolution).
    TFont Fitted(const TFont& font) const;

    // The resolution the layout is fitted for now.
    int PixelsPerInch() const { return m_pixelsPerInch; }
    // A font measured at the system's resolution when the form was made (as the font dialog measures the
    // fonts that commands hand around), at the resolution fitted for now: its size in points kept.
    TFont AtCurrentResolution(const TFont& font) const;

    // Fits the layout again, for another resolution (the window went to a monitor of another scale, or the
    // scale changed), by the rule it was first fitted by; then each component it owns follows
    // (ScaleChanged). The outer size stays. Lets a control's failure to take its new font through.
    void Refit(int pixelsPerInch);

    // Makes the menu bar the window's.
    void SetMenu(TMainMenu* menu);

    // Shows the window; the first showing places it by the layout's Position rule.
    void Show();

    // The platform's window behind the form.
    TFormView& View() const { return *m_view; }

private:
    void refitWith(int pixelsPerInch, const std::function<int(const TFont&)>& heightOfZero);

    TFormLayout m_layout;
    int m_creationPixelsPerInch;
    int m_pixelsPerInch;
    TFormFitting m_fitting;
    std::unique_ptr<TFormView> m_view;
};
