// The window's side of the window benchmark (bench/window/run drives it), one measurement per process so
// that each peak memory figure is its own. The real main window against a bare QPlainTextEdit in a window of
// the same size:
//   window_bench app URL ROUNDS         Open URL in the main window, OK pressed at once; per round the time
//                                       from OK to the page painted in the text area
//   window_bench bare FILE ROUNDS       the same text set into the bare editor and painted
//   window_bench line URL ROUNDS        a page of one long line, fetched once: per round the time to set it
//                                       into the text area and paint it; then repaints, horizontal scroll
//                                       steps, Right, End and typed characters, each painted, and the CPU
//                                       that ten idle seconds with the focus in the text area take
//   window_bench bare-line FILE ROUNDS  the same in the bare editor
//   window_bench large URL              a very large page, fetched once: the time to set it into the
//                                       text area and paint it, then Ctrl+End painted
//   window_bench bare-large FILE        the same in the bare editor
//   window_bench edits URL              a page of many lines, fetched once and shown: Enter pressed at its
//                                       top, then characters typed each at a place of its own, before and
//                                       after 20,000 more such edits made through the text controller
//   window_bench typing URL SMALL       a page of one long line and a small page, each fetched once: a
//                                       character typed 100 bytes from the start of each, painted
//   window_bench typing-reader URL SMALL  the same with the accessibility bridge active (on a display with
//                                       an accessibility bus) and a screen reader's questions answered
//                                       after each key
//   window_bench word URL SMALL         a page with a very long word and a small page: Ctrl+Right across
//                                       the word from its start and a double click in it, each painted
//   window_bench selection URL SMALL    a page of ordinary lines and a small page, each fetched once and
//                                       shown: Shift+Right at the end of a selection of 3 MiB and of one of
//                                       100 bytes, each painted (run on an X server: the selection is the
//                                       primary selection there)
//   window_bench idle                   the bare editor's window, shown and empty
//   window_bench arrival URL            Open URL of a very large page in the main window, OK pressed once
//                                       a line arrives on standard input: the time from OK to the page
//                                       painted (bench/window/run sets it beside tamblewick-fetch's time
//                                       for the same page)
// Prints one "name value" line per figure as soon as it is measured, so that a run stopped at its time limit
// still tells how far it came: milliseconds (medians) as *_ms, idle_cpu_percent, and peak_kib, the peak
// resident size.
//   window_bench picture URL PNG        fetches URL in the main window and saves a picture of the screen's
//                                       part that shows the window (tools/window-picture runs it under Xvfb)

#include "app/Tamblewick.h"
#include "base/PageBuffer.h"
#include "text/TextController.h"
#include "text/TextStore.h"
#include "ui/TApplication.h"
#include "ui/TMemo.h"
#include "ui/qt/QtTextArea.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"
#include "ui/qt/TMemoView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds dialogWaitLimit{10000};
constexpr std::chrono::milliseconds settleTime{200};
constexpr int windowWaitMillis = 5000;
// Enough steps for a steady median of a step that should take a frame; a slow view ends its series once the
// budget is spent, after a few steps still.
constexpr int stepCount = 20;
constexpr int fewestSteps = 3;
constexpr std::chrono::milliseconds stepBudget{2000};
// Showing a page that a slow view takes seconds over ends its rounds early, after the first.
constexpr std::chrono::milliseconds showBudget{5000};
constexpr int scrollToEndCount = 5;
// Long enough for a few dozen caret blinks and whatever else a view does while nobody types.
constexpr std::chrono::seconds idleTime{10};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "window_bench: %s\n", message.c_str());
    std::exit(1);
}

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

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Written at once: the driver reads what a run stopped at its time limit had printed.
void report(const char* name, double value) {
    std::printf("%s %.2f\n", name, value);
    std::fflush(stdout);
}

void reportPeak() {
    std::printf("peak_kib %ld\n", peakResidentKiB());
    std::fflush(stdout);
}

void settle() {
    QTest::qWait(static_cast<int>(settleTime.count()));
}

std::string readFile(const std::string& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        fail("cannot read " + file);
    }
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

// Up to count rounds of prepare (not timed) and then measured (timed), ending early once budget is spent and
// at least least rounds are done; the median in milliseconds.
double timeRounds(int count, int least, std::chrono::milliseconds budget,
                  const std::function<void()>& prepare, const std::function<void()>& measured) {
    std::vector<double> times;
    const auto started = Clock::now();
    for (int round = 0; round < count; ++round) {
        if (round >= least && Clock::now() - started > budget) {
            break;
        }
        prepare();
        const auto start = Clock::now();
        measured();
        times.push_back(millisSince(start));
    }
    return median(times);
}

// Counts the paint events that reach a widget: a repaint that painted nothing would time nothing.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            ++m_count;
        }
        return false;
    }

private:
    QWidget* m_widget;
    int m_count = 0;
};

// A series of steps on a text view, each painted before the clock stops.
double timeSteps(QAbstractScrollArea* view, const std::function<void()>& prepare,
                 const std::function<void()>& step) {
    int steps = 0;
    PaintCounter paints(view->viewport());
    const double time = timeRounds(stepCount, fewestSteps, stepBudget, prepare, [&] {
        step();
        view->viewport()->repaint();
        ++steps;
    });
    if (paints.count() < steps) {
        fail("a step's repaint did not paint the view");
    }
    return time;
}

void nothing() {}

// Makes window the active one and puts the keyboard focus into view, as after a click into the text.
void focusInto(QWidget* window, QAbstractScrollArea* view) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, windowWaitMillis)) {
        fail("the window did not become active");
    }
    view->setFocus();
    settle();
    if (!view->hasFocus() && !view->viewport()->hasFocus()) {
        fail("the text view did not take the focus");
    }
}

// A step that left the view where it was would have timed nothing.
void requireScrolled(const QScrollBar* bar, const char* step) {
    if (bar->value() == 0) {
        fail(std::string(step) + " did not scroll the view");
    }
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core that the process takes while its event loop waits for input. A loop of its own
// rather than QTest::qWait, which wakes every 10 ms to poll and would add those wake-ups to the figure.
double idleCpuPercent() {
    QEventLoop loop;
    QTimer::singleShot(idleTime, &loop, &QEventLoop::quit);
    const double cpuBefore = cpuSeconds();
    const auto started = Clock::now();
    loop.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    return 100.0 * (cpuSeconds() - cpuBefore) / wall;
}

// What a reader does in a page of one long line once it is shown: the view painted again, scrolled right a
// step at a time, the caret moved a character and to the line's end, a character typed there; then the view
// left alone with the keyboard focus.
void timeLongLineUse(QWidget* window, QAbstractScrollArea* view) {
    focusInto(window, view);
    const auto paint = [view] { view->viewport()->repaint(); };
    report("repaint_ms", timeSteps(view, nothing, nothing));
    report("hscroll_ms", timeSteps(view, nothing, [view] {
               view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
           }));
    requireScrolled(view->horizontalScrollBar(), "the horizontal scroll steps");
    // The scroll steps took the view away from the caret at the start.
    QTest::keyClick(view, Qt::Key_Home);
    paint();
    report("right_ms", timeSteps(view, nothing, [view] { QTest::keyClick(view, Qt::Key_Right); }));
    report("end_ms", timeSteps(
                         view,
                         [view, paint] {
                             QTest::keyClick(view, Qt::Key_Home);
                             paint();
                         },
                         [view] { QTest::keyClick(view, Qt::Key_End); }));
    requireScrolled(view->horizontalScrollBar(), "End");
    report("char_ms", timeSteps(view, nothing, [view] { QTest::keyClick(view, 'x'); }));
    settle();
    report("idle_cpu_percent", idleCpuPercent());
}

// Ctrl+End from the first line, painted.
void timeScrollToEnd(QAbstractScrollArea* view) {
    report("end_ms", timeRounds(
                         scrollToEndCount, 1, stepBudget,
                         [view] {
                             QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
                             view->viewport()->repaint();
                         },
                         [view] {
                             QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
                             view->viewport()->repaint();
                         }));
    requireScrolled(view->verticalScrollBar(), "Ctrl+End");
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
            fail("the Open URL dialog did not show");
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

// Runs body with the real main window shown.
void withMainWindow(const std::function<void()>& body) {
    RunProgram("window_bench", [&] {
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Form1->Show();
        static_cast<void>(QTest::qWaitForWindowExposed(&Form1->View(), windowWaitMillis));
        body();
        Form1->View().close();
    });
}

// Fetches url with the window's own HTTP client, outside any command, so that a failure ends the run rather
// than waiting in an error box.
PageBuffer fetch(const std::string& url) {
    try {
        PageBuffer page = Form1->IdHTTP1->Get(url);
        if (page.empty()) {
            fail("the page is empty");
        }
        return page;
    } catch (const std::exception& failure) {
        fail(std::string("the fetch failed: ") + failure.what());
    }
}

// Called once the peak is taken: the text's copy would add to it.
void requireShown() {
    if (Form1->Memo1->GetText().empty()) {
        fail("the page did not arrive");
    }
}

void showInMemo(PageBuffer page) {
    Form1->Memo1->SetText(std::move(page));
    Form1->Memo1->View().area().viewport()->repaint();
}

// The real main window's Open URL, fetching from the bench's server.
void runApp(const std::string& url, int rounds) {
    std::vector<double> times;
    withMainWindow([&] {
        for (int round = 0; round < rounds; ++round) {
            Form1->Memo1->SetText("");
            settle();
            Clock::time_point pressed;
            answerWhenAsked(url, pressed);
            Form1->OpenURL1->View().trigger();
            Form1->Memo1->View().area().viewport()->repaint();
            times.push_back(millisSince(pressed));
            if (round == 0) {
                reportPeak();
            }
            requireShown();
        }
    });
    report("show_ms", median(times));
}

void runLongLine(const std::string& url, int rounds) {
    withMainWindow([&] {
        const PageBuffer fetched = fetch(url);
        PageBuffer page;
        report("show_ms", timeRounds(
                              rounds, 1, showBudget,
                              [&] {
                                  Form1->Memo1->SetText("");
                                  page = PageBuffer::copyOf(fetched.view());
                                  settle();
                              },
                              [&] { showInMemo(std::move(page)); }));
        if (Form1->Memo1->GetText().size() != fetched.size()) {
            fail("the text area does not hold the page");
        }
        timeLongLineUse(&Form1->View(), &Form1->Memo1->View().area());
    });
}

void runLarge(const std::string& url) {
    withMainWindow([&] {
        PageBuffer page = fetch(url);
        const auto start = Clock::now();
        showInMemo(std::move(page));
        report("show_ms", millisSince(start));
        settle();
        timeScrollToEnd(&Form1->Memo1->View().area());
        reportPeak();
        requireShown();
    });
}

// From OK to a large page painted: the fetch, with the line index built as the page arrives, and SetText.
// Once the window shows it says "ready" and waits for a line on standard input, so that the driver can run
// tamblewick-fetch just before or just after it with the system's memory in the same state.
void runArrival(const std::string& url) {
    withMainWindow([&] {
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        Clock::time_point pressed;
        answerWhenAsked(url, pressed);
        Form1->OpenURL1->View().trigger();
        Form1->Memo1->View().area().viewport()->repaint();
        report("arrival_ms", millisSince(pressed));
        const TextStore& shown = Form1->Memo1->View().Core().store();
        if (shown.size() == 0 || shown.lineCount() < 2) {
            fail("the page did not arrive");
        }
        reportPeak();
    });
}

// What a screen reader asks of a text after it changed: where the caret is, how long the text is, the
// character and the word at the caret. Returns the size of the answers, so that none is left out.
std::size_t readLikeAScreenReader(QWidget* view) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    QAccessibleTextInterface* text = accessible != nullptr ? accessible->textInterface() : nullptr;
    if (text == nullptr) {
        fail("the text area has no accessible text");
    }
    const int caret = text->cursorPosition();
    int start = 0;
    int end = 0;
    return static_cast<std::size_t>(text->characterCount()) +
           static_cast<std::size_t>(
               text->textAtOffset(caret, QAccessible::CharBoundary, &start, &end).size()) +
           static_cast<std::size_t>(
               text->textAtOffset(caret, QAccessible::WordBoundary, &start, &end).size());
}

// Shows page in the text area with the caret 100 bytes into it (the page starts with ASCII).
void showWithCaretNearTheStart(PageBuffer page) {
    showInMemo(std::move(page));
    QAbstractScrollArea* view = &Form1->Memo1->View().area();
    focusInto(&Form1->View(), view);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(view, Qt::Key_Right);
    }
    view->viewport()->repaint();
}

// A character typed 100 bytes into a page of one long line and into a small page. With reader, the
// accessibility bridge must be active (run on a display with an accessibility bus): each key is followed by
// a screen reader's questions.
void runTyping(const std::string& url, const std::string& smallUrl, bool reader) {
    withMainWindow([&] {
        QAbstractScrollArea* view = &Form1->Memo1->View().area();
        if (reader && !QAccessible::isActive()) {
            fail("the accessibility bridge is not active");
        }
        const PageBuffer line = fetch(url);
        const PageBuffer small = fetch(smallUrl);
        std::size_t answers = 0;
        const auto typed = [&](const PageBuffer& page, const char* name) {
            showWithCaretNearTheStart(PageBuffer::copyOf(page.view()));
            report(name, timeSteps(view, nothing, [&] {
                       QTest::keyClick(view, 'x');
                       if (reader) {
                           answers += readLikeAScreenReader(view);
                       }
                   }));
        };
        typed(small, reader ? "type_small_reader_ms" : "type_small_ms");
        typed(line, reader ? "type_start_reader_ms" : "type_start_ms");
        if (reader && answers == 0) {
            fail("the screen reader was told nothing");
        }
    });
}

// Shift+Right at the end of a selection from the start of a page: one of 3 MiB of a page of ordinary lines,
// and one of 100 bytes of a small page. Each key is painted.
void runSelection(const std::string& url, const std::string& smallUrl) {
    constexpr std::size_t bigSelection = std::size_t(3) << 20;
    constexpr std::size_t smallSelection = 100;
    withMainWindow([&] {
        QtTextArea& memo = Form1->Memo1->View().area();
        const PageBuffer page = fetch(url);
        const PageBuffer small = fetch(smallUrl);
        const auto extend = [&](const PageBuffer& shown, std::size_t length, const char* name) {
            showInMemo(PageBuffer::copyOf(shown.view()));
            focusInto(&Form1->View(), &memo);
            const auto select = [&] {
                memo.select(0, length);
                memo.viewport()->repaint();
            };
            report(name, timeSteps(&memo, select,
                                   [&] { QTest::keyClick(&memo, Qt::Key_Right, Qt::ShiftModifier); }));
            if (memo.anchorPosition() != 0 || memo.caretPosition() <= length) {
                fail("Shift+Right did not extend the selection");
            }
        };
        extend(small, smallSelection, "select_small_ms");
        extend(page, bigSelection, "select_big_ms");
    });
}

// Ctrl+Right across a word from its start, and a double click in it, on a page whose first line is a very
// long word and on a small page.
void runWord(const std::string& url, const std::string& smallUrl) {
    withMainWindow([&] {
        QAbstractScrollArea* view = &Form1->Memo1->View().area();
        const PageBuffer word = fetch(url);
        const PageBuffer small = fetch(smallUrl);
        const auto across = [&](const PageBuffer& page, const char* right, const char* click) {
            showInMemo(PageBuffer::copyOf(page.view()));
            focusInto(&Form1->View(), view);
            const auto home = [view] {
                QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
                view->viewport()->repaint();
            };
            report(right, timeSteps(view, home,
                                    [view] { QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier); }));
            // Into the third character of the first line, past the margin: a press, a release and the press
            // that the toolkit makes a double click, as a hand gives them.
            const QPoint inside(30, 8);
            report(click, timeSteps(view, home, [view, inside] {
                       QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
                       QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
                       QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
                   }));
            const TextEditor& editor = Form1->Memo1->View().Core().editor();
            if (!editor.hasSelection() || editor.store().at(editor.selectionEnd() - 1) == '\n') {
                fail("the double click did not select a word");
            }
        };
        across(small, "word_small_ms", "click_small_ms");
        across(word, "word_ms", "click_ms");
    });
}

bool takePicture(const std::string& url, const std::string& file) {
    bool saved = false;
    RunProgram("window_bench", [&] {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
        Application->Title = "Tamblewick";
        Application->CreateForm(Form1);
        Form1->Show();
        static_cast<void>(QTest::qWaitForWindowExposed(&Form1->View(), windowWaitMillis));
        Clock::time_point pressed;
        answerWhenAsked(url, pressed);
        Form1->OpenURL1->View().trigger();
        settle();
        const QRect area = Form1->View().frameGeometry();
        const QPixmap picture =
            Form1->View().screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        saved = picture.save(QString::fromStdString(file), "PNG");
        Form1->View().close();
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
        static_cast<void>(QTest::qWaitForWindowExposed(&window, windowWaitMillis));
    }
    void show(const std::string& page) {
        editor->setPlainText(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
        editor->viewport()->repaint();
    }
    void clear() {
        editor->clear();
        settle();
    }
};

void runBare(const std::string& file, int rounds) {
    const std::string page = readFile(file);
    BareWindow bare;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        bare.clear();
        const auto start = Clock::now();
        bare.show(page);
        times.push_back(millisSince(start));
        if (round == 0) {
            reportPeak();
        }
    }
    report("show_ms", median(times));
}

void runBareLongLine(const std::string& file, int rounds) {
    const std::string page = readFile(file);
    BareWindow bare;
    report("show_ms", timeRounds(
                          rounds, 1, showBudget, [&] { bare.clear(); }, [&] { bare.show(page); }));
    timeLongLineUse(&bare.window, bare.editor);
}

void runBareLarge(const std::string& file) {
    const std::string page = readFile(file);
    BareWindow bare;
    const auto start = Clock::now();
    bare.show(page);
    report("show_ms", millisSince(start));
    settle();
    timeScrollToEnd(bare.editor);
    reportPeak();
}

// Edits in a page of many lines: their cost should follow the edit, not the lines and pieces before it.

// Enough edits in all that a store whose edit cost grows with the pieces shows it plainly.
constexpr int scatteredEditCount = 20000;

double processCpuMillis() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Per key, the CPU that the process took over it (the edit and what the view does at once; the paint it
// asks for follows outside the figure), and the wall time of the key and its paint. Medians.
struct KeyFigures {
    double keyCpuMs = 0;
    double paintedMs = 0;
};

KeyFigures timeKeys(QAbstractScrollArea* view, const std::function<void()>& prepare,
                    const std::function<void()>& key) {
    std::vector<double> cpu;
    std::vector<double> painted;
    PaintCounter paints(view->viewport());
    for (int step = 0; step < stepCount; ++step) {
        prepare();
        const auto start = Clock::now();
        const double cpuStart = processCpuMillis();
        key();
        cpu.push_back(processCpuMillis() - cpuStart);
        view->viewport()->repaint();
        painted.push_back(millisSince(start));
    }
    if (paints.count() < stepCount) {
        fail("a key's repaint did not paint the view");
    }
    return {median(cpu), median(painted)};
}

void reportKeys(const std::string& name, const KeyFigures& figures) {
    report((name + "_key_cpu_ms").c_str(), figures.keyCpuMs);
    report((name + "_painted_ms").c_str(), figures.paintedMs);
}

void runEdits(const std::string& url) {
    withMainWindow([&] {
        showInMemo(fetch(url));
        QtTextArea& memo = Form1->Memo1->View().area();
        focusInto(&Form1->View(), &memo);
        QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
        memo.viewport()->repaint();
        reportKeys("enter", timeKeys(&memo, nothing, [&memo] { QTest::keyClick(&memo, Qt::Key_Return); }));

        std::mt19937_64 random(3);
        const auto scatter = [&] {
            const std::size_t at = random() % (memo.core().store().size() + 1);
            memo.showChange(memo.core().select(at, at));
        };
        const auto prepare = [&] {
            scatter();
            memo.viewport()->repaint();
        };
        const auto typeX = [&memo] { QTest::keyClick(&memo, 'x'); };
        reportKeys("scatter_first", timeKeys(&memo, prepare, typeX));
        const auto start = Clock::now();
        for (int edit = 0; edit < scatteredEditCount; ++edit) {
            scatter();
            memo.showChange(memo.core().type("x"));
        }
        report("scatter_total_ms", millisSince(start));
        reportKeys("scatter_last", timeKeys(&memo, prepare, typeX));
        if (memo.core().store().lineCount() < 2) {
            fail("the page has no lines to edit between");
        }
    });
}

int parseRounds(std::string_view text) {
    int rounds = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounds);
    return std::max(rounds, 1);
}

struct Mode {
    std::string_view name;
    std::size_t arguments;
};
constexpr Mode modes[] = {{"app", 2},   {"bare", 2},       {"line", 2},   {"bare-line", 2},
                          {"large", 1}, {"bare-large", 1}, {"idle", 0},   {"picture", 2},
                          {"edits", 1}, {"arrival", 1},    {"typing", 2}, {"typing-reader", 2},
                          {"word", 2},  {"selection", 2}};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool known =
        !args.empty() && std::any_of(std::begin(modes), std::end(modes), [&](const Mode& mode) {
            return mode.name == args[0] && mode.arguments == args.size() - 1;
        });
    if (!known) {
        std::fputs(
            "usage: window_bench app URL ROUNDS | bare FILE ROUNDS | line URL ROUNDS | "
            "bare-line FILE ROUNDS | large URL | bare-large FILE | edits URL | idle | picture URL PNG | "
            "arrival URL | typing URL SMALL | typing-reader URL SMALL | word URL SMALL | selection URL "
            "SMALL\n",
            stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication platform(qtArgc, argv);
    const std::string_view mode = args[0];
    const auto arg = [&](std::size_t index) { return std::string(args[index]); };
    if (mode == "picture") {
        return takePicture(arg(1), arg(2)) ? 0 : 1;
    }
    if (mode == "app") {
        runApp(arg(1), parseRounds(args[2]));
    } else if (mode == "bare") {
        runBare(arg(1), parseRounds(args[2]));
    } else if (mode == "line") {
        runLongLine(arg(1), parseRounds(args[2]));
    } else if (mode == "bare-line") {
        runBareLongLine(arg(1), parseRounds(args[2]));
    } else if (mode == "large") {
        runLarge(arg(1));
    } else if (mode == "bare-large") {
        runBareLarge(arg(1));
    } else if (mode == "edits") {
        runEdits(arg(1));
    } else if (mode == "arrival") {
        runArrival(arg(1));
    } else if (mode == "typing" || mode == "typing-reader") {
        runTyping(arg(1), arg(2), mode == "typing-reader");
    } else if (mode == "word") {
        runWord(arg(1), arg(2));
    } else if (mode == "selection") {
        runSelection(arg(1), arg(2));
    } else {
        BareWindow bare;
        settle();
        reportPeak();
    }
    return 0;
}
