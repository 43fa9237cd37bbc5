// Permission rows model.
#include "Murvane/Permissions/PermissionRowsModel.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/AppServices/SpeakerNamesConfiguration.h"

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Permissions/CalendarAccess.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"

#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneCore/WorkspaceAdditions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace murvane {

// Only subscribes: until the first refreshStates every row reads as not granted. Both sources of
// change lead to a complete refresh, not to an update of one row.
PermissionRowsModel::PermissionRowsModel(analytics::Placement placement, QObject *parent)
    : QObject(parent)
    , m_placement(placement)
{
    m_stateObservation = NotificationCenter::defaultCenter().addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, this,
            [this](const Notification &) { refreshStates(); }, NotificationCenter::Delivery::Queued);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshStates();
    });
}

// The order of the list is the order on screen. Onboarding has four rows in every case; settings
// has a fifth when speaker names are available.
QList<PermissionRow> PermissionRowsModel::visibleRows(Style style, bool speakerNamesAvailable)
{
    QList<PermissionRow> rows{PermissionRow::microphone, PermissionRow::systemAudio, PermissionRow::calendar,
                              PermissionRow::notifications};
    if (style == Style::settings && speakerNamesAvailable)
        rows.append(PermissionRow::speakerNames);
    return rows;
}

bool PermissionRowsModel::speakerNamesAvailable() { return speakerNamesConfiguration().has_value(); }

SystemPermission PermissionRowsModel::permission(PermissionRow row)
{
    switch (row) {
    case PermissionRow::microphone: return SystemPermission::microphone;
    case PermissionRow::systemAudio: return SystemPermission::audioTap;
    case PermissionRow::calendar: return SystemPermission::calendar;
    case PermissionRow::notifications: return SystemPermission::notifications;
    case PermissionRow::speakerNames: break;
    }
    return SystemPermission::microphone;
}

// For the rows whose state is known at once. It signals only a real change, so a refresh that
// finds nothing new causes no redraw here. The slow rows are written in applySlowState instead.
void PermissionRowsModel::set(PermissionRow row, bool granted)
{
    if (m_granted[std::size_t(row)] == granted)
        return;
    m_granted[std::size_t(row)] = granted;
    Q_EMIT changed();
}

// Works in two parts: calendar and system audio are set before it returns, while microphone,
// notifications and speaker names are collected by applySlowState and shown together. Calling it
// again during a refresh is allowed; the newer one takes over.
void PermissionRowsModel::refreshStates()
{
    // Cheap answers now: the calendar check and the stored tap state. Calendars refused (or
    // revoked) leave the desktop's calendars out until a new grant.
    const CalendarAuthorizationStatus calendarStatus = CalendarAccess::authorizationStatus();
    if (calendarStatus == CalendarAuthorizationStatus::restricted
        || calendarStatus == CalendarAuthorizationStatus::denied)
        CalendarAccess::setSystemCalendarDisconnected(true);
    set(PermissionRow::calendar, CalendarAccess::hasCalendarAccess());
    set(PermissionRow::systemAudio, RecordingPreferences::systemAudioTapPermission().value());

    // Each refresh has its own number, which its answers and its timer carry. If refresh 2 starts
    // one second after refresh 1, answers numbered 1 no longer match and are ignored.
    const quint64 generation = ++m_generation;
    m_refreshing = true;
    // Emptied so that an answer left from an unfinished refresh cannot complete this one.
    m_slowStates = {};
    // Each answer comes back to this thread and is dropped once the rows are gone. The sound server
    // is spoken to on its own queue only: it takes one caller at a time, and a first connection
    // made from two threads at once corrupted the heap. The worker asks the server only; the stored
    // grant is read back here: the rows (and a test's preferences store) may be gone before the
    // server answers.
    QPointer<PermissionRowsModel> self(this);
    // Posted to qApp and not to the model, which may be destroyed while a worker is still running.
    // The guarded pointer is tested only inside the posted call, on the main thread, so the model
    // cannot go away between the test and the use.
    const auto onThisThread = [self](std::function<void(PermissionRowsModel &)> apply) {
        QMetaObject::invokeMethod(
                qApp,
                [self, apply = std::move(apply)] {
                    if (self)
                        apply(*self);
                },
                Qt::QueuedConnection);
    };
    AudioInput::halQueue().start([onThisThread, generation] {
        const MicrophoneService::AuthorizationStatus status = MicrophoneService::authorizationStatus();
        onThisThread([generation, status](PermissionRowsModel &rows) {
            rows.applySlowState(generation, PermissionRow::microphone, MicrophoneService::hasMicrophoneAccess(status));
        });
    });
    QThreadPool::globalInstance()->start([onThisThread, generation] { // a bus round trip
        const bool trusted = AccessibilityPermission::isTrusted();
        onThisThread([generation, trusted](PermissionRowsModel &rows) {
            rows.applySlowState(generation, PermissionRow::speakerNames, trusted);
        });
    });
    SystemPermissionService::checkNotificationsServer(this, [this, generation](bool answered) {
        applySlowState(generation, PermissionRow::notifications, answered);
    });
    // Ends a refresh whose answers did not all come. The number is compared because an older timer
    // may fire during a newer refresh: with starts at 0 and 1000 ms, the timer at 3000 ms does
    // nothing and the one at 4000 ms can end the second refresh. The signal lets the rows drop
    // their refreshing look.
    QTimer::singleShot(kRefreshTimeoutMs, this, [this, generation] {
        if (generation == m_generation && m_refreshing) {
            m_refreshing = false;
            Q_EMIT changed();
        }
    });
}

namespace {

// Shared by the switch event, which passes no permission, and the accessibility result, which
// does.
void trackSpeakerNamesConfiguration(const QString &info, analytics::Placement placement, analytics::UserAction action,
                                    std::optional<analytics::Permission> permission)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{info, Version(3, 5, 1)}};
    input.placement = placement;
    input.tab = analytics::AppTab::general;
    input.permission = permission;
    input.action = action;
    input.metadata = QStringLiteral("speaker_names");
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

} // namespace

// Collects the slow answers in whatever order they come and publishes them with one signal.
void PermissionRowsModel::applySlowState(quint64 generation, PermissionRow row, bool granted)
{
    // An answer older than the last refresh, or one past its time-out, is not applied; the rows
    // change once, when the last of the three answers is in.
    if (generation != m_generation || !m_refreshing)
        return;
    switch (row) {
    case PermissionRow::microphone: m_slowStates.microphone = granted; break;
    case PermissionRow::notifications: m_slowStates.notifications = granted; break;
    case PermissionRow::speakerNames: m_slowStates.accessibility = granted; break;
    // These rows are set directly in refreshStates and are not part of the collection.
    case PermissionRow::systemAudio:
    case PermissionRow::calendar: return;
    }
    // Tests whether each answer is in, not whether it is a grant: an optional holding false counts
    // as answered. With microphone false and notifications true in, the rows still wait for
    // accessibility.
    if (!m_slowStates.microphone || !m_slowStates.notifications || !m_slowStates.accessibility)
        return;
    m_refreshing = false;
    m_granted[std::size_t(PermissionRow::microphone)] = *m_slowStates.microphone;
    m_granted[std::size_t(PermissionRow::notifications)] = *m_slowStates.notifications;
    const bool accessibility = *m_slowStates.accessibility;
    // The user was sent to the accessibility settings, and this is the first complete refresh
    // since. The outcome is reported once. A refresh that timed out does not get here, so the flag
    // stays set and a later refresh reports it.
    if (m_awaitingAccessibility) {
        m_awaitingAccessibility = false;
        trackSpeakerNamesConfiguration(QStringLiteral("Accessibility Permission Result"), m_placement,
                                       accessibility ? analytics::UserAction::grant : analytics::UserAction::deny,
                                       analytics::Permission::accessibility);
    }
    m_granted[std::size_t(PermissionRow::speakerNames)] = accessibility;
    Q_EMIT changed();
}

const QString PermissionRowsModel::accessibilityAskedKey = QStringLiteral("speakerNamesAccessibilityAsked");

bool PermissionRowsModel::accessibilityAsked() { return PreferencesStore::standard().value(accessibilityAskedKey).toBool(); }

// Returns false with nothing changed while the pre-prompt has not been confirmed; the caller then
// shows it and goes on through confirmPrePrompt.
bool PermissionRowsModel::requestAccessibility()
{
    if (!accessibilityAsked())
        return false;
    enableSpeakerNames();
    // No answer comes back from the settings. The flag makes the next complete refresh, usually
    // the one on return to the application, report the result.
    m_awaitingAccessibility = true;
    SystemSettingsDeepLink::openAccessibilityPrivacy();
    return true;
}

void PermissionRowsModel::confirmPrePrompt()
{
    // Stored first, so from now on requestAccessibility goes straight to the settings, even if the
    // permission is not granted this time.
    PreferencesStore::standard().setValue(accessibilityAskedKey, true);
    m_awaitingAccessibility = true;
    // The desktop has no dialog of its own for this: the request shows its accessibility settings.
    AccessibilityPermission::requestTrust();
    enableSpeakerNames();
}

// Does nothing when the setting is already on, so pressing the button repeatedly records a single
// enable event.
void PermissionRowsModel::enableSpeakerNames()
{
    if (SpeakerNamesDefaults::speakerNamesFromApps())
        return;
    SpeakerNamesDefaults::setSpeakerNamesFromApps(true);
    trackSpeakerNamesConfiguration(QStringLiteral("Toggle Speaker Names"), m_placement, analytics::UserAction::enable, std::nullopt);
}

// Runs one request per row at a time; different rows can be asked together. The callback has two
// parts: updating the model, which needs it alive, and the preferences or settings page, which
// follow even if the rows were closed meanwhile.
void PermissionRowsModel::request(PermissionRow row)
{
    if (m_requesting[std::size_t(row)])
        return;
    // Signalled before the service is called, so the row can show that it is busy while the answer
    // is awaited.
    m_requesting[std::size_t(row)] = true;
    Q_EMIT changed();
    QPointer<PermissionRowsModel> self(this);
    SystemPermissionService::requestPermission(permission(row), m_placement, [self, row](SystemPermissionService::Result result) {
        // An error and a plain false are treated alike: both count as a refusal and open the
        // settings page.
        const bool granted = result.has_value() && *result;
        if (self) {
            self->m_requesting[std::size_t(row)] = false;
            // A later refresh must not overwrite this answer with an older reading.
            ++self->m_generation;
            // The new number also disables the time-out of the refresh that was running, so the
            // flag is cleared here; otherwise the rows would look busy until another refresh. The
            // other slow rows keep their earlier states.
            self->m_refreshing = false;
            self->m_granted[std::size_t(row)] = granted;
            Q_EMIT self->changed();
        }
        // Outside the test of `self` on purpose of the stored flags: a grant is kept for later
        // checks even when no rows are left to show it.
        if (granted) {
            if (row == PermissionRow::microphone)
                PreferencesStore::standard().setValue(QString::fromLatin1(MicrophoneService::grantConfirmedKey), true);
            if (row == PermissionRow::calendar) {
                PreferencesStore::standard().setValue(CalendarAccess::grantConfirmedKey, true);
                // A grant here connects the desktop's calendars (a new installation starts without).
                CalendarAccess::setSystemCalendarDisconnected(false);
            }
            return;
        }
        // Reached only after a refusal: opens the settings page that belongs to the row.
        switch (row) {
        case PermissionRow::microphone: SystemSettingsDeepLink::openMicrophonePrivacy(); break;
        case PermissionRow::systemAudio: SystemSettingsDeepLink::openScreenCapturePrivacy(); break;
        case PermissionRow::calendar: SystemSettingsDeepLink::openCalendarsPrivacy(); break;
        case PermissionRow::notifications: SystemSettingsDeepLink::openNotificationSettings(); break;
        case PermissionRow::speakerNames: SystemSettingsDeepLink::openAccessibilityPrivacy(); break;
        }
    });
}

} // namespace murvane
