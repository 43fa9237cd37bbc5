// Permissions on Linux.
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Permissions/CalendarAccess.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <utility>

namespace murvane {

namespace {

// Answers whether the app may use the calendar, microphone, notifications and system audio, and
// asks for them on Linux. Reading a state relies on remembered answers for notifications and
// system audio, while a request does the real work asynchronously and reports through a
// completion. Results take several routes: the remembered value, the shared PermissionState
// objects, analytics and a change notification posted on the main thread. Values are stored before
// listeners or completions hear of them, so code reacting to a change reads the new state. The
// mutex guards the remembered notification answer.
std::mutex g_notificationsStatusLock;
// Empty means that no check has finished yet, which is different from false, where a check found
// no server.
std::optional<bool> g_notificationsStatus;

// The call is queued even when made on the main thread, so the work runs after the caller has
// returned to the event loop. It needs a living application object.
void permissionOnMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Posted for calendar, microphone and notifications when they are granted. System audio does not
// come through here, because refreshAudioTapPermission() posts its own change.
void postPermissionChanged(SystemPermission kind)
{
    permissionOnMain([kind] {
        NotificationCenter::defaultCenter().post(SystemPermissionService::stateChangedNotification, nullptr,
                                                 {{QStringLiteral("permission"), SystemPermissionService::debugDescription(kind)}});
    });
}

void trackPermissionResult(const QString &info, analytics::Permission permission, analytics::Placement placement,
                           bool granted)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.placement = placement;
    input.permission = permission;
    input.action = granted ? analytics::UserAction::grant : analytics::UserAction::deny;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

// For requests that could not be carried out. The event carries a failure and no action, whereas a
// plain refusal goes through trackPermissionResult() as a deny.
void trackPermissionError(const QString &info, analytics::Permission permission, analytics::Placement placement,
                          std::optional<AnalyticsFailure> failure = std::nullopt)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.placement = placement;
    input.permission = permission;
    input.failure = std::move(failure);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

} // namespace

namespace SystemPermissionService {

// These strings also travel as the "permission" value in the change notification, so altering one
// changes what listeners receive.
QString debugDescription(SystemPermission kind)
{
    switch (kind) {
    case SystemPermission::calendar: return QStringLiteral("Calendar");
    case SystemPermission::microphone: return QStringLiteral("Microphone");
    case SystemPermission::notifications: return QStringLiteral("Notifications");
    case SystemPermission::audioTap: return QStringLiteral("Audio Tap");
    }
    return {};
}

// Returns the remembered answer at once and does not contact the bus. Callers have to handle the
// empty case before checkNotificationsServer() has finished.
std::optional<bool> notificationsStatus()
{
    std::lock_guard guard(g_notificationsStatusLock);
    return g_notificationsStatus;
}

namespace {

// A running server or one the bus can start on demand both answer.
QDBusMessage notificationsServerCall()
{
    // On this bus the service and its interface share one name, so the same string fills both
    // arguments.
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    return QDBusMessage::createMethodCall(name, QStringLiteral("/org/freedesktop/Notifications"), name,
                                          QStringLiteral("GetServerInformation"));
}

// Long enough for a server that the bus has to start first, yet well below the usual D-Bus default
// of 25 seconds. When it runs out, the call ends in an error and counts as no server.
constexpr int kNotificationsServerTimeoutMs = 5000;

// Hands its argument back so that a caller can store the answer and pass it on in one expression.
bool rememberNotificationsAnswer(bool answered)
{
    std::lock_guard guard(g_notificationsStatusLock);
    g_notificationsStatus = answered;
    return answered;
}

} // namespace

// Stores the answer before calling done, so notificationsStatus() already agrees with the value
// done receives.
void checkNotificationsServer(QObject *context, std::function<void(bool answered)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Having no session bus counts as a firm no, not as unknown, because without it no
        // notification server can be reached.
        rememberNotificationsAnswer(false);
        // Queued rather than called directly, so that done runs after this function has returned,
        // just as it does when the bus is asked.
        QMetaObject::invokeMethod(context, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // The context is the watcher's parent. If it is destroyed first, the watcher goes with it, and
    // neither done nor the stored answer is updated.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(notificationsServerCall(), kNotificationsServerTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        // The watcher is still emitting its signal, so it cannot be deleted on the spot.
        // deleteLater waits for the event loop, which keeps the isValid() call below valid.
        watcher->deleteLater();
        done(rememberNotificationsAnswer(watcher->isValid()));
    });
}

// Finds out by trying: it opens a stream on the monitor of the default output, discards whatever
// arrives and stops. Whether the stream started is the answer.
bool probeAudioTap()
{
    AudioSystem &system = AudioSystem::shared();
    if (!system.isConnected() && !system.connect())
        return false;
    const std::optional<AudioDevice> output = system.defaultOutputDevice();
    // Without a default output, or with one that has no monitor source, there is nothing to record
    // from. The result is then false and no stream is created.
    if (!output || output->monitorSource.isEmpty())
        return false;
    std::unique_ptr<AudioInputStream> stream = system.createInputStream();
    const auto started = stream->start(output->monitorSource, 16000, 1, [](const CapturedAudio &) {},
                                       [](AudioInputStream::EndReason) {});
    stream->stop();
    return started.has_value();
}

// The two flags are granted and denied-or-restricted. Both being false means undecided, which a
// caller can tell apart from a refusal.
AuthorizationState authorizationState(SystemPermission kind)
{
    switch (kind) {
    case SystemPermission::calendar: {
        const bool granted = CalendarAccess::hasCalendarAccess();
        const std::optional<CalendarAuthorizationStatus> status = CalendarAccess::cachedAuthorizationStatus();
        // An empty cached status equals neither value, so a calendar that has not been asked about
        // is reported as undecided.
        return {granted, status == CalendarAuthorizationStatus::restricted || status == CalendarAuthorizationStatus::denied};
    }
    // Is not reported as denied: a missing microphone may simply be unplugged, so the second flag
    // stays false.
    case SystemPermission::microphone: return {MicrophoneService::hasMicrophoneAccess(), false};
    case SystemPermission::notifications: {
        const std::optional<bool> status = notificationsStatus();
        // An empty status gives false and false, a stored false gives false and true, and a stored
        // true gives true and false.
        return {status.value_or(false), status.has_value() && !*status};
    }
    case SystemPermission::audioTap: {
        // Comes from the stored preference and has no undecided state; a value of false is
        // reported as denied at once.
        const bool granted = RecordingPreferences::systemAudioTapPermission().value();
        return {granted, !granted};
    }
    }
    return {};
}

// Probes on the audio queue, because connecting and opening a stream can take time, then returns
// to the main thread to store the result.
void refreshAudioTapPermission(std::function<void()> done)
{
    AudioInput::halQueue().start([done = std::move(done)] {
        const bool granted = probeAudioTap();
        permissionOnMain([granted, done] {
            const bool old = RecordingPreferences::systemAudioTapPermission().value();
            // Written before the notification is posted, so a listener that reads the preference
            // finds the new value. An unchanged result posts nothing, but done still runs.
            RecordingPreferences::systemAudioTapPermission().setValue(granted);
            if (old != granted)
                NotificationCenter::defaultCenter().post(stateChangedNotification, nullptr,
                                                         {{QStringLiteral("permission"), debugDescription(SystemPermission::audioTap)}});
            if (done)
                done();
        });
    });
}

// A refusal is a normal result of false; the error side of Result is for a calendar or microphone
// request that failed. The completion may be empty and does not run before the underlying service
// has answered.
void requestPermission(SystemPermission kind, analytics::Placement placement, std::function<void(Result)> completion)
{
    const auto complete = [completion](Result result) {
        if (completion)
            completion(std::move(result));
    };
    switch (kind) {
    case SystemPermission::calendar:
        CalendarAccess::requestAccess([complete, placement](tl::expected<bool, QString> answer) {
            // An error leaves the shared calendar state as it was and posts nothing, since it says
            // nothing about the user's decision.
            if (!answer) {
                Log::error(Log::message("Failed to get calendar permission: ", answer.error()));
                trackPermissionError(QStringLiteral("Calendar Permission Error"), analytics::Permission::calendar,
                                     placement, AnalyticsFailure(answer.error()));
                complete(tl::make_unexpected(answer.error()));
                return;
            }
            trackPermissionResult(QStringLiteral("Calendar Permission Result"), analytics::Permission::calendar, placement,
                                  *answer);
            // The shared state is updated first, followed by the notification and the completion,
            // so both find it current.
            PermissionState::sharedCalendar().set(*answer, !*answer);
            // A refusal changes nothing the listeners could use.
            if (*answer)
                postPermissionChanged(SystemPermission::calendar);
            complete(*answer);
        });
        return;
    case SystemPermission::microphone: {
        MicrophoneService::shared().requestPermission(placement, [complete, placement](MicrophoneService::PermissionResult result) {
            if (!result) {
                // The caller gets a fixed short code. The detailed reason, built below, goes only
                // to the log and to analytics.
                complete(tl::make_unexpected(QStringLiteral("permissionDenied")));
                // Why: the sound server could not be asked, or it offered no microphone.
                const QString reason = result.error().soundServerError.isEmpty()
                        ? QStringLiteral("permissionDenied: no usable microphone")
                        : QStringLiteral("permissionDenied: ") + result.error().soundServerError;
                Log::error(Log::message("Failed to get microphone permission: ", reason));
                trackPermissionError(QStringLiteral("Microphone Permission Error"), analytics::Permission::microphone,
                                     placement,
                                     AnalyticsFailure(reason, std::nullopt, QStringLiteral("permissionDenied")));
                return;
            }
            // Any status other than authorized counts as a refusal here, including one that is
            // still undecided.
            const bool granted = *result == MicrophoneService::AuthorizationStatus::authorized;
            trackPermissionResult(QStringLiteral("Microphone Permission Result"), analytics::Permission::microphone,
                                  placement, granted);
            if (granted)
                postPermissionChanged(SystemPermission::microphone);
            complete(granted);
        });
        return;
    }
    case SystemPermission::notifications:
        // Asked without blocking: a server the bus starts on demand may take seconds, and the sound
        // server's queue is no place to wait for it.
        checkNotificationsServer(QCoreApplication::instance(), [complete, placement](bool granted) {
            // A server that did not answer is recorded as denied, not as undecided.
            // checkNotificationsServer() has already stored the same answer for
            // notificationsStatus().
            PermissionState::sharedNotifications().set(granted, !granted);
            trackPermissionResult(QStringLiteral("Notifications Permission Result"), analytics::Permission::notifications,
                                  placement, granted);
            if (granted)
                postPermissionChanged(SystemPermission::notifications);
            complete(granted);
        });
        return;
    case SystemPermission::audioTap:
        // Set before the probe, so the attempt is on record whether or not it succeeds.
        RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().setValue(true);
        refreshAudioTapPermission([complete, placement] {
            // The refresh passes no result to its callback, so the value is read from the
            // preference it has just stored. It also posted any change, which is why no
            // notification is sent here.
            const bool granted = RecordingPreferences::systemAudioTapPermission().value();
            trackPermissionResult(QStringLiteral("Audio Tap Permission Result"), analytics::Permission::audio_tap,
                                  placement, granted);
            complete(granted);
        });
        return;
    }
}

} // namespace SystemPermissionService

// Creates a separate snapshot on each call, which later requests do not update. The shared
// accessors below are the ones that stay current.
std::unique_ptr<PermissionState> PermissionState::microphone()
{
    return std::make_unique<PermissionState>(MicrophoneService::hasMicrophoneAccess(), false);
}

std::unique_ptr<PermissionState> PermissionState::calendar()
{
    const SystemPermissionService::AuthorizationState state =
            SystemPermissionService::authorizationState(SystemPermission::calendar);
    return std::make_unique<PermissionState>(state.granted, state.deniedOrRestricted);
}

std::unique_ptr<PermissionState> PermissionState::notifications()
{
    const std::optional<bool> status = SystemPermissionService::notificationsStatus();
    // While the server has not answered, neither flag is set, the same rule as in
    // authorizationState().
    return std::make_unique<PermissionState>(status.value_or(false), status.has_value() && !*status);
}

namespace {
// While held, the first use of the shared microphone state leaves the real check out; the second
// flag remembers that one is still owed.
bool g_microphoneCheckHeld = false;
bool g_microphoneCheckPending = false;
} // namespace

PermissionState &PermissionState::sharedMicrophone()
{
    // The initialiser runs on the first call only. If the check is held at that moment, callers
    // get an undecided placeholder that releaseMicrophoneCheck() fills in later. The object is not
    // deleted, so references to it stay valid for the life of the process.
    static PermissionState *state = [] {
        if (!g_microphoneCheckHeld)
            return microphone().release();
        g_microphoneCheckPending = true;
        return new PermissionState(false, false);
    }();
    return *state;
}

void PermissionState::holdMicrophoneCheck()
{
    // Has an effect only before the first sharedMicrophone() call, since an existing state is not
    // built again.
    g_microphoneCheckHeld = true;
}

void PermissionState::releaseMicrophoneCheck()
{
    g_microphoneCheckHeld = false;
    // Reads and clears the debt in one step. If nobody asked for the state while it was held, no
    // check happens here, and the first sharedMicrophone() call makes it instead.
    if (!std::exchange(g_microphoneCheckPending, false))
        return;
    // Updates the existing object instead of replacing it, so those already holding a reference
    // see the real answer.
    sharedMicrophone().set(MicrophoneService::hasMicrophoneAccess(), false);
}

// Reads the authorization once, on first use. Later answers arrive through set() in
// requestPermission().
PermissionState &PermissionState::sharedCalendar()
{
    static PermissionState *state = calendar().release();
    return *state;
}

// If first used before any server check has finished, it starts out undecided.
// checkNotificationsServer() by itself changes only the remembered answer; the callback in
// requestPermission() is what updates this object.
PermissionState &PermissionState::sharedNotifications()
{
    static PermissionState *state = notifications().release();
    return *state;
}

} // namespace murvane
