// The application's own item in the desktop's tray (a StatusNotifierItem when a watcher runs, else
// the XEmbed tray): the logo, the current event's text or the running recording's time, and the
// menu rebuilt at each opening. While the menu-bar helper detects meetings the item hides.
//
// Tray items on Linux show no text beside the icon: the title (event text or recording time)
// leads the item's tool tip instead.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/StatusItem/EventTitleFormatting.h"
#include "Murvane/StatusItem/StatusItemMenu.h"

#include "MurvaneCore/AnyCancellable.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QSystemTrayIcon;

namespace murvane {

class CalendarService;

class StatusItemController : public QObject
{
    Q_OBJECT
public:
    explicit StatusItemController(bool helperOwnsDetectionNow, QObject *parent = nullptr);
    ~StatusItemController() override;

    // The logos: plain and for enabled auto-recording.
    static QIcon logo(bool autoRecordingOn);

    QMenu *menu() const { return m_menu.get(); }
    bool isVisible() const;
    const std::optional<HelperCalendarEvent> &currentEvent() const { return m_currentEvent; }
    const std::optional<QString> &lastTimerText() const { return m_lastTimerText; }

    // Follows the calendar service: its two event lists, the calendar preferences
    // ("calendarPreferencesChanged") and dismissals, and re-chooses the event every whole minute.
    void observeCalendarEvents(CalendarService &calendar);
    void updateCurrentRangeEvents(const QList<HelperCalendarEvent> &events);
    void reloadCalendarPreferences();
    void removeDismissedEvents();

    // The calendar the item follows.
    void setCalendar(const HelperCalendarSettings &settings, const QList<HelperCalendarEvent> &today,
                     const QList<HelperCalendarEvent> &range);
    void setSuppressed(bool suppressed);
    void updateStatusItem();
    void updateCurrentEvent();
    // Absent: no recording; present: the elapsed seconds.
    void applyRecordingDuration(std::optional<double> seconds, bool stealth = false);
    std::optional<QString> statusItemTitle() const;
    // Rebuilds the menu (the tray opens it after this); with refreshSources the calendar and the
    // system-audio permission are read again, their answers arriving later.
    void rebuildMenu(bool refreshSources = true);
    StatusMenuHandlers handlers;
    // The state the menu is built from (default: the application's).
    std::function<StatusMenuState()> menuState;
    // Brings the stored system-audio permission up to date from the sound server (asynchronously):
    // at creation and whenever the menu opens, so the item reads whether the default output's
    // monitor can be recorded, not only what the last request stored.
    static void refreshSystemAudioPermission();

private:
    bool passesEventFilter(const HelperCalendarEvent &event) const;
    void todayEventsArrived(const std::optional<QList<HelperCalendarEvent>> &events);
    void nextMonthEventsArrived(const std::optional<QList<HelperCalendarEvent>> &events);
    void scheduleRefreshTimer();
    void setCurrentEvent(const HelperCalendarEvent &event);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    bool m_isSuppressed = false;
    bool m_autoRecordingOn = true;
    HelperCalendarSettings m_settings;
    QList<HelperCalendarEvent> m_today;
    QList<HelperCalendarEvent> m_range;
    std::optional<HelperCalendarEvent> m_currentEvent;
    std::optional<QString> m_lastTimerText;
    std::optional<Scheduler::WorkId> m_refreshTimer;
    std::vector<NotificationCenter::Observation> m_subscriptions;
    QList<AnyCancellable> m_calendarSubscriptions;
    QPointer<CalendarService> m_calendar;
};

} // namespace murvane
