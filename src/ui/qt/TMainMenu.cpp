#include "ui/TMainMenu.h"

#include "ui/TForm.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"

TMainMenuView::TMainMenuView(QWidget* window) : QMenuBar(window) {}

TMenuItemView::TMenuItemView(TMenuItem& item, TMainMenuView* bar) : QAction(bar), m_item(item) {
    connect(this, &QAction::triggered, this, [this] {
        if (!m_item.OnClick) {
            return;
        }
        // The bar lets go of the item before its command opens a dialog or holds the thread, as a native
        // menu bar does, rather than once the command is over.
        if (auto* bar = qobject_cast<QMenuBar*>(parent()); bar != nullptr && bar->activeAction() == this) {
            bar->setActiveAction(nullptr);
            bar->repaint();
        }
        m_item.Click();
    });
}

TMenuItem::TMenuItem(TMainMenu* owner, std::string caption, TNotifyEvent onClick)
    : TComponent(owner), OnClick(std::move(onClick)), m_caption(std::move(caption)),
      m_view(std::make_unique<TMenuItemView>(*this, owner != nullptr ? &owner->View() : nullptr)) {
    m_view->setText(QString::fromStdString(m_caption));
}

TMenuItem::~TMenuItem() = default;

TMainMenu::TMainMenu(TForm* owner)
    : TComponent(owner), m_view(std::make_unique<TMainMenuView>(&owner->View())) {}

TMainMenu::~TMainMenu() {
    // The items' entries are children of the bar: they go first, each by its own item.
    DestroyComponents();
}

void TMainMenu::Add(TMenuItem* item) {
    m_items.push_back(item);
    m_view->addAction(&item->View());
    std::vector<std::string> captions;
    for (const TMenuItem* each : m_items) {
        captions.push_back(each->Caption());
    }
    const std::vector<char> keys = AccessKeys(captions);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->View().setText(QString::fromStdString(MarkedCaption(m_items[i]->Caption(), keys[i])));
    }
}
