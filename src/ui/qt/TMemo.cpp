/*
 * Builds the Qt side of a memo: TMemo owns a TMemoView, which owns the QtTextArea in the form's
 * window and the font it draws in. The shared code reaches the area only through the TMemoControl
 * calls Core, Show and ApplyFont.
 */
#include "ui/TMemo.h"

#include "text/TextController.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMemoView.h"

TMemo::TMemo(TForm* owner, const TMemoLayout& layout)
    : TComponent(owner), m_view(std::make_unique<TMemoView>(*owner, layout)), m_control(m_view.get()),
      m_form(*owner), m_layout(layout) {}

TMemo::~TMemo() = default;

TMemoView::TMemoView(const TForm& owner, const TMemoLayout& layout)
    : m_area(std::make_unique<QtTextArea>(owner.View(), layout)) {
    ApplyFont(InitialFont(owner, layout));
}

TMemoView::~TMemoView() = default;

TextController& TMemoView::Core() {
    // The shared code sets pages through here.
    m_area->keepPrimarySelection();
    return m_area->core();
}

const TextController& TMemoView::Core() const {
    return m_area->core();
}

void TMemoView::Show(const TextChange& change) {
    m_area->showChange(change);
}

void TMemoView::ApplyFont(const TFont& font) {
    // The stored copy is what ControlFont returns afterwards.
    m_font.Assign(font);
    m_area->setTextFont(toQFont(m_font), toQColor(m_font.Color));
}
