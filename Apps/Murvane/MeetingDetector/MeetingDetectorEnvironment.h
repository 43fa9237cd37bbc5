// What the meeting detection asks of the main application: its recording and window state, the
// user's preferences, the calendar meeting in progress, the microphones, the shared reminder budget
// (kept in the exchange with the helper) and whether the helper does the detecting instead.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"

#include <functional>

namespace murvane {

class AppGroupExchange;

class MeetingDetectorEnvironment final : public DetectionEnvironment
{
public:
    struct Hooks
    {
        // Today's events of the calendar; nothing while it has none loaded (no calendar yet).
        // Default: the calendar service's.
        std::function<std::optional<QList<HelperCalendarEvent>>()> eventsOfToday;
        // Hands the reminder link to the program's own link handling. Default: the delegate's.
        std::function<void(const QUrl &)> openDeepLink;
        // Whether the helper program runs now. Default: the owner of its bus name.
        std::function<bool()> isHelperProcessRunning;
    };

    explicit MeetingDetectorEnvironment(AppGroupExchange &gatingExchange, Hooks hooks = {});

    bool isRecording() const override;
    bool isCopilotVisible() const override;
    bool notificationsEnabled() const override;
    bool isSnoozed() const override;
    std::optional<MeetingDetectionConfigModel> detectionConfig() const override;
    std::optional<QString> activeCalendarEventTitle() const override;
    std::optional<ActiveCalendarEvent> activeCalendarEvent() const override;
    void showReminder(const ReminderRequest &request) override;
    void track(const DetectionAnalyticsEvent &event) override;
    void clearSnooze() override;
    std::optional<QStringList> inputDeviceNames() const override;
    DetectionGatingState loadGatingState() const override;
    void saveGatingState(const DetectionGatingState &state) override;
    // Whether the application itself should detect: yes unless the helper owns detection and runs
    // (or beat within the last 90 s).
    bool ownsDetection() const override;

    // The reminder's link to the program's own reminder window.
    static QUrl reminderDeepLink(const ReminderRequest &request);
    // The first event in progress with a recognised conference, its conference types in order.
    static std::optional<ActiveCalendarEvent> currentMeeting(const QList<HelperCalendarEvent> &events,
                                                             const QDateTime &now);

private:
    AppGroupExchange &m_gatingExchange;
    Hooks m_hooks;
};

} // namespace murvane
