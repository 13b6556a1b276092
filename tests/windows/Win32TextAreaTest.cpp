#include "ui/win32/Win32TextArea.h"

#include "support/ClusterPage.h"
#include "text/Utf8.h"
#include "ui/TMemo.h"

#include <gtest/gtest.h>

#include <imm.h>
#include <oleacc.h>
#include <richedit.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A window's client area (its size in client) drawn into a bitmap by draw(context), one 0x00RRGGBB pixel a
// value.
template <typename Draw> std::vector<std::uint32_t> clientPixels(HWND window, RECT& client, Draw draw) {
    GetClientRect(window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, bitmap);
    draw(context);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> copied(pixels, pixels + client.right * client.bottom);
    for (std::uint32_t& pixel : copied) {
        pixel &= 0xFFFFFF;
    }
    SelectObject(context, previous);
    DeleteDC(context);
    DeleteObject(bitmap);
    return copied;
}

// The picture of a window's client area as the screen shows it, after it was painted whole (or as it
// stands).
std::vector<std::uint32_t> screenPicture(HWND control, RECT& client, bool repainted = true) {
    if (repainted) {
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    return clientPixels(control, client, [control, &client](HDC context) {
        HDC screen = GetDC(control);
        BitBlt(context, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
        ReleaseDC(control, screen);
    });
}

constexpr int areaId = 100;
constexpr int width = 600;
constexpr int height = 400;

// The EN_CHANGE notifications the parent was sent.
int changes = 0;

LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == areaId && HIWORD(wParam) == EN_CHANGE) {
        ++changes;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* parentClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = parentProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = L"TextAreaTestParent";
        return RegisterClassExW(&windowClass) != 0;
    }();
    EXPECT_TRUE(registered);
    return L"TextAreaTestParent";
}

// Handles the messages that wait (painting, posted characters), for at most a second.
void settle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    MSG message{};
    while (std::chrono::steady_clock::now() < until && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

enum Modifiers : unsigned { none = 0, shift = 1, control = 2 };

// A window of its own with the text area filling it, in Courier New, with the focus.
class TextAreaTest : public testing::Test {
protected:
    TextAreaTest() {
        changes = 0;
        parent = CreateWindowExW(0, parentClass(), L"Text area", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
        area = make(false, true);
        window = area->Handle();
        SetFocus(window);
        settle();
    }
    ~TextAreaTest() override {
        other.clear();
        area.reset();
        DestroyWindow(parent);
        DeleteObject(font);
        settle();
    }

    // A text area with the rules and colour that the layout gives Memo1.
    std::unique_ptr<Win32TextArea> make(bool readOnly, bool hideSelection, TMemoLayout layout = {}) {
        layout.ReadOnly = readOnly;
        layout.HideSelection = hideSelection;
        auto made = std::make_unique<Win32TextArea>(parent, areaId, WS_VSCROLL | WS_HSCROLL,
                                                    RulesFor(layout, TextControllerRules::forWindows()),
                                                    win32::colorRef(layout.Color), WS_EX_CLIENTEDGE);
        RECT client{};
        GetClientRect(parent, &client);
        MoveWindow(made->Handle(), 0, 0, client.right, client.bottom, TRUE);
        made->setFont(font, RGB(0, 0, 0));
        return made;
    }

    void setText(std::string_view text) { area->setText(PageBuffer::copyOf(text), text.size()); }

    std::wstring shown() const {
        const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
        std::wstring text(length + 1, L'?');
        const auto copied = static_cast<std::size_t>(
            SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
        EXPECT_EQ(copied, length);
        EXPECT_EQ(text[copied], L'\0');
        text.resize(copied);
        return text;
    }

    // A key as the keyboard gives it: the key, with the modifiers held, and the character it types.
    void press(UINT key, unsigned modifiers = none, wchar_t typed = 0) const {
        BYTE state[256]{};
        if (modifiers & shift) {
            state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
        }
        if (modifiers & control) {
            state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
        }
        SetKeyboardState(state);
        SendMessageW(window, WM_KEYDOWN, key, 1);
        if (typed != 0) {
            SendMessageW(window, WM_CHAR, typed, 1);
        }
        const BYTE released[256]{};
        SetKeyboardState(const_cast<BYTE*>(released));
    }
    void type(std::wstring_view text) const {
        for (wchar_t unit : text) {
            SendMessageW(window, WM_CHAR, unit, 1);
        }
    }

    int lineHeight() const {
        TEXTMETRICW metrics{};
        HDC context = GetDC(window);
        HGDIOBJ previous = SelectObject(context, font);
        GetTextMetricsW(context, &metrics);
        SelectObject(context, previous);
        ReleaseDC(window, context);
        return metrics.tmHeight;
    }
    int advance(const wchar_t* text) const {
        SIZE size{};
        HDC context = GetDC(window);
        HGDIOBJ previous = SelectObject(context, font);
        GetTextExtentPoint32W(context, text, static_cast<int>(wcslen(text)), &size);
        SelectObject(context, previous);
        ReleaseDC(window, context);
        return size.cx;
    }
    POINT positionOf(std::size_t unit) const {
        const LRESULT at = SendMessageW(window, EM_POSFROMCHAR, unit, 0);
        return {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    }
    // A point in the left half of the character at column of line (counted from the first line in view): a
    // click there puts the caret before that character.
    LPARAM pointAt(int column, int line) const {
        const POINT origin = positionOf(0);
        return MAKELPARAM(origin.x + column * advance(L"x") + advance(L"x") / 4,
                          origin.y + line * lineHeight() + lineHeight() / 2);
    }

    // The client area as the text area draws it, one 0x00RRGGBB pixel a value: asked to print itself, or as
    // its painting left the screen.
    std::vector<std::uint32_t> picture(bool printed = true) const {
        RECT client{};
        if (!printed) {
            return screenPicture(window, client);
        }
        return clientPixels(window, client, [this](HDC context) {
            SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context), PRF_CLIENT);
        });
    }
    static std::size_t pixelsOf(const std::vector<std::uint32_t>& pixels, int systemColor) {
        const COLORREF color = GetSysColor(systemColor);
        const std::uint32_t value = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
        return static_cast<std::size_t>(
            std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == value; }));
    }

    std::pair<std::size_t, std::size_t> unitSelection() const {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    HWND parent = nullptr;
    HFONT font = nullptr;
    std::unique_ptr<Win32TextArea> area;
    std::vector<std::unique_ptr<Win32TextArea>> other;
    HWND window = nullptr;
};

TEST_F(TextAreaTest, APageReadsBackThroughTheControlAndAsItsBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring shown; // what WM_GETTEXT gives
        std::size_t lines;
    } const cases[] = {
        {"CR LF", "one\r\ntwo", L"one\r\ntwo", 2},
        {"LF, and one at the end", "one\ntwo\n", L"one\ntwo\n", 3},
        {"a CR alone", "one\rtwo", L"one\rtwo", 2},
        {"invalid UTF-8: one U+FFFD a byte", "a\xff\xc3(b\xe2\x82", L"a\ufffd\ufffd(b\ufffd\ufffd", 1},
        {"beyond the BMP", "\xf0\x9f\x98\x80!", L"\xd83d\xde00!", 1},
        {"nothing", "", L"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->select(0, 0);
        setText(c.bytes);
        EXPECT_EQ(area->text(), c.bytes);
        EXPECT_TRUE(area->holds(c.bytes));
        EXPECT_FALSE(area->holds(c.bytes + "x"));
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(area->lineCount(), c.lines);
        EXPECT_EQ(static_cast<std::size_t>(SendMessageW(window, EM_GETLINECOUNT, 0, 0)), c.lines);
        EXPECT_EQ(area->caretPosition(), 0u);
        EXPECT_EQ(area->anchorPosition(), 0u);
        EXPECT_EQ(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
        EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), 0);
        EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), 0);
    }

    // Only the bytes before length count.
    area->setText(PageBuffer::copyOf(std::string("kept\0dropped", 12)), 4);
    EXPECT_EQ(area->text(), "kept");
    EXPECT_TRUE(area->holds("kept"));
    EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 4);

    // A small buffer takes what fits, and a zero after it.
    wchar_t small[3] = {L'?', L'?', L'?'};
    EXPECT_EQ(SendMessageW(window, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(small)), 2);
    EXPECT_EQ(std::wstring(small), L"ke");

    // WM_SETTEXT sets the text in UTF-8, line ends as they are, and GetWindowText reads it.
    EXPECT_EQ(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"caf\u00e9\r\nx\ny")), TRUE);
    EXPECT_EQ(area->text(), "caf\xc3\xa9\r\nx\ny");
    EXPECT_EQ(win32::windowText(window), L"caf\u00e9\r\nx\ny");
    EXPECT_EQ(area->lineCount(), 3u);

    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), font);
    EXPECT_EQ(SendMessageW(window, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    SendMessageW(window, EM_SETLIMITTEXT, 100, 0);
    EXPECT_EQ(SendMessageW(window, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL);
    EXPECT_EQ(changes, 0) << "setting the text is no edit";
}

TEST_F(TextAreaTest, TheSelectionIsGivenAndTakenInUtf16UnitsOfTheText) {
    // Units: a 0, U+00E9 1, U+1F600 2-3, CR 4, LF 5, b 6, U+FFFD 7 (8 in all). Bytes: a 0, U+00E9 1-2,
    // U+1F600 3-6, CR 7, LF 8, b 9, 0xFF 10 (11 in all).
    setText("a\xc3\xa9\xf0\x9f\x98\x80\r\nb\xff");
    struct Case {
        const char* name;
        int start;
        int end;
        std::size_t anchor; // bytes
        std::size_t caret;
        DWORD unitStart; // EM_GETSEL
        DWORD unitEnd;
    } const cases[] = {
        {"forwards", 1, 4, 1, 7, 1, 4},
        {"backwards: the caret at the end given", 4, 1, 7, 1, 1, 4},
        {"all", 0, -1, 0, 11, 0, 8},
        {"inside a surrogate pair: its character", 3, 3, 3, 3, 2, 2},
        {"inside CR LF: before it", 5, 5, 7, 7, 4, 4},
        {"past the end: the end", 100, 200, 11, 11, 8, 8},
        {"the invalid byte", 7, 8, 10, 11, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(area->anchorPosition(), c.anchor);
        EXPECT_EQ(area->caretPosition(), c.caret);
        EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(c.unitStart), std::size_t(c.unitEnd)));
        EXPECT_EQ(static_cast<DWORD>(SendMessageW(window, EM_GETSEL, 0, 0)),
                  MAKELONG(c.unitStart, c.unitEnd));
    }
    // A start of -1 takes the selection away and leaves the caret.
    SendMessageW(window, EM_SETSEL, 1, 4);
    SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(area->anchorPosition(), 7u);
    EXPECT_EQ(area->caretPosition(), 7u);

    // Past 65535 units the packed answer is -1; the two DWORDs still tell.
    std::string large(70000, 'x');
    setText(large);
    SendMessageW(window, EM_SETSEL, 10, 69000);
    EXPECT_EQ(SendMessageW(window, EM_GETSEL, 0, 0), -1);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(10), std::size_t(69000)));
    area->select(68000, 66000);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(66000), std::size_t(68000)));
}

TEST_F(TextAreaTest, KeysMoveTheCaretAndShiftSelects) {
    // Lines: "one two_3 (x)" LF "four" CR LF "" CR "fifth line" ; offsets are bytes.
    const std::string text = "one two_3 (x)\nfour\r\n\rfifth line";
    struct Case {
        const char* name;
        std::size_t anchor;
        std::size_t position;
        UINT key;
        unsigned modifiers;
        std::size_t anchorAfter;
        std::size_t positionAfter;
    } const cases[] = {
        {"right", 0, 0, VK_RIGHT, none, 1, 1},
        {"right over CR LF at once", 18, 18, VK_RIGHT, none, 20, 20},
        {"left over CR LF at once", 20, 20, VK_LEFT, none, 18, 18},
        {"right ends a selection at its end", 2, 6, VK_RIGHT, none, 6, 6},
        {"left ends a selection at its start", 6, 2, VK_LEFT, none, 2, 2},
        {"shift right selects", 3, 3, VK_RIGHT, shift, 3, 4},
        {"shift left shrinks a selection", 3, 6, VK_LEFT, shift, 3, 5},
        {"ctrl right to the next word", 0, 0, VK_RIGHT, control, 4, 4},
        {"ctrl right over a word with digits and underscore", 4, 4, VK_RIGHT, control, 10, 10},
        {"ctrl right over punctuation and a word, as far as a blank", 10, 10, VK_RIGHT, control, 13, 13},
        {"ctrl left to the word's start", 8, 8, VK_LEFT, control, 4, 4},
        {"ctrl shift right selects a word", 0, 0, VK_RIGHT, control | shift, 0, 4},
        {"end", 2, 2, VK_END, none, 13, 13},
        {"home", 16, 16, VK_HOME, none, 14, 14},
        {"shift end", 15, 15, VK_END, shift, 15, 18},
        {"shift home", 16, 16, VK_HOME, shift, 16, 14},
        {"down keeps the column", 2, 2, VK_DOWN, none, 16, 16},
        {"down to a shorter line goes to its end", 10, 10, VK_DOWN, none, 18, 18},
        {"shift down selects", 2, 2, VK_DOWN, shift, 2, 16},
        {"up", 16, 16, VK_UP, none, 2, 2},
        {"up on the first line goes to its start", 5, 5, VK_UP, none, 0, 0},
        {"down on the last line goes to its end", 23, 23, VK_DOWN, none, 31, 31},
        {"ctrl end", 0, 0, VK_END, control, 31, 31},
        {"ctrl home", 25, 25, VK_HOME, control, 0, 0},
        {"ctrl shift end", 4, 4, VK_END, control | shift, 4, 31},
        {"ctrl shift home", 25, 25, VK_HOME, control | shift, 25, 0},
        {"page down", 0, 0, VK_NEXT, none, 31, 31},
        {"shift page up", 25, 25, VK_PRIOR, shift, 25, 0},
        {"ctrl A selects all", 5, 5, 'A', control, 0, 31},
    };
    setText(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->select(c.anchor, c.position);
        press(c.key, c.modifiers);
        EXPECT_EQ(area->anchorPosition(), c.anchorAfter);
        EXPECT_EQ(area->caretPosition(), c.positionAfter);
    }
    EXPECT_EQ(area->text(), text) << "no key of these edits";

    // Down and up keep the column across a short line.
    setText("abcdefgh\nab\nabcdefgh");
    area->select(6, 6);
    press(VK_DOWN);
    EXPECT_EQ(area->caretPosition(), 11u);
    press(VK_DOWN);
    EXPECT_EQ(area->caretPosition(), 18u) << "back at column 6";
}

TEST_F(TextAreaTest, TheCaretStepsByCharactersAsPeopleSeeThem) {
    using namespace testsupport;
    const std::string page(clusterPage);
    setText(page);
    area->select(0, 0);
    for (const std::size_t end : clusterEnds) {
        press(VK_RIGHT, shift);
        EXPECT_EQ(area->anchorPosition(), 0u);
        EXPECT_EQ(area->caretPosition(), end);
    }
    area->select(flagFrom, flagFrom);
    press(VK_DELETE);
    EXPECT_EQ(area->text(), page.substr(0, flagFrom) + page.substr(flagTo)) << "the flag goes whole";
    setText(page);
    area->select(familyTo, familyTo);
    press(VK_BACK, none, L'\b');
    EXPECT_EQ(area->text(), page.substr(0, familyFrom) + page.substr(familyTo)) << "the family goes whole";
}

// What an input method composes stands in the line at the caret, the text after it moved aside, until it
// is finished; only then is it text.
TEST_F(TextAreaTest, AnInputMethodsCompositionStandsInTheLineUntilItIsFinished) {
    setText("one two");
    area->select(3, 3);
    settle();
    const std::vector<std::uint32_t> before = picture();
    HIMC context = ImmGetContext(window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(L"XY"), 4, nullptr, 0));
    settle();
    EXPECT_EQ(area->core().preedit(), "XY");
    EXPECT_EQ(shown(), L"one two");
    const PaintList list = area->core().paint({0, 0, double(width), double(height)});
    ASSERT_FALSE(list.lines.empty());
    ASSERT_TRUE(list.lines[0].preedit);
    const double caretX = area->core().caretRect(3).x;
    EXPECT_EQ(list.lines[0].preedit->run.x, caretX);
    EXPECT_NEAR(list.lines[0].preedit->width, 2 * advance(L"x"), 1.0);
    ASSERT_EQ(list.lines[0].runs.size(), 2u) << "the line split at the caret";
    EXPECT_NEAR(list.lines[0].runs[1].x, caretX + 2 * advance(L"x"), 1.0);
    EXPECT_NE(picture(), before);

    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(window, context);
    settle();
    EXPECT_EQ(shown(), L"oneXY two");
    EXPECT_EQ(area->caretPosition(), 5u);
    EXPECT_TRUE(area->core().preedit().empty());
}

TEST_F(TextAreaTest, TabMovesTheFocusAndTypesNothing) {
    setText("text");
    area->select(2, 2);
    press(VK_TAB, none, L'\t');
    EXPECT_EQ(GetFocus(), window) << "with no other control it stays";
    EXPECT_EQ(area->text(), "text");

    other.push_back(make(false, true));
    press(VK_TAB, none, L'\t');
    EXPECT_EQ(GetFocus(), other.back()->Handle());
    EXPECT_EQ(area->text(), "text");
}

TEST_F(TextAreaTest, WithWantTabsTabTypesATabAndShiftTabStillMovesTheFocus) {
    TMemoLayout layout;
    layout.WantTabs = true;
    other.push_back(make(false, true));
    area = make(false, true, layout);
    window = area->Handle();
    SetFocus(window);
    setText("text");
    area->select(2, 2);
    EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB, DLGC_WANTTAB);
    press(VK_TAB, none, L'\t');
    EXPECT_EQ(shown(), L"te\txt");
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(changes, 1);
    press(VK_TAB, shift, L'\t');
    EXPECT_EQ(GetFocus(), other.back()->Handle());
    EXPECT_EQ(area->text(), "te\txt");
}

TEST_F(TextAreaTest, TypingEnterAndDeletingEditTheBytesAndUndoTakesThemBack) {
    struct Step {
        const char* name;
        UINT key;
        unsigned modifiers;
        wchar_t typed;    // the character the key gives
        const char* text; // the text after the step
    } const steps[] = {
        {"Enter inserts CR LF", VK_RETURN, none, L'\r', "ab\r\n\r\ncd"},
        {"Backspace takes CR LF at once", VK_BACK, none, L'\b', "ab\r\ncd"},
        {"Delete takes CR LF at once", VK_DELETE, none, 0, "abcd"},
        {"Ctrl+Delete to the word's end", VK_DELETE, control, 0, "ab"},
        {"Ctrl+Backspace to the word's start", VK_BACK, control, 0x7F, ""},
        {"Ctrl+Z", 'Z', control, 0x1A, "ab"},
        {"Ctrl+Z again", 'Z', control, 0x1A, "abcd"},
        {"Ctrl+Y", 'Y', control, 0x19, "ab"},
        {"Ctrl+Shift+Z", 'Z', control | shift, 0x1A, ""},
    };
    setText("ab\r\ncd");
    area->select(2, 2);
    int expectedChanges = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        press(step.key, step.modifiers, step.typed);
        EXPECT_EQ(area->text(), step.text);
        EXPECT_EQ(changes, ++expectedChanges) << "the parent hears of each edit";
    }
    EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), TRUE);
    SendMessageW(window, EM_SETMODIFY, FALSE, 0);
    EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), FALSE);

    // Enter types the line end that the page uses; a page without one gets CR LF. An edit that changes
    // nothing is no change.
    struct Page {
        const char* name;
        const char* bytes;
        const wchar_t* shown;
    } const pages[] = {
        {"no line break", "ab", L"a\r\nb"},
        {"LF", "ab\nc", L"a\nb\nc"},
        {"a CR alone", "ab\rc", L"a\rb\rc"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        setText(page.bytes);
        area->select(1, 1);
        changes = 0;
        press(VK_RETURN, none, L'\r');
        EXPECT_EQ(shown(), page.shown);
        EXPECT_EQ(changes, 1);
    }
    area->select(0, 0);
    press(VK_BACK, none, L'\b');
    EXPECT_EQ(changes, 1) << "Backspace at the start";
    EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), TRUE);
    SendMessageW(window, EM_SETMODIFY, FALSE, 0);
    press(VK_END, control);
    press(VK_DELETE);
    EXPECT_EQ(changes, 1) << "Delete at the end";
    EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), FALSE);

    // Typing is one step to undo, a character beyond the BMP (two WM_CHARs) included; the page as it was
    // comes back byte for byte.
    setText("caf\xc3\xa9\r\n");
    area->select(5, 5);
    type(L"xy\xd83d\xde00z");
    EXPECT_EQ(area->text(), "caf\xc3\xa9xy\xf0\x9f\x98\x80z\r\n");
    EXPECT_EQ(area->caretPosition(), 12u);
    EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), TRUE);
    EXPECT_EQ(SendMessageW(window, EM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(area->text(), "caf\xc3\xa9\r\n");
    EXPECT_EQ(area->caretPosition(), 5u);
    EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(window, EM_UNDO, 0, 0), FALSE);

    // Typing replaces the selection; control characters type nothing.
    area->select(0, 3);
    type(L"\x01\x1b\tT");
    EXPECT_EQ(area->text(), "T\xc3\xa9\r\n");

    // What an input method composed arrives as characters.
    SendMessageW(window, WM_IME_CHAR, L'\u00fc', 1);
    settle();
    EXPECT_EQ(area->text(), "T\xc3\xbc\xc3\xa9\r\n");

    // A new text has nothing to undo.
    setText("other");
    EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), FALSE);

    // Read-only: the keys move, no edit is made.
    auto readOnly = make(true, true);
    window = readOnly->Handle();
    readOnly->setText(PageBuffer::copyOf("fixed"), 5);
    readOnly->select(5, 5);
    type(L"x\b\r");
    press(VK_LEFT);
    press(VK_DELETE);
    press('V', control, 0x16);
    SendMessageW(window, WM_CLEAR, 0, 0);
    EXPECT_EQ(readOnly->text(), "fixed");
    EXPECT_EQ(readOnly->caretPosition(), 4u);
    EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), FALSE);

    // EM_SETREADONLY lets the user edit again.
    EXPECT_EQ(SendMessageW(window, EM_SETREADONLY, FALSE, 0), TRUE);
    type(L"!");
    EXPECT_EQ(readOnly->text(), "fixe!d");
    window = area->Handle();
}

std::wstring clipboardText() {
    std::wstring text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

void setClipboardText(HWND owner, std::wstring_view text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* units = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(text.begin(), text.end(), units);
    units[text.size()] = L'\0';
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

TEST_F(TextAreaTest, TheClipboardTakesAndGivesTheTextAsItShows) {
    setText("Stra\xc3\x9f"
            "e and\nmore \xff");
    area->select(0, 8);
    press('C', control, 0x03);
    EXPECT_EQ(clipboardText(), L"Stra\u00dfe ");
    press('X', control, 0x18);
    EXPECT_EQ(area->text(), "and\nmore \xff");
    area->select(12, 12);
    press('V', control, 0x16);
    EXPECT_EQ(area->text(), "and\nmore \xff"
                            "Stra\xc3\x9f"
                            "e ");
    EXPECT_EQ(area->caretPosition(), area->text().size());

    // The line end as it is, an invalid byte as U+FFFD; pasted text goes in as UTF-8.
    area->select(0, 10);
    SendMessageW(window, WM_COPY, 0, 0);
    EXPECT_EQ(clipboardText(), L"and\nmore \ufffd");
    setClipboardText(parent, L"\u00e9\r\n\xd83d\xde00");
    area->select(0, 3);
    SendMessageW(window, WM_PASTE, 0, 0);
    EXPECT_EQ(area->text().substr(0, 11), "\xc3\xa9\r\n\xf0\x9f\x98\x80\nmo");

    // The other keys of the clipboard.
    setText("one two");
    area->select(0, 3);
    press(VK_INSERT, control);
    EXPECT_EQ(clipboardText(), L"one");
    area->select(3, 7);
    press(VK_DELETE, shift);
    EXPECT_EQ(clipboardText(), L" two");
    EXPECT_EQ(area->text(), "one");
    area->select(0, 0);
    press(VK_INSERT, shift);
    EXPECT_EQ(area->text(), " twoone");
    area->select(1, 4);
    SendMessageW(window, WM_CUT, 0, 0);
    EXPECT_EQ(area->text(), " one");
    SendMessageW(window, WM_CLEAR, 0, 0);
    EXPECT_EQ(area->text(), " one") << "nothing selected, nothing cleared";
    EXPECT_EQ(clipboardText(), L"two");
}

TEST_F(TextAreaTest, TheMousePlacesTheCaretAndSelects) {
    setText("alpha beta gamma\nsecond line");
    const auto click = [&](LPARAM point, WPARAM keys = 0) {
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON | keys, point);
        SendMessageW(window, WM_LBUTTONUP, keys, point);
    };
    click(pointAt(7, 0));
    EXPECT_EQ(area->caretPosition(), 7u);
    EXPECT_EQ(area->anchorPosition(), 7u);
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, positionOf(7).x) << "the system caret stands at the caret";
    click(pointAt(3, 1), MK_SHIFT);
    EXPECT_EQ(area->anchorPosition(), 7u);
    EXPECT_EQ(area->caretPosition(), 20u);

    // A drag selects from where it began.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(1, 0));
    EXPECT_EQ(GetCapture(), window);
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, pointAt(4, 0));
    SendMessageW(window, WM_LBUTTONUP, 0, pointAt(4, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(area->anchorPosition(), 1u);
    EXPECT_EQ(area->caretPosition(), 4u);
    SendMessageW(window, WM_MOUSEMOVE, 0, pointAt(9, 0));
    EXPECT_EQ(area->caretPosition(), 4u) << "moving without the button selects nothing";

    // A double click selects the word under it, a third click its line with the line break.
    click(pointAt(8, 0));
    SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, pointAt(8, 0));
    SendMessageW(window, WM_LBUTTONUP, 0, pointAt(8, 0));
    EXPECT_EQ(area->anchorPosition(), 6u);
    EXPECT_EQ(area->caretPosition(), 10u);
    click(pointAt(8, 0));
    EXPECT_EQ(area->anchorPosition(), 0u);
    EXPECT_EQ(area->caretPosition(), 17u);
    click(pointAt(8, 0));
    EXPECT_EQ(area->caretPosition(), 8u) << "a fourth click is a click";

    // Past a line's end, and below the last line.
    click(pointAt(30, 0));
    EXPECT_EQ(area->caretPosition(), 16u);
    click(pointAt(2, 8));
    EXPECT_EQ(area->caretPosition(), 19u);
}

TEST_F(TextAreaTest, TheScrollBarsAndTheWheelMoveTheView) {
    std::string text;
    for (int line = 0; line < 100; ++line) {
        text += "line " + std::to_string(line) + "\r\n";
    }
    text += std::string(300, 'w');
    setText(text);
    RECT client{};
    GetClientRect(window, &client);
    const int shown = (client.bottom - 8) / lineHeight();
    SCROLLINFO vertical{};
    vertical.cbSize = sizeof vertical;
    vertical.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &vertical);
    EXPECT_EQ(vertical.nMax, 100);
    EXPECT_EQ(static_cast<int>(vertical.nPage), shown);
    SCROLLINFO horizontal = vertical;
    GetScrollInfo(window, SB_HORZ, &horizontal);
    EXPECT_GE(horizontal.nMax, 300 * advance(L"w")) << "as wide as the widest line";

    struct Case {
        const char* name;
        UINT message;
        WPARAM request;
        int firstLine;
    } const cases[] = {
        {"line down", WM_VSCROLL, SB_LINEDOWN, 1},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 1 + shown},
        {"line up", WM_VSCROLL, SB_LINEUP, shown},
        {"the wheel towards the user: 3 lines down", WM_MOUSEWHEEL,
         MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), shown + 3},
        {"the wheel away", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), shown},
        {"bottom", WM_VSCROLL, SB_BOTTOM, 101 - shown},
        {"top", WM_VSCROLL, SB_TOP, 0},
        {"page up at the top", WM_VSCROLL, SB_PAGEUP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(window, c.message, c.request, 0);
        EXPECT_EQ(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), c.firstLine);
        vertical.fMask = SIF_POS;
        GetScrollInfo(window, SB_VERT, &vertical);
        EXPECT_EQ(vertical.nPos, c.firstLine);
    }
    SendMessageW(window, WM_HSCROLL, SB_LINERIGHT, 0);
    horizontal.fMask = SIF_POS;
    GetScrollInfo(window, SB_HORZ, &horizontal);
    EXPECT_EQ(horizontal.nPos, 20);
    EXPECT_EQ(positionOf(0).x, 4 - 20) << "the text moved with it";

    // The caret brought into view scrolls; a new text shows its start.
    press(VK_END, control);
    EXPECT_EQ(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), 101 - shown);
    setText("short");
    EXPECT_EQ(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    GetScrollInfo(window, SB_HORZ, &horizontal);
    EXPECT_EQ(horizontal.nPos, 0);
}

TEST_F(TextAreaTest, TheSelectionShowsWithTheFocusOrWhenItIsNotHidden) {
    struct Case {
        const char* name;
        bool hideSelection;
        bool focused;
        bool shown;
    } const cases[] = {
        {"focused", true, true, true},
        {"hidden without the focus", true, false, false},
        {"kept without the focus", false, false, true},
    };
    HWND elsewhere = CreateWindowExW(0, L"BUTTON", L"elsewhere", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10,
                                     10, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.reset();
        area = make(false, c.hideSelection);
        window = area->Handle();
        setText("selected words\r\nand more");
        SetFocus(c.focused ? window : elsewhere);
        const std::vector<std::uint32_t> plain = picture();
        EXPECT_EQ(pixelsOf(plain, COLOR_HIGHLIGHT), 0u);
        area->select(0, 8);
        const std::vector<std::uint32_t> selected = picture();
        const std::size_t band = pixelsOf(selected, COLOR_HIGHLIGHT);
        if (c.shown) {
            // The band covers most of the 8 characters' cells (the highlighted text takes the rest).
            EXPECT_GT(band, static_cast<std::size_t>(advance(L"selected") * lineHeight() / 2));
            EXPECT_GT(pixelsOf(selected, COLOR_HIGHLIGHTTEXT), 0u);
        } else {
            EXPECT_EQ(band, 0u);
            EXPECT_EQ(selected, plain);
        }
        if (!c.focused) {
            // Painted through the back buffer, the screen shows the same (with the focus the caret would
            // differ).
            EXPECT_EQ(picture(false), selected);
        }
    }
}

TEST_F(TextAreaTest, ASelectionChangeRepaintsTheLinesItTouchesAndShowsAsAWholePaintingWould) {
    std::string page;
    for (int line = 0; line < 40; ++line) {
        page += "line " + std::to_string(line) + " of the page\r\n";
    }
    setText(page);
    SetFocus(window);
    HideCaret(window); // the screen without the blinking caret
    RECT client{};
    GetClientRect(window, &client);
    const auto start = [&](int line) {
        return static_cast<int>(SendMessageW(window, EM_LINEINDEX, line, 0));
    };
    const auto top = [&](int line) {
        return static_cast<int>(positionOf(static_cast<std::size_t>(start(line))).y);
    };
    enum Key { ShiftRight, ShiftDown, Left, Right, Typed };
    constexpr int whole = -1;
    constexpr int nothing = -2;
    struct Case {
        const char* name;
        int anchorLine, anchorColumn, caretLine, caretColumn; // the selection before
        Key key;
        int first, last; // the lines painted again (whole: the client area; nothing: none)
    } const cases[] = {
        {"a selection begun", 3, 0, 3, 0, ShiftRight, 3, 3},
        {"a selection grown over the next line", 3, 0, 3, 2, ShiftDown, 3, 4},
        {"a selection taken away", 2, 1, 5, 0, Left, 2, 4},
        {"the caret moved without a selection", 6, 0, 6, 0, Right, nothing, nothing},
        {"an edit", 7, 0, 7, 0, Typed, whole, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(start(c.anchorLine) + c.anchorColumn),
                     start(c.caretLine) + c.caretColumn);
        UpdateWindow(window);
        switch (c.key) {
        case ShiftRight:
            press(VK_RIGHT, shift);
            break;
        case ShiftDown:
            press(VK_DOWN, shift);
            break;
        case Left:
            press(VK_LEFT);
            break;
        case Right:
            press(VK_RIGHT);
            break;
        case Typed:
            type(L"x");
            break;
        }
        RECT update{};
        const bool any = GetUpdateRect(window, &update, FALSE) != 0;
        if (c.first == nothing) {
            EXPECT_FALSE(any);
        } else if (c.first == whole) {
            EXPECT_TRUE(EqualRect(&update, &client));
        } else {
            EXPECT_EQ(
                std::tuple(update.left, update.top, update.right, update.bottom),
                std::tuple(client.left, LONG(top(c.first)), client.right, LONG(top(c.last) + lineHeight())));
        }
        // What the screen shows after painting that is what a painting of the whole client area shows.
        UpdateWindow(window);
        const std::vector<std::uint32_t> painted = screenPicture(window, client, false);
        EXPECT_EQ(painted, screenPicture(window, client));
    }
}

TEST_F(TextAreaTest, TheLayoutsColourIsBehindTheText) {
    TMemoLayout layout;
    layout.Color = clYellow;
    area = make(false, true, layout);
    window = area->Handle();
    setText("text");
    const std::vector<std::uint32_t> pixels = picture(false);
    const auto yellow = static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), 0xFFFF00u));
    EXPECT_GT(yellow, pixels.size() * 9 / 10);
    EXPECT_EQ(pixelsOf(pixels, COLOR_WINDOW), 0u);
}

TEST_F(TextAreaTest, ALongLineShowsTheStretchInViewAndEndReachesItsEnd) {
    std::string line(200000, 'a');
    line.replace(150000, 4, "WXYZ");
    setText(line);
    press(VK_END);
    EXPECT_EQ(area->caretPosition(), line.size());
    SCROLLINFO horizontal{};
    horizontal.cbSize = sizeof horizontal;
    horizontal.fMask = SIF_POS;
    GetScrollInfo(window, SB_HORZ, &horizontal);
    EXPECT_GT(horizontal.nPos, 199000 * advance(L"a"));
    RECT client{};
    GetClientRect(window, &client);
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GE(caret.x, 0);
    EXPECT_LT(caret.x, client.right);

    // The view scrolled to the marked stretch draws it: its picture differs from that of plain 'a's, which
    // is drawn too.
    const auto pictureAt = [&](std::size_t offset) {
        area->select(offset, offset);
        return picture();
    };
    const std::vector<std::uint32_t> plain = pictureAt(100000);
    const std::vector<std::uint32_t> marked = pictureAt(150002);
    EXPECT_LT(pixelsOf(plain, COLOR_WINDOW), plain.size()) << "the text is drawn";
    EXPECT_NE(plain, marked);
    GetScrollInfo(window, SB_HORZ, &horizontal);
    EXPECT_EQ(positionOf(150000).x, 4 - horizontal.nPos + 150000 * advance(L"a"))
        << "the marked stretch stands where its column says";
}

TEST_F(TextAreaTest, ALargePageIsShownWholeAndStaysEditableAtItsEnd) {
    // 10 MiB of short lines; how fast it shows is bench/windows's to measure.
    std::string page;
    const std::string line = "  <li class=\"entry\"><a href=\"/items/1.html\">Item</a> &mdash; kept</li>\n";
    while (page.size() < (std::size_t(10) << 20)) {
        page += line;
    }
    area->setText(PageBuffer::copyOf(page), page.size());
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(area->holds(page));
    EXPECT_EQ(area->lineCount(), page.size() / line.size() + 1);
    EXPECT_EQ(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)), page.size());

    press(VK_END, control);
    type(L"!");
    press(VK_NEXT);
    press(VK_PRIOR);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(area->text().size(), page.size() + 1);
    EXPECT_EQ(area->text().back(), '!');
}

// The context menu, seen from a hook as it opens; one item may be chosen with its access key.
struct MenuItem {
    std::wstring text;
    bool enabled;
};
std::vector<MenuItem> menuItems;
wchar_t menuChoice = 0;
bool menuAnswered = false;

LRESULT CALLBACK watchMenu(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITMENUPOPUP) {
        auto* menu = reinterpret_cast<HMENU>(message->wParam);
        menuItems.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            if (GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION) > 0) {
                const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                menuItems.push_back({text, (state & (MF_GRAYED | MF_DISABLED)) == 0});
            }
        }
    }
    if (code == HC_ACTION && message->message == WM_ENTERIDLE && message->wParam == MSGF_MENU &&
        !menuAnswered) {
        menuAnswered = true;
        if (menuChoice != 0) {
            PostMessageW(message->hwnd, WM_CHAR, menuChoice, 1);
        } else {
            EndMenu();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK closeMenu(HWND, UINT, UINT_PTR, DWORD) {
    EndMenu(); // the bound on a menu that nothing answered
}

TEST_F(TextAreaTest, TheContextMenuOffersTheEditCommands) {
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watchMenu, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const auto open = [&](wchar_t choice = 0) {
        menuItems.clear();
        menuChoice = choice;
        menuAnswered = false;
        const UINT_PTR bound = SetTimer(nullptr, 0, 5000, closeMenu);
        SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(-1, -1));
        KillTimer(nullptr, bound);
        return menuItems;
    };
    const std::wstring names[] = {L"&Undo", L"Cu&t", L"&Copy", L"&Paste", L"&Delete", L"Select &All"};
    struct Case {
        const char* name;
        bool readOnly;
        std::size_t anchor;
        std::size_t position;
        bool edited;
        bool clipboard;
        bool enabled[6];
    } const cases[] = {
        {"nothing selected", false, 2, 2, false, false, {false, false, false, false, false, true}},
        {"a selection, text to paste", false, 0, 4, false, true, {false, true, true, true, true, true}},
        {"all selected, after an edit", false, 0, 9, true, false, {true, true, true, false, true, false}},
        {"read-only", true, 0, 4, false, true, {false, false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Win32TextArea> readOnly;
        if (c.readOnly) {
            readOnly = make(true, true);
            window = readOnly->Handle();
            readOnly->setText(PageBuffer::copyOf("some text"), 9);
            readOnly->select(c.anchor, c.position);
        } else {
            window = area->Handle();
            setText("some text");
            if (c.edited) {
                type(L"!");
                press(VK_BACK, none, L'\b');
            }
            area->select(c.anchor, c.position);
        }
        if (c.clipboard) {
            setClipboardText(parent, L"pasted ");
        } else if (OpenClipboard(parent)) {
            EmptyClipboard();
            CloseClipboard();
        }
        const std::vector<MenuItem> shown = open();
        ASSERT_EQ(shown.size(), std::size(names));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(testing::Message() << i);
            EXPECT_EQ(shown[i].text, names[i]);
            EXPECT_EQ(shown[i].enabled, c.enabled[i]);
        }
    }
    window = area->Handle();

    // A command chosen by its access key is done.
    setText("some text");
    area->select(0, 0);
    open(L'a');
    EXPECT_EQ(area->anchorPosition(), 0u);
    EXPECT_EQ(area->caretPosition(), 9u);
    setClipboardText(parent, L"pasted ");
    area->select(0, 5);
    open(L'p');
    EXPECT_EQ(area->text(), "pasted text");
    open(L'u');
    EXPECT_EQ(area->text(), "some text");
    UnhookWindowsHookEx(hook);
}

// Edit-field messages and the MSAA object
// ------------------------------------------------------------------------------------------------------------

// Lines: "one" (units 0-2, CR LF 3-4), "café 😀x" (5-12: U+1F600 is 10-11; CR LF 13-14), "" (CR LF 15-16),
// "last" (17-20); 21 units in all.
constexpr std::string_view linesFixture = "one\r\ncaf\xc3\xa9 \xf0\x9f\x98\x80x\r\n\r\nlast";

// What a tool in another process (text_area_client.exe, beside this program) reads of window, a line an
// answer; the window's thread handles the messages and COM calls meanwhile. Empty when it did not run.
std::vector<std::string> askFromAnotherProcess(HWND window, const std::vector<std::string>& queries) {
    wchar_t module[MAX_PATH]{};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    wchar_t temporary[MAX_PATH]{};
    wchar_t output[MAX_PATH]{};
    GetTempPathW(MAX_PATH, temporary);
    GetTempFileNameW(temporary, L"tac", 0, output);
    std::wstring commandLine = L"\"" + folder + L"text_area_client.exe\" " +
                               std::to_wstring(reinterpret_cast<INT_PTR>(window)) + L" \"" + output + L"\"";
    for (const std::string& query : queries) {
        commandLine += L" " + std::wstring(query.begin(), query.end());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        ADD_FAILURE() << "text_area_client.exe did not start";
        return {};
    }
    CloseHandle(process.hThread);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        ended = woken == WAIT_OBJECT_0;
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
        ADD_FAILURE() << "text_area_client.exe did not end within 30 s";
    }
    CloseHandle(process.hProcess);
    std::vector<std::string> lines;
    if (std::FILE* in = _wfopen(output, L"r")) {
        char line[1 << 16];
        while (std::fgets(line, sizeof line, in) != nullptr) {
            lines.emplace_back(line, strcspn(line, "\r\n"));
        }
        std::fclose(in);
    }
    DeleteFileW(output);
    return lines;
}

std::string message(UINT id, long long wParam, long long lParam = 0) {
    return "message:" + std::to_string(id) + ":" + std::to_string(wParam) + ":" + std::to_string(lParam);
}

TEST_F(TextAreaTest, AnotherProcessReadsTheFieldItsLinesAndItsPointsAsAnEditFieldsTools) {
    setText(linesFixture);
    // The caret on the last line, the selection from the second: -1 asks about them.
    SendMessageW(window, EM_SETSEL, 7, 18);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT client{};
    GetClientRect(window, &client);
    const POINT first = positionOf(0);
    const int below = first.y + 10 * lineHeight();

    std::string value = "role 42 state " + std::to_string(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED) +
                        " location " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
                        std::to_string(client.right) + " " + std::to_string(client.bottom) + " value";
    for (wchar_t unit : shown()) {
        value += " " + std::to_string(static_cast<unsigned>(unit));
    }
    struct Case {
        const char* name;
        std::string query;
        std::string answer;
    } const cases[] = {
        {"the text field: a text, focusable and focused, over the client area", "accessible", value},
        {"line 0 starts at 0", message(EM_LINEINDEX, 0), "0"},
        {"line 1 after CR LF", message(EM_LINEINDEX, 1), "5"},
        {"an empty line", message(EM_LINEINDEX, 2), "15"},
        {"the last line", message(EM_LINEINDEX, 3), "17"},
        {"no such line", message(EM_LINEINDEX, 4), "-1"},
        {"the caret's line", message(EM_LINEINDEX, -1), "17"},
        {"a line's length leaves out its break", message(EM_LINELENGTH, 0), "3"},
        {"from its CR", message(EM_LINELENGTH, 3), "3"},
        {"from its LF", message(EM_LINELENGTH, 4), "3"},
        {"a surrogate pair is two units", message(EM_LINELENGTH, 5), "8"},
        {"from the pair's second half", message(EM_LINELENGTH, 11), "8"},
        {"an empty line's", message(EM_LINELENGTH, 15), "0"},
        {"at the end", message(EM_LINELENGTH, 21), "4"},
        {"past the end: the last line's", message(EM_LINELENGTH, 1000), "4"},
        {"what the selection leaves of its lines", message(EM_LINELENGTH, -1), "5"},
        {"the first character's line", message(EM_LINEFROMCHAR, 0), "0"},
        {"the LF of CR LF", message(EM_LINEFROMCHAR, 4), "0"},
        {"the next line's start", message(EM_LINEFROMCHAR, 5), "1"},
        {"inside the pair", message(EM_LINEFROMCHAR, 11), "1"},
        {"the empty line's break", message(EM_LINEFROMCHAR, 16), "2"},
        {"the end", message(EM_LINEFROMCHAR, 21), "3"},
        {"past the end: the last line", message(EM_LINEFROMCHAR, 1000), "3"},
        {"the selection's start", message(EM_LINEFROMCHAR, -1), "1"},
        {"the line count", message(EM_GETLINECOUNT, 0), "4"},
        {"the length", message(WM_GETTEXTLENGTH, 0), "21"},
        {"the selection", "selection", "7 18"},
        {"a character's point and back", "round-trip:2",
         std::to_string(first.x + 2 * advance(L"x")) + " " + std::to_string(first.y) + " 2 0"},
        {"after the pair", "round-trip:12",
         std::to_string(positionOf(12).x) + " " + std::to_string(first.y + lineHeight()) + " 12 1"},
        {"right of a line: its end",
         "point:" + std::to_string(client.right - 10) + ":" + std::to_string(first.y), "3 0"},
        {"below the last line: the last line",
         "point:" + std::to_string(first.x) + ":" + std::to_string(below), "17 3"},
        {"the rectangle the text is laid out in", "rectangle",
         "4 4 " + std::to_string(client.right - 4) + " " + std::to_string(client.bottom - 4)},
    };
    std::vector<std::string> queries;
    for (const Case& c : cases) {
        queries.push_back(c.query);
    }
    const std::vector<std::string> answers = askFromAnotherProcess(window, queries);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(answers[i], cases[i].answer);
    }
}

std::wstring lineOf(HWND window, WPARAM line, WORD room) {
    std::wstring buffer(std::max<std::size_t>(room, 2) + 4, L'#');
    *reinterpret_cast<WORD*>(buffer.data()) = room;
    const auto copied = static_cast<std::size_t>(
        SendMessageW(window, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data())));
    return buffer.substr(0, copied);
}

TEST_F(TextAreaTest, EditMessagesGiveALineReplaceTheSelectionAndScroll) {
    setText(linesFixture);
    struct LineCase {
        const char* name;
        WPARAM line;
        WORD room;
        std::wstring line16;
    } const lines[] = {
        {"a line without its break", 0, 100, L"one"},
        {"a pair as two units", 1, 100, L"caf\u00e9 \xd83d\xde00x"},
        {"an empty line", 2, 100, L""},
        {"the last line", 3, 100, L"last"},
        {"what fits", 1, 2, L"ca"},
        {"no such line", 4, 100, L""},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineOf(window, c.line, c.room), c.line16);
    }

    // EM_REPLACESEL with TRUE can be undone; with FALSE it leaves nothing to undo; it edits a read-only
    // field too.
    SendMessageW(window, EM_SETSEL, 0, 3);
    SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"one\u00e9"));
    EXPECT_EQ(area->text().substr(0, 7), "one\xc3\xa9\r\n");
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(4), std::size_t(4)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), TRUE);
    SendMessageW(window, EM_UNDO, 0, 0);
    EXPECT_EQ(area->text(), linesFixture);
    SendMessageW(window, EM_SETSEL, 17, 21);
    SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"end"));
    EXPECT_EQ(area->text().substr(area->text().size() - 5), "\r\nend");
    EXPECT_EQ(SendMessageW(window, EM_CANUNDO, 0, 0), FALSE);
    SendMessageW(window, EM_SETREADONLY, TRUE, 0);
    SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"!"));
    EXPECT_EQ(area->text().substr(area->text().size() - 4), "end!");
    SendMessageW(window, EM_SETREADONLY, FALSE, 0);

    // Scrolling by lines, pages and columns; the thumb follows the first line in view.
    std::string many;
    for (int i = 0; i < 100; ++i) {
        many += "line " + std::to_string(i) + "\r\n";
    }
    setText(many);
    const auto pageLines = static_cast<int>(area->core().pageLines());
    struct ScrollCase {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int firstLine;
    } const scrolls[] = {
        {"a line down", EM_SCROLL, SB_LINEDOWN, 0, MAKELONG(1, TRUE), 1},
        {"a page down", EM_SCROLL, SB_PAGEDOWN, 0, MAKELONG(pageLines, TRUE), 1 + pageLines},
        {"a line up", EM_SCROLL, SB_LINEUP, 0, MAKELONG(static_cast<WORD>(-1), TRUE), pageLines},
        {"a page up, stopped at the top", EM_SCROLL, SB_PAGEUP, 0,
         MAKELONG(static_cast<WORD>(-pageLines), TRUE), 0},
        {"at the top nothing moves", EM_SCROLL, SB_LINEUP, 0, FALSE, 0},
        {"no such request", EM_SCROLL, SB_THUMBTRACK, 0, FALSE, 0},
        {"lines down", EM_LINESCROLL, 0, 30, TRUE, 30},
        {"lines up, past the top", EM_LINESCROLL, 0, -40, TRUE, 0},
        {"past the last line: the last page", EM_LINESCROLL, 0, 1000, TRUE, 101 - pageLines},
    };
    for (const ScrollCase& c : scrolls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendMessageW(window, c.message, c.wParam, c.lParam), c.answer);
        EXPECT_EQ(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), c.firstLine);
        EXPECT_EQ(SendMessageW(window, EM_GETTHUMB, 0, 0), c.firstLine);
    }
    setText(std::string(500, 'x'));
    SendMessageW(window, EM_LINESCROLL, 10, 0);
    EXPECT_EQ(positionOf(0).x, 4 - 10 * advance(L" ")) << "ten columns to the right";
}

// The events a tool in this process hears of the text area.
std::vector<DWORD> heard;
HWND listenedTo = nullptr;

void CALLBACK listen(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (window == listenedTo && object == OBJID_CLIENT && child == CHILDID_SELF) {
        heard.push_back(event);
    }
}

TEST_F(TextAreaTest, ToolsHearOfTheFocusTheSelectionAndEveryChangeOfTheText) {
    setText("some text");
    SetFocus(parent);
    settle();
    heard.clear();
    listenedTo = window;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_TEXTSELECTIONCHANGED, nullptr,
                                         listen, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    const auto hears = [&](const char* name, auto action, std::vector<DWORD> expected) {
        SCOPED_TRACE(name);
        heard.clear();
        action();
        settle();
        EXPECT_EQ(heard, expected);
    };
    constexpr DWORD focus = EVENT_OBJECT_FOCUS;
    constexpr DWORD value = EVENT_OBJECT_VALUECHANGE;
    constexpr DWORD selection = EVENT_OBJECT_TEXTSELECTIONCHANGED;
    hears("the focus, once", [&] { SetFocus(window); }, {focus});
    hears("a caret move", [&] { press(VK_RIGHT); }, {selection});
    hears("typing", [&] { type(L"x"); }, {value, selection});
    hears("an undo", [&] { press('Z', control); }, {value, selection});
    hears("a selection set", [&] { SendMessageW(window, EM_SETSEL, 0, 4); }, {selection});
    hears("a replacement", [&] { SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"a")); },
          {value, selection});
    hears("a new text", [&] { SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"new")); },
          {value, selection});
    hears("scrolling only", [&] { SendMessageW(window, EM_LINESCROLL, 0, 1); }, {});
    UnhookWinEvent(hook);
    listenedTo = nullptr;
}

TEST_F(TextAreaTest, TheValueAToolReadsFollowsEveryEdit) {
    // A lone CR, and bytes that start no character beside an x: an LF typed after the CR, or the x taken,
    // makes one character of two.
    setText("ab\xc3x\xa9 cd\r");
    SetFocus(window);
    IAccessible* object = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&object)),
              S_OK);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const auto value = [&] {
        BSTR read = nullptr;
        EXPECT_EQ(object->get_accValue(self, &read), S_OK);
        std::wstring units(read != nullptr ? read : L"", SysStringLen(read));
        SysFreeString(read);
        return units;
    };
    enum Edit { Type, Replace, Delete, Backspace, Cut, Undo, ToolSets, PageSet };
    constexpr int end = -1; // the selection at the text's end
    const std::wstring many(10000, L'm');
    struct Case {
        const char* name;
        int start, stop; // the selection the edit is made on
        Edit edit;
        std::wstring text;
        bool read = true; // false: the next edit comes before a tool reads the value
    } const cases[] = {
        {"an LF after the CR", end, end, Replace, L"\n"},
        {"typed at the start", 0, 0, Type, L"xy"},
        {"typed at the end, and before the tool reads it", end, end, Type, L"e", false},
        {"at the start again", 0, 0, Type, L"s"},
        {"deleted backwards", 1, 1, Backspace, L""},
        {"deleted forwards", 0, 0, Delete, L""},
        {"the x between two bytes that then join", 4, 5, Delete, L""},
        {"a selection replaced by lines and a pair", 1, 3, Replace, L"1\r\n\xd83d\xde00\r\n2"},
        {"more than the room kept", 2, 2, Replace, many},
        {"cut", 3, 9000, Cut, L""},
        {"undone", 0, 0, Undo, L""},
        {"typed after the undo", 4, 4, Type, L"\u00e9"},
        {"a tool's new value", 0, 0, ToolSets, L"given \u00fc"},
        {"a new text", 0, 0, PageSet, L"new\r\ntext"},
        {"typed into the new text", 3, 3, Type, L"!"},
    };
    EXPECT_EQ(value(), shown());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto length = static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
        SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(c.start == end ? length : c.start),
                     c.stop == end ? length : c.stop);
        switch (c.edit) {
        case Type:
            type(c.text);
            break;
        case Replace:
            SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.text.c_str()));
            break;
        case Delete:
            press(VK_DELETE);
            break;
        case Backspace:
            press(VK_BACK, none, L'\b');
            break;
        case Cut:
            press('X', control, 0x18);
            break;
        case Undo:
            press('Z', control, 0x1a);
            break;
        case ToolSets: {
            BSTR given = SysAllocString(c.text.c_str());
            EXPECT_EQ(object->put_accValue(self, given), S_OK);
            SysFreeString(given);
            break;
        }
        case PageSet:
            setText(win32::narrow(c.text));
            break;
        }
        if (c.read) {
            EXPECT_EQ(value(), shown());
        }
    }
    object->Release();
}

TEST_F(TextAreaTest, AToolFindsCharactersAndWordsAsTheTextAreaMovesByThem) {
    // A flag, accents as combining marks, a family of three joined: units 0 A, 1-4 the flag, 6-10 "cafe"
    // and its accent, 12-19 the family, 21-26 "naive" with its diaeresis, 28 Z.
    setText("A\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa cafe\xcc\x81 "
            "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 nai\xcc\x88ve Z");
    const auto find = [&](WPARAM request, LPARAM unit) {
        return static_cast<int>(SendMessageW(window, EM_FINDWORDBREAK, request, unit));
    };
    // The character at the flag is the whole flag: the caret asked to stand inside it stands before it, and
    // a step selects all of it.
    SendMessageW(window, EM_SETSEL, 3, 3);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(1), std::size_t(1)));
    press(VK_RIGHT, shift);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(1), std::size_t(5)));
    // The word at "cafe" and its accent is the whole of it, from inside it and at its accent.
    for (const LPARAM unit : {6, 8, 10}) {
        SCOPED_TRACE(testing::Message() << "unit " << unit);
        EXPECT_EQ(find(WB_MOVEWORDLEFT, unit + 1), 6);
        EXPECT_EQ(find(WB_RIGHTBREAK, unit), 11);
    }
    EXPECT_EQ(shown().substr(6, 5), L"cafe\u0301");
    // Ctrl+Right's stops, and Ctrl+Left's back, are the word moves of the keys.
    std::vector<int> right{0};
    while (right.back() < 29 && right.size() < 10) {
        right.push_back(find(WB_MOVEWORDRIGHT, right.back()));
    }
    EXPECT_EQ(right, (std::vector<int>{0, 6, 12, 21, 28, 29}));
    std::vector<int> keys{0};
    SendMessageW(window, EM_SETSEL, 0, 0);
    for (int step = 0; step < 5; ++step) {
        press(VK_RIGHT, control);
        keys.push_back(static_cast<int>(unitSelection().second));
    }
    EXPECT_EQ(keys, right);
    EXPECT_EQ(find(WB_MOVEWORDLEFT, 21), 12);
    EXPECT_EQ(find(WB_LEFT, 12), 6);
    // Blanks are delimiters, a flag and an accented letter are not.
    EXPECT_EQ(std::tuple(find(WB_ISDELIMITER, 5), find(WB_ISDELIMITER, 1), find(WB_ISDELIMITER, 10)),
              std::tuple(TRUE, FALSE, FALSE));
    EXPECT_EQ(std::tuple(find(WB_CLASSIFY, 11), find(WB_CLASSIFY, 12)), std::tuple(int(WBF_ISWHITE), 0));
}

TEST_F(TextAreaTest, TheEditMessagesAnswerAsTheSystemsEditControlDoes) {
    // The system's EDIT beside the text area, in the same font, with the same text and selection.
    HWND edit = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0,
        0, width / 2, height / 2, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const std::wstring text = win32::wide(linesFixture);
    const auto both = [&](auto action) {
        const auto ours = action(window);
        const auto system = action(edit);
        EXPECT_EQ(ours, system);
    };
    const std::size_t backwards = 1;
    const auto prepare = [&](std::wstring_view with, int start, int end) {
        const std::wstring copy(with);
        for (HWND control : {window, edit}) {
            SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
            SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(start), end);
        }
    };
    struct Case {
        UINT message;
        long long wParam;
    } const cases[] = {
        {EM_LINEINDEX, 0},     {EM_LINEINDEX, 1},     {EM_LINEINDEX, 2},       {EM_LINEINDEX, 3},
        {EM_LINEINDEX, 4},     {EM_LINEINDEX, 1000},  {EM_LINEINDEX, -1},      {EM_LINELENGTH, 0},
        {EM_LINELENGTH, 3},    {EM_LINELENGTH, 4},    {EM_LINELENGTH, 5},      {EM_LINELENGTH, 11},
        {EM_LINELENGTH, 15},   {EM_LINELENGTH, 21},   {EM_LINELENGTH, 1000},   {EM_LINELENGTH, -1},
        {EM_LINEFROMCHAR, 0},  {EM_LINEFROMCHAR, 4},  {EM_LINEFROMCHAR, 5},    {EM_LINEFROMCHAR, 11},
        {EM_LINEFROMCHAR, 16}, {EM_LINEFROMCHAR, 21}, {EM_LINEFROMCHAR, 1000}, {EM_LINEFROMCHAR, -1},
        {EM_GETLINECOUNT, 0},  {WM_GETTEXTLENGTH, 0},
    };
    // A selection forwards and one backwards: -1 asks about the caret's line or the selection's start.
    const std::pair<int, int> selections[] = {{7, 18}, {18, 7}, {9, 9}};
    for (std::size_t s = 0; s < std::size(selections); ++s) {
        const auto [start, end] = selections[s];
        prepare(text, start, end);
        for (const Case& c : cases) {
            if (s == backwards && c.message == EM_LINELENGTH && c.wParam == -1) {
                continue; // Wine's EDIT counts from the anchor as if it were the start
            }
            SCOPED_TRACE(testing::Message() << "selection " << start << "-" << end << ", message "
                                            << c.message << ", " << c.wParam);
            both([&](HWND control) {
                return SendMessageW(control, c.message, static_cast<WPARAM>(c.wParam), 0);
            });
        }
        both([&](HWND control) { return SendMessageW(control, EM_GETSEL, 0, 0); });
    }
    for (WPARAM line = 0; line <= 4; ++line) {
        for (WORD room : {WORD(100), WORD(2)}) {
            SCOPED_TRACE(testing::Message() << "EM_GETLINE " << line << ", room " << room);
            both([&](HWND control) { return lineOf(control, line, room); });
        }
    }
    // Each character's point leads back to it and its line.
    for (WPARAM unit = 0; unit <= text.size(); ++unit) {
        if (unit == 11 || unit == 4 || unit == 14 || unit == 16 || unit == text.size()) {
            // A surrogate pair's second half, an LF: no caret stands there. The end: the EDIT control has no
            // point for it (EM_POSFROMCHAR -1), the text area gives the caret's place there.
            continue;
        }
        SCOPED_TRACE(testing::Message() << "a point and back, unit " << unit);
        both([&](HWND control) {
            const auto at = static_cast<DWORD>(SendMessageW(control, EM_POSFROMCHAR, unit, 0));
            return SendMessageW(control, EM_CHARFROMPOS, 0, static_cast<LPARAM>(at));
        });
    }
    // Replacing: what can be undone after it. A program replaces the selection of a read-only field too,
    // and the field stays read-only: a key typed after it and an undo change nothing, though the
    // replacement stays to undo once the field is no longer read-only.
    for (const bool readOnly : {false, true}) {
        for (BOOL undoable : {TRUE, FALSE}) {
            SCOPED_TRACE(testing::Message()
                         << "EM_REPLACESEL " << undoable << (readOnly ? ", read-only" : ""));
            prepare(text, 0, 3);
            both([&](HWND control) {
                SendMessageW(control, EM_SETREADONLY, readOnly, 0);
                SendMessageW(control, EM_REPLACESEL, static_cast<WPARAM>(undoable),
                             reinterpret_cast<LPARAM>(L"1\r\n2"));
                const std::wstring replaced = win32::windowText(control);
                const LRESULT selection = SendMessageW(control, EM_GETSEL, 0, 0);
                const LRESULT canUndo = SendMessageW(control, EM_CANUNDO, 0, 0);
                if (readOnly) {
                    SendMessageW(control, WM_CHAR, L'x', 0);
                }
                const std::wstring typed = win32::windowText(control);
                const LRESULT undone = SendMessageW(control, EM_UNDO, 0, 0);
                // Wine's EDIT answers TRUE to an undo with nothing to undo; the text tells.
                const LRESULT refused = readOnly ? undone : 0;
                const std::wstring afterUndo = win32::windowText(control);
                SendMessageW(control, EM_SETREADONLY, FALSE, 0);
                return std::tuple(replaced, selection, canUndo, typed, refused, afterUndo);
            });
        }
    }
    // A point outside the window has no character.
    for (const auto& [x, y] :
         {std::pair(-1, -1), std::pair(5, -5), std::pair(-5, 5), std::pair(1000, 5), std::pair(5, 1000)}) {
        SCOPED_TRACE(testing::Message() << "outside: " << x << ", " << y);
        both([&](HWND control) { return SendMessageW(control, EM_CHARFROMPOS, 0, MAKELPARAM(x, y)); });
    }
    // Scrolling: how far each request moves, where the view stands.
    std::wstring many;
    for (int i = 0; i < 100; ++i) {
        many += L"line " + std::to_wstring(i) + L"\r\n";
    }
    prepare(many, 0, 0);
    // Ten whole lines and half of one in both, whatever their margins.
    const int tall = 10 * lineHeight() + lineHeight() / 2 + 12;
    MoveWindow(edit, 0, 0, width / 2, tall, TRUE);
    MoveWindow(window, width / 2, 0, width / 2, tall, TRUE);
    for (const auto& [message, wParam, lParam] : {std::tuple(UINT(EM_SCROLL), WPARAM(SB_LINEDOWN), LPARAM(0)),
                                                  {EM_SCROLL, SB_PAGEDOWN, 0},
                                                  {EM_SCROLL, SB_LINEUP, 0},
                                                  {EM_SCROLL, SB_PAGEUP, 0},
                                                  {EM_SCROLL, SB_PAGEUP, 0},
                                                  {EM_LINESCROLL, 0, 30},
                                                  {EM_LINESCROLL, 0, -40},
                                                  {EM_LINESCROLL, 0, 1000}}) {
        SCOPED_TRACE(testing::Message() << "scroll " << message << ", " << wParam << ", " << lParam);
        both([&](HWND control) {
            const LRESULT answer = SendMessageW(control, message, wParam, lParam);
            return std::tuple(answer, SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0),
                              SendMessageW(control, EM_GETTHUMB, 0, 0));
        });
    }
    DestroyWindow(edit);
}

// Scripts beyond Latin
// ------------------------------------------------------------------------------------------------------------

TEST_F(TextAreaTest, EveryScriptIsDrawnInAFaceThatHasItWithinTheColumnsItsCharactersTake) {
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    const std::uint32_t paper =
        (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    // The columns of the first line's row that are not the paper.
    const auto inkOf = [&](std::string_view text) {
        setText(text);
        area->select(text.size(), text.size());
        SetFocus(parent); // no caret in the picture
        RECT client{};
        GetClientRect(window, &client);
        const std::vector<std::uint32_t> pixels = picture();
        const int top = positionOf(0).y;
        const auto tall = static_cast<int>(area->core().metrics().lineHeight());
        std::vector<int> columns(static_cast<std::size_t>(client.right));
        for (int y = top; y < top + tall; ++y) {
            for (int x = 0; x < client.right; ++x) {
                columns[static_cast<std::size_t>(x)] +=
                    pixels[static_cast<std::size_t>(y * client.right + x)] != paper;
            }
        }
        return columns;
    };
    const auto sum = [](const std::vector<int>& columns) {
        return std::accumulate(columns.begin(), columns.end(), 0);
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t codePoints;
    } const cases[] = {
        {"Chinese and Japanese", "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa", 4},
        {"Korean", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", 3},
        {"Arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", 5},
        {"Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 4},
        {"Devanagari", "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As many code points that no face has (U+2FE0 on is unassigned): boxes.
        std::string boxes;
        for (std::size_t i = 0; i < c.codePoints; ++i) {
            boxes += "\xe2\xbf\xa0";
        }
        const int boxInk = sum(inkOf(boxes));
        const std::vector<int> columns = inkOf(c.text);
        EXPECT_GT(boxInk, 0);
        EXPECT_NE(sum(columns), boxInk) << "drawn as boxes";
        // Each character, as the caret steps over it, has ink of its own within its box, in either direction;
        // the glyphs lie within the boxes of the line's characters.
        area->select(0, 0);
        int start = INT_MAX;
        int end = INT_MIN;
        for (std::size_t caret = 0, next; caret < c.text.size(); caret = next) {
            press(VK_RIGHT);
            next = area->caretPosition();
            const ViewRect box = area->core().characterRect(caret);
            const int left = static_cast<int>(std::lround(box.x));
            const int right = static_cast<int>(std::lround(box.x + box.width));
            start = std::min(start, left);
            end = std::max(end, right);
            SCOPED_TRACE(testing::Message() << "the character at byte " << caret);
            EXPECT_GT(std::accumulate(columns.begin() + left, columns.begin() + right, 0), 0);
        }
        for (std::size_t x = 0; x < columns.size(); ++x) {
            if (columns[x] != 0) {
                EXPECT_GE(static_cast<int>(x), start - 1);
                EXPECT_LE(static_cast<int>(x), end + 1);
            }
        }
    }

    // A selection on a line that is shaped leaves the text before it drawn.
    setText("ab\xed\x95\x9c\xea\xb5\xad");
    SetFocus(window);
    area->select(2, 8);
    {
        RECT client{};
        GetClientRect(window, &client);
        const std::vector<std::uint32_t> pixels = picture();
        const int top = positionOf(0).y;
        int ink = 0;
        for (int y = top; y < top + lineHeight(); ++y) {
            for (int x = positionOf(0).x; x < static_cast<int>(area->core().characterRect(2).x); ++x) {
                ink += pixels[static_cast<std::size_t>(y * client.right + x)] != paper;
            }
        }
        EXPECT_GT(ink, 0) << "\"ab\" before the selection";
    }

    // A character beyond the first plane is one caret stop, its two units together.
    setText("a\xf0\xa0\x80\x80"
            "b");
    SetFocus(window);
    area->select(1, 1);
    press(VK_RIGHT);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(3), std::size_t(3)));
    press(VK_LEFT, shift);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(1), std::size_t(3)));
}

std::uint32_t pixelOf(int systemColor) {
    const COLORREF color = GetSysColor(systemColor);
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// The lines that mix scripts and directions, against the system's EDIT in the same font: where the caret
// stands at each character boundary (EM_POSFROMCHAR), which offset a point at a third and at two thirds of
// each cell gives (EM_CHARFROMPOS), and which columns a selection's band covers on the screen. Counts of
// what agrees are printed, for the record.
TEST_F(TextAreaTest, CaretPointsAndBandsMeetTheEditControlsInEveryScript) {
    area = make(false, false);
    window = area->Handle();
    HWND edit = CreateWindowExW(
        0, L"EDIT", L"",
        WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL, 0, height / 2,
        width, height / 3, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    MoveWindow(window, 0, 0, width, height / 2, TRUE);
    const auto xOf = [](HWND control, std::size_t unit) {
        const LRESULT at = SendMessageW(control, EM_POSFROMCHAR, unit, 0);
        return static_cast<int>(static_cast<short>(LOWORD(at)));
    };
    const auto rowOf = [](HWND control) {
        return static_cast<int>(static_cast<short>(HIWORD(SendMessageW(control, EM_POSFROMCHAR, 0, 0))));
    };
    struct Case {
        const char* name;
        std::string text;
        // Selections (UTF-16 units) whose bands are compared: across a change of direction.
        std::vector<std::pair<int, int>> selections;
    } const cases[] = {
        {"Hebrew",
         "PASTED: \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d",
         {{8, 11}, {5, 10}, {12, 17}}},
        {"Arabic with a mark", "<p>\xd9\x83\xd8\xaa\xd9\x90\xd8\xa8 and</p>", {{3, 7}, {1, 6}, {5, 9}}},
        {"Persian with digits", "<title>\xd9\x81\xd8\xb5\xd9\x84 12</title>", {{7, 10}, {5, 9}, {9, 13}}},
        {"Devanagari",
         "<p>"
         "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xa4\xe0\xa5\x8d\xe0\xa4\xb0\xe0\xa4\xbf\xe0\xa4\xaf "
         "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80</p>",
         {{3, 6}}},
        // Latin before the Japanese: a space or a sign after it the EDIT control draws in the Japanese face,
        // as Uniscribe gives a neutral character the face of the script before it, where the text area
        // measures it in the font (5 px apart for a space).
        {"Japanese with Latin",
         "Latin <p>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9"
         "\xe3\x83\x88",
         {{3, 16}}},
    };
    int caretsMet = 0, carets = 0, pointsMet = 0, points = 0, bandsMet = 0, bands = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring line = win32::wide(c.text) + L"\r\n";
        setText(c.text + "\r\n");
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
        const std::size_t end = line.size() - 2;
        // The character boundaries, as the caret steps.
        std::vector<std::size_t> boundaries{0};
        area->select(0, 0);
        while (boundaries.back() < end) {
            press(VK_RIGHT);
            boundaries.push_back(unitSelection().first);
        }
        const int ourOrigin = xOf(window, 0);
        const int editOrigin = xOf(edit, 0);
        for (const std::size_t unit : boundaries) {
            const int ours = xOf(window, unit) - ourOrigin;
            const int system = xOf(edit, unit) - editOrigin;
            ++carets;
            caretsMet += std::abs(ours - system) <= 1;
            EXPECT_NEAR(ours, system, 1) << "the caret at unit " << unit;
        }
        // The cells between the boundaries as the EDIT control places them, a click at each third.
        std::vector<int> edges;
        for (const std::size_t unit : boundaries) {
            edges.push_back(xOf(edit, unit) - editOrigin);
            // The edges that no caret of the EDIT control's stands at: where a right-to-left run begins.
            if (unit < end) {
                const ViewRect box = area->core().characterRect(area->core().offsetOfUnit(unit));
                edges.push_back(static_cast<int>(std::lround(box.x + box.width)) - ourOrigin);
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            for (const int third : {1, 2}) {
                const int x = edges[i] + (edges[i + 1] - edges[i]) * third / 3;
                const auto at = [&](HWND control, int origin) {
                    return LOWORD(SendMessageW(control, EM_CHARFROMPOS, 0,
                                               MAKELPARAM(origin + x, rowOf(control) + lineHeight() / 2)));
                };
                const auto ours = at(window, ourOrigin);
                const auto system = at(edit, editOrigin);
                // The EDIT control steps into a character (between a letter and its marks, inside a
                // conjunct); the text area keeps it whole.
                if (std::find(boundaries.begin(), boundaries.end(), system) == boundaries.end()) {
                    continue;
                }
                // On the right half of a right-to-left character Wine's EDIT gives the offset after it, whose
                // caret it then draws at the character's left edge.
                const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), ours);
                const bool rightToLeft =
                    ours < end && next != boundaries.end() &&
                    xOf(window, *next) == static_cast<int>(std::lround(
                                              area->core().characterRect(area->core().offsetOfUnit(ours)).x));
                if (rightToLeft && system == *next) {
                    continue;
                }
                // Two offsets with one caret place (before a letter with a virama, which takes no width of
                // its own, and after it): the EDIT control takes the first, the text area the one whose
                // character is under the point.
                if (ours != system && xOf(window, ours) == xOf(window, system)) {
                    continue;
                }
                ++points;
                pointsMet += ours == system;
                EXPECT_EQ(ours, system) << "a point " << x << " px along";
            }
        }
        // The band's columns on the line's middle row.
        for (const auto& [from, to] : c.selections) {
            const auto columns = [&](HWND control, int origin) {
                SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(from), to);
                RECT client{};
                const std::vector<std::uint32_t> pixels = screenPicture(control, client);
                // The band's top row, which the glyphs in the selection's text colour leave mostly alone.
                std::vector<int> found;
                const int y = rowOf(control) + 1;
                for (int x = 0; x < client.right; ++x) {
                    if (pixels[static_cast<std::size_t>(y * client.right + x)] == pixelOf(COLOR_HIGHLIGHT)) {
                        found.push_back(x - origin);
                    }
                }
                // The band's runs of columns, as [first, last] pairs; a gap of a pixel or two is a glyph's
                // edge in the selection's text colour.
                std::vector<std::pair<int, int>> runs;
                for (const int x : found) {
                    if (!runs.empty() && x <= runs.back().second + 3) {
                        runs.back().second = x;
                    } else {
                        runs.emplace_back(x, x);
                    }
                }
                return runs;
            };
            const auto ours = columns(window, ourOrigin);
            const auto system = columns(edit, editOrigin);
            bool same = ours.size() == system.size();
            for (std::size_t i = 0; same && i < ours.size(); ++i) {
                same = std::abs(ours[i].first - system[i].first) <= 1 &&
                       std::abs(ours[i].second - system[i].second) <= 1;
            }
            ++bands;
            bandsMet += same;
            EXPECT_TRUE(same) << "the band of units " << from << " to " << to;
        }
    }
    std::printf("carets %d of %d, points %d of %d, bands %d of %d\n", caretsMet, carets, pointsMet, points,
                bandsMet, bands);
    DestroyWindow(edit);
}

// A run shaped as one piece in its direction: each character as wide as the EDIT control draws it in the
// same font, Arabic in its joined forms and a Devanagari conjunct as wide as its glyphs.
TEST_F(TextAreaTest, ARunShapedInItsDirectionGivesEachCharacterItsWidthAsTheEditControlDrawsIt) {
    HWND edit =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, 0, height / 2,
                        width, height / 3, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    struct Case {
        const char* name;
        std::string text;
        RunDirection direction;
    } const cases[] = {
        {"Devanagari",
         "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xa4\xe0\xa5\x8d\xe0\xa4\xb0\xe0\xa4\xbf\xe0\xa4\xaf "
         "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80",
         RunDirection::LeftToRight},
        {"Arabic with a mark", "\xd9\x83\xd8\xaa\xd9\x90\xd8\xa8", RunDirection::RightToLeft},
        {"Persian", "\xd9\x81\xd8\xb5\xd9\x84 \xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c",
         RunDirection::RightToLeft},
        {"Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d",
         RunDirection::RightToLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The characters as the caret steps over them: where each starts, in code points and in units.
        setText(c.text);
        area->select(0, 0);
        std::u32string codes;
        std::vector<std::size_t> codeAt; // the code point that starts at each byte
        for (const char *p = c.text.data(), *end = p + c.text.size(); p < end;) {
            char32_t code = 0;
            const std::size_t length = utf8::decode(p, end, code);
            codeAt.resize(codeAt.size() + length, codes.size());
            codes.push_back(code);
            p += length;
        }
        std::vector<std::size_t> starts;
        std::vector<std::size_t> units;
        for (std::size_t caret = 0; caret < c.text.size(); caret = area->caretPosition()) {
            starts.push_back(codeAt[caret]);
            units.push_back(unitSelection().first);
            press(VK_RIGHT);
        }
        std::vector<double> advances(starts.size());
        area->core().metrics().shapeRun(codes, starts, c.direction, advances);
        // In the EDIT control between two Latin letters: the first one's right edge is where the run starts.
        const std::wstring wide = L"x" + win32::wide(c.text) + L"yz";
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        const auto editX = [&](std::size_t unit) {
            return static_cast<short>(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, unit + 1, 0))) -
                   static_cast<short>(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 0, 0))) - advance(L"x");
        };
        // Each character's leading edge (its right one, right to left) stands as far from the run's start as
        // the characters before it are wide.
        const double total = std::accumulate(advances.begin(), advances.end(), 0.0);
        double before = 0;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "the character at unit " << units[i]);
            // Where the direction changes, the EDIT control gives the trailing edge of the character before.
            if (i > 0 || c.direction == RunDirection::LeftToRight) {
                EXPECT_EQ(
                    editX(units[i]),
                    static_cast<int>(c.direction == RunDirection::LeftToRight ? before : total - before));
            }
            before += advances[i];
        }
        EXPECT_EQ(editX(wide.size() - 2), static_cast<int>(total) + advance(L"y")) << "the run's width";
    }
    DestroyWindow(edit);
}

// Glyphs from the faces that Uniscribe falls back to: on the line's baseline, within its box (none runs into
// the next line), inside the selection's band, in the text colour; an emoji with its variation selector is
// one character and one glyph.
TEST_F(TextAreaTest, EveryFaceStandsOnTheBaselineWithinTheLineBoxInTheTextColour) {
    area = make(false, false);
    window = area->Handle();
    const std::uint32_t paper = pixelOf(COLOR_WINDOW);
    RECT client{};
    // The rows and the pixels of ink between the first line's top and the bottom of the picture.
    struct Ink {
        int top = INT_MAX;
        int bottom = INT_MIN;
        std::size_t pixels = 0;
        std::size_t inTextColour = 0;
    };
    const auto inkOf = [&](const std::vector<std::uint32_t>& pixels, int from, int to, auto isInk) {
        Ink ink;
        for (int y = from; y < to; ++y) {
            for (int x = 0; x < client.right; ++x) {
                const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * client.right + x)];
                if (isInk(pixel)) {
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y + 1);
                    ++ink.pixels;
                    ink.inTextColour += pixel == 0;
                }
            }
        }
        return ink;
    };
    struct Case {
        const char* name;
        std::string line;
        // Units of glyphs that stand on the baseline, and of Latin letters without descenders.
        std::pair<int, int> onBaseline, latin;
    } const cases[] = {
        {"Japanese with Latin",
         "<p>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"
         " and Latin</p>",
         {3, 6},
         {11, 14}},
        {"Devanagari",
         "<p>"
         "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xa4\xe0\xa5\x8d\xe0\xa4\xb0\xe0\xa4\xbf\xe0\xa4\xaf "
         "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80 \xe0\xa4\x95\xe0\xa5\x81"
         "\xe0\xa4\x9b</p>",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Painted once: the line box fits the faces it met.
        setText(c.line + "\r\n\r\nLatin");
        SetFocus(parent);
        picture(false);
        const int top = positionOf(0).y;
        const int next = static_cast<int>(area->core().lineTop(1));
        const int tall = next - top;
        EXPECT_GT(tall, lineHeight()) << "the fallback face is taller than Courier New";
        std::vector<std::uint32_t> pixels = picture(false);
        GetClientRect(window, &client);
        const Ink ink = inkOf(pixels, 0, client.bottom, [&](std::uint32_t pixel) { return pixel != paper; });
        const Ink latin = inkOf(pixels, static_cast<int>(area->core().lineTop(2)), client.bottom,
                                [&](std::uint32_t pixel) { return pixel != paper; });
        const Ink line = inkOf(pixels, 0, next, [&](std::uint32_t pixel) { return pixel != paper; });
        EXPECT_GE(line.top, top);
        EXPECT_EQ(ink.pixels, line.pixels + latin.pixels) << "nothing runs into the next line";
        EXPECT_GT(line.pixels, 0u);
        // Where Latin is drawn without half-tones, so is every face.
        if (latin.inTextColour == latin.pixels) {
            EXPECT_EQ(line.inTextColour, line.pixels);
        }
        // The baseline: glyphs that stand on it end where Latin letters without descenders do.
        if (c.onBaseline.second > 0) {
            const auto bottomOf = [&](int fromUnit, int toUnit) {
                int bottom = 0;
                for (int y = top; y < next; ++y) {
                    for (int x = positionOf(fromUnit).x; x < positionOf(toUnit).x; ++x) {
                        if (pixels[static_cast<std::size_t>(y * client.right + x)] != paper) {
                            bottom = y + 1;
                        }
                    }
                }
                return bottom;
            };
            // An ideograph's box reaches a little below the baseline; a face on a baseline of its own would
            // stand its ascent's difference (4 px) lower still.
            EXPECT_NEAR(bottomOf(c.onBaseline.first, c.onBaseline.second),
                        bottomOf(c.latin.first, c.latin.second), 2);
        }
        // A repaint of a few columns inside the line draws the same glyphs at the same places: whole shaped
        // runs, clipped.
        for (const int unit : {4, 6, 9}) {
            RECT piece{positionOf(unit).x, top, positionOf(unit).x + 5, next};
            InvalidateRect(window, &piece, FALSE);
            UpdateWindow(window);
            EXPECT_EQ(screenPicture(window, client, false), pixels) << "after a repaint at unit " << unit;
        }
        // The band of the whole line covers all that it draws.
        area->select(0, c.line.size());
        pixels = picture();
        const Ink outside = inkOf(pixels, 0, client.bottom, [&](std::uint32_t pixel) {
            return pixel != paper && pixel != pixelOf(COLOR_HIGHLIGHT) &&
                   pixel != pixelOf(COLOR_HIGHLIGHTTEXT);
        });
        EXPECT_GE(outside.top, next) << "ink left outside the band";
    }

    // An emoji with its variation selector: one character, as wide as the emoji alone, drawn as one glyph.
    setText("a\xf0\x9f\x94\x8e\xef\xb8\x8e"
            "b");
    area->select(1, 1);
    press(VK_RIGHT);
    EXPECT_EQ(unitSelection(), std::make_pair(std::size_t(4), std::size_t(4)));
    SetFocus(parent);
    const std::vector<std::uint32_t> selected = picture();
    const int withSelector = positionOf(4).x;
    setText("a\xf0\x9f\x94\x8e"
            "b");
    EXPECT_EQ(positionOf(3).x, withSelector);
    EXPECT_EQ(picture(), selected) << "drawn as the emoji alone";
}

} // namespace
