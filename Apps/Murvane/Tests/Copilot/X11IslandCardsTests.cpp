// The island's cards beside the main window on a real X server, at the scale of the entry that runs
// it (1, 1.5 and 2): a window at the screen's top, as one that fills the screen's height sits, keeps
// its toolbar's Import and Start Recording free of the saved card, the meeting reminder, the
// meeting-ended countdown and the classic reminder card, and a click on Import while a card shows
// opens the import. The desktop
// is kept as rendered/island-card-*.png for a person to look at.
// And the window that fills the screen, showing the recording a finished import opened, while that
// recording's notes come in: no desktop notice (dunst on the test's bus) comes over the toolbar, and
// one click on Import opens the import (rendered/import-after-notes-at-*.png).
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/LiveChild.h"
#include "../Support/SignedInWithoutBackend.h"
#include "../Support/WindowTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotReminder.h"
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/Root/NavigationSidebarView.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/NotificationServer.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QUuid>
#include <QTest>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;

namespace {

QString describeRect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect globalFrameOf(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// The pointer moved and clicked by the X server's input, as a person's (xdotool counts pixels).
void clickOnTheDesktopAt(QPoint global)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QPoint device = (QPointF(global) * ratio).toPoint();
    runProgram(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(device.x()), QString::number(device.y())});
    runProgram(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

// Shown, active and framed by the window manager, then moved with its frame to the screen's top (and
// made to fill the screen when asked), as a window that fills the screen's height is.
void showFramedAtTheTop(QWidget &window, bool fillTheScreen)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    ASSERT_TRUE(waitUntil([&] { return window.frameGeometry().top() < window.geometry().top(); }));
    const QRect available = window.screen()->availableGeometry();
    window.move(available.topLeft());
    if (fillTheScreen)
        window.resize(available.size() - (window.frameGeometry().size() - window.size()));
    ASSERT_TRUE(waitUntil([&] { return window.frameGeometry().top() == available.top(); }))
            << "frame at " << describeRect(window.frameGeometry()).toStdString();
}

void saveTheDesktopWithTheCard(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace

using X11ScaledIslandCards = WindowTest;

TEST_F(X11ScaledIslandCards, TheCardsLeaveTheToolbarFreeAndImportTakesItsClick)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    SamSignedIn signedIn;
    GlobalViewModel &model = signedIn.model;
    MurvaneApp &window = signedIn.window;
    ASSERT_NO_FATAL_FAILURE(showFramedAtTheTop(window, false));
    const QRect available = window.screen()->availableGeometry();

    AuthorizedToolbar *toolbar = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"));
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(toolbar && view);
    QAbstractButton *import = toolbar->findChild<QAbstractButton *>(QStringLiteral("toolbarImport"));
    QAbstractButton *record = toolbar->recordButton();
    ASSERT_TRUE(model.authorizedViewModel() && model.authorizedViewModel()->copilot());
    Copilot::NotchHost &island = model.authorizedViewModel()->copilot()->notchHost();
    NotchPanelController *controller = island.controller();
    ASSERT_TRUE(controller);

    // The card's growth and its texts' fade run on the test's clock: a second of it, frame by frame.
    const auto comeIn = [&] {
        for (int frame = 0; frame < 60; ++frame) {
            scheduler.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        spinFor(200);
    };
    // The card goes once it has retracted (on the test's clock).
    const auto dismiss = [&] {
        controller->dismiss();
        scheduler.advance(NotchPanelController::retractDuration + 0.1);
        ASSERT_TRUE(waitFor([&] { return !controller->panel()->isVisible(); })) << "the card stayed";
    };
    const qreal scale = window.devicePixelRatioF();
    const QString suffix = QString::number(scale).replace(u'.', u'_');
    struct Card
    {
        const char *name;
        std::function<void()> show;
    };
    const QList<Card> cards{
            {"saved", [&] { island.showResultCard(true, 754); }},
            {"reminder",
             [&] {
                 Copilot::ReminderData data;
                 data.title = QStringLiteral("Weekly product sync");
                 data.subtitle = QStringLiteral("Starts in 2 minutes");
                 data.autoDismissDuration = 60;
                 island.showReminder(data, [] {});
             }},
            {"ending", [&] { island.showEndingCard(QStringLiteral("Weekly product sync"), [] {}, [] {}, 30); }},
    };
    for (const Card &card : cards) {
        SCOPED_TRACE(card.name);
        card.show();
        ASSERT_TRUE(waitFor([&] { return controller->visiblePanel() && controller->panel()->windowHandle()->isExposed(); }));
        comeIn();
        saveTheDesktopWithTheCard(QStringLiteral("island-card-%1-at-%2").arg(QLatin1String(card.name), suffix));
        const QRect shown = controller->islandHitRect().adjusted(4, 4, -4, -4).toAlignedRect();
        const QRect panel = controller->panel()->geometry();
        EXPECT_TRUE(panel.contains(shown)) << "the card " << describeRect(shown).toStdString() << " outside its panel "
                                           << describeRect(panel).toStdString();
        for (const QWidget *control : {static_cast<const QWidget *>(import), static_cast<const QWidget *>(record)})
            EXPECT_FALSE(shown.intersects(globalFrameOf(control)))
                    << "the card " << describeRect(shown).toStdString() << " covers "
                    << control->accessibleName().toStdString() << " at " << describeRect(globalFrameOf(control)).toStdString()
                    << " (toolbar " << describeRect(globalFrameOf(toolbar)).toStdString() << ")";
        EXPECT_FALSE(shown.intersects(globalFrameOf(toolbar))) << "the card " << describeRect(shown).toStdString()
                                                             << " covers the toolbar "
                                                             << describeRect(globalFrameOf(toolbar)).toStdString();
        EXPECT_LT(shown.top() - globalFrameOf(toolbar).bottom(), 40) << "the card hangs just below the toolbar";
        dismiss();
    }

    // The classic reminder card in the screen's top-right corner, where Import and Start Recording
    // are when the window fills the screen: it rests below the toolbar.
    {
        auto *content = new QWidget;
        content->setFixedSize(320, 96);
        Copilot::ReminderPanel card(content, false, [] {});
        card.show();
        card.layoutAndPosition();
        ASSERT_TRUE(waitFor([&] { return card.windowHandle() && card.windowHandle()->isExposed(); }));
        comeIn();
        saveTheDesktopWithTheCard(QStringLiteral("reminder-card-at-%1").arg(suffix));
        const QRect shown = card.frameGeometry();
        for (const QWidget *control : {static_cast<const QWidget *>(import), static_cast<const QWidget *>(record)})
            EXPECT_FALSE(shown.intersects(globalFrameOf(control)))
                    << "the reminder card " << describeRect(shown).toStdString() << " covers "
                    << control->accessibleName().toStdString() << " at " << describeRect(globalFrameOf(control)).toStdString();
        card.hide();
    }

    // A window that comes up to the screen's top under a card that shows: the card makes way.
    window.move(available.topLeft() + QPoint(0, 200));
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() == available.top() + 200; }));
    island.showResultCard(true, 754);
    ASSERT_TRUE(waitFor([&] { return controller->visiblePanel() && controller->panel()->windowHandle()->isExposed(); }));
    comeIn();
    window.move(available.topLeft());
    const auto cardOverToolbar = [&] {
        return controller->islandHitRect().adjusted(4, 4, -4, -4).toAlignedRect().intersects(globalFrameOf(toolbar));
    };
    EXPECT_TRUE(waitFor([&] {
        scheduler.advance(NotchPanelController::pointerPollInterval);
        return window.frameGeometry().top() == available.top() && !cardOverToolbar();
    })) << "the card stayed over the toolbar the window brought under it";
    EXPECT_TRUE(controller->panel()->geometry().contains(controller->islandHitRect().adjusted(4, 4, -4, -4).toAlignedRect()));
    dismiss();

    // A click on Import while the saved card shows opens the import.
    island.showResultCard(true, 754);
    ASSERT_TRUE(waitFor([&] { return controller->visiblePanel() && controller->panel()->windowHandle()->isExposed(); }));
    comeIn();
    const qint64 taps = toolbar->importTapTick();
    clickOnTheDesktopAt(globalFrameOf(import).center());
    ASSERT_TRUE(waitFor([&] { return test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet")) != nullptr; })) << "the click on Import did not reach it";
    EXPECT_EQ(toolbar->importTapTick(), taps + 1);
    EXPECT_EQ(island.model().scenario(), NotchModel::Scenario::stopped) << "the card took the click";
    test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet"))->reject();
    dismiss();
}

// An alert over a window the card lies over (the Settings window's "Change e-mail" at 2 had its top
// edge under the card): the alert stands below the card and goes back to its place once the card
// has gone; one opened under a card shown already comes in below it. Kept as
// rendered/alert-below-the-helpers-card-at-*.png.
// The saved card hangs below the toolbar of a window at the screen's top, over the top of Home
// (at 1.5 the window fills the screen's height, so it always does). It is there for a few seconds
// and lies over the windows: they keep their layout (the main window's content and the Settings
// window over it stay where they are; they gave up a band as tall as the card, a third of the
// Settings window at 2). Rendered as
// rendered/island-saved-card-over-the-windows-at-<scale>.png.
TEST_F(X11ScaledIslandCards, TheSavedCardLiesOverTheWindowsWhichKeepTheirLayout)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    SamSignedIn signedIn;
    MurvaneApp &window = signedIn.window;
    ASSERT_NO_FATAL_FAILURE(showFramedAtTheTop(window, true));
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(view);
    QWidget *columns = view->findChild<QWidget *>(QStringLiteral("contentArea"));
    ASSERT_TRUE(columns);
    ASSERT_TRUE(signedIn.model.authorizedViewModel() && signedIn.model.authorizedViewModel()->copilot());
    Copilot::NotchHost &island = signedIn.model.authorizedViewModel()->copilot()->notchHost();
    NotchPanelController *controller = island.controller();
    ASSERT_TRUE(controller);
    spinFor(200);
    const QRect content = globalFrameOf(columns);
    signedIn.model.router().presentSheet(SheetDestination::settings(QStringLiteral("account")));
    QDialog *settings = nullptr;
    ASSERT_TRUE(waitFor([&] {
        settings = test::liveChild<QDialog>(&window, QStringLiteral("settingsSheet"));
        return settings && settings->windowHandle() && settings->windowHandle()->isExposed();
    })) << "the Settings window did not open";
    spinFor(300);
    const QRect settingsPlace = settings->geometry();
    const QMargins settingsMargins = settings->contentsMargins();

    island.showResultCard(true, 754);
    ASSERT_TRUE(
            waitFor([&] { return controller->visiblePanel() && controller->panel()->windowHandle()->isExposed(); }));
    for (int frame = 0; frame < 60; ++frame) {
        scheduler.advance(1.0 / 60);
        QCoreApplication::processEvents();
    }
    const QRect shown = controller->islandHitRect().adjusted(4, 4, -4, -4).toAlignedRect();
    ASSERT_TRUE(shown.intersects(content)) << "the card " << describeRect(shown).toStdString()
                                           << " hangs beside the content " << describeRect(content).toStdString();
    spinFor(300);
    EXPECT_EQ(globalFrameOf(columns), content)
            << "the content moved from " << describeRect(content).toStdString() << " to "
            << describeRect(globalFrameOf(columns)).toStdString() << " for the card "
            << describeRect(shown).toStdString() << "; it should keep its place";
    EXPECT_EQ(settings->geometry(), settingsPlace)
            << "the Settings window moved from " << describeRect(settingsPlace).toStdString() << " to "
            << describeRect(settings->geometry()).toStdString() << " for the card; it should stay";
    EXPECT_EQ(settings->contentsMargins().top(), settingsMargins.top())
            << "the Settings window's content starts " << settings->contentsMargins().top() - settingsMargins.top()
            << " lower while the card shows; it should start at its own top";
    saveTheDesktopWithTheCard(QStringLiteral("island-saved-card-over-the-windows-at-%1")
                                      .arg(QString::number(window.devicePixelRatioF()).replace(u'.', u'_')));

    settings->reject();

    controller->dismiss();
    scheduler.advance(NotchPanelController::retractDuration + 0.1);
    EXPECT_TRUE(waitFor([&] { return globalFrameOf(columns) == content; })) << "the content moved after the card went";
}

TEST_F(X11ScaledIslandCards, AnAlertStandsBelowTheHelpersCard)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    const QString group = QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    MenuExchangeService service(group, {.isHelperProcessRunning = [] { return true; }});
    MenuExchangeService::setShared(&service);
    const auto unset = qScopeGuard([] { MenuExchangeService::setShared(nullptr); });
    SamSignedIn signedIn;
    MurvaneApp &window = signedIn.window;
    ASSERT_NO_FATAL_FAILURE(showFramedAtTheTop(window, true));
    AppGroupExchange helper(group);
    const auto tellTheWindow = [&](const std::optional<QRect> &frame) {
        helper.setReminderCardFrame(frame ? std::optional<QRect>(WindowAdditions::toDevicePixels(*frame)) : std::nullopt);
        service.checkHelperCard();
    };
    const auto open = [&]() -> QPointer<AlertWindow> {
        auto alert = std::make_shared<Alert>(Alert::Options{
                .title = QStringLiteral("Change e-mail"),
                .message = QStringLiteral("We send a code to the new address."),
                .textViewModel = Alert::TextViewModel{QStringLiteral("name@example.com")},
                .primaryAction = Alert::Action::submit(QStringLiteral("Continue"), KeyCombination::returnKey(), [](const QString &) {}),
                .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
        alert->show(&window, [] { return true; });
        QPointer<AlertWindow> panel;
        // Come in: at its place, the slide over (its steps on the test's scheduler).
        waitFor([&] {
            scheduler.advance(1.0 / 60);
            return (panel = AlertWindow::attachedTo(&window)) && panel->isVisible() && panel->entrance
                   && !panel->entrance->isRunning() && panel->pos() == panel->homePlace();
        });
        return panel;
    };
    const auto close = [&](QPointer<AlertWindow> panel) {
        panel->alertViewController()->dismiss();
        return waitFor([&] {
            scheduler.advance(1.0 / 60);
            return !AlertWindow::attachedTo(&window);
        });
    };
    const auto frameOf = [](const QWidget *panel) { return QRect(panel->pos(), panel->size()); };

    QPointer<AlertWindow> panel = open();
    ASSERT_TRUE(panel);
    const QRect place = frameOf(panel);
    // The helper's card at the screen's right, its lower part over the alert's top edge.
    const QRect available = window.screen()->availableGeometry();
    const QRect card(std::min(available.right() - 16 - 356 + 1, place.right() - 60), place.top() + 30 - 80, 356, 80);
    ASSERT_TRUE(card.intersects(place));
    tellTheWindow(card);
    EXPECT_TRUE(waitFor([&] {
        scheduler.advance(1.0 / 60);
        return !frameOf(panel).intersects(card);
    })) << "the card " << describeRect(card).toStdString() << " covers the alert at " << describeRect(frameOf(panel)).toStdString();
    EXPECT_EQ(frameOf(panel).left(), place.left()) << "the alert moved aside";
    spinFor(300);
    saveTheDesktopWithTheCard(
            QStringLiteral("alert-below-the-helpers-card-at-%1").arg(QString::number(window.devicePixelRatioF()).replace(u'.', u'_')));
    tellTheWindow(std::nullopt);
    EXPECT_TRUE(waitFor([&] {
        scheduler.advance(1.0 / 60);
        return frameOf(panel) == place;
    }))
            << "the alert stayed at " << describeRect(frameOf(panel)).toStdString() << " (it was at " << describeRect(place).toStdString() << ")";
    ASSERT_TRUE(close(panel));

    tellTheWindow(card);
    panel = open();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(waitFor([&] {
        scheduler.advance(1.0 / 60);
        return !frameOf(panel).intersects(card);
    })) << "opened under the card " << describeRect(card).toStdString() << ", the alert is at "
            << describeRect(frameOf(panel)).toStdString();
    ASSERT_TRUE(close(panel));
    tellTheWindow(std::nullopt);
}

// The helper's reminder card, below the toolbar of a window that fills the screen, lies over the
// window's content (the greeting, the list's headers): the window makes room, its content starts
// below the card, and takes it back once the card has gone.
TEST_F(X11ScaledIslandCards, TheHelpersCardOverTheWindowGetsRoomBelowIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    const QString group = QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    bool helperRunning = true;
    MenuExchangeService service(group, {.isHelperProcessRunning = [&] { return helperRunning; }});
    MenuExchangeService::setShared(&service);
    SamSignedIn signedIn;
    MurvaneApp &window = signedIn.window;
    ASSERT_NO_FATAL_FAILURE(showFramedAtTheTop(window, true));
    AuthorizedToolbar *toolbar = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"));
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(toolbar && view);
    // The columns beside the sidebar (the list's headers, the greeting).
    QWidget *columns = view->findChild<QWidget *>(QStringLiteral("contentArea"));
    ASSERT_TRUE(columns);
    ASSERT_TRUE(waitFor([&] { return globalFrameOf(view).top() > globalFrameOf(toolbar).top(); }));
    const QRect content = globalFrameOf(columns);
    const QRect toolbarFrame = globalFrameOf(toolbar);
    const QRect sidebarFrame = globalFrameOf(view->sidebar());

    // Where the helper puts its card: 16 inside the screen's top right, resting 16 below the toolbar.
    const QRect available = window.screen()->availableGeometry();
    const QRect card(available.right() - 16 - 356 + 1, globalFrameOf(toolbar).bottom() + 1 + 16, 356, 80);
    AppGroupExchange helper(group);
    const auto tellTheWindow = [&](const std::optional<QRect> &frame) {
        helper.setReminderCardFrame(frame ? std::optional<QRect>(WindowAdditions::toDevicePixels(*frame)) : std::nullopt);
        service.checkHelperCard();
    };
    tellTheWindow(card);
    ASSERT_TRUE(waitFor([&] { return !globalFrameOf(columns).intersects(card); }))
            << "the card " << describeRect(card).toStdString() << " covers the content at "
            << describeRect(globalFrameOf(columns)).toStdString();
    EXPECT_EQ(globalFrameOf(columns).top(), card.bottom() + 1 + 8) << "the content starts just below the card";
    EXPECT_EQ(globalFrameOf(columns).bottom(), content.bottom()) << "the window keeps its size";
    EXPECT_EQ(globalFrameOf(toolbar), toolbarFrame) << "the toolbar stays where it is";
    EXPECT_EQ(globalFrameOf(view->sidebar()), sidebarFrame)
            << "the sidebar beside the card kept neither its place nor its height (its teams scroll out of view)";
    spinFor(300);
    saveTheDesktopWithTheCard(
            QStringLiteral("room-for-the-helpers-card-at-%1").arg(QString::number(window.devicePixelRatioF()).replace(u'.', u'_')));

    tellTheWindow(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return globalFrameOf(columns) == content; })) << "the room stayed after the card went";

    // Every window of the program the card lies over makes room below it the same way, as the
    // program opens them: a sheet moves down as far as its screen lets it, and whatever of it the
    // card still covers starts below the card; all of it goes back with the card. A window opened
    // under a card shown already makes room as it comes.
    // A window's frame as the window manager has it now (a widget learns its window's frame only at
    // the window's next move), and whether it has come around the shown window yet.
    const auto frameOf = [](const QWidget *sheet) {
        return sheet->windowHandle() ? sheet->windowHandle()->frameGeometry() : sheet->frameGeometry();
    };
    const auto framed = [&](const QWidget *sheet) {
        return sheet->windowHandle() && sheet->windowHandle()->isExposed()
                && frameOf(sheet).top() < sheet->geometry().top();
    };
    TeamsViewModel teams(std::shared_ptr<Authorized::Client>{});
    struct Row
    {
        const char *name;
        std::function<QWidget *()> open;
        std::function<void(QWidget *)> close;
    };
    const auto liveSheet = [&](const char *name) {
        QDialog *sheet = nullptr;
        waitFor([&] { return (sheet = test::liveChild<QDialog>(&window, QLatin1String(name))) != nullptr; });
        return sheet;
    };
    const QList<Row> rows{
            {"a sheet of its own size, at the screen's right",
             [&]() -> QWidget * {
                 auto *sheet = new QDialog(&window);
                 sheet->setAttribute(Qt::WA_DeleteOnClose);
                 sheet->setWindowModality(Qt::WindowModal);
                 sheet->setFixedSize(available.width() / 2, available.height() / 3);
                 auto *layout = new QVBoxLayout(sheet);
                 layout->addWidget(new QLabel(QStringLiteral("A sheet's title"), sheet));
                 sheet->show();
                 waitFor([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); });
                 // Placed by its content, which stands where it is put whether or not its frame
                 // has come yet: the same place each time it opens.
                 const QPoint place(available.right() - sheet->width() - 40, card.top());
                 sheet->setGeometry(QRect(place, sheet->size()));
                 // There, or below a card shown already.
                 if (!waitFor([&] {
                         return sheet->geometry().left() == place.x() && sheet->geometry().top() >= place.y();
                     })) {
                     ADD_FAILURE() << "placed at " << place.x() << "," << place.y()
                                   << ", the sheet's content stands at "
                                   << describeRect(sheet->geometry()).toStdString();
                     return nullptr;
                 }
                 return sheet;
             },
             [](QWidget *sheet) { sheet->close(); }},
            {"the Settings window",
             [&] {
                 signedIn.model.router().presentSheet(SheetDestination::settings(QStringLiteral("account")));
                 return liveSheet("settingsSheet");
             },
             [](QWidget *sheet) { static_cast<QDialog *>(sheet)->reject(); }},
            {"a team's sheet",
             [&]() -> QWidget * {
                 Authorized::TeamSummary team{.id = QStringLiteral("product"), .name = QStringLiteral("Product"),
                                              .role = QStringLiteral("owner")};
                 return TeamConfigSheet::present(&window, teams, team);
             },
             [](QWidget *sheet) { sheet->close(); }},
            {"the Import window",
             [&] {
                 toolbar->findChild<QAbstractButton *>(QStringLiteral("toolbarImport"))->click();
                 return liveSheet("importSheet");
             },
             [](QWidget *sheet) { static_cast<QDialog *>(sheet)->reject(); }},
    };
    // What a person sees of a window: the widgets laid in it.
    const auto partsOf = [](const QWidget *sheet) {
        QList<std::pair<const QWidget *, QRect>> parts;
        for (const QWidget *part : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!part->isWindow() && part->isVisible())
                parts.append({part, globalFrameOf(part)});
        return parts;
    };
    const auto covered = [&](const QWidget *sheet) {
        QString what;
        for (const auto &[part, frame] : partsOf(sheet))
            if (frame.intersects(card))
                what += QStringLiteral(" %1 %2 at %3")
                                .arg(QLatin1String(part->metaObject()->className()), part->objectName(), describeRect(frame));
        return what;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QPointer<QWidget> sheet = row.open();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitFor([&] { return framed(sheet); }));
        spinFor(200);
        const QRect sheetFrame = frameOf(sheet);
        // Where its content stands: the window's own place, which the card's room gives back.
        const QRect sheetPlace = sheet->geometry();
        const auto parts = partsOf(sheet);
        tellTheWindow(card);
        EXPECT_TRUE(waitFor([&] { return covered(sheet).isEmpty(); }))
                << "the card " << describeRect(card).toStdString() << " covers" << covered(sheet).toStdString()
                << " (the window at " << describeRect(frameOf(sheet)).toStdString() << ")";
        EXPECT_LE(frameOf(sheet).bottom(), std::max(available.bottom(), sheetFrame.bottom()))
                << "the window at " << describeRect(frameOf(sheet)).toStdString() << " left the screen";
        EXPECT_EQ(frameOf(sheet).height(), sheetFrame.height()) << "the window grew for the card";
        EXPECT_EQ(frameOf(sheet).left(), sheetFrame.left()) << "the window moved aside";
        EXPECT_EQ(globalFrameOf(view->sidebar()).height(), globalFrameOf(view).height()) << "the sidebar lost its height";
        spinFor(300);
        saveTheDesktopWithTheCard(QStringLiteral("room-for-the-helpers-card-over-%1-at-%2")
                                          .arg(QString::fromLatin1(row.name).section(u',', 0, 0).replace(u' ', u'-'),
                                               QString::number(window.devicePixelRatioF()).replace(u'.', u'_')));
        tellTheWindow(std::nullopt);
        EXPECT_TRUE(waitFor([&] { return sheet->geometry() == sheetPlace && partsOf(sheet) == parts; }))
                << "the window's content stayed at " << describeRect(sheet->geometry()).toStdString() << " (it was at "
                << describeRect(sheetPlace).toStdString() << ")";
        row.close(sheet);
        ASSERT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); }));

        // Opened under a card shown already.
        tellTheWindow(card);
        sheet = row.open();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitFor([&] { return framed(sheet); }));
        EXPECT_TRUE(waitFor([&] { return covered(sheet).isEmpty(); }))
                << "opened under the card " << describeRect(card).toStdString() << ", it covers"
                << covered(sheet).toStdString();
        // Once the card has gone it stands where it opens without one.
        tellTheWindow(std::nullopt);
        EXPECT_TRUE(waitFor([&] { return sheet->geometry() == sheetPlace; }))
                << "opened under the card, its content stayed at " << describeRect(sheet->geometry()).toStdString()
                << " once the card had gone (it opens at " << describeRect(sheetPlace).toStdString() << ")";
        row.close(sheet);
        ASSERT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); }));
    }

    // A helper that ended with its card shown: no room for it.
    tellTheWindow(card);
    ASSERT_TRUE(waitFor([&] { return globalFrameOf(columns) != content; }));
    helperRunning = false;
    service.checkHelperCard();
    EXPECT_TRUE(waitFor([&] { return globalFrameOf(columns) == content; }));
    helperRunning = true;

    tellTheWindow(std::nullopt);
    MenuExchangeService::setShared(nullptr);
}

using X11ScaledImportAfterNotes = WindowTest;

TEST_F(X11ScaledImportAfterNotes, TheOpenRecordingsNotesBringNoNoticeOverImportAndOneClickOpensIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    NotificationServer notices;
    ASSERT_TRUE(notices.isRunning()) << qPrintable(notices.output());
    Notifications::Service service;
    Notifications::Service::setShared(&service);
    SessionManager session;
    GlobalViewModel model(session);
    GlobalViewModel::setShared(&model);
    const auto unshare = qScopeGuard([] {
        Notifications::Service::setShared(nullptr);
        GlobalViewModel::setShared(nullptr);
    });
    MurvaneApp window({.globalModel = &model});
    // Signed in with a client: the notes list asks it for more rows once it shows.
    UserCredentials signedIn;
    signedIn.accessToken = {QStringLiteral("access-1"), clock.now().addSecs(3600)};
    signedIn.refreshToken = {QStringLiteral("refresh-1"), clock.now().addSecs(7200)};
    signedIn.user.id = QStringLiteral("u1");
    signedIn.user.name = QStringLiteral("Sam Sample");
    model.sessionDidAuthorize(signedIn, std::make_shared<Authorized::Client>(signedIn, nullptr));
    // The window fills the screen, as the tour's does at 1.5.
    ASSERT_NO_FATAL_FAILURE(showFramedAtTheTop(window, true));
    AuthorizedToolbar *toolbar = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"));
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(toolbar && view && model.authorizedViewModel());
    QAbstractButton *import = toolbar->findChild<QAbstractButton *>(QStringLiteral("toolbarImport"));
    ASSERT_TRUE(import);

    // The import's end: its recording in the list, opened in the notes, and waited for.
    Recordings::Model *recordings = model.authorizedViewModel()->recordingModel();
    Authorized::MurvaneRecording recording = recordingWithNoteBlock(QStringLiteral("r1"), clock.now().addSecs(-600));
    recording.title = QStringLiteral("Team sync");
    recordings->upsertRecording(recording);
    model.router().setSelectedSidebarSection(SidebarSection::notes);
    model.router().selectRecording(QStringLiteral("r1"), false);
    recordings->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
    // Its notes come in; past the notice's own delay, and time for dunst to show one.
    recordings->handleProgressUpdate(QStringLiteral("r1"), recordingsDone());
    for (int i = 0; i < 30; ++i) {
        scheduler.advance(0.1);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(recordings->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
    spinFor(1500);
    saveTheDesktopWithTheCard(QStringLiteral("import-after-notes-at-%1").arg(QString::number(window.devicePixelRatioF()).replace(u'.', u'_')));
    EXPECT_EQ(notices.displayed(), 0) << "a notice of the recording the window shows";

    clickOnTheDesktopAt(globalFrameOf(import).center());
    EXPECT_TRUE(waitFor([&] { return test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet")) != nullptr; }))
            << "one click on Import opened nothing";
    if (QDialog *sheet = test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet")))
        sheet->reject();
}
