#pragma once
// The text area's clipboard and the X primary selection.

#include <QClipboard>
#include <QString>

#include <cstddef>
#include <string_view>

class TextEditor;

// A selection larger than this is not offered as the primary selection the moment it is made (that would
// copy it whole each time it changes), nor given to an input method. Copy still takes any size.
constexpr std::size_t primarySelectionLimit = std::size_t(4) << 20;

// Offers the editor's selection as the primary selection, where the system has one.
void offerPrimarySelection(const TextEditor& editor);
// Puts bytes on the clipboard as the text area shows them.
void copyToClipboard(std::string_view bytes);
// The text on the clipboard or in the primary selection; empty when there is none.
QString clipboardText(QClipboard::Mode mode);
