#pragma once
// Qt's side of window geometry: the shared geometry types in Qt's terms and back, a window's outer size, and
// bringing the screen up to date before a call that holds the thread.

#include "ui/Geometry.h"
#include "ui/qt/X11Window.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

inline QPoint toQPoint(const TPoint& point) {
    return {point.X, point.Y};
}
inline TPoint fromQPoint(const QPoint& point) {
    return {point.x(), point.y()};
}
inline QSize toQSize(const TSize& size) {
    return {size.Width, size.Height};
}
inline TSize fromQSize(const QSize& size) {
    return {size.width(), size.height()};
}
inline QRect toQRect(const TRect& rect) {
    return {rect.Left, rect.Top, rect.Width, rect.Height};
}
inline TRect fromQRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

// The outer size of a top-level window, its frame included as far as the window system has told it yet.
QSize OuterSize(QWidget& window);

// Hands the window system, at once, every window hidden or destroyed so far and a fresh picture of each
// visible window, so that the screen is up to date before a call that holds the thread. When a window has
// just closed, first waits a few hundred milliseconds at most until its frame (closed) has left the screen,
// so that the picture covers what it uncovered. Handles no message and so no user input: what the user does
// meanwhile waits for the message loop.
void RepaintNow(const X11Frame& closed = {});
