#pragma once
// The status bar: one simple panel across the whole width, in the system's status-bar font. It keeps its
// stored height unless that font needs more to show a line.

#include "ui/TForm.h"

#include <QStatusBar>

#include <string>

class QLabel;

struct TStatusBarLayout {
    TAlign Align = TAlign::alBottom;
    int Height = 19;
    std::string SimpleText;
    bool SizeGrip = true;
};

class TStatusBar : public QStatusBar {
public:
    // A status bar owned by the form (Qt parent ownership), along its bottom edge at full width.
    TStatusBar(TForm* owner, const TStatusBarLayout& layout);

    // The simple panel's text.
    std::string SimpleText() const;

private:
    void fitHeight();

    QLabel* m_simplePanel;
    int m_storedHeight;
};
