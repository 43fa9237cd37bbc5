#include "Murvane/Calendar/CalendarSettingsViewModel.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarItem.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <map>

namespace murvane::Settings {

namespace calendar_settings_detail {

bool calendarAccessGranted()
{
    return SystemPermissionService::authorizationState(SystemPermission::calendar).granted;
}

CalendarViewModel::Environment withDefaults(CalendarViewModel::Environment environment)
{
    if (!environment.isAuthorized) {
        environment.isAuthorized = [] {
            if (GlobalViewModel::hasShared())
                return GlobalViewModel::shared().calendarPermission().granted();
            return calendarAccessGranted();
        };
    }
    if (!environment.updateCalendar) {
        environment.updateCalendar = [](const QString &calendarId, bool enabled, CalendarViewModel::UserCompletion completion) {
            AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
            if (!graph || !graph->profileModel())
                return false;
            graph->profileModel()->setCalendar(calendarId, enabled, std::move(completion));
            return true;
        };
    }
    if (!environment.presentFailure) {
        environment.presentFailure = [](const std::exception &error, const QString &title) {
            AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
            if (graph && graph->toasts())
                graph->toasts()->presentFailureToast(error, title, std::nullopt);
        };
    }
    return environment;
}

} // namespace calendar_settings_detail

CalendarViewModel::CalendarViewModel(QObject *parent) : CalendarViewModel(Environment{}, parent) {}

CalendarViewModel::CalendarViewModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(calendar_settings_detail::withDefaults(std::move(environment)))
{
    m_isMenuBarEnabled = service().isMenuBarEnabled() ? CheckboxState::on : CheckboxState::off;
    m_isAuthorized = m_environment.isAuthorized();
    const QStringList hidden = service().hiddenCalendarIds();
    m_hiddenCalendarIds = QSet<QString>(hidden.begin(), hidden.end());
    reloadLocalCalendarsError();

    QPointer<CalendarViewModel> self(this);
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            CalendarService::preferencesChangedNotification, nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                self->refreshCalendarStates();
                self->reloadSections();
            }));
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, this, [self](const Notification &notification) {
                // Only the calendar's permission matters here.
                if (!self
                    || notification.userInfo.value(QStringLiteral("permission")).toString()
                               != SystemPermissionService::debugDescription(SystemPermission::calendar))
                    return;
                Scheduler::shared().schedule(
                        self->m_environment.permissionSettleDelay,
                        [self] {
                            if (!self)
                                return;
                            const bool granted = calendar_settings_detail::calendarAccessGranted();
                            if (self->m_isAuthorized != granted) {
                                self->m_isAuthorized = granted;
                                Q_EMIT self->isAuthorizedChanged();
                            }
                            self->reloadSections();
                        },
                        self);
            }));
}

CalendarViewModel::~CalendarViewModel() = default;

CalendarService &CalendarViewModel::service() const
{
    return m_environment.service ? *m_environment.service : CalendarService::shared();
}

CalendarAPIService &CalendarViewModel::api() const
{
    return m_environment.api ? *m_environment.api : CalendarAPIService::shared();
}

void CalendarViewModel::reloadSections()
{
    reloadLocalCalendarsError();
    const QStringList disabled = service().disabledCalendars();
    const QList<CalendarItem> calendars = service().calendarItems(
            service().isAppleCalendarDisconnected() ? QList<LocalCalendar>() : service().eventCalendars());
    // One group per source, compared without case; the service's order inside each.
    std::map<QString, QList<CalendarItem>> groups;
    for (const CalendarItem &calendar : calendars)
        groups[calendar.source.toLower()].append(calendar);
    QList<CheckboxListSection> sections;
    bool statesChanged = false;
    for (auto &[key, group] : groups) {
        CheckboxListSection section;
        section.title = group.constFirst().source;
        std::stable_sort(group.begin(), group.end(),
                         [](const CalendarItem &a, const CalendarItem &b) { return a.title < b.title; });
        for (const CalendarItem &calendar : group) {
            const CheckboxState candidate = disabled.contains(calendar.calendarId) || calendar.serverEnabled == false
                                                    ? CheckboxState::off
                                                    : CheckboxState::on;
            if (!m_calendarStates.contains(calendar.calendarId)) {
                m_calendarStates.insert(calendar.calendarId, candidate);
                statesChanged = true;
            }
            CheckboxListItem item;
            item.id = calendar.calendarId;
            item.title = calendar.title;
            const std::optional<QColor> color
                    = calendar.colorHex ? HelperCalendarEvent::calendarColor(*calendar.colorHex) : std::nullopt;
            item.indicatorColor = color.value_or(QColor(Qt::gray));
            item.state = m_calendarStates.value(calendar.calendarId, CheckboxState::off);
            section.items.append(item);
        }
        section.id = section.title + QLatin1Char('_') + QString::number(group.size());
        sections.append(section);
    }
    m_allSections = sections;
    if (statesChanged)
        Q_EMIT calendarStatesChanged();
    Q_EMIT allSectionsChanged();
}

void CalendarViewModel::reloadLocalCalendarsError()
{
    const QString reason = service().localCalendarsError();
    const QString shown = reason.isEmpty()
            ? QString()
            : localized(QStringLiteral("settings.integrations.state.unreadable")).arg(reason);
    if (shown == m_localCalendarsError)
        return;
    m_localCalendarsError = shown;
    Q_EMIT localCalendarsErrorChanged();
}

void CalendarViewModel::refreshCalendarStates()
{
    const QStringList disabled = service().disabledCalendars();
    QSet<QString> offOnServer;
    if (const std::optional<QList<CalendarItem>> &calendars = api().calendars()) {
        for (const CalendarItem &calendar : *calendars)
            if (calendar.serverEnabled == false)
                offOnServer.insert(calendar.calendarId);
    }
    for (auto it = m_calendarStates.begin(); it != m_calendarStates.end(); ++it)
        it.value() = disabled.contains(it.key()) || offOnServer.contains(it.key()) ? CheckboxState::off : CheckboxState::on;
    Q_EMIT calendarStatesChanged();
    const QStringList hidden = service().hiddenCalendarIds();
    m_hiddenCalendarIds = QSet<QString>(hidden.begin(), hidden.end());
    Q_EMIT hiddenCalendarIdsChanged();
}

void CalendarViewModel::reloadHiddenCalendarIds()
{
    const QStringList hidden = service().hiddenCalendarIds();
    const QSet<QString> ids(hidden.begin(), hidden.end());
    if (ids == m_hiddenCalendarIds)
        return;
    m_hiddenCalendarIds = ids;
    Q_EMIT hiddenCalendarIdsChanged();
}

void CalendarViewModel::setCalendar(const QString &calendarId, CheckboxState state)
{
    const bool enabled = state == CheckboxState::on;
    m_calendarStates.insert(calendarId, state);
    Q_EMIT calendarStatesChanged();
    service().setCalendarEnabled(calendarId, enabled);
    // Only a calendar the backend knows (with its own enabled flag) is changed there too.
    bool known = false;
    if (const std::optional<QList<CalendarItem>> &calendars = api().calendars()) {
        known = std::any_of(calendars->begin(), calendars->end(), [&](const CalendarItem &calendar) {
            return calendar.calendarId == calendarId && calendar.serverEnabled.has_value();
        });
    }
    if (known) {
        QPointer<CalendarViewModel> self(this);
        m_environment.updateCalendar(calendarId, enabled, [self](const Result<Authorized::MurvaneUser> &result) {
            if (self)
                self->saveCompletion(result);
        });
    }
    reloadSections();
    postPreferencesChanged();
    analytics::AppConfiguration input{.meta = analytics::Meta{QStringLiteral("Toggle Calendar"), Version(3, 1, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::calendar;
    input.action = enabled ? analytics::UserAction::enable : analytics::UserAction::disable;
    input.appConfig = analytics::AppConfig::specific_calendar;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

void CalendarViewModel::saveCompletion(const Result<Authorized::MurvaneUser> &result)
{
    if (!result && !isCancellation(result.error()))
        m_environment.presentFailure(result.error(), localized(QStringLiteral("toast.settings.save_failed")));
    // Success or not, the checkboxes follow what the backend now reports.
    QPointer<CalendarViewModel> self(this);
    api().fetchCalendars([self] {
        if (!self)
            return;
        self->refreshCalendarStates();
        self->reloadSections();
    });
}

void CalendarViewModel::setMenuBarEnabled(CheckboxState state)
{
    service().setMenuBarEnabled(state == CheckboxState::on);
    if (m_isMenuBarEnabled != state) {
        m_isMenuBarEnabled = state;
        Q_EMIT isMenuBarEnabledChanged();
    }
    reloadSections();
    postPreferencesChanged();
}

void CalendarViewModel::postPreferencesChanged()
{
    CalendarService::postCalendarPreferencesChanged();
}

} // namespace murvane::Settings
