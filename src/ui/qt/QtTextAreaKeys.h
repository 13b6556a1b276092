#pragma once
// The keys of the Linux text area: which key event runs which of the core's commands, and which types text.

#include "text/TextCommand.h"

#include <optional>

class QKeyEvent;

// The command of a key: Qt's standard keys first, then the keys that Qt leaves to each control; none for a
// key the text area does not handle as a command.
std::optional<TextCommand> commandOf(const QKeyEvent* event);

// Whether the key types its text: printable text without a command modifier.
bool typesText(const QKeyEvent* event);
