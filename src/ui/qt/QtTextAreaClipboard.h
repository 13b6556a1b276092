#pragma once
// The text area's clipboard and the X primary selection.

#include "text/TextCommand.h"

#include <QClipboard>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <string_view>

class QtTextArea;
class SelectionOffer;

// A selection larger than this is not offered as the primary selection the moment it is made, nor given to
// an input method. Copy still takes any size.
constexpr std::size_t primarySelectionLimit = std::size_t(4) << 20;

// The text area's selection as the primary selection, where the system has one. Making a selection offers
// it at once, but its text is made only when a program asks for it: a selection that grows a character at a
// time costs nothing for its size. The text offered is the text that was selected, also after an edit.
class PrimarySelection {
public:
    explicit PrimarySelection(QtTextArea& area) : m_area(area) {}
    PrimarySelection(const PrimarySelection&) = delete;
    PrimarySelection& operator=(const PrimarySelection&) = delete;

    // Offers the area's selection, unless there is none or it passes primarySelectionLimit.
    void offer();
    // Makes the text of the selection offered last while the area still holds it: before an edit, a new page
    // or the area's end.
    void keepText();

private:
    QtTextArea& m_area;
    QPointer<SelectionOffer> m_offered; // the system's primary selection owns it
};

// Whether command may change the text, so that the primary selection's text is kept before it runs. Moves
// and Copy never do.
bool mayChangeText(TextCommand command);

// Puts bytes on the clipboard as the text area shows them.
void copyToClipboard(std::string_view bytes);
// The text on the clipboard or in the primary selection; empty when there is none.
QString clipboardText(QClipboard::Mode mode);
