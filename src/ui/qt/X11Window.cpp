/*
 * Talks to the X server through the xcb connection Qt already uses. X11Frame climbs from a window
 * to its top-level frame, the ancestor whose parent is the root, and waitUntilGone polls that
 * frame until it is no longer viewable or a time limit passes. X11CloseRequests records
 * WM_DELETE_WINDOW requests for one window from keep() onwards; it sends itself a marked client
 * message, and once that mark comes back, or take() is called, it stops recording.
 */
#include "ui/qt/X11Window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

namespace {

// Another window manager may hold a window in nested frames; none goes this deep.
constexpr int deepestFrame = 8;
// Each look at the frame costs a round trip to the server.
constexpr std::chrono::milliseconds frameLookInterval{2};

// xcb replies are allocated by the library and must be released with free, which this pointer does
// when it leaves scope.
template <class Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> ReplyPointer<Reply> owned(Reply* reply) {
    return {reply, &std::free};
}

// Null when there is no Qt GUI application or it does not run on X11; every caller then does
// nothing.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Interns the atom, creating it if absent (only_if_exists is 0); a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

// Walks up at most deepestFrame levels; the first window whose parent is the root (or none) is the
// frame. A failed tree query or running out of depth returns the frame unset.
X11Frame X11Frame::of(QWidget& window) {
    X11Frame frame;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return frame;
    }
    auto current = static_cast<xcb_window_t>(window.winId());
    for (int depth = 0; depth < deepestFrame; ++depth) {
        const auto tree =
            owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (tree == nullptr) {
            break;
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            frame.m_window = current;
            break;
        }
        current = tree->parent;
    }
    return frame;
}

// True when the frame is unviewable or destroyed, and also when there is no frame or connection;
// false only if limit passes while it is still viewable. With a 10 ms limit it looks about five
// times, 2 ms apart plus each round trip.
bool X11Frame::waitUntilGone(std::chrono::milliseconds limit) const {
    xcb_connection_t* connection = x11Connection();
    if (m_window == 0 || connection == nullptr) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Asked after our own unmapping on the same connection, so the server answers for a state that
        // already includes it; a destroyed frame answers with an error.
        xcb_generic_error_t* error = nullptr;
        const auto attributes = owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, m_window), &error));
        // Any error is dropped at once; only whether a reply came matters.
        std::free(error);
        if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(frameLookInterval);
    }
}

void X11CloseRequests::keep(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return;
    }
    // Installed once per application for good: a mark that comes after take() is still ours to swallow.
    if (m_installedOn != QCoreApplication::instance()) {
        m_installedOn = QCoreApplication::instance();
        m_installedOn->installNativeEventFilter(this);
        m_mark = atomNamed(connection, "_TAMBLEWICK_CLOSE_REQUESTS_MARK");
        m_protocols = atomNamed(connection, "WM_PROTOCOLS");
        m_deleteWindow = atomNamed(connection, "WM_DELETE_WINDOW");
    }
    m_window = static_cast<xcb_window_t>(window.winId());
    m_keeping = true;
    m_requested = false;
    // A fresh serial lets a late mark from an earlier keep be swallowed without ending this one.
    ++m_serial;
    xcb_client_message_event_t mark{};
    mark.response_type = XCB_CLIENT_MESSAGE;
    mark.format = 32;
    mark.window = m_window;
    mark.type = m_mark;
    mark.data.data32[0] = m_serial;
    // With no event mask the server gives the event to the window's creator: us.
    xcb_send_event(connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&mark));
    xcb_flush(connection);
}

// Reports whether a close request was recorded since keep and stops recording; a second call
// returns false.
bool X11CloseRequests::take() {
    const bool requested = m_requested;
    m_keeping = false;
    m_requested = false;
    return requested;
}

bool X11CloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (m_mark == XCB_ATOM_NONE || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events delivered through SendEvent, as the mark is; masking it lets such
    // events match.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // Returns true only for the mark, so Qt never sees it; close requests are recorded and still
    // passed on to Qt.
    if (client->type == m_mark) {
        if (client->data.data32[0] == m_serial) {
            m_keeping = false;
        }
        return true;
    }
    if (m_keeping && client->window == m_window && client->type == m_protocols && client->format == 32 &&
        client->data.data32[0] == m_deleteWindow) {
        m_requested = true;
    }
    return false;
}
