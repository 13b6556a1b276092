/*
 * Translates Qt input method events into the core's composition and answers the input method's
 * queries. applyInputMethodEvent fills a TextController::Composition from the event and hands it
 * to the core. answerInputMethodQuery reads the core's window around the caret, so the offsets an
 * input method sees are the ones its replacements are counted in.
 */
#include "ui/qt/QtTextAreaInputMethod.h"

#include "ui/qt/QtTextArea.h"
#include "ui/qt/QtTextAreaClipboard.h"

#include <QInputMethodEvent>

#include <algorithm>
#include <string>

using textarea::decode;
using textarea::toUtf8;

void applyInputMethodEvent(QtTextArea& area, QInputMethodEvent* event) {
    if (area.isReadOnly()) {
        event->ignore();
        return;
    }
    TextController::Composition composition;
    composition.commit = toUtf8(event->commitString());
    composition.replacementStart = event->replacementStart();
    // A negative replacement length is taken as 0.
    composition.replacementLength = static_cast<std::size_t>(std::max(0, event->replacementLength()));
    composition.preedit = toUtf8(event->preeditString());
    // The preedit cursor defaults to the preedit's end in UTF-16 units; a Cursor attribute
    // overrides it, negative starts taken as 0.
    composition.preeditCursor = static_cast<std::size_t>(event->preeditString().size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            composition.preeditCursor = static_cast<std::size_t>(std::max(0, attribute.start));
        }
    }
    // Only a commit or a replacement changes the text, so only these go through area.input(); a
    // preedit alone goes straight to the core. Either way showChange displays the result.
    const bool edits = !composition.commit.empty() || composition.replacementLength > 0;
    area.showChange((edits ? area.input() : area.core()).compose(composition));
    event->accept();
}

std::optional<QVariant> answerInputMethodQuery(const QtTextArea& area, Qt::InputMethodQuery query) {
    // The text shown is the core's window around the caret, the same that a replacement is counted in. (The
    // core's UTF-16 marks are a cache: asking changes nothing that the area shows.)
    TextController& core = const_cast<QtTextArea&>(area).core();
    // The window is computed only for the queries that read it.
    const auto window = [&] { return core.inputMethodWindow(); };
    const TextEditor& editor = area.core().editor();
    switch (query) {
    case Qt::ImEnabled:
        return !area.isReadOnly();
    case Qt::ImCursorRectangle: {
        // Where the caret stands, inside the preedit while there is one.
        const ViewRect caret = core.caretRect();
        // The core's caret rectangle is in viewport coordinates; shifting by the viewport's
        // position puts it in the widget's.
        return QRectF(caret.x, caret.y, caret.width, caret.height)
            .toAlignedRect()
            .translated(area.viewport()->pos());
    }
    case Qt::ImFont:
        return area.viewport()->font();
    case Qt::ImSurroundingText: {
        const std::u16string text = window().text;
        return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
    }
    case Qt::ImCursorPosition:
        return static_cast<int>(window().cursor);
    case Qt::ImAnchorPosition:
        return static_cast<int>(window().anchor);
    case Qt::ImCurrentSelection:
        // Above primarySelectionLimit the input method gets an empty string instead of a copy of
        // the selection.
        return editor.selectionEnd() - editor.selectionStart() <= primarySelectionLimit
                   ? decode(editor.selectedText())
                   : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        // A null QVariant states no length limit; nullopt below leaves the query to Qt.
        return QVariant();
    default:
        return std::nullopt;
    }
}
