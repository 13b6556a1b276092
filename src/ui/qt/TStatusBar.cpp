#include "ui/TStatusBar.h"

#include "ui/qt/TFormView.h"
#include "ui/qt/TStatusBarView.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include <algorithm>

TStatusBar::TStatusBar(TForm* owner, const TStatusBarLayout& layout)
    : TComponent(owner), m_view(std::make_unique<TStatusBarView>(owner->View(), layout)) {}

TStatusBar::~TStatusBar() = default;

std::string TStatusBar::SimpleText() const {
    return m_view->SimpleText();
}

TStatusBarView::TStatusBarView(TFormView& window, const TStatusBarLayout& layout)
    : QStatusBar(&window), m_simplePanel(new QLabel(QString::fromStdString(layout.SimpleText), this)),
      m_storedHeight(layout.Height) {
    if (layout.Align == TAlign::alBottom) {
        window.setStatusBar(this);
    }
    // The system font, not the form's: the form font is a yardstick only.
    setFont(QApplication::font(this));
    m_simplePanel->setTextFormat(Qt::PlainText);
    m_simplePanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addWidget(m_simplePanel, 1);
    setSizeGripEnabled(layout.SizeGrip);
    fitHeight();
}

std::string TStatusBarView::SimpleText() const {
    return m_simplePanel->text().toStdString();
}

void TStatusBarView::fitHeight() {
    // The room the bar keeps above and below its panel, as its layout gives it at the stored height.
    setFixedHeight(m_storedHeight);
    if (QLayout* panels = QStatusBar::layout(); panels != nullptr) {
        panels->invalidate();
        panels->activate();
    }
    const int room = std::max(0, height() - m_simplePanel->height());
    setFixedHeight(std::max(m_storedHeight, m_simplePanel->fontMetrics().height() + room));
}

void TStatusBar::ScaleChanged(const TForm& /*form*/) {
    // Qt fits the system's font to each screen itself.
}
