/*
 * Scales form fonts between resolutions. FitLayout computes the window font and the ratio for
 * control fonts, refitWith stores them and notifies each owned component, and Fitted and
 * AtCurrentResolution apply them to a control's font.
 */
#include "ui/TForm.h"

TFormFitting FitLayout(const TFormLayout& layout, int pixelsPerInch,
                       const std::function<int(const TFont&)>& heightOfZero) {
    TFormFitting fitting{.Font = layout.Font};
    // A resolution or TextHeight of zero or less leaves the ratio at 1/1, so nothing is scaled or
    // divided by zero.
    if (pixelsPerInch != layout.PixelsPerInch && pixelsPerInch > 0 && layout.PixelsPerInch > 0 &&
        layout.TextHeight > 0) {
        // Going from 96 to 144 with a height of -11, MulDiv gives -16.5, which is rounded away
        // from zero to -17.
        fitting.Font.Height = MulDiv(fitting.Font.Height, pixelsPerInch, layout.PixelsPerInch);
        fitting.Numerator = heightOfZero(fitting.Font);
        fitting.Denominator = layout.TextHeight;
    }
    return fitting;
}

TFont TForm::AtCurrentResolution(const TFont& font) const {
    TFont result = font;
    if (m_pixelsPerInch != m_creationPixelsPerInch && m_pixelsPerInch > 0 && m_creationPixelsPerInch > 0) {
        result.Height = MulDiv(font.Height, m_pixelsPerInch, m_creationPixelsPerInch);
    }
    return result;
}

void TForm::refitWith(int pixelsPerInch, const std::function<int(const TFont&)>& heightOfZero) {
    if (pixelsPerInch <= 0 || pixelsPerInch == m_pixelsPerInch) {
        return;
    }
    m_fitting = FitLayout(m_layout, pixelsPerInch, heightOfZero);
    m_pixelsPerInch = pixelsPerInch;
    for (TComponent* component : Components()) {
        component->ScaleChanged(*this);
    }
}

TFont TForm::Fitted(const TFont& font) const {
    TFont result = font;
    if (m_fitting.Numerator != m_fitting.Denominator) {
        result.Height = MulDiv(font.Height, m_fitting.Numerator, m_fitting.Denominator);
    }
    return result;
}
