// The automatic stop's answer from its desktop notification keeps the recording going.
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/RecordingControl/AutoStopController.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace murvane;
using Recordings::AutoStopController;

// The controller takes the notification's answer as "keep recording" only while it watches a meeting.
TEST(AutoStopKeepRecording, TheAnswerCancelsOnlyWhileAMeetingIsWatched)
{
    int hides = 0;
    AutoStopController::Environment environment;
    environment.probe = [] { return Recordings::MeetingAppProbe{true, true, false}; };
    environment.remoteEnabled = [] { return true; };
    environment.userEnabled = [] { return true; };
    environment.hideCountdown = [&] { ++hides; };
    environment.sendAutoStopNotification = [](const std::optional<QString> &) {};
    environment.withdrawAutoStopNotification = [] {};
    const std::shared_ptr<AutoStopController> controller = AutoStopController::create(std::move(environment));
    NotificationCenter::defaultCenter().post(Notifications::Service::autoStopKeepRecordingNotification);
    test::spinFor(50);
    EXPECT_EQ(hides, 0) << "disarmed: ignored";
    controller->recordingStarted(QDateTime::currentDateTimeUtc().addSecs(600), QStringLiteral("Sync"));
    // Armed with the event's end: the watcher comes with the first probe's answer.
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasWatcher(); }, 2000));
    NotificationCenter::defaultCenter().post(Notifications::Service::autoStopKeepRecordingNotification);
    EXPECT_TRUE(test::waitUntil([&] { return hides == 1; }, 2000));
    controller->stop();
}
