#include "ui/TForm.h"

#include "ui/TApplication.h"
#include "ui/TMainMenu.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtWindow.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace {

QScreen* primaryScreen() {
    return QGuiApplication::primaryScreen();
}

int screenPixelsPerInch(const TFormLayout& layout) {
    const QScreen* screen = primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : layout.PixelsPerInch;
}

int heightOfZero(const TFont& font) {
    return QFontMetrics(toQFont(font)).height();
}

} // namespace

TForm::TForm(const TFormLayout& layout)
    : TComponent(nullptr), m_layout(layout), m_creationPixelsPerInch(screenPixelsPerInch(layout)),
      m_pixelsPerInch(m_creationPixelsPerInch), m_fitting(FitLayout(layout, m_pixelsPerInch, heightOfZero)),
      m_view(std::make_unique<TFormView>(*this)) {}

void TForm::Refit(int pixelsPerInch) {
    refitWith(pixelsPerInch, heightOfZero);
}

TForm::~TForm() {
    // The controls are children of the window: they go first, each by its own component.
    DestroyComponents();
}

void TForm::SetMenu(TMainMenu* menu) {
    TMainMenuView* bar = menu != nullptr ? &menu->View() : nullptr;
    if (QWidget* current = m_view->menuWidget(); current != nullptr && current != bar) {
        // The window would delete the bar it lets go of; that one belongs to its own component.
        m_view->layout()->setMenuBar(nullptr);
        current->hide();
    }
    if (bar != nullptr) {
        m_view->setMenuBar(bar);
    }
}

void TForm::Show() {
    m_view->showForm();
}

TFormView::TFormView(const TForm& form) : m_form(form) {
    const TFormLayout& layout = form.Layout();
    setWindowTitle(QString::fromStdString(layout.Caption));
    if (layout.BorderStyle == TFormBorderStyle::bsDialog) {
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(layout.Color));
    setPalette(colours);
    // The outer size stays as stored on any screen; only the fonts are fitted.
    move(layout.Left, layout.Top);
    resize(layout.Width, layout.Height);
}

void TFormView::showForm() {
    if (!m_shownBefore) {
        m_shownBefore = true;
        placeFirstShowing();
    }
    show();
    raise();
    activateWindow();
}

void TFormView::placeFirstShowing() {
    // The stored size is the outer size; the frame is the window system's, known once the window exists.
    winId();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    fitOuterGeometry(frame);
    // A window manager may add its frame only after mapping; the size is fitted once more then.
    m_outerSizePending = frame.isNull();
}

void TFormView::fitOuterGeometry(const QMargins& frame) {
    const TFormLayout& layout = m_form.Layout();
    resize(layout.Width - frame.left() - frame.right(), layout.Height - frame.top() - frame.bottom());
    if (layout.Position == TPosition::poScreenCenter && primaryScreen() != nullptr) {
        move(
            toQPoint(CentredOnScreen(fromQRect(primaryScreen()->geometry()), {layout.Width, layout.Height})));
    }
}

bool TFormView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::StatusTip:
        // No hints ever reach the status bar.
        return true;
    case QEvent::WindowActivate:
        if (m_outerSizePending && windowHandle() != nullptr && !windowHandle()->frameMargins().isNull()) {
            m_outerSizePending = false;
            fitOuterGeometry(windowHandle()->frameMargins());
        }
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void TFormView::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && Application != nullptr && Application->MainForm() == &m_form) {
        QCoreApplication::quit();
    }
}
