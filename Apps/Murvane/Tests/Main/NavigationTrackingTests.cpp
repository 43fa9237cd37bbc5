// Navigation tracking: the current screen, the log entries and the "Screen Navigated" events.
#include "Murvane/AppServices/NavigationTrackingService.h"

#include "../Support/ErrorScopeCapture.h"
#include "../Support/EventCapturingTool.h"

#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/ScreenTracking.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>


using namespace murvane;
using murvane::test::ErrorScopeCapture;

// Drives the tracking services directly and checks what comes out at the far side: the current
// screen string, captured analytics events, log lines, and the error scope's tags and state. The
// tracker, the error context service and NavigationTrackingService::shared() outlive a single
// test, so the tests set starting values, drop foreign events and put values back at the end.
// Events and scope tags may arrive after the call that caused them and are waited for, while
// currentScreen() is read at once.
TEST(NavigationTracking, StepsScreensAndEvents)
{
    test::LogCapture log;
    auto tool = std::make_shared<test::EventCapturingTool>();
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    NavigationTrackingService service;

    service.didSelectTab(TabDestination::notes);
    EXPECT_EQ(service.currentScreen(), u"notes");
    service.didPresentSheet(SheetDestination::settings());
    EXPECT_EQ(service.currentScreen(), u".settings(nil)");
    // Popping to the root keeps the screen and sends no event. Five steps run here, yet three
    // events are expected: from the tab, the sheet and its dismissal.
    service.didPopToRoot();
    EXPECT_EQ(service.currentScreen(), u".settings(nil)");
    service.didDismissSheet(std::nullopt);
    service.didDeepLink(Destination::push(PushDestination::recapDetail("7")));

    // Only the navigation's own events: the tracker is the process's, and what an earlier test left
    // running (a recording's last event, a toast) may reach it meanwhile.
    const auto navigation = [&] {
        auto events = tool->snapshot();
        events.removeIf([](const auto &event) { return event.first != u"app_navigation"; });
        return events;
    };
    ASSERT_TRUE(test::waitUntil([&] { return navigation().size() >= 3; }, 60000));
    // Reaching three events does not prove there are only three. The extra 20 ms lets a surplus
    // one, say from the pop or the deep link, arrive and fail the exact count.
    QTest::qWait(20);
    const auto events = navigation();
    ASSERT_EQ(events.size(), 3);
    // One row per event, in the order of the steps. The notes tab is reported as "recordings", and
    // the placement column is also what "screen" must hold. A null tab becomes a null QString,
    // equal to what a missing key yields, so the closing event must carry no tab text.
    const struct
    {
        const char *placement;
        const char *tab;
        const char *action;
    } expected[] = {{"main", "recordings", "select"}, {"settings", "settings", "open"}, {"main", nullptr, "close"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].first, u"app_navigation");
        EXPECT_EQ(events[i].second.value("placement").toString(), QString::fromLatin1(expected[i].placement));
        EXPECT_EQ(events[i].second.value("screen").toString(), QString::fromLatin1(expected[i].placement));
        EXPECT_EQ(events[i].second.value("tab").toString(), QString::fromLatin1(expected[i].tab));
        EXPECT_EQ(events[i].second.value("action").toString(), QString::fromLatin1(expected[i].action));
        EXPECT_EQ(events[i].second.value("meta.info").toString(), u"Screen Navigated");
    }
    const QStringList texts = log.texts();
    EXPECT_TRUE(texts.contains("Navigation: select notes"));
    EXPECT_TRUE(texts.contains("Navigation: close sheet"));
    // The contains checks above need a whole entry equal to the text; filter matches part of an
    // entry, and its count shows the deep link was logged once.
    EXPECT_EQ(texts.filter("Deep link: .push(.recapDetail(7))").size(), 1);
    AnalyticsTracker::setShared(nullptr);
}

// Runs refreshContext twice, first with the optional fields empty and then with most of them
// filled, and compares the resulting state. The service is shared, so the fields are cleared
// before the first pass and again after the second.
TEST(ErrorReportContext, DictionaryFromTheFields)
{
    EXPECT_EQ(NavigationTrackingService().currentScreen(), u"unknown");
    ErrorScopeCapture scope;
    ErrorReportContextService &service = ErrorReportContextService::shared();
    // The service is shared: a chat model of an earlier test may have reported its messages, and a
    // recording of one its facts.
    service.updateChatState(false, 0);
    service.isRecordingActive = false;
    service.recordingId.reset();
    service.recordingDuration.reset();
    service.recordingType.reset();
    service.transcriberEngine.reset();
    service.transcriberUserSelection.reset();
    // The screen is not a field of the context service: refreshContext takes it from the shared
    // tracking service, so it has to be set there first.
    NavigationTrackingService::shared()->setCurrentScreen("home");
    service.refreshContext();
    QVariantMap state = scope.state();
    EXPECT_EQ(state.value("current_screen"), "home");
    EXPECT_EQ(state.value("app_state"), "foreground");
    EXPECT_EQ(state.value("recording_active"), false);
    EXPECT_EQ(state.value("streaming_active"), false);
    EXPECT_EQ(state.value("chat_messages_count"), 0);
    EXPECT_FALSE(state.value("app_version").toString().isEmpty());
    EXPECT_TRUE(QStringList({"debug", "internal", "release", "ios", "test"}).contains(state.value("app_flavor").toString()));
    // An unset optional must leave its key out altogether; a key present with a null value would
    // fail here.
    for (const char *optional : {"recording_id", "recording_duration", "recording_type", "transcriber_engine",
                                 "transcriber_user_selection", "copilot_mode", "copilot_status"})
        EXPECT_FALSE(state.contains(optional)) << optional;

    service.isBackground = true;
    service.isRecordingActive = true;
    service.recordingId = "rec-1";
    // A fraction above one half tells truncation from rounding: 12.9 must come out as 12, where
    // rounding would give 13.
    service.recordingDuration = 12.9;
    service.recordingType = "meeting";
    service.copilotMode = "assist";
    service.refreshContext();
    // The map read earlier is a copy and does not follow the second refresh, so it is fetched
    // again.
    state = scope.state();
    EXPECT_EQ(state.value("app_state"), "background");
    EXPECT_EQ(state.value("recording_active"), true);
    EXPECT_EQ(state.value("recording_id"), "rec-1");
    EXPECT_EQ(state.value("recording_duration").toLongLong(), 12);
    // toLongLong would also convert a double or a string, so the stored type is checked
    // separately.
    EXPECT_EQ(state.value("recording_duration").typeId(), QMetaType::LongLong);
    EXPECT_EQ(state.value("recording_type"), "meeting");
    EXPECT_EQ(state.value("copilot_mode"), "assist");
    EXPECT_FALSE(state.contains("copilot_status"));

    service.isBackground = false;
    service.isRecordingActive = false;
    service.recordingId.reset();
    service.recordingDuration.reset();
    service.recordingType.reset();
    // This test expects copilot_mode to be absent at its start without clearing it there, so the
    // value must not outlive the test.
    service.copilotMode.reset();
}

// Feeds both edges of the buckets, such as 5 and 6 or 20 and 21, so a limit moved by one fails.
// The tag carries the bucket, while the state keeps the exact count. No refreshContext is needed:
// updateChatState writes both itself.
TEST(ErrorReportContext, ChatStateTagsAndBuckets)
{
    ErrorScopeCapture scope;
    const struct {
        int count;
        const char *bucket;
    } cases[] = {{0, "0"}, {1, "1-5"}, {5, "1-5"}, {6, "6-20"}, {20, "6-20"}, {21, "21-50"}, {50, "21-50"}, {51, "50+"}};
    for (const auto &c : cases) {
        // Odd counts stream and even ones do not, so the flag changes between rows: 5 gives
        // "true", 6 gives "false". The tag is text, the state a bool.
        ErrorReportContextService::shared().updateChatState(c.count % 2 == 1, c.count);
        EXPECT_EQ(scope.tags.value("chat_messages_bucket"), c.bucket) << c.count;
        EXPECT_EQ(scope.tags.value("streaming_active"), c.count % 2 == 1 ? "true" : "false");
        EXPECT_EQ(scope.state().value("chat_messages_count"), c.count);
        EXPECT_EQ(scope.state().value("streaming_active"), c.count % 2 == 1);
    }
    ErrorReportContextService::shared().updateChatState(false, 0);
}

// Shows and hides two tracked widgets and follows the shared service, the error scope and the
// events. Showing sets the screen and sends an appearance event; hiding sets "none", but only
// while the widget's own screen is still the current one.
TEST(ErrorReportContext, TrackedScreenComesAndGoes)
{
    ErrorScopeCapture scope;
    test::LogCapture log;
    auto tool = std::make_shared<test::EventCapturingTool>();
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    NavigationTrackingService &tracking = *NavigationTrackingService::shared();
    tracking.setCurrentScreen("unknown");

    QWidget copilot;
    trackScreen(&copilot, {"Copilot Window Appear", Version(3, 0, 0)}, analytics::Placement::copilot);
    QWidget settings;
    trackScreen(&settings, {"Settings Appear", Version(3, 1, 0)}, analytics::Placement::settings,
                analytics::AppTab::account, "rec-9");

    copilot.show();
    EXPECT_EQ(tracking.currentScreen(), u"copilot");
    // The service changes at once, but the scope's tag may follow later, so it is waited for
    // before the state is read.
    ASSERT_TRUE(test::waitUntil([&] { return scope.tags.value("current_screen") == u"copilot"; }, 60000));
    EXPECT_EQ(scope.state().value("current_screen"), "copilot");
    copilot.hide();
    EXPECT_EQ(tracking.currentScreen(), u"none");
    ASSERT_TRUE(test::waitUntil([&] { return scope.tags.value("current_screen") == u"none"; }, 60000));
    EXPECT_EQ(scope.state().value("current_screen"), "none");

    // A navigation step while the copilot is up: its going away leaves the new screen alone.
    copilot.show();
    tracking.didSelectTab(TabDestination::home);
    copilot.hide();
    EXPECT_EQ(tracking.currentScreen(), u"home");
    ASSERT_TRUE(test::waitUntil([&] { return scope.tags.value("current_screen") == u"home"; }, 60000));

    settings.show();
    // A placement with a tab is joined by a slash; the copilot, tracked without a tab, gave its
    // placement alone.
    EXPECT_EQ(tracking.currentScreen(), u"settings/account");
    settings.hide();

    // The screens' events only: a request of an earlier test that answers meanwhile reports to
    // the shared tracker too ("api_called", seen on a loaded machine).
    const auto navigation = [&] {
        QList<QVariantMap> events;
        for (const auto &[name, properties] : tool->snapshot()) {
            if (name == u"app_navigation")
                events.append(properties);
        }
        return events;
    };
    // Four events are due: two copilot appearances, the home selection and the settings
    // appearance. The selection is then dropped as "Screen Navigated", leaving three, with
    // settings at index 2.
    ASSERT_TRUE(test::waitUntil([&] { return navigation().size() >= 4; }, 60000));
    QList<QVariantMap> appearances;
    for (const QVariantMap &properties : navigation()) {
        if (properties.value("meta.info").toString() != u"Screen Navigated")
            appearances.append(properties);
    }
    ASSERT_EQ(appearances.size(), 3);
    // Whole maps are compared, so an extra key fails too: without a tab or recording id given to
    // trackScreen, neither key may appear.
    EXPECT_EQ(appearances[0], QVariantMap({{"meta.info", "Copilot Window Appear"},
                                           {"meta.introduced_in", "3.0.0"},
                                           {"screen", "copilot"},
                                           {"placement", "copilot"},
                                           {"action", "open"}}));
    EXPECT_EQ(appearances[2], QVariantMap({{"meta.info", "Settings Appear"},
                                           {"meta.introduced_in", "3.1.0"},
                                           {"screen", "settings"},
                                           {"placement", "settings"},
                                           {"tab", "account"},
                                           {"action", "open"},
                                           {"recording_id", "rec-9"}}));
    EXPECT_EQ(log.texts().filter("Screen appear: copilot").size(), 2);
    EXPECT_EQ(log.texts(QStringLiteral("navigation")).filter("Screen appear: copilot").size(), 2)
            << "the screen steps are written in the navigation domain";
    AnalyticsTracker::setShared(nullptr);
}
