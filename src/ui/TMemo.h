#pragma once
// The multi-line text area: editable, with undo, clipboard and the standard context menu. Its text is 8-bit
// text taken as UTF-8 (invalid bytes show as U+FFFD); a line feed alone breaks a line as a CR LF does.

#include "base/PageBuffer.h"
#include "ui/TFont.h"
#include "ui/TForm.h"
#include "ui/TObject.h"

#include <memory>
#include <string>
#include <string_view>

class TMemoView;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TBorderStyle { bsNone, bsSingle };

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

class TMemo : public TComponent {
public:
    // A text area owned by the form; alClient makes it fill the form's client area. Lines are never
    // wrapped: a long line runs on to the right.
    TMemo(TForm* owner, const TMemoLayout& layout);
    ~TMemo() override;

    // The whole text: exactly what was last set, with the user's edits since.
    std::string GetText() const;

    // Sets the whole text to the text up to its first zero byte, line endings as they come. Equal to the
    // current text: nothing happens. Otherwise all is replaced, the caret stands at the start with nothing
    // selected and the view shows the first line and column. Throws std::bad_alloc with the old text kept.
    void SetText(PageBuffer text);
    // As SetText(PageBuffer), with a copy of text.
    void SetText(std::string_view text);

    // The text area's font; setting it copies all six attributes and redraws the text in it.
    const TFont& Font() const;
    void SetFont(const TFont& font);

    // The platform's control behind the text area.
    TMemoView& View() const { return *m_view; }

private:
    std::unique_ptr<TMemoView> m_view;
};
