// Reading the helper's menu state from the exchange.
#include "MurvaneMeetingKit/MenuState.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QLocale>

namespace murvane {

QDateTime MenuStateSnapshot::currentTime()
{
    return Clock::shared().now();
}

void MenuStateSnapshot::readExchange(const AppGroupExchange &exchange, const QDateTime &atTime, bool mainAppRunning)
{
    now = atTime;
    recordingState = exchange.recordingState();
    recordingStartedAt = exchange.recordingStartedAt();
    recordingPausedAccumulated = exchange.recordingPausedAccumulated();
    stealthModeActive = exchange.stealthModeActive();
    copilotWindowAvailable = exchange.copilotWindowAvailable();
    events = exchange.readEventsSnapshot();
    calendarAlwaysShown = exchange.calendarAlwaysShown();
    calendarTitleLeadMinutes = exchange.calendarTitleLeadMinutes();
    hadEventsToday = exchange.hadEventsToday();
    const auto range = exchange.calendarEventRange();
    calendarRange = range ? fromRaw<MenuCalendarRange>(*range) : std::nullopt;
    showAllDayEvents = exchange.showAllDayEvents();
    const auto mode = exchange.calendarDisplayMode();
    calendarDisplayMode
            = (mode ? fromRaw<MenuCalendarDisplayMode>(*mode) : std::nullopt).value_or(MenuCalendarDisplayMode::medium);
    calendarTitleSuppressed = exchange.calendarTitleSuppressed();
    const auto snoozeEnd = exchange.effectiveAutoRecordingSnoozeUntil();
    snoozeActive = snoozeEnd && *snoozeEnd > now;
    snoozeUntilLabel = snoozeActive
            ? std::optional(QLocale().toString(snoozeEnd->toLocalTime().time(), QLocale::ShortFormat))
            : std::nullopt;
    const QStringList dismissed = exchange.helperDismissedEventIds();
    dismissedEventIds = QSet<QString>(dismissed.cbegin(), dismissed.cend());
    detectionEnabled = exchange.detectionEnabled();
    detectionAvailable = exchange.readDetectionConfig().has_value();
    autoRecordingEnabled = exchange.autoRecordingEnabled();
    loopbackEnabled = exchange.loopbackEnabled();
    audioTapPermission = exchange.audioTapPermission();
    updateNeeded = exchange.updateNeeded();
    updateVersion = exchange.updateVersion();
    isAdminUser = exchange.isAdminUser();
    isAuthorized = exchange.isAuthorized();
    onboardingInProgress = exchange.onboardingInProgress();
    mainAppAlive = mainAppRunning || AppGroupExchange::isRecent(exchange.mainAppAlive(), now, 90);
    if (!currentInputDeviceUID)
        currentInputDeviceUID = exchange.currentInputDeviceUID();
    notchCopilot = exchange.notchCopilot();
    copilotScreenID = exchange.copilotScreenID();
    notchIslandHidden = exchange.notchIslandHidden();
}

} // namespace murvane
