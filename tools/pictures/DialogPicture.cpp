// Takes a README picture of one of the main window's dialogs: the real main window runs the command, and the
// dialog, once it is up and painted, is saved as a PNG and cancelled. Run it under Xvfb
// (tools/dialog-pictures).

#include "app/Tamblewick.h"
#include "ui/TApplication.h"
#include "ui/qt/FontDialogNames.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(50);
constexpr auto paintDelay = std::chrono::milliseconds(300);
constexpr int pollLimit = 200; // ten seconds

// The commands whose dialogs have a picture, and how to know their dialog when it is up.
struct Command {
    const char* name;
    TMenuItem* TForm1::*item;
    const char* dialogName; // the dialog's object name; empty: any modal dialog
};
const Command commands[] = {
    {"open-url", &TForm1::OpenURL1, ""},
    {"change-font", &TForm1::ChangeFont1, FontDialogNames::window},
};

} // namespace

int main(int argc, char** argv) {
    const Command* command = nullptr;
    for (const auto& candidate : commands) {
        if (argc == 3 && std::strcmp(argv[1], candidate.name) == 0)
            command = &candidate;
    }
    if (command == nullptr) {
        std::fprintf(stderr, "usage: %s open-url|change-font PNG\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool saved = false;
    const int code = RunProgram(argv[0], [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        QTimer poll;
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && (*command->dialogName == '\0' ||
                                      dialog->objectName() == QLatin1String(command->dialogName))) {
                poll.stop();
                QTimer::singleShot(paintDelay, dialog, [&, dialog] {
                    saved = dialog->grab().save(out);
                    dialog->reject();
                    Form1->View().close();
                });
            } else if (++polls > pollLimit) {
                poll.stop();
                Form1->View().close();
            }
        });
        QTimer::singleShot(0, &Form1->View(), [&] {
            poll.start(pollInterval);
            (Form1->*(command->item))->View().trigger();
        });
        Application->Run();
    });
    if (!saved) {
        std::fprintf(stderr, "%s: no picture of the %s dialog was taken\n", argv[0], command->name);
        return 1;
    }
    return code;
}
