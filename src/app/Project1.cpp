#include "app/Tamblewick.h"
#include "ui/TApplication.h"

#include <QApplication>
#include <QIcon>

int main(int /*argc*/, char** argv) {
    return RunProgram(argv[0], [] {
        Application->Initialize();
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
        // The desktop's identity of the program: the window manager groups its windows under the desktop
        // entry of that name and shows that entry's name and icon.
        QApplication::setApplicationName(QStringLiteral("Tamblewick"));
        QApplication::setApplicationVersion(QStringLiteral(TAMBLEWICK_VERSION));
        QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tamblewick"));
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Application->Run();
    });
}
