/*
 * Feeds an input method's composition to the text controller and places the candidate window at
 * the caret. The imm32 functions are looked up once, on first use, and a missing module or
 * function makes compose and placeCompositionWindow do nothing. compose reads one
 * WM_IME_COMPOSITION's finished and composing strings from the window's input context, releases
 * the context, and only then hands both to TextController::compose.
 */
#include "ui/win32/Win32TextAreaInputMethod.h"

#include "ui/win32/Win32TextArea.h"

#include <imm.h>

#include "text/Utf8.h"

#include <string>
#include <type_traits>

namespace {

// The input method functions, looked up once: imm32 is part of every Windows. Of it the text area asks the
// candidate window's place and what is composed.
struct InputMethod {
    HIMC(WINAPI* getContext)(HWND) = nullptr;
    BOOL(WINAPI* releaseContext)(HWND, HIMC) = nullptr;
    BOOL(WINAPI* setCompositionWindow)(HIMC, COMPOSITIONFORM*) = nullptr;
    LONG(WINAPI* getCompositionString)(HIMC, DWORD, LPVOID, DWORD) = nullptr;
};

const InputMethod& inputMethod() {
    static const InputMethod functions = [] {
        InputMethod found;
        HMODULE module = LoadLibraryW(L"imm32.dll");
        const auto take = [module](auto& function, const char* symbol) {
            // GetProcAddress returns a generic function pointer, so the cast through void*
            // converts it to each member's own type, taken from the lambda's reference parameter.
            // A symbol that is not found leaves nullptr.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(module, symbol)));
        };
        if (module != nullptr) {
            take(found.getContext, "ImmGetContext");
            take(found.releaseContext, "ImmReleaseContext");
            take(found.setCompositionWindow, "ImmSetCompositionWindow");
            take(found.getCompositionString, "ImmGetCompositionStringW");
        }
        return found;
    }();
    return functions;
}

// The context's string of kind (GCS_COMPSTR, GCS_RESULTSTR) as UTF-8.
std::string compositionString(const InputMethod& functions, HIMC context, DWORD kind) {
    // A call with no buffer asks the size in bytes, not characters. Zero or a negative error code
    // gives an empty string.
    const LONG bytes = functions.getCompositionString(context, kind, nullptr, 0);
    if (bytes <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
    const LONG got = functions.getCompositionString(context, kind, text.data(), static_cast<DWORD>(bytes));
    // The second answer may be shorter than the first: 10 bytes asked and 8 got leave 4 units.
    text.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(wchar_t) : 0);
    return utf8::fromUtf16(std::wstring_view(text));
}

} // namespace

namespace textAreaInputMethod {

std::optional<TextChange> compose(HWND window, TextController& view, LPARAM flags) {
    const InputMethod& functions = inputMethod();
    if (functions.getContext == nullptr || functions.releaseContext == nullptr ||
        functions.getCompositionString == nullptr || (flags & (GCS_COMPSTR | GCS_RESULTSTR)) == 0) {
        return std::nullopt;
    }
    HIMC context = functions.getContext(window);
    if (context == nullptr) {
        return std::nullopt;
    }
    TextController::Composition composition;
    if ((flags & GCS_RESULTSTR) != 0) {
        composition.commit = compositionString(functions, context, GCS_RESULTSTR);
    }
    if ((flags & GCS_COMPSTR) != 0) {
        composition.preedit = compositionString(functions, context, GCS_COMPSTR);
        // With a null buffer, GCS_CURSORPOS answers the cursor's place in UTF-16 units. Without
        // that flag the cursor stands after the whole preedit: 3 for three characters of the first
        // plane.
        const LONG cursor = (flags & GCS_CURSORPOS) != 0
                                ? functions.getCompositionString(context, GCS_CURSORPOS, nullptr, 0)
                                : -1;
        composition.preeditCursor =
            cursor >= 0 ? static_cast<std::size_t>(cursor) : utf8::toUtf16(composition.preedit).size();
    }
    // Released before the controller runs, so every successful getContext on this path is paired
    // with a release.
    functions.releaseContext(window, context);
    return view.compose(composition);
}

TextChange endComposition(TextController& view) {
    return view.compose({});
}

void placeCompositionWindow(HWND window, TextController& view) {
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
    // CFS_POINT puts the window at the caret's top left, the caret rectangle turned into pixels by
    // textArea::pixel.
    form.ptCurrentPos = {textArea::pixel(caret.x), textArea::pixel(caret.y)};
    functions.setCompositionWindow(context, &form);
    functions.releaseContext(window, context);
}

} // namespace textAreaInputMethod
