// Detected applications and meeting keys, automatic recording decisions, the gating values and the
// helper watchdog decisions.
#include "ExchangeTestSupport.h"

#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"
#include "MurvaneMeetingKit/Detection/DetectedApp.h"
#include "MurvaneMeetingKit/Detection/DetectionEvents.h"
#include "MurvaneMeetingKit/Detection/HelperPolicies.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;
using murvane::test::utcTime;

// Fixes the raw values and the ways to recognize an application: by bundle identifier, by Linux
// identity and by process. The lookups match exactly, including upper and lower case.
TEST(DetectedAppTable, RawValuesAndIdentifiers)
{
    EXPECT_EQ(DetectedApps::allCases().size(), 17);
    // The raw value is spelled without the "s", and the next line shows that the usual spelling is
    // not accepted. Correcting it in the table would leave values stored under the present one
    // unresolved.
    EXPECT_EQ(fromRaw<DetectedApp>("WhatApp"), DetectedApp::whatsapp);
    EXPECT_EQ(fromRaw<DetectedApp>("WhatsApp"), std::nullopt);
    EXPECT_EQ(fromRaw<DetectedApp>("zoom"), std::nullopt);
    EXPECT_EQ(rawValue(DetectedApp::bluejeans), "Bluejeans");
    EXPECT_EQ(DetectedApps::fromBundleIdentifier("us.zoom.ZoomClips"), DetectedApp::zoom);
    EXPECT_EQ(DetectedApps::fromBundleIdentifier("com.microsoft.teams2"), DetectedApp::teams);
    // Differs from a bundle identifier only in case and resolves to nothing.
    EXPECT_EQ(DetectedApps::fromBundleIdentifier("US.ZOOM.XOS"), std::nullopt);
    // Linux identities resolve too.
    EXPECT_EQ(DetectedApps::fromBundleIdentifier("us.zoom.Zoom"), DetectedApp::zoom);
    EXPECT_EQ(DetectedApps::fromBundleIdentifier("google-chrome"), DetectedApp::chrome);
    EXPECT_EQ(DetectedApps::fromProcess("zoom"), DetectedApp::zoom);
    EXPECT_EQ(DetectedApps::fromProcess("bash"), std::nullopt);
    // The process name says little when an application runs inside a general runtime or a sandbox.
    // The further arguments then decide: here the third one, and the application id on the next
    // line.
    EXPECT_EQ(DetectedApps::fromProcess("electron", {}, "Slack"), DetectedApp::slack);
    EXPECT_EQ(DetectedApps::fromProcess("bwrap", "com.discordapp.Discord"), DetectedApp::discord);
    // Compares both answers for every application, so one added to the table can't become a
    // browser or a microphone-only application unnoticed.
    for (DetectedApp app : DetectedApps::allCases()) {
        EXPECT_EQ(DetectedApps::isBrowser(app), app == DetectedApp::chrome || app == DetectedApp::arc
                                                        || app == DetectedApp::safari);
        const bool micOnly = app == DetectedApp::slack || app == DetectedApp::whatsapp
                || app == DetectedApp::workplace || app == DetectedApp::discord;
        EXPECT_EQ(DetectedApps::requiresMicActivity(app), micOnly) << rawValue(app).toStdString();
    }
    // Not every application has an identity of each kind, so callers must expect an empty list
    // here and an empty optional below.
    EXPECT_TRUE(DetectedApps::bundleIdentifiers(DetectedApp::whereby).isEmpty());
    EXPECT_FALSE(DetectedApps::linuxApplicationId(DetectedApp::safari));
}

TEST(DetectionDedupKey, KeysKeepTheirParts)
{
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The time is written as seconds with a decimal part even when it is whole, hence the ".0".
    // With 250 ms more it ends in ".25", so two starts within one second get different keys.
    EXPECT_EQ(DetectionDedupKey::app("us.zoom.xos", whole), "app:us.zoom.xos:1700000000.0");
    EXPECT_EQ(DetectionDedupKey::browser("com.google.Chrome", whole.addMSecs(250)),
              "browser:com.google.Chrome:1700000000.25");
    // The colon in the title is not escaped. The key serves for comparison and can't be split back
    // into its parts reliably.
    EXPECT_EQ(DetectionDedupKey::event("Sync: weekly", "Zoom"), "event:Sync: weekly:Zoom");
}

TEST(CalendarEventMatch, ConferenceTypesAndBrowsers)
{
    // Case is ignored, but the type must otherwise be the application's own: "microsoft teams"
    // does not match Teams, and FaceTime does not match even its own name.
    EXPECT_TRUE(CalendarEventMatch::appMatchesConferenceType(DetectedApp::zoom, "ZOOM"));
    EXPECT_FALSE(CalendarEventMatch::appMatchesConferenceType(DetectedApp::teams, "microsoft teams"));
    EXPECT_FALSE(CalendarEventMatch::appMatchesConferenceType(DetectedApp::facetime, "facetime"));
    // An event without conference types. It still matches a browser, since the meeting could be
    // open in a tab, but not a particular application such as Slack.
    const ActiveCalendarEvent none{"Standup", {}};
    // The matching type stands second, so the whole list has to be searched and not just its first
    // entry.
    const ActiveCalendarEvent typed{"Review", {"webex", "ZOOM"}};
    EXPECT_EQ(CalendarEventMatch::matchingTitle("Chrome", none), "Standup");
    EXPECT_EQ(CalendarEventMatch::matchingTitle("Slack", none), std::nullopt);
    EXPECT_EQ(CalendarEventMatch::matchingTitle("Zoom", typed), "Review");
    EXPECT_EQ(CalendarEventMatch::matchingTitle("Teams", typed), std::nullopt);
    // A name that belongs to no known application gives no match, and neither does a missing event
    // below.
    EXPECT_EQ(CalendarEventMatch::matchingTitle("Nope", typed), std::nullopt);
    EXPECT_EQ(CalendarEventMatch::matchingTitle("Chrome", std::nullopt), std::nullopt);
}

TEST(AutoRecordOverride, OccurrenceKeyTruncates)
{
    // 900 ms past the second. Rounding would give 1700000001 and a key that no longer matches the
    // one made from the whole second.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000900, Qt::UTC);
    EXPECT_EQ(AutoRecordOverride::occurrenceKey("ABC", t), "ABC|1700000000");
}

TEST(AutoRecordOverride, DefaultsAndLookupOrder)
{
    using namespace AutoRecordOverride;
    const QDateTime start = utcTime("2024-05-01T10:00:00Z");
    // With no overrides the default is on, yet the flag before the RSVP is enough to switch
    // recording off, and so is a declined invitation on the next line. With neither, the default
    // decides.
    EXPECT_FALSE(isAutoRecordEnabled(true, {}, "E", std::nullopt, start, true, EventRSVP::accepted));
    EXPECT_FALSE(isAutoRecordEnabled(true, {}, "E", std::nullopt, start, false, EventRSVP::declined));
    EXPECT_TRUE(isAutoRecordEnabled(true, {}, "E", std::nullopt, start, false, EventRSVP::accepted));
    EXPECT_FALSE(isAutoRecordEnabled(false, {}, "E", std::nullopt, start, false, EventRSVP::accepted));

    // The series is on and one of its occurrences is off, so that the two keys contradict each
    // other.
    const AutoRecordOverrides map{{"S", true}, {occurrenceKey("E", start), false}};
    // The occurrence is looked up before the series, so its false wins over the true under "S".
    EXPECT_FALSE(isAutoRecordEnabled(false, map, "E", QString("S"), start, false, EventRSVP::none));
    // A week later the occurrence key is a different one and isn't in the map. The series entry
    // applies and overrides the default, which is off.
    EXPECT_TRUE(isAutoRecordEnabled(false, map, "E", QString("S"), start.addDays(7), false, EventRSVP::none));
    // Without a series and a start there is no occurrence key to try, and the event's own id is
    // used.
    EXPECT_TRUE(isAutoRecordEnabled(false, {{"E", true}}, "E", std::nullopt, std::nullopt, false, EventRSVP::none));
}

TEST(AutoRecordOverride, UpdatesLeaveOnlyDifferences)
{
    using namespace AutoRecordOverride;
    const QDateTime start = utcTime("2024-05-01T10:00:00Z");
    // Seeds an entry under every key that can concern this event: the series, the event itself and
    // an occurrence of each. "Other" belongs to a different event and must survive.
    AutoRecordOverrides map{{"S", false}, {"E", false}, {occurrenceKey("E", start), true},
                            {occurrenceKey("S", start), true}, {"Other", true}};
    // The whole series back to what it would be anyway: no trace of the event left.
    map = updatedOverrides(map, "E", QString("S"), Scope::series(), true, true, false, EventRSVP::accepted);
    // Recording is on by default, so storing "on" would add nothing. All four entries are removed
    // instead of one being set to true.
    EXPECT_EQ(map, (AutoRecordOverrides{{"Other", true}}));
    // A series switched off, then one occurrence switched back on and off again.
    map = updatedOverrides(map, "E", QString("S"), Scope::series(), false, true, false, EventRSVP::accepted);
    // The fallback given to value is true, so only a stored false can satisfy this. A missing key
    // would fail.
    EXPECT_EQ(map.value("S", true), false);
    map = updatedOverrides(map, "E", QString("S"), Scope::occurrence(start), true, true, false, EventRSVP::accepted);
    // On differs from what the series now says, so this one occurrence needs an entry of its own.
    EXPECT_TRUE(map.value(occurrenceKey("E", start)));
    map = updatedOverrides(map, "E", QString("S"), Scope::occurrence(start), false, true, false, EventRSVP::accepted);
    // Off again is what the series gives anyway, so the entry is removed rather than stored as
    // false. Kept, it would go on overriding the series after a later change.
    EXPECT_FALSE(hasOverride(map, occurrenceKey("E", start)));
    // Toggling twice leaves the map as it was.
    const AutoRecordOverrides once = toggledOverrides(map, "K", true, false, EventRSVP::accepted);
    // Again the fallback is the opposite of the expected value, so the entry must really be there.
    EXPECT_EQ(once.value("K", true), false);
    // The second toggle returns to the default, which removes the "K" entry. Comparing the whole
    // map shows that nothing else was touched.
    EXPECT_EQ(toggledOverrides(once, "K", true, false, EventRSVP::accepted), map);
}

TEST(AutoRecordOverride, PruningKeepsTodayAndPlainKeys)
{
    // Built in local time, because the day that pruning keeps begins at local midnight and not at
    // midnight UTC.
    const QDateTime now(QDate(2024, 5, 2), QTime(10, 0));
    const auto key = [](const QDateTime &t) { return AutoRecordOverride::occurrenceKey("E", t); };
    // Midnight today is the first moment kept, and 23:59 the evening before is the last one
    // dropped. "S" has no time part, and "E|soon" has the separator but no number after it, so
    // neither can be dated and both stay.
    const AutoRecordOverrides map{{key(QDateTime(QDate(2024, 5, 2), QTime(0, 0))), true},
                                  {key(QDateTime(QDate(2024, 5, 1), QTime(23, 59))), true},
                                  {"S", true},
                                  {"E|soon", true}};
    const auto pruned = AutoRecordOverride::prunedOverrides(map, now);
    EXPECT_EQ(pruned.size(), 3);
    EXPECT_FALSE(pruned.contains(key(QDateTime(QDate(2024, 5, 1), QTime(23, 59)))));
}

TEST(AutostartPolicy, Table)
{
    using AutostartPolicy::Outcome;
    struct Case
    {
        bool enabled;
        int minutes;
        bool inUse;
        Outcome expected;
    };
    // The limit is 7 minutes and is itself too late, so 7 is skipped while 6 is still in time and
    // deferred only because the machine is not in use. Three minutes before the start is allowed,
    // and the switch being off outweighs everything else in its row.
    for (const Case &c : {Case{true, 7, true, Outcome::skippedTooLateAfterStart},
                          Case{true, 6, false, Outcome::deferredMachineNotInUse},
                          Case{true, -3, true, Outcome::start},
                          Case{false, 0, true, Outcome::skippedAutoRecordingOff}}) {
        EXPECT_EQ(AutostartPolicy::decide(c.enabled, c.minutes, 7, c.inUse), c.expected) << c.minutes;
    }
    EXPECT_EQ(AutostartPolicy::logText(Outcome::deferredMachineNotInUse),
              "deferred — screen locked or session not on console");
}

TEST(AutoStopPolicy, Table)
{
    using namespace AutoStopPolicy;
    // A state in which the countdown is armed because the application is gone: 600 seconds
    // recorded and the microphone released for 45. Each case changes only what it names, so a
    // different outcome can be put down to that change.
    const Input ready{true, 600, true, true, 45, false, true, false, false, false};
    struct Case
    {
        const char *name;
        std::function<void(Input &)> change;
        const char *log;
    };
    // The rows also fix the limits and the order of the checks. A recording of 119 seconds is too
    // young, 29 seconds since the microphone's release are too few while 45 suffice, and a browser
    // with nothing else to support it needs 60. When both cancel rules apply, the second cancel is
    // reported and not the cooldown. A duration of NaN must count as too young, though comparisons
    // such as less-than are false for it.
    const std::vector<Case> cases{
            {"app gone", [](Input &) {}, "arming countdown — app_gone"},
            {"gone and ended", [](Input &i) { i.scheduledEndPassed = true; },
             "arming countdown — app_gone_and_scheduled_end"},
            {"ended", [](Input &i) { i.meetingAppGone = false, i.scheduledEndPassed = true; },
             "arming countdown — scheduled_end"},
            {"too early", [](Input &i) { i.recordingDuration = 119; }, "skipped — recording too young"},
            {"not a number", [](Input &i) { i.recordingDuration = NAN; }, "skipped — recording too young"},
            {"browser 45 s", [](Input &i) { i.meetingAppGone = false, i.isBrowserMeeting = true; },
             "skipped — mic released but nothing corroborates it"},
            {"browser 60 s",
             [](Input &i) { i.meetingAppGone = false, i.isBrowserMeeting = true, i.micReleasedFor = 60; },
             "arming countdown — browser_tab_released"},
            {"twice and cooldown", [](Input &i) { i.userCancelledTwice = true, i.isInCooldown = true; },
             "skipped — user cancelled twice"},
            {"cooldown", [](Input &i) { i.isInCooldown = true; }, "skipped — cooling down after a cancel"},
            {"still live", [](Input &i) { i.meetingAppReleasedMic = false; },
             "skipped — meeting app still holds the mic"},
            {"settling", [](Input &i) { i.micReleasedFor = 29; }, "skipped — mic released too recently"},
            {"off", [](Input &i) { i.autoStopEnabled = false; }, "skipped — auto-stop off"},
            {"not a meeting", [](Input &i) { i.isMeetingRecording = false; }, "skipped — not a meeting recording"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so that changes don't add up from row to row.
        Input input = ready;
        c.change(input);
        const Outcome outcome = decide(input);
        EXPECT_EQ(outcome.logText(), QString::fromUtf8(c.log)) << c.name;
        // Derived from the expected text, so that the flag callers act on can't disagree with the
        // reason that is logged.
        EXPECT_EQ(outcome.armsCountdown(), QString::fromUtf8(c.log).startsWith("arming")) << c.name;
    }
    // Raw values are matched with exact case, as the lower-case one below shows.
    EXPECT_EQ(fromRaw<Reason>("App_Gone"), std::nullopt);
    EXPECT_EQ(fromRaw<Reason>("scheduled_end"), Reason::scheduledEnd);
}

// The throttle remembers the last report for each application and allows the next one after 600
// seconds: 599 is refused and 600 passes.
TEST(DetectionEvents, ThrottleAndReasons)
{
    const QDateTime t0 = utcTime("2024-05-01T10:00:00Z");
    DetectionAnalyticsThrottle throttle;
    EXPECT_TRUE(throttle.shouldReport("Chrome", t0));
    EXPECT_FALSE(throttle.shouldReport("Chrome", t0.addSecs(599)));
    EXPECT_TRUE(throttle.shouldReport("Chrome", t0.addSecs(600)));
    // The last report was at 600, so this moment lies 300 seconds before it. A negative distance
    // is short of the limit and must not be taken for a new start.
    EXPECT_FALSE(throttle.shouldReport("Chrome", t0.addSecs(300))); // the clock went back
    // The same moment is accepted for Zoom, which has no report yet, so one application does not
    // silence another.
    EXPECT_TRUE(throttle.shouldReport("Zoom", t0.addSecs(300)));
    EXPECT_EQ(fromRaw<ReminderDismissReason>("started"), ReminderDismissReason::started);
    EXPECT_EQ(fromRaw<ReminderDismissReason>("Dismissed"), std::nullopt);
    EXPECT_EQ(fromRaw<ReminderDismissReason>("closed"), std::nullopt);
    EXPECT_EQ(DetectionGatingState{}, (DetectionGatingState{std::nullopt, 0, 0, std::nullopt}));
}

TEST(HelperPolicies, ArbiterAndProvenance)
{
    using HelperInstanceArbiter::Instance;
    const QDateTime t = utcTime("2024-05-01T10:00:00Z");
    // The process number is 200. The number decides between instances that were launched at the
    // same moment.
    const Instance self{200, t, false};
    // Finding itself in the list must not make an instance yield. The other one is older and would
    // win, but its last field is set, which takes it out of the comparison.
    EXPECT_FALSE(HelperInstanceArbiter::shouldYield(self, {self, Instance{100, t.addSecs(-5), true}}));
    EXPECT_TRUE(HelperInstanceArbiter::shouldYield(self, {self, Instance{100, t, false}}));
    EXPECT_FALSE(HelperInstanceArbiter::shouldYield(self, {Instance{300, t, false}}));
    // An instance without a launch time yields to one that has it, although its number, 50, is the
    // lower. When both lack the time, as below, the number decides again.
    EXPECT_TRUE(HelperInstanceArbiter::shouldYield(Instance{50, std::nullopt, false}, {self}));
    EXPECT_FALSE(HelperInstanceArbiter::shouldYield(Instance{50, std::nullopt, false}, {Instance{60, {}, false}}));

    using HelperQuitProvenance::reason;
    // The user's own click already explains the quit, so no outside origin is given.
    EXPECT_EQ(reason(QString("user clicked Quit in helper menu"), 12, std::nullopt), std::nullopt);
    // An empty reason counts like a missing one, and the sender's number is reported. Its name is
    // added in brackets when it is known, as on the next line.
    EXPECT_EQ(reason(QString(), 12, std::nullopt), "quit AppleEvent from pid 12");
    EXPECT_EQ(reason(std::nullopt, 12, QString("murvane")), "quit AppleEvent from pid 12 (murvane)");
    EXPECT_TRUE(reason(std::nullopt, std::nullopt, std::nullopt)->startsWith("external quit"));
}

TEST(HelperPolicies, WatchdogTable)
{
    using HelperWatchdogPolicy::Decision;
    const QDateTime now = utcTime("2024-05-01T10:00:00Z");
    struct Case
    {
        const char *name;
        std::optional<QDateTime> heartbeat;
        std::optional<QDateTime> launch;
        bool running;
        Decision expected;
    };
    // The rows sit on the limits passed below. A beat exactly 120 seconds old is still good. At
    // 121 it is too old, but the instance was launched 60 seconds ago and has 90 to report. After
    // that the beat is compared with the launch: 200 against 300 seconds ago means this instance
    // did beat, 400 against 300 means the beat came from an earlier one.
    const std::vector<Case> cases{
            {"beat 120 s ago", now.addSecs(-120), now.addSecs(-900), true, Decision::leaveAlone},
            {"young instance", now.addSecs(-121), now.addSecs(-60), true, Decision::leaveAlone},
            {"beat after launch", now.addSecs(-200), now.addSecs(-300), true, Decision::suspectStaleRead},
            {"never beat", std::nullopt, now.addSecs(-300), true, Decision::replaceStaleInstance},
            {"beat before launch", now.addSecs(-400), now.addSecs(-300), true, Decision::replaceStaleInstance},
            {"no instance", std::nullopt, std::nullopt, false, Decision::launch},
            {"running, no date", std::nullopt, std::nullopt, true, Decision::leaveAlone},
            // A beat from the future (the clock went back) is not a sign of life.
            {"future beat", now.addSecs(3600), now.addSecs(-300), true, Decision::replaceStaleInstance},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelperWatchdogPolicy::decide(c.heartbeat, c.launch, c.running, now, 120, 90), c.expected) << c.name;

    using StatusItemSuppression::isSuppressed;
    // A beat of this very moment does not help when the first argument is false.
    EXPECT_FALSE(isSuppressed(false, now, true, now, 90));
    // 89 seconds is recent enough and 90 is not, the same open limit that isRecent keeps.
    EXPECT_TRUE(isSuppressed(true, now.addSecs(-89), false, now, 90));
    EXPECT_FALSE(isSuppressed(true, now.addSecs(-90), false, now, 90));
    // A beat ten minutes ahead does not count as recent, so a clock set back can't keep the item
    // suppressed.
    EXPECT_FALSE(isSuppressed(true, now.addSecs(600), now, 90));
}
