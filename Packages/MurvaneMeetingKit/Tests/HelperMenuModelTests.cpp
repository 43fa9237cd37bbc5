// The helper's menu model: reading the snapshot from the exchange, event selection, the status
// title and the menu.
#include "ExchangeTestSupport.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::HelperMenuModel;
using Kind = HelperMenuEntry::Kind;

namespace {

// Local wall-clock time (the menu groups and ranges by the user's days).
QDateTime localTime(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toUTC();
}

// Monday 6 May 2024, 10:00 local time.
const QDateTime monday = localTime(2024, 5, 6, 10);

MenuEventSnapshot event(const QString &id, const QDateTime &start, double minutes,
                        const QString &title = QStringLiteral("Meeting"))
{
    return {.id = id, .title = title, .start = start, .end = start.addSecs(qint64(minutes * 60))};
}

MenuStateSnapshot signedIn(QList<MenuEventSnapshot> events = {})
{
    MenuStateSnapshot snapshot;
    snapshot.now = monday;
    snapshot.isAuthorized = true;
    snapshot.events = std::move(events);
    return snapshot;
}

// A readable outline of a menu: one token per entry.
QStringList outline(const std::vector<HelperMenuEntry> &entries)
{
    QStringList lines;
    for (const HelperMenuEntry &entry : entries) {
        switch (entry.kind) {
        case Kind::separator: lines.append("---"); break;
        case Kind::info: lines.append("info:" + entry.label.fallback); break;
        case Kind::literal: lines.append("literal:" + entry.text); break;
        case Kind::dayHeader: lines.append("day"); break;
        case Kind::event: lines.append("event:" + entry.event->id + (entry.isCurrent ? "*" : "")); break;
        case Kind::action:
            lines.append(entry.item->label.fallback + (entry.item->appendEllipsis ? "…" : "")
                         + (entry.item->isAlternate ? "(alt)" : ""));
            break;
        case Kind::toggle:
            lines.append(entry.item->label.fallback + (entry.isOn ? "[x]" : "[ ]")
                         + (entry.item->isEnabled ? "" : "(off)"));
            break;
        case Kind::submenu: lines.append("submenu:" + entry.label.fallback); break;
        }
    }
    return lines;
}

} // namespace

// ---- The snapshot ---------------------------------------------------------------------------------

TEST(MenuStateSnapshot, DefaultsDescribeASignedOutUser)
{
    const MenuStateSnapshot snapshot;
    EXPECT_FALSE(snapshot.isAuthorized);
    EXPECT_TRUE(snapshot.events.isEmpty());
    EXPECT_TRUE(snapshot.detectionEnabled && snapshot.autoRecordingEnabled && snapshot.loopbackEnabled);
    EXPECT_EQ(snapshot.calendarDisplayMode, MenuCalendarDisplayMode::medium);
    EXPECT_EQ(snapshot.calendarTitleLeadMinutes, 15);
    EXPECT_FALSE(snapshot.calendarRange);
    EXPECT_FALSE(snapshot.notchCopilot);
    EXPECT_EQ(fromRaw<AdminMenuAction>("homeStateSteady"), AdminMenuAction::homeStateSteady);
    EXPECT_FALSE(fromRaw<AdminMenuAction>("HomeStateSteady"));
    EXPECT_EQ(allCases<AdminMenuAction>().size(), 24);
}

TEST(MenuStateSnapshot, ReadFromTheExchange)
{
    auto suite = std::make_shared<MemoryPreferencesStore>();
    AppGroupExchange exchange{AppGroupExchange::Locations{.defaults = suite}};
    const QDateTime now = monday;
    exchange.setCalendarEventRange(QStringLiteral("fortnight"));
    exchange.setCalendarDisplayMode(QStringLiteral("tiny"));
    exchange.setAutoRecordingSnoozeDate(now.addSecs(-60));
    exchange.setMainAppAlive(now.addSecs(-100));
    exchange.setHelperDismissedEventIds({"a", "b", "a"});
    exchange.setCurrentInputDeviceUID(QStringLiteral("mic-2"));

    MenuStateSnapshot snapshot;
    snapshot.readExchange(exchange, now, false);
    EXPECT_FALSE(snapshot.calendarRange);
    EXPECT_EQ(snapshot.calendarDisplayMode, MenuCalendarDisplayMode::medium);
    EXPECT_FALSE(snapshot.snoozeActive);
    EXPECT_FALSE(snapshot.snoozeUntilLabel);
    EXPECT_FALSE(snapshot.mainAppAlive);
    EXPECT_TRUE(snapshot.notchCopilot); // the key's default, not the snapshot's
    EXPECT_EQ(snapshot.dismissedEventIds, (QSet<QString>{"a", "b"}));
    EXPECT_EQ(snapshot.currentInputDeviceUID, "mic-2");
    EXPECT_FALSE(snapshot.detectionAvailable);

    exchange.setMainAppAlive(now.addSecs(-60));
    exchange.setAutoRecordingSnoozeDate(now.addSecs(3600));
    exchange.setCalendarEventRange(QStringLiteral("twoWeeks"));
    snapshot.currentInputDeviceUID = QStringLiteral("system-default");
    snapshot.readExchange(exchange, now, false);
    EXPECT_TRUE(snapshot.mainAppAlive);
    EXPECT_TRUE(snapshot.snoozeActive);
    EXPECT_TRUE(snapshot.snoozeUntilLabel);
    EXPECT_EQ(snapshot.calendarRange, MenuCalendarRange::twoWeeks);
    EXPECT_EQ(snapshot.currentInputDeviceUID, "system-default");
    // A running main application counts whatever its last sign of life says.
    exchange.setMainAppAlive(std::nullopt);
    snapshot.readExchange(exchange, now, true);
    EXPECT_TRUE(snapshot.mainAppAlive);
}

// ---- Event selection and the status title ---------------------------------------------------------

TEST(HelperMenuModel, RangesAndVisibility)
{
    EXPECT_TRUE(isInRange(localTime(2024, 5, 20, 9), MenuCalendarRange::twoWeeks, monday));
    EXPECT_FALSE(isInRange(localTime(2024, 5, 21, 9), MenuCalendarRange::twoWeeks, monday));
    EXPECT_TRUE(isInRange(localTime(2024, 5, 7, 23), MenuCalendarRange::two, monday));
    EXPECT_FALSE(isInRange(localTime(2024, 5, 8, 0), MenuCalendarRange::two, monday));
    EXPECT_FALSE(isInRange(localTime(2024, 5, 5, 12), MenuCalendarRange::today, monday));

    MenuStateSnapshot snapshot
            = signedIn({event("yesterday-long", localTime(2024, 5, 5, 12), 23 * 60),
                        event("dismissed", monday.addSecs(-60), 30), event("tomorrow", localTime(2024, 5, 7, 9), 30)});
    snapshot.calendarRange = MenuCalendarRange::today;
    snapshot.dismissedEventIds = {"dismissed"};
    QStringList ids;
    for (const auto &e : visibleEvents(snapshot))
        ids.append(e.id);
    EXPECT_EQ(ids, QStringList{"yesterday-long"});
    EXPECT_NE(titleEvent(snapshot).value_or(MenuEventSnapshot{}).id, "dismissed");
}

TEST(HelperMenuModel, TitleEventRules)
{
    MenuStateSnapshot snapshot = signedIn({event("later", monday.addSecs(20 * 60), 30)});
    EXPECT_FALSE(titleEvent(snapshot));
    EXPECT_EQ(calendarTitleDisplay(snapshot), HelperStatusDisplay::plain());
    snapshot.calendarAlwaysShown = true;
    EXPECT_EQ(calendarTitleDisplay(snapshot).label.key, "menubar.events.none_today");
    snapshot.calendarTitleLeadMinutes = -1;
    snapshot.events = {event("far", monday.addSecs(5 * 3600), 30)};
    ASSERT_TRUE(titleEvent(snapshot));
    EXPECT_TRUE(timeText(*titleEvent(snapshot), monday, false).startsWith("In "));

    // Overlapping meetings, started 40 and 10 minutes ago.
    snapshot.events = {event("old", monday.addSecs(-40 * 60), 60), event("new", monday.addSecs(-10 * 60), 60)};
    snapshot.calendarTitleLeadMinutes = 15;
    EXPECT_EQ(titleEvent(snapshot)->id, "new");
    snapshot.calendarTitleLeadMinutes = 5;
    EXPECT_EQ(titleEvent(snapshot)->id, "new");

    // A whole day is never the title event; an all-day event only through its own rule.
    snapshot.events = {event("day", monday.addSecs(-3600), 24 * 60)};
    EXPECT_FALSE(titleEvent(snapshot));
    MenuEventSnapshot allDay = event("allday", localTime(2024, 5, 6, 0), 24 * 60, "Company offsite in the mountains");
    allDay.isAllDay = true;
    snapshot.events = {allDay};
    snapshot.showAllDayEvents = true;
    EXPECT_EQ(calendarTitleDisplay(snapshot), HelperStatusDisplay::allDayEventLine("Company offsite in t…"));
    snapshot.calendarDisplayMode = MenuCalendarDisplayMode::short_;
    EXPECT_EQ(calendarTitleDisplay(snapshot), HelperStatusDisplay::allDayEventLine(QString()));
}

TEST(HelperMenuModel, StatusDisplayOrder)
{
    MenuStateSnapshot snapshot = signedIn();
    snapshot.recordingState = MenuRecordingState::recording;
    snapshot.mainAppAlive = true;
    snapshot.recordingStartedAt = monday.addSecs(-100);
    snapshot.recordingPausedAccumulated = 40;
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::timer(60));
    snapshot.recordingPausedAccumulated = 500;
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::timer(0));
    snapshot.mainAppAlive = false;
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::interrupted());
    snapshot.mainAppAlive = true;
    snapshot.recordingStartedAt.reset();
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::interrupted());
    snapshot.notchCopilot = true;
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::plain());
    snapshot.recordingState = MenuRecordingState::paused;
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::interrupted());
    snapshot.stealthModeActive = true;
    EXPECT_EQ(statusDisplay(snapshot), HelperStatusDisplay::plain());
}

TEST(HelperMenuModel, TimeTexts)
{
    const QDateTime now = monday;
    // 90 seconds ahead counts the begun minute: two minutes.
    const MenuEventSnapshot soon = event("soon", now.addSecs(90), 30, "A title of twenty-one");
    EXPECT_EQ(timeText(soon, now, false), "In " + *spanText(now, now.addSecs(150), 2));
    EXPECT_EQ(timeText(event("now", now.addSecs(30), 30), now, false), "Now");
    EXPECT_EQ(timeText(event("ago", now.addSecs(-10 * 60), 60), now, false),
              *spanText(now.addSecs(-600), now, 1) + " ago");
    EXPECT_EQ(timeText(event("left", now.addSecs(-30 * 60), 60), now, true),
              *spanText(now, now.addSecs(1800), 1) + " left • ");
    EXPECT_EQ(*spanText(now, now.addSecs(3 * 3600 + 25 * 60), 1), *spanText(now, now.addSecs(3 * 3600), 1));
    EXPECT_NE(*spanText(now, now.addSecs(3 * 3600 + 25 * 60), 2), *spanText(now, now.addSecs(3 * 3600), 2));
    EXPECT_FALSE(spanText(now, now.addSecs(-1), 1));

    MenuStateSnapshot snapshot = signedIn({soon});
    snapshot.calendarDisplayMode = MenuCalendarDisplayMode::short_;
    EXPECT_EQ(calendarTitleDisplay(snapshot), HelperStatusDisplay::eventLine(timeText(soon, now, false)));
    snapshot.calendarDisplayMode = MenuCalendarDisplayMode::medium;
    EXPECT_EQ(calendarTitleDisplay(snapshot),
              HelperStatusDisplay::eventLine(timeText(soon, now, true) + "A title of twenty-on…"));
}

TEST(HelperMenuModel, Truncation)
{
    EXPECT_EQ(truncated("exactly twenty chars", 20), "exactly twenty chars");
    EXPECT_EQ(truncated("exactly twenty chars!", 20), "exactly twenty chars…");
    EXPECT_EQ(truncated("two\nwords ", 20), "two words");
    EXPECT_EQ(truncated(" a\t\tb ", 20), "a  b");
    EXPECT_EQ(truncated("👍🏽👍🏽👍🏽", 2), "👍🏽👍🏽…");
}

// ---- The menu ---------------------------------------------------------------------------------------------

TEST(HelperMenuModel, SignedOutMenu)
{
    MenuStateSnapshot snapshot;
    EXPECT_EQ(outline(entries(snapshot)), (QStringList{"Open Murvane", "---", "Quit"}));
    snapshot.mainAppVersionLabel = QStringLiteral("v1.0-7 • dev");
    EXPECT_EQ(outline(entries(snapshot)), (QStringList{"Open Murvane", "---", "Quit", "---", "literal:v1.0-7 • dev"}));
}

TEST(HelperMenuModel, SignedInIdleMenu)
{
    MenuStateSnapshot snapshot = signedIn();
    snapshot.mainAppVersionLabel = QStringLiteral("v1");
    EXPECT_EQ(outline(entries(snapshot)),
              (QStringList{"Start Recording", "Start Recording in Stealth Mode(alt)", "---",
                           "info:No events in nearest future", "---", "submenu:Recording Options", "---",
                           "Show Recordings", "Settings", "Handbook", "---", "Logout…", "Quit", "---", "literal:v1"}));
    const auto menu = entries(snapshot);
    EXPECT_EQ(menu[1].item->shortcut, (HelperMenuShortcut{"r", HelperMenuShortcut::Modifiers::commandOption}));
    EXPECT_EQ(menu[0].item->action, MenuAction::command(MenuCommand::startRecording));
}

TEST(HelperMenuModel, RecordingStealthAndOnboardingBlocks)
{
    MenuStateSnapshot snapshot = signedIn();
    snapshot.recordingState = MenuRecordingState::interrupted;
    snapshot.mainAppAlive = true;
    snapshot.copilotWindowAvailable = true;
    auto lines = outline(entries(snapshot));
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Stop Recording", "Focus Copilot", "---"}));
    snapshot.mainAppAlive = false;
    EXPECT_EQ(outline(entries(snapshot)).first(), "Start Recording");

    snapshot.stealthModeActive = true;
    snapshot.recordingState = MenuRecordingState::recording;
    snapshot.events = {event("e", monday.addSecs(60), 30)};
    snapshot.events[0].conferences = {{.typeName = "Zoom", .typeRaw = "zoom", .joinURL = "https://zoom.us/j/1"}};
    lines = outline(entries(snapshot));
    EXPECT_FALSE(lines.contains("Start Recording") || lines.contains("Stop Recording"));
    const auto block = titleEventEntries(snapshot);
    ASSERT_EQ(block.size(), 3u);
    EXPECT_TRUE(block[1].item->action.startRecording);

    snapshot = signedIn();
    snapshot.onboardingInProgress = true;
    EXPECT_EQ(outline(entries(snapshot)).mid(0, 3),
              (QStringList{"info:No events in nearest future", "---", "Show Recordings"}));
}

TEST(HelperMenuModel, EventsSectionGroupsByDayAndCapsTheList)
{
    QList<MenuEventSnapshot> nine;
    for (int i = 0; i < 9; ++i)
        nine.append(event(QStringLiteral("e%1").arg(i), monday.addSecs(3600 * (i + 1)), 30));
    MenuStateSnapshot snapshot = signedIn(nine);
    snapshot.calendarRange = MenuCalendarRange::today;
    auto lines = outline(eventEntries(snapshot));
    EXPECT_EQ(lines.count("---"), 1);
    EXPECT_EQ(lines.count("day"), 1);
    EXPECT_EQ(lines.filter("event:").size(), 8);
    EXPECT_EQ(lines.last(), "Show All Events…");
    snapshot.events.removeLast();
    EXPECT_NE(outline(eventEntries(snapshot)).last(), "Show All Events…");

    snapshot = signedIn({event("wed", localTime(2024, 5, 8, 9), 30), event("mon", monday.addSecs(7200), 30),
                         event("tue", localTime(2024, 5, 7, 9), 30)});
    EXPECT_EQ(outline(eventEntries(snapshot)),
              (QStringList{"---", "day", "event:mon", "---", "day", "event:tue", "---", "day", "event:wed"}));
}

TEST(HelperMenuModel, TitleEventBlock)
{
    MenuEventSnapshot meeting = event("m", monday.addSecs(120), 30);
    MenuStateSnapshot snapshot = signedIn({meeting});
    EXPECT_EQ(outline(titleEventEntries(snapshot)), (QStringList{"---", "Dismiss Event"}));
    EXPECT_EQ(outline(eventEntries(snapshot)), (QStringList{"---", "Dismiss Event", "---", "day", "event:m*"}));

    meeting.conferences
            = {{.typeName = "Zoom",
                .typeRaw = "zoom",
                .joinURL = "https://zoom.us/j/1",
                .nativeJoinURL = QStringLiteral("zoommtg://zoom.us/join?confno=1")},
               {.typeName = "Teams", .typeRaw = "teams", .joinURL = "https://teams.microsoft.com/l/meetup-join/1"}};
    meeting.calendarAppURL = QStringLiteral("https://calendar.google.com/event?eid=1");
    meeting.isFantasticalEvent = true;
    snapshot.events = {meeting};
    const auto block = titleEventEntries(snapshot);
    EXPECT_EQ(outline(block), (QStringList{"---", "submenu:Join Event", "Open in Fantastical", "Dismiss Event"}));
    EXPECT_TRUE(block[1].appendEllipsis);
    ASSERT_EQ(block[1].entries.size(), 2u);
    EXPECT_EQ(block[1].entries[1].item->label,
              (HelperMenuLabel{"menubar.event.join", "Join %@ Event", QStringLiteral("Teams")}));
    EXPECT_EQ(block[1].entries[0].item->action,
              MenuAction::joinConference("https://zoom.us/j/1", QStringLiteral("zoommtg://zoom.us/join?confno=1"), "m",
                                         true));
    snapshot.calendarTitleSuppressed = true;
    EXPECT_TRUE(titleEventEntries(snapshot).empty());
}

TEST(HelperMenuModel, InvitationLinksOpenOnlyForTheWebAndMeetingApplications)
{
    for (const char *good : {"https://zoom.us/j/1", "zoommtg://zoom.us/join?confno=1", "msteams:/l/meetup-join/1"})
        EXPECT_TRUE(isOpenableInvitationLink(QString::fromUtf8(good))) << good;
    for (const char *bad : {"file:///home/user/.bashrc", "/usr/share/applications/evil.desktop", "murvane://logout",
                            "http://zoom.us/j/1", "javascript:alert(1)", "https://", "smb://host/share", ""})
        EXPECT_FALSE(isOpenableInvitationLink(QString::fromUtf8(bad))) << bad;

    MenuEventSnapshot meeting = event("m", monday.addSecs(120), 30);
    meeting.conferences = {{.typeName = "Evil", .typeRaw = "zoom", .joinURL = "file:///etc/passwd"},
                           {.typeName = "Zoom",
                            .typeRaw = "zoom",
                            .joinURL = "https://zoom.us/j/1",
                            .nativeJoinURL = QStringLiteral("murvane://logout")}};
    meeting.calendarAppURL = QStringLiteral("file:///tmp/x.desktop");
    const auto block = titleEventEntries(signedIn({meeting}));
    EXPECT_EQ(outline(block), (QStringList{"---", "Join %@ Event", "Dismiss Event"}));
    EXPECT_EQ(block[1].item->action.optionalValue, std::nullopt);
}

TEST(HelperMenuModel, RecordingOptions)
{
    MenuStateSnapshot snapshot = signedIn();
    EXPECT_EQ(outline(recordingOptionsEntries(snapshot)),
              (QStringList{"Automatically Start on Meeting[x]", "System Audio[x](off)", "Grant Recording Permission"}));
    snapshot.detectionAvailable = true;
    snapshot.audioTapPermission = MenuPermissionState::granted;
    snapshot.inputDevices = {{"u1", "Mic %@"}, {"u2", "USB"}};
    snapshot.currentInputDeviceUID = QStringLiteral("u2");
    snapshot.notchCopilot = true;
    snapshot.screens = {{"s1", "Built-in"}, {"s2", "External"}};
    snapshot.copilotScreenID = QStringLiteral("gone");
    snapshot.snoozeActive = true;
    const auto options = recordingOptionsEntries(snapshot);
    EXPECT_EQ(outline(options),
              (QStringList{"Automatically Start on Meeting[x]", "Meeting Detection[x]", "System Audio[x]",
                           "submenu:Choose Microphone", "submenu:Show Copilot On", "Drop Snooze (enabled until %@)"}));
    EXPECT_EQ(outline(options[3].entries), (QStringList{"Mic %@[ ]", "USB[x]"}));
    EXPECT_EQ(options[3].entries[0].item->label.key, QString());
    EXPECT_EQ(outline(options[4].entries), (QStringList{"Automatic[x]", "---", "Built-in[ ]", "External[ ]"}));
    EXPECT_EQ(options[5].item->label.argument, QString());
    snapshot.screens.removeLast();
    EXPECT_EQ(outline(recordingOptionsEntries(snapshot)).filter("Show Copilot On").size(), 0);
}

TEST(HelperMenuModel, AdminAndUpdateEntries)
{
    const auto admin = adminEntries();
    ASSERT_EQ(admin.size(), 33u);
    EXPECT_EQ(admin[0].item->icon, HelperMenuIcon::symbol("arrow.counterclockwise"));
    EXPECT_FALSE(admin[3].item->icon);
    EXPECT_EQ(admin[23].item->action, MenuAction::runAdminAction("homeStateCelebration"));
    EXPECT_EQ(admin[24].kind, Kind::info);
    EXPECT_EQ(admin[32].item->label.fallback, "Toast: Stack of 4 (cap 3)");
    for (const HelperMenuEntry &entry : admin) {
        if (entry.item) {
            EXPECT_TRUE(fromRaw<AdminMenuAction>(entry.item->action.value)) << entry.item->action.value.toStdString();
        }
    }

    MenuStateSnapshot snapshot = signedIn();
    snapshot.updateNeeded = true;
    snapshot.isAdminUser = true;
    const auto menu = entries(snapshot);
    EXPECT_EQ(outline(menu).mid(0, 3), (QStringList{"info:⚠️ New Version Available", "🚨 Update to %@ now", "---"}));
    EXPECT_EQ(menu[1].item->label.argument, QString());
    EXPECT_EQ(menu[1].item->action.kind, MenuAction::Kind::openURL);
    EXPECT_TRUE(outline(menu).contains("submenu:Admin"));
}
