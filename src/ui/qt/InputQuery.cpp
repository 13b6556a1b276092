#include "ui/InputQuery.h"

#include "ui/TFont.h"
#include "ui/qt/QtFont.h"
#include "ui/qt/QtWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <optional>
#include <utility>

namespace {

// The dialog's units from its font: the average width of the letters, and their height.
std::pair<int, int> unitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {metrics.horizontalAdvance(alphabet) / 52, metrics.height()};
}

QString fromText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The dialog notes the window manager's frame around it as it closes, while the frame still holds it.
class InputDialog : public QDialog {
public:
    using QDialog::QDialog;
    X11Frame frame;

    void done(int result) override {
        frame = X11Frame::of(*this);
        QDialog::done(result);
    }
};

// Runs the dialog; the edit's text after OK, nothing otherwise. The dialog is destroyed on return; frame is
// where the window manager held it.
std::optional<std::string> runDialog(const std::string& caption, const std::string& prompt,
                                     const std::string& value, X11Frame& frame) {
    QWidget* active = QApplication::activeWindow();
    InputDialog dialog(active, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(fromText(caption));
    // The default font of a new window, not the main window's.
    dialog.setFont(toQFont(TFont{}));
    const auto [x, y] = unitsOf(dialog.font());
    const QFontMetrics metrics(dialog.font());

    auto* label = new QLabel(fromText(prompt), &dialog);
    label->setTextFormat(Qt::PlainText);
    const int widest = InputQueryPromptWidth(x);
    TSize promptText{metrics.horizontalAdvance(label->text()), metrics.height()};
    if (promptText.Width > widest) {
        label->setWordWrap(true);
        promptText = {widest, label->heightForWidth(widest)};
    }
    auto* edit = new QLineEdit(fromText(value), &dialog);
    edit->setMaxLength(InputQueryMaxLength);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);

    const InputQueryGeometry geometry = InputQueryLayout(x, y, promptText, edit->sizeHint().height());
    label->setGeometry(toQRect(geometry.Prompt));
    edit->setGeometry(toQRect(geometry.Edit));
    edit->selectAll();
    ok->setGeometry(toQRect(geometry.Ok));
    cancel->setGeometry(toQRect(geometry.Cancel));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QWidget::setTabOrder(edit, ok);
    QWidget::setTabOrder(ok, cancel);

    dialog.setFixedSize(toQSize(geometry.Client));
    // Centred on the primary screen, or on the active window's monitor when that is another one.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (active != nullptr && active->screen() != nullptr && active->screen() != screen) {
        screen = active->screen();
    }
    if (screen != nullptr) {
        dialog.move(toQPoint(CentredOnScreen(fromQRect(screen->geometry()), fromQSize(OuterSize(dialog)))));
    }
    edit->setFocus();

    const int result = dialog.exec();
    frame = dialog.frame;
    if (result != QDialog::Accepted) {
        return std::nullopt;
    }
    return edit->text().toStdString();
}

} // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    X11Frame frame;
    std::optional<std::string> entered = runDialog(caption, prompt, value, frame);
    // The caller may hold the thread next (a fetch does): the dialog leaves the screen now, not at the
    // loop's next turn.
    RepaintNow(frame);
    if (!entered) {
        return false;
    }
    value = std::move(*entered);
    return true;
}
