// Takes the README's picture of the font dialog: the real main window runs Change Font, and the dialog, once
// it is up and painted, is saved as a PNG and cancelled. Run it under Xvfb (tools/font-dialog-picture).

#include "app/Tamblewick.h"
#include "ui/TApplication.h"
#include "ui/TFontDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(50);
constexpr auto paintDelay = std::chrono::milliseconds(300);
constexpr int pollLimit = 200; // ten seconds

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    const int code = RunProgram(argv[0], [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        QTimer poll;
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->objectName() == QLatin1String(FontDialogNames::window)) {
                poll.stop();
                QTimer::singleShot(paintDelay, dialog, [&, dialog] {
                    saved = dialog->grab().save(out);
                    dialog->reject();
                    Form1->close();
                });
            } else if (++polls > pollLimit) {
                poll.stop();
                Form1->close();
            }
        });
        QTimer::singleShot(0, Form1, [&] {
            poll.start(pollInterval);
            Form1->ChangeFont1->trigger();
        });
        Application->Run();
    });
    if (!saved) {
        std::fprintf(stderr, "%s: no picture of the font dialog was taken\n", argv[0]);
        return 1;
    }
    return code;
}
