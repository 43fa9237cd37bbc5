// The active window through the X11 window manager's root-window properties.
#include "MurvanePlatform/Processes/FrontApplication.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace murvane {

namespace front_application_detail {
SharedService<FrontApplication> installed;
} // namespace front_application_detail

namespace {
quint32 firstPropertyWord(const QByteArray &value)
{
    quint32 word = 0;
    std::memcpy(&word, value.constData(), sizeof word); // the display's byte order is ours
    return word;
}
} // namespace

FrontApplicationInfo frontApplicationFromProperties(const QByteArray &wmPid, const QByteArray &wmClass)
{
    FrontApplicationInfo info;
    if (wmPid.size() >= 4) {
        const quint32 pid = firstPropertyWord(wmPid);
        if (pid > 0 && pid <= quint32(std::numeric_limits<qint32>::max()))
            info.pid = qint32(pid);
    }
    const QList<QByteArray> parts = wmClass.split('\0');
    if (!parts.isEmpty())
        info.instanceName = QString::fromLocal8Bit(parts.at(0));
    if (parts.size() > 1)
        info.windowClass = QString::fromLocal8Bit(parts.at(1));
    return info;
}

std::optional<quint32> activeWindowFromProperty(const QByteArray &value)
{
    if (value.size() < 4)
        return std::nullopt;
    const quint32 window = firstPropertyWord(value);
    if (window == XCB_NONE)
        return std::nullopt;
    return window;
}

FrontApplication &FrontApplication::shared()
{
    return front_application_detail::installed.get<X11FrontApplication>();
}

void FrontApplication::setShared(FrontApplication *front)
{
    front_application_detail::installed.install(front);
}

struct X11FrontApplication::Connection
{
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t wmPid = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        notifier.reset();
        if (xcb)
            xcb_disconnect(xcb);
    }

    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply
                = xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }

    // One property of a window as bytes; empty when absent.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        xcb_get_property_reply_t *reply
                = xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            free(reply);
        }
        return value;
    }
};

X11FrontApplication::X11FrontApplication(QString display, QObject *parent)
    : FrontApplication(parent)
    , m_display(std::move(display))
{
}

X11FrontApplication::~X11FrontApplication() = default;

bool X11FrontApplication::start()
{
    if (m_connection && !xcb_connection_has_error(m_connection->xcb))
        return true;
    m_connection.reset();
    const QByteArray name = m_display.toLocal8Bit();
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->xcb = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!connection->xcb || xcb_connection_has_error(connection->xcb))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    connection->root = screens.data->root;
    connection->activeWindow = connection->atom("_NET_ACTIVE_WINDOW");
    connection->wmPid = connection->atom("_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection->xcb, connection->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->xcb);
    connection->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection->xcb),
                                                             QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, &X11FrontApplication::readEvents);
    m_connection = std::move(connection);
    m_last = current();
    return true;
}

std::optional<FrontApplicationInfo> X11FrontApplication::current()
{
    if (!m_connection && !start())
        return std::nullopt;
    const Connection &c = *m_connection;
    if (xcb_connection_has_error(c.xcb))
        return std::nullopt;
    const std::optional<quint32> window = activeWindowFromProperty(c.property(c.root, c.activeWindow, XCB_ATOM_WINDOW));
    if (!window)
        return std::nullopt;
    FrontApplicationInfo info = frontApplicationFromProperties(c.property(*window, c.wmPid, XCB_ATOM_CARDINAL),
                                                               c.property(*window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
    // Events that arrived with the replies wait in xcb's queue: look at them from the event loop.
    if (!m_inReadEvents && !m_readQueued) {
        m_readQueued = true;
        QMetaObject::invokeMethod(this, &X11FrontApplication::readEvents, Qt::QueuedConnection);
    }
    return info;
}

void X11FrontApplication::readEvents()
{
    m_readQueued = false;
    if (!m_connection)
        return;
    // Replies read by current() may have pulled events into xcb's own queue, where the socket
    // notifier cannot see them: drain both the socket and that queue, until nothing new arrives.
    bool first = true;
    for (;;) {
        bool activeChanged = false;
        while (xcb_generic_event_t *event = first ? xcb_poll_for_event(m_connection->xcb)
                                                  : xcb_poll_for_queued_event(m_connection->xcb)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                if (notify->window == m_connection->root && notify->atom == m_connection->activeWindow)
                    activeChanged = true;
            }
            free(event);
        }
        first = false;
        if (xcb_connection_has_error(m_connection->xcb)) {
            // The display went away: stop listening; a later start() reconnects.
            m_connection->notifier->setEnabled(false);
            return;
        }
        if (!activeChanged)
            return;
        m_inReadEvents = true;
        const std::optional<FrontApplicationInfo> now = current();
        m_inReadEvents = false;
        if (now == m_last)
            continue;
        const std::optional<FrontApplicationInfo> previous = std::exchange(m_last, now);
        if (previous)
            Q_EMIT deactivated(*previous);
        if (now)
            Q_EMIT activated(*now);
    }
}

} // namespace murvane
