#include "ui/qt/QtTextAreaClipboard.h"

#include "text/TextEditor.h"
#include "ui/qt/QtTextArea.h"

#include <QGuiApplication>

void offerPrimarySelection(const TextEditor& editor) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !editor.hasSelection()) {
        return;
    }
    if (editor.selectionEnd() - editor.selectionStart() <= primarySelectionLimit) {
        clipboard->setText(textarea::decode(editor.selectedText()), QClipboard::Selection);
    }
}

void copyToClipboard(std::string_view bytes) {
    QGuiApplication::clipboard()->setText(textarea::decode(bytes));
}

QString clipboardText(QClipboard::Mode mode) {
    return QGuiApplication::clipboard()->text(mode);
}
