#include "ui/qt/QtWindow.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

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
