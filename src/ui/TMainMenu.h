#pragma once
// The menu bar and its command items. Captions are stored without access-key marks; the bar gives each item
// its access key when it is built (the automatic rule below), and Alt with that key runs the item's command.

#include "ui/TObject.h"

#include <QAction>
#include <QMenuBar>

#include <string>
#include <vector>

class TForm;
class TMainMenu;

class TMenuItem : public QAction, public TObject {
public:
    // An item of the menu bar with its caption and handler; the bar owns it (Qt parent ownership).
    TMenuItem(TMainMenu* owner, std::string caption, TNotifyEvent onClick);

    // The caption as stored, without its access-key mark.
    const std::string& Caption() const { return m_caption; }

    // Runs when the item is chosen, with the item as sender, through the application's command dispatch.
    TNotifyEvent OnClick;

private:
    std::string m_caption;
};

class TMainMenu : public QMenuBar {
public:
    // An empty menu bar owned by the form; the form's SetMenu makes it the window's.
    explicit TMainMenu(TForm* owner);

    // Appends an item (left to right) and rebuilds the access keys of all items.
    void Add(TMenuItem* item);

    // The items, left to right.
    const std::vector<TMenuItem*>& Items() const { return m_items; }

private:
    std::vector<TMenuItem*> m_items;
};

// The automatic access keys: each caption in turn takes the first character that, in upper case, is a digit
// or a letter A to Z not taken by a caption before it. Returns the key (upper case) per caption, or 0.
std::vector<char> AccessKeys(const std::vector<std::string>& captions);
