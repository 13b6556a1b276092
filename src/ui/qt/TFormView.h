#pragma once
// The Qt window behind a form: a main window that places itself by the form's layout on its first showing,
// keeps the stored outer size once the window system has told its frame, keeps hints off the status bar and
// ends the message loop when it is the main form's and closes.

#include "ui/TForm.h"

#include <QMainWindow>
#include <QMargins>

class TFormView : public QMainWindow {
public:
    // The hidden window of form, with the layout's caption, border, colour, place and size.
    explicit TFormView(const TForm& form);

    // Shows the window and makes it the active one; the first showing places it by the layout's Position
    // rule.
    void showForm();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeFirstShowing();
    void fitOuterGeometry(const QMargins& frame);

    const TForm& m_form;
    bool m_shownBefore = false;
    bool m_outerSizePending = false;
};
