#include "ui/TMemo.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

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
            m_text.clear();
        }
    });
}

std::string TMemo::GetText() const {
    if (m_textCurrent) {
        return m_text;
    }
    return toPlainText().toStdString();
}

void TMemo::SetText(std::string text) {
    const auto zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    if (m_textCurrent ? text == m_text : text == GetText()) {
        return;
    }
    m_settingText = true;
    setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    m_settingText = false;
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
