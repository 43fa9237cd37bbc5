// The main application's side of the helper link over a real exchange (a suite file and a
// container folder of a group of the test's own) with a fake clock.
#include "HelperLinkTestSupport.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/AppServices/NotificationDefaults.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>

#include <QThread>
#include <QWindow>

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {
// The service asks the fixture's members anew, so a test can change helperRunning, signedIn,
// recording or isAdmin after makeService() and see the effect at the next call. Time has two
// parts, clock and scheduler: where a timer is to fire, the tests advance both by the same amount.
class MenuExchangeServiceTest : public HelperLinkFixture
{
};
} // namespace

// A request is fresh for 15 s; one dated in the future counts only within a second of slack, so a
// clock set back or a value written by another program cannot start a stealth recording.
TEST_F(MenuExchangeServiceTest, StealthStartRunsOnlyForFreshRequestsAndIsClearedAlways)
{
    struct Case
    {
        double ageSeconds;
        bool runs;
    };
    // A negative age is a date in the future: -0.5 is within the slack and runs, -5 and -3600 are
    // not. On the past side 14 s still runs and 16 s does not.
    const Case cases[] = {{14, true}, {16, false}, {0, true}, {-0.5, true}, {-5, false}, {-3600, false}};
    auto service = makeService();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ageSeconds);
        // The age is turned round into an offset from now: 14 gives now - 14000 ms, and -5 gives
        // now + 5000 ms.
        service->exchange().setPendingStealthStartAt(clock.now().addMSecs(qint64(-c.ageSeconds * 1000)));
        int runs = 0;
        service->drainPendingStealthStart([&] { ++runs; });
        EXPECT_EQ(runs, c.runs ? 1 : 0);
        // A refused request has to go as well. One dated 5 s ahead, if left in place, would count
        // as fresh once the clock had caught up with it, and a recording would start by itself.
        EXPECT_FALSE(service->exchange().pendingStealthStartAt().has_value());
        // The second drain must leave the count as it was, so a request that ran cannot run again
        // within its 15 s.
        service->drainPendingStealthStart([&] { ++runs; });
        EXPECT_EQ(runs, c.runs ? 1 : 0);
    }
}

TEST_F(MenuExchangeServiceTest, QuitRequestIsConsumedOnceAndFutureDatesAreNotFresh)
{
    auto service = makeService();
    service->exchange().setQuitRequestedAt(clock.now().addSecs(-3));
    EXPECT_TRUE(service->consumeQuitRequest());
    EXPECT_FALSE(service->consumeQuitRequest());
    // A request 120 s ahead is refused and still removed, as the last check shows; kept, it would
    // turn into a valid quit two minutes later.
    service->exchange().setQuitRequestedAt(clock.now().addSecs(120));
    EXPECT_FALSE(service->consumeQuitRequest());
    EXPECT_FALSE(service->exchange().quitRequestedAt().has_value());
}

// Two readers race for one request (the helper clears what the application reads): it is handed
// out once, whatever the interleaving.
TEST_F(MenuExchangeServiceTest, RacingConsumersTakeOneRequestOnce)
{
    auto service = makeService();
    for (int round = 0; round < 20; ++round) {
        // The request is in place before a thread starts, so all six compete for the same one. The
        // rounds repeat the race because a single run may happen to take the threads one after
        // another.
        service->exchange().setQuitRequestedAt(clock.now());
        // The counter is atomic because, should the rule be broken, several threads would raise it
        // at the same time and a plain int could lose one of the extra hits.
        std::atomic<int> taken{0};
        QList<QThread *> threads;
        for (int i = 0; i < 6; ++i) {
            threads.append(QThread::create([&] {
                if (service->consumeQuitRequest())
                    ++taken;
            }));
        }
        // The threads are all created first and started in a loop of their own, which brings their
        // starts close together and makes an overlap likelier.
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            // Each thread is waited for before it is deleted, as destroying a running QThread ends
            // the program. The wait also keeps the locals the threads refer to alive for as long
            // as they are used.
            thread->wait();
            delete thread;
        }
        EXPECT_EQ(taken.load(), 1) << "round " << round;
    }
}

TEST_F(MenuExchangeServiceTest, PendingDeeplinkOnlyOfTheProgramsOwnScheme)
{
    LogCapture log;
    auto service = makeService();
    const QString scheme = Bundle::urlScheme();
    // The helper parks what follows "://" (its own text has no scheme).
    struct Case
    {
        QString parked;
        bool taken;
    };
    // Only a bare route the application knows is taken, with or without a query. Text that brings
    // a scheme is refused even when the scheme is the program's own, since the reader puts the
    // scheme in front itself; an unknown route and plain text are refused too.
    const Case cases[] = {
            {QStringLiteral("main_window"), true},
            {QStringLiteral("stop_recording?analytics_placement=menubar"), true},
            {QStringLiteral("settings?settings_tab=recording"), true},
            {QStringLiteral("https://example.com/phish"), false},
            {scheme + QStringLiteral("://main_window"), false},
            {QStringLiteral("file:///etc/passwd"), false},
            {QStringLiteral("no_such_route"), false},
            {QStringLiteral("not a url at all"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parked.toStdString());
        service->exchange().setPendingDeeplink(c.parked);
        const std::optional<QUrl> url = service->consumePendingDeeplink();
        EXPECT_EQ(url.has_value(), c.taken);
        if (url) {
            // The parked text comes back whole behind the scheme:
            // "settings?settings_tab=recording" keeps its query.
            EXPECT_EQ(url->toString(), scheme + QStringLiteral("://") + c.parked);
        }
        // Taken or refused, the link is gone after one reading, so a bad one is not tried again at
        // the next.
        EXPECT_FALSE(service->exchange().pendingDeeplink().has_value());
        EXPECT_FALSE(service->consumePendingDeeplink().has_value());
    }
    // The log is looked at once after all rows, so this proves that a drop is logged, not that
    // each one is.
    EXPECT_TRUE(log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("Dropped a pending link")));
}

TEST_F(MenuExchangeServiceTest, AdminActionsRunOnceAndOnlyForTheApplicationsOwnAdmin)
{
    LogCapture log;
    auto service = makeService();
    QList<AdminMenuAction> ran;
    const auto handler = [&](AdminMenuAction action) { ran.append(action); };

    // The exchange claims an admin; the application's own user is not one.
    service->exchange().setIsAdminUser(true);
    // The decision rests on isAdmin, the application's own knowledge, and not on the flag in the
    // exchange, which another program can write. The action is removed rather than kept: otherwise
    // it would run later, when an admin signs in.
    service->exchange().setPendingAdminAction(QStringLiteral("toastStack"));
    service->drainPendingAdminAction(handler);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(service->exchange().pendingAdminAction().has_value());
    EXPECT_TRUE(log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("Dropped admin action toastStack — not an admin user")));

    isAdmin = true;
    service->exchange().setPendingAdminAction(QStringLiteral("toastStack"));
    // Of the two drains only the first finds the action. The list holds one toastStack, so the one
    // refused above has not come back either.
    service->drainPendingAdminAction(handler);
    service->drainPendingAdminAction(handler);
    EXPECT_EQ(ran, QList<AdminMenuAction>{AdminMenuAction::toastStack});

    // A name that is no AdminMenuAction is removed without reaching the handler, even for an
    // admin: the count stays at 1.
    service->exchange().setPendingAdminAction(QStringLiteral("formatDisk"));
    service->drainPendingAdminAction(handler);
    EXPECT_EQ(ran.size(), 1);
    EXPECT_FALSE(service->exchange().pendingAdminAction().has_value());
}

TEST_F(MenuExchangeServiceTest, DetectionCountsAsTheHelpersByOwnershipProcessAndHeartbeat)
{
    struct Case
    {
        const char *name;
        bool owns;
        bool running;
        std::optional<double> heartbeatAge;
        bool active;
        bool starting = false;
    };
    // Ownership is needed in each case that counts as active; then one of three things is enough:
    // a running process, one being started, or a beat less than 90 s old. So 89 s counts and 90 s
    // does not, and a beat dated 600 s ahead counts as none.
    const Case cases[] = {
            {"not owner", false, true, 1, false},
            {"owner running", true, true, std::nullopt, true},
            {"owner gone, beat 89 s ago", true, false, 89, true},
            {"owner gone, beat 90 s ago", true, false, 90, false},
            {"owner gone, no beat", true, false, std::nullopt, false},
            {"owner gone, beat from the future", true, false, -600, false},
            // Started by the application, not on the bus yet: the application's item stays hidden
            // (it showed, and left again a moment later, at every start).
            {"owner started a moment ago, no beat", true, false, std::nullopt, true, true},
            {"not owner, one started", false, false, std::nullopt, false, true},
    };
    auto service = makeService();
    QList<bool> suppression;
    service->onStatusItemSuppressionChange = [&](bool suppressed) { suppression.append(suppressed); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->exchange().setHelperOwnsDetection(c.owns);
        helperRunning = c.running;
        helperStarting = c.starting;
        service->exchange().setHelperHeartbeat(
                c.heartbeatAge ? std::optional<QDateTime>(clock.now().addMSecs(qint64(-*c.heartbeatAge * 1000))) : std::nullopt);
        // The suite's file is also read; beats only move forward in life, but these cases move them
        // back, so the file must not still hold the previous case's newer beat.
        service->exchange().synchronize();
        EXPECT_EQ(service->helperDetectionActive(), c.active);
        // Emptied right before the call, so that the list holds only what
        // applyStatusItemSuppression() reports: one value, the same as the answer of
        // helperDetectionActive().
        suppression.clear();
        service->applyStatusItemSuppression();
        EXPECT_EQ(suppression, QList<bool>{c.active});
    }
}

TEST_F(MenuExchangeServiceTest, OwnMonitoringFollowsOwnershipSignInAndRecording)
{
    QList<bool> monitoring;
    MenuExchangeService::Hooks hooks;
    // The hook stands in for the application's own meeting detection: each value it gets is one
    // order to run (true) or to stop (false).
    hooks.setOwnMonitoring = [&](bool on) { monitoring.append(on); };
    auto service = makeService(std::move(hooks));
    service->exchange().setHelperOwnsDetection(false);
    service->refreshOwnership();
    EXPECT_EQ(monitoring, QList<bool>{true});
    // While a recording runs and the helper does not detect, a refresh hands over nothing, neither
    // true again nor false, so the list keeps its single entry.
    recording = true;
    service->refreshOwnership();
    EXPECT_EQ(monitoring, QList<bool>{true});
    helperRunning = true;
    // The helper now owns detection and runs, so the application's own has to stop even during a
    // recording: false is added. Both detecting at once would report a meeting twice.
    service->exchange().setHelperOwnsDetection(true);
    service->refreshOwnership();
    EXPECT_EQ(monitoring, (QList<bool>{true, false}));
    EXPECT_TRUE(service->cachedHelperOwnsDetection());
    // Signing out stops the application's own detection; signing in again starts it.
    helperRunning = false;
    service->exchange().setHelperOwnsDetection(false);
    recording = false;
    signedIn = false;
    // The last value handed over was already false, and the refresh after the sign-out still gives
    // false again. The order to stop is therefore not held back as a repetition.
    monitoring.clear();
    service->refreshOwnership();
    EXPECT_EQ(monitoring, QList<bool>{false}) << "meetings were still detected after the sign-out";
    signedIn = true;
    service->refreshOwnership();
    EXPECT_EQ(monitoring, (QList<bool>{false, true}));
}

// The helper taking its bus name is its launch: the application's item hides at once, and the
// question is asked again 35 s later; coming to the front reads the ownership again.
TEST_F(MenuExchangeServiceTest, TheHelpersLaunchAndComingToTheFrontReadTheOwnershipAgain)
{
    QList<bool> monitoring;
    MenuExchangeService::Hooks hooks;
    hooks.setOwnMonitoring = [&](bool on) { monitoring.append(on); };
    auto service = makeService(std::move(hooks));
    service->start();
    // The service hears its own "bitsUpdated" too: a notice posted after them arrives after them.
    const auto settle = [] {
        // The name is unique to each call, so a notice from an earlier settle() cannot end this
        // one too soon.
        const QString fence = QStringLiteral("test.fence.") + QUuid::createUuid().toString(QUuid::Id128);
        bool arrived = false;
        const auto observer = DistributedNotificationCenter::shared().addObserver(
                fence, [&](const NotificationSender &) { arrived = true; });
        DistributedNotificationCenter::shared().post(fence);
        return helperLinkWaitFor([&] { return arrived; });
    };
    QList<bool> suppression;
    service->onStatusItemSuppressionChange = [&](bool suppressed) { suppression.append(suppressed); };
    // The helper owns detection but does not run yet, so the item is still shown. settle() lets
    // the notices of this change pass, and the list is emptied after it, so what follows comes
    // from the launch.
    service->exchange().setHelperOwnsDetection(true);
    ASSERT_TRUE(settle());
    suppression.clear();
    // The state is set before the name is claimed: taking the name makes the service ask whether
    // the helper runs, and in the other order it could still hear "no" and show the item.
    helperRunning = true;
    ASSERT_TRUE(MenuExchangeChannel::claim(group, ExchangeProgram::helper))
            << "the helper's bus name could not be taken";
    const auto release = qScopeGuard([this] { MenuExchangeChannel::release(group, ExchangeProgram::helper); });
    EXPECT_TRUE(helperLinkWaitFor([&] { return !suppression.isEmpty(); }))
            << "the helper's launch did not ask whether it detects";
    // The item's state is what a person sees: asked again by a change of the exchange the helper's
    // start brings, the answer is still "hidden".
    EXPECT_FALSE(suppression.contains(false))
            << "the helper's launch showed the application's item: " << ::testing::PrintToString(suppression);
    // 34 s here and 1 s below make the 35 s. settle() and the clearing stand between them, so the
    // single value found afterwards comes from the timer and not from a notice still on its way.
    clock.advance(34);
    scheduler.advance(34);
    ASSERT_TRUE(settle());
    suppression.clear();
    helperRunning = false; // gone without a beat: the application's item comes back
    clock.advance(1);
    scheduler.advance(1);
    EXPECT_EQ(suppression, QList<bool>{false}) << "no second look 35 s after the launch";

    suppression.clear();
    monitoring.clear();
    // The signal is emitted by hand, as the test has no real change of focus. The helper is gone
    // without a beat, so reading again shows the application's item (false) and starts its own
    // detection (true).
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(suppression, QList<bool>{false});
    EXPECT_EQ(monitoring, QList<bool>{true}) << "coming to the front did not read the ownership again";
    monitoring.clear();
    // Leaving the front must not read the ownership: only the change to active does.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(monitoring.isEmpty());
}

TEST_F(MenuExchangeServiceTest, RecordingEpochSurvivesInterruptionsAndIdleClearsIt)
{
    auto service = makeService();
    // This is the start the helper's elapsed time is counted from. The interruption comes at 40 s
    // and the recording goes on at 50 s, yet the published start stays this one; set anew, the
    // time shown would jump back to zero.
    const QDateTime first = clock.now();
    service->publishRecordingState(MenuExchangeService::RecordingState::recording, false);
    clock.advance(40);
    service->publishRecordingState(MenuExchangeService::RecordingState::interrupted, false);
    EXPECT_EQ(service->exchange().recordingState(), MenuRecordingState::interrupted);
    EXPECT_EQ(service->exchange().recordingStartedAt(), first);
    clock.advance(10);
    // The second argument is published as the stealth state, which may change in mid-recording
    // without touching the start.
    service->publishRecordingState(MenuExchangeService::RecordingState::recording, true);
    EXPECT_EQ(service->exchange().recordingStartedAt(), first);
    EXPECT_TRUE(service->exchange().stealthModeActive());
    // A paused time is put in by hand, so that there is something for idle to clear. Left over,
    // its 7 s would be counted into the next recording.
    service->exchange().setRecordingPausedAccumulated(7);
    service->publishRecordingState(MenuExchangeService::RecordingState::idle, false);
    EXPECT_EQ(service->exchange().recordingState(), MenuRecordingState::idle);
    EXPECT_FALSE(service->exchange().recordingStartedAt().has_value());
    EXPECT_EQ(service->exchange().recordingPausedAccumulated(), 0);
    EXPECT_FALSE(service->recordingEpoch().has_value());
}

TEST_F(MenuExchangeServiceTest, StartPublishesOnceAndKeepsTheHelpersToggles)
{
    auto service = makeService();
    service->exchange().setDetectionEnabled(false); // written by the helper
    service->exchange().setQuitRequestedAt(clock.now());
    service->exchange().setPendingAdminAction(QStringLiteral("toastStack"));
    // The preference says on while the exchange, written by the helper, says off. start() must not
    // overwrite the exchange from the preference, or a person's choice in the helper's menu would
    // be lost at each start.
    preferences.setValue(QStringLiteral("meetings_meetingDetection"), true);
    // An entry is an id, a bar and a time in seconds. start() drops the one eight days old, keeps
    // the one a day old, and keeps "plain", which has no time to judge it by.
    Notifications::Defaults::setAutorecordingEventIds(
            {QStringLiteral("old|%1").arg(clock.now().addDays(-8).toSecsSinceEpoch()),
             QStringLiteral("fresh|%1").arg(clock.now().addDays(-1).toSecsSinceEpoch()), QStringLiteral("plain")});
    // Counted beforehand because other timers may be waiting already; only the difference belongs
    // to start(). The second start() must not add another.
    const std::size_t before = scheduler.pendingCount();
    service->start();
    service->start();
    EXPECT_EQ(scheduler.pendingCount(), before + 1) << "one alive timer";
    EXPECT_FALSE(service->exchange().detectionEnabled());
    // Dated now, the request would still be fresh to consumeQuitRequest(), so start() has to
    // remove it; an application just started would otherwise quit at once.
    EXPECT_FALSE(service->exchange().quitRequestedAt().has_value());
    EXPECT_FALSE(service->exchange().pendingAdminAction().has_value());
    EXPECT_EQ(service->exchange().mainAppAlive(), clock.now());
    EXPECT_EQ(service->exchange().mainAppURLScheme(), Bundle::urlScheme());
    EXPECT_EQ(service->exchange().autorecordingEventIds(),
              (QStringList{QStringLiteral("fresh|%1").arg(clock.now().addDays(-1).toSecsSinceEpoch()), QStringLiteral("plain")}));
    // The time of the last sign of life is written again after 30 s. Both clocks move: the
    // scheduler makes the timer fire, and the clock gives the new value it writes.
    clock.advance(30);
    scheduler.advance(30);
    EXPECT_EQ(service->exchange().mainAppAlive(), clock.now());
    service->stop();
    // stop() removes the sign of life instead of letting it grow old, so the helper need not wait
    // to see that the application has gone.
    EXPECT_FALSE(service->exchange().mainAppAlive().has_value());
}

TEST_F(MenuExchangeServiceTest, HelperSnoozeRequestsApplyToTheApplicationsConfiguration)
{
    auto service = makeService();
    using Notifications::Defaults::Autorecording;
    // dropFirst replaces a longer snooze with the shorter one; without it the longer one stays.
    for (const bool dropFirst : {true, false}) {
        SCOPED_TRACE(dropFirst);
        // Each pass starts from a snooze of 5 hours and gets a request for 2 hours. With dropFirst
        // the stored one is discarded first, leaving 2 hours; without it the later of the two
        // dates wins, which is 5 hours.
        Autorecording::store({true, clock.now().addSecs(5 * 3600)});
        service->exchange().requestHelperSnooze(clock.now().addSecs(2 * 3600));
        service->exchange().setHelperSnoozeDropFirst(dropFirst);
        service->checkSnoozeRequest();
        const QDateTime expected = dropFirst ? clock.now().addSecs(2 * 3600) : clock.now().addSecs(5 * 3600);
        EXPECT_EQ(Autorecording::stored().snoozeDate, expected);
        // The result goes to both places, the application's configuration and the exchange, which
        // must agree. The request is cleared, so the next check does not apply it again.
        EXPECT_EQ(service->exchange().autoRecordingSnoozeDate(), expected);
        EXPECT_FALSE(service->exchange().helperSnoozeRequest().has_value());
    }
    // The 5 hour snooze of the second pass is still stored here; this request removes its date
    // from the configuration and from the exchange.
    service->exchange().requestOpenHelperSnooze();
    service->checkSnoozeRequest();
    EXPECT_FALSE(Autorecording::stored().snoozeDate.has_value());
    EXPECT_FALSE(service->exchange().autoRecordingSnoozeDate().has_value());
}

TEST_F(MenuExchangeServiceTest, AutostartHandedOverUntilAcceptedOrEnded)
{
    auto service = makeService();
    MenuEventSnapshot event;
    event.id = QStringLiteral("ev1");
    // The event began a minute ago and ends in half an hour, so it is still worth starting.
    event.start = clock.now().addSecs(-60);
    event.end = clock.now().addSecs(1800);
    service->exchange().setPendingAutostart(event);
    QStringList offered;
    // The handler's answer decides: false keeps the event for the next drain, true clears it. Of
    // the three drains the first is declined, the second accepted and the third finds nothing,
    // which makes two offers.
    service->drainPendingAutostart([&](const QString &id) {
        offered.append(id);
        return false;
    });
    service->drainPendingAutostart([&](const QString &id) {
        offered.append(id);
        return true;
    });
    service->drainPendingAutostart([&](const QString &id) {
        offered.append(id);
        return true;
    });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("ev1"), QStringLiteral("ev1")}));
    service->exchange().setPendingAutostart(event);
    // The event would have ended 1800 s after the start of the test and the clock is now at 3600
    // s. It is cleared without being offered, so the count stays at two and an ended meeting is
    // never recorded.
    clock.advance(3600);
    service->drainPendingAutostart([&](const QString &id) {
        offered.append(id);
        return true;
    });
    EXPECT_EQ(offered.size(), 2);
    EXPECT_FALSE(service->exchange().pendingAutostartEventId().has_value());
}

TEST_F(MenuExchangeServiceTest, DetectionQuietNeverShortensAStoredRequest)
{
    auto service = makeService();
    // The later of the stored and the requested end wins: 30 s does not shorten the 600 s already
    // asked for, while 900 s extends them.
    service->exchange().setDetectionQuietRequestedUntil(clock.now().addSecs(600));
    service->requestDetectionQuiet(30);
    EXPECT_EQ(service->exchange().detectionQuietRequestedUntil(), clock.now().addSecs(600));
    service->requestDetectionQuiet(900);
    EXPECT_EQ(service->exchange().detectionQuietRequestedUntil(), clock.now().addSecs(900));
}

namespace {
QStringList exchangeSnapshotIds(const QList<MenuEventSnapshot> &snapshots)
{
    // Only the ids are compared, in the order of the list, so a test also notices events that
    // change places.
    QStringList ids;
    for (const MenuEventSnapshot &snapshot : snapshots)
        ids << snapshot.id;
    return ids;
}
} // namespace

// The helper's dismissals reach the calendar once, and the helper's list loses the event.
TEST_F(MenuExchangeServiceTest, HelperDismissedEventsAreDrainedOnceIntoTheCalendar)
{
    calendarSource->all = {calendarTestEvent(QStringLiteral("a"), clock.now().addSecs(600)),
                           calendarTestEvent(QStringLiteral("b"), clock.now().addSecs(1200)),
                           calendarTestEvent(QStringLiteral("c"), clock.now().addSecs(1800))};
    auto service = makeService();
    service->start();
    calendar.refreshEventsInBackground();
    // The load has to be through before anything is dismissed; otherwise the list at the end could
    // lack "b" merely because it had not been written yet.
    ASSERT_TRUE(helperLinkWaitFor([&] {
        return exchangeSnapshotIds(service->exchange().readEventsSnapshot()) == QStringList{"a", "b", "c"};
    }));
    int dismissals = 0;
    const NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
            CalendarService::didDismissEventNotification, nullptr, nullptr, [&](const Notification &) { ++dismissals; });
    service->exchange().markHelperDismissed(QStringLiteral("b"));
    // This id belongs to no loaded event. It is dismissed all the same and counts as the second of
    // the two notifications, so an event that loads later is already known as dismissed.
    service->exchange().markHelperDismissed(QStringLiteral("gone-already"));
    service->drainHelperDismissedEvents();
    // The first drain empties the helper's marks, so this one dismisses nothing and the count
    // stays at 2.
    service->drainHelperDismissedEvents();
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(calendar.dismissedEventIds(), (QSet<QString>{"b", "gone-already"}));
    EXPECT_TRUE(helperLinkWaitFor([&] {
        return exchangeSnapshotIds(service->exchange().readEventsSnapshot()) == QStringList{"a", "c"};
    }));
}

// Which loaded events the helper is told of, by the range setting, with the fake clock: the list
// always covers the next 48 hours; declined, dismissed and hidden-calendar events stay out. A
// change of the calendar settings rewrites the list from the events already loaded.
TEST_F(MenuExchangeServiceTest, EventSnapshotsFollowTheCalendarsLoadsAndSettings)
{
    const QDateTime now = clock.now();
    // The longer range is tried with events placed by local calendar days, so their starts are
    // counted from local midnight and not from the present time.
    const QDateTime startOfToday(now.toLocalTime().date(), QTime(0, 0));
    const auto at = [](const QString &id, const QDateTime &start, int minutes = 30) {
        return calendarTestEvent(id, start, minutes);
    };
    HelperCalendarEvent declined = at(QStringLiteral("declined"), now.addSecs(3600));
    declined.isInviteDeclined = true;
    HelperCalendarEvent hidden = at(QStringLiteral("hidden"), now.addSecs(3600));
    hidden.calendarId = QStringLiteral("cal-hidden");
    HelperCalendarEvent disabled = at(QStringLiteral("disabled"), now.addSecs(3600));
    disabled.calendarId = QStringLiteral("cal-off");
    HelperCalendarEvent shown = at(QStringLiteral("own-calendar"), now.addSecs(5400));
    shown.calendarId = QStringLiteral("cal-work");
    // An event lasts 30 minutes unless told otherwise: "ended" began 31 minutes ago and was over a
    // minute ago, while "running" began an hour ago and lasts two. 40 hours lies within the 48, 50
    // hours does not. Day 14 is inside the two weeks and day 20 outside every range tried here.
    calendarSource->all = {at(QStringLiteral("ended"), now.addSecs(-31 * 60)),
                           at(QStringLiteral("running"), now.addSecs(-3600), 120),
                           declined,
                           hidden,
                           disabled,
                           at(QStringLiteral("dismissed"), now.addSecs(4000)),
                           shown,
                           at(QStringLiteral("in40h"), now.addSecs(40 * 3600)),
                           at(QStringLiteral("in50h"), now.addSecs(50 * 3600)),
                           at(QStringLiteral("day14"), startOfToday.addDays(14).addSecs(10 * 3600)),
                           at(QStringLiteral("day20"), startOfToday.addDays(20).addSecs(10 * 3600))};
    // Three settings each keep out one event: a hidden calendar, a switched-off calendar and a
    // single dismissed id. The declined event is kept out by its own flag.
    preferences.setValue(QStringLiteral("calendar_hiddenCalendarIds"), QVariantList{QStringLiteral("cal-hidden")});
    preferences.setValue(QStringLiteral("calendar_disabledCalendars"), QVariantList{QStringLiteral("cal-off")});
    preferences.setValue(QStringLiteral("calendar_dismissedEventIds"), QVariantList{QStringLiteral("dismissed")});
    const QStringList always{"running", "own-calendar", "in40h"};

    struct Case
    {
        const char *range;
        QStringList more;
    };
    // "today" and "two" add nothing to the 48 hours, and "twoWeeks" adds "in50h" and "day14". An
    // unknown range gives the basic list instead of an empty one.
    const Case cases[] = {
            {"today", {}},
            {"two", {}},
            {"twoWeeks", {"in50h", "day14"}},
            {"no-such-range", {}},
    };
    auto service = makeService();
    bool loaded = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        preferences.setValue(QStringLiteral("calendar_calendarEventRangeTimeInterval"), QString::fromLatin1(c.range));
        // Only the first row starts the service and loads events. The later rows change the
        // setting and post its notice, so a list that changes then was made from the events
        // already there.
        if (!loaded) {
            service->start();
            calendar.refreshEventsInBackground();
            loaded = true;
        } else {
            NotificationCenter::defaultCenter().post(QStringLiteral("calendarPreferencesChanged"));
        }
        const QStringList expected = always + c.more;
        // The range is awaited together with the list because "today" and "two" give the same ids:
        // the list alone would match before the second row had been handled at all.
        EXPECT_TRUE(helperLinkWaitFor([&] {
            return exchangeSnapshotIds(service->exchange().readEventsSnapshot()) == expected
                   && service->exchange().calendarEventRange() == QString::fromLatin1(c.range);
        })) << exchangeSnapshotIds(service->exchange().readEventsSnapshot()).join(u',').toStdString();
    }
}

// Bits at start come from the settings and today's events; a load publishes them from its events.
TEST_F(MenuExchangeServiceTest, CalendarBitsFollowTheSettingsAndTheLoadedEvents)
{
    preferences.setValue(QStringLiteral("calendar_calendarEventRootPopTimeInterval"), QStringLiteral("always"));
    preferences.setValue(QStringLiteral("calendar_calendarStatusItemAlwaysShown"), true);
    auto service = makeService();
    service->start();
    // The setting "always" is published as -1, a value that cannot be mistaken for a number of
    // minutes.
    EXPECT_EQ(service->exchange().calendarTitleLeadMinutes(), -1);
    EXPECT_TRUE(service->exchange().calendarAlwaysShown());
    EXPECT_FALSE(service->exchange().hadEventsToday());

    // It began an hour ago and lasts 24 hours, so it is under way now; only its all-day flag keeps
    // it from counting.
    HelperCalendarEvent allDay = calendarTestEvent(QStringLiteral("holiday"), clock.now().addSecs(-3600), 24 * 60);
    allDay.isAllDay = true;
    calendarSource->all = {allDay};
    calendar.refreshEventsInBackground();
    // The all-day event does go into the helper's list. Waiting for it there shows that the load
    // was handled before the flag is found still unset.
    ASSERT_TRUE(helperLinkWaitFor([&] { return service->exchange().readEventsSnapshot().size() == 1; }));
    EXPECT_FALSE(service->exchange().hadEventsToday()) << "an all-day event does not count";

    calendarSource->all.append(calendarTestEvent(QStringLiteral("standup"), clock.now().addSecs(600)));
    calendar.refreshEventsInBackground();
    EXPECT_TRUE(helperLinkWaitFor([&] { return service->exchange().hadEventsToday(); }));
}

// A load that brings the same events again writes nothing and tells the helper nothing.
TEST_F(MenuExchangeServiceTest, ReloadingTheSameEventsWritesTheListOnce)
{
    calendarSource->all = {calendarTestEvent(QStringLiteral("standup"), clock.now().addSecs(600))};
    auto service = makeService();
    int posts = 0;
    MenuExchangeObservation observation
            = service->channel().observe(MenuExchangeNotification::snapshotUpdated, [&] { ++posts; });
    // This counts how often the calendar itself publishes its list, apart from what the service
    // posts, and so shows which of the two holds back an unchanged load.
    int stores = 0;
    const AnyCancellable token = calendar.eventsOfNextMonth().observe(
            ObserverNotification::change, [&](const CalendarService::EventList &, const CalendarService::EventList &) { ++stores; });
    service->start();
    calendar.refreshEventsInBackground();
    ASSERT_TRUE(helperLinkWaitFor([&] { return posts == 1; }));
    calendar.refreshEventsInBackground();
    // Today's and the month's sync; an unchanged list is not published again.
    ASSERT_TRUE(helperLinkWaitFor([&] { return calendarSource->loads == 4; }));
    EXPECT_EQ(stores, 1);
    calendarSource->all.append(calendarTestEvent(QStringLiteral("review"), clock.now().addSecs(3600)));
    calendar.refreshEventsInBackground();
    ASSERT_TRUE(helperLinkWaitFor([&] { return service->exchange().readEventsSnapshot().size() == 2; }));
    ASSERT_TRUE(helperLinkWaitFor([&] { return posts >= 2; }));
    // Had the unchanged load been announced, its notice would have come before the one for
    // "review" and the total would be 3.
    EXPECT_EQ(posts, 2) << "the unchanged second load was written as well";
}

TEST_F(MenuExchangeServiceTest, WatchdogDecisionsByOwnershipProcessWakeAndHeartbeatAge)
{
    struct Case
    {
        const char *name;
        bool owns;
        bool running;
        std::optional<double> wakeAgo;
        std::optional<double> heartbeatAge;
        bool handsOver;
    };
    // A helper that is gone is handed over even with a beat only 30 s old. For a running one the
    // age decides: 120 s is still accepted and 121 s is not. A missing beat or one dated an hour
    // ahead counts as stale, since such a date would otherwise keep a stuck helper for an hour.
    const Case cases[] = {
            {"helper does not detect", false, false, std::nullopt, std::nullopt, false},
            {"process gone", true, false, std::nullopt, 30, true},
            {"woke 30 s ago, beat 10 min old", true, true, 30, 600, false},
            {"beat exactly 120 s old", true, true, std::nullopt, 120, false},
            {"beat 121 s old", true, true, std::nullopt, 121, true},
            {"no beat at all", true, true, std::nullopt, std::nullopt, true},
            {"beat an hour in the future", true, true, std::nullopt, -3600, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        relaunches.clear();
        // Each row gets a new service, as the service remembers the last wake and would carry its
        // pause into the following rows.
        auto service = makeService();
        service->exchange().setHelperOwnsDetection(c.owns);
        helperRunning = c.running;
        service->exchange().setHelperHeartbeat(
                c.heartbeatAge ? std::optional<QDateTime>(clock.now().addMSecs(qint64(-*c.heartbeatAge * 1000))) : std::nullopt);
        if (c.wakeAgo) {
            service->noteSystemWake();
            clock.advance(*c.wakeAgo);
            // The beat is written again after the clock has moved; the one set above would now be
            // 630 s old instead of the 600 s the row states.
            service->exchange().setHelperHeartbeat(
                    c.heartbeatAge ? std::optional<QDateTime>(clock.now().addMSecs(qint64(-*c.heartbeatAge * 1000))) : std::nullopt);
        }
        service->exchange().synchronize(); // no earlier case's newer beat left in the suite's file
        service->relaunchHelperIfStale();
        // The service only decides and hands over; the fixture records the hand-over, and no
        // helper is started or ended here.
        EXPECT_EQ(relaunches.size(), c.handsOver ? 1 : 0);
    }
}

TEST_F(MenuExchangeServiceTest, ASystemWakeHoldsTheWatchdogOffForNinetySeconds)
{
    auto service = makeService();
    service->exchange().setHelperOwnsDetection(true);
    // With the helper running, only the age of its beat can bring in the watchdog.
    helperRunning = true;
    service->start();
    // The beat is set anew relative to the clock before each look, so its age is 600 s both times
    // and only the time since the wake differs.
    const auto beatTenMinutesAgo = [&] {
        service->exchange().setHelperHeartbeat(clock.now().addSecs(-600));
        service->exchange().synchronize();
    };
    const std::size_t before = scheduler.pendingCount();
    NotificationCenter::workspaceCenter().post(WorkspaceNotification::didWake);
    EXPECT_EQ(scheduler.pendingCount(), before + 1) << "the ownership is read again after the wake";

    relaunches.clear();
    clock.advance(30);
    beatTenMinutesAgo();
    service->relaunchHelperIfStale();
    EXPECT_TRUE(relaunches.empty());
    // 30 s and 61 s make 91 s since the wake, just past the pause, and the same old beat now
    // counts.
    clock.advance(61);
    beatTenMinutesAgo();
    service->relaunchHelperIfStale();
    EXPECT_EQ(relaunches.size(), 1u);
    service->stop();
}

TEST_F(MenuExchangeServiceTest, AudioTapPermissionIsPublishedOnlyWhenItChanges)
{
    auto service = makeService();
    // The state comes from two preferences. With neither set it is undetermined; once a first
    // attempt was made without permission it is denied; with the permission set it is granted,
    // whatever the first one says.
    service->publishAudioTapPermission();
    EXPECT_EQ(service->exchange().audioTapPermission(), MenuPermissionState::undetermined);
    preferences.setValue(QStringLiteral("recordings_systemAudioPermissionFirstAttemptOccurred"), true);
    service->publishAudioTapPermission();
    EXPECT_EQ(service->exchange().audioTapPermission(), MenuPermissionState::denied);
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), true);
    service->publishAudioTapPermission();
    EXPECT_EQ(service->exchange().audioTapPermission(), MenuPermissionState::granted);
}

TEST_F(MenuExchangeServiceTest, TheSameEventListReachesTheFileAndTheHelperOnce)
{
    auto service = makeService();
    int posts = 0;
    MenuExchangeObservation observation
            = service->channel().observe(MenuExchangeNotification::snapshotUpdated, [&] { ++posts; });
    MenuEventSnapshot event;
    event.id = QStringLiteral("e");
    event.title = QStringLiteral("Standup");
    event.start = clock.now().addSecs(600);
    event.end = clock.now().addSecs(1200);
    service->writeEventSnapshots({event});
    // The same list a second time must neither rewrite the file nor post a notice. A changed title
    // alone, with the same id and times, is a new list.
    service->writeEventSnapshots({event});
    ASSERT_TRUE(helperLinkWaitFor([&] { return posts >= 1; }));
    EXPECT_EQ(service->exchange().readEventsSnapshot(), QList<MenuEventSnapshot>{event});
    event.title = QStringLiteral("Standup (moved)");
    service->writeEventSnapshots({event});
    ASSERT_TRUE(helperLinkWaitFor([&] { return posts >= 2; }));
    // The extra time lets a notice that should not exist arrive. Without it the count of 2 could
    // be read while a third was still on its way.
    spinFor(100);
    EXPECT_EQ(posts, 2);
}

namespace {
// It keeps each tracked event with its properties, in order, so a test can read what was sent;
// logins, identities and resets are ignored.
class ExchangeRelayTool final : public AnalyticsTool
{
public:
    QList<std::pair<QString, QVariantMap>> events;
    void trackLogin(const QString &) override {}
    void identify(const QString &, const QMap<QString, QString> &) override {}
    void track(const QString &event, const QVariantMap &properties) override { events.append({event, properties}); }
    void reset() override {}
};
// This looks for the value under whatever property name it was sent. The whole text must match, so
// "source=menu_helper" is not found in "source=menu_helper/kind=event".
bool exchangeRelayHas(const QVariantMap &properties, const QString &value)
{
    for (const QVariant &v : properties) {
        if (v.toString() == value)
            return true;
    }
    return false;
}
} // namespace

TEST_F(MenuExchangeServiceTest, HelperRemindersAreRelayedOncePerRecord)
{
    auto tool = std::make_shared<ExchangeRelayTool>();
    // The tracker is shared by the whole process, so the test puts in its own and takes it out
    // again at the end.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    auto service = makeService();
    // With no record in the exchange the reminder is still reported, only without kind or
    // application. This makes the first event.
    service->relayHelperReminderShown();
    ASSERT_EQ(tool->events.size(), 1);
    EXPECT_TRUE(exchangeRelayHas(tool->events[0].second, QStringLiteral("source=menu_helper")));
    MenuHelperReminderRecord record;
    record.detectedAppKey = QStringLiteral("zoom");
    record.kind = MenuHelperReminderRecord::Kind::event;
    record.shownAt = clock.now();
    service->exchange().setLastHelperReminder(record);
    service->relayHelperReminderShown();
    // The record has been relayed already, so the repeated call sends nothing and the total is 2.
    service->relayHelperReminderShown();
    ASSERT_EQ(tool->events.size(), 2);
    EXPECT_EQ(tool->events[1].first, QStringLiteral("app_reminder"));
    EXPECT_TRUE(exchangeRelayHas(tool->events[1].second, QStringLiteral("source=menu_helper/kind=event")));
    EXPECT_TRUE(exchangeRelayHas(tool->events[1].second, QStringLiteral("zoom")));

    // A record without an outcome means that the card is still undecided; relaying it sends
    // nothing.
    service->exchange().setLastHelperReminderOutcome(record); // no outcome yet
    service->relayHelperReminderOutcome();
    EXPECT_EQ(tool->events.size(), 2);
    service->exchange().setLastHelperReminderOutcome(record.withOutcome(MenuHelperReminderRecord::Outcome::snoozed2h));
    service->relayHelperReminderOutcome();
    service->relayHelperReminderOutcome();
    // A later date makes this another reminder, so its outcome is sent as well: two reminders, one
    // snooze and one close make four events.
    record.shownAt = clock.now().addSecs(60);
    service->exchange().setLastHelperReminderOutcome(record.withOutcome(MenuHelperReminderRecord::Outcome::closed));
    service->relayHelperReminderOutcome();
    ASSERT_EQ(tool->events.size(), 4);
    EXPECT_TRUE(exchangeRelayHas(tool->events[2].second, QStringLiteral("Snooze Reminder")));
    EXPECT_TRUE(exchangeRelayHas(tool->events[2].second, QStringLiteral("snooze_2h")));
    EXPECT_TRUE(exchangeRelayHas(tool->events[3].second, QStringLiteral("Close Reminder")));
    AnalyticsTracker::setShared(nullptr);
}

namespace {
// The helper's menu entry with that label key, searched through the submenus.
const HelperMenuEntry *helperMenuEntry(const std::vector<HelperMenuEntry> &entries, const QString &key)
{
    for (const HelperMenuEntry &entry : entries) {
        // An entry may carry its label on its item or, as a submenu does, on itself, so both are
        // compared before its children are searched. The pointer returned points into the given
        // entries and is valid only as long as they are.
        if ((entry.item && entry.item->label.key == key) || entry.label.key == key)
            return &entry;
        if (const HelperMenuEntry *inside = helperMenuEntry(entry.entries, key))
            return inside;
    }
    return nullptr;
}

// What the helper makes of the exchange: its own view of the group's files and keys, and its menu.
std::vector<HelperMenuEntry> helperMenu(const QString &group, const QDateTime &now)
{
    // A separate exchange object reads the group from outside, so the menu shows what was really
    // stored and not what the service holds in memory.
    const AppGroupExchange helper(group);
    MenuStateSnapshot snapshot;
    snapshot.readExchange(helper, now, true);
    snapshot.isAuthorized = true;
    return HelperMenuModel::entries(snapshot);
}
} // namespace

// The remote client settings reach the helper the way a running application hands them over: the
// detection configuration as the container file the helper's detection reads (and its "Meeting
// Detection" toggle follows), the newer version as the two keys its "Update to … now" row reads.
TEST_F(MenuExchangeServiceTest, TheRemoteDetectionConfigurationAndANewerVersionReachTheHelper)
{
    // Being newer is judged against this version: 99.0.0 is an update for 2.5.1, while 2.5.1
    // itself is not.
    Bundle::setMainForTesting(Bundle(QStringLiteral("murvane.ai.macos"),
                                     {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.5.1")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("412")}}));
    FeatureFlags::Testing::resetBuildFlags();
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scopedProvider{provider};
    // Bundle, client settings and build flags are shared by the whole process. The guard puts them
    // back even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] {
        ClientSettings::Testing::reset();
        Bundle::setMainForTesting(std::nullopt);
        FeatureFlags::Testing::resetBuildFlags();
    });
    // Only the tracking duration varies, so detection(5) and detection(20) are two configurations
    // that differ in nothing else.
    const auto detection = [](int trackingDuration) {
        const QJsonObject timings{{QStringLiteral("tracking_cooldown"), 30},
                                  {QStringLiteral("tracking_duration"), trackingDuration},
                                  {QStringLiteral("reminder_cooldown"), 15}};
        return QJsonObject{
                {QStringLiteral("any"),
                 QJsonObject{{QStringLiteral("global"), timings},
                             {QStringLiteral("applications"), QJsonObject{{QStringLiteral("zoom"), timings}}}}}};
    };
    // The payloads are in place before the notice goes out, as whoever hears it may read them at
    // once. No configuration means that its payload is removed, not that an empty one is sent.
    const auto deliver = [&](const std::optional<QJsonObject> &config, const QString &latest) {
        if (config)
            provider.setPayload(rawValue(ClientSettings::Setting::app_meeting_detection), *config);
        else
            provider.removePayload(rawValue(ClientSettings::Setting::app_meeting_detection));
        provider.setPayload(rawValue(ClientSettings::Setting::app_latest_version),
                            QJsonObject{{QStringLiteral("any"), latest}});
        ClientSettings::Testing::reset();
        NotificationCenter::defaultCenter().post(ClientSettings::didChangeNotification);
    };
    // This is delivered before the service exists, so start() has to publish settings that are
    // already there and cannot rely on hearing of a change.
    deliver(detection(5), QStringLiteral("99.0.0"));

    // The settings come from the client settings themselves, not from a hook.
    auto service = makeService();
    int snapshots = 0;
    int bits = 0;
    MenuExchangeObservation snapshotObservation
            = service->channel().observe(MenuExchangeNotification::snapshotUpdated, [&] { ++snapshots; });
    MenuExchangeObservation bitsObservation
            = service->channel().observe(MenuExchangeNotification::bitsUpdated, [&] { ++bits; });
    service->start();

    const AppGroupExchange helper(group);
    std::optional<MenuDetectionConfigSnapshot> stored = helper.readDetectionConfig();
    ASSERT_TRUE(stored) << "the helper finds no detection configuration";
    EXPECT_EQ(QJsonDocument::fromJson(stored->payload).object(), detection(5));
    EXPECT_EQ(stored->fetchedAt, clock.now());
    EXPECT_TRUE(helper.updateNeeded());
    EXPECT_EQ(helper.updateVersion(), QStringLiteral("99.0.0"));
    std::vector<HelperMenuEntry> menu = helperMenu(group, clock.now());
    EXPECT_TRUE(helperMenuEntry(menu, QStringLiteral("menubar.recording.autodetection")));
    const HelperMenuEntry *update = helperMenuEntry(menu, QStringLiteral("menubar.update.message"));
    ASSERT_TRUE(update) << "the helper's menu offers no update";
    EXPECT_EQ(update->item->label.argument, QStringLiteral("99.0.0"));
    ASSERT_TRUE(helperLinkWaitFor([&] { return snapshots >= 1; }));

    // The same settings again: nothing is rewritten, the helper is not woken for the file.
    clock.advance(60);
    deliver(detection(5), QStringLiteral("99.0.0"));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // notice time to arrive.
    spinFor(200);
    EXPECT_EQ(snapshots, 1);
    // The clock has moved by 60 s and the stored time has not, which proves that the file was left
    // alone and not written again with equal contents.
    EXPECT_EQ(helper.readDetectionConfig()->fetchedAt, clock.now().addSecs(-60));

    // A changed configuration is rewritten and announced; one that is withdrawn goes from the
    // container, and the helper's toggle with it. A version no newer than this one is no update.
    deliver(detection(20), QStringLiteral("99.0.0"));
    ASSERT_TRUE(helperLinkWaitFor([&] { return snapshots >= 2; }));
    stored = helper.readDetectionConfig();
    ASSERT_TRUE(stored);
    EXPECT_EQ(QJsonDocument::fromJson(stored->payload).object(), detection(20));
    // The two parts are announced separately: the configuration by "snapshotUpdated", the update
    // keys by "bitsUpdated". The wait below needs one new notice of each before anything is read.
    const int bitsBefore = bits;
    deliver(std::nullopt, QStringLiteral("2.5.1"));
    ASSERT_TRUE(helperLinkWaitFor([&] { return snapshots >= 3 && bits > bitsBefore; }));
    EXPECT_FALSE(helper.readDetectionConfig());
    EXPECT_FALSE(helper.updateNeeded());
    EXPECT_FALSE(helper.updateVersion());
    // The menu is built anew from the exchange. The assignment replaces the old entries, so the
    // pointer held in update must not be used after it.
    menu = helperMenu(group, clock.now());
    EXPECT_FALSE(helperMenuEntry(menu, QStringLiteral("menubar.recording.autodetection")));
    EXPECT_FALSE(helperMenuEntry(menu, QStringLiteral("menubar.update.message")));
    service->stop();
}

// The main window's record control as the helper's reminder card reads it from the exchange: its
// place on the screen once the service runs, again after the window moved, and nothing while a
// person cannot see it or once it is gone.
TEST_F(MenuExchangeServiceTest, TheRecordControlsPlaceIsPublishedWhileAPersonCanSeeIt)
{
    auto service = makeService();
    MenuExchangeService::setShared(service.get());
    // The panel remembers the widget for the whole process, so it is told to forget it however the
    // test ends.
    const auto forget = qScopeGuard([] { Copilot::ReminderPanel::keepClearOf(nullptr); });
    AppGroupExchange reader(group);
    QWidget window;
    window.setGeometry(100, 80, 600, 400);
    auto *control = new QPushButton(QStringLiteral("Record"), &window);
    control->setGeometry(480, 10, 96, 32);
    window.show();
    // show() returns before the window system has put the window up, and until then neither its
    // place nor its visibility can be relied on.
    ASSERT_TRUE(helperLinkWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    // As the main window gives its toolbar's button to the reminders.
    Copilot::ReminderPanel::keepClearOf(control);
    EXPECT_FALSE(reader.mainRecordControlFrame()) << "nothing is published before the service runs";

    service->start();
    // The place is worked out anew at each call, so the waits below compare with where the control
    // is now, even if the window manager put the window somewhere else than asked.
    const auto onScreen = [&] {
        return WindowAdditions::toDevicePixels(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    };
    // start() publishes the frame before it returns, hence no wait here; later moves and hiding
    // are followed by events and have to be waited for.
    ASSERT_EQ(reader.mainRecordControlFrame(), onScreen());
    EXPECT_EQ(reader.mainRecordControlFrame()->size(), control->size());

    window.move(300, 200);
    EXPECT_TRUE(helperLinkWaitFor([&] { return reader.mainRecordControlFrame() == onScreen(); }))
            << "the window moved";
    window.hide();
    EXPECT_TRUE(helperLinkWaitFor([&] { return !reader.mainRecordControlFrame(); })) << "the window hid";
    window.show();
    EXPECT_TRUE(helperLinkWaitFor([&] { return reader.mainRecordControlFrame() == onScreen(); }))
            << "the window came back";
    // The control is deleted without telling the panel, so the service has to notice by itself
    // that the widget is gone and withdraw its frame.
    delete control;
    EXPECT_TRUE(helperLinkWaitFor([&] { return !reader.mainRecordControlFrame(); })) << "the control is gone";

    auto *again = new QPushButton(QStringLiteral("Record"), &window);
    again->setGeometry(480, 10, 96, 32);
    again->show();
    // With the service running, giving it a new control publishes the frame at once, as the check
    // without a wait shows.
    Copilot::ReminderPanel::keepClearOf(again);
    ASSERT_TRUE(reader.mainRecordControlFrame());
    service->stop();
    EXPECT_FALSE(reader.mainRecordControlFrame()) << "an application that stops leaves no frame behind";
}

// The helper's reminder card as the main window reads it: the frame the helper wrote, once it said
// "bitsUpdated", while the helper runs; none once withdrawn, once the helper has ended (it may leave
// its last frame behind), or once the service stops.
TEST_F(MenuExchangeServiceTest, TheHelpersCardIsReadWhileTheHelperRunsAndShowsIt)
{
    auto service = makeService();
    int changes = 0;
    QObject::connect(service.get(), &MenuExchangeService::helperCardFrameChanged, [&] { ++changes; });
    service->start();
    EXPECT_FALSE(service->helperCardFrame());
    AppGroupExchange helper(group);
    const MenuExchangeChannel channel(group);
    const QRect card(400, 60, 356, 80);
    // The helper has to count as running before its frame is announced, as the frame of a helper
    // that is not running is ignored.
    helperRunning = true;
    // The frame is stored in device pixels and comes back in the window system's own units, so the
    // value read must equal the rectangle before conversion. It is written before the notice,
    // which tells the service to read it.
    helper.setReminderCardFrame(WindowAdditions::toDevicePixels(card));
    channel.post(MenuExchangeNotification::bitsUpdated);
    ASSERT_TRUE(helperLinkWaitFor([&] { return service->helperCardFrame() == card; }));
    // The signal comes once for each real change, so the card appearing makes 1 and its going
    // makes 2.
    EXPECT_EQ(changes, 1);

    helper.setReminderCardFrame(std::nullopt);
    channel.post(MenuExchangeNotification::bitsUpdated);
    ASSERT_TRUE(helperLinkWaitFor([&] { return !service->helperCardFrame(); })) << "the card went";
    EXPECT_EQ(changes, 2);

    helper.setReminderCardFrame(WindowAdditions::toDevicePixels(card));
    channel.post(MenuExchangeNotification::bitsUpdated);
    ASSERT_TRUE(helperLinkWaitFor([&] { return service->helperCardFrame() == card; }));
    // The helper ends with its card shown and says nothing more: the frame it left is no card.
    helperRunning = false;
    // No notice is posted here: the service has to find out by itself that the helper has ended,
    // and the wait gives it the time.
    EXPECT_TRUE(helperLinkWaitFor([&] { return !service->helperCardFrame(); })) << "a helper that ended keeps its card";

    helperRunning = true;
    // The frame was never removed from the exchange, so a notice is enough to bring the card back
    // once the helper runs again.
    channel.post(MenuExchangeNotification::bitsUpdated);
    ASSERT_TRUE(helperLinkWaitFor([&] { return service->helperCardFrame() == card; }));
    service->stop();
    EXPECT_FALSE(service->helperCardFrame()) << "a stopped link still gives room to a card";
}

// Once the link runs, a changed per-event override and the trimmed list of used-up automatic
// starts reach the helper's exchange at once, and the helper is told of them.
TEST_F(MenuExchangeServiceTest, OverridesAndUsedUpStartsReachTheHelperAnnounced)
{
    auto service = makeService();
    service->start();
    int bits = 0;
    MenuExchangeObservation bitsObservation = service->channel().observe(MenuExchangeNotification::bitsUpdated, [&] { ++bits; });
    const AppGroupExchange helper(group);

    Notifications::Defaults::storeAutoRecordOverrides({{QStringLiteral("series-1"), false}, {QStringLiteral("ev-2"), true}});
    // The value is read without a wait because it is stored within the call; only the notice to
    // the helper travels over the bus.
    EXPECT_EQ(helper.autoRecordOverrides(),
              (QMap<QString, bool>{{QStringLiteral("series-1"), false}, {QStringLiteral("ev-2"), true}}));
    ASSERT_TRUE(helperLinkWaitFor([&] { return bits >= 1; })) << "the helper is not told";

    // The count so far is kept, so the wait below needs a further notice and is not met by one
    // that has already come.
    const int before = bits;
    Notifications::Defaults::setAutorecordingEventIds({QStringLiteral("ev-2|1767225600")});
    Notifications::Defaults::trimAutorecordingEventIds();
    EXPECT_EQ(helper.autorecordingEventIds(), QStringList{QStringLiteral("ev-2|1767225600")});
    ASSERT_TRUE(helperLinkWaitFor([&] { return bits > before; }));
}
