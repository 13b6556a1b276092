/*
 * Finds which loaded module holds a code address and the address's offset inside it, and shows a
 * start-up failure in a blocking error box.
 */
#include "ui/Platform.h"

#include <QMessageBox>
#include <QString>

#include <dlfcn.h>

FailurePlace placeOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    // The offset is measured from the module's load base: base 0x400000 and address 0x401a30 give
    // 0x1a30.
    return {slash == std::string::npos ? path : path.substr(slash + 1),
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
}

void showStartUpFailure(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
