// What a meeting reminder carries and what every reminder surface shares: the texts that encourage
// recording, marking an event as dealt with, the outcome the meeting detector listens for, the
// reminder's analytics, and the live countdown text beside an event's time.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneCore/DeepLinkRoutes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane::Copilot {

struct ReminderData
{
    // The headline of a card without an event; none: the application's name.
    std::optional<QString> title;
    // The second line of a card without an event; none: one of the recording recommendations.
    std::optional<QString> subtitle;
    std::optional<HelperCalendarEvent> calendarEvent;
    double autoDismissDuration = 0;
    analytics::DeeplinkAnalytics analytics;

    // From a show-reminder link: none without a positive, finite duration or without a title.
    static std::optional<ReminderData>
    fromDeeplink(const AppURLs::Deeplink &link,
                 const std::function<std::optional<HelperCalendarEvent>(const QString &)> &findEvent = {});
};

// The ten texts that encourage recording, in the language current at the first read.
const QStringList &recordingRecommendations();
// One of them, picked uniformly at random.
QString randomRecordingRecommendation();
// The application's name as the reminder shows it.
QString applicationDisplayName();

// The event counts as dealt with: no further automatic start or reminder for it.
void markEventHandled(const HelperCalendarEvent &event);

namespace ReminderOutcome {
inline const QString notification = QStringLiteral("meetingReminderDismissed");
inline const QString started = QStringLiteral("started");
inline const QString dismissed = QStringLiteral("dismissed");
inline const QString ignored = QStringLiteral("ignored");
// Posts "meetingReminderDismissed" with "app" (the detected application or "") and "reason".
void post(const analytics::DeeplinkAnalytics &origin, const QString &reason);
} // namespace ReminderOutcome

// One "app_reminder" event of a reminder answer.
struct ReminderEvent
{
    QString info;
    Version introducedIn;
    analytics::UserAction action;
    std::optional<QString> metadata;
};
void trackReminder(const ReminderData &reminder, const ReminderEvent &event);

// The countdown text beside the reminder's event ("5m", "Now • ", "10m left"), refreshed every
// second while there is an event; it changes (and notifies) only when the text does.
class TimerManager final : public QObject
{
    Q_OBJECT
public:
    // The reminder lead-time option ("quoter" ...); none: the calendar's own setting.
    using PopUpOption = std::function<QString()>;
    explicit TimerManager(std::optional<HelperCalendarEvent> calendarEvent, PopUpOption popUpOption = {},
                          QObject *parent = nullptr);
    ~TimerManager() override;

    const QString &currentTitle() const { return m_currentTitle; }
    void refreshTitle();

Q_SIGNALS:
    void currentTitleChanged();

private:
    QString m_currentTitle;
    std::optional<HelperCalendarEvent> m_calendarEvent;
    PopUpOption m_popUpOption;
    quint64 m_timer = 0;
};

} // namespace murvane::Copilot
