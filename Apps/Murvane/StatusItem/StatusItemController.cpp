// The application's tray item.
#include "Murvane/StatusItem/StatusItemController.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Localization/StatusItemTexts.h"

#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/Extensions/PlainText.h"
#include "MurvaneUI/Menus/MenuSeparators.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {

// Every measure is a fraction of the side, so one drawing serves all icon sizes. At size 16 the
// dot for automatic recording is 16 * 0.34 = 5.44 pixels wide and spans x from 10.24 to 15.68,
// which keeps it inside the pixmap.
QPixmap statusLogoPixmap(int size, bool autoOn)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x3B, 0x6E, 0xF5));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    QPen pen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(size * 0.24, size * 0.72);
    path.lineTo(size * 0.24, size * 0.30);
    path.lineTo(size * 0.50, size * 0.56);
    path.lineTo(size * 0.76, size * 0.30);
    path.lineTo(size * 0.76, size * 0.72);
    painter.drawPath(path);
    // Painted last so that the dot lies over the square and the white stroke where they overlap.
    if (autoOn) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2E, 0xCC, 0x71));
        painter.drawEllipse(QRectF(size * 0.64, size * 0.02, size * 0.34, size * 0.34));
    }
    return pixmap;
}

} // namespace

// Draws the logo separately at each size instead of scaling one picture, so the tray can take a
// pixmap close to the size it needs and thin strokes stay sharp.
QIcon StatusItemController::logo(bool autoRecordingOn)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(statusLogoPixmap(size, autoRecordingOn));
    return icon;
}

// Sets up the tray, its menu and the observers before the first refresh. The suppressed flag is
// stored in the initializer list because showing the tray and updateStatusItem both depend on it.
// No calendar is attached yet; observeCalendarEvents does that.
StatusItemController::StatusItemController(bool helperOwnsDetectionNow, QObject *parent)
    : QObject(parent)
    , m_tray(std::make_unique<QSystemTrayIcon>(this))
    , m_menu(std::make_unique<QMenu>())
    , m_isSuppressed(helperOwnsDetectionNow)
{
    // Read before the first icon is drawn, since the logo shows this flag as its dot.
    m_autoRecordingOn = Notifications::Defaults::Autorecording::stored().enabled;
    m_menu->setTitle(QStringLiteral("Murvane - Status Item"));
    m_tray->setIcon(logo(m_autoRecordingOn));
    m_tray->setContextMenu(m_menu.get());
    // The menu is filled only as it is about to open. The popup for a plain click raises the same
    // signal, so both ways of opening go through rebuildMenu.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    // The callbacks hold this guarded pointer, which turns null when the controller is destroyed,
    // and test it before they touch a member.
    QPointer<StatusItemController> self(this);
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            Notifications::autoRecordingPreferencesChanged, nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                self->m_autoRecordingOn = Notifications::Defaults::Autorecording::stored().enabled;
                self->updateStatusItem();
            }));
    // An answer that changes the permission while the menu is open shows at once.
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, this, [self](const Notification &) {
                // Passing false redraws the open menu without asking for the permission or the
                // calendar again; this handler runs because the permission has just changed. A
                // closed menu needs nothing, as it is rebuilt on opening.
                if (self && self->m_menu->isVisible())
                    self->rebuildMenu(false);
            }));
    if (!m_isSuppressed)
        m_tray->show();
    updateStatusItem();
    // Starts the chain of minute ticks; each tick schedules the one after it.
    scheduleRefreshTimer();
    refreshSystemAudioPermission();
}

void StatusItemController::refreshSystemAudioPermission()
{
    SystemPermissionService::refreshAudioTapPermission();
}

StatusItemController::~StatusItemController()
{
    // Only the latest tick can be pending, because scheduleRefreshTimer overwrites the handle each
    // time a tick has run.
    if (m_refreshTimer)
        Scheduler::shared().cancel(*m_refreshTimer);
}

bool StatusItemController::isVisible() const
{
    return m_tray->isVisible();
}

// Hides or shows the tray without touching the lists or settings. While suppressed,
// updateCurrentEvent makes no new choice and updateStatusItem does not bring the tray back.
void StatusItemController::setSuppressed(bool suppressed)
{
    if (m_isSuppressed == suppressed)
        return;
    m_isSuppressed = suppressed;
    m_tray->setVisible(!suppressed);
    if (!suppressed)
        updateStatusItem();
}

// Gives the text for the current event, or a general line when there is none and the item is
// always shown; otherwise nothing. For an event starting in 4 min 30 s, the 270 seconds are raised
// to 330 and read as 5m, so short mode gives "In 5m" and medium mode "In 5m • " with the title cut
// to 20 characters.
std::optional<QString> StatusItemController::statusItemTitle() const
{
    const bool hidden = m_settings.statusItemNeverShown || !m_settings.isMenuBarEnabled;
    if (hidden)
        return std::nullopt;
    const EventTitle::DisplayMode mode = EventTitle::displayMode(m_settings.displayMode);
    if (m_currentEvent) {
        const QString prefix = EventTitle::menuBarTimeText({m_currentEvent->start, m_currentEvent->end, m_currentEvent->isAllDay},
                                                           mode, m_settings.popUpOption, Clock::shared().now());
        // The prefix already ends in its separator in the medium and full modes, so the title is
        // appended directly.
        switch (mode) {
        case EventTitle::DisplayMode::short_: return prefix;
        case EventTitle::DisplayMode::medium: return prefix + EventTitle::shortened(m_currentEvent->title, 20);
        case EventTitle::DisplayMode::full: return prefix + m_currentEvent->title;
        }
    }
    // An empty list means nothing was planned today; a list with entries means that none of them
    // qualifies as the current event any more.
    if (m_settings.statusItemAlwaysShown)
        return statusText(m_today.isEmpty() ? QStringLiteral("menubar.events.none_today")
                                            : QStringLiteral("menubar.events.no_more_today"));
    return std::nullopt;
}

// Rebuilds the icon and tooltip from the stored state, so anything that changes that state calls
// this afterwards. The tooltip has the recording time, or else the event's title and details, and
// last the automatic recording line.
void StatusItemController::updateStatusItem()
{
    const QIcon icon = logo(m_autoRecordingOn);
    m_tray->setIcon(icon);
    QStringList lines;
    // A running recording takes the place of the event: its time replaces the title here and the
    // event's details are left out below.
    if (m_lastTimerText)
        lines << *m_lastTimerText;
    else if (const std::optional<QString> title = statusItemTitle(); title && !title->isEmpty())
        lines << *title;
    if (m_currentEvent && !m_lastTimerText)
        lines << StatusItemMenu::eventToolTip(*m_currentEvent);
    lines << statusText(m_autoRecordingOn ? QStringLiteral("menubar.tooltip.autorecording_on")
                                          : QStringLiteral("menubar.tooltip.autorecording_off"));
    // The event's title is the calendar's text: the tray guesses the format, so markup is escaped.
    const QString tip = PlainText::forGuessedFormat(lines.join(QLatin1Char('\n')));
    // The tray is given a tooltip only when the text differs, since many updates lead to the same
    // one.
    if (m_tray->toolTip() != tip)
        m_tray->setToolTip(tip);
    if (!m_tray->isVisible() && !m_isSuppressed)
        m_tray->show();
}

// No value means the recording has ended: the time is cleared, even in stealth, and the event's
// text returns. With a value, stealth leaves the tooltip as it is.
void StatusItemController::applyRecordingDuration(std::optional<double> seconds, bool stealth)
{
    if (!seconds) {
        m_lastTimerText.reset();
        updateStatusItem();
        return;
    }
    if (stealth)
        return;
    const double value = *seconds;
    QString text = QStringLiteral("00:00");
    // Infinity and NaN have no integer value and converting them is undefined, so they keep
    // "00:00". Otherwise the fraction is dropped: 3725.9 becomes 3725 and reads "01:02:05", while
    // 59.9 reads "00:59".
    if (std::isfinite(value)) {
        const qint64 whole = qint64(value);
        text = whole < 3600 ? QString::asprintf("%02lld:%02lld", whole / 60, whole % 60)
                            : QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
    }
    // Several calls within the same second give the same text and stop here, which spares
    // redrawing the icon.
    if (m_lastTimerText == text)
        return;
    m_lastTimerText = text;
    updateStatusItem();
}

void StatusItemController::observeCalendarEvents(CalendarService &calendar)
{
    m_calendar = &calendar;
    m_calendarSubscriptions.clear();
    // The first preference read comes after the set-up.
    DispatchQueue::runOnMain(0, [] {
        // The observer for this name is added further down, so the post has to run after that
        // registration to reach reloadCalendarPreferences.
        NotificationCenter::defaultCenter().post(QStringLiteral("calendarPreferencesChanged"));
    });
    QPointer<StatusItemController> self(this);
    // Only lists stored from now on reach the handlers, each delivered on the main thread.
    m_calendarSubscriptions.append(calendar.eventsOfToday().observe(
            ObserverNotification::change, this,
            [self](const CalendarService::EventList &events, const CalendarService::EventList &) {
                if (self)
                    self->todayEventsArrived(events);
            }));
    m_calendarSubscriptions.append(calendar.eventsOfNextMonth().observe(
            ObserverNotification::change, this,
            [self](const CalendarService::EventList &events, const CalendarService::EventList &) {
                if (self)
                    self->nextMonthEventsArrived(events);
            }));
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("calendarPreferencesChanged"), nullptr, this, [self](const Notification &) {
                if (self)
                    self->reloadCalendarPreferences();
            }));
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            CalendarService::didDismissEventNotification, nullptr, this, [self](const Notification &) {
                if (self)
                    self->removeDismissedEvents();
            }));
}

// Decides whether an event may enter the stored lists. Declined invitations are refused even
// without a calendar; the other tests need one and are passed over when none is attached. The
// disabled and hidden lists come from the service itself, not from the copies in m_settings.
bool StatusItemController::passesEventFilter(const HelperCalendarEvent &event) const
{
    if (event.isInviteDeclined)
        return false;
    if (!m_calendar)
        return true;
    if (m_calendar->isDismissed(event))
        return false;
    // An event without a calendar id cannot be matched against either list and is kept.
    if (event.calendarId
        && (m_calendar->disabledCalendars().contains(*event.calendarId)
            || m_calendar->hiddenCalendarIds().contains(*event.calendarId)))
        return false;
    return true;
}

namespace {
bool statusEventStartsEarlier(const HelperCalendarEvent &a, const HelperCalendarEvent &b)
{
    return a.start < b.start;
}
} // namespace

// Replaces today's list with the events that pass the filter. A missing list counts as empty and
// so clears the day, unlike in nextMonthEventsArrived.
void StatusItemController::todayEventsArrived(const std::optional<QList<HelperCalendarEvent>> &events)
{
    QList<HelperCalendarEvent> today;
    for (const HelperCalendarEvent &event : events.value_or(QList<HelperCalendarEvent>())) {
        if (passesEventFilter(event))
            today.append(event);
    }
    // The start order matters because updateCurrentEvent takes the first match. The stable sort
    // keeps events with equal starts in the order they were delivered.
    std::stable_sort(today.begin(), today.end(), statusEventStartsEarlier);
    m_today = today;
    updateCurrentEvent();
}

// One delivery feeds two lists: the menu's range, and today's events picked out of the month.
void StatusItemController::nextMonthEventsArrived(const std::optional<QList<HelperCalendarEvent>> &events)
{
    const QList<HelperCalendarEvent> all = events.value_or(QList<HelperCalendarEvent>());
    updateCurrentRangeEvents(all);
    QList<HelperCalendarEvent> today;
    for (const HelperCalendarEvent &event : all) {
        if (Date::isToday(event.start) && passesEventFilter(event))
            today.append(event);
    }
    std::stable_sort(today.begin(), today.end(), statusEventStartsEarlier);
    // A month without events today leaves today's list as it was.
    if (!today.isEmpty())
        m_today = today;
    updateCurrentEvent();
}

// Keeps the filtered events whose start lies in the chosen range, sorted by start. The result goes
// to the menu; updateCurrentEvent chooses from m_today alone.
void StatusItemController::updateCurrentRangeEvents(const QList<HelperCalendarEvent> &events)
{
    const QDateTime now = Clock::shared().now();
    const QString range = m_settings.eventRange;
    const auto inRange = [&](const QDateTime &start) {
        if (range == QLatin1String("today"))
            return Date::isToday(start);
        if (range == QLatin1String("two"))
            return Date::isToday(start) || Date::isTomorrow(start);
        if (range == QLatin1String("twoWeeks"))
            return Date::isToday(start) || Date::days(start, now) <= 14;
        // "week", and any text that names no range.
        return Date::isInSameWeek(start, now);
    };
    QList<HelperCalendarEvent> kept;
    for (const HelperCalendarEvent &event : events) {
        if (passesEventFilter(event) && inRange(event.start))
            kept.append(event);
    }
    std::stable_sort(kept.begin(), kept.end(), statusEventStartsEarlier);
    m_range = kept;
}

// Compares the stored settings with the copy in m_settings field by field and chooses the event
// again at most once, after all fields are up to date.
void StatusItemController::reloadCalendarPreferences()
{
    if (!m_calendar)
        return;
    const HelperCalendarSettings stored = m_calendar->settings();
    // The lead option and the lists are read where they are used; only these changes re-choose.
    m_settings.popUpOption = stored.popUpOption;
    m_settings.hiddenCalendarIds = stored.hiddenCalendarIds;
    m_settings.disabledCalendars = stored.disabledCalendars;
    m_settings.dismissedEventIds = stored.dismissedEventIds;
    bool refresh = false;
    const bool hidden = stored.statusItemNeverShown || !stored.isMenuBarEnabled;
    const bool wasHidden = m_settings.statusItemNeverShown || !m_settings.isMenuBarEnabled;
    // The two hiding settings count as one state. Going from never shown to a disabled menu bar
    // leaves hidden true, so on its own it copies nothing; that does no harm because the readers
    // here combine the two in the same way.
    if (stored.statusItemAlwaysShown != m_settings.statusItemAlwaysShown || hidden != wasHidden) {
        m_settings.statusItemAlwaysShown = stored.statusItemAlwaysShown;
        m_settings.statusItemNeverShown = stored.statusItemNeverShown;
        m_settings.isMenuBarEnabled = stored.isMenuBarEnabled;
        refresh = true;
    }
    if (stored.eventRange != m_settings.eventRange) {
        // Has to be set before the next call, which reads the range from m_settings.
        m_settings.eventRange = stored.eventRange;
        updateCurrentRangeEvents(m_calendar->eventsOfNextMonth().value().value_or(QList<HelperCalendarEvent>()));
        refresh = true;
    }
    if (stored.showAllDayEvents != m_settings.showAllDayEvents) {
        m_settings.showAllDayEvents = stored.showAllDayEvents;
        refresh = true;
    }
    if (stored.displayMode != m_settings.displayMode) {
        m_settings.displayMode = stored.displayMode;
        refresh = true;
    }
    // Serves a changed display mode too: choosing the event ends in updateStatusItem, which writes
    // the text anew.
    if (refresh)
        updateCurrentEvent();
}

// Takes dismissed events out of the lists already held, without waiting for a new delivery. The
// choice is then made again because the current event may be one of them.
void StatusItemController::removeDismissedEvents()
{
    const auto dismissed = [this](const HelperCalendarEvent &event) { return m_calendar && m_calendar->isDismissed(event); };
    m_today.removeIf(dismissed);
    m_range.removeIf(dismissed);
    updateCurrentEvent();
}

// Takes the settings and lists as given, with no filter or sort. The caller's order therefore
// decides which event the scans in updateCurrentEvent meet first.
void StatusItemController::setCalendar(const HelperCalendarSettings &settings, const QList<HelperCalendarEvent> &today,
                                       const QList<HelperCalendarEvent> &range)
{
    m_settings = settings;
    m_today = today;
    m_range = range;
    updateCurrentEvent();
}

// Chooses the event to show by trying rules in a fixed order: timed events near their start, timed
// events running or about to start, all-day events, then the next event. Each rule goes through
// the whole list before the following one is tried, so the order of the loops is the priority.
void StatusItemController::updateCurrentEvent()
{
    if (m_settings.statusItemNeverShown || !m_settings.isMenuBarEnabled) {
        m_currentEvent.reset();
        updateStatusItem();
        return;
    }
    if (m_isSuppressed)
        return;
    const QDateTime now = Clock::shared().now();
    // Events of 24 hours or longer are treated like all-day ones even without the flag: 09:00 to
    // 09:00 the next day is 86400 seconds and is left out of both timed scans.
    const auto timed = [&](const HelperCalendarEvent &e) { return !e.isAllDay && e.start.secsTo(e.end) < 86400; };
    const std::optional<int> lead = EventTitle::leadMinutes(m_settings.popUpOption);
    const bool always = m_settings.popUpOption == QLatin1String("always");
    for (const HelperCalendarEvent &event : m_today) {
        if (!timed(event) || event.end <= now)
            continue;
        // The lead time counts on both sides of the start. With "ten", an event 599 seconds ahead
        // or 599 seconds past its start matches, and one at 600 does not. With "always", the first
        // unfinished timed event wins however far off it is.
        if (always || (lead && std::abs(now.secsTo(event.start)) < *lead * 60)) {
            setCurrentEvent(event);
            return;
        }
    }
    for (const HelperCalendarEvent &event : m_today) {
        // Catches what the lead time misses. With "ten", a meeting that began 25 minutes ago is
        // found here, but only if no other event is within ten minutes of its start, since that
        // one would have been taken above.
        if (timed(event) && event.start <= now.addSecs(60) && event.end > now) {
            setCurrentEvent(event);
            return;
        }
    }
    if (m_settings.showAllDayEvents) {
        for (const HelperCalendarEvent &event : m_today) {
            if (event.isAllDay && event.end >= now) {
                setCurrentEvent(event);
                return;
            }
        }
    }
    if (m_settings.statusItemAlwaysShown) {
        if (const std::optional<HelperCalendarEvent> next = HelperCalendarEvent::nextEvent(m_today, now)) {
            setCurrentEvent(*next);
            return;
        }
    }
    // With no event left, statusItemTitle falls back to its general line or to nothing.
    m_currentEvent.reset();
    updateStatusItem();
}

void StatusItemController::setCurrentEvent(const HelperCalendarEvent &event)
{
    const bool same = m_currentEvent && m_currentEvent->eventIdentifier == event.eventIdentifier
                      && m_currentEvent->notes == event.notes && m_currentEvent->url == event.url
                      && m_currentEvent->location == event.location;
    if (!same)
        m_currentEvent = event;
    // Runs even when the event is the same, because the countdown in its text moves on with each
    // minute.
    updateStatusItem();
}

// Waits for the next full minute, when the countdown texts change. At second 42 the delay is 18,
// at second 0 it is 60, so it is never zero. Milliseconds are ignored, which puts the tick up to a
// second after the minute and not before it.
void StatusItemController::scheduleRefreshTimer()
{
    const QDateTime now = Clock::shared().now();
    const int second = now.toLocalTime().time().second();
    QPointer<StatusItemController> self(this);
    m_refreshTimer = Scheduler::shared().schedule(60 - second, [self] {
        if (!self)
            return;
        self->updateCurrentEvent();
        // The delay is worked out afresh from the clock on each tick, so lateness does not add up.
        self->scheduleRefreshTimer();
    }, this);
}

// Fills the menu from the data at hand. With refreshSources set it also asks for the permission
// and the events anew, without waiting for the events.
void StatusItemController::rebuildMenu(bool refreshSources)
{
    if (refreshSources)
        refreshSystemAudioPermission();
    // The menu shows what is loaded now; the reload brings changes to the lists when it lands.
    if (m_calendar && refreshSources)
        m_calendar->refreshEventsInBackground();
    // The menuState hook, when set, supplies the state in place of the default one. The current
    // event is always taken from this controller, while its lists fill in only where the state
    // brought none.
    StatusMenuState state = menuState ? menuState() : StatusMenuState::current();
    state.currentEvent = m_currentEvent;
    if (state.todayEvents.isEmpty())
        state.todayEvents = m_today;
    if (state.rangeEvents.isEmpty())
        state.rangeEvents = m_range;
    StatusItemMenu::build(*m_menu, state, handlers);
    // Comes after the build because only the finished menu shows which separators are redundant.
    removeRedundantSeparators(*m_menu);
}

} // namespace murvane
