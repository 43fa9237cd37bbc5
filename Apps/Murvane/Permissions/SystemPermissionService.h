// The permissions a recording needs, as Linux has them:
// - microphone: granted while the sound server offers a usable source (no prompt exists);
// - notifications: granted while a notification server ("org.freedesktop.Notifications") answers
//   on the session bus;
// - system audio: granted while the default output's monitor can be recorded;
// - calendar: the calendar access check (`CalendarAccess`; the calendars are the account's, so it
//   grants them).
// A change is announced as "murvane_systemPermissionStateChanged" with the kind in the user info.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <tl/expected.hpp>

namespace murvane {

enum class SystemPermission { calendar, microphone, notifications, audioTap };

namespace SystemPermissionService {

inline const QString stateChangedNotification = QStringLiteral("murvane_systemPermissionStateChanged");
QString debugDescription(SystemPermission kind);

struct AuthorizationState
{
    bool granted = false;
    bool deniedOrRestricted = false;
    bool operator==(const AuthorizationState &) const = default;
};
AuthorizationState authorizationState(SystemPermission kind);

// The last known notification answer; nothing before the first check.
std::optional<bool> notificationsStatus();
// Asks without blocking and remembers the answer; `done` runs on the context's thread, and not at
// all once the context is gone (the call's watcher is the context's child).
void checkNotificationsServer(QObject *context, std::function<void(bool answered)> done);
// Whether the default output's monitor can be recorded now (blocks; not on the GUI thread).
bool probeAudioTap();

using Result = tl::expected<bool, QString>;
// The completion runs on the main thread.
void requestPermission(SystemPermission kind, analytics::Placement placement, std::function<void(Result)> completion = {});
// Brings the stored tap state up to date; announces a change. Runs the probe off the GUI thread.
void refreshAudioTapPermission(std::function<void()> done = {});

} // namespace SystemPermissionService

// The user-visible state of one permission: usable, and whether the banner asking for it shows.
class PermissionState : public QObject
{
    Q_OBJECT
public:
    PermissionState(bool granted, bool showBanner, QObject *parent = nullptr)
        : QObject(parent)
        , m_granted(granted)
        , m_showBanner(showBanner)
    {
    }
    bool granted() const { return m_granted; }
    bool showBanner() const { return m_showBanner; }
    void set(bool granted, bool showBanner)
    {
        if (granted == m_granted && showBanner == m_showBanner)
            return;
        m_granted = granted;
        m_showBanner = showBanner;
        Q_EMIT changed();
    }

    static std::unique_ptr<PermissionState> microphone();
    static std::unique_ptr<PermissionState> calendar();
    static std::unique_ptr<PermissionState> notifications();
    // The application's three objects.
    static PermissionState &sharedMicrophone();
    // The program's start: the microphone's state (a round trip to the sound server) is read only
    // when releaseMicrophoneCheck() is called; until then it reads as not granted, without a banner.
    static void holdMicrophoneCheck();
    static void releaseMicrophoneCheck();
    static PermissionState &sharedCalendar();
    static PermissionState &sharedNotifications();

Q_SIGNALS:
    void changed();

private:
    bool m_granted;
    bool m_showBanner;
};

} // namespace murvane
