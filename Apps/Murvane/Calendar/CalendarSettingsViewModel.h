// The calendar pages of the settings: the user's calendars grouped by account with one checkbox
// each, the switch that shows the calendar in the menu bar, and whether calendar access is granted.
// A calendar switched here changes locally through the calendar service, and on the backend when the
// backend knows it; a failed backend change shows a failure toast and the list falls back to what
// the backend reports.
#pragma once

#include "Murvane/UIKit/CheckboxList.h"

#include "MurvaneLog/Result.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <vector>

namespace murvane {
class CalendarAPIService;
class CalendarService;
} // namespace murvane

namespace murvane::Settings {

class CalendarViewModel : public QObject
{
    Q_OBJECT
public:
    using UserCompletion = std::function<void(const Result<Authorized::MurvaneUser> &)>;
    // What the model works with; every unset entry falls back to the application's own.
    struct Environment
    {
        CalendarService *service = nullptr;
        CalendarAPIService *api = nullptr;
        // Whether calendar access is granted now.
        std::function<bool()> isAuthorized;
        // Sends the switch of a backend calendar for the signed-in user; false when nobody is signed in.
        std::function<bool(const QString &calendarId, bool enabled, UserCompletion completion)> updateCalendar;
        // Shows a failed backend change (cancellations never reach it).
        std::function<void(const std::exception &error, const QString &title)> presentFailure;
        // The pause after a calendar permission change before access is read again (seconds).
        double permissionSettleDelay = 1.5;
    };

    explicit CalendarViewModel(QObject *parent = nullptr);
    explicit CalendarViewModel(Environment environment, QObject *parent = nullptr);
    ~CalendarViewModel() override;

    const QList<CheckboxListSection> &allSections() const { return m_allSections; }
    CheckboxState isMenuBarEnabled() const { return m_isMenuBarEnabled; }
    // The checkbox state of every calendar shown so far (it only grows).
    const QHash<QString, CheckboxState> &calendarStates() const { return m_calendarStates; }
    const QSet<QString> &hiddenCalendarIds() const { return m_hiddenCalendarIds; }
    // What the desktop calendars' row says while they are connected and their events cannot be
    // read (plain text with the reason, which names the missing library); empty otherwise.
    const QString &localCalendarsError() const { return m_localCalendarsError; }

    void reloadSections();
    void refreshCalendarStates();
    // Asks the calendar service again whether the local calendars can be read (also done by
    // reloadSections).
    void reloadLocalCalendarsError();
    // Takes the hidden identifiers as the calendar service now stores them.
    void reloadHiddenCalendarIds();
    void setCalendar(const QString &calendarId, CheckboxState state);
    void setMenuBarEnabled(CheckboxState state);
    // Queues one "calendarPreferencesChanged" for the changes of this turn of the event loop.
    static void postPreferencesChanged();

Q_SIGNALS:
    void allSectionsChanged();
    void isMenuBarEnabledChanged();
    void isAuthorizedChanged();
    void calendarStatesChanged();
    void hiddenCalendarIdsChanged();
    void localCalendarsErrorChanged();

private:
    void saveCompletion(const Result<Authorized::MurvaneUser> &result);
    CalendarService &service() const;
    CalendarAPIService &api() const;

    Environment m_environment;
    QList<CheckboxListSection> m_allSections;
    CheckboxState m_isMenuBarEnabled = CheckboxState::off;
    bool m_isAuthorized = false;
    QHash<QString, CheckboxState> m_calendarStates;
    QSet<QString> m_hiddenCalendarIds;
    QString m_localCalendarsError;
    std::vector<NotificationCenter::Observation> m_subscriptions;
};

} // namespace murvane::Settings
