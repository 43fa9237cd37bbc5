// EWMH hints through xcb.
#include "MurvaneUI/Windows/X11Window.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace murvane::X11Window {

namespace {

// Talks to the window manager over Qt's own X connection, using a table of EWMH atoms that the
// public functions fetch through ewmh(). Without X11 that table is null, and each function returns
// early or gives a neutral answer. Hints are written as window properties and, for a visible
// window, also sent as requests.
xcb_connection_t *x11Connection()
{
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

// The EWMH atoms of the connection, interned once per process.
xcb_ewmh_connection_t *ewmh()
{
    // Runs once, and a null result is kept too, so the first call must come after the
    // QGuiApplication exists.
    static xcb_ewmh_connection_t *connection = [] () -> xcb_ewmh_connection_t * {
        xcb_connection_t *x11 = x11Connection();
        if (!x11)
            return nullptr;
        auto *made = new xcb_ewmh_connection_t{};
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(x11, made);
        if (!xcb_ewmh_init_atoms_replies(made, cookies, nullptr)) {
            delete made;
            return nullptr;
        }
        return made;
    }();
    return connection;
}

} // namespace

void prepareFloating(QWindow *window)
{
    xcb_ewmh_connection_t *atoms = ewmh();
    if (!window || !atoms)
        return;
    // winId() creates the native window if there is none yet, so the properties can be written
    // before the first show.
    const auto id = xcb_window_t(window->winId());
    xcb_atom_t states[] = {atoms->_NET_WM_STATE_ABOVE, atoms->_NET_WM_STATE_STICKY,
                           atoms->_NET_WM_STATE_SKIP_TASKBAR, atoms->_NET_WM_STATE_SKIP_PAGER};
    // Replaces the whole state list instead of adding to it.
    xcb_ewmh_set_wm_state(atoms, id, 4, states);
    xcb_atom_t types[] = {atoms->_NET_WM_WINDOW_TYPE_UTILITY};
    xcb_ewmh_set_wm_window_type(atoms, id, 1, types);
    if (window->isVisible()) {
        // A mapped window changes state through the window manager.
        for (xcb_atom_t state : states)
            xcb_ewmh_request_change_wm_state(atoms, 0, id, XCB_EWMH_WM_STATE_ADD, state, 0,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    }
    // xcb buffers requests, and nothing here waits for a reply that would push them out.
    xcb_flush(atoms->connection);
}

std::optional<quint32> activeWindow()
{
    xcb_ewmh_connection_t *atoms = ewmh();
    if (!atoms)
        return std::nullopt;
    xcb_window_t active = 0;
    // Waits for the server's answer. A failed reply gives 0, like no active window; nullopt is
    // kept for having no X11 at all.
    if (!xcb_ewmh_get_active_window_reply(atoms, xcb_ewmh_get_active_window(atoms, 0), &active, nullptr))
        return quint32(0);
    return quint32(active);
}

bool isFrameExtentsChange(const QByteArray &eventType, const void *message)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t") || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client. Masking it lets both forms match: 156 (28
    // + 128) becomes 28, a property notification.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    xcb_ewmh_connection_t *atoms = ewmh();
    return atoms && reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == atoms->_NET_FRAME_EXTENTS;
}

} // namespace murvane::X11Window
