#pragma once
// A large system font for window tests: the application's font at another size in points for the life of
// the object, as a desktop theme sets it; 0 or less keeps it as it is.

#include <QApplication>
#include <QFont>

namespace testsupport {

class ApplicationFontSize {
public:
    explicit ApplicationFontSize(int points) : m_saved(QApplication::font()) {
        if (points > 0) {
            QFont font = m_saved;
            font.setPointSize(points);
            QApplication::setFont(font);
        }
    }
    ~ApplicationFontSize() { QApplication::setFont(m_saved); }
    ApplicationFontSize(const ApplicationFontSize&) = delete;
    ApplicationFontSize& operator=(const ApplicationFontSize&) = delete;

private:
    QFont m_saved;
};

} // namespace testsupport
