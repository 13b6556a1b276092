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

namespace {

// A window manager takes a closed window's frame away within a few milliseconds; one that takes longer
// leaves the window unpainted no longer than this before the thread is held anyway.
constexpr std::chrono::milliseconds frameGoneLimit{300};

} // namespace

void RepaintNow(const X11Frame& closed) {
    // Until the window manager unmaps the frame, the area it covers is not ours to draw on: a picture sent
    // earlier would be clipped there, and the area exposed later, with nobody left to paint it.
    closed.waitUntilGone(frameGoneLimit);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized()) {
            continue;
        }
        window->repaint();
        // Each control on its own as well: the window's repaint alone leaves the text area on the screen as
        // it was, which another client of the X server sees showing the dialog still.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (control->isVisible() && !control->isWindow()) {
                control->repaint();
            }
        }
    }
}
