// The window's side of the window benchmark (bench/window/run drives it), one measurement per process so
// that each peak memory figure is its own:
//   window_bench app URL ROUNDS    Open URL in the real main window, OK pressed at once; per round the time
//                                  from OK to the page painted in the text area
//   window_bench bare FILE ROUNDS  the same text set into a bare QPlainTextEdit in a window of the same size
//   window_bench idle              the bare editor's window, shown and empty
// Prints "<median milliseconds> <peak resident KiB>".
//   window_bench picture URL PNG   fetches URL in the main window and saves a picture of the screen's part
//                                  that shows the window (tools/window-picture runs it under Xvfb)

#include "app/Tamblewick.h"
#include "ui/TApplication.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds dialogWaitLimit{10000};
constexpr std::chrono::milliseconds settleTime{200};

// The high-water mark of this process's resident memory. (getrusage's figure would carry over the peak of
// the process image that started this one.)
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    constexpr std::string_view key = "VmHWM:";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) {
            const auto digits = line.find_first_of("0123456789");
            long kib = 0;
            if (digits != std::string::npos) {
                std::from_chars(line.data() + digits, line.data() + line.size(), kib);
            }
            return kib;
        }
    }
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void settle() {
    QTest::qWait(static_cast<int>(settleTime.count()));
}

// Types the address over the default one in the Open URL dialog as soon as it shows and presses OK, noting
// the moment.
void answerWhenAsked(const std::string& url, Clock::time_point& pressed) {
    const auto started = Clock::now();
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, &url, &pressed] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr && Clock::now() - started < dialogWaitLimit) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (dialog == nullptr) {
            std::fputs("window_bench: the Open URL dialog did not show\n", stderr);
            std::exit(1);
        }
        if (auto* edit = dialog->findChild<QLineEdit*>()) {
            edit->setText(QString::fromStdString(url));
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK")) {
                pressed = Clock::now();
                button->click();
            }
        }
    });
    timer->start(1);
}

// The real main window's Open URL, fetching from the bench's server.
std::vector<double> timeApp(const std::string& url, int rounds) {
    std::vector<double> times;
    RunProgram("window_bench", [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Form1->Show();
        static_cast<void>(QTest::qWaitForWindowExposed(Form1, 5000));
        for (int round = 0; round < rounds; ++round) {
            Form1->Memo1->SetText("");
            settle();
            Clock::time_point pressed;
            answerWhenAsked(url, pressed);
            Form1->OpenURL1->trigger();
            Form1->Memo1->viewport()->repaint();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
            if (Form1->Memo1->document()->characterCount() < 2) {
                std::fputs("window_bench: the page did not arrive\n", stderr);
                std::exit(1);
            }
        }
        Form1->close();
    });
    return times;
}

bool takePicture(const std::string& url, const std::string& file) {
    bool saved = false;
    RunProgram("window_bench", [&] {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Form1->Show();
        static_cast<void>(QTest::qWaitForWindowExposed(Form1, 5000));
        Clock::time_point pressed;
        answerWhenAsked(url, pressed);
        Form1->OpenURL1->trigger();
        settle();
        const QRect area = Form1->frameGeometry();
        const QPixmap picture =
            Form1->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        saved = picture.save(QString::fromStdString(file), "PNG");
        Form1->close();
    });
    return saved;
}

struct BareWindow {
    QWidget window;
    QPlainTextEdit* editor = new QPlainTextEdit(&window);
    BareWindow() {
        window.resize(504, 301);
        editor->setGeometry(0, 0, 504, 301);
        // What the text area does too, so that only the layers in between differ.
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont font(QStringLiteral("Courier New"));
        font.setPixelSize(13);
        editor->setFont(font);
        window.show();
        static_cast<void>(QTest::qWaitForWindowExposed(&window, 5000));
    }
};

std::vector<double> timeBare(const std::string& file, int rounds) {
    std::ifstream input(file, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    BareWindow bare;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        bare.editor->clear();
        settle();
        const auto started = Clock::now();
        bare.editor->setPlainText(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
        bare.editor->viewport()->repaint();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    return times;
}

int parseRounds(std::string_view text) {
    int rounds = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounds);
    return std::max(rounds, 1);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != "idle" && args.size() != 3)) {
        std::fputs("usage: window_bench app URL ROUNDS | bare FILE ROUNDS | idle | picture URL PNG\n",
                   stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication platform(qtArgc, argv);
    std::vector<double> times;
    if (args[0] == "picture") {
        return takePicture(std::string(args[1]), std::string(args[2])) ? 0 : 1;
    }
    if (args[0] == "app") {
        times = timeApp(std::string(args[1]), parseRounds(args[2]));
    } else if (args[0] == "bare") {
        times = timeBare(std::string(args[1]), parseRounds(args[2]));
    } else {
        BareWindow bare;
        settle();
    }
    std::printf("%.1f %ld\n", median(times), peakResidentKiB());
    return 0;
}
