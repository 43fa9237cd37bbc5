// Meeting reminders, automatic starts and the application's desktop notifications.
#include "Murvane/Calendar/EventNotifications.h"

#include "Murvane/AppServices/AppDelegateInterface.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneMeetingKit/RecordingClock.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QGuiApplication>

#include <algorithm>

namespace murvane::Notifications {

namespace event_notifications_detail {

// The shared instance is created by shared() on first use or supplied by setShared(). The pointer
// has no lock, so it is meant for use from one thread.
Service *g_shared = nullptr;

using Param = AppURLs::DeeplinkParam;

// Connects the service to the running application. Each entry looks up its shared object when it
// is called, not when the environment is built, so creating the service does not by itself create
// the calendar service or the global model.
Service::Environment defaultEnvironment()
{
    Service::Environment environment;
    environment.notifications = []() -> DesktopNotifications & { return DesktopNotifications::shared(); };
    environment.openLink = [](const QUrl &url) {
        if (AppDelegateInterface *delegate = AppDelegateInterface::shared())
            delegate->handleDeeplink(url, AppDelegateInterface::LinkOrigin::application);
    };
    environment.todayEvents = [] { return CalendarService::shared().eventsOfToday().value(); };
    // Queued on the main thread: the automatic start asks for a refresh, which must not begin
    // inside the publication of the pass that called us.
    environment.observeTodayEvents = [](std::function<void()> changed) {
        return CalendarService::shared().eventsOfToday().observe(
                ObserverNotification::change, QCoreApplication::instance(),
                [changed = std::move(changed)](const auto &, const auto &) { changed(); });
    };
    environment.isDismissed = [](const HelperCalendarEvent &event) { return CalendarService::shared().isDismissed(event); };
    // A placeholder answer until setHelperOwnsDetection supplies the real one; the daily cap
    // entries below work the same way with setDailyReminderCap.
    environment.helperOwnsDetection = [] { return false; };
    environment.isRecordingInProgress = [] {
        // The hasShared test comes first so that asking about a recording does not depend on the
        // global model existing yet.
        return GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress();
    };
    environment.isLaptopUnlocked = [] { return ApplicationManager::shared().isLaptopUnlocked(); };
    environment.isMachineInUse = [] { return SessionActivity::isMachineInUse(); };
    environment.isDailyReminderCapReached = [] { return false; };
    environment.recordReminderShown = [] {};
    environment.refreshCalendarSources = [] { CalendarService::shared().refreshEventsInBackground(); };
    environment.authorizationStatus = [](QObject *context, std::function<void(bool)> done) {
        SystemPermissionService::checkNotificationsServer(context, std::move(done));
    };
    environment.notificationsPermission = []() -> PermissionState & { return PermissionState::sharedNotifications(); };
    // The summary-ready notification is titled by the recording: the loaded one, else its list entry.
    environment.recordingTitle = [](const QString &recordingId, std::function<void(std::optional<QString>)> done) {
        Recordings::Model *model = GlobalViewModel::hasShared() && GlobalViewModel::shared().authorizedViewModel()
                ? GlobalViewModel::shared().authorizedViewModel()->recordingModel()
                : nullptr;
        if (!model) {
            done(std::nullopt);
            return;
        }
        if (const MurvaneModelsUI::Recording *recording = model->recordingList()->item(recordingId)) {
            done(recording->title());
            return;
        }
        if (const Recordings::Preview *preview = model->previews()->meetingList->item(recordingId)) {
            done(preview->title());
            return;
        }
        done(std::nullopt);
    };
    return environment;
}

QUrl link(AppURLs::DeeplinkRoute route, const std::map<Param, QString> &params)
{
    return AppURLs::appendingDeeplinkParams(AppURLs::url(route), params);
}

// Seconds from now to the instant, with fractions, and negative once it has passed: 1500 ms ahead
// gives 1.5, a meeting that began two minutes ago gives -120.
double secondsUntil(const QDateTime &instant)
{
    return double(Clock::shared().now().msecsTo(instant)) / 1000.0;
}

// An event outside a series passes its own identifier as the series identifier, so the planner
// always receives both.
bool isMarkedRecorded(const HelperCalendarEvent &event)
{
    return EventReminderPlanner::isMarked(Defaults::autorecordingEventIds(), event.eventIdentifier,
                                          event.recurringEventIdentifier.value_or(event.eventIdentifier), event.start);
}

// Adds the keys to the stored list and then trims it, so that the list does not grow with every
// meeting.
void markRecorded(const HelperCalendarEvent &event)
{
    QStringList marked = Defaults::autorecordingEventIds();
    marked += Service::autostartOccurrenceKeys(event);
    Defaults::setAutorecordingEventIds(marked);
    Defaults::trimAutorecordingEventIds();
}

} // namespace event_notifications_detail

using event_notifications_detail::link;
using event_notifications_detail::Param;

Service::Service()
    : Service(event_notifications_detail::defaultEnvironment())
{
}

// Connects to the notifications object first and to the permission sources last, because the
// latter are optional: an environment without them gets a working service that leaves the
// permission state alone.
Service::Service(Environment environment)
    : m_environment(std::move(environment))
{
    DesktopNotifications &notifications = m_environment.notifications();
    m_connected = &notifications;
    connect(&notifications, &DesktopNotifications::actionInvoked, this,
            [this](const QString &identifier, const QString &action) { handleResponse(identifier, action); });
    connect(&notifications, &DesktopNotifications::closed, this,
            [this](const QString &identifier, DesktopNotificationCloseReason reason) {
                // Only the user's own dismissal is an answer; expiry and our withdrawal are not.
                if (reason == DesktopNotificationCloseReason::dismissed)
                    handleResponse(identifier, std::nullopt);
                m_posted.remove(identifier);
            });
    m_recordingStateObservation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("recordingStateChanges"), nullptr, this, [this](const Notification &) { markCurrentMeetingRecorded(); });
    m_preferencesObservation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("notificationPreferencesChanged"), nullptr, this,
            [this](const Notification &) { notificationPreferencesChanged(); });
    if (!m_environment.authorizationStatus || !m_environment.notificationsPermission)
        return;
    // The permission is known once the desktop has answered, after every start: until then the
    // settings would show notifications as not allowed while they are.
    refreshAuthorizationStatus();
    m_permissionObservation = NotificationCenter::defaultCenter().addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, this, [this](const Notification &notification) {
                // The notification is shared by the system permissions, so changes to the others
                // are filtered out by name.
                if (notification.userInfo.value(QStringLiteral("permission")).toString()
                    == SystemPermissionService::debugDescription(SystemPermission::notifications))
                    refreshAuthorizationStatus();
            });
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The permission can be changed outside the application while it is in the background, so
        // it is read again whenever the application becomes active.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshAuthorizationStatus();
        });
    }
}

void Service::refreshAuthorizationStatus()
{
    if (!m_environment.authorizationStatus || !m_environment.notificationsPermission)
        return;
    // The answer may arrive after the service is gone, hence the weak pointer.
    QPointer<Service> self(this);
    m_environment.authorizationStatus(this, [self](bool allowed) {
        if (self)
            self->m_environment.notificationsPermission().set(allowed, !allowed);
    });
}

Service &Service::shared()
{
    if (!event_notifications_detail::g_shared)
        event_notifications_detail::g_shared = new Service();
    return *event_notifications_detail::g_shared;
}

// Does not take ownership: the former instance is neither deleted nor stopped, and passing null
// makes the next shared() call create a new one.
void Service::setShared(Service *service)
{
    event_notifications_detail::g_shared = service;
}

void Service::setHelperOwnsDetection(std::function<bool()> owns)
{
    // An empty function restores the default instead of being stored, because the reminder pass
    // calls this entry without checking it.
    m_environment.helperOwnsDetection = owns ? std::move(owns) : [] { return false; };
}

void Service::setDailyReminderCap(std::function<bool()> isReached, std::function<void()> recordShown)
{
    m_environment.isDailyReminderCapReached = isReached ? std::move(isReached) : [] { return false; };
    m_environment.recordReminderShown = recordShown ? std::move(recordShown) : [] {};
}

void Service::notificationPreferencesChanged()
{
    // The switch as seen at the previous change; the first change after launch only records it.
    static std::optional<bool> lastNotificationsEnabled;
    const bool enabled = Defaults::notificationsEnabled();
    if (!lastNotificationsEnabled)
        lastNotificationsEnabled = enabled;
    if (enabled == *lastNotificationsEnabled)
        return;
    lastNotificationsEnabled = enabled;
    startEventsRefreshTimer();
    m_eventRefreshInterval = 30.0;
}

Service::~Service()
{
    // Cleared only when it points to this object, so destroying a separate instance leaves the
    // shared one in place.
    if (event_notifications_detail::g_shared == this)
        event_notifications_detail::g_shared = nullptr;
    // Zero means that no refresh is scheduled.
    if (m_refreshWork)
        Scheduler::shared().cancel(m_refreshWork);
}

// Remembers the category and data under the identifier, then shows the notification. The entry
// must exist first, or a response delivered at once would be ignored. Posting an identifier again
// replaces its entry and makes it answerable once more.
void Service::post(const DesktopNotificationRequest &request, const QString &category, const QVariantMap &userInfo,
                   std::function<void(const DesktopNotificationResult &)> completion)
{
    m_posted.insert(request.identifier, {category, userInfo, false});
    m_environment.notifications().notify(request, std::move(completion));
}

// Turns an answer into a link or an internal notification, according to the category the
// notification was posted with. No action means the user dismissed it. An identifier that is not
// in the posted list, such as one already withdrawn, is ignored.
void Service::handleResponse(const QString &identifier, const std::optional<QString> &action)
{
    const auto found = m_posted.find(identifier);
    if (found == m_posted.end())
        return;
    // One answer per notification: the server may report the close that follows an action.
    if (found->answered)
        return;
    // Set before the close below, so a dismissal reported because of that close does not count as
    // a second answer.
    found->answered = true;
    // Copied because closing can lead to the closed signal, whose handler removes the entry and
    // would invalidate the iterator.
    const Posted posted = *found;
    // Answered notifications leave the screen, as they do on other desktops.
    if (action)
        m_environment.notifications().close(identifier);
    const std::map<Param, QString> base{{Param::recordingType, QStringLiteral("notification")},
                                        {Param::analyticsPlacement, QStringLiteral("notification")}};
    // The action is not looked at: any button, and also a dismissal, posts the keep-recording
    // notification.
    if (posted.category == autoStopCategory) {
        NotificationCenter::defaultCenter().post(autoStopKeepRecordingNotification);
        return;
    }
    if (posted.category == meetingCategory) {
        // Only joining passes the event on with the link; starting leaves it out. A dismissal
        // equals none of these actions and therefore opens nothing.
        if (action == QLatin1String("JOIN_ACTION")) {
            std::map<Param, QString> params = base;
            const QVariant eventId = posted.userInfo.value(QStringLiteral("eventId"));
            if (eventId.typeId() == QMetaType::QString)
                params.emplace(Param::eventReference, eventId.toString());
            m_environment.openLink(link(AppURLs::DeeplinkRoute::toggleRecording, params));
        } else if (action == QLatin1String("START_ACTION") || action == QLatin1String("default")) {
            m_environment.openLink(link(AppURLs::DeeplinkRoute::toggleRecording, base));
        }
        return;
    }
    // The remaining notifications have no category. Only one posted with a recording id, and
    // answered with an action, opens something; the test and silent-audio notifications carry no
    // id and end here.
    const QVariant recordingId = posted.userInfo.value(QStringLiteral("recordingId"));
    if (action && recordingId.typeId() == QMetaType::QString)
        m_environment.openLink(link(AppURLs::DeeplinkRoute::recording, {{Param::recordingId, recordingId.toString()}}));
}

std::optional<HelperCalendarEvent> Service::currentEventWithConferenceLink() const
{
    // No value means today's events are not available, which is different from an empty day, but
    // both end without an event.
    const std::optional<QList<HelperCalendarEvent>> today = m_environment.todayEvents();
    if (!today)
        return std::nullopt;
    // The first current event that is neither declined nor dismissed and has conference data wins,
    // so overlapping meetings are decided by the order of currentEvents. The returned copy
    // includes the conference data, unlike the event in the list.
    for (const HelperCalendarEvent &event : HelperCalendarEvent::currentEvents(*today, Clock::shared().now())) {
        if (event.isInviteDeclined || m_environment.isDismissed(event))
            continue;
        HelperCalendarEvent withLinks = event.withConferenceData();
        if (!withLinks.conferenceData.isEmpty())
            return withLinks;
    }
    return std::nullopt;
}

// One key for a single event; for an occurrence of a series a second key built from the series
// identifier and the same start. Event e7 in series s1 gives one key for e7 and one for s1, so the
// mark is still found if only one of the two identifiers matches later.
QStringList Service::autostartOccurrenceKeys(const HelperCalendarEvent &event)
{
    QStringList keys{AutoRecordOverride::occurrenceKey(event.eventIdentifier, event.start)};
    if (event.recurringEventIdentifier && *event.recurringEventIdentifier != event.eventIdentifier)
        keys.append(AutoRecordOverride::occurrenceKey(*event.recurringEventIdentifier, event.start));
    return keys;
}

// Uses up the automatic start of the current meeting as soon as the recording state changes, so
// that a recording the user stops is not started again by the next pass. Once the mark is stored,
// further state changes do nothing. For an automatic start the mark already exists, as it is set
// before the link is opened.
void Service::markCurrentMeetingRecorded()
{
    const std::optional<HelperCalendarEvent> event = currentEventWithConferenceLink();
    if (!event || event_notifications_detail::isMarkedRecorded(*event))
        return;
    event_notifications_detail::markRecorded(*event);
    Log::info(Log::message("Autostart: occurrence consumed by a manual recording for '", event->title, "'"),
              {.domain = Log::Domain::calendar});
}

// Shows the reminder for the current meeting at most once per occurrence. It opens a link to the
// application's own reminder instead of posting a desktop notification, so handleResponse is not
// involved.
void Service::scheduleCalendarEventReminderIfNeeded()
{
    if (m_environment.helperOwnsDetection() || m_environment.isRecordingInProgress())
        return;
    const std::optional<HelperCalendarEvent> event = currentEventWithConferenceLink();
    if (!event || !Defaults::notificationsEnabled() || !Defaults::notificationsEvents())
        return;
    QStringList notified = Defaults::notifiedEventIds();
    // The key includes the start, so a later occurrence with the same identifier gets its own
    // reminder. A bare event identifier in the stored list is honoured too and silences every
    // occurrence that uses it.
    const QString key = AutoRecordOverride::occurrenceKey(event->eventIdentifier, event->start);
    if (notified.contains(event->eventIdentifier) || notified.contains(key))
        return;
    if (event_notifications_detail::isMarkedRecorded(*event))
        return;
    // Checked after the other conditions, so the log line appears only for a reminder that would
    // otherwise have gone ahead.
    if (m_environment.isDailyReminderCapReached()) {
        Log::info("Event reminder suppressed — daily cap reached", {.domain = Log::Domain::calendar});
        return;
    }
    m_environment.recordReminderShown();
    notified.append(key);
    Defaults::storeNotifiedEventIds(notified);
    const Defaults::Autorecording configuration = Defaults::Autorecording::stored();
    if (!configuration.enabled && configuration.snoozeDate
        && event_notifications_detail::secondsUntil(*configuration.snoozeDate) >= 0)
        return;
    if (configuration.snoozeDate)
        Defaults::clearAutoRecordingSnooze();
    // Plans the next pass for three seconds before the start: a meeting 60 seconds away gives 57.
    // For one that has already begun the value is negative, and startEventsRefreshTimer raises it
    // to one second unless the automatic start sets another interval first.
    m_eventRefreshInterval = event_notifications_detail::secondsUntil(event->start) - 3.0;
    const QUrl reminder = link(AppURLs::DeeplinkRoute::showReminder,
                               {{Param::reminderTitle, event->title},
                                {Param::reminderSubtitle, CalendarScreens::relativeTimeText(*event, Clock::shared().now())},
                                {Param::reminderAutoDismissDuration, QStringLiteral("90.0")},
                                {Param::analyticsPlacement, QStringLiteral("reminder")},
                                {Param::analyticsFeature, QStringLiteral("autorecording")},
                                {Param::eventReference, event->eventIdentifier}});
    m_environment.openLink(reminder);
}

// Decides whether the current meeting is recorded now. It runs from the timer and whenever today's
// events change, so it must cope with being called often: the stored mark prevents a second start,
// and the log flag prevents repeated lines.
void Service::autostartRecordingIfNeeded()
{
    const bool unlocked = m_environment.isLaptopUnlocked();
    if (unlocked && m_environment.refreshCalendarSources)
        m_environment.refreshCalendarSources();
    const bool recording = m_environment.isRecordingInProgress();
    // The flag limits the message to once per stretch without a meeting. Finding a meeting, a
    // running recording or a locked machine ends the stretch, and the next one is logged again.
    if (!recording && unlocked) {
        if (!currentEventWithConferenceLink()) {
            if (!m_lastLoggedNoAutostartEvent)
                Log::info("Autostart: no current event with a conference link", {.domain = Log::Domain::calendar});
            m_lastLoggedNoAutostartEvent = true;
        } else {
            m_lastLoggedNoAutostartEvent = false;
        }
    } else {
        m_lastLoggedNoAutostartEvent = false;
    }
    if (recording || !unlocked)
        return;
    const std::optional<HelperCalendarEvent> event = currentEventWithConferenceLink();
    // Starts are allowed from just under five seconds before the meeting. That fits the pass
    // planned three seconds ahead by the reminder. Returning here keeps the planned interval,
    // which the end of this method would overwrite with 30.
    if (!event || event_notifications_detail::secondsUntil(event->start) >= 5)
        return;
    if (event_notifications_detail::isMarkedRecorded(*event))
        return;
    const Defaults::Autorecording configuration = Defaults::Autorecording::stored();
    // While automatic recording is off and the snooze end is still ahead, the pass stops without
    // marking the meeting, so a pass after the snooze can still consider it.
    if (!configuration.enabled && configuration.snoozeDate
        && event_notifications_detail::secondsUntil(*configuration.snoozeDate) >= 0) {
        m_eventRefreshInterval = 30.0;
        return;
    }
    if (configuration.snoozeDate)
        Defaults::clearAutoRecordingSnooze();
    AutoRecordOverrides overrides;
    const QMap<QString, bool> stored = Defaults::autoRecordOverrides();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        overrides.insert(it.key(), it.value());
    const bool wanted = AutoRecordOverride::isAutoRecordEnabled(
            configuration.enabled, overrides, event->eventIdentifier,
            event->recurringEventIdentifier.value_or(event->eventIdentifier), event->start, event->isAllDay, event->rsvp);
    // Whole minutes since the start, with the fraction cut off: 419 seconds give 6 and may still
    // start, 420 give 7 and are too late. A meeting four seconds ahead gives 0.
    const qint64 minutes = event->start.secsTo(Clock::shared().now()) / 60;
    QString decision;
    // The first reason that applies is the one logged. Neither a skipped nor a deferred meeting is
    // marked, so a machine that comes into use within the first seven minutes still gets its
    // recording on a later pass.
    if (!wanted)
        decision = QStringLiteral("skipped — auto-recording off");
    else if (minutes >= 7)
        decision = QStringLiteral("skipped — too long after event start");
    else if (!m_environment.isMachineInUse())
        decision = QStringLiteral("deferred — screen locked or session not on console");
    else
        decision = QStringLiteral("starting");
    Log::info(Log::message("Autostart for '", event->title, "': ", decision), {.domain = Log::Domain::calendar});
    // The text decides as well as being logged, so the literal here and the one assigned above
    // must stay the same.
    if (decision == QLatin1String("starting")) {
        // Marked before the link is opened, because opening it can change the recording state or
        // bring another pass, and either should find the occurrence already used.
        event_notifications_detail::markRecorded(*event);
        m_environment.openLink(link(AppURLs::DeeplinkRoute::toggleRecording,
                                    {{Param::recordingType, QStringLiteral("autostart")},
                                     {Param::eventReference, event->eventIdentifier},
                                     {Param::analyticsPlacement, QStringLiteral("reminder")},
                                     {Param::analyticsFeature, QStringLiteral("autorecording")}}));
    }
    // Every meeting that got as far as a decision is looked at again in 30 seconds, whatever
    // interval the reminder had set.
    m_eventRefreshInterval = 30.0;
}

void Service::startEventsRefreshTimer()
{
    // A reminder for a meeting that already began leaves an interval of zero or less; while the
    // automatic start then ends early (locked screen, a recording) the refresh would fire at once,
    // for ever. Never sooner than a second.
    const double interval = std::max(1.0, m_eventRefreshInterval);
    // Subscribed on the first call only; the later calls that rearm the timer keep the same
    // subscription. These extra passes may change the interval, but the timer already running
    // keeps its time.
    if (!m_todayEventsObservation && m_environment.observeTodayEvents) {
        QPointer<Service> self(this);
        m_todayEventsObservation = m_environment.observeTodayEvents([self] {
            if (!self)
                return;
            self->autostartRecordingIfNeeded();
            self->scheduleCalendarEventReminderIfNeeded();
        });
    }
    // Leaves at most one refresh scheduled, even when the method is called while another is
    // waiting.
    if (m_refreshWork)
        Scheduler::shared().cancel(m_refreshWork);
    QPointer<Service> self(this);
    m_refreshWork = Scheduler::shared().schedule(
            interval,
            [self] {
                if (!self)
                    return;
                // This work has just fired, so its number is cleared and the rearming below does
                // not try to cancel it.
                self->m_refreshWork = 0;
                // The reminder goes first because it sets the interval from the meeting's start,
                // and the automatic start may then replace it with 30. For a meeting 60 seconds
                // away the reminder sets 57 and the automatic start returns early, so the next
                // pass comes three seconds before the start.
                self->scheduleCalendarEventReminderIfNeeded();
                self->autostartRecordingIfNeeded();
                // Each pass schedules the next, so the chain continues until the service is
                // destroyed and cancels it.
                self->startEventsRefreshTimer();
            },
            this);
}

// Offers to record a meeting, with buttons that handleResponse turns into links. The event
// identifier is also the notification identifier, so posting the same event again replaces its
// entry.
void Service::scheduleCalendarNotification(const HelperCalendarEvent &event)
{
    DesktopNotificationRequest request{
            .identifier = event.eventIdentifier,
            .title = localized(QStringLiteral("app.action.start_recording")),
            .body = QStringLiteral("Do you want to record '") + event.title + QStringLiteral("'?"),
            .actions = {{QStringLiteral("default"), localized(QStringLiteral("app.action.open"))},
                        {QStringLiteral("JOIN_ACTION"), localized(QStringLiteral("app.action.join"))},
                        {QStringLiteral("START_ACTION"), localized(QStringLiteral("app.action.start_recording"))}},
            .imagePath = m_environment.iconPath,
            .sound = true,
            .delaySeconds = 3.0};
    // Copied for the completion, which may run after the caller's event is gone.
    const QString id = event.eventIdentifier;
    post(request, meetingCategory, {{QStringLiteral("eventId"), id}}, [id](const DesktopNotificationResult &result) {
        if (!result)
            Log::error(CommonError(Log::message("Error scheduling calendar event notification"),
                                   {.domain = Log::Domain::calendar,
                                    .underlyingError = makeErrorPtr(CommonError(Log::message(result.error())))}));
        else
            Log::debug(Log::message("Successfully scheduled calendar event notification with id: ", id),
                       {.domain = Log::Domain::calendar});
    });
}

// Uses the real meeting notification when a meeting is current, so the test also covers its
// buttons; otherwise a plain one is shown. The plain one has no category or data, so answering it
// opens nothing.
void Service::sendTestNotification()
{
    if (const std::optional<HelperCalendarEvent> event = currentEventWithConferenceLink()) {
        scheduleCalendarNotification(*event);
        return;
    }
    post({.identifier = QStringLiteral("testNotification"),
          .title = QStringLiteral("Test Notification"),
          .body = QStringLiteral("This is a test."),
          .imagePath = m_environment.iconPath,
          .sound = true,
          .delaySeconds = 1.0},
         {}, {}, [](const DesktopNotificationResult &result) {
             if (!result)
                 Log::error(CommonError(Log::message("Error scheduling test notification"),
                                        {.domain = Log::Domain::calendar,
                                         .underlyingError = makeErrorPtr(CommonError(Log::message(result.error())))}));
             else
                 Log::debug(Log::message("Successfully scheduled test notification"),
                            {.domain = Log::Domain::calendar});
         });
}

// Warns that the recording is about to stop. The identifier is fixed, so a newer warning takes
// over the entry of the older one, and withdrawAutoStopWarning can find it without having been
// given anything.
void Service::sendAutoStopWarning(const std::optional<QString> &meetingTitle)
{
    if (!Defaults::notificationsEnabled())
        return;
    post({.identifier = QStringLiteral("auto_stop_warning"),
          .title = localized(QStringLiteral("recording.auto_stop.title")),
          .body = meetingTitle.value_or(localized(QStringLiteral("recording.auto_stop.subtitle.generic"))),
          .actions = {{QStringLiteral("default"), localized(QStringLiteral("recording.auto_stop.keep"))},
                      {QStringLiteral("KEEP_RECORDING_ACTION"), localized(QStringLiteral("recording.auto_stop.keep"))}},
          .imagePath = m_environment.iconPath,
          .sound = true},
         autoStopCategory, {});
}

// The entry is removed before closing, so whatever close reason is then reported, handleResponse
// finds nothing and does not take the withdrawal as a wish to keep recording.
void Service::withdrawAutoStopWarning()
{
    m_posted.remove(QStringLiteral("auto_stop_warning"));
    m_environment.notifications().close(QStringLiteral("auto_stop_warning"));
}

void Service::sendSilentAudioWarning(bool stopped)
{
    if (!Defaults::notificationsEnabled())
        return;
    // The prefix selects one of two sets of texts: with stopped set, the title key becomes
    // recording.silent_audio.stopped.title. Each key pair must exist in the localization.
    const QString prefix = stopped ? QStringLiteral("recording.silent_audio.stopped.") : QStringLiteral("recording.silent_audio.warning.");
    // The two notices have different identifiers and would otherwise stand side by side, so the
    // earlier warning goes before the notice that the recording has stopped.
    if (stopped)
        withdrawSilentAudioWarning();
    post({.identifier = stopped ? QStringLiteral("silent_audio_stopped") : QStringLiteral("silent_audio_warning"),
          .title = localized(prefix + QStringLiteral("title")),
          .body = localized(prefix + QStringLiteral("body")),
          .imagePath = m_environment.iconPath,
          .sound = true},
         {}, {});
}

// Forgets the entry first and then closes, in the same order as for the automatic stop warning.
void Service::withdrawSilentAudioWarning()
{
    m_posted.remove(QStringLiteral("silent_audio_warning"));
    m_environment.notifications().close(QStringLiteral("silent_audio_warning"));
}

void Service::sendMaxDurationWarning(int minutesLeft)
{
    if (!Defaults::notificationsEnabled())
        return;
    post({.identifier = QStringLiteral("max_duration_warning"),
          .title = localized(QStringLiteral("recording.max_duration_warning.title")),
          .body = localized(QStringLiteral("recording.max_duration_warning.body")).arg(minutesLeft),
          .imagePath = m_environment.iconPath,
          .sound = true},
         {}, {});
}

// Announces a finished summary once per recording. Two records guard against repeats: the stored
// list covers notices already delivered, also from earlier runs, and the set in memory covers
// those still on their way.
void Service::sendAnalysingFinishedNotification(const QString &recordingId)
{
    if (!Defaults::notificationsEnabled() || !Defaults::finishAnalysis())
        return;
    if (Defaults::notifiedSummaryRecordingIds().contains(recordingId)) {
        Log::debug(Log::message("Skipping duplicate summary notification for recording ", recordingId),
                   {.domain = Log::Domain::calendar});
        return;
    }
    // A second arrival of the same notes while the first notice is still on its way (its title
    // asked for, its delay running) is the same news: one notice.
    if (m_summaryNoticesUnderWay.contains(recordingId)) {
        Log::debug(Log::message("Skipping duplicate summary notification for recording ", recordingId),
                   {.domain = Log::Domain::calendar});
        return;
    }
    if (!m_environment.recordingTitle)
        return;
    // Entered before the title is requested, because the default environment answers within the
    // call. The entry is taken out again when the notification's result arrives.
    m_summaryNoticesUnderWay.insert(recordingId);
    QPointer<Service> self(this);
    m_environment.recordingTitle(recordingId, [self, recordingId](const std::optional<QString> &title) {
        if (!self)
            return;
        // Without a title the notice is still sent, with an empty one. The recording id is part of
        // the identifier, so notices for different recordings do not replace each other, and it
        // also travels in the data so that opening the notice leads to that recording.
        self->post({.identifier = QStringLiteral("recording_finished_") + recordingId,
                    .title = title.value_or(QString()),
                    .body = localized(QStringLiteral("notifications.recording.analysed")),
                    .actions = {{QStringLiteral("default"), localized(QStringLiteral("app.action.open"))}},
                    .imagePath = self->m_environment.iconPath,
                    .sound = true,
                    .delaySeconds = 1.0},
                   {}, {{QStringLiteral("recordingId"), recordingId}},
                   [self, recordingId](const DesktopNotificationResult &result) {
                       // Removed on success and on failure alike. After a failure the id is in
                       // neither record, so the next arrival of the notes tries again.
                       if (self)
                           self->m_summaryNoticesUnderWay.remove(recordingId);
                       if (!result) {
                           Log::error(CommonError(Log::message("Error scheduling recording finished notification"),
                                                  {.domain = Log::Domain::calendar,
                                                   .underlyingError = makeErrorPtr(CommonError(Log::message(result.error())))}));
                           return;
                       }
                       // The stored list is read again here instead of reusing the one checked at
                       // the start, so ids that other notices added during the wait are kept.
                       Defaults::setNotifiedSummaryRecordingIds(
                               Defaults::appendingRecent(recordingId, Defaults::notifiedSummaryRecordingIds(), 500));
                       Log::debug("Successfully scheduled recording finished notification",
                                  {.domain = Log::Domain::calendar});
                   });
    });
}

} // namespace murvane::Notifications
