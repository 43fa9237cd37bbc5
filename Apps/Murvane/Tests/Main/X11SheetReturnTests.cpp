// A team's sheet open over the main window on a real X server with a window manager, at the scale
// of the entry that runs it (1, 1.5 and 2): the tray's Start puts the window away with its sheet,
// the tray's "Show Recordings" brings both back, and the sheet stands above its window, holds the
// focus and takes the keyboard (Escape closes it) and the pointer.
#include "../Support/SignedInWithoutBackend.h"
#include "../Support/WindowTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Main/AutorecordInvitation.h"
#include "Murvane/Main/MenuBarActions.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace murvane;
using namespace murvane::test;

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

xcb_connection_t *x11()
{
    auto *application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return application ? application->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
}

// The window ids of a property of the root window that holds windows (_NET_CLIENT_LIST_STACKING:
// the managed windows from the bottom up; _NET_ACTIVE_WINDOW: the one with the focus).
QList<xcb_window_t> rootWindows(const char *name)
{
    xcb_connection_t *connection = x11();
    Reply atom(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                                     nullptr),
               &std::free);
    if (!atom)
        return {};
    Reply property(xcb_get_property_reply(connection,
                                          xcb_get_property(connection, 0, rootWindow(),
                                                           static_cast<xcb_intern_atom_reply_t *>(atom.get())->atom,
                                                           XCB_ATOM_WINDOW, 0, 1024),
                                          nullptr),
                   &std::free);
    if (!property)
        return {};
    auto *reply = static_cast<xcb_get_property_reply_t *>(property.get());
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    QList<xcb_window_t> windows;
    for (int index = 0; index < xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)); ++index)
        windows.append(ids[index]);
    return windows;
}

// Whether the window manager stacks `upper` above `lower`.
bool stackedAbove(const QWidget &upper, const QWidget &lower)
{
    const QList<xcb_window_t> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
    const qsizetype up = stacking.indexOf(xcb_window_t(upper.winId()));
    const qsizetype down = stacking.indexOf(xcb_window_t(lower.winId()));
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

// The X server's keyboard and pointer, as a person's (xdotool counts pixels).
void xdotool(const QStringList &arguments)
{
    QProcess program;
    program.start(QStringLiteral("xdotool"), arguments);
    test::waitForFinished(program);
}

// The signed-in main window as the application manager's, shared as the program has it.
struct ManagedSignedInWindow
{
    ManagedSignedInWindow()
    {
        GlobalViewModel::setShared(&signedIn.model);
        manager.setMainWindow(&signedIn.window);
    }
    ~ManagedSignedInWindow()
    {
        GlobalViewModel::setShared(nullptr);
        ApplicationManager::setShared(nullptr);
    }
    bool showActive()
    {
        signedIn.window.show();
        signedIn.window.activateWindow();
        return QTest::qWaitForWindowActive(&signedIn.window, kHangGuardMs);
    }

    ApplicationManager manager;
    // Shared before the window is made: the window names itself the manager's main window.
    bool sharedFirst = (ApplicationManager::setShared(&manager), true);
    SamSignedIn signedIn;
};

} // namespace

class X11ScaledSheetReturn : public WindowTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X server of the X11 entries";
        shown = std::make_unique<ManagedSignedInWindow>();
        ASSERT_TRUE(shown->showActive());
    }
    void TearDown() override { shown.reset(); }

    std::unique_ptr<ManagedSignedInWindow> shown;
};

TEST_F(X11ScaledSheetReturn, ATeamSheetComesBackAboveItsWindowAfterTheTraysStartAndShowRecordings)
{
    ApplicationManager &manager = shown->manager;
    MurvaneApp &window = shown->signedIn.window;
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }));

    TeamsViewModel teams(std::shared_ptr<Authorized::Client>{});
    const Authorized::TeamSummary team{
            .id = QStringLiteral("product"), .name = QStringLiteral("Product"), .role = QStringLiteral("owner")};
    QPointer<QDialog> sheet = TeamConfigSheet::present(&window, teams, team);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitFor([&] { return exposed(*sheet) && isActiveOnTheDesktop(*sheet); }))
            << "the sheet never came up over its window";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The tray's Start puts the window away, and its sheet with it.
        ASSERT_TRUE(manager.hideMainWindow());
        ASSERT_TRUE(waitFor([&] { return !exposed(window) && sheet && !exposed(*sheet); }));
        // The tray's "Show Recordings".
        MenuBarActions::showMainWindow();
        ASSERT_TRUE(waitFor([&] { return exposed(window) && sheet && exposed(*sheet); }))
                << "the window or its sheet did not come back";
        EXPECT_TRUE(waitFor([&] { return stackedAbove(*sheet, window); })) << "the sheet came back below its window";
        EXPECT_TRUE(waitFor([&] { return isActiveOnTheDesktop(*sheet); }))
                << "the sheet does not hold the focus: the window it blocks does";
    }

    // It takes the pointer (a click on it lands on it, not on the window below) and the keyboard.
    const qreal ratio = sheet->devicePixelRatioF();
    const QPoint centre = (QPointF(sheet->mapToGlobal(sheet->rect().center())) * ratio).toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
    EXPECT_TRUE(waitFor([&] { return sheet->underMouse(); })) << "the pointer over the sheet is not on it";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); })) << "Escape did not reach the sheet";
    renderWidget(window, QStringLiteral("sheet-return-window-at-%1").arg(QString::number(ratio).replace(u'.', u'_')));
}

namespace {

// The alert window over the window, shown or not.
QWidget *shownAlert(QWidget &window)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<AlertWindow *>(top) && top->parentWidget() == &window && top->isVisible())
            return top;
    return nullptr;
}

} // namespace

// The automatic-recording invitation comes when a recording's notes are ready: while the main window
// is away (the tray's Start put it away) it waits, and comes over the window once a person brings
// it back; one showing goes away with its window and comes back over it, never left alone on the
// desktop to take the next click meant for the window.
TEST_F(X11ScaledSheetReturn, TheAutomaticRecordingInvitationShowsOnlyOverItsWindow)
{
    ApplicationManager &manager = shown->manager;
    MurvaneApp &window = shown->signedIn.window;

    // The notes come while the window is away: nothing shows, for longer than the invitation waits
    // for a quiet moment.
    ASSERT_TRUE(manager.hideMainWindow());
    ASSERT_TRUE(waitFor([&] { return !exposed(window); }));
    std::optional<bool> answer;
    presentAutorecordInvitation(&window, [&](bool accepted) { answer = accepted; });
    QTest::qWait(2500);
    EXPECT_EQ(shownAlert(window), nullptr) << "the invitation came up alone on the desktop";

    // Brought back: the invitation comes over it.
    MenuBarActions::showMainWindow();
    ASSERT_TRUE(waitFor([&] { return exposed(window) && shownAlert(window) != nullptr; }))
            << "the invitation never came over its window";
    EXPECT_TRUE(waitFor([&] { return stackedAbove(*shownAlert(window), window); })) << "the invitation is below its window";

    // Put away again while it shows: it goes with the window, and comes back over it.
    ASSERT_TRUE(manager.hideMainWindow());
    EXPECT_TRUE(waitFor([&] { return !exposed(window) && shownAlert(window) == nullptr; }))
            << "the invitation was left on the desktop without its window";
    MenuBarActions::showMainWindow();
    ASSERT_TRUE(waitFor([&] { return exposed(window) && shownAlert(window) != nullptr; }))
            << "the invitation did not come back with its window";
    EXPECT_TRUE(waitFor([&] { return stackedAbove(*shownAlert(window), window); })) << "the invitation came back below its window";
    EXPECT_FALSE(answer.has_value()) << "the invitation was answered without a person";
}
