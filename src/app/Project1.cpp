#include "app/Tamblewick.h"
#include "ui/TApplication.h"

#include <QApplication>
#include <QIcon>

#include <malloc.h>

int main(int /*argc*/, char** argv) {
    // A page's decoded text is a set of large blocks replaced as a whole on every fetch. With a fixed
    // threshold they come from and go back to the system; glibc would otherwise raise the threshold after
    // the first large block is freed and leave the next page's blocks as holes in the heap.
    constexpr int largeBlockThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlockThreshold);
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
