/*
 * Hands RunProgram a block that initializes the application, names it, creates the main window and
 * runs its loop.
 */
#include "app/Tamblewick.h"
#include "ui/TApplication.h"

int main(int /*argc*/, char** argv) {
    return RunProgram(argv[0], [] {
        Application->Initialize();
        SetProgramIdentity("Tamblewick", TAMBLEWICK_VERSION, "org.example.tamblewick");
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Application->Run();
    });
}
