#pragma once
// The application object: its title, the forms it owns, the message loop, the message box and the display of
// failures, both inside the loop (the default error box) and during start-up (the start-up failure report).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;

// Message-box styles: the low four bits choose the buttons, the next four the icon.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_RETRYCANCEL = 0x05;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// The button that closed a message box.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TApplication {
public:
    // Needs the platform to be set up (RunProgram does it); becomes the program-wide Application.
    TApplication();
    // Destroys the forms, the last created first.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The caption of the default error box.
    std::string Title;

    // The initialisation step; nothing is hooked to it.
    void Initialize() {}

    // Creates a form of the given class, owned by the application, and points reference at it. The first form
    // created becomes the main form. Lets the form's construction failures through.
    template <class Form> void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        adoptForm(std::move(form));
    }

    // The first form created, or null.
    TForm* MainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }

    // Shows the main form and runs the message loop until the main form is closed.
    void Run();

    // Shows a message box (text and caption as 8-bit UTF-8 text, style from the MB_ constants), modal for the
    // whole program, and returns the ID of the button that closed it. The window that was active before is
    // active again afterwards.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

    // Runs a command (a handler called from the loop); whatever failure it lets through is shown in the
    // default error box (its message by the period rule, titled Title, error icon, one OK button) and the
    // loop goes on. A request to close the main form that came while the command ran closes it after the
    // box. Never lets a failure out.
    void Dispatch(const std::function<void()>& command) noexcept;

    // Shows the failure being handled (call inside a catch block) in the default error box.
    void HandleException() noexcept;

private:
    void adoptForm(std::unique_ptr<TForm> form);
    // Around the error box of a failed command (each platform's): a request to close the main form that came
    // while the command held the thread is kept through the box's modal loop, and acted on once it is over.
    void keepCloseRequests();
    void actOnKeptCloseRequests();

    std::vector<std::unique_ptr<TForm>> m_forms;
};

// The program-wide application object while one exists.
extern TApplication* Application;

// Runs the start-up block with the Application in place (each platform's RunProgram calls it once the
// platform is set up): 0 when it ended normally, 1 after the failure that escaped it was reported.
int RunStartUp(const std::function<void()>& startUp);

// Tells the desktop who the program is: its name, its version and the name of its desktop entry, where the
// platform has such things (the window icon is the program's resource MAINICON on every platform).
void SetProgramIdentity(const std::string& name, const std::string& version, const std::string& desktopEntry);

// Runs the program's start-up block with the platform and the Application in place (the platform is given
// the program name only). A failure that escapes the block is reported in the "Application Error" box; the
// result is the exit code: 0 when the block ended normally, 1 after a reported failure.
int RunProgram(const char* programName, const std::function<void()>& startUp);
