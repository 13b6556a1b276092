#pragma once
// Acting inside modal loops: a dialog or box runs its own loop, so a test arranges beforehand what to do once
// the window shows up, and every wait for it is bounded.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

inline constexpr std::chrono::milliseconds modalWaitLimit{5000};

// The visible top-level window of kind W that is the active modal one, or null.
template <class W> W* activeModal() {
    return qobject_cast<W*>(QApplication::activeModalWidget());
}

// Once a modal window of kind W is showing (polled, for at most modalWaitLimit), runs action on it. A window
// that never shows is a test failure.
template <class W> void whenModal(std::function<void(W*)> action) {
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, action = std::move(action)] {
        if (W* window = activeModal<W>(); window != nullptr && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(window);
            return;
        }
        if (std::chrono::steady_clock::now() - *started > modalWaitLimit) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window of the expected kind showed up";
            // Whatever modal window is there instead is closed, so that the test ends rather than hangs.
            if (QWidget* other = QApplication::activeModalWidget(); other != nullptr) {
                other->close();
            }
        }
    });
    timer->start(10);
}

// The push button of a window whose label, access-key marks aside, is text; a missing one is a test failure.
inline QPushButton* buttonLabelled(QWidget* window, const QString& text) {
    for (QPushButton* each : window->findChildren<QPushButton*>()) {
        if (QString(each->text()).remove(QLatin1Char('&')) == text) {
            return each;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

} // namespace testsupport
