// X11 shapes, compositor presence and the desktop activity watch.
#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace murvane::X11Desktop {

namespace {

// The toolkit's own X11 connection, borrowed by the window calls, while ActivityWatch and the
// start-up probes open connections of their own. It is null before the application object exists
// and when Qt runs on another platform, such as wayland, so callers check it before sending
// anything. It stays Qt's: never disconnect it.
xcb_connection_t *desktopConnection()
{
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

xcb_screen_t *desktopScreen(xcb_connection_t *x11)
{
    // The first screen of the server's setup data. The pointer reaches into memory the connection
    // owns, so it is not freed and must not outlive the connection.
    return xcb_setup_roots_iterator(xcb_get_setup(x11)).data;
}

xcb_atom_t desktopAtom(xcb_connection_t *x11, const char *name)
{
    // The 0 asks the server to create the atom if nobody has yet, so a missing reply means the
    // request failed, not that the name is unknown. Each call waits for a round trip to the
    // server.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(x11, xcb_intern_atom(x11, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

void desktopShape(QWindow *window, xcb_shape_kind_t kind, const QList<QRect> &rects)
{
    xcb_connection_t *x11 = desktopConnection();
    if (!window || !x11)
        return;
    // winId() creates the native window if there is none yet, so a shape can be set before the
    // window is first shown.
    const auto id = xcb_window_t(window->winId());
    QList<xcb_rectangle_t> list;
    for (const QRect &r : rects)
        list.append(xcb_rectangle_t{int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    // SET replaces the whole earlier region, which is why an empty list leaves an empty region
    // rather than restoring the default one. UNSORTED promises the server nothing about the order
    // of the rectangles, so callers may pass them in any order.
    xcb_shape_rectangles(x11, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, uint32_t(list.size()),
                         list.constData());
    // xcb only buffers requests; without the flush the new shape could wait until something else
    // is sent on the connection.
    xcb_flush(x11);
}

} // namespace

bool isAvailable()
{
    return desktopConnection() != nullptr;
}

void setInputShape(QWindow *window, const QList<QRect> &rects)
{
    desktopShape(window, XCB_SHAPE_SK_INPUT, rects);
}

void setBoundingShape(QWindow *window, const QList<QRect> &rects)
{
    desktopShape(window, XCB_SHAPE_SK_BOUNDING, rects);
}

bool hasCompositor()
{
    xcb_connection_t *x11 = desktopConnection();
    if (!x11)
        return false;
    const int screen = 0;
    // The compositing manager announces itself by owning a selection named after the screen
    // number, here _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t atom = desktopAtom(x11, name.constData());
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(x11, xcb_get_selection_owner(x11, atom), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    // free() accepts null, so a failed reply needs no branch of its own; the owner has been read
    // by now.
    std::free(reply);
    return owned;
}

void requestActivation(QWindow *window)
{
    if (window)
        requestActivation(quint32(window->winId()));
}

void requestActivation(quint32 windowId)
{
    xcb_connection_t *x11 = desktopConnection();
    if (!windowId || !x11)
        return;
    xcb_client_message_event_t event{};
    // The braces above zero the whole event, so the data words not set here go out as 0, including
    // the one for the sender's own active window.
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(windowId);
    event.type = desktopAtom(x11, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The message names the target window but goes to the root window with the substructure masks,
    // because that is where a window manager listens for such requests. It is a request only: the
    // window manager may decline it, and nothing here reports that.
    xcb_send_event(x11, 0, desktopScreen(x11)->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    xcb_flush(x11);
}

namespace x11desktop_active {

std::optional<quint32> cardinalProperty(xcb_connection_t *x11, xcb_window_t window, const char *name, xcb_atom_t type)
{
    const xcb_atom_t atom = desktopAtom(x11, name);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    // Offset 0 and length 1 count in 32-bit units, so at most four bytes come back. A property
    // that is absent or of another type returns no value bytes, and the length check below turns
    // that into nothing.
    xcb_get_property_reply_t *reply
            = xcb_get_property_reply(x11, xcb_get_property(x11, 0, window, atom, type, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool isOwnWindow(xcb_connection_t *x11, xcb_window_t window)
{
    for (const QWindow *own : QGuiApplication::allWindows()) {
        // handle() is tested first because winId() on a window without a native one would create
        // it as a side effect of merely asking.
        if (own->handle() && xcb_window_t(own->winId()) == window)
            return true;
    }
    // Windows of this process that Qt does not list are recognised by the process id they publish.
    // A window without that property counts as another program's.
    const std::optional<quint32> pid = cardinalProperty(x11, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return pid && qint64(*pid) == QCoreApplication::applicationPid();
}

} // namespace x11desktop_active

using namespace x11desktop_active;

std::optional<QRect> activeWindowFrame()
{
    xcb_connection_t *x11 = desktopConnection();
    if (!x11)
        return std::nullopt;
    const xcb_window_t root = desktopScreen(x11)->root;
    const std::optional<quint32> active = cardinalProperty(x11, root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // The property can be present and hold 0, which means that no window is active.
    if (!active || *active == XCB_NONE || isOwnWindow(x11, xcb_window_t(*active)))
        return std::nullopt;
    const auto window = xcb_window_t(*active);
    // The window belongs to another program and can vanish between any two of these requests, so
    // each reply may be null and ends the search without a frame.
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, window), nullptr);
    if (!geometry)
        return std::nullopt;
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    if (size.width() <= 0)
        return std::nullopt;
    // The position in the geometry reply is relative to the parent, often a frame added by the
    // window manager. Translating the window's own corner 0,0 to the root gives its place on the
    // desktop.
    xcb_translate_coordinates_reply_t *origin
            = xcb_translate_coordinates_reply(x11, xcb_translate_coordinates(x11, window, root, 0, 0), nullptr);
    if (!origin)
        return std::nullopt;
    const QRect frame(QPoint(origin->dst_x, origin->dst_y), size);
    std::free(origin);
    return frame;
}

QScreen *activeWindowScreen()
{
    const std::optional<QRect> frame = activeWindowFrame();
    if (!frame)
        return nullptr;
    // A screen keeps its origin in device pixels; only its size is scaled.
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        // With a ratio of 1.5, a screen at 1920,0 of logical size 1280x720 becomes 1920x1080
        // device pixels. A window at 3600,900 lies inside that, but would miss the logical
        // rectangle, which ends at x 3199 and y 719.
        const QRect device(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        if (device.contains(frame->topLeft()))
            return screen;
    }
    return nullptr;
}

// A null connection marks a watch that could not start; it is filled in only after all checks in
// the constructor have passed, and readEvents and the destructor rely on that.
struct ActivityWatch::State
{
    xcb_connection_t *connection = nullptr;
    QSocketNotifier *notifier = nullptr;
    uint8_t xinputOpcode = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
};

ActivityWatch::ActivityWatch(QObject *parent) : QObject(parent), m_state(std::make_unique<State>())
{
    if (!isAvailable())
        return;
    // A connection of our own: raw events of the whole desktop never mix with the toolkit's.
    xcb_connection_t *x11 = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    // xcb_connect reports failure through the error state of the object it returns, and such an
    // object still has to be disconnected.
    if (!x11 || xcb_connection_has_error(x11)) {
        if (x11)
            xcb_disconnect(x11);
        return;
    }
    // This data is cached by the connection and belongs to it, so unlike the replies it is not
    // freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(x11, &xcb_input_id);
    if (!extension || !extension->present) {
        xcb_disconnect(x11);
        return;
    }
    // The client has to announce the XInput version it speaks before it selects version 2 events;
    // the server answers with the one it supports.
    xcb_input_xi_query_version_reply_t *version =
            xcb_input_xi_query_version_reply(x11, xcb_input_xi_query_version(x11, 2, 0), nullptr);
    const bool hasXi2 = version && version->major_version >= 2;
    std::free(version);
    if (!hasXi2) {
        xcb_disconnect(x11);
        return;
    }
    xcb_screen_t *screen = desktopScreen(x11);
    // The request expects the mask words directly behind the header. The 1 in the header says that
    // one 32-bit word follows, so the two members must stay adjacent and in this order.
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(x11, screen->root, 1, &mask.head);
    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Event masks on a window are kept per client, so selecting property changes on the root takes
    // nothing away from the window manager or from Qt's connection.
    xcb_change_window_attributes(x11, screen->root, XCB_CW_EVENT_MASK, &rootEvents);
    m_state->connection = x11;
    m_state->xinputOpcode = extension->major_opcode;
    m_state->activeWindow = desktopAtom(x11, "_NET_ACTIVE_WINDOW");
    m_state->currentDesktop = desktopAtom(x11, "_NET_CURRENT_DESKTOP");
    xcb_flush(x11);
    m_state->notifier = new QSocketNotifier(xcb_get_file_descriptor(x11), QSocketNotifier::Read, this);
    connect(m_state->notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

ActivityWatch::~ActivityWatch()
{
    if (m_state->connection)
        xcb_disconnect(m_state->connection);
}

void ActivityWatch::readEvents()
{
    xcb_connection_t *x11 = m_state->connection;
    if (!x11)
        return;
    bool moved = false;
    // The queue is drained completely: one read of the socket can bring several events into xcb's
    // memory, and the notifier would not wake again for those left there.
    while (xcb_generic_event_t *event = xcb_poll_for_event(x11)) {
        // The top bit only marks events sent by another client; it is masked off so that the type
        // compares equal either way.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            // Event numbers of generic events are counted per extension, so they mean something
            // only once the opcode is known to be XInput's.
            if (generic->extension == m_state->xinputOpcode) {
                if (generic->event_type == XCB_INPUT_RAW_MOTION) {
                    moved = true;
                } else if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    auto *press = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
                    // Wheel steps come as buttons 4 to 7: not clicks.
                    if (press->detail >= 1 && press->detail <= 3)
                        Q_EMIT buttonPressed(int(press->detail));
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (property->atom == m_state->activeWindow)
                Q_EMIT activeWindowChanged();
            else if (property->atom == m_state->currentDesktop)
                Q_EMIT currentDesktopChanged();
        }
        std::free(event);
    }
    // Bursts of motion are reported once per read.
    if (moved)
        Q_EMIT pointerMoved();
    if (xcb_connection_has_error(x11)) {
        // A broken connection does not recover, and its socket can stay readable, which would call
        // this method over and over.
        m_state->notifier->setEnabled(false);
    }
}

namespace {

// The platform the person named (QT_QPA_PLATFORM, -platform NAME, --platform=NAME); empty when none,
// "?" when named without a value Qt would take.
QByteArray namedPlatform(const StartEnvironment &start)
{
    if (!start.qpaPlatform.isEmpty())
        return start.qpaPlatform;
    for (qsizetype i = 0; i < start.arguments.size(); ++i) {
        const QByteArray &argument = start.arguments[i];
        // For the arguments "-platform" "xcb" this gives "xcb". As the last argument it gives "?",
        // which counts as named, so no platform is chosen over it.
        if (argument == "-platform" || argument == "--platform")
            return i + 1 < start.arguments.size() ? start.arguments[i + 1] : QByteArrayLiteral("?");
        for (const char *prefix : {"-platform=", "--platform="}) {
            if (argument.startsWith(prefix))
                return argument.mid(qsizetype(std::strlen(prefix)));
        }
    }
    return {};
}

bool namesPlatform(const StartEnvironment &start)
{
    return !namedPlatform(start).isEmpty();
}

// Qt's platform names may carry options after a colon ("xcb:foo").
bool platformIs(const QByteArray &named, const char *name)
{
    // The colon keeps longer names apart: "xcb:foo" is xcb, "xcbfoo" is not.
    return named == name || named.startsWith(QByteArray(QByteArray(name) + ':'));
}

// Whether an X server takes a connection from this user on `display`: a DISPLAY of a closed ssh
// session, of another user (sudo) or of a server that has gone refuses it at once.
bool xServerAnswers(const QByteArray &display)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
    const bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return answers;
}

// Whether a Wayland compositor listens on the socket WAYLAND_DISPLAY names (a name in
// XDG_RUNTIME_DIR, or a path).
bool waylandAnswers(const QByteArray &name)
{
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        // For example "wayland-0" with the runtime folder /run/user/1000 becomes
        // /run/user/1000/wayland-0.
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills the whole field is refused too, so at least one zero byte of the cleared
    // address remains as its end.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    // Connecting is the whole test, and nothing is sent. A socket file whose compositor has ended
    // still exists but refuses the connection.
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(socket);
    return answers;
}

StartEnvironment startEnvironment(int argc, char **argv)
{
    StartEnvironment start{.waylandDisplay = qgetenv("WAYLAND_DISPLAY"),
                           .display = qgetenv("DISPLAY"),
                           .qpaPlatform = qgetenv("QT_QPA_PLATFORM")};
    for (int i = 1; i < argc; ++i)
        start.arguments.append(QByteArray(argv[i]));
    // Asked only where the program would start on that display: a platform named for something
    // else (offscreen, vnc) needs neither.
    const QByteArray named = namedPlatform(start);
    // A display that is not asked keeps the default answer of true. The two reaches functions
    // therefore also require its variable to be set, and refuseWithoutDisplay does not report it
    // as dead.
    if (!start.display.isEmpty() && (named.isEmpty() || platformIs(named, "xcb")))
        start.xServerAnswers = xServerAnswers(start.display);
    if (!start.waylandDisplay.isEmpty() && (named.isEmpty() || platformIs(named, "wayland")))
        start.waylandAnswers = waylandAnswers(start.waylandDisplay);
    return start;
}

bool reachesX(const StartEnvironment &start)
{
    return !start.display.isEmpty() && start.xServerAnswers;
}

bool reachesWayland(const StartEnvironment &start)
{
    return !start.waylandDisplay.isEmpty() && start.waylandAnswers;
}

} // namespace

std::optional<QByteArray> platformForFloatingWindows(const StartEnvironment &start)
{
    // There is a choice to make only when both displays are set and no platform is named;
    // otherwise Qt's own selection stands.
    if (namesPlatform(start) || start.waylandDisplay.isEmpty() || start.display.isEmpty())
        return std::nullopt;
    if (reachesX(start))
        return QByteArrayLiteral("xcb");
    // XWayland's DISPLAY left over from an earlier session: the compositor alone shows the windows.
    if (reachesWayland(start))
        return QByteArrayLiteral("wayland");
    return std::nullopt;
}

void choosePlatformBeforeStart(int argc, char **argv)
{
    // Qt reads the variable while the application object is built, so this has to run earlier.
    // Programs started later inherit the value as well.
    if (const auto platform = platformForFloatingWindows(startEnvironment(argc, argv)))
        qputenv("QT_QPA_PLATFORM", *platform);
}

bool hasNoDisplay(const StartEnvironment &start)
{
    const QByteArray named = namedPlatform(start);
    if (platformIs(named, "xcb"))
        return !reachesX(start);
    if (platformIs(named, "wayland"))
        return !reachesWayland(start);
    // Any other platform, such as offscreen, or the "?" of a missing value, is left for Qt to
    // accept or reject.
    if (!named.isEmpty())
        return false;
    return !reachesX(start) && !reachesWayland(start);
}

bool refuseWithoutDisplay(const char *program, int argc, char **argv)
{
    // The environment is read again here, so a platform that choosePlatformBeforeStart has set
    // counts as named, and only its display is probed.
    const StartEnvironment start = startEnvironment(argc, argv);
    if (!hasNoDisplay(start))
        return false;
    if (start.display.isEmpty() && start.waylandDisplay.isEmpty()) {
        std::fprintf(stderr,
                     "%s: no display to show its windows on: neither DISPLAY (an X server) nor WAYLAND_DISPLAY\n"
                     "(a Wayland compositor) is set. Start it from your desktop session, or give it a display,\n"
                     "for example: DISPLAY=:0 %s\n",
                     program, program);
        return true;
    }
    std::fprintf(stderr, "%s: cannot open a window on the display it was given:\n", program);
    if (!start.display.isEmpty() && !start.xServerAnswers)
        std::fprintf(stderr,
                     "  DISPLAY=%s: no X server answers there, or it refused this user (a display of another\n"
                     "  user, as under sudo, or of an ssh session that has closed).\n",
                     start.display.constData());
    if (!start.waylandDisplay.isEmpty() && !start.waylandAnswers)
        std::fprintf(stderr, "  WAYLAND_DISPLAY=%s: no Wayland compositor listens there.\n",
                     start.waylandDisplay.constData());
    std::fprintf(stderr, "Start it from your desktop session, or give it a display that is running.\n");
    return true;
}

} // namespace murvane::X11Desktop
