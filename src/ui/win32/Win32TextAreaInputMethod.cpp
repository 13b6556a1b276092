#include "ui/win32/Win32TextAreaInputMethod.h"

#include "ui/win32/Win32TextArea.h"

#include <imm.h>

#include <type_traits>

namespace {

// The input method functions, looked up once: imm32 is part of every Windows, and the candidate window's
// place is all that is asked of it.
struct InputMethod {
    HIMC(WINAPI* getContext)(HWND) = nullptr;
    BOOL(WINAPI* releaseContext)(HWND, HIMC) = nullptr;
    BOOL(WINAPI* setCompositionWindow)(HIMC, COMPOSITIONFORM*) = nullptr;
};

const InputMethod& inputMethod() {
    static const InputMethod functions = [] {
        InputMethod found;
        HMODULE module = LoadLibraryW(L"imm32.dll");
        const auto take = [module](auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(module, symbol)));
        };
        if (module != nullptr) {
            take(found.getContext, "ImmGetContext");
            take(found.releaseContext, "ImmReleaseContext");
            take(found.setCompositionWindow, "ImmSetCompositionWindow");
        }
        return found;
    }();
    return functions;
}

} // namespace

namespace textAreaInputMethod {

void placeCompositionWindow(HWND window, TextView& view) {
    const InputMethod& functions = inputMethod();
    if (functions.getContext == nullptr || functions.releaseContext == nullptr ||
        functions.setCompositionWindow == nullptr) {
        return;
    }
    HIMC context = functions.getContext(window);
    if (context == nullptr) {
        return;
    }
    const ViewRect caret = view.caretRect();
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = {textArea::pixel(caret.x), textArea::pixel(caret.y)};
    functions.setCompositionWindow(context, &form);
    functions.releaseContext(window, context);
}

} // namespace textAreaInputMethod
