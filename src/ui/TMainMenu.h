#pragma once
// The menu bar and its command items. Captions are stored without access-key marks; the bar gives each item
// its access key when it is built (the automatic rule below), and Alt with that key runs the item's command.

#include "ui/TObject.h"

#include <memory>
#include <string>
#include <vector>

class TForm;
class TMainMenu;
class TMenuItemView;
class TMainMenuView;

class TMenuItem : public TComponent {
public:
    // An item of the menu bar with its caption and handler; the bar owns it.
    TMenuItem(TMainMenu* owner, std::string caption, TNotifyEvent onClick);
    ~TMenuItem() override;

    // The caption as stored, without its access-key mark.
    const std::string& Caption() const { return m_caption; }

    // Runs when the item is chosen, with the item as sender, through the application's command dispatch.
    TNotifyEvent OnClick;

    // What choosing the item does: OnClick (when set) with the item as sender, through the application's
    // command dispatch, so that a failure goes to the default error box.
    void Click();

    // The platform's menu entry behind the item.
    TMenuItemView& View() const { return *m_view; }

private:
    std::string m_caption;
    std::unique_ptr<TMenuItemView> m_view;
};

class TMainMenu : public TComponent {
public:
    // An empty menu bar owned by the form; the form's SetMenu makes it the window's.
    explicit TMainMenu(TForm* owner);
    ~TMainMenu() override;

    // Appends an item (left to right) and rebuilds the access keys of all items.
    void Add(TMenuItem* item);

    // The items, left to right.
    const std::vector<TMenuItem*>& Items() const { return m_items; }

    // The platform's menu bar.
    TMainMenuView& View() const { return *m_view; }

private:
    std::vector<TMenuItem*> m_items;
    std::unique_ptr<TMainMenuView> m_view;
};

// The automatic access keys: each caption in turn takes the first character that, in upper case, is a digit
// or a letter A to Z not taken by a caption before it. Returns the key (upper case) per caption, or 0.
std::vector<char> AccessKeys(const std::vector<std::string>& captions);

// The caption as a menu shows it: "&" before the first occurrence of the access key (either case), each
// literal "&" doubled. A key of 0 marks nothing.
std::string MarkedCaption(const std::string& caption, char key);
