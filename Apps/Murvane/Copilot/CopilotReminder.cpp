// The shared pieces of the meeting reminder.
#include "Murvane/Copilot/CopilotReminder.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/StatusItem/EventTitleFormatting.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>

#include <cmath>

namespace murvane::Copilot {

// Turns a show-reminder link into a checked ReminderData and supplies what reminder surfaces share
// around it. Data goes from the link into the struct, and from there into the analytics event and
// the posted outcome, so the link's own analytics travel with the reminder to its end. The
// recommendation texts are kept in one static list for the life of the process. TimerManager
// stands apart: it polls the clock through the shared Scheduler and signals a new countdown text,
// which needs a calendar event and a running scheduler.
std::optional<ReminderData>
ReminderData::fromDeeplink(const AppURLs::Deeplink &link,
                           const std::function<std::optional<HelperCalendarEvent>(const QString &)> &findEvent)
{
    using Param = AppURLs::DeeplinkParam;
    const std::optional<QString> duration = link.value(Param::reminderAutoDismissDuration);
    const std::optional<QString> title = link.value(Param::reminderTitle);
    if (!duration || !title)
        return std::nullopt;
    bool ok = false;
    const double seconds = duration->toDouble(&ok);
    // The card dismisses itself after this long: a day at most keeps a hostile link from pinning it.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        return std::nullopt;
    ReminderData data;
    data.title = *title;
    data.subtitle = link.value(Param::reminderSubtitle);
    data.autoDismissDuration = seconds;
    // The event is optional: without a reference, without a lookup function, or when the lookup
    // finds nothing, the reminder is still returned and shows its title and subtitle instead.
    if (const std::optional<QString> reference = link.value(Param::eventReference); reference && findEvent)
        data.calendarEvent = findEvent(*reference);
    data.analytics = analytics::DeeplinkAnalytics::fromDeeplinkParameters(link.value(Param::analyticsPlacement),
                                                                         link.value(Param::analyticsFeature),
                                                                         link.value(Param::analyticsDetectedApps));
    return data;
}

const QStringList &recordingRecommendations()
{
    // Built once, in the language of the first read; numbers 1, 2 and 4 to 11.
    static const QStringList texts = [] {
        QStringList list;
        for (int number : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
            list.append(localized(QStringLiteral("copilot.recording_recommendation_subtitle_%1").arg(number)));
        return list;
    }();
    return texts;
}

QString randomRecordingRecommendation()
{
    const QStringList &texts = recordingRecommendations();
    // The upper bound is exclusive, so ten texts give an index from 0 to 9. An empty list would
    // make at() fail, so the list must keep at least one text.
    return texts.at(int(QRandomGenerator::system()->bounded(quint32(texts.size()))));
}

QString applicationDisplayName()
{
    // The product's name as the program gives it ("Murvane"), not the name of its files ("murvane").
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Murvane AI") : name;
}

void markEventHandled(const HelperCalendarEvent &event)
{
    // The stored list is read, extended and written back whole. Trimming comes last because it
    // takes no list and works on what has been stored.
    QStringList handled = Notifications::Defaults::autorecordingEventIds();
    handled.append(event.eventIdentifier);
    Notifications::Defaults::setAutorecordingEventIds(handled);
    Notifications::Defaults::trimAutorecordingEventIds();
}

namespace ReminderOutcome {
void post(const analytics::DeeplinkAnalytics &origin, const QString &reason)
{
    // The sender is null, so listeners tell reminders apart by the user info alone. Both keys are
    // present in each post; an unknown application is an empty string, not a missing key.
    NotificationCenter::defaultCenter().post(notification, nullptr,
                                             {{QStringLiteral("app"), origin.detectedApp.value_or(QString())},
                                              {QStringLiteral("reason"), reason}});
}
} // namespace ReminderOutcome

void trackReminder(const ReminderData &reminder, const ReminderEvent &event)
{
    analytics::AppReminder input{.meta = analytics::Meta{event.info, event.introducedIn}};
    // A link that names no feature is counted as meeting detection. The placement below is fixed
    // to the reminder itself, while the placement the link came with stays in `deeplinkAnalytics`.
    input.feature = reminder.analytics.feature.value_or(analytics::AppFeature::meeting_detection);
    input.placement = analytics::Placement::reminder;
    input.action = event.action;
    // This is the full time the card was given, not the time that was left when the user answered.
    input.duration = reminder.autoDismissDuration;
    if (reminder.calendarEvent)
        input.calendarEvent = reminder.calendarEvent->analyticsEvent();
    input.deeplinkAnalytics = reminder.analytics;
    input.metadata = event.metadata;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appReminder(input));
}

TimerManager::TimerManager(std::optional<HelperCalendarEvent> calendarEvent, PopUpOption popUpOption, QObject *parent)
    : QObject(parent)
    , m_calendarEvent(std::move(calendarEvent))
    , m_popUpOption(std::move(popUpOption))
{
    if (!m_popUpOption)
        m_popUpOption = [] { return CalendarService::shared().calendarEventRootPopTimeInterval(); };
    // Without an event there is nothing to count down to: no timer is scheduled, `m_timer` stays 0
    // and the title stays empty.
    if (!m_calendarEvent)
        return;
    QPointer<TimerManager> self(this);
    m_timer = Scheduler::shared().scheduleRepeating(
            1.0,
            [self] {
                if (self)
                    self->refreshTitle();
            },
            this);
}

TimerManager::~TimerManager()
{
    // 0 means that no timer was scheduled, as for a reminder without an event.
    if (m_timer)
        Scheduler::shared().cancel(m_timer);
}

// The lead-time option is asked for again at each call, so a changed setting shows at the next
// tick without rebuilding the manager.
void TimerManager::refreshTitle()
{
    if (!m_calendarEvent)
        return;
    // A few string operations on two dates: cheap enough for the main thread once a second.
    const QString text = EventTitle::countdownText(
            {m_calendarEvent->start, m_calendarEvent->end, m_calendarEvent->isAllDay}, m_popUpOption(),
            Clock::shared().now());
    if (text == m_currentTitle)
        return;
    // Stored before the signal, because listeners read the new text back through currentTitle().
    m_currentTitle = text;
    Q_EMIT currentTitleChanged();
}

} // namespace murvane::Copilot
