// The main application's answers to the meeting detection.
#include "Murvane/MeetingDetector/MeetingDetectorEnvironment.h"

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/AppDelegateInterface.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QUrlQuery>

namespace murvane {

// Answers the detection engine from live application state, read anew at each call, and carries
// out its requests to show a reminder, record analytics or clear the snooze. Hooks the caller left
// empty receive the application's defaults in the constructor, so the methods call them without
// testing. A reminder travels from showReminder() through reminderDeepLink() to the openDeepLink
// hook. The reminder counters and the helper's ownership flag live in the exchange, which is held
// by reference and must outlive this object.
MeetingDetectorEnvironment::MeetingDetectorEnvironment(AppGroupExchange &gatingExchange, Hooks hooks)
    : m_gatingExchange(gatingExchange)
    , m_hooks(std::move(hooks))
{
    if (!m_hooks.eventsOfToday)
        m_hooks.eventsOfToday = [] { return CalendarService::shared().eventsOfToday().value(); };
    if (!m_hooks.openDeepLink) {
        m_hooks.openDeepLink = [](const QUrl &url) {
            // Without a delegate the link is dropped silently.
            if (AppDelegateInterface *delegate = AppDelegateInterface::shared())
                delegate->openURLs({url}, AppDelegateInterface::LinkOrigin::application);
        };
    }
    if (!m_hooks.isHelperProcessRunning) {
        const QString group = AppFlavor::current().appGroupIdentifier();
        // The group name is captured by value, so each later call asks about the group found at
        // construction.
        m_hooks.isHelperProcessRunning = [group] { return MenuExchangeChannel::isRunning(group, ExchangeProgram::helper); };
    }
}

bool MeetingDetectorEnvironment::isRecording() const
{
    // While no shared view model exists the answer is false, and shared() is not called.
    return GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress();
}

bool MeetingDetectorEnvironment::isCopilotVisible() const
{
    return ApplicationManager::shared().isCopilotVisible();
}

bool MeetingDetectorEnvironment::notificationsEnabled() const
{
    return Notifications::Defaults::notificationsEnabled();
}

bool MeetingDetectorEnvironment::isSnoozed() const
{
    const std::optional<QDateTime> until = Notifications::Defaults::Autorecording::stored().snoozeDate;
    // The end moment still counts as snoozed: with an end of 10:00:00.000 the answer is true at
    // that instant and false a millisecond later. No stored date means no snooze.
    return until && *until >= Clock::shared().now();
}

std::optional<MeetingDetectionConfigModel> MeetingDetectorEnvironment::detectionConfig() const
{
    return ClientSettings::meetingDetectionConfig();
}

std::optional<ActiveCalendarEvent> MeetingDetectorEnvironment::currentMeeting(const QList<HelperCalendarEvent> &events,
                                                                              const QDateTime &now)
{
    // The list order decides between overlapping events, since the first one to pass every test is
    // returned. The length limit is exclusive: an event of exactly 24 hours is skipped, one of 23
    // hours 59 minutes is not.
    for (const HelperCalendarEvent &event : events) {
        // In progress or about to start: not all-day, under a day long, starting within a minute,
        // not over.
        if (event.isAllDay || event.start.msecsTo(event.end) >= 86400 * 1000LL)
            continue;
        // At 10:00:00 an event starting at 10:01:00 passes, because 60000 ms is not more than the
        // limit, and one starting a second later does not. An event ending at exactly 10:00:00 is
        // already over.
        if (now.msecsTo(event.start) > 60 * 1000 || event.end <= now)
            continue;
        const QList<MenuConference> conferences = event.conferences();
        // An event without a conference does not end the search, so a later overlapping one that
        // has a conference can still be chosen.
        if (conferences.isEmpty())
            continue;
        ActiveCalendarEvent active{event.title, {}};
        // One entry is added per conference, without merging equal types.
        for (const MenuConference &conference : conferences)
            active.conferenceTypes.append(conference.typeRaw);
        return active;
    }
    return std::nullopt;
}

std::optional<QString> MeetingDetectorEnvironment::activeCalendarEventTitle() const
{
    // Goes through activeCalendarEvent() so that the title follows the same selection rules as the
    // full event.
    if (const std::optional<ActiveCalendarEvent> event = activeCalendarEvent())
        return event->title;
    return std::nullopt;
}

std::optional<ActiveCalendarEvent> MeetingDetectorEnvironment::activeCalendarEvent() const
{
    // Nothing loaded and a loaded but empty day both end as no active event.
    const std::optional<QList<HelperCalendarEvent>> events = m_hooks.eventsOfToday();
    if (!events)
        return std::nullopt;
    return currentMeeting(*events, Clock::shared().now());
}

QUrl MeetingDetectorEnvironment::reminderDeepLink(const ReminderRequest &request)
{
    QString title;
    QString subtitle;
    // For the event "Standup" the title is "Standup" and the subtitle is "Via " with the
    // application's name. Without an event the localized heading takes the title and the name
    // stands alone below it.
    if (request.calendarEventTitle) {
        title = *request.calendarEventTitle;
        subtitle = QStringLiteral("Via ") + request.appName;
    } else {
        title = localized(QStringLiteral("reminder.autodetection.title"));
        subtitle = request.appName;
    }
    // The standard text of a double: 20 seconds is "20.0".
    QString duration = QString::number(request.autoDismissDuration, 'g', 17);
    // Seventeen significant digits let the double be read back unchanged, but whole numbers come
    // out without a point, so "20" gets ".0" here. Text with an exponent, such as "1e+20", is left
    // as it is.
    if (!duration.contains(QLatin1Char('.')) && !duration.contains(QLatin1Char('e')))
        duration += QStringLiteral(".0");
    QUrlQuery query;
    const auto add = [&query](AppURLs::DeeplinkParam param, const QString &value) {
        // Values are encoded before they enter the query because QUrlQuery takes percent sequences
        // in its input as already encoded. The title "Q&A 50%" goes in as "Q%26A%2050%25", so
        // neither its ampersand nor its percent sign can be misread.
        query.addQueryItem(AppURLs::rawValue(param), QString::fromUtf8(QUrl::toPercentEncoding(value)));
    };
    add(AppURLs::DeeplinkParam::reminderTitle, title);
    add(AppURLs::DeeplinkParam::reminderSubtitle, subtitle);
    add(AppURLs::DeeplinkParam::reminderAutoDismissDuration, duration);
    add(AppURLs::DeeplinkParam::analyticsDetectedApps, request.appName);
    add(AppURLs::DeeplinkParam::analyticsPlacement, QStringLiteral("reminder"));
    add(AppURLs::DeeplinkParam::analyticsFeature, QStringLiteral("meeting_detection"));
    QUrl url = AppURLs::showReminderURL();
    // The query text is already fully encoded, so strict mode takes it without trying to repair
    // percent signs. This replaces the whole query of the base address.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void MeetingDetectorEnvironment::showReminder(const ReminderRequest &request)
{
    const QUrl url = reminderDeepLink(request);
    analytics::AppReminder event{.meta = analytics::Meta{QStringLiteral("Show Meeting Reminder"), Version(3, 0, 0)}};
    event.feature = analytics::AppFeature::meeting_detection;
    event.action = analytics::UserAction::finish;
    event.duration = request.autoDismissDuration;
    event.deeplinkAnalytics
            = analytics::DeeplinkAnalytics{analytics::Placement::reminder, std::nullopt, request.detectedAppKey};
    // The event is recorded before the link is handed over, so it counts the request to show a
    // reminder and does not depend on how the link is handled.
    AnalyticsTracker::trackEvent(AnalyticsEvent::appReminder(event));
    // Our own link goes to our own link handling in the process, never out to the desktop.
    m_hooks.openDeepLink(url);
}

void MeetingDetectorEnvironment::track(const DetectionAnalyticsEvent &event)
{
    const auto reminderEvent = [](const QString &info, const QString &appKey, const QString &metadata) {
        analytics::AppReminder input{.meta = analytics::Meta{info, Version(3, 2, 0)}};
        input.feature = analytics::AppFeature::meeting_detection;
        input.placement = analytics::Placement::reminder;
        input.action = analytics::UserAction::show;
        input.deeplinkAnalytics = analytics::DeeplinkAnalytics{analytics::Placement::reminder, std::nullopt, appKey};
        input.metadata = metadata;
        AnalyticsTracker::trackEvent(AnalyticsEvent::appReminder(input));
    };
    // The event's type selects the text and metadata: a browser meeting after 3 samples sends
    // "samples=3", a virtual device sends its pattern. An event of neither type would pass through
    // untracked.
    if (const auto *browser = std::get_if<BrowserMeetingDetected>(&event))
        reminderEvent(QStringLiteral("Browser Meeting Detected"), browser->detectedAppKey,
                      QStringLiteral("samples=") + QString::number(browser->consecutiveSamples));
    else if (const auto *device = std::get_if<VirtualAudioDeviceDetected>(&event))
        reminderEvent(QStringLiteral("Virtual Audio Device Detected"), device->detectedAppKey,
                      QStringLiteral("device_pattern=") + device->devicePattern);
}

void MeetingDetectorEnvironment::clearSnooze()
{
    Notifications::Defaults::clearAutoRecordingSnooze();
}

std::optional<QStringList> MeetingDetectorEnvironment::inputDeviceNames() const
{
    const tl::expected<QList<AudioInput>, QString> devices = AudioInput::allInputDevices();
    // A failed device query gives no list at all, which callers can tell from the empty list of a
    // machine without input devices.
    if (!devices)
        return std::nullopt;
    QStringList names;
    for (const AudioInput &device : *devices) {
        // The cached name is preferred, and the lookup runs only when there is none. A device with
        // neither name is left out, so positions in the result need not match the device list.
        if (device.cachedName())
            names.append(*device.cachedName());
        else if (const std::optional<QString> name = device.lookupName())
            names.append(*name);
    }
    return names;
}

DetectionGatingState MeetingDetectorEnvironment::loadGatingState() const
{
    // The values are matched to the state's fields by position, so their order must follow the
    // structure's declaration.
    return {m_gatingExchange.reminderCountDate(), int(m_gatingExchange.reminderCountToday()),
            int(m_gatingExchange.consecutiveCloseCount()), m_gatingExchange.reminderBackoffUntil()};
}

void MeetingDetectorEnvironment::saveGatingState(const DetectionGatingState &state)
{
    // Writes back the same four values that loadGatingState() reads. A counter added to one method
    // needs its counterpart in the other, or it will not survive a save and load.
    m_gatingExchange.setReminderCountDate(state.reminderCountDate);
    m_gatingExchange.setReminderCountToday(state.reminderCountToday);
    m_gatingExchange.setConsecutiveCloseCount(state.consecutiveCloseCount);
    m_gatingExchange.setReminderBackoffUntil(state.reminderBackoffUntil);
}

bool MeetingDetectorEnvironment::ownsDetection() const
{
    if (!m_gatingExchange.helperOwnsDetection())
        return true;
    // A running helper settles the matter at once, whatever the age of its heartbeat.
    if (m_hooks.isHelperProcessRunning())
        return false;
    // With no process found, a recent heartbeat still leaves detection to the helper: a beat 60
    // seconds ago gives false here, one 120 seconds ago gives true and the application detects for
    // itself.
    return !m_gatingExchange.isHelperHeartbeatFresh(Clock::shared().now(), 90);
}

} // namespace murvane
