#pragma once
// The status bar: one simple panel across the whole width, in the system's status-bar font, with a size grip.
// It keeps its stored height unless that font needs more to show a line.

#include "ui/TForm.h"
#include "ui/TObject.h"

#include <memory>
#include <string>

class TStatusBarView;

struct TStatusBarLayout {
    TAlign Align = TAlign::alBottom;
    int Height = 19;
    std::string SimpleText;
    bool SizeGrip = true;
};

class TStatusBar : public TComponent {
public:
    // A status bar owned by the form, along its bottom edge at full width.
    TStatusBar(TForm* owner, const TStatusBarLayout& layout);
    ~TStatusBar() override;

    // The simple panel's text.
    std::string SimpleText() const;

    // The form was fitted to another resolution: the system's status-bar font at that resolution, and the
    // height it needs. Throws std::bad_alloc with the old font kept.
    void ScaleChanged(const TForm& form) override;

    // The platform's status bar control.
    TStatusBarView& View() const { return *m_view; }

private:
    std::unique_ptr<TStatusBarView> m_view;
};
