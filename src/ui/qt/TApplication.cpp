#include "ui/TApplication.h"

#include "ui/FailureReport.h"
#include "ui/TForm.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/X11Window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

struct ButtonSet {
    unsigned style;
    std::array<std::pair<QMessageBox::StandardButton, int>, 3> buttons;
};
constexpr std::array<ButtonSet, 6> buttonSets{{
    {MB_OK, {{{QMessageBox::Ok, IDOK}}}},
    {MB_OKCANCEL, {{{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}}},
    {MB_ABORTRETRYIGNORE,
     {{{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}}},
    {MB_YESNOCANCEL, {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}}},
    {MB_YESNO, {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}}},
    {MB_RETRYCANCEL, {{{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}}},
}};

QMessageBox::Icon iconOf(unsigned style) {
    switch (style & 0xF0u) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A title bar holds the window's icon and its buttons beside the title, each about as wide as the bar is
// high: the title font's line and a margin above and below. Window managers draw the title in bold and keep
// padding around it and between the buttons, about two more such widths in all (openbox's default theme
// needs 190 pixels for "Tamblewick" at 96 dots per inch).
constexpr int titleBarItems = 4;
constexpr int titleBarPaddings = 2;
constexpr int titleBarMargins = 8;

// Qt's message box sizes itself to its text and leaves its title only a fixed allowance. A row as wide as
// the title bar needs for the whole title (within the screen) makes the box size itself at least that wide,
// before it is shown: widened once it shows, it would be moved and resized under the window manager's hands
// while the manager frames it.
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    int needed = title.horizontalAdvance(box.windowTitle()) +
                 (titleBarItems + titleBarPaddings) * (title.height() + titleBarMargins);
    if (const QScreen* screen = box.screen(); screen != nullptr) {
        needed = std::min(needed, screen->availableGeometry().width());
    }
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(std::max(0, needed - margins.left() - margins.right()), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The platform: Qt's application with a last line of defence, so that no failure ever crosses Qt's event
// loop even when it comes from event handling that no command dispatch wraps.
class Platform : public QApplication {
public:
    Platform(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Application != nullptr) {
                Application->HandleException();
            }
            return false;
        }
    }
};

// Qt drops a request to close a window that a modal box blocks; the error box of a failed command would so
// lose one that the window manager sent while the command held the thread.
X11CloseRequests& closeRequests() {
    static X11CloseRequests requests;
    return requests;
}

} // namespace

void TApplication::keepCloseRequests() {
    if (TForm* mainForm = MainForm(); mainForm != nullptr && mainForm->View().isVisible()) {
        closeRequests().keep(mainForm->View());
    }
}

void TApplication::actOnKeptCloseRequests() {
    if (closeRequests().take() && MainForm() != nullptr) {
        MainForm()->View().close();
    }
}

void TApplication::Run() {
    TForm* mainForm = MainForm();
    if (mainForm == nullptr) {
        return;
    }
    // The loop ends when the main form closes (its window sees to it), whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    mainForm->Show();
    QApplication::exec();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(iconOf(flags), QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::NoButton, active);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    const ButtonSet* set = &buttonSets.front();
    for (const ButtonSet& candidate : buttonSets) {
        if (candidate.style == (flags & 0x0Fu)) {
            set = &candidate;
        }
    }
    for (const auto& [button, id] : set->buttons) {
        if (button != QMessageBox::NoButton) {
            box.addButton(button);
        }
    }
    makeRoomForTitle(box);
    box.exec();
    int result = set->buttons.front().second;
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const auto& [button, id] : set->buttons) {
        if (button == pressed && button != QMessageBox::NoButton) {
            result = id;
        }
    }
    if (active) {
        active->activateWindow();
    }
    return result;
}

void SetProgramIdentity(const std::string& name, const std::string& version,
                        const std::string& desktopEntry) {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    // The desktop's identity of the program: the window manager groups its windows under the desktop entry
    // of that name and shows that entry's name and icon.
    QApplication::setApplicationName(QString::fromStdString(name));
    QApplication::setApplicationVersion(QString::fromStdString(version));
    QGuiApplication::setDesktopFileName(QString::fromStdString(desktopEntry));
}

int RunProgram(const char* programName, const std::function<void()>& startUp) {
    // A page's decoded text is a set of large blocks replaced as a whole on every fetch. With a fixed
    // threshold they come from and go back to the system; glibc would otherwise raise the threshold after
    // the first large block is freed and leave the next page's blocks as holes in the heap.
    constexpr int largeBlockThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlockThreshold);
    // Qt is handed the program name alone: the program takes no arguments.
    static int argc = 1;
    static std::array<char*, 2> argv{const_cast<char*>(programName), nullptr};
    std::optional<Platform> platform;
    if (QCoreApplication::instance() == nullptr) {
        platform.emplace(argc, argv.data());
    }
    return RunStartUp(startUp);
}
