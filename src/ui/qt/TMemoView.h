#pragma once
// The Qt half of a TMemo: the text area control (QtTextArea) and the font it draws in, driven by the shared
// code through TMemoControl.

#include "ui/TFont.h"
#include "ui/TForm.h"
#include "ui/TMemo.h"

#include <memory>

class QtTextArea;

class TMemoView final : public TMemoControl {
public:
    // A text area that is a child of the form's window; alClient makes it fill the window's client area.
    // Lines are never wrapped: a long line runs on to the right (WordWrap without a horizontal scroll bar is
    // not offered).
    TMemoView(const TForm& owner, const TMemoLayout& layout);
    ~TMemoView();
    TMemoView(const TMemoView&) = delete;
    TMemoView& operator=(const TMemoView&) = delete;

    // The control.
    QtTextArea& area() const { return *m_area; }

    // TMemoControl
    TextController& Core() override;
    const TextController& Core() const override;
    void Show(const TextChange& change) override;
    const TFont& ControlFont() const override { return m_font; }
    void ApplyFont(const TFont& font) override;

private:
    std::unique_ptr<QtTextArea> m_area;
    TFont m_font;
};
