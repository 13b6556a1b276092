#include "ui/TApplication.h"

#include "ui/TForm.h"

#include "base/FailureText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cxxabi.h>
#include <dlfcn.h>
#include <malloc.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <typeinfo>

TApplication* Application = nullptr;

namespace {

// Where the last failure raised by our own code was thrown, so that the start-up report can name the module
// and the place. Our objects are linked with --wrap=__cxa_throw, which routes every throw through here.
constexpr int largeBlockThreshold = 128 * 1024;

thread_local const std::type_info* lastThrownType = nullptr;
thread_local void* lastThrowSite = nullptr;

struct ButtonSet {
    unsigned style;
    std::array<std::pair<QMessageBox::StandardButton, int>, 3> buttons;
};
constexpr std::array<ButtonSet, 6> buttonSets{{
    {MB_OK, {{{QMessageBox::Ok, IDOK}}}},
    {MB_OKCANCEL, {{{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}}},
    {MB_ABORTRETRYIGNORE,
     {{{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}}},
    {MB_YESNOCANCEL, {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}}},
    {MB_YESNO, {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}}},
    {MB_RETRYCANCEL, {{{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}}},
}};

QMessageBox::Icon iconOf(unsigned style) {
    switch (style & 0xF0u) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The class name of a type as the report shows it: demangled, without namespaces.
std::string className(const std::type_info* type) {
    if (type == nullptr) {
        return {};
    }
    std::string name = demangledName(*type);
    const auto templateStart = name.find('<');
    const auto lastScope = name.rfind("::", templateStart);
    return lastScope == std::string::npos ? name : name.substr(lastScope + 2);
}

struct FailurePlace {
    std::string module;
    std::uintptr_t offset = 0;
};

// The module holding an address and the address's offset within it.
FailurePlace placeOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return {slash == std::string::npos ? path : path.substr(slash + 1),
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
}

// The failure being handled: its kind and message. Call inside a catch block only.
struct CurrentFailure {
    const std::type_info* type = nullptr;
    std::string className;
    std::string message;
};
CurrentFailure currentFailure() {
    CurrentFailure failure{abi::__cxa_current_exception_type(), {}, {}};
    failure.className = className(failure.type);
    try {
        throw;
    } catch (const std::exception& exception) {
        failure.message = exception.what();
        if (const auto* named = dynamic_cast<const NamedFailure*>(&exception)) {
            failure.className = named->ClassName();
        }
    } catch (...) {
        // A kind that carries no message of ours: shown with an empty text, never dropped.
    }
    return failure;
}

void reportStartUpFailure() {
    const CurrentFailure failure = currentFailure();
    const bool knownSite =
        lastThrownType != nullptr && failure.type != nullptr && *lastThrownType == *failure.type;
    const void* site = knownSite ? lastThrowSite : reinterpret_cast<const void*>(&reportStartUpFailure);
    const FailurePlace place = placeOf(site);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QString::fromStdString(StartUpFailureText(failure.className, place.module,
                                                              place.offset, failure.message)),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// The platform: Qt's application with a last line of defence, so that no failure ever crosses Qt's event
// loop even when it comes from event handling that no command dispatch wraps.
class Platform : public QApplication {
public:
    Platform(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Application != nullptr) {
                Application->HandleException();
            }
            return false;
        }
    }
};

} // namespace

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));
[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    lastThrownType = type;
    lastThrowSite = __builtin_return_address(0);
    __real___cxa_throw(object, type, destructor);
}
}

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    while (!m_forms.empty()) {
        m_forms.pop_back();
    }
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::adoptForm(std::unique_ptr<TForm> form) {
    m_forms.push_back(std::move(form));
}

void TApplication::Run() {
    TForm* mainForm = MainForm();
    if (mainForm == nullptr) {
        return;
    }
    // The loop ends when the main form closes (TForm sees to it), whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    mainForm->Show();
    QApplication::exec();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(iconOf(flags), QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::NoButton, active);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    const ButtonSet* set = &buttonSets.front();
    for (const ButtonSet& candidate : buttonSets) {
        if (candidate.style == (flags & 0x0Fu)) {
            set = &candidate;
        }
    }
    for (const auto& [button, id] : set->buttons) {
        if (button != QMessageBox::NoButton) {
            box.addButton(button);
        }
    }
    box.exec();
    int result = set->buttons.front().second;
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const auto& [button, id] : set->buttons) {
        if (button == pressed && button != QMessageBox::NoButton) {
            result = id;
        }
    }
    if (active) {
        active->activateWindow();
    }
    return result;
}

void TApplication::ShowException(const std::exception& failure) {
    MessageBox(errorBoxText(failure.what()), Title, MB_OK | MB_ICONERROR);
}

void TApplication::Dispatch(const std::function<void()>& command) noexcept {
    try {
        command();
    } catch (...) {
        HandleException();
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

std::string StartUpFailureText(const std::string& className, const std::string& module,
                               std::uintptr_t address, const std::string& message) {
    std::array<char, 2 * sizeof(std::uintptr_t)> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), address, 16).ptr;
    std::string hex(digits.data(), end);
    for (char& c : hex) {
        c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    constexpr std::size_t addressDigits = 8;
    if (hex.size() < addressDigits) {
        hex.insert(0, addressDigits - hex.size(), '0');
    }
    const bool period = !message.empty() && message.back() != '.';
    return "Exception " + className + " in module " + module + " at " + hex + ".\r\n" + message +
           (period ? "." : "") + "\r\n";
}

int RunProgram(const char* programName, const std::function<void()>& startUp) {
    // A page and its decoded text are large blocks that are replaced as a whole on every fetch. With a fixed
    // threshold they come from and go back to the system; glibc would otherwise raise the threshold after
    // the first large block is freed and leave the next page's blocks as holes in the heap.
    mallopt(M_MMAP_THRESHOLD, largeBlockThreshold);
    // Qt is handed the program name alone: the program takes no arguments.
    static int argc = 1;
    static std::array<char*, 2> argv{const_cast<char*>(programName), nullptr};
    std::optional<Platform> platform;
    if (QCoreApplication::instance() == nullptr) {
        platform.emplace(argc, argv.data());
    }
    TApplication application;
    try {
        startUp();
    } catch (...) {
        reportStartUpFailure();
        return 1;
    }
    return 0;
}
