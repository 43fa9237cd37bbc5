// A team's sheet open over the main window on a real X server with a window manager, at the scale
// of the entry that runs it (1, 1.5 and 2): the tray's Start puts the window away with its sheet,
// the tray's "Show Recordings" brings both back, and the sheet stands above its window, holds the
// focus and takes the keyboard (Escape closes it) and the pointer. The profile menu and the
// sign-out confirmation, laid over the window itself, take the pointer and the keyboard after the
// same round.
#include "../Support/LiveChild.h"
#include "../Support/PermissionRowTexts.h"
#include "../Support/SignedInWithoutBackend.h"
#include "../Support/WindowTestFixture.h"
#include "../Support/X11Stacking.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Main/AutorecordInvitation.h"
#include "Murvane/Main/MenuBarActions.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/ProfileMenuOverlay.h"
#include "Murvane/MainWindow/SignOutConfirmView.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "MurvaneNavigation/Router.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::test::x11stacking;

namespace {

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

    const QString failure = sheetRoundTripFailure(manager, window, *sheet);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();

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

namespace {

// What is laid over the signed-in window, opened and found, and how a person closes it.
struct OverlayCase
{
    const char *name;
    std::function<void(GlobalViewModel &, AuthorizedView &)> open;
    std::function<QWidget *(MurvaneApp &)> overlay;
    std::function<bool(GlobalViewModel &, AuthorizedView &)> isOpen;
    // Where a click closes it, in the overlay's own coordinates, or a key that does.
    std::function<QPoint(QWidget &)> closingClick;
    const char *closingKey;
};

} // namespace

// Open over the window when the tray's Start puts it away, the overlay is still there when "Show
// Recordings" brings the window back, and the window has the focus and takes a person's input:
// the key or the click that closes the overlay reaches it.
TEST_F(X11ScaledSheetReturn, TheProfileMenuAndTheSignOutConfirmationTakeInputAfterTheWindowComesBack)
{
    ApplicationManager &manager = shown->manager;
    MurvaneApp &window = shown->signedIn.window;
    GlobalViewModel &model = shown->signedIn.model;
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(view) << "the signed-in window shows no signed-in view";
    const OverlayCase cases[] = {
            {"profile menu by a click beside it", [](GlobalViewModel &, AuthorizedView &v) { v.state()->setShowProfileMenu(true); },
             [](MurvaneApp &w) -> QWidget * { return w.findChild<ProfileMenuOverlay *>(QStringLiteral("profileMenuOverlay")); },
             [](GlobalViewModel &, AuthorizedView &v) { return v.state()->showProfileMenu(); },
             [](QWidget &overlay) { return QPoint(overlay.width() - 40, 40); }, nullptr},
            {"sign-out confirmation by Escape", [](GlobalViewModel &m, AuthorizedView &) { m.setShowSignOutConfirm(true); },
             [](MurvaneApp &w) -> QWidget * { return w.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView")); },
             [](GlobalViewModel &m, AuthorizedView &) { return m.showSignOutConfirm(); }, nullptr, "Escape"},
            {"sign-out confirmation by a click beside it", [](GlobalViewModel &m, AuthorizedView &) { m.setShowSignOutConfirm(true); },
             [](MurvaneApp &w) -> QWidget * { return w.mainView()->findChild<SignOutConfirmView *>(QStringLiteral("signOutConfirmView")); },
             [](GlobalViewModel &m, AuthorizedView &) { return m.showSignOutConfirm(); },
             [](QWidget &) { return QPoint(12, 12); }, nullptr},
    };
    for (const OverlayCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.open(model, *view);
        QPointer<QWidget> overlay = c.overlay(window);
        ASSERT_TRUE(waitFor([&] { return (overlay = c.overlay(window)) && overlay->isVisible(); }))
                << "it never opened over the window";
        ASSERT_TRUE(manager.hideMainWindow());
        ASSERT_TRUE(waitFor([&] { return !exposed(window); }));
        MenuBarActions::showMainWindow();
        ASSERT_TRUE(waitFor([&] { return exposed(window); })) << "the window did not come back";
        EXPECT_TRUE(waitFor([&] { return isActiveOnTheDesktop(window); })) << "the window came back without the focus";
        ASSERT_TRUE(waitFor([&] { return (overlay = c.overlay(window)) && overlay->isVisible() && c.isOpen(model, *view); }))
                << "it was closed by the window's round";
        if (c.closingKey)
            xdotool({QStringLiteral("key"), QString::fromLatin1(c.closingKey)});
        else
            clickAt(*overlay, c.closingClick(*overlay));
        EXPECT_TRUE(waitFor([&] { return !c.isOpen(model, *view); }))
                << "the window took no input: it stayed open (the keyboard's focus on "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string()) << ")";
        if (c.isOpen(model, *view)) {
            renderWidget(window, QStringLiteral("overlay-return-stuck"));
            break;
        }
    }
}

// The permissions sheet at the entry's scale, in both looks: every row's title and subtitle whole,
// inside its row and apart (the notifications' two-line subtitle once ran over its title and was
// cut at the row's bottom). Rendered as permissions-sheet-<look>-at-<scale>.png.
TEST_F(X11ScaledSheetReturn, ThePermissionsSheetShowsEveryRowsTextsWhole)
{
    MurvaneApp &window = shown->signedIn.window;
    Router &router = shown->signedIn.model.router();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        router.presentSheet(SheetDestination::permissions());
        QDialog *sheet = nullptr;
        ASSERT_TRUE(waitFor([&] {
            sheet = liveChild<QDialog>(&window, QStringLiteral("permissionsSheet"));
            return sheet && exposed(*sheet);
        })) << "the permissions sheet never came up";
        auto *rows = sheet->findChild<QWidget *>(QStringLiteral("permissionsView"));
        ASSERT_TRUE(rows);
        expectPermissionRowsWhole(*rows);
        const qreal ratio = sheet->devicePixelRatioF();
        renderWidget(*sheet,
                     QStringLiteral("permissions-sheet-%1-at-%2")
                             .arg(QLatin1String(dark ? "dark" : "light"), QString::number(ratio).replace(u'.', u'_')),
                     ratio);
        router.dismissSheet();
        ASSERT_TRUE(waitFor([&] { return !liveChild<QDialog>(&window, QStringLiteral("permissionsSheet")); }));
    }
}
