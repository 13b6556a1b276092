/*
 * Gives the X primary selection a copy of the selected text made only on request, and wraps the
 * clipboard. offer builds a SelectionOffer holding the byte range and the core's revision, and
 * hands it to the clipboard, which owns it. PrimarySelection keeps only a QPointer to it. Before a
 * command that may change the text, keepText makes the offer decode its text while the revision
 * still matches; a pasting program then gets that kept text. Once the revision has moved without a
 * keep, the offer yields no data. mayChangeText decides which commands need that keep first.
 */
#include "ui/qt/QtTextAreaClipboard.h"

#include "text/TextController.h"
#include "ui/qt/QtTextArea.h"

#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <optional>
#include <string>

namespace {

// The only format offered and answered.
const QString plainText = QStringLiteral("text/plain");

} // namespace

// The selection from `from` to `to` of the area's text at one revision, whose text is made when asked for,
// or once kept.
class SelectionOffer : public QMimeData {
public:
    // The revision is captured now: the byte range only means the selected text at this revision.
    SelectionOffer(QtTextArea& area, std::size_t from, std::size_t to)
        : m_area(&area), m_from(from), m_to(to), m_revision(area.core().revision()) {}

    // The text as it was offered: from the area while its text is unchanged.
    void keep() {
        // Keeping happens once; if the text had already changed, made() gives nothing and m_kept
        // stays empty.
        if (!m_kept) {
            m_kept = made();
        }
    }

    QStringList formats() const override { return {plainText}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == plainText; }

protected:
    // Qt calls this when a program pastes the selection; kept text wins, otherwise the text is
    // made now.
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != plainText) {
            return {};
        }
        if (m_kept) {
            return *m_kept;
        }
        const std::optional<QString> text = made();
        return text ? QVariant(*text) : QVariant();
    }

private:
    std::optional<QString> made() const {
        // The QPointer turns null when the area is destroyed; after a revision change the byte
        // range may point at other text, so nothing is returned.
        if (m_area.isNull() || m_area->core().revision() != m_revision) {
            return std::nullopt; // the text changed, or the area is gone, before it could be kept
        }
        std::string scratch;
        // scratch must live until decode has read the bytes.
        return textarea::decode(m_area->core().store().bytes(m_from, m_to, scratch));
    }

    QPointer<QtTextArea> m_area;
    std::size_t m_from;
    std::size_t m_to;
    std::uint64_t m_revision;
    std::optional<QString> m_kept;
};

void PrimarySelection::offer() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const TextEditor& editor = m_area.core().editor();
    // Nothing is offered where the system has no primary selection, with no selection, or above
    // the limit: 4 << 20 bytes, so a 5 MiB selection is not offered.
    if (!clipboard->supportsSelection() || !editor.hasSelection() ||
        editor.selectionEnd() - editor.selectionStart() > primarySelectionLimit) {
        return;
    }
    auto offered = std::make_unique<SelectionOffer>(m_area, editor.selectionStart(), editor.selectionEnd());
    // The raw pointer is taken before release; as a QPointer, m_offered turns null once the
    // clipboard deletes this offer for a newer one.
    m_offered = offered.get();
    clipboard->setMimeData(offered.release(), QClipboard::Selection); // the clipboard owns it from here
}

void PrimarySelection::keepText() {
    if (!m_offered.isNull()) {
        m_offered->keep();
        m_offered = nullptr; // kept: the next edit has nothing to keep
    }
}

// Unlike the primary selection, the clipboard gets the decoded text at once.
void copyToClipboard(std::string_view bytes) {
    QGuiApplication::clipboard()->setText(textarea::decode(bytes));
}

QString clipboardText(QClipboard::Mode mode) {
    return QGuiApplication::clipboard()->text(mode);
}

// Only the listed commands return false; every other command, including Cut, Paste and Undo,
// counts as changing the text, so the selection's text is kept before it runs.
bool mayChangeText(TextCommand command) {
    switch (command) {
    case TextCommand::NextCharacter:
    case TextCommand::SelectNextCharacter:
    case TextCommand::PreviousCharacter:
    case TextCommand::SelectPreviousCharacter:
    case TextCommand::NextWord:
    case TextCommand::SelectNextWord:
    case TextCommand::PreviousWord:
    case TextCommand::SelectPreviousWord:
    case TextCommand::NextLine:
    case TextCommand::SelectNextLine:
    case TextCommand::PreviousLine:
    case TextCommand::SelectPreviousLine:
    case TextCommand::NextPage:
    case TextCommand::SelectNextPage:
    case TextCommand::PreviousPage:
    case TextCommand::SelectPreviousPage:
    case TextCommand::LineStart:
    case TextCommand::SelectLineStart:
    case TextCommand::LineEnd:
    case TextCommand::SelectLineEnd:
    case TextCommand::DocumentStart:
    case TextCommand::SelectDocumentStart:
    case TextCommand::DocumentEnd:
    case TextCommand::SelectDocumentEnd:
    case TextCommand::SelectAll:
    case TextCommand::Copy:
    case TextCommand::FocusPrevious:
        return false;
    default:
        return true;
    }
}
