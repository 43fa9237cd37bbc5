// Where the meeting list's calendars come from: the desktop's own calendar (granted and switched
// off here, the permission itself stays), and the Google and Microsoft accounts connected through
// the backend, each added, reconnected or removed one by one. After every change the calendar list
// of the settings is loaded again. The desktop calendar's row, connected while its events cannot
// be read, says why in place of "Connected". The events page and the connections page both show it.
#pragma once

#include "Murvane/Settings/SettingsSection.h"

#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneLog/Result.h"

#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include <tl/expected.hpp>

class QAbstractButton;

namespace murvane {
class Alert;
class CalendarAPIService;
class CalendarService;
namespace Profile {
class Model;
}
namespace Recordings {
class ToastPresenter;
}
} // namespace murvane

namespace murvane::Settings {

class CalendarViewModel;

class CalendarSourcesSection : public Section
{
    Q_OBJECT
public:
    // What the section works with; unset entries take the application's own.
    struct Environment
    {
        CalendarService *service = nullptr;
        CalendarAPIService *api = nullptr;
        std::function<void(std::function<void(tl::expected<bool, QString>)>)> requestAccess;
        // Shows the confirmation over the key or main window (dropped when there is none).
        std::function<void(const std::shared_ptr<Alert> &)> presentAlert;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
    };

    // At most this many Google and Microsoft accounts together are added from here.
    static constexpr int maximumAccounts = 5;

    CalendarSourcesSection(Profile::Model *profile, CalendarViewModel *calendarViewModel, QWidget *parent = nullptr);
    CalendarSourcesSection(Profile::Model *profile, CalendarViewModel *calendarViewModel, Environment environment,
                           QWidget *parent = nullptr);
    ~CalendarSourcesSection() override;

    // The desktop calendar counts as connected once its grant was confirmed and while it is not
    // switched off here.
    static bool systemCalendarConnected(CalendarService &service);

    bool appleCalendarConnected() const { return m_appleCalendarConnected; }
    const QSet<Authorized::IntegrationProvider> &processingServices() const { return m_processing; }
    bool addAccountDisabled() const;

    // The flows of the rows.
    void grantSystemCalendar();
    void confirmDisconnectSystemCalendar();
    void disconnectSystemCalendar();
    void connectAccount(Authorized::IntegrationProvider service, const std::optional<Authorized::Connector> &account);
    void removeAccount(Authorized::IntegrationProvider service, const Authorized::Connector &connector,
                       const Authorized::ConnectorRow::Removal &removal);

private:
    void rebuild();
    void recomputeAppleCalendar();
    void reloadCalendars();
    void setProcessing(Authorized::IntegrationProvider service, bool processing);
    CalendarService &service() const;
    CalendarAPIService &api() const;
    Recordings::ToastPresenter *toasts() const;

    QPointer<Profile::Model> m_profile;
    QPointer<CalendarViewModel> m_calendar;
    Environment m_environment;
    QSet<Authorized::IntegrationProvider> m_processing;
    bool m_appleCalendarConnected = false;
    QWidget *m_rows = nullptr;
    std::vector<NotificationCenter::Observation> m_observations;
    QMetaObject::Connection m_storeChange;
};

} // namespace murvane::Settings
