#include "ui/TMemo.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cstring>

namespace {

// SetText decodes and inserts a large text a piece at a time, so that it is never held as one more whole
// copy.
constexpr std::size_t pieceSize = 1 << 20;

bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

} // namespace

std::size_t TextPieceEnd(std::string_view text, std::size_t start, std::size_t pieceSize) {
    if (text.size() - start <= pieceSize) {
        return text.size();
    }
    const std::size_t limit = start + pieceSize;
    const std::size_t lineFeed = text.rfind('\n', limit - 1);
    if (lineFeed != std::string_view::npos && lineFeed >= start) {
        return lineFeed + 1;
    }
    std::size_t end = limit;
    while (end > start + 1 && (isUtf8Continuation(text[end]) || text[end - 1] == '\r')) {
        --end;
    }
    return end;
}

TMemo::TMemo(TForm* owner, const TMemoLayout& layout)
    : QPlainTextEdit(owner), m_hideSelection(layout.HideSelection), m_wantTabs(layout.WantTabs) {
    if (layout.Align == TAlign::alClient) {
        owner->setCentralWidget(this);
    }
    const bool horizontal =
        layout.ScrollBars == TScrollStyle::ssHorizontal || layout.ScrollBars == TScrollStyle::ssBoth;
    const bool vertical =
        layout.ScrollBars == TScrollStyle::ssVertical || layout.ScrollBars == TScrollStyle::ssBoth;
    // Scroll bars of a multi-line edit stay in place, disabled while there is nothing to scroll.
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar means long lines run on to the right, whatever WordWrap says.
    setLineWrapMode(layout.WordWrap && !horizontal ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setReadOnly(layout.ReadOnly);
    setTabChangesFocus(!layout.WantTabs);
    setFrameStyle(layout.BorderStyle == TBorderStyle::bsSingle ? QFrame::StyledPanel | QFrame::Sunken
                                                               : QFrame::NoFrame);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, toQColor(layout.Color));
    setPalette(colours);
    SetFont(layout.ParentFont ? owner->Font() : owner->Fitted(layout.Font));
    setFocusPolicy(Qt::StrongFocus);

    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_settingText) {
            m_textCurrent = false;
            m_text = PageBuffer();
        }
    });
}

std::string TMemo::GetText() const {
    if (m_textCurrent) {
        return std::string(m_text.view());
    }
    return toPlainText().toStdString();
}

void TMemo::SetText(std::string_view text) {
    SetText(PageBuffer::copyOf(text.substr(0, text.find('\0'))));
}

void TMemo::SetText(PageBuffer text) {
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (zero) {
        text.truncate(static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
        text.finish();
    }
    if (m_textCurrent ? text == m_text.view() : text == GetText()) {
        return;
    }
    // On every way out the flag and undo come back. An insert that fails (memory running out on a huge page)
    // leaves part of the page in the document: from then on that is an edited text, not the page.
    struct Restore {
        TMemo& memo;
        bool undo;
        bool inserted = false;
        ~Restore() {
            memo.document()->setUndoRedoEnabled(undo);
            memo.m_settingText = false;
            if (!inserted) {
                memo.m_textCurrent = false;
                memo.m_text = PageBuffer();
            }
        }
    } restore{*this, document()->isUndoRedoEnabled()};
    m_settingText = true;
    clear();
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = TextPieceEnd(text.view(), start, pieceSize);
        cursor.insertText(QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start)));
        start = end;
    }
    restore.inserted = true;
    m_text = std::move(text);
    m_textCurrent = true;
    moveCursor(QTextCursor::Start);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TMemo::SetFont(const TFont& font) {
    m_font.Assign(font);
    setFont(toQFont(m_font));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, toQColor(m_font.Color));
    setPalette(colours);
    showSelection(hasFocus() || !m_hideSelection);
}

void TMemo::showSelection(bool shown) {
    // Without the focus the selection is drawn in the inactive colours; hiding it makes them the text's own.
    QPalette colours = palette();
    const QPalette::ColorGroup source = shown ? QPalette::Active : QPalette::Inactive;
    colours.setBrush(QPalette::Inactive, QPalette::Highlight,
                     colours.brush(source, shown ? QPalette::Highlight : QPalette::Base));
    colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     colours.brush(source, shown ? QPalette::HighlightedText : QPalette::Text));
    setPalette(colours);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Without WantTabs, Tab only moves the focus; with nowhere else to go it does nothing at all.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && !m_wantTabs && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::focusInEvent(QFocusEvent* event) {
    showSelection(true);
    QPlainTextEdit::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    showSelection(!m_hideSelection);
    QPlainTextEdit::focusOutEvent(event);
}
