// How long the Windows text area takes to show a large page: the main window is built and shown as the
// program does, then a page of PAGE_MIB MiB (lines of mark-up, about 80 bytes each) is set into Memo1 and
// painted, ROUNDS times, each after the text area was emptied. Prints each round and the median in ms.
//   memo_bench.exe [PAGE_MIB [ROUNDS]]

#include "app/Tamblewick.h"
#include "base/PageBuffer.h"
#include "ui/TApplication.h"
#include "ui/win32/TFormView.h"
#include "ui/win32/TMemoView.h"
#include "ui/win32/Win32.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

void settle() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    return RunProgram(argv[0], [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Form1->Show();
        settle();
        const std::string page = markUp(static_cast<std::size_t>(mebibytes) << 20);
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            Form1->Memo1->SetText(std::string_view());
            settle();
            PageBuffer copy = PageBuffer::copyOf(page);
            const auto start = std::chrono::steady_clock::now();
            Form1->Memo1->SetText(std::move(copy));
            RedrawWindow(Form1->Memo1->View().Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            const auto painted = std::chrono::steady_clock::now();
            (void)painted;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            times.push_back(ms);
            std::printf("round %d: %.1f ms\n", round + 1, ms);
            std::fflush(stdout);
        }
        if (Form1->Memo1->GetText() != page) {
            std::printf("the text area does not hold the page\n");
            throw std::runtime_error("wrong text");
        }
        std::sort(times.begin(), times.end());
        std::printf("%d MiB page, set and painted: median %.1f ms, min %.1f ms, max %.1f ms\n", mebibytes,
                    times[times.size() / 2], times.front(), times.back());
    });
}
