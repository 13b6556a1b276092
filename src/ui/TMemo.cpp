/*
 * Drives a platform text control from shared code. ShowPage cuts text at its first zero byte,
 * skips a page the core already holds, and reuses line starts indexed while the page arrived. A
 * set font is kept and rescaled on each resolution change.
 */
#include "ui/TMemo.h"

#include "text/LineScanner.h"
#include "text/TextController.h"

#include <cstring>
#include <optional>

namespace {

std::size_t beforeZero(std::string_view text) {
    // memchr is not called on an empty view, whose data may be null; with no zero byte the whole
    // length counts.
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    return zero == nullptr ? text.size()
                           : static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
}

} // namespace

void ShowPage(TMemoControl& control, PageBuffer page) {
    std::optional<LineStarts> found = LineScanner::takeFrom(page);
    // Line starts found while the page arrived are taken as they are; only a page without them is
    // cut here.
    if (!found) {
        const std::size_t length = beforeZero(page.view());
        if (length < page.size()) {
            page.truncate(length);
            page.finish();
        }
    }
    if (control.Core().holds(page.view())) {
        return; // an identical page leaves caret and view alone
    }
    // Scanning comes after the holds check, so an identical page costs no walk over its lines.
    if (!found) {
        found = LineScanner::scan(page.view());
    }
    control.Show(control.Core().setPage(std::move(page), std::move(*found)));
}

void ShowPage(TMemoControl& control, std::string_view text) {
    text = text.substr(0, beforeZero(text));
    if (control.Core().holds(text)) {
        return;
    }
    control.Show(control.Core().setPage(PageBuffer::copyOf(text)));
}

TFont InitialFont(const TForm& owner, const TMemoLayout& layout) {
    return layout.ParentFont ? owner.Font() : owner.Fitted(layout.Font);
}

TextControllerRules RulesFor(const TMemoLayout& layout, const TextControllerRules& platform) {
    TextControllerRules rules = platform;
    rules.wantTabs = layout.WantTabs;
    rules.readOnly = layout.ReadOnly;
    rules.hideSelection = layout.HideSelection;
    return rules;
}

std::string TMemo::GetText() const {
    return m_control->Core().text();
}

void TMemo::SetText(PageBuffer text) {
    ShowPage(*m_control, std::move(text));
}

void TMemo::SetText(std::string_view text) {
    ShowPage(*m_control, text);
}

std::unique_ptr<PageObserver> TMemo::PageIndexer() {
    return std::make_unique<LineScanner>();
}

const TFont& TMemo::Font() const {
    return m_control->ControlFont();
}

void TMemo::SetFont(const TFont& font) {
    m_control->ApplyFont(m_form.AtCurrentResolution(font));
    // The font is stored as given, not rescaled, and only after ApplyFont succeeds. ScaleChanged
    // then converts it again from the creation resolution.
    m_set = font;
}

void TMemo::ScaleChanged(const TForm& form) {
    m_control->ApplyFont(m_set ? form.AtCurrentResolution(*m_set) : InitialFont(form, m_layout));
}
