#include "ui/qt/QtTextAreaInputMethod.h"

#include "ui/qt/QtTextArea.h"
#include "ui/qt/QtTextAreaClipboard.h"

#include <QInputMethodEvent>

#include <algorithm>
#include <string>

using textarea::decode;
using textarea::toUtf8;

namespace {

// How much of the caret's line an input method sees around the caret.
constexpr std::size_t surroundingBytes = 1024;

} // namespace

void applyInputMethodEvent(QtTextArea& area, QInputMethodEvent* event) {
    if (area.isReadOnly()) {
        event->ignore();
        return;
    }
    const TextEditor& editor = area.core().editor();
    const TextStore& store = area.core().store();
    if (event->replacementLength() > 0 && !editor.hasSelection()) {
        // The input method replaces text around the caret, counted in UTF-16 units of the caret's line.
        const std::size_t line = store.lineOf(editor.position());
        const std::size_t start = store.lineStart(line);
        std::string scratch;
        const QString before = decode(store.bytes(start, editor.position(), scratch));
        const qsizetype from = std::max<qsizetype>(0, before.size() + event->replacementStart());
        const std::size_t fromByte = start + toUtf8(before.left(from)).size();
        std::size_t to = fromByte;
        for (int unit = 0; unit < event->replacementLength() && to < store.lineEnd(line);) {
            const std::size_t next = editor.nextCharacter(to);
            std::string one;
            unit += static_cast<int>(decode(store.bytes(to, next, one)).size());
            to = next;
        }
        area.showChange(area.core().selectKeepingView(fromByte, to));
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        area.showChange(area.input().type(toUtf8(event->commitString())));
    }
    area.setPreedit(event->preeditString());
    event->accept();
}

std::optional<QVariant> answerInputMethodQuery(const QtTextArea& area, Qt::InputMethodQuery query) {
    const TextEditor& editor = area.core().editor();
    const TextStore& store = area.core().store();
    const std::size_t line = store.lineOf(editor.position());
    const std::size_t from =
        std::max(store.lineStart(line), editor.position() > surroundingBytes
                                            ? editor.boundaryAtOrBefore(editor.position() - surroundingBytes)
                                            : 0);
    const std::size_t to =
        std::min(store.lineEnd(line), editor.boundaryAtOrBefore(editor.position() + surroundingBytes));
    std::string scratch;
    switch (query) {
    case Qt::ImEnabled:
        return !area.isReadOnly();
    case Qt::ImCursorRectangle:
        return area.caretRectangle().translated(area.viewport()->pos());
    case Qt::ImFont:
        return area.viewport()->font();
    case Qt::ImSurroundingText:
        return decode(store.bytes(from, to, scratch));
    case Qt::ImCursorPosition:
        return static_cast<int>(decode(store.bytes(from, editor.position(), scratch)).size());
    case Qt::ImAnchorPosition: {
        const std::size_t anchor = std::clamp(editor.anchor(), from, to);
        return static_cast<int>(decode(store.bytes(from, anchor, scratch)).size());
    }
    case Qt::ImCurrentSelection:
        return editor.selectionEnd() - editor.selectionStart() <= primarySelectionLimit
                   ? decode(editor.selectedText())
                   : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return std::nullopt;
    }
}
