// What recording control tells the desktop, shown by a real notification server (dunst) on the
// test's bus: the silent-audio warning from the session's callbacks, taken back when the sound
// returns and replaced by the notice of the automatic stop; and the admin menu's test notification,
// the meeting's own when one is under way.
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Main/AdminActions.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/StatusItem/StatusItemMenu.h"

#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/NotificationServer.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>

using namespace murvane;
using namespace murvane::test;

namespace {

class X11RecordingNotifications : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs an X server for the notification server (run by the MurvaneApp.X11 test entry)";
        // Started only here: without an X server dunst ends at once, and the wait for it would last.
        notices = std::make_unique<NotificationServer>();
        ASSERT_TRUE(notices->isRunning()) << qPrintable(notices->output());
        Notifications::Service::Environment environment;
        environment.notifications = [this]() -> DesktopNotifications & { return desktop; };
        environment.openLink = [](const QUrl &) {};
        environment.todayEvents = [this] { return std::optional(today); };
        environment.isDismissed = [](const HelperCalendarEvent &) { return false; };
        environment.helperOwnsDetection = [] { return false; };
        environment.isRecordingInProgress = [] { return false; };
        environment.isLaptopUnlocked = [] { return true; };
        environment.isMachineInUse = [] { return true; };
        environment.isDailyReminderCapReached = [] { return false; };
        environment.recordReminderShown = [] {};
        service = std::make_unique<Notifications::Service>(environment);
        Notifications::Service::setShared(service.get());
    }

    void TearDown() override { Notifications::Service::setShared(nullptr); }

    QString newestClosedSummary()
    {
        const QList<QJsonObject> closed = notices->history();
        return closed.isEmpty() ? QString() : closed.first().value(QStringLiteral("summary")).toString();
    }

    std::unique_ptr<NotificationServer> notices;
    ManualScheduler scheduler;
    ScopedScheduler scopedScheduler{scheduler};
    DBusDesktopNotifications desktop;
    QList<HelperCalendarEvent> today;
    std::unique_ptr<Notifications::Service> service;
};

} // namespace

TEST_F(X11RecordingNotifications, SilenceWarnsOnTheDesktopAndItsAutomaticStopReplacesTheWarning)
{
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create({.model = model.get()});
    RecordingSession::Options options;
    options.uploader = std::make_shared<QuietRecordingUploader>();
    options.delegate = controller;
    const std::shared_ptr<RecordingSession> session = RecordingSession::create(std::move(options));
    const auto cancel = qScopeGuard([&] { session->cancel(); });
    const QString warning = localized(QStringLiteral("recording.silent_audio.warning.title"));
    const QString stopped = localized(QStringLiteral("recording.silent_audio.stopped.title"));

    // Two minutes of silence: the warning is on the desktop and in the window.
    controller->sessionDidDetectSilentAudio(*session);
    ASSERT_TRUE(waitUntil([&] { return notices->displayed() == 1; }, 10000));
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.last().title, warning);
    // The sound came back: the warning goes.
    controller->sessionDidRecoverFromSilentAudio(*session);
    ASSERT_TRUE(waitUntil([&] { return notices->displayed() == 0; }, 10000));
    EXPECT_EQ(newestClosedSummary(), warning);

    // Silent again, then long enough for the session to stop itself: one notice replaces the
    // warning, and the window says it too.
    controller->sessionDidDetectSilentAudio(*session);
    ASSERT_TRUE(waitUntil([&] { return notices->displayed() == 1; }, 10000));
    controller->sessionDidFailWithError(*session, RecordingSessionError::silentAudioAutoStop());
    ASSERT_TRUE(waitUntil([&] { return newestClosedSummary() == warning && notices->history().size() == 2; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return notices->displayed() == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return toasts->toasts.size() == 3; }));
    EXPECT_EQ(toasts->toasts.last().title, stopped);
    ASSERT_TRUE(notices->closeTop());
    ASSERT_TRUE(waitUntil([&] { return newestClosedSummary() == stopped; }, 10000));
}

TEST_F(X11RecordingNotifications, TheAdminMenusTestNotificationIsTheCurrentMeetingsOwn)
{
    QMenu menu;
    // The rows go where the program sends them (the helper link's hook): the admin actions.
    StatusMenuHandlers handlers;
    handlers.adminRow = [](const QString &title) { (void)AdminActions::runStatusItemRow(title); };
    StatusItemMenu::addAdminMenu(menu, handlers);
    QAction *trigger = nullptr;
    for (QAction *action : menu.findChildren<QAction *>()) {
        if (action->text() == QLatin1String("Trigger native"))
            trigger = action;
    }
    ASSERT_NE(trigger, nullptr) << "the admin menu has no \"Trigger native\"";
    EXPECT_EQ(trigger->text(), QStringLiteral("Trigger native"));

    // Without a meeting: the plain test notification, a second after it is asked for.
    trigger->trigger();
    recordingsDrainEvents();
    scheduler.advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return notices->displayed() == 1; }, 10000));
    ASSERT_TRUE(notices->closeTop());
    ASSERT_TRUE(waitUntil([&] { return newestClosedSummary() == QStringLiteral("Test Notification"); }, 10000));

    // A meeting under way with its link: its notification asks to record it.
    HelperCalendarEvent meeting;
    meeting.eventIdentifier = QStringLiteral("event-now");
    meeting.title = QStringLiteral("Design review");
    meeting.start = QDateTime::currentDateTimeUtc().addSecs(-120);
    meeting.end = meeting.start.addSecs(1800);
    meeting.url = QUrl(QStringLiteral("https://zoom.us/j/123"));
    today = {meeting};
    trigger->trigger();
    recordingsDrainEvents();
    scheduler.advance(3.0);
    ASSERT_TRUE(waitUntil([&] { return notices->displayed() == 1; }, 10000));
    ASSERT_TRUE(notices->closeTop());
    ASSERT_TRUE(waitUntil(
            [&] { return newestClosedSummary() == localized(QStringLiteral("app.action.start_recording")); }, 10000));
    const QJsonObject shown = notices->history().first();
    EXPECT_EQ(shown.value(QStringLiteral("body")).toString(), QStringLiteral("Do you want to record 'Design review'?"));
}
