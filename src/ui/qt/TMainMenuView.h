#pragma once
// The Qt menu bar behind a TMainMenu, and the entry behind each of its items.

#include "ui/TMainMenu.h"

#include <QAction>
#include <QMenuBar>

class QWidget;

class TMainMenuView : public QMenuBar {
public:
    // A bar that is a child of window; the form's SetMenu puts it in place.
    explicit TMainMenuView(QWidget* window);
};

class TMenuItemView : public QAction {
public:
    // The entry of item on bar (null: on none yet). Choosing it lets the bar release the entry, then runs
    // the item's Click.
    TMenuItemView(TMenuItem& item, TMainMenuView* bar);

private:
    TMenuItem& m_item;
};
