#include "ui/TForm.h"

TFormFitting FitLayout(const TFormLayout& layout, int pixelsPerInch,
                       const std::function<int(const TFont&)>& heightOfZero) {
    TFormFitting fitting{.Font = layout.Font};
    if (pixelsPerInch != layout.PixelsPerInch && pixelsPerInch > 0 && layout.PixelsPerInch > 0 &&
        layout.TextHeight > 0) {
        fitting.Font.Height = MulDiv(fitting.Font.Height, pixelsPerInch, layout.PixelsPerInch);
        fitting.Numerator = heightOfZero(fitting.Font);
        fitting.Denominator = layout.TextHeight;
    }
    return fitting;
}

TFont TForm::Fitted(const TFont& font) const {
    TFont result = font;
    if (m_fitting.Numerator != m_fitting.Denominator) {
        result.Height = MulDiv(font.Height, m_fitting.Numerator, m_fitting.Denominator);
    }
    return result;
}
