#include "ui/TMainMenu.h"

#include "ui/TApplication.h"
#include "ui/TForm.h"

#include <set>

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool canBeAccessKey(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// The caption in Qt's notation: "&" before the access key, literal ampersands doubled.
QString markedCaption(const std::string& caption, char key) {
    std::string marked;
    bool placed = key == 0;
    for (char c : caption) {
        if (c == '&') {
            marked += "&&";
            continue;
        }
        if (!placed && upper(c) == key) {
            marked += '&';
            placed = true;
        }
        marked += c;
    }
    return QString::fromStdString(marked);
}

} // namespace

std::vector<char> AccessKeys(const std::vector<std::string>& captions) {
    std::vector<char> keys;
    std::set<char> taken;
    for (const std::string& caption : captions) {
        char key = 0;
        for (char c : caption) {
            const char candidate = upper(c);
            if (canBeAccessKey(candidate) && !taken.contains(candidate)) {
                key = candidate;
                taken.insert(candidate);
                break;
            }
        }
        keys.push_back(key);
    }
    return keys;
}

TMenuItem::TMenuItem(TMainMenu* owner, std::string caption, TNotifyEvent onClick)
    : QAction(owner), OnClick(std::move(onClick)), m_caption(std::move(caption)) {
    setText(QString::fromStdString(m_caption));
    connect(this, &QAction::triggered, this, [this] {
        if (!OnClick) {
            return;
        }
        // The bar lets go of the item before its command opens a dialog or holds the thread, as a native
        // menu bar does, rather than once the command is over.
        if (auto* bar = qobject_cast<QMenuBar*>(parent()); bar != nullptr && bar->activeAction() == this) {
            bar->setActiveAction(nullptr);
            bar->repaint();
        }
        if (Application != nullptr) {
            Application->Dispatch([this] { OnClick(this); });
        }
    });
}

TMainMenu::TMainMenu(TForm* owner) : QMenuBar(owner) {}

void TMainMenu::Add(TMenuItem* item) {
    m_items.push_back(item);
    addAction(item);
    std::vector<std::string> captions;
    for (const TMenuItem* each : m_items) {
        captions.push_back(each->Caption());
    }
    const std::vector<char> keys = AccessKeys(captions);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setText(markedCaption(m_items[i]->Caption(), keys[i]));
    }
}
