#pragma once
// The multi-line text area: editable, with undo, clipboard and the standard context menu. Its text is 8-bit
// text taken as UTF-8 (invalid bytes show as U+FFFD); a line feed alone breaks a line as a CR LF does.

#include "base/PageBuffer.h"
#include "ui/TFont.h"
#include "ui/TForm.h"
#include "ui/TObject.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TMemoView;
class TextController;
struct TextChange;
struct TextControllerRules;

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

// The platform's control behind a text area, as the shared code drives it: the platform translates its events
// into the core's inputs, and shows what the core says changed.
class TMemoControl {
public:
    virtual TextController& Core() = 0;
    virtual const TextController& Core() const = 0;
    // Shows a change of the core (scroll bars, repainting, notifications), then does what it requests.
    virtual void Show(const TextChange& change) = 0;
    virtual const TFont& ControlFont() const = 0;
    // Draws the text in font from now on (all six attributes copied).
    virtual void ApplyFont(const TFont& font) = 0;

protected:
    ~TMemoControl() = default;
};

// Shows the page up to its first zero byte in control, unless the control holds those bytes already. Throws
// std::bad_alloc with the old text kept.
void ShowPage(TMemoControl& control, PageBuffer page);
// As ShowPage, with a copy of the text (made only when it differs).
void ShowPage(TMemoControl& control, std::string_view text);
// The font a text area of layout starts with on owner.
TFont InitialFont(const TForm& owner, const TMemoLayout& layout);
// A text area's rules: the platform's, with the layout's own settings.
TextControllerRules RulesFor(const TMemoLayout& layout, const TextControllerRules& platform);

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
    // A page buffer's observer that indexes the page's lines while it arrives, so that SetText of that page
    // takes what it found instead of walking the whole page again.
    static std::unique_ptr<PageObserver> PageIndexer();

    // The font the text area draws in. Setting it copies all six attributes and redraws the text in it; its
    // height is taken as measured at the form's creation resolution (as the font dialog gives it), and the
    // text area draws it at the form's resolution now, its size in points kept.
    const TFont& Font() const;
    void SetFont(const TFont& font);

    // The form was fitted to another resolution: the stored font is fitted again as at the start, a font
    // that was set keeps its size in points. Throws std::bad_alloc with the old font kept.
    void ScaleChanged(const TForm& form) override;

    // The platform's control behind the text area.
    TMemoView& View() const { return *m_view; }

private:
    std::unique_ptr<TMemoView> m_view;
    TMemoControl* m_control; // m_view, as the shared code drives it
    const TForm& m_form;
    TMemoLayout m_layout;
    std::optional<TFont> m_set; // what SetFont was given last
};
