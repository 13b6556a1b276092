/*
 * Builds the status bar as a Qt status bar of the form, holding one plain-text label that
 * stretches across it. SimpleText reads that label back.
 */
#include "ui/TStatusBar.h"

#include <QApplication>
#include <QLabel>

TStatusBar::TStatusBar(TForm* owner, const TStatusBarLayout& layout)
    : QStatusBar(owner), m_simplePanel(new QLabel(QString::fromStdString(layout.SimpleText), this)) {
    // Only bottom alignment installs it as the form's status bar.
    if (layout.Align == TAlign::alBottom) {
        owner->setStatusBar(this);
    }
    // The system font, not the form's: the form font is a yardstick only.
    setFont(QApplication::font(this));
    m_simplePanel->setTextFormat(Qt::PlainText);
    m_simplePanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addWidget(m_simplePanel, 1);
    setFixedHeight(layout.Height);
    setSizeGripEnabled(layout.SizeGrip);
}

std::string TStatusBar::SimpleText() const {
    return m_simplePanel->text().toStdString();
}
