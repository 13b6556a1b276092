#pragma once
// What the windows need to know of the X server where Qt runs on one: where the window manager holds a
// window, and its requests to close one. Where Qt runs on another platform, each is inert.

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <chrono>
#include <cstdint>

class QCoreApplication;
class QWidget;

// The outermost window that holds a top-level window on the X server: the window manager's frame, or the
// window itself where no window manager took it in.
class X11Frame {
public:
    // The frame of window, which is mapped; none when Qt does not run on X11.
    static X11Frame of(QWidget& window);

    // Waits, at most limit, until the X server has unmapped or destroyed the frame, and with that exposed
    // what it covered. Handles no event meanwhile. True when the frame is gone or there is none.
    bool waitUntilGone(std::chrono::milliseconds limit) const;

private:
    std::uint32_t m_window = 0;
};

// A request to close a window that a modal box blocks is dropped by Qt. One that the window manager sent
// before keep() was called, while the program held the thread, is kept instead until take().
class X11CloseRequests : public QAbstractNativeEventFilter {
public:
    // Starts keeping the requests to close window (a top-level one) that are already on their way.
    void keep(QWidget& window);
    // Whether such a request was seen; stops keeping them.
    bool take();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QCoreApplication> m_installedOn;
    std::uint32_t m_window = 0;
    // A message of our own that the server queues behind every request already sent when keep() was
    // called: once it comes, a later request is the user's answer to the box, which blocks it by design.
    std::uint32_t m_mark = 0;
    std::uint32_t m_serial = 0; // which keep() the mark belongs to
    std::uint32_t m_protocols = 0;
    std::uint32_t m_deleteWindow = 0;
    bool m_keeping = false;
    bool m_requested = false;
};
