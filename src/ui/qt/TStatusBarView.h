#pragma once
// The Qt status bar behind a TStatusBar: one label across the whole width, in the system's font, at the
// stored height unless that font needs more to show a line.

#include "ui/TStatusBar.h"

#include <QStatusBar>

#include <string>

class QLabel;
class TFormView;

class TStatusBarView : public QStatusBar {
public:
    // A bar that is a child of window; alBottom makes it the window's status bar.
    TStatusBarView(TFormView& window, const TStatusBarLayout& layout);

    // The simple panel's text.
    std::string SimpleText() const;

private:
    void fitHeight();

    QLabel* m_simplePanel;
    int m_storedHeight;
};
