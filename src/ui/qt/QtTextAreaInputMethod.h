#pragma once
// Input methods in the text area: what they replace and commit, what they compose, and what they are told
// of the text around the caret.

#include <QVariant>

#include <optional>

class QInputMethodEvent;
class QtTextArea;

// Applies an input method's event to area: the text it replaces selected and overwritten by what it
// commits, and what it composes shown at the caret. A read-only area ignores the event.
void applyInputMethodEvent(QtTextArea& area, QInputMethodEvent* event);

// area's answer to an input method's query; none for a query that the area leaves to Qt.
std::optional<QVariant> answerInputMethodQuery(const QtTextArea& area, Qt::InputMethodQuery query);
