// The main window as another client of the X server sees it, under a window manager (openbox, no
// compositor; tests/support/with-window-manager): what shows on the screen while a fetch holds the thread,
// and a request to close the window made meanwhile.

#include "app/Tamblewick.h"

#include "support/ModalWait.h"
#include "support/Responses.h"
#include "support/ScriptedServer.h"
#include "ui/TApplication.h"
#include "ui/qt/TFormView.h"
#include "ui/qt/TMainMenuView.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using testsupport::buttonLabelled;
using testsupport::whenModal;

namespace {

// A client of its own on the same X server, as a screenshot tool or a taskbar is.
class SecondClient {
public:
    SecondClient() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) == 0) {
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        }
    }
    ~SecondClient() { xcb_disconnect(m_connection); }
    SecondClient(const SecondClient&) = delete;
    SecondClient& operator=(const SecondClient&) = delete;

    bool connected() const { return m_root != 0; }

    // The screen's pixels in rect, as the server shows them, a row after the other.
    std::vector<std::uint8_t> grab(const QRect& rect) const {
        auto* reply = xcb_get_image_reply(m_connection,
                                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                                        static_cast<std::int16_t>(rect.x()),
                                                        static_cast<std::int16_t>(rect.y()),
                                                        static_cast<std::uint16_t>(rect.width()),
                                                        static_cast<std::uint16_t>(rect.height()), ~0u),
                                          nullptr);
        if (reply == nullptr) {
            return {};
        }
        const std::uint8_t* data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> pixels(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

    // The outer rectangle on the screen of the top-level window that holds window: the window manager's
    // frame around it, title bar included, or the window itself where none is.
    QRect frameAround(std::uint32_t window) const {
        for (;;) {
            auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            if (tree == nullptr) {
                return {};
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_NONE) {
                break;
            }
            window = parent;
        }
        auto* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (geometry == nullptr) {
            return {};
        }
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                          geometry->height + 2 * geometry->border_width);
        std::free(geometry);
        return frame;
    }

    // Asks the window manager to close window, as a taskbar's Close does.
    void askToClose(std::uint32_t window) const {
        const char name[] = "_NET_CLOSE_WINDOW";
        auto* atom = xcb_intern_atom_reply(m_connection,
                                           xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        ASSERT_NE(atom, nullptr);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = atom->atom;
        request.data.data32[0] = XCB_CURRENT_TIME;
        request.data.data32[1] = 2; // from a pager or taskbar
        std::free(atom);
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

QRect screenArea() {
    return QGuiApplication::primaryScreen()->geometry();
}

// rect's pixels out of a grab of the whole screen (4 bytes a pixel at depth 24).
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& screen, const QRect& rect) {
    const QRect whole = screenArea();
    const QRect part = rect.intersected(whole);
    std::vector<std::uint8_t> pixels;
    const auto rowBytes = static_cast<std::size_t>(whole.width()) * 4;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const std::size_t start =
            static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(part.x()) * 4;
        pixels.insert(pixels.end(), screen.begin() + static_cast<std::ptrdiff_t>(start),
                      screen.begin() +
                          static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(part.width()) * 4));
    }
    return pixels;
}

std::size_t differingPixels(const std::vector<std::uint8_t>& one, const std::vector<std::uint8_t>& other) {
    if (one.size() != other.size()) {
        return std::max(one.size(), other.size()) / 4;
    }
    std::size_t count = 0;
    for (std::size_t at = 0; at + 3 < one.size(); at += 4) {
        count +=
            (one[at] != other[at] || one[at + 1] != other[at + 1] || one[at + 2] != other[at + 2]) ? 1 : 0;
    }
    return count;
}

// Waits until the window manager has framed the window and the screen shows no more change (5 s at most).
void settle(QWidget& window, const SecondClient& viewer) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull(); },
        5000))
        << "the window manager frames the window";
    std::vector<std::uint8_t> last = viewer.grab(screenArea());
    for (int look = 0; look < 50; ++look) {
        QTest::qWait(100);
        std::vector<std::uint8_t> now = viewer.grab(screenArea());
        if (now == last) {
            return;
        }
        last = std::move(now);
    }
    ADD_FAILURE() << "the screen keeps changing";
}

// The pixels of the title text in a title bar: those in the title's colour (white in openbox's default
// theme), as one row of flags a line, cut to where they are.
struct TitlePixels {
    QRect bounds; // within the bar
    std::vector<bool> set;
    bool operator==(const TitlePixels&) const = default;
};

constexpr std::uint32_t titleColour = 0xFFFFFF;

TitlePixels titlePixels(const std::vector<std::uint8_t>& screen, const QRect& bar) {
    const QRect whole = screenArea();
    const auto isTitle = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(whole.width()) +
                                static_cast<std::size_t>(x)) *
                               4;
        return (screen[at] | screen[at + 1] << 8 | screen[at + 2] << 16) == titleColour;
    };
    TitlePixels found;
    const QRect part = bar.intersected(whole);
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (isTitle(x, y))
                found.bounds |= QRect(x - bar.x(), y - bar.y(), 1, 1);
    for (int y = found.bounds.top(); y <= found.bounds.bottom() && !found.bounds.isEmpty(); ++y)
        for (int x = found.bounds.left(); x <= found.bounds.right(); ++x)
            found.set.push_back(isTitle(bar.x() + x, bar.y() + y));
    return found;
}

// Whether the title pixels `title` stand somewhere within the bar's pixels `bar` as they are.
bool shownWhole(const std::vector<std::uint8_t>& screen, const QRect& bar, const TitlePixels& title) {
    if (title.bounds.isEmpty()) {
        return false;
    }
    for (int x = 0; x + title.bounds.width() <= bar.width(); ++x) {
        const QRect at(bar.x() + x, bar.y() + title.bounds.y(), title.bounds.width(), title.bounds.height());
        TitlePixels there = titlePixels(screen, at);
        // The cut starts at the first pixel in the title's colour; a match is the same flags at the same
        // place.
        if (there.bounds.topLeft() == QPoint(0, 0) && there.bounds.size() == title.bounds.size() &&
            there.set == title.set) {
            return true;
        }
    }
    return false;
}

std::string pageOfLines() {
    std::string page;
    for (int line = 1; line <= 40; ++line) {
        page += "<p>line " + std::to_string(line) + " of a page that fills the window edge to edge</p>\n";
    }
    return page;
}

} // namespace

TEST(OnScreenTest, TheOpenUrlDialogIsOffTheScreenWhileTheFetchHoldsTheThread) {
    SecondClient viewer;
    ASSERT_TRUE(viewer.connected()) << "an X server (xvfb-run)";
    TApplication application;
    application.Title = "Tamblewick";
    application.CreateForm(Form1);
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1->View(), 5000));
    Form1->Memo1->SetText(pageOfLines());
    settle(Form1->View(), viewer);
    const std::vector<std::uint8_t> before = viewer.grab(screenArea());

    // The server answers nothing for 3 s; a second client looks at the screen 1 s into that.
    ScriptedServer server({ScriptedServer::silentOnAccept(3s)});
    std::vector<std::uint8_t> during;
    std::thread onlooker([&] {
        if (server.waitForConnections(1, 10s)) {
            std::this_thread::sleep_for(1s);
            during = SecondClient().grab(screenArea());
        }
    });
    QRect dialogArea;
    std::size_t differingWhileShown = 0;
    whenModal<QDialog>([&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>()->setText(QString::fromStdString(server.url("/")));
        settle(*dialog, viewer);
        dialogArea = dialog->frameGeometry();
        differingWhileShown =
            differingPixels(cut(viewer.grab(screenArea()), dialogArea), cut(before, dialogArea));
        buttonLabelled(dialog, "OK")->click();
    });
    whenModal<QMessageBox>([](QMessageBox* box) { buttonLabelled(box, "OK")->click(); });
    Form1->OpenURL1->View().trigger();
    onlooker.join();
    ASSERT_FALSE(dialogArea.isEmpty());
    EXPECT_GT(differingWhileShown, 1000u) << "the dialog shows on the screen while it is open";
    ASSERT_FALSE(during.empty()) << "the fetch went to the server";
    EXPECT_EQ(differingPixels(cut(during, dialogArea), cut(before, dialogArea)), 0u)
        << "pixels of the dialog's area, frame included, that differ from the window before the dialog "
           "opened, 1 s into the fetch";
}

TEST(OnScreenTest, ARequestToCloseTheWindowDuringTheFetchEndsTheProgramOnceTheCommandIsOver) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    enum class Asked { DuringTheFetch, WhileTheErrorBoxShows };
    struct Case {
        const char* name;
        std::string response;
        Asked asked;
        bool errorBox;
        bool ends;
    } cases[] = {
        {"the page shows", testsupport::ok("the page"), Asked::DuringTheFetch, false, true},
        {"the fetch fails: after the error box", notFound, Asked::DuringTheFetch, true, true},
        // The box is modal for the whole program: the window takes no request while it shows.
        {"asked while the error box shows", notFound, Asked::WhileTheErrorBoxShows, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SecondClient taskbar;
        ASSERT_TRUE(taskbar.connected()) << "an X server (xvfb-run)";
        // All but the last byte at once, the last one 1.5 s later: the fetch holds the thread meanwhile.
        ScriptedServer server({ScriptedServer::drip(row.response, row.response.size() - 1, 1500ms)});
        std::atomic<std::uint32_t> window{0};
        std::thread asker([&] {
            if (row.asked == Asked::DuringTheFetch && server.waitForRequests(1, 10s)) {
                taskbar.askToClose(window);
            }
        });
        bool boxShown = false;
        bool closedByTheTest = false;
        const int code = RunProgram("tamblewick", [&] {
            Application->Title = "Tamblewick";
            Application->CreateForm(Form1);
            window = static_cast<std::uint32_t>(Form1->View().winId());
            whenModal<QDialog>([&](QDialog* dialog) {
                dialog->findChild<QLineEdit*>()->setText(QString::fromStdString(server.url("/")));
                settle(Form1->View(), taskbar);
                buttonLabelled(dialog, "OK")->click();
            });
            if (row.errorBox) {
                whenModal<QMessageBox>([&](QMessageBox* box) {
                    boxShown = true;
                    if (row.asked == Asked::WhileTheErrorBoxShows) {
                        taskbar.askToClose(window);
                    }
                    // Read for a moment, as a user does, while the box's loop runs.
                    QTest::qWait(500);
                    buttonLabelled(box, "OK")->click();
                });
            }
            QTimer::singleShot(0, [] { Form1->OpenURL1->View().trigger(); });
            // The bound: a program still running 4 s after the fetch ended is closed here.
            QTimer::singleShot(8000, [&] {
                closedByTheTest = true;
                Form1->View().close();
            });
            Application->Run();
        });
        asker.join();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(boxShown, row.errorBox);
        EXPECT_EQ(!closedByTheTest, row.ends) << (row.ends ? "the request was lost" : "the request was kept");
    }
}

TEST(OnScreenTest, TheErrorBoxAndTheAboutBoxAreWideEnoughForTheWindowManagerToShowTheirWholeTitle) {
    SecondClient viewer;
    ASSERT_TRUE(viewer.connected()) << "an X server (xvfb-run)";
    TApplication application;
    application.Title = "Tamblewick";
    application.CreateForm(Form1);
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1->View(), 5000));
    // The shortest failure a server can cause: a status line of one letter.
    ScriptedServer server({ScriptedServer::keepOpen("HTTP/1.1 404 X\r\nContent-Length: 0\r\n\r\n")});

    struct Case {
        const char* title;
        std::function<void()> open;
    } const cases[] = {
        {"Tamblewick",
         [&] {
             whenModal<QDialog>([&](QDialog* dialog) {
                 dialog->findChild<QLineEdit*>()->setText(QString::fromStdString(server.url("/")));
                 buttonLabelled(dialog, "OK")->click();
             });
             Form1->OpenURL1->View().trigger();
         }},
        {"About", [] { Form1->About1->View().trigger(); }},
    };
    // Each title as the window manager draws it on a dialog wide enough for any title, with the bar's height.
    std::vector<std::pair<TitlePixels, int>> wholeTitles;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        QDialog wide(&Form1->View());
        wide.setWindowTitle(QString::fromUtf8(row.title));
        wide.setFixedSize(600, 80);
        wide.show();
        settle(wide, viewer);
        const QRect wideFrame = viewer.frameAround(static_cast<std::uint32_t>(wide.winId()));
        const int barHeight = wide.windowHandle()->frameMargins().top();
        ASSERT_GT(barHeight, 0) << "openbox frames the window with a title bar";
        // Between the window's icon on the left and its buttons on the right.
        const QRect wideLabel(wideFrame.x() + barHeight * 2, wideFrame.y(), wideFrame.width() - barHeight * 6,
                              barHeight);
        wholeTitles.emplace_back(titlePixels(viewer.grab(screenArea()), wideLabel), barHeight);
        ASSERT_FALSE(wholeTitles.back().first.bounds.isEmpty()) << "the title is drawn in white";
        wide.close();
    }

    for (std::size_t at = 0; at < std::size(cases); ++at) {
        const Case& row = cases[at];
        SCOPED_TRACE(row.title);
        const TitlePixels& title = wholeTitles[at].first;
        const int barHeight = wholeTitles[at].second;
        QRect boxFrame;
        bool whole = false;
        whenModal<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8(row.title));
            settle(*box, viewer);
            boxFrame = viewer.frameAround(static_cast<std::uint32_t>(box->winId()));
            whole = shownWhole(viewer.grab(screenArea()),
                               QRect(boxFrame.topLeft(), QSize(boxFrame.width(), barHeight)), title);
            buttonLabelled(box, "OK")->click();
        });
        row.open();
        EXPECT_GT(boxFrame.width(), title.bounds.width()) << "the frame of the box as the X server has it";
        EXPECT_TRUE(whole) << "the title bar of the box, " << boxFrame.width()
                           << " pixels wide, shows the whole title, " << title.bounds.width()
                           << " pixels wide, as a wide window's does";
    }
}
