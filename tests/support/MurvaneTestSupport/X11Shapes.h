// What the test's X server holds for a window's shapes, asked on the application's own connection.
#pragma once

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace murvane::test {

// The rectangles of the window that take pointer input, as the server holds them (window
// coordinates, device pixels); nothing without an X connection.
inline QList<QRect> x11InputShape(QWindow *window)
{
    QList<QRect> rects;
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *x11 = application ? application->connection() : nullptr;
    if (!window || !x11)
        return rects;
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
            x11, xcb_shape_get_rectangles(x11, xcb_window_t(window->winId()), XCB_SHAPE_SK_INPUT), nullptr);
    if (!reply)
        return rects;
    const xcb_rectangle_t *list = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        rects.append(QRect(list[i].x, list[i].y, list[i].width, list[i].height));
    std::free(reply);
    return rects;
}

} // namespace murvane::test
