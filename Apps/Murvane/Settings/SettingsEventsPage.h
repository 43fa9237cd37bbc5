// The Events page: the calendar sources at its top, then (once a source is connected) how upcoming
// events appear in the tray menu and which calendars are used or hidden there. Every choice is
// stored at once in the calendar preferences and announced with "calendarPreferencesChanged"; any
// such announcement rebuilds the page's column from the calendar model.
#pragma once

#include "Murvane/Settings/SettingsCalendarSources.h"
#include "Murvane/UIKit/CheckboxList.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace murvane {
class CalendarAPIService;
class CalendarService;
namespace Profile {
class Model;
}
} // namespace murvane

namespace murvane::Settings {

class CalendarViewModel;
class SettingToggle;

// The choices of the tray menu's events: stored raw value and the label the picker shows.
struct EventsChoice
{
    const char *raw;
    const char *label;
};
// Lead time of the tray title: never, five, ten, quoter (15 minutes), half, hour, always.
const QList<EventsChoice> &popUpOptions();
// How much of the title the tray shows: short, medium, full (samples of the title).
const QList<EventsChoice> &displayModes();
// Which days the menu lists: week, today, two, twoWeeks.
const QList<EventsChoice> &eventRanges();
// The stored text when it names a choice, else the fallback.
QString choiceOrDefault(const QList<EventsChoice> &choices, const QString &stored, const char *fallback);
QString choiceLabel(const QList<EventsChoice> &choices, const QString &raw);

class EventsView : public QWidget
{
    Q_OBJECT
public:
    struct Environment
    {
        CalendarService *service = nullptr;
        CalendarAPIService *api = nullptr;
        CalendarSourcesSection::Environment sources;
    };
    // A calendar hidden or shown, enabled or disabled, eases its row's dimming, its name and its
    // switch to the new look, ease-in-out over this.
    static constexpr double calendarChangeSeconds = 0.15;

    EventsView(Profile::Model *profile, CalendarViewModel *calendarViewModel, QWidget *parent = nullptr);
    EventsView(Profile::Model *profile, CalendarViewModel *calendarViewModel, Environment environment,
               QWidget *parent = nullptr);

    // Whether one calendar source is connected: the desktop calendar or a Google or Microsoft one.
    bool anySourceConnected() const;
    int calendarChangeCounter() const { return m_calendarChangeCounter; }
    const QString &displayMode() const { return m_displayMode; }
    QWidget *column() const { return m_column; }

    // The controls' actions.
    void setUpcomingEvents(CheckboxState state);
    void choosePopUpTime(const QString &raw);
    void chooseDisplayMode(const QString &raw);
    void chooseEventRange(const QString &raw);
    void setMergeDuplicates(CheckboxState state);
    void setAllDayEvents(CheckboxState state);
    void toggleHidden(const QString &calendarId);
    void setCalendarEnabled(const QString &calendarId, CheckboxState state);

private:
    void rebuild();
    void rebuildSections();
    QWidget *menuBarSection();
    QWidget *calendarsSection();
    // Carries a switch's slide on into the row built anew for its new value.
    void slideAcrossRebuild(SettingToggle *toggle);
    CalendarService &service() const;
    CalendarAPIService &api() const;

    QPointer<Profile::Model> m_profile;
    QPointer<CalendarViewModel> m_calendar;
    Environment m_environment;
    QString m_popUpTime;
    QString m_displayMode;
    QString m_eventRange;
    CheckboxState m_mergeEvents = CheckboxState::off;
    CheckboxState m_allDayEvents = CheckboxState::off;
    int m_calendarChangeCounter = 0;
    // A value the page shows, as it is to be drawn now: the value it comes from and how far (0 to 1)
    // its change has come; 1 when no change is on its way. The page is built anew for every change
    // (one change may announce itself more than once), and the new controls carry the change on.
    struct ShownChange
    {
        bool from = false;
        double done = 1;
    };
    ShownChange shownChange(const QString &key, bool value);
    QHash<QString, bool> m_shownValues;
    QHash<QString, std::pair<bool, QDateTime>> m_changes;
    QVBoxLayout *m_outer = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_rest = nullptr;
    CalendarSourcesSection *m_sources = nullptr;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace murvane::Settings
