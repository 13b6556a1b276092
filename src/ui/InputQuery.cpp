#include "ui/InputQuery.h"

#include "ui/TFont.h"
#include "ui/TForm.h"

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

// The dialog's measures are multiples of a quarter of the average letter width (X) and an eighth of the
// letter height (Y) of its font.
struct DialogUnits {
    int x;
    int y;
    int across(int quarters) const { return MulDiv(quarters, x, 4); }
    int down(int eighths) const { return MulDiv(eighths, y, 8); }
};

DialogUnits unitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {metrics.horizontalAdvance(alphabet) / 52, metrics.height()};
}

QString fromText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs the dialog; the edit's text after OK, nothing otherwise. The dialog is destroyed on return.
std::optional<std::string> runDialog(const std::string& caption, const std::string& prompt,
                                     const std::string& value) {
    QWidget* active = QApplication::activeWindow();
    QDialog dialog(active, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(fromText(caption));
    // The default font of a new window, not the main window's.
    dialog.setFont(toQFont(TFont{}));
    const DialogUnits units = unitsOf(dialog.font());
    const QFontMetrics metrics(dialog.font());

    auto* label = new QLabel(fromText(prompt), &dialog);
    label->setTextFormat(Qt::PlainText);
    const int left = units.across(8);
    const int widest = units.across(164);
    const int promptWidth = metrics.horizontalAdvance(label->text());
    if (promptWidth <= widest) {
        label->setGeometry(left, units.down(8), promptWidth, metrics.height());
    } else {
        label->setWordWrap(true);
        label->setGeometry(left, units.down(8), widest, label->heightForWidth(widest));
    }

    auto* edit = new QLineEdit(fromText(value), &dialog);
    edit->setMaxLength(InputQueryMaxLength);
    edit->setGeometry(left, label->geometry().bottom() + 1 + 5, widest, edit->sizeHint().height());
    edit->selectAll();

    const int buttonTop = edit->geometry().bottom() + 1 + 15;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setGeometry(units.across(38), buttonTop, units.across(50), units.down(14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setGeometry(units.across(92), buttonTop, units.across(50), units.down(14));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QWidget::setTabOrder(edit, ok);
    QWidget::setTabOrder(ok, cancel);

    dialog.setFixedSize(units.across(180), cancel->geometry().bottom() + 1 + 13);
    // Centred on the primary screen, or on the active window's monitor when that is another one.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (active != nullptr && active->screen() != nullptr && active->screen() != screen) {
        screen = active->screen();
    }
    if (screen != nullptr) {
        dialog.move(CentredOnScreen(screen->geometry(), OuterSize(dialog)));
    }
    edit->setFocus();

    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return edit->text().toStdString();
}

} // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    std::optional<std::string> entered = runDialog(caption, prompt, value);
    // The caller may hold the thread next (a fetch does): the dialog leaves the screen now, not at the
    // loop's next turn.
    RepaintNow();
    if (!entered) {
        return false;
    }
    value = std::move(*entered);
    return true;
}
