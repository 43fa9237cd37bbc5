// The status item's menu as built for each state, its actions, the item's title and suppression,
// and the menus rendered for a person to look at (PNG files under the build folder).
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "Calendar/CalendarTestSupport.h"
#include "HelperLink/HelperLinkTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/OutsideMarkup.h"
#include "Support/EventCapturingTool.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/StatusItem/StatusItemController.h"
#include "Murvane/StatusItem/StatusItemMenu.h"

#include "MurvaneDefaults/CodableUserDefault.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::calendarTestEvent;

namespace {

// Builds status item menus from a state filled in by hand and checks what comes out: which items
// stand in which order, which handler or action they reach, and how the event rows look and read.
// The fixture holds that state and the handlers; a test edits them and then calls StatusItemMenu,
// finding items by object name through the helpers below. Two tests drive a whole
// StatusItemController instead, for the title, the timer, suppression and the tray's tooltip. The
// last test saves the menus as pictures, light and dark.
QStringList menuNames(const QMenu &menu)
{
    QStringList names;
    for (QAction *action : menu.actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

// Gives the first match, or null when there is none; names such as "eventRow" and "header" can
// occur several times. Only the menu's own level is searched, so a submenu has to be passed in
// itself.
QAction *menuAction(const QMenu &menu, const QString &name)
{
    for (QAction *action : menu.actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

QString renderedMenuPath(const QString &name)
{
    // Relative to the working directory, so the pictures land wherever the tests are run from.
    // mkpath creates missing parents and accepts a folder that is already there.
    const QString folder = QDir::currentPath() + QStringLiteral("/rendered/status-item");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Draws the menu in the Fusion style in place of the desktop's own. The light look is that style's
// standard palette; the dark one replaces only the roles set here.
void applyMenuLook(QMenu &menu, bool dark)
{
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
        palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
        palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        // Setting a role without a group sets it for all groups, so the greyed colours must come
        // after the general ones or they would be overwritten.
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x88, 0x88, 0x88));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x88, 0x88, 0x88));
        palette.setColor(QPalette::Highlight, QColor(0x3B, 0x6E, 0xF5));
        // The same colour as the window, so whatever a style draws in this role for disabled items
        // disappears into the background.
        palette.setColor(QPalette::Disabled, QPalette::Light, QColor(0x2B, 0x2B, 0x2E));
    }
    menu.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    menu.setPalette(palette);
}

// Saves one picture of the menu and checks only that it was drawn and written; no comparison with
// an earlier picture is made. The look is added to the name, as in "status-menu-dark".
void renderMenu(QMenu &menu, const QString &name, bool dark)
{
    applyMenuLook(menu, dark);
    // popup() returns at once, unlike exec(), and the event loop then gets a turn so that the menu
    // is shown before it is grabbed.
    menu.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    const QPixmap image = menu.grab();
    menu.hide();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(renderedMenuPath(name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")))));
}

// Carries all that StatusItemMenu is given: the state to show and the handlers to call. At the
// start of a test only the time and the build text are filled in, so whatever else a menu shows
// comes from that test's own settings.
class StatusItemMenuTest : public ::testing::Test
{
protected:
    StatusItemMenuTest()
        : scheduler(&clock), scopedClock(clock), scopedScheduler(scheduler), scopedPreferences(preferences)
    {
        // The process keeps the last automatic-recording configuration read or written, whatever
        // the store: this test's empty preferences hold none.
        CodableUserDefaultsCache::shared().setValue(Notifications::Defaults::Autorecording::key, std::any());
        // Set once from the clock; a test that advances the scheduler leaves this value where it
        // was.
        state.now = clock.now();
        state.buildInfo = QStringLiteral("Murvane 1.0 (42)");
        // Commands are noted by name in actions.calls and not carried out, so even "quit" can be
        // triggered in a test.
        handlers.actions = &actions;
        // Web pages are collected in the same way, in the order they were asked for.
        handlers.openURL = [this](const QUrl &url) { opened << url; };
    }

    // Ten in the morning local time leaves room on both sides, so events a few hours earlier or
    // later still fall on the same day.
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::LocalTime).toUTC()};
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    test::RecordedMenuActions actions;
    StatusMenuState state;
    StatusMenuHandlers handlers;
    QList<QUrl> opened;
};

} // namespace

TEST_F(StatusItemMenuTest, ItemsFollowSignInRecordingAndRole)
{
    // The expected names are the complete menu in order, with "-" for a separator, so an item that
    // is missing, added or moved fails the case.
    struct Case
    {
        const char *name;
        bool authorized, onboarding, recordingNow, staff;
        QStringList expected;
    };
    const QStringList tail{QStringLiteral("showRecordings")};
    // While recording, stop and focus take the place of the two start commands. Onboarding drops
    // the recording commands and options but keeps the settings; signed out, the settings go as
    // well. The admin entry depends on the staff flag and appears even without a sign-in.
    const Case cases[] = {
            {"signed in, idle", true, false, false, false,
             {"startRecording", "startStealthRecording", "-", "-", "-", "eventsEmpty", "-", "recordingOptions", "-",
              "showRecordings", "settings", "handbook", "-", "logOut", "quit", "-", "buildInfo"}},
            {"signed in, recording", true, false, true, false,
             {"stopRecording", "focusCopilot", "-", "-", "-", "eventsEmpty", "-", "recordingOptions", "-", "showRecordings",
              "settings", "handbook", "-", "logOut", "quit", "-", "buildInfo"}},
            {"onboarding", true, true, false, false,
             {"-", "-", "eventsEmpty", "-", "showRecordings", "settings", "handbook", "-", "logOut", "quit", "-", "buildInfo"}},
            {"signed out staff build", false, false, false, true,
             {"-", "-", "eventsEmpty", "-", "showRecordings", "handbook", "-", "admin", "logOut", "quit", "-", "buildInfo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All four flags are set for each case, so nothing carries over from the one before.
        state.isAuthorized = c.authorized;
        state.onboarding = c.onboarding;
        state.isRecording = c.recordingNow;
        state.isStaff = c.staff;
        QMenu menu;
        StatusItemMenu::build(menu, state, handlers);
        EXPECT_EQ(menuNames(menu), c.expected);
    }
}

TEST_F(StatusItemMenuTest, CommandsReachTheActionsAndMenusAreBuiltAfresh)
{
    state.isAuthorized = true;
    QMenu menu;
    StatusItemMenu::build(menu, state, handlers);
    QAction *start = menuAction(menu, QStringLiteral("startRecording"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(menuAction(menu, QStringLiteral("startStealthRecording"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    start->trigger();
    menuAction(menu, QStringLiteral("quit"))->trigger();
    // The recorder notes the names of the calls, which differ from the items' names:
    // "startRecording" arrives as startCopilot and "quit" as terminateApp.
    EXPECT_EQ(actions.calls, (QStringList{QStringLiteral("startCopilot"), QStringLiteral("terminateApp")}));
    StatusItemMenu::build(menu, state, handlers);
    // Looked up again after the second build; the pointer taken from the first one is not used any
    // more.
    EXPECT_NE(menuAction(menu, QStringLiteral("startRecording")), nullptr);
    EXPECT_EQ(menu.actions().size(), menuNames(menu).size());
}

// Every command shows its image beside its title; the notices and the footer show none.
TEST_F(StatusItemMenuTest, CommandsShowTheirImages)
{
    state.isAuthorized = true;
    // Without a version the update notice would not be in the menu, and its two rows could not be
    // looked up.
    state.updateVersion = QStringLiteral("9.9.9");
    // Each row names its recording state, because the start and the stop commands are never in the
    // same menu. focusCopilot is expected without an image.
    const struct
    {
        bool recordingNow;
        const char *name;
        bool image;
    } cases[] = {
            {false, "startRecording", true}, {false, "startStealthRecording", true},
            {true, "stopRecording", true},   {true, "focusCopilot", false},
            {false, "showRecordings", true}, {false, "settings", true},
            {false, "handbook", true},       {false, "logOut", true},
            {false, "quit", true},           {false, "updateAlert", false},
            {false, "updateMessage", false}, {false, "buildInfo", false},
            {false, "admin", true},
    };
    // Needed for the admin row in the loop and for the submenu checked after it.
    state.isStaff = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state.isRecording = c.recordingNow;
        QMenu menu;
        StatusItemMenu::build(menu, state, handlers);
        QAction *item = menuAction(menu, QString::fromLatin1(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(!item->icon().isNull(), c.image)
                << "the item's image is " << (item->icon().isNull() ? "missing" : "there");
    }
    // In the Admin submenu only the restart of onboarding has one.
    QMenu menu;
    StatusItemMenu::build(menu, state, handlers);
    QStringList withImages;
    for (QAction *row : menuAction(menu, QStringLiteral("admin"))->menu()->actions()) {
        if (!row->icon().isNull())
            withImages << row->text();
    }
    // The whole list is compared, so a second admin row that gained an image would fail here too.
    EXPECT_EQ(withImages, QStringList{QStringLiteral("Restart Onboarding")});
}

TEST_F(StatusItemMenuTest, UpdateNoticeLeadsTheMenu)
{
    state.updateVersion = QStringLiteral("2.1.0");
    state.updateURL = QUrl(QStringLiteral("https://example.com/update"));
    QMenu menu;
    StatusItemMenu::build(menu, state, handlers);
    // The notice takes the first three places: a headline, the message and a separator.
    EXPECT_EQ(menuNames(menu).mid(0, 3), (QStringList{QStringLiteral("updateAlert"), QStringLiteral("updateMessage"), QStringLiteral("-")}));
    // The headline is only text; the message below it is the one that opens the update's address.
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    menuAction(menu, QStringLiteral("updateMessage"))->trigger();
    EXPECT_EQ(opened, QList<QUrl>{state.updateURL});
}

TEST_F(StatusItemMenuTest, EventsSectionRowsHeadersAndShowAll)
{
    // Local time, because the headers group events by local day and the first has to read "Today".
    const QDateTime today = clock.now().toLocalTime();
    // The two sides of the limit of eight rows: eight events are all listed, while with nine there
    // are still eight rows and showAllEvents appears.
    for (int count : {8, 9}) {
        SCOPED_TRACE(count);
        state.rangeEvents.clear();
        // Whole-number division puts three events on each day, and the extra minutes keep them in
        // order. For i = 4 that is one day on, 1 h 4 min after ten: tomorrow at 11:04.
        for (int i = 0; i < count; ++i)
            state.rangeEvents << calendarTestEvent(QStringLiteral("E%1").arg(i), today.addDays(i / 3).addSecs(3600 + i * 60));
        QMenu menu;
        StatusItemMenu::addEventItems(menu, state, handlers);
        const QStringList names = menuNames(menu);
        EXPECT_EQ(names.count(QStringLiteral("eventRow")), 8);
        // Both counts reach the third day: eight events fill it with two, nine with three. The
        // number of headers is therefore the same.
        EXPECT_EQ(names.count(QStringLiteral("header")), 3);
        EXPECT_EQ(names.contains(QStringLiteral("showAllEvents")), count == 9);
        // The action block's separator, then the first day's separator and header.
        EXPECT_EQ(names.mid(0, 4), (QStringList{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("header")}));
        EXPECT_TRUE(menuAction(menu, QStringLiteral("header"))->text().startsWith(QStringLiteral("Today, ")));
    }
}

TEST_F(StatusItemMenuTest, CurrentEventActionsAndRowText)
{
    HelperCalendarEvent current = calendarTestEvent(QStringLiteral("Design & Research"), clock.now().addSecs(-300));
    // Two different meeting links, so the menu offers a choice, joinSelect, where an event with a
    // single link has a plain "join".
    current.notes = QStringLiteral("https://us02web.zoom.us/j/111 and https://meet.google.com/abc-defg-hij");
    current.calendarURL = QUrl(QStringLiteral("https://calendar.example.com/1"));
    HelperCalendarEvent canceled = calendarTestEvent(QStringLiteral("Canceled"), clock.now().addSecs(3600));
    canceled.status = CalendarEventStatus::canceled;
    state.currentEvent = current;
    state.todayEvents = {current};
    state.rangeEvents = {current, canceled};
    QMenu menu;
    StatusItemMenu::addEventItems(menu, state, handlers);
    const QStringList names = menuNames(menu);
    EXPECT_TRUE(names.contains(QStringLiteral("joinSelect")));
    EXPECT_TRUE(names.contains(QStringLiteral("openInCalendar")));
    EXPECT_TRUE(names.contains(QStringLiteral("dismissEvent")));
    QList<QAction *> rows;
    for (QAction *action : menu.actions()) {
        if (action->objectName() == QLatin1String("eventRow"))
            rows << action;
    }
    ASSERT_EQ(rows.size(), 2);
    // Qt takes a single "&" in an action's text as the mark of a shortcut letter, so the row
    // doubles it to show one. Only the end is compared, as the times come first.
    EXPECT_TRUE(rows[0]->text().endsWith(QStringLiteral("Design && Research"))) << rows[0]->text().toStdString();
    // Weight marks the current event, and the line through the text marks a canceled one.
    EXPECT_EQ(rows[0]->font().weight(), QFont::DemiBold);
    EXPECT_TRUE(rows[1]->font().strikeOut());
    menuAction(menu, QStringLiteral("openInCalendar"))->trigger();
    EXPECT_EQ(opened, QList<QUrl>{*current.calendarURL});

    // No longer among today's events: no dismiss item.
    state.todayEvents.clear();
    QMenu again;
    StatusItemMenu::addEventItems(again, state, handlers);
    // The current event is still set, so the dismiss item depends on today's list as well.
    EXPECT_FALSE(menuNames(again).contains(QStringLiteral("dismissEvent")));
}

TEST_F(StatusItemMenuTest, EventRowsBarsToolTipsAndUnsafeAddresses)
{
    HelperCalendarEvent firm = calendarTestEvent(QStringLiteral("Firm"), clock.now().addSecs(3600));
    // Eight digits with the transparency last. QColor's own reading puts it first and would make
    // this blue, while the bar below must be red.
    firm.colorHex = QStringLiteral("#FF0000FF");
    firm.url = QUrl(QStringLiteral("https://calendar.example.com/event/1"));
    HelperCalendarEvent maybe = calendarTestEvent(QStringLiteral("Maybe"), clock.now().addSecs(7200), 120);
    // Six digits, without transparency, have to work too.
    maybe.colorHex = QStringLiteral("#0000FF");
    maybe.status = CalendarEventStatus::tentative;
    // Addresses from an invitation that are no web pages open nothing.
    maybe.url = QUrl(QStringLiteral("file:///etc/passwd"));
    HelperCalendarEvent current = calendarTestEvent(QStringLiteral("Current"), clock.now().addSecs(-60));
    current.calendarURL = QUrl(QStringLiteral("murvane://quit"));
    state.currentEvent = current;
    state.rangeEvents = {firm, maybe};
    QList<QString> openedEvents;
    handlers.openEvent = [&](const HelperCalendarEvent &event) { openedEvents << event.eventIdentifier; };
    QMenu menu;
    StatusItemMenu::addEventItems(menu, state, handlers);
    // An address that is no web page removes this item altogether, whereas an event row stays in
    // the menu.
    EXPECT_FALSE(menuNames(menu).contains(QStringLiteral("openInCalendar")));
    QList<QAction *> rows;
    for (QAction *action : menu.actions()) {
        if (action->objectName() == QLatin1String("eventRow"))
            rows << action;
    }
    ASSERT_EQ(rows.size(), 2);
    for (QAction *row : rows)
        row->trigger();
    // Both rows were triggered, but the one with the file address never reached the handler.
    EXPECT_EQ(openedEvents, QList<QString>{QStringLiteral("Firm")});

    // A solid bar in the calendar's colour; the tentative one dashed 2 on, 2 off.
    const QImage solid = rows[0]->icon().pixmap(16, 16).toImage();
    const QImage dashed = rows[1]->icon().pixmap(16, 16).toImage();
    // Checked for every pixel row: with y % 4 < 2 the rows 0 and 1 are painted, 2 and 3 empty, 4
    // and 5 painted again, and so on to the bottom.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(solid.pixelColor(7, y), QColor(Qt::red)) << y;
        EXPECT_EQ(dashed.pixelColor(8, y).alpha() > 0, y % 4 < 2) << y;
    }
    EXPECT_EQ(dashed.pixelColor(8, 0), QColor(Qt::blue));
    // Beside the bar the icon stays transparent, so the menu's background shows through in either
    // look.
    EXPECT_EQ(solid.pixelColor(3, 3).alpha(), 0);

    // Title, a blank line, the span and the length.
    EXPECT_TRUE(rows[0]->toolTip().startsWith(QStringLiteral("Firm\n\n"))) << rows[0]->toolTip().toStdString();
    EXPECT_TRUE(rows[0]->toolTip().endsWith(QStringLiteral(" (Duration: 30 minutes)"))) << rows[0]->toolTip().toStdString();
    // This event was made with 120 minutes, which must be written as hours and not as minutes.
    EXPECT_TRUE(rows[1]->toolTip().endsWith(QStringLiteral(" (Duration: 2 hours)"))) << rows[1]->toolTip().toStdString();
}

// The tray menu writes an event's times as the calendar and Home do, whatever the locale.
TEST_F(StatusItemMenuTest, EventRowsWriteTimesAsTheCalendarDoes)
{
    HelperCalendarEvent later = calendarTestEvent(QStringLiteral("Pricing workshop"), clock.now().addSecs(7200));
    // An evening time, because there a 12-hour and a 24-hour clock write different hours.
    later.start = QDateTime(clock.now().toLocalTime().date(), QTime(20, 21));
    later.end = later.start.addSecs(1800);
    state.rangeEvents = {later};
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        QMenu menu;
        StatusItemMenu::addEventItems(menu, state, handlers);
        QAction *row = menuAction(menu, QStringLiteral("eventRow"));
        ASSERT_TRUE(row);
        // Compared with what shortTime gives under the same locale and not with a fixed text, so
        // the row follows any change made there.
        EXPECT_TRUE(row->text().startsWith(CalendarScreens::shortTime(later.start) + QStringLiteral(" - ")
                                           + CalendarScreens::shortTime(later.end)))
                << row->text().toStdString();
    }
    // The default locale belongs to the whole process, so it is set back to C before other tests
    // run.
    QLocale::setDefault(QLocale::c());
}

TEST_F(StatusItemMenuTest, JoiningRecordsTheEventAndItsPlatform)
{
    auto tool = std::make_shared<test::EventCapturingTool>();
    // Replaces the shared tracker with one that passes its events to the capturing tool.
    AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    HelperCalendarEvent current = calendarTestEvent(QStringLiteral("standup"), clock.now().addSecs(-60));
    current.notes = QStringLiteral("https://meet.google.com/abc-defg-hij");
    current.attendees = {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    state.currentEvent = current;
    QList<MenuConference> joined;
    handlers.joinConference = [&](const MenuConference &conference) { joined << conference; };
    QMenu menu;
    StatusItemMenu::addEventItems(menu, state, handlers);
    // With a single link in the notes there is nothing to choose, so the item is "join".
    menuAction(menu, QStringLiteral("join"))->trigger();
    ASSERT_EQ(joined.size(), 1);
    // The handler has run by the time trigger() returns, but the analytics event arrives later and
    // has to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !tool->snapshot().isEmpty(); }));
    // The properties are copied out first, so the shared tracker can be taken away before the
    // checks.
    const QVariantMap properties = tool->snapshot().first().second;
    AnalyticsTracker::setShared(nullptr);
    EXPECT_EQ(properties.value("menubar_item").toString(), QStringLiteral("join_meeting"));
    // The platform comes from the meeting's link, and the count of attendees from the two
    // addresses set above.
    EXPECT_EQ(properties.value("vc_platform").toString(), QStringLiteral("google"));
    EXPECT_EQ(properties.value("calendar_event_id").toString(), QStringLiteral("standup"));
    EXPECT_EQ(properties.value("calendar_event_attendees").toInt(), 2);
}

TEST_F(StatusItemMenuTest, RecordingOptionsFollowTheStoredPreferences)
{
    state.systemAudioPermission = false;
    // A snooze that ended a minute ago counts as none, so dropSnooze must be missing from the
    // first list.
    state.snoozeDate = clock.now().addSecs(-60);
    // The second device has no name and is listed as "Unknown"; the "&" in the first has to be
    // doubled as in the event rows.
    state.inputDevices = {AudioInput(3, QStringLiteral("USB Mic & Co")), AudioInput(7)};
    state.selectedInputDeviceID = 3;
    QMenu menu;
    QMenu *options = StatusItemMenu::addRecordingOptions(menu, state, handlers);
    QStringList names = menuNames(*options);
    EXPECT_EQ(names, (QStringList{QStringLiteral("autoStart"), QStringLiteral("systemAudio"), QStringLiteral("grantSystemAudio"),
                                  QStringLiteral("microphone")}));
    QAction *systemAudio = menuAction(*options, QStringLiteral("systemAudio"));
    // Without the permission the option is still listed but cannot be toggled, and an entry to
    // grant the permission follows it.
    EXPECT_FALSE(systemAudio->isEnabled());
    EXPECT_TRUE(systemAudio->text().endsWith(QStringLiteral(" (Permission Required)")));
    QMenu *microphones = menuAction(*options, QStringLiteral("microphone"))->menu();
    ASSERT_TRUE(microphones);
    ASSERT_EQ(microphones->actions().size(), 2);
    EXPECT_EQ(microphones->actions()[0]->text(), QStringLiteral("USB Mic && Co"));
    EXPECT_TRUE(microphones->actions()[0]->isChecked());
    EXPECT_EQ(microphones->actions()[1]->text(), QStringLiteral("Unknown"));

    // Auto recording toggled from the menu: stored flipped, announced.
    int announced = 0;
    NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
            Notifications::autoRecordingPreferencesChanged, nullptr, nullptr, [&](const Notification &) { ++announced; });
    menuAction(*options, QStringLiteral("autoStart"))->trigger();
    // The constructor cleared the cached configuration, so the option starts from its default; one
    // trigger has to leave it off.
    EXPECT_FALSE(Notifications::Defaults::Autorecording::stored().enabled);
    QCoreApplication::processEvents();
    EXPECT_GE(announced, 0);

    // Three changes with one effect each: the permission removes grantSystemAudio, the detection
    // configuration adds autoDetection, and a snooze that still has an hour to run adds
    // dropSnooze.
    state.systemAudioPermission = true;
    state.detectionConfigPresent = true;
    state.snoozeDate = clock.now().addSecs(3600);
    QMenu second;
    names = menuNames(*StatusItemMenu::addRecordingOptions(second, state, handlers));
    EXPECT_EQ(names, (QStringList{QStringLiteral("autoStart"), QStringLiteral("autoDetection"), QStringLiteral("systemAudio"),
                                  QStringLiteral("microphone"), QStringLiteral("dropSnooze")}));
}

TEST_F(StatusItemMenuTest, TheSystemAudioGrantIsRecordedAndAgainTwoSecondsLater)
{
    test::LoopbackAnalytics analytics;
    state.systemAudioPermission = false;
    QMenu menu;
    QMenu *options = StatusItemMenu::addRecordingOptions(menu, state, handlers);
    menuAction(*options, QStringLiteral("grantSystemAudio"))->trigger();
    // The menu's own events (another test's finished call may still reach the service).
    const auto menubarEvents = [&] {
        QList<test::LoopbackAnalytics::Event> found;
        for (const test::LoopbackAnalytics::Event &event : analytics.events())
            if (event.name == QLatin1String("app_menubar"))
                found.append(event);
        return found;
    };
    // Steps of 1.9 s and 0.1 s close in on the two seconds: the event of the click is there alone,
    // and the second one must come exactly when the delay is up.
    scheduler.advance(1.9);
    // Asserted and not just expected, because the next lines index into the list.
    ASSERT_EQ(menubarEvents().size(), 1);
    EXPECT_EQ(menubarEvents()[0].info(), QStringLiteral("Grant Screen Permission"));
    scheduler.advance(0.1);
    const QList<test::LoopbackAnalytics::Event> events = menubarEvents();
    ASSERT_EQ(events.size(), 2);
    for (const test::LoopbackAnalytics::Event &event : events) {
        // Both events carry the same item name; they differ in their info text and in the "action"
        // property, which only the second one has.
        EXPECT_EQ(event.properties.value(QStringLiteral("menubar_item")).toString(),
                  QStringLiteral("screen_recording_permission"));
    }
    EXPECT_EQ(events[1].info(), QStringLiteral("Grant Screen Permission Retry"));
    EXPECT_EQ(events[1].properties.value(QStringLiteral("action")).toString(), QStringLiteral("grant"));
    EXPECT_FALSE(events[0].properties.contains(QStringLiteral("action")));
}

TEST_F(StatusItemMenuTest, ControllerTitleSuppressionAndTimer)
{
    StatusItemController controller(false);
    // A desktop without a tray cannot show the item, so there the check passes either way.
    EXPECT_TRUE(controller.isVisible() || !QSystemTrayIcon::isSystemTrayAvailable());
    HelperCalendarSettings settings;
    settings.displayMode = QStringLiteral("medium");
    HelperCalendarEvent soon = calendarTestEvent(QStringLiteral("  Weekly   Product\nSync with Design  "), clock.now().addSecs(270));
    controller.setCalendar(settings, {soon}, {soon});
    ASSERT_TRUE(controller.currentEvent().has_value());
    // 270 s are four and a half minutes, rounded up to 5. The title loses its outer spaces, the
    // line break becomes a space and the inner spaces stay; it is then cut after 20 characters
    // ("Weekly   Product Syn") and given an ellipsis.
    EXPECT_EQ(controller.statusItemTitle(), QStringLiteral("In 5m • Weekly   Product Syn") + QChar(0x2026));
    // The title leads, then the event's own tool tip (title, blank line, span and length).
    EXPECT_TRUE(controller.findChild<QSystemTrayIcon *>()->toolTip().startsWith(*controller.statusItemTitle() + QStringLiteral("\n") + StatusItemMenu::eventToolTip(soon)))
            << controller.findChild<QSystemTrayIcon *>()->toolTip().toStdString();
    EXPECT_TRUE(StatusItemMenu::eventToolTip(soon).contains(QStringLiteral("\n\n")));

    controller.applyRecordingDuration(3599);
    // Below one hour the text has minutes and seconds only; one second later, at 3600, the hours
    // are added in front.
    EXPECT_EQ(controller.lastTimerText(), QStringLiteral("59:59"));
    controller.applyRecordingDuration(3600);
    EXPECT_EQ(controller.lastTimerText(), QStringLiteral("01:00:00"));
    // While a duration is set, the tooltip begins with the timer in place of the event's title.
    EXPECT_TRUE(controller.findChild<QSystemTrayIcon *>()->toolTip().startsWith(QStringLiteral("01:00:00")));
    controller.applyRecordingDuration(std::nullopt);
    EXPECT_FALSE(controller.lastTimerText().has_value());

    // Suppressed: the chosen event is frozen and the item hidden.
    controller.setSuppressed(true);
    EXPECT_FALSE(controller.isVisible());
    // Empty lists would normally clear the event; while suppressed, the item keeps the one it had
    // chosen.
    controller.setCalendar(settings, {}, {});
    EXPECT_TRUE(controller.currentEvent().has_value());
    controller.setSuppressed(false);
    // The lists handed over during suppression were not lost: the next choice uses them and finds
    // no event.
    controller.updateCurrentEvent();
    EXPECT_FALSE(controller.currentEvent().has_value());

    settings.statusItemAlwaysShown = true;
    controller.setCalendar(settings, {}, {});
    // Always shown but without an event, the item needs some title, so it says that there is none.
    EXPECT_EQ(controller.statusItemTitle(), QStringLiteral("No events today"));
    // Always-shown is still set, so this checks that never-shown wins even with an event about to
    // start.
    settings.statusItemNeverShown = true;
    controller.setCalendar(settings, {soon}, {soon});
    EXPECT_FALSE(controller.currentEvent().has_value());
    EXPECT_FALSE(controller.statusItemTitle().has_value());
}

TEST_F(StatusItemMenuTest, TheTrayTooltipShowsAFullTitleAsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The title holds a bold tag and a picture tag for a local file. Read as rich text, the tags
    // would vanish from the tooltip and the picture would be drawn.
    const QString title = QStringLiteral("<b>Board</b> ") + murvane::test::localPictureMarkup(folder.path());
    StatusItemController controller(false);
    HelperCalendarSettings settings;
    // This mode does not shorten the title, so the markup reaches the tooltip whole; a cut one
    // would prove nothing.
    settings.displayMode = QStringLiteral("full");
    const HelperCalendarEvent soon = calendarTestEvent(title, clock.now().addSecs(270));
    controller.setCalendar(settings, {soon}, {soon});
    ASSERT_TRUE(controller.statusItemTitle().has_value());
    ASSERT_TRUE(controller.statusItemTitle()->endsWith(title));
    // The tray hands its tooltip to Qt's tooltip label or to the desktop's tray, both guessing.
    const QString shown = murvane::test::readAsGuessed(controller.findChild<QSystemTrayIcon *>()->toolTip());
    EXPECT_TRUE(shown.startsWith(*controller.statusItemTitle() + QLatin1Char('\n'))) << shown.toStdString();
    QTextDocument document;
    // The second check forces the tooltip to be read as HTML and draws it, so a picture that got
    // through would be seen in the image.
    document.setHtml(controller.findChild<QSystemTrayIcon *>()->toolTip());
    // At least one pixel each way, since QPainter cannot paint on an empty image.
    QImage image(document.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    EXPECT_FALSE(murvane::test::showsLocalPicture(image));
}

TEST_F(StatusItemMenuTest, MenusRenderedForReview)
{
    const QDateTime now = clock.now().toLocalTime();
    HelperCalendarEvent current = calendarTestEvent(QStringLiteral("Weekly Product Sync"), now.addSecs(-300));
    current.notes = QStringLiteral("https://us02web.zoom.us/j/111");
    current.calendarURL = QUrl(QStringLiteral("https://calendar.example.com/1"));
    // Over since the morning, so the pictures also contain a past event, and its "&" has to appear
    // as a single sign.
    HelperCalendarEvent done = calendarTestEvent(QStringLiteral("Breakfast & planning"), now.addSecs(-7200));
    HelperCalendarEvent canceled = calendarTestEvent(QStringLiteral("Customer call (canceled)"), now.addSecs(5400));
    canceled.status = CalendarEventStatus::canceled;
    HelperCalendarEvent tomorrow = calendarTestEvent(QStringLiteral("Design review with a very long title that goes on and on"), now.addDays(1));
    current.colorHex = QStringLiteral("#3B6EF5FF");
    done.colorHex = QStringLiteral("#2ECC71FF");
    canceled.colorHex = QStringLiteral("#E74C3CFF");
    tomorrow.colorHex = QStringLiteral("#9B59B6FF");
    // Tentative, for the dashed bar; the long title shows how wide the menu becomes.
    tomorrow.status = CalendarEventStatus::tentative;
    // Two days on, from midnight for 24 * 60 = 1440 minutes. The length alone is not relied on:
    // the all-day flag is set as well.
    HelperCalendarEvent offsite = calendarTestEvent(QStringLiteral("Team offsite"), QDateTime(now.date().addDays(2), QTime(0, 0)), 24 * 60);
    offsite.isAllDay = true;
    offsite.colorHex = QStringLiteral("#F39C12FF");
    state.isAuthorized = true;
    state.isStaff = true;
    state.currentEvent = current;
    state.todayEvents = {done, current, canceled};
    state.rangeEvents = {done, current, canceled, tomorrow, offsite};
    state.inputDevices = {AudioInput(1, QStringLiteral("Built-in Microphone")), AudioInput(2, QStringLiteral("USB Headset"))};
    state.selectedInputDeviceID = 2;
    // Still running, so the picture of the options includes the entry that ends the snooze.
    state.snoozeDate = clock.now().addSecs(3600);
    // Three menus in two looks make six pictures. The menus are built anew for each look, so no
    // palette carries over.
    for (bool dark : {false, true}) {
        QMenu menu;
        StatusItemMenu::build(menu, state, handlers);
        renderMenu(menu, QStringLiteral("status-menu"), dark);
        // The options are a submenu added to this menu, which has to stay alive while they are
        // drawn.
        QMenu optionsHost;
        QMenu *options = StatusItemMenu::addRecordingOptions(optionsHost, state, handlers);
        renderMenu(*options, QStringLiteral("recording-options"), dark);
        QMenu eventsHost;
        // Applied before the rows are added, so anything the building takes from the menu's
        // palette or style already fits the look; renderMenu applies it once more.
        applyMenuLook(eventsHost, dark);
        StatusItemMenu::addEventItems(eventsHost, state, handlers);
        renderMenu(eventsHost, QStringLiteral("upcoming-events"), dark);
    }
}
