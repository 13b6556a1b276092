/*
 * Picks menu access keys and marks them in captions. Item clicks go through the application's
 * dispatch, so a failing handler reaches the error box.
 */
#include "ui/TMainMenu.h"

#include "ui/TApplication.h"

#include <set>

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool canBeAccessKey(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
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
        // A caption with no free digit or letter still gets an entry, 0, so that the keys stay
        // aligned with the captions; for example, "File" then "Find" give F and I.
        keys.push_back(key);
    }
    return keys;
}

std::string MarkedCaption(const std::string& caption, char key) {
    std::string marked;
    // A key of 0 counts as already placed, so only the ampersands are doubled.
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
    return marked;
}

void TMenuItem::Click() {
    if (OnClick && Application != nullptr) {
        Application->Dispatch([this] { OnClick(this); });
    }
}
