#include "ui/TForm.h"

#include "ui/TApplication.h"
#include "ui/TMainMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

QScreen* primaryScreen() {
    return QGuiApplication::primaryScreen();
}

} // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const long long rounded = (product >= 0) == (c > 0) ? (std::llabs(product) + half) / std::llabs(c)
                                                        : -((std::llabs(product) + half) / std::llabs(c));
    return static_cast<int>(rounded);
}

QSize OuterSize(QWidget& window) {
    // Creating the system window makes the frame known where the platform knows it before mapping.
    window.winId();
    const QMargins frame =
        window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    return window.size().grownBy(frame);
}

void RepaintNow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized()) {
            // Drawn now and sent after what the window system was already told (a dialog's unmapping among
            // it), so the area a closed dialog uncovered shows this window again, not the dialog.
            window->repaint();
        }
    }
}

QPoint CentredOnScreen(const QRect& screen, const QSize& outerSize) {
    // Integer halves of the free room, as whole pixels rounded down; a screen too small gives 0.
    const int left = std::max(0, (screen.width() - outerSize.width()) / 2);
    const int top = std::max(0, (screen.height() - outerSize.height()) / 2);
    return {screen.left() + left, screen.top() + top};
}

TForm::TForm(const TFormLayout& layout) : m_layout(layout), m_font(layout.Font) {
    setWindowTitle(QString::fromStdString(layout.Caption));
    if (layout.BorderStyle == TFormBorderStyle::bsDialog) {
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(layout.Color));
    setPalette(colours);

    // On a screen of another logical resolution the window font follows the resolution, and the controls'
    // fonts follow the height of "0" in that font; the outer size stays as stored.
    const QScreen* screen = primaryScreen();
    const int pixelsPerInch = screen != nullptr ? qRound(screen->logicalDotsPerInch()) : layout.PixelsPerInch;
    if (pixelsPerInch != layout.PixelsPerInch && layout.PixelsPerInch > 0 && layout.TextHeight > 0) {
        m_font.Height = MulDiv(m_font.Height, pixelsPerInch, layout.PixelsPerInch);
        m_fitNumerator = QFontMetrics(toQFont(m_font)).height();
        m_fitDenominator = layout.TextHeight;
    }
    move(layout.Left, layout.Top);
    resize(layout.Width, layout.Height);
}

TFont TForm::Fitted(const TFont& font) const {
    TFont result = font;
    if (m_fitNumerator != m_fitDenominator) {
        result.Height = MulDiv(font.Height, m_fitNumerator, m_fitDenominator);
    }
    return result;
}

void TForm::SetMenu(TMainMenu* menu) {
    setMenuBar(menu);
}

void TForm::Show() {
    if (!m_shownBefore) {
        m_shownBefore = true;
        placeFirstShowing();
    }
    show();
    raise();
    activateWindow();
}

void TForm::placeFirstShowing() {
    // The stored size is the outer size; the frame is the window system's, known once the window exists.
    winId();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    fitOuterGeometry(frame);
    // A window manager may add its frame only after mapping; the size is fitted once more then.
    m_outerSizePending = frame.isNull();
}

void TForm::fitOuterGeometry(const QMargins& frame) {
    const QSize outer(m_layout.Width, m_layout.Height);
    resize(outer.width() - frame.left() - frame.right(), outer.height() - frame.top() - frame.bottom());
    if (m_layout.Position == TPosition::poScreenCenter && primaryScreen() != nullptr) {
        move(CentredOnScreen(primaryScreen()->geometry(), outer));
    }
}

bool TForm::event(QEvent* event) {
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

void TForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && Application != nullptr && Application->MainForm() == this) {
        QCoreApplication::quit();
    }
}
