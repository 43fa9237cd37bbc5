// The calendar settings: sections by account, the first state of each checkbox and how it is kept,
// switching a calendar locally and on the backend (failure toast, cancellation, the fall-back to
// what the backend reports), the menu-bar switch, the one queued preferences notification, and the
// accounts the schedule reports as connected.
#include "../Support/WindowTestFixture.h"
#include "Calendar/CalendarTestSupport.h"

#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <gtest/gtest.h>

namespace calendar_settings_tests {

using namespace murvane;
using murvane::test::FakeCalendarSource;

// Drives the calendar settings model against a calendar source held in memory, with the real
// calendar service between them. The fixture fills the source and stores one calendar as switched
// off before a test builds its model from `environment()`, so the model's first states come from
// both places. A switch that goes to the backend ends in the fixture's `updateCalendar`, which
// notes the request and parks the completion in `pending`. The test calls that completion itself
// and can therefore check the state before and after the answer. Sections are compared as text
// through `sectionLines`.
CalendarItem backendCalendar(const QString &id, const QString &title, const QString &source, std::optional<bool> serverEnabled)
{
    return {.calendarId = id, .title = title, .source = source, .colorHex = QStringLiteral("#FF0000FF"), .serverEnabled = serverEnabled};
}

// One line per section, in the model's order: id, title in brackets, then each calendar with its
// state. Only `on` gives a plus; every other state reads as a minus.
QStringList sectionLines(const QList<CheckboxListSection> &sections)
{
    QStringList lines;
    for (const CheckboxListSection &section : sections) {
        QStringList items;
        for (const CheckboxListItem &item : section.items)
            items << item.title + (item.state == CheckboxState::on ? QStringLiteral("+") : QStringLiteral("-"));
        lines << section.id + QStringLiteral(" [") + section.title + QStringLiteral("] ") + items.join(QLatin1Char(' '));
    }
    return lines;
}

// The callbacks in `environment()` capture the fixture, and the model works on its service and
// source, so a model must not outlive the test that built it.
class CalendarSettingsTest : public murvane::test::WindowTest
{
protected:
    CalendarSettingsTest()
    {
        // The order matters: "Work" comes before "work", which makes "Work" the title of the
        // merged group, and Standup comes before Allhands, so a list left unsorted would show. The
        // flags cover on, off and not given.
        source.setCalendars(QList<CalendarItem>{
                backendCalendar("w1", "Standup", "Work", true), backendCalendar("w2", "Allhands", "work", false),
                backendCalendar("h1", "Family", "Home", std::nullopt), backendCalendar("e1", "Loose", "", std::nullopt),
                backendCalendar("w3", "Zeta", "Work", true)});
        // "w3" is on at the backend but off in the stored list, which shows that either one is
        // enough to switch a calendar off.
        preferences.setValue(QStringLiteral("calendar_disabledCalendars"), QStringList{"w3"});
    }
    Settings::CalendarViewModel::Environment environment()
    {
        return {.service = &service,
                .api = &source,
                .isAuthorized = [] { return true; },
                .updateCalendar =
                        [this](const QString &id, bool enabled, Settings::CalendarViewModel::UserCompletion completion) {
                            updates << id + (enabled ? QStringLiteral("=on") : QStringLiteral("=off"));
                            // Nothing is answered here: the change stays open until the test calls
                            // `pending`. A second change replaces the completion of the first, so
                            // a test has to answer one before it starts the next.
                            pending = std::move(completion);
                            return true;
                        },
                .presentFailure = [this](const std::exception &, const QString &title) { toasts << title; }};
    }

    FakeCalendarSource source;
    // Takes the address of `source`, so it has to stay declared after it: members are built in
    // this order and destroyed in reverse.
    CalendarService service{CalendarService::Options{.api = &source}};
    QStringList updates;
    QStringList toasts;
    Settings::CalendarViewModel::UserCompletion pending;
};

TEST(CalendarSourceTitles, PlatformNamesReadAsProducts)
{
    // Known names are matched without regard to case; any other name, the empty one included,
    // comes back unchanged, so an account called "Work" keeps its own title.
    const std::pair<const char *, const char *> cases[] = {{"microsoft_outlook", "Outlook"},
                                                           {"MICROSOFT_OUTLOOK", "Outlook"},
                                                           {"google", "Google Calendar"},
                                                           {"apple", "Desktop calendars"},
                                                           {"Work", "Work"},
                                                           {"", ""}};
    for (const auto &[source, title] : cases)
        EXPECT_EQ(CalendarItem::sourceTitle(QString::fromLatin1(source)), QString::fromLatin1(title)) << source;
}

TEST_F(CalendarSettingsTest, SectionsGroupAccountsWithoutCaseAndKeepTheFirstStateOfEachCalendar)
{
    Settings::CalendarViewModel model(environment());
    EXPECT_TRUE(model.allSections().isEmpty()) << "the pages ask for the sections";
    EXPECT_EQ(model.isMenuBarEnabled(), CheckboxState::on);
    model.reloadSections();
    // By source without case; the title of the group's first calendar; calendars by title; off when
    // switched off here or on the backend, on without a backend flag.
    EXPECT_EQ(sectionLines(model.allSections()),
              (QStringList{"_1 [] Loose+", "Home_1 [Home] Family+", "Work_3 [Work] Allhands- Standup+ Zeta-"}));
    // Item 1 of the Work group is Standup. The source gives its colour as "#FF0000FF" and red is
    // expected, so the last pair is the alpha; read with Qt's own order, alpha first, the same
    // text would be blue.
    EXPECT_EQ(model.allSections().at(2).items.at(1).indicatorColor, QColor(255, 0, 0));

    // A stored change is not shown until the states are refreshed from the stored list and the backend's.
    preferences.setValue(QStringLiteral("calendar_disabledCalendars"), QStringList{"w1"});
    preferences.setValue(QStringLiteral("calendar_hiddenCalendarIds"), QStringList{"h1"});
    model.reloadSections();
    // Rebuilding the sections alone keeps the states already held: Standup stays on and Zeta off,
    // although the stored list now says the opposite.
    EXPECT_EQ(sectionLines(model.allSections()).at(2), QStringLiteral("Work_3 [Work] Allhands- Standup+ Zeta-"));
    model.refreshCalendarStates();
    model.reloadSections();
    // After the refresh "w1" is off through the stored list and "w3", no longer in it, is on. "w2"
    // stays off because the backend has it off, whatever the list says.
    EXPECT_EQ(sectionLines(model.allSections()).at(2), QStringLiteral("Work_3 [Work] Allhands- Standup- Zeta+"));
    EXPECT_EQ(model.hiddenCalendarIds(), QSet<QString>{"h1"});
}

TEST_F(CalendarSettingsTest, SwitchingACalendarChangesItHereAndOnTheBackendOnlyWhenTheBackendKnowsIt)
{
    Settings::CalendarViewModel model(environment());
    model.reloadSections();
    int notices = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(
            CalendarService::preferencesChangedNotification, nullptr, nullptr, [&](const Notification &) { ++notices; });

    // A local-only calendar: stored, no backend call, no toast.
    model.setCalendar(QStringLiteral("h1"), CheckboxState::off);
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_TRUE(service.disabledCalendars().contains(QStringLiteral("h1")));
    EXPECT_EQ(sectionLines(model.allSections()).at(1), QStringLiteral("Home_1 [Home] Family-"));

    // A backend calendar that fails to switch on: the toast, then the backend's list decides.
    model.setCalendar(QStringLiteral("w2"), CheckboxState::on);
    EXPECT_EQ(updates, QStringList{"w2=on"});
    // The new state shows at once, while the backend's answer is still open.
    EXPECT_EQ(model.calendarStates().value(QStringLiteral("w2")), CheckboxState::on);
    // Calling an empty `std::function` throws, so the test stops here if no completion was handed
    // over.
    ASSERT_TRUE(pending);
    pending(tl::unexpected(CommonError(Log::message("offline"))));
    EXPECT_EQ(toasts, QStringList{localized(QStringLiteral("toast.settings.save_failed"))});
    EXPECT_EQ(model.calendarStates().value(QStringLiteral("w2")), CheckboxState::off) << "the backend still has it off";

    // A cancelled change shows nothing but still reloads.
    model.setCalendar(QStringLiteral("w1"), CheckboxState::off);
    // Takes "w1" out of the stored list again behind the model's back. Only a reload after the
    // cancelled change can then bring it back to on, which is how the test sees that the reload
    // took place.
    preferences.setValue(QStringLiteral("calendar_disabledCalendars"), QStringList{"h1"});
    // The cancellation is wrapped as the underlying error of a `CommonError`, so it has to be
    // recognised below the outer error for the toast to stay away.
    pending(tl::unexpected(CommonError(Log::message("cancelled"), {.underlyingError = makeErrorPtr(CancellationError())})));
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(model.calendarStates().value(QStringLiteral("w1")), CheckboxState::on);

    // The calls of one turn announce the change once.
    ASSERT_TRUE(murvane::test::waitUntil([&] { return notices > 0; }));
    // Gives a second queued notification the chance to arrive; without this turn the count could
    // be read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 1);
    // One event for each of the three switches, the local-only, the failed and the cancelled one
    // alike; the last was "w1" going off.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_configuration")).size(), 3);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_configuration")).constLast().value(QStringLiteral("action")).toString(),
              QStringLiteral("disable"));
}

TEST_F(CalendarSettingsTest, TheMenuBarSwitchIsStored)
{
    Settings::CalendarViewModel model(environment());
    model.setMenuBarEnabled(CheckboxState::off);
    EXPECT_FALSE(service.isMenuBarEnabled());
    EXPECT_EQ(model.isMenuBarEnabled(), CheckboxState::off);
    // A second model on the same service starts with the switch off, so the value does not live in
    // the first model alone.
    EXPECT_EQ(Settings::CalendarViewModel(environment()).isMenuBarEnabled(), CheckboxState::off);
}

TEST_F(CalendarSettingsTest, TheScheduleReportsTheThreeAccounts)
{
    CalendarScheduleViewModel schedule(&service);
    const std::map<CalendarProvider, bool> connections = schedule.calendarConnections();
    // A provider that is not connected is still listed, with false. The calendars in the fixture's
    // source do not make any of the three count as connected.
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_FALSE(connections.at(CalendarProvider::google)) << "no profile: not connected";
    EXPECT_FALSE(connections.at(CalendarProvider::outlook));
    EXPECT_FALSE(connections.at(CalendarProvider::apple)) << "no readable local calendars";
    EXPECT_EQ(rawValue(CalendarProvider::outlook), QStringLiteral("outlook"));
}

} // namespace calendar_settings_tests
