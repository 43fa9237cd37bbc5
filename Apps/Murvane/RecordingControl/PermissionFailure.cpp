// A recording that could not start for want of a microphone: the user hears, sees and is told
// why, and is offered the sound settings. When the sound server itself could not be asked (its
// client library missing, no server running), that reason is told instead: no microphone is to blame.
#include "Murvane/RecordingControl/RecordingController.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/UIKit/Buttons.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Images/NamedImages.h"

#include <QApplication>

namespace murvane::Recordings {

namespace {

// Used for the log line only; the alert takes its texts from the localized strings. A sound server
// error outranks the status: denied with the error "no server" gives "The sound server could not
// be asked: no server", not "No usable microphone was found."
QString permissionFailureDescription(const MicrophoneService::PermissionError &error)
{
    // Has to come before the switch: sessionDidFailWithError passes the status denied together
    // with the server's reason, and the status alone would put the blame on a microphone.
    if (!error.soundServerError.isEmpty())
        return QStringLiteral("The sound server could not be asked: ") + error.soundServerError;
    switch (error.status) {
    case MicrophoneService::AuthorizationStatus::notDetermined:
        return QStringLiteral("No microphone could be asked for access.");
    case MicrophoneService::AuthorizationStatus::restricted: return QStringLiteral("Microphone access is restricted.");
    case MicrophoneService::AuthorizationStatus::denied: return QStringLiteral("No usable microphone was found.");
    case MicrophoneService::AuthorizationStatus::authorized: return {};
    }
    // Reached only by a value outside the four statuses. The switch has no default, so a compiler
    // that checks enum switches can point at a newly added status.
    return {};
}

// Stores the permission that startRecordingMacOS reads before a start. A program without the
// shared view model has nowhere to keep it, so the call does nothing there, just as
// startRecordingMacOS skips its check.
void setMicrophonePermission(bool granted, bool showBanner)
{
    if (GlobalViewModel::hasShared())
        GlobalViewModel::shared().microphonePermission().set(granted, showBanner);
}

} // namespace

// Reached from a refused microphone request and from sessionDidFailWithError, when a session found
// that the sound server could not be asked. The beep, the permission state, the window shake and
// the log line happen before it returns; the alert is only queued.
void RecordingController::handlePermissionFailure(const MicrophoneService::PermissionError &error)
{
    QApplication::beep();
    setMicrophonePermission(false, true);
    NotificationCenter::defaultCenter().post(shakeWindowNotification);
    Log::warning(CommonError(Log::message("Permission hasn't been granted ", permissionFailureDescription(error)),
                             {.domain = Log::Domain::recording}),
                 false);
    // The queued alert must not keep the controller alive: if it is gone by then, no alert
    // appears. Only the reason is copied into the closure, because `error` may be a temporary of
    // the caller, as it is in sessionDidFailWithError, and would be dangling when the closure
    // runs.
    std::weak_ptr<RecordingController> weak = weak_from_this();
    DispatchQueue::runOnMain(0, [weak, reason = error.soundServerError] {
        if (std::shared_ptr<RecordingController> self = weak.lock())
            self->showPermissionRequiredAlert(reason);
    });
}

// Second half of a start that startRecordingMacOS broke off to ask for the microphone. That
// function held only a weak pointer while it waited, so this runs only if the controller still
// exists.
void RecordingController::startRecordingAfterMicrophoneRequest(const MicrophoneService::PermissionResult &result,
                                                               Authorized::RecordingType type,
                                                               const StartAnalytics &analytics)
{
    if (!result) {
        handlePermissionFailure(result.error());
        return;
    }
    // Must precede the call below: startRecordingMacOS checks this state again, and while it is
    // not granted it would ask for the microphone once more instead of recording.
    setMicrophonePermission(true, false);
    startRecordingMacOS(type, analytics, std::nullopt, false);
}

// The text decides which of two alerts appears. With a reason it is a plain notice with one
// button; with an empty string it offers the sound settings, which Return opens, and a Cancel that
// does nothing further.
void RecordingController::showPermissionRequiredAlert(const QString &soundServerError)
{
    if (!soundServerError.isEmpty()) {
        // Nothing in the sound settings mends this: the reason is what the person can act on.
        auto alert = std::make_shared<Alert>(Alert::Options{
                .title = localized(QStringLiteral("recording.sound_server.unavailable.title")),
                .message = localized(QStringLiteral("recording.sound_server.unavailable.message")).arg(soundServerError),
                .icon = ImageResources::systemSymbol("mic.fill"),
                .dismissAction = Alert::Action::cancel(localized(QStringLiteral("app.action.ok")), [] {}),
        });
        ApplicationManager::shared().presentAlertOverMainWindow(alert);
        return;
    }
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = localized(QStringLiteral("recording.permission.required.title")),
            .message = localized(QStringLiteral("recording.permission.required.message")),
            .icon = ImageResources::systemSymbol("mic.fill"),
            .primaryAction = Alert::Action::defaultAction(localized(QStringLiteral("recording.permission.open_settings")),
                                                          KeyCombination::returnKey(),
                                                          [] { SystemSettingsDeepLink::openMicrophonePrivacy(); }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), [] {}),
    });
    ApplicationManager::shared().presentAlertOverMainWindow(alert);
}

// Never holds up a start: whichever branch runs, startRecordingMacOS goes on afterwards. With the
// permission stored as true nothing happens. Without it, the first attempt refreshes the stored
// state silently, and later attempts show the alert for as long as the permission is missing.
void RecordingController::ensureSystemAudioPermission()
{
    if (RecordingPreferences::systemAudioTapPermission().value())
        return;
    if (RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().value()) {
        showSystemAudioPermissionAlert();
    } else {
        // Set once and not cleared here, so that the silent branch is taken a single time. Without
        // it the alert would never be reached.
        RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().setValue(true);
        // The desktop asks nobody: the sound server lets the default output's monitor be read or
        // not. The stored state is brought up to date for the next start.
        SystemPermissionService::refreshAudioTapPermission();
    }
    // Written after both branches, and without reading the permission again after the refresh.
    Log::warning("System Audio Tap permission missing; continuing with mic-only recording",
                 {.domain = Log::Domain::recording});
}

// Only informs: the recording that led here starts without waiting for an answer, and Cancel has
// no effect on it.
void RecordingController::showSystemAudioPermissionAlert()
{
    Log::warning("System Audio Tap permission denied; showing settings alert", {.domain = Log::Domain::recording});
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = localized(QStringLiteral("recording.permission.info.title")),
            .message = localized(QStringLiteral("recording.permission.info.subtitle")),
            .link = Alert::LinkModel{localized(QStringLiteral("recording.permission.info.title.how_enable")),
                                     AppURLs::helpURL(), ImageResources::systemSymbol("book")},
            .primaryAction
            = Alert::Action::defaultAction(WindowTexts::text("app.action.open_settings"), KeyCombination::returnKey(),
                                           [] { SystemSettingsDeepLink::openScreenCapturePrivacy(); }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), [] {}),
    });
    // Nothing without a main window.
    ApplicationManager::shared().presentAlertOverMainWindow(alert);
}

} // namespace murvane::Recordings
