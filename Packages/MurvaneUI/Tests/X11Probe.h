// What the X server holds for a window, read from its properties as a window manager reads them.
#pragma once

#include <QGuiApplication>
#include <QStringList>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace murvane::test::X11Probe {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

inline xcb_connection_t *connection()
{
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

// The names of the window's _NET_WM_STATE atoms ("_NET_WM_STATE_ABOVE", ...); nothing without an X server.
inline std::optional<QStringList> windowStates(QWindow *window)
{
    xcb_connection_t *x11 = connection();
    if (!window || !x11)
        return std::nullopt;
    const char *stateName = "_NET_WM_STATE";
    Reply<xcb_intern_atom_reply_t> state(
            xcb_intern_atom_reply(x11, xcb_intern_atom(x11, 1, uint16_t(std::strlen(stateName)), stateName), nullptr),
            &std::free);
    QStringList names;
    if (!state || state->atom == XCB_ATOM_NONE)
        return names;
    Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                    x11, xcb_get_property(x11, 0, xcb_window_t(window->winId()), state->atom, XCB_ATOM_ATOM, 0, 64), nullptr),
            &std::free);
    if (!reply)
        return names;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int index = 0; index < count; ++index) {
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(x11, xcb_get_atom_name(x11, atoms[index]), nullptr),
                                              &std::free);
        if (name)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

// Whether the window lets the window manager give it input focus (WM_HINTS input); nothing without
// an X server.
inline std::optional<bool> acceptsFocus(QWindow *window)
{
    xcb_connection_t *x11 = connection();
    if (!window || !x11)
        return std::nullopt;
    // WM_HINTS: flags, input, ...; the input field counts only with the InputHint flag (1).
    Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                    x11, xcb_get_property(x11, 0, xcb_window_t(window->winId()), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
                    nullptr),
            &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 8)
        return true;
    const auto *fields = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    if (!(fields[0] & 1u))
        return true;
    return fields[1] != 0;
}

} // namespace murvane::test::X11Probe
