#pragma once
// The multi-line text area: editable, with undo, clipboard and the standard context menu. Its text is 8-bit
// text taken as UTF-8 (the system's code page here).

#include "base/PageBuffer.h"
#include "ui/TFont.h"
#include "ui/TForm.h"

#include <QPlainTextEdit>

#include <cstddef>
#include <string>
#include <string_view>

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TBorderStyle { bsNone, bsSingle };

// Where the piece of text that starts at start ends when a text is taken in pieces of at most pieceSize
// bytes: after the last line feed within the piece, so that neither a character nor a CR LF pair is split;
// in a line longer than a piece, before a character's first byte and not right after a CR.
std::size_t TextPieceEnd(std::string_view text, std::size_t start, std::size_t pieceSize);

struct TMemoLayout {
    TAlign Align = TAlign::alNone;
    TFont Font;
    bool ParentFont = true;
    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    bool WordWrap = true; // has no effect while there is a horizontal scroll bar
    bool ReadOnly = false;
    bool WantTabs = false;     // off: Tab moves the focus and inserts nothing
    bool HideSelection = true; // the selection is not shown while the text area lacks the focus
    TColor Color = clWindow;
    TBorderStyle BorderStyle = TBorderStyle::bsSingle;
};

class TMemo : public QPlainTextEdit {
public:
    // A text area owned by the form (Qt parent ownership); alClient makes it fill the form's client area.
    TMemo(TForm* owner, const TMemoLayout& layout);

    // The whole text: exactly what was last set while the user has not edited it since, otherwise the
    // edited text with "\n" between lines.
    std::string GetText() const;

    // Sets the whole text to the text up to its first zero byte, decoded from UTF-8 (invalid bytes show as
    // U+FFFD), line endings as they come. Equal to the current text: nothing happens. Otherwise all is
    // replaced, the caret stands at the start with nothing selected and the view shows the first line and
    // column. The text area keeps the page itself as the text last set.
    void SetText(PageBuffer text);
    // As SetText(PageBuffer), with a copy of text.
    void SetText(std::string_view text);

    // The text area's font; setting it copies all six attributes and redraws the text in it.
    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showSelection(bool shown);

    TFont m_font;
    bool m_hideSelection;
    bool m_wantTabs;
    PageBuffer m_text;         // the text as last set, while it is still what the document holds
    bool m_textCurrent = true; // false once the user has edited the text since it was set
    bool m_settingText = false;
};
