#include "ui/TMainMenu.h"

#include "ui/TForm.h"
#include "ui/win32/TMainMenuView.h"
#include "ui/win32/Win32.h"
#include "ui/win32/Win32Controls.h"

TMainMenuView::TMainMenuView() : m_menu(CreateMenu()) {}

TMainMenuView::~TMainMenuView() {
    // A menu that a window still shows goes with the window; one that none shows is destroyed here.
    if (m_menu != nullptr && IsMenu(m_menu)) {
        DestroyMenu(m_menu);
    }
}

TMenuItem::TMenuItem(TMainMenu* owner, std::string caption, TNotifyEvent onClick)
    : TComponent(owner), OnClick(std::move(onClick)), m_caption(std::move(caption)),
      m_view(std::make_unique<TMenuItemView>(
          static_cast<UINT>(Win32Controls::firstMenuCommand) +
          static_cast<UINT>(owner != nullptr ? owner->Components().size() - 1 : 0))) {}

TMenuItem::~TMenuItem() = default;

TMainMenu::TMainMenu(TForm* owner) : TComponent(owner), m_view(std::make_unique<TMainMenuView>()) {}

TMainMenu::~TMainMenu() {
    // The items go first; the form's window, which shows the bar, may be gone already.
    DestroyComponents();
}

void TMainMenu::Add(TMenuItem* item) {
    m_items.push_back(item);
    AppendMenuW(m_view->Handle(), MF_STRING, item->View().Command(), win32::wide(item->Caption()).c_str());
    std::vector<std::string> captions;
    for (const TMenuItem* each : m_items) {
        captions.push_back(each->Caption());
    }
    const std::vector<char> keys = AccessKeys(captions);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const UINT command = m_items[i]->View().Command();
        ModifyMenuW(m_view->Handle(), command, MF_BYCOMMAND | MF_STRING, command,
                    win32::wide(MarkedCaption(m_items[i]->Caption(), keys[i])).c_str());
    }
}
