/*
 * Asks the X server about windows over the xcb connection Qt already holds, and acts as a pointer
 * by running xdotool. The stacking and focus checks both read a property of the root window, and
 * an unreadable property gives an empty list, so they answer false. Window managers update these
 * properties in their own time, so the sheet's round trip polls them. The host window lends a
 * caller's widget to a main window and registers its manager as the shared one until it is
 * destroyed.
 */
#include "X11Stacking.h"

#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Main/MenuBarActions.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace murvane::test::x11stacking {

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

xcb_connection_t *x11()
{
    // The interface is null unless Qt runs on its xcb platform plugin. The connection belongs to
    // Qt and must not be closed here.
    auto *application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return application ? application->connection() : nullptr;
}

// The window ids of a property of the root window that holds windows (_NET_CLIENT_LIST_STACKING:
// the managed windows from the bottom up; _NET_ACTIVE_WINDOW: the one with the focus).
QList<xcb_window_t> rootWindows(const char *name)
{
    xcb_connection_t *connection = x11();
    if (!connection)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // xcb hands out replies allocated with malloc, hence the deleter. The 0 lets the server create
    // an unknown atom, so a missing property shows up later as an empty value.
    Reply atom(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                                     nullptr),
               &std::free);
    if (!atom)
        return {};
    // The length counts 32-bit units, so at most 1024 window ids are read. A property of another
    // type than WINDOW comes back without a value.
    Reply property(xcb_get_property_reply(connection,
                                          xcb_get_property(connection, 0, root,
                                                           static_cast<xcb_intern_atom_reply_t *>(atom.get())->atom,
                                                           XCB_ATOM_WINDOW, 0, 1024),
                                          nullptr),
                   &std::free);
    if (!property)
        return {};
    auto *reply = static_cast<xcb_get_property_reply_t *>(property.get());
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    QList<xcb_window_t> windows;
    // The value's length is in bytes: 12 bytes make three ids.
    for (int index = 0; index < xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)); ++index)
        windows.append(ids[index]);
    return windows;
}

} // namespace

bool stackedAbove(const QWidget &upper, const QWidget &lower)
{
    const QList<xcb_window_t> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
    const qsizetype up = stacking.indexOf(xcb_window_t(upper.winId()));
    const qsizetype down = stacking.indexOf(xcb_window_t(lower.winId()));
    // The list runs from the bottom up, so the larger index is the higher window. An index of -1
    // means the window is not managed, and then neither order holds.
    return up >= 0 && down >= 0 && up > down;
}

bool isActiveOnTheDesktop(const QWidget &window)
{
    const QList<xcb_window_t> active = rootWindows("_NET_ACTIVE_WINDOW");
    return !active.isEmpty() && active.first() == xcb_window_t(window.winId());
}

bool exposed(const QWidget &window)
{
    return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
}

void xdotool(const QStringList &arguments)
{
    QProcess program;
    program.start(QStringLiteral("xdotool"), arguments);
    test::waitForFinished(program);
}

void clickAt(const QWidget &widget, QPoint point)
{
    // xdotool counts the screen's pixels.
    const QPoint at = (QPointF(widget.mapToGlobal(point)) * widget.devicePixelRatioF()).toPoint();
    // The click lands wherever the pointer is, so the move must have ended first; each call waits
    // for its own process.
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QString sheetRoundTripFailure(ApplicationManager &manager, QWidget &window, const QWidget &sheet)
{
    // Becomes null if the sheet is destroyed on the way, which each wait then reports as a failure
    // instead of reading a dead widget.
    const QPointer<const QWidget> kept(&sheet);
    for (int round = 1; round <= 2; ++round) {
        const QString in = QStringLiteral(" (round %1)").arg(round);
        if (!manager.hideMainWindow())
            return QStringLiteral("the window was not showing to be put away") + in;
        if (!waitUntil([&] { return !exposed(window) && kept && !exposed(*kept); }))
            return QStringLiteral("the sheet stayed on the desktop without its window") + in;
        MenuBarActions::showMainWindow();
        if (!waitUntil([&] { return exposed(window) && kept && exposed(*kept); }))
            return QStringLiteral("the window or its sheet did not come back") + in;
        if (!waitUntil([&] { return kept && stackedAbove(*kept, window); }))
            return QStringLiteral("the sheet came back below its window") + in;
        if (!waitUntil([&] { return kept && isActiveOnTheDesktop(*kept); }))
            return QStringLiteral("the sheet does not hold the focus: the window it blocks does") + in;
    }
    return {};
}

ManagedHostWindow::ManagedHostWindow(QWidget &content, QSize size)
    : m_manager(std::make_unique<ApplicationManager>())
    , m_content(&content)
{
    ApplicationManager::setShared(m_manager.get());
    auto *layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&content);
    content.show();
    m_window.resize(size);
    m_manager->setMainWindow(&m_window);
}

ManagedHostWindow::~ManagedHostWindow()
{
    // Without this the window, as the parent, would delete a widget that belongs to the caller.
    // The pointer is null if the caller destroyed it earlier.
    if (m_content)
        m_content->setParent(nullptr);
    ApplicationManager::setShared(nullptr);
}

bool ManagedHostWindow::showActive()
{
    m_window.show();
    m_window.activateWindow();
    return QTest::qWaitForWindowActive(&m_window, kHangGuardMs);
}

} // namespace murvane::test::x11stacking
