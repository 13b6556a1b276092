#include "ui/win32/Win32TextAreaMessages.h"

#include "base/PageBuffer.h"
#include "text/WordClass.h"
#include "ui/win32/Win32TextArea.h"

#include <richedit.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

using C = TextCommand;
using textArea::highWord;
using textArea::lowWord;
using textArea::pixel;

// The edit-field messages that are commands of the controller.
constexpr struct {
    UINT message;
    TextCommand command;
} messageCommands[] = {
    {WM_COPY, C::Copy},
    {WM_CUT, C::Cut},
    {WM_PASTE, C::Paste},
    {WM_CLEAR, C::DeleteSelection},
};

// EM_GETLIMITTEXT's answer: the text has no limit of its own.
constexpr LRESULT noLimit = 0x7FFFFFFE;

// The line of the character that holds UTF-16 unit `unit` (a unit inside CR LF or a surrogate pair stands
// for its character); past the end, the last line.
std::size_t lineOfUnit(TextController& view, WPARAM unit) {
    return view.store().lineOf(view.offsetOfUnit(unit));
}

// EM_FINDWORDBREAK, a rich edit control's message, by which screen readers find an edit field's words: the
// core's word rule, as Ctrl+Left and Ctrl+Right and a double click follow it, in UTF-16 units. A flag, an
// accent and an emoji sequence stay within their character.
LRESULT findWordBreak(TextController& view, WPARAM request, LPARAM unit) {
    const TextEditor& editor = view.editor();
    const TextStore& store = view.store();
    const std::size_t offset =
        editor.boundaryAtOrBefore(view.offsetOfUnit(static_cast<std::size_t>(std::max<LPARAM>(0, unit))));
    const auto units = [&](std::size_t at) { return static_cast<LRESULT>(view.unitsBefore(at)); };
    // The character at offset: none at the end; a line break; or a blank, a word's or other.
    const auto classOf = [&]() -> std::optional<words::Class> {
        if (offset >= store.size()) {
            return std::nullopt;
        }
        std::string scratch;
        const std::string_view character = store.bytes(offset, editor.nextCharacter(offset), scratch);
        if (character.front() == '\r' || character.front() == '\n') {
            return std::nullopt;
        }
        return words::classOfCharacter(character);
    };
    const bool lineBreak = offset < store.size() && !classOf();
    switch (request) {
    case WB_LEFT:
    case WB_MOVEWORDLEFT:
    case WB_LEFTBREAK:
        return units(editor.previousWord(offset)); // the start of the word before
    case WB_RIGHT:
    case WB_MOVEWORDRIGHT:
        return units(editor.nextWord(offset)); // the start of the next word, past the blanks
    case WB_RIGHTBREAK:
        return units(offset < store.size() ? editor.wordAt(offset).second : offset); // the word's end
    case WB_ISDELIMITER:
        return lineBreak || classOf() == words::Class::Blank;
    case WB_CLASSIFY:
        return lineBreak ? WBF_BREAKLINE : classOf() == words::Class::Blank ? WBF_ISWHITE : 0;
    default:
        return 0;
    }
}

// The messages that read or move by lines, rectangles and points.
LRESULT answerLines(Win32TextArea& area, UINT message, WPARAM wParam, LPARAM lParam) {
    TextController& view = area.core();
    HWND window = area.Handle();
    const TextStore& store = view.store();
    const auto asked = static_cast<int>(wParam); // -1 (the caret's) arrives as a WPARAM of all ones
    const auto unitsOfLine = [&](std::size_t line) {
        return std::pair(view.unitsBefore(store.lineStart(line)), view.unitsBefore(store.lineEnd(line)));
    };
    switch (message) {
    case EM_LINEINDEX: {
        const std::size_t line = asked == -1 ? store.lineOf(view.editor().position()) : wParam;
        return line < store.lineCount() ? static_cast<LRESULT>(unitsOfLine(line).first) : -1;
    }
    case EM_LINELENGTH: {
        if (asked == -1) {
            // What the selection leaves of the lines it touches.
            const std::size_t start = view.editor().selectionStart();
            const std::size_t end = view.editor().selectionEnd();
            return static_cast<LRESULT>(view.unitsBefore(start) - unitsOfLine(store.lineOf(start)).first +
                                        unitsOfLine(store.lineOf(end)).second - view.unitsBefore(end));
        }
        const auto [start, end] = unitsOfLine(lineOfUnit(view, wParam));
        return static_cast<LRESULT>(end - start);
    }
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(asked == -1 ? store.lineOf(view.editor().selectionStart())
                                                : lineOfUnit(view, wParam));
    case EM_GETLINE: {
        // The buffer's first WORD tells how many units fit; the line goes in without a terminating zero.
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        if (out == nullptr || wParam >= store.lineCount()) {
            return 0;
        }
        const std::size_t room = *reinterpret_cast<const WORD*>(out);
        const std::u16string units = view.utf16(store.lineStart(wParam), store.lineEnd(wParam));
        const std::size_t copied = std::min(room, units.size());
        std::copy_n(units.begin(), copied, out);
        return static_cast<LRESULT>(copied);
    }
    case EM_CHARFROMPOS: {
        // The nearest character boundary, in the low word, and its line, in the high word (each cut to 16
        // bits, as the edit field's); a point outside the window has none.
        RECT client{};
        GetClientRect(window, &client);
        const POINT point{lowWord(lParam), highWord(lParam)};
        if (!PtInRect(&client, point)) {
            return -1;
        }
        const std::size_t offset = view.offsetAt(point.x, point.y);
        return static_cast<LRESULT>(MAKELONG(view.unitsBefore(offset), store.lineOf(offset)));
    }
    case EM_GETRECT: {
        if (lParam != 0) {
            // Where the text is laid out: the client area within the view's margins.
            RECT client{};
            GetClientRect(window, &client);
            const int margin = pixel(TextController::margin);
            *reinterpret_cast<RECT*>(lParam) = {margin, margin, std::max<LONG>(margin, client.right - margin),
                                                std::max<LONG>(margin, client.bottom - margin)};
        }
        return 0;
    }
    case EM_LINESCROLL: {
        // Columns of the font's average character, and lines.
        const double column = std::max(1.0, view.metrics().spaceWidth());
        area.show(view.scrollBy(static_cast<std::ptrdiff_t>(static_cast<LONG>(lParam)),
                                static_cast<double>(asked) * column));
        return TRUE;
    }
    case EM_SCROLL: {
        const auto page = static_cast<std::ptrdiff_t>(view.pageLines());
        std::ptrdiff_t lines = 0;
        switch (wParam) {
        case SB_LINEUP:
            lines = -1;
            break;
        case SB_LINEDOWN:
            lines = 1;
            break;
        case SB_PAGEUP:
            lines = -page;
            break;
        case SB_PAGEDOWN:
            lines = page;
            break;
        default:
            return FALSE;
        }
        const std::size_t before = view.firstLine();
        area.show(view.scrollBy(lines, 0));
        const auto moved =
            static_cast<std::ptrdiff_t>(view.firstLine()) - static_cast<std::ptrdiff_t>(before);
        // Nothing to scroll is an answer of FALSE, as the edit field's.
        return moved == 0 ? FALSE : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(moved), TRUE));
    }
    case EM_REPLACESEL: {
        // A program replaces the selection even of a read-only field; wParam FALSE leaves nothing to undo.
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        const std::string bytes = text != nullptr ? win32::narrow(text) : std::string();
        TextChange change = view.replace(view.editor().selectionStart(), view.editor().selectionEnd(), bytes,
                                         TextController::Requester::Program);
        if (wParam == FALSE) {
            view.forgetUndo();
        }
        change |= view.ensureCaretVisible();
        area.show(change);
        return 0;
    }
    case EM_GETTHUMB:
        return static_cast<LRESULT>(view.firstLine());
    default:
        return 0;
    }
}

} // namespace

namespace textAreaMessages {

std::optional<LRESULT> answer(Win32TextArea& area, UINT message, WPARAM wParam, LPARAM lParam) {
    TextController& view = area.core();
    for (const auto& pair : messageCommands) {
        if (pair.message == message) {
            area.show(view.run(pair.command));
            return 0;
        }
    }
    switch (message) {
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(view.unitCount());
    case WM_GETTEXT: {
        if (wParam == 0 || lParam == 0) {
            return 0;
        }
        // What fits, and the terminating zero: a character whose units do not all fit stays out.
        const std::size_t most = wParam - 1;
        const std::size_t end = most >= view.unitCount() ? view.store().size() : view.offsetOfUnit(most);
        const std::u16string units = view.utf16(0, end);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy(units.begin(), units.end(), out);
        out[units.size()] = L'\0';
        return static_cast<LRESULT>(units.size());
    }
    case WM_SETTEXT: {
        try {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            const std::string bytes = text != nullptr ? win32::narrow(text) : std::string();
            area.setText(PageBuffer::copyOf(bytes), bytes.size());
        } catch (const std::bad_alloc&) {
            return FALSE; // the old text stands
        }
        return TRUE;
    }
    case WM_SETFONT:
        area.setFont(reinterpret_cast<HFONT>(wParam), area.textColor());
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(area.font());
    case EM_GETSEL: {
        const std::size_t start = view.unitsBefore(view.editor().selectionStart());
        const std::size_t end = view.unitsBefore(view.editor().selectionEnd());
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        }
        return start > 0xFFFF || end > 0xFFFF ? -1 : static_cast<LRESULT>(MAKELONG(start, end));
    }
    case EM_SETSEL: {
        // The caret goes to the end given; a start of -1 only takes the selection away, an end below 0 is the
        // text's end. Like an EDIT control's, the view stays (EM_SCROLLCARET brings the caret into it).
        const auto start = static_cast<int>(wParam);
        const auto offsetOf = [&](int units) {
            return units < 0 ? view.store().size() : view.offsetOfUnit(static_cast<std::size_t>(units));
        };
        const std::size_t caret = view.editor().position();
        area.show(start == -1 ? view.selectKeepingView(caret, caret)
                              : view.selectKeepingView(offsetOf(start), offsetOf(static_cast<int>(lParam))));
        return 0;
    }
    case EM_SCROLLCARET:
        area.show(view.ensureCaretVisible());
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(view.firstLine());
    case EM_POSFROMCHAR: {
        if (wParam > view.unitCount()) {
            return -1;
        }
        // Where the caret would stand: by a character of the other direction, the trailing edge of the one
        // before, as the EDIT control answers.
        const ViewRect at = view.caretRect(view.offsetOfUnit(wParam));
        return static_cast<LRESULT>(
            MAKELONG(static_cast<short>(std::clamp(pixel(at.x), SHRT_MIN, SHRT_MAX)),
                     static_cast<short>(std::clamp(pixel(at.y), SHRT_MIN, SHRT_MAX))));
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(area.lineCount());
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_LINEFROMCHAR:
    case EM_GETLINE:
    case EM_CHARFROMPOS:
    case EM_GETRECT:
    case EM_LINESCROLL:
    case EM_SCROLL:
    case EM_REPLACESEL:
    case EM_GETTHUMB:
        return answerLines(area, message, wParam, lParam);
    case EM_FINDWORDBREAK:
        return findWordBreak(view, wParam, lParam);
    case EM_CANUNDO:
        // What there is to undo, read-only or not, as the edit field answers (its undo waits until the field
        // is no longer read-only).
        return view.editor().canUndo();
    case EM_UNDO:
    case WM_UNDO: {
        const bool could = !view.rules().readOnly && view.editor().canUndo();
        area.show(view.run(C::Undo));
        return could;
    }
    case EM_GETMODIFY:
        return area.modified();
    case EM_SETMODIFY:
        area.setModified(wParam != 0);
        return 0;
    case EM_SETREADONLY:
        view.setReadOnly(wParam != 0);
        return TRUE;
    case EM_GETLIMITTEXT:
        return noLimit;
    case EM_SETLIMITTEXT:
        return 0; // taken, and without effect: there is no limit to lift
    default:
        return std::nullopt;
    }
}

} // namespace textAreaMessages
