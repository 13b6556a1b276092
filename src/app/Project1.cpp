#include "app/Tamblewick.h"
#include "ui/TApplication.h"

#include <QApplication>
#include <QIcon>

int main(int /*argc*/, char** argv) {
    return RunProgram(argv[0], [] {
        Application->Initialize();
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Application->Run();
    });
}
