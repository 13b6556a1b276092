/*
 * Keeps the program-wide application object and shows failures. A command run through Dispatch
 * shows its failure in the error box and the loop goes on. A start-up failure is reported and ends
 * in exit code 1.
 */
#include "ui/TApplication.h"

#include "ui/FailureReport.h"
#include "ui/TForm.h"

#include "base/FailureText.h"

TApplication* Application = nullptr;

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    while (!m_forms.empty()) {
        m_forms.pop_back();
    }
    // The global is cleared only while it still points here, so destroying an older object leaves
    // a newer one's registration in place.
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::adoptForm(std::unique_ptr<TForm> form) {
    m_forms.push_back(std::move(form));
}

void TApplication::Dispatch(const std::function<void()>& command) noexcept {
    try {
        command();
    } catch (...) {
        keepCloseRequests();
        HandleException();
        actOnKeptCloseRequests();
    }
}

void TApplication::HandleException() noexcept {
    try {
        const CurrentFailure failure = currentFailure();
        MessageBox(errorBoxText(failure.message), Title, MB_OK | MB_ICONERROR);
    } catch (...) {
        // Showing the box failed too (out of memory, say); there is nothing left to show it with.
    }
}

int RunStartUp(const std::function<void()>& startUp) {
    TApplication application;
    try {
        startUp();
    } catch (...) {
        reportStartUpFailure();
        return 1;
    }
    return 0;
}
