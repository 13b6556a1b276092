#pragma once
// A top-level window built from a stored layout: caption, outer size, first-showing rule, border, colour and
// the window font that is the yardstick when the layout is fitted to another screen resolution.

#include "ui/TFont.h"

#include <QMainWindow>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>

class TMainMenu;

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

class TForm : public QMainWindow {
public:
    // Builds the hidden window from the layout, fitted to the primary screen's logical resolution.
    explicit TForm(const TFormLayout& layout);

    // The window font after fitting; no control shows it.
    const TFont& Font() const { return m_font; }
    // A control's font fitted the way the layout is fitted (unchanged at the stored resolution).
    TFont Fitted(const TFont& font) const;

    // Makes the menu bar the window's.
    void SetMenu(TMainMenu* menu);

    // Shows the window; the first showing places it by the layout's Position rule.
    void Show();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeFirstShowing();
    void fitOuterGeometry(const QMargins& frame);

    TFormLayout m_layout;
    TFont m_font;
    int m_fitNumerator = 1;
    int m_fitDenominator = 1;
    bool m_shownBefore = false;
    bool m_outerSizePending = false;
};

// Where a window of the given outer size goes when it is centred on a screen: half the free room on each
// axis, rounded down, and never above or left of the screen's top-left corner.
QPoint CentredOnScreen(const QRect& screen, const QSize& outerSize);

// The outer size of a top-level window, its frame included as far as the window system has told it yet.
QSize OuterSize(QWidget& window);

// Hands the window system, at once, every window hidden or destroyed so far and a fresh picture of each
// visible window, so that the screen is up to date before a call that holds the thread. Handles no message
// and so no user input: what the user does meanwhile waits for the message loop.
void RepaintNow();

// a * b / c rounded to the nearest whole number, a half away from zero (the scaling arithmetic of layouts).
int MulDiv(int a, int b, int c);
