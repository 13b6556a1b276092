// How long the Windows text area takes to show a large page, side by side with the system's EDIT control:
// the main window is built and shown as the program does, then a page of PAGE_MIB MiB (lines of mark-up,
// about 80 bytes each) is set into Memo1 and painted, each round after the text area was emptied; the same
// page goes into a bare multi-line EDIT of the same size (both scroll bars, no limit), the two alternating.
// Then a single line of 1.4 MiB in several scripts (Chinese, Japanese, Korean, Arabic and Latin: all shaped)
// is set and painted, and painted again scrolled to its end, each round.
// Then a character typed 100 bytes from the start of a 10 MiB page of one line (minified mark-up), each key
// painted and followed by what an assistive tool asks of an edit field (the selection, the length, the
// caret's line), beside the same on a small page.
// Prints each round, the medians and their ratio; exits 1 when Memo1 misses its targets.
//   memo_bench.exe [PAGE_MIB [ROUNDS [EDIT_ROUNDS]]]

#include "app/Tamblewick.h"
#include "base/PageBuffer.h"
#include "ui/TApplication.h"
#include "ui/win32/TFormView.h"
#include "ui/win32/TMemoView.h"
#include "ui/win32/Win32.h"

#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shown within this, and at most this share of the EDIT's time.
constexpr double targetMs = 300;
constexpr double targetRatio = 0.1;
// A key typed into a line of 10 MiB costs what it costs in a small page, within this: under Wine every key
// costs tens of milliseconds of the system's own (the scroll bars set and drawn again), whatever the page.
constexpr double keyTargetMs = 1;
constexpr int keys = 20;

std::string markUp(std::size_t bytes) {
    std::string page;
    page.reserve(bytes + 128);
    for (std::size_t line = 0; page.size() < bytes; ++line) {
        page += "  <li class=\"entry\"><a href=\"/items/" + std::to_string(line) + ".html\">Item number " +
                std::to_string(line) + "</a> &mdash; kept</li>\n";
    }
    page.resize(bytes);
    return page;
}

// One line of bytes bytes, in several scripts.
std::string longLine(std::size_t bytes) {
    const std::string piece =
        "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 "
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 word, ";
    std::string line;
    line.reserve(bytes + piece.size());
    while (line.size() + piece.size() <= bytes) {
        line += piece;
    }
    return line;
}

// Minified mark-up: one line of bytes bytes, ASCII.
std::string minified(std::size_t bytes) {
    std::string line;
    line.reserve(bytes + 64);
    for (std::size_t i = 0; line.size() < bytes; ++i) {
        line += "<div class=\"c" + std::to_string(i % 97) + "\"><a href=\"/p/" + std::to_string(i) +
                "\">x</a></div>";
    }
    line.resize(bytes);
    return line;
}

// The page as an EDIT shows it: UTF-16 (the page is ASCII), each line feed as CR LF.
std::wstring forEdit(const std::string& page) {
    std::wstring text;
    text.reserve(page.size() + page.size() / 32);
    for (const char c : page) {
        if (c == '\n') {
            text += L'\r';
        }
        text += static_cast<wchar_t>(c);
    }
    return text;
}

void settle() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The median time of a character typed 100 bytes into page in memo, painted, and the edit field's questions
// a tool asks after it.
double typedNearTheStart(HWND memo, const std::string& page) {
    Form1->Memo1->SetText(PageBuffer::copyOf(page));
    RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    SetFocus(memo);
    SendMessageW(memo, EM_SETSEL, 100, 100);
    settle();
    std::vector<double> times;
    for (int key = 0; key < keys; ++key) {
        const auto start = std::chrono::steady_clock::now();
        SendMessageW(memo, WM_CHAR, 'x', 0);
        RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        DWORD from = 0;
        DWORD to = 0;
        SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        SendMessageW(memo, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(memo, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
        times.push_back(since(start));
        if (from != static_cast<DWORD>(101 + key)) {
            throw std::runtime_error("the typed character is not where the caret was");
        }
    }
    return median(times);
}

// The median time of the text area's MSAA value (what a screen reader reads after each change of the text),
// asked after each of the keys typed 100 bytes into page, in this process (a tool's own process adds the
// copy across), and of each key, painted, with the value kept. The units of the last value, to check.
double valueAfterKeys(HWND memo, const std::string& page, std::size_t& units, double& key) {
    Form1->Memo1->SetText(PageBuffer::copyOf(page));
    SetFocus(memo);
    SendMessageW(memo, EM_SETSEL, 100, 100);
    settle();
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(memo, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&object)))) {
        throw std::runtime_error("the text area has no MSAA object");
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    std::vector<double> times;
    std::vector<double> typed;
    for (int round = 0; round < keys; ++round) {
        const auto typing = std::chrono::steady_clock::now();
        SendMessageW(memo, WM_CHAR, 'x', 0);
        RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        typed.push_back(since(typing));
        const auto start = std::chrono::steady_clock::now();
        BSTR value = nullptr;
        object->get_accValue(self, &value);
        times.push_back(since(start));
        units = SysStringLen(value);
        SysFreeString(value);
    }
    object->Release();
    key = median(typed);
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int editRounds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 2;
    bool missed = false;
    const int started = RunProgram(argv[0], [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Form1->Show();
        settle();
        HWND memo = Form1->Memo1->View().Handle();
        RECT area{};
        GetClientRect(memo, &area);
        HWND edit = CreateWindowExW(
            WS_EX_CLIENTEDGE, L"EDIT", L"",
            WS_POPUP | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL,
            0, 0, area.right, area.bottom, nullptr, nullptr, win32::instance(), nullptr);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        SendMessageW(edit, WM_SETFONT, SendMessageW(memo, WM_GETFONT, 0, 0), FALSE);

        const std::string page = markUp(static_cast<std::size_t>(mebibytes) << 20);
        const std::wstring editPage = forEdit(page);
        std::vector<double> ours;
        std::vector<double> edits;
        for (int round = 0; round < std::max(rounds, editRounds); ++round) {
            if (round < rounds) {
                Form1->Memo1->SetText(std::string_view());
                settle();
                PageBuffer copy = PageBuffer::copyOf(page);
                const auto start = std::chrono::steady_clock::now();
                Form1->Memo1->SetText(std::move(copy));
                RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                ours.push_back(since(start));
                std::printf("round %d: Memo1 %.1f ms\n", round + 1, ours.back());
            }
            if (round < editRounds) {
                SetWindowTextW(edit, L"");
                settle();
                const auto start = std::chrono::steady_clock::now();
                SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(editPage.c_str()));
                RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                edits.push_back(since(start));
                std::printf("round %d: EDIT  %.1f ms\n", round + 1, edits.back());
            }
            std::fflush(stdout);
        }
        DestroyWindow(edit);
        if (Form1->Memo1->GetText() != page) {
            throw std::runtime_error("the text area does not hold the page");
        }
        // The long line, at its start and at its end.
        const std::string line = longLine(1400 * 1024);
        std::vector<double> longLines;
        for (int round = 0; round < rounds; ++round) {
            Form1->Memo1->SetText(std::string_view());
            settle();
            PageBuffer copy = PageBuffer::copyOf(line);
            const auto start = std::chrono::steady_clock::now();
            Form1->Memo1->SetText(std::move(copy));
            RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            SendMessageW(memo, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
            SendMessageW(memo, EM_SCROLLCARET, 0, 0);
            RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            longLines.push_back(since(start));
            std::printf("round %d: Memo1, a 1.4 MiB line at its start and its end %.1f ms\n", round + 1,
                        longLines.back());
            std::fflush(stdout);
        }
        const double longShown = median(longLines);
        std::printf(
            "1.4 MiB line, set, painted, at its end painted: Memo1 median %.1f ms (target <= %.0f ms)%s\n",
            longShown, targetMs, longShown > targetMs ? " MISSED" : "");
        missed = longShown > targetMs;

        const double small = typedNearTheStart(memo, minified(4096));
        const double typed = typedNearTheStart(memo, minified(std::size_t(10) << 20));
        std::printf(
            "10 MiB page of one line, a character typed 100 bytes from the start and painted: Memo1 "
            "median %.2f ms a key; on a 4 KiB page %.2f ms (target <= the small page's + %.0f ms)%s\n",
            typed, small, keyTargetMs, typed > small + keyTargetMs ? " MISSED" : "");
        missed = missed || typed > small + keyTargetMs;

        std::size_t units = 0;
        const std::size_t valueBytes = std::size_t(10) << 20;
        double keyWithValue = 0;
        const double value = valueAfterKeys(memo, minified(valueBytes), units, keyWithValue);
        if (units != valueBytes + keys) {
            throw std::runtime_error("the MSAA value is not the text");
        }
        std::printf(
            "10 MiB page of one line, its MSAA value after a key: median %.2f ms (the key, painted, with "
            "the value kept: %.2f ms)\n",
            value, keyWithValue);

        const double shown = median(ours);
        std::printf("%d MiB page, set and painted: Memo1 median %.1f ms (target <= %.0f ms)", mebibytes,
                    shown, targetMs);
        bool shownMissed = shown > targetMs;
        if (!edits.empty()) {
            const double ratio = shown / median(edits);
            std::printf(", EDIT median %.1f ms, ratio %.4f (target <= %.2f)", median(edits), ratio,
                        targetRatio);
            shownMissed = shownMissed || ratio > targetRatio;
        }
        std::printf("%s\n", shownMissed ? " MISSED" : "");
        missed = missed || shownMissed;
    });
    return started != 0 ? started : missed ? 1 : 0;
}
