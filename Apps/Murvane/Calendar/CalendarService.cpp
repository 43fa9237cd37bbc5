// The calendar service.
#include "Murvane/Calendar/CalendarService.h"

#include "Murvane/Permissions/CalendarAccess.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace murvane {

namespace {

CalendarService *g_sharedCalendarService = nullptr;

QString calendarKey(const char *key)
{
    return QStringLiteral("calendar_") + QString::fromLatin1(key);
}

QVariant calendarPreference(const char *key)
{
    return PreferencesStore::standard().value(calendarKey(key));
}

bool calendarBool(const char *key, bool fallback)
{
    const QVariant value = calendarPreference(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

QString calendarText(const char *key, const QString &fallback)
{
    const QVariant value = calendarPreference(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

QStringList calendarList(const char *key)
{
    const QVariant value = calendarPreference(key);
    if (!value.canConvert<QVariantList>())
        return {};
    QStringList list;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString)
            list.append(entry.toString());
    }
    return list;
}

bool calendarStartsEarlier(const HelperCalendarEvent &a, const HelperCalendarEvent &b)
{
    return a.start < b.start;
}

} // namespace

Authorized::CalendarMetadata calendarMetadata(const HelperCalendarEvent &event)
{
    Authorized::CalendarMetadata metadata;
    metadata.eventId = event.eventIdentifier;
    metadata.recurringEventId = event.recurringEventIdentifier;
    metadata.title = event.title;
    const QList<MenuConference> conferences = event.conferences();
    metadata.platform = Authorized::meetingPlatform(conferences.isEmpty() ? std::nullopt
                                                                          : std::optional(conferences.first().typeRaw));
    metadata.content = event.notes;
    metadata.participants = event.attendees;
    if (event.start.isValid())
        metadata.start = QDateTime::fromSecsSinceEpoch(event.start.toMSecsSinceEpoch() / 1000, Qt::UTC);
    return metadata;
}

CalendarService::CalendarService(std::shared_ptr<CalendarSource> source, QObject *parent)
    : QObject(parent)
    , m_source(source ? std::move(source) : std::make_shared<EmptyCalendarSource>())
{
}

CalendarService::~CalendarService()
{
    if (g_sharedCalendarService == this)
        g_sharedCalendarService = nullptr;
}

CalendarService &CalendarService::shared()
{
    if (!g_sharedCalendarService)
        g_sharedCalendarService = new CalendarService();
    return *g_sharedCalendarService;
}

void CalendarService::setShared(CalendarService *service)
{
    g_sharedCalendarService = service;
}

void CalendarService::refreshEventsInBackground()
{
    if (!CalendarAccess::hasCalendarAccess())
        return;
    const quint64 generation = ++m_loadGeneration;
    const QDateTime now = Clock::shared().now();
    const QDateTime startOfToday(now.toLocalTime().date(), QTime(0, 0));
    const QDateTime endOfToday(now.toLocalTime().date().addDays(1), QTime(0, 0));
    const QDateTime endOfMonth = startOfToday.addMonths(1);
    QPointer<CalendarService> self(this);
    std::shared_ptr<CalendarSource> source = m_source;
    static_cast<void>(QtConcurrent::run([self, source, generation, startOfToday, endOfToday, endOfMonth] {
        QList<HelperCalendarEvent> today;
        QList<HelperCalendarEvent> month;
        try {
            today = source->events(startOfToday, endOfToday);
            month = source->events(startOfToday, endOfMonth);
        } catch (const std::exception &error) {
            Log::error(Log::message("Calendar events could not be loaded: ", error.what()),
                       {.domain = Log::Domain::calendar});
            return;
        }
        std::stable_sort(today.begin(), today.end(), calendarStartsEarlier);
        std::stable_sort(month.begin(), month.end(), calendarStartsEarlier);
        DispatchQueue::runOnMain([self, generation, today, month] {
            if (!self || generation != self->m_loadGeneration)
                return;
            self->m_eventsOfToday.setValue(today);
            self->m_eventsOfNextMonth.setValue(month);
        });
    }));
}

QStringList CalendarService::disabledCalendars() const
{
    return calendarList("disabledCalendars");
}

QStringList CalendarService::hiddenCalendarIds() const
{
    return calendarList("hiddenCalendarIds");
}

bool CalendarService::isMenuBarEnabled() const
{
    return calendarBool("isEnabled", true);
}

bool CalendarService::calendarStatusItemAlwaysShown() const
{
    return calendarBool("calendarStatusItemAlwaysShown", false);
}

bool CalendarService::calendarStatusItemNeverShown() const
{
    return calendarBool("calendarStatusItemNeverShown", false);
}

bool CalendarService::showAllDayEvents() const
{
    return calendarBool("showAllDayEvents", false);
}

QString CalendarService::calendarEventRootPopTimeInterval() const
{
    return calendarText("calendarEventRootPopTimeInterval", QStringLiteral("quoter"));
}

QString CalendarService::calendarEventRangeTimeInterval() const
{
    return calendarText("calendarEventRangeTimeInterval", QStringLiteral("week"));
}

QString CalendarService::calendarMenuBarDisplayMode() const
{
    return calendarText("calendarMenuBarDisplayMode", QStringLiteral("short"));
}

HelperCalendarSettings CalendarService::settings() const
{
    HelperCalendarSettings settings;
    settings.statusItemAlwaysShown = calendarStatusItemAlwaysShown();
    settings.statusItemNeverShown = calendarStatusItemNeverShown();
    settings.isMenuBarEnabled = isMenuBarEnabled();
    settings.eventRange = calendarEventRangeTimeInterval();
    settings.showAllDayEvents = showAllDayEvents();
    settings.displayMode = calendarMenuBarDisplayMode();
    settings.popUpOption = calendarEventRootPopTimeInterval();
    settings.hiddenCalendarIds = hiddenCalendarIds();
    settings.disabledCalendars = disabledCalendars();
    settings.dismissedEventIds = dismissedEventIds();
    return settings;
}

QSet<QString> CalendarService::dismissedEventIds() const
{
    if (!m_dismissedIdsCache) {
        const QStringList stored = calendarList("dismissedEventIds");
        m_dismissedIdsCache = QSet<QString>(stored.cbegin(), stored.cend());
    }
    return *m_dismissedIdsCache;
}

bool CalendarService::isDismissed(const HelperCalendarEvent &event) const
{
    return m_dismissedEvents.contains(event) || dismissedEventIds().contains(event.eventIdentifier);
}

void CalendarService::storeDismissedId(const QString &id)
{
    QStringList stored = calendarList("dismissedEventIds");
    if (!stored.contains(id)) {
        stored.append(id);
        PreferencesStore::standard().setValue(calendarKey("dismissedEventIds"), QVariant(stored));
    }
    m_dismissedIdsCache = QSet<QString>(stored.cbegin(), stored.cend());
}

void CalendarService::dismissEvent(const HelperCalendarEvent &event)
{
    storeDismissedId(event.eventIdentifier);
    if (!m_dismissedEvents.contains(event))
        m_dismissedEvents.append(event);
    NotificationCenter::defaultCenter().post(didDismissEventNotification, this,
                                             {{QStringLiteral("eventIdentifier"), event.eventIdentifier}});
    republishLists();
}

void CalendarService::dismissEvent(const QString &withId)
{
    for (const Observable<EventList> &list : {m_eventsOfNextMonth, m_eventsOfToday}) {
        const EventList events = list.value();
        if (!events)
            continue;
        for (const HelperCalendarEvent &event : *events) {
            if (event.eventIdentifier == withId) {
                dismissEvent(event);
                return;
            }
        }
    }
    storeDismissedId(withId);
    NotificationCenter::defaultCenter().post(didDismissEventNotification, this,
                                             {{QStringLiteral("eventIdentifier"), withId}});
}

void CalendarService::republishLists()
{
    // Observers filter dismissed events themselves; storing the lists again tells them to.
    for (const Observable<EventList> &list : {m_eventsOfToday, m_eventsOfNextMonth}) {
        if (EventList events = list.value())
            list.setValue(std::move(events));
    }
}

} // namespace murvane
