#pragma once
// What assistive tools read and edit of the Linux text area: its text as it shows, through Qt's accessibility
// interface, and the changes they are told of.

class QtTextArea;
struct TextChange;

// Makes Qt answer assistive tools' questions about a text area with this interface (once per process).
void installTextAreaAccessibility();

// Tells assistive tools what change did to area's text, or where its caret went.
void tellAssistiveTools(QtTextArea& area, const TextChange& change);
