// The helper-link tests' shared pieces: a fresh app group per test, a fake clock, a manual
// scheduler and a condition wait.
#pragma once

#include "Calendar/CalendarTestSupport.h"
#include "Murvane/HelperLink/MenuCommandHandler.h"
#include "Murvane/HelperLink/MenuExchangeService.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace murvane::test {

// The application's actions as a list of the calls made.
struct RecordedMenuActions final : StatusItemMenuActions
{
    // Names are appended in call order and repeats are kept, so a test can check both the order
    // and the number of actions.
    QStringList calls;
    // Separate from the fixture's own `recording`, which feeds the service's hook: setting one
    // leaves the other as it was.
    bool recording = false;
    void showMainWindow() override { calls << QStringLiteral("showMainWindow"); }
    void focusCopilot() override { calls << QStringLiteral("focusCopilot"); }
    void startCopilot() override { calls << QStringLiteral("startCopilot"); }
    void startCopilotStealth() override { calls << QStringLiteral("startCopilotStealth"); }
    void stopCopilot() override { calls << QStringLiteral("stopCopilot"); }
    void openSettings() override { calls << QStringLiteral("openSettings"); }
    void logOut() override { calls << QStringLiteral("logOut"); }
    void terminateApp() override { calls << QStringLiteral("terminateApp"); }
    void confirmQuitFromHelper() override { calls << QStringLiteral("confirmQuitFromHelper"); }
    // A query, so it adds nothing to `calls`; a test that compares the list sees actions alone.
    bool isRecordingInProgress() const override { return recording; }
};

inline bool helperLinkWaitFor(const std::function<bool()> &condition, int ms = 2000)
{
    return waitUntil(condition, ms);
}

// Members are built in the order they are declared and destroyed in reverse, so each one that is
// handed another must stay below it: `scheduler` below `clock`, the scoped objects below what they
// are given, `calendar` below `calendarSource`.
class HelperLinkFixture : public ::testing::Test
{
protected:
    HelperLinkFixture()
        : scheduler(&clock), scopedClock(clock), scopedScheduler(scheduler), scopedPreferences(preferences)
    {
    }

    // A service on a group of its own, with the helper's process state and relaunches in the test's hands.
    std::unique_ptr<MenuExchangeService> makeService(MenuExchangeService::Hooks hooks = {})
    {
        // A hook the test passed in is kept; only empty ones are filled. The defaults capture
        // `this` and read the field when called, so a test can flip `helperRunning` after the
        // service is made, but the service must not outlive the fixture.
        if (!hooks.isHelperProcessRunning)
            hooks.isHelperProcessRunning = [this] { return helperRunning; };
        if (!hooks.isHelperStarting)
            hooks.isHelperStarting = [this] { return helperStarting; };
        // Nothing is relaunched: the heartbeat is noted, also when it is nullopt, and the callback
        // is never called.
        if (!hooks.relaunchStaleHelper)
            hooks.relaunchStaleHelper = [this](std::optional<QDateTime> heartbeat, std::function<void(QString)>) {
                relaunches.append(heartbeat);
            };
        if (!hooks.currentUserIsAdmin)
            hooks.currentUserIsAdmin = [this] { return isAdmin; };
        if (!hooks.isAuthorized)
            hooks.isAuthorized = [this] { return signedIn; };
        if (!hooks.isRecordingInProgress)
            hooks.isRecordingInProgress = [this] { return recording; };
        if (!hooks.currentInputDeviceUID)
            hooks.currentInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("test-mic")); };
        // The return type is spelled out because a plain lambda would deduce a value and try to
        // copy the calendar.
        if (!hooks.calendar)
            hooks.calendar = [this]() -> CalendarService & { return calendar; };
        return std::make_unique<MenuExchangeService>(group, std::move(hooks));
    }

    // The prefix plus 12 of the UUID's 32 hex digits, for example "group.test.0123456789ab". A
    // test can open a second exchange on this name to read what the service stored.
    const QString group = QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    std::shared_ptr<FakeCalendarSource> calendarSource = std::make_shared<FakeCalendarSource>();
    // Holds a raw pointer to the fake source, which `calendarSource` keeps alive.
    CalendarService calendar{CalendarService::Options{.api = calendarSource.get()}};
    bool helperRunning = false;
    bool helperStarting = false;
    bool isAdmin = false;
    bool signedIn = true;
    bool recording = false;
    // One entry per relaunch asked for, so its size is the count.
    QList<std::optional<QDateTime>> relaunches;
};

} // namespace murvane::test
