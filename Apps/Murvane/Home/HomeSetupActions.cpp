#include "Murvane/Home/HomeSetupActions.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Main/ApplicationManager.h"
#include "Murvane/Main/AuthorizedViewModel.h"
#include "Murvane/Main/GlobalViewModel.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>

namespace murvane::Home {

namespace HomeSetupActionsFile {

bool recordingPreference(const char *key)
{
    const QVariant value = PreferencesStore::standard().value(QStringLiteral("recordings_") + QString::fromUtf8(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void trackHome(const char *info, analytics::AppFeature feature, analytics::UserAction action,
               std::optional<QString> metadata = std::nullopt)
{
    analytics::AppNavigation input{.meta = analytics::Meta{QString::fromUtf8(info), Version(3, 5, 0)}};
    input.feature = feature;
    input.placement = analytics::Placement::home;
    input.tab = analytics::AppTab::home;
    input.action = action;
    input.metadata = std::move(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

void finishSystemAudioRequest(QPointer<HomeSetupModel> setup, const SystemPermissionService::Result &result)
{
    if (setup)
        setup->refresh();
    if (result && *result)
        return;
    if (!recordingPreference("systemAudioTapPermission"))
        SystemSettingsDeepLink::openScreenCapturePrivacy();
}

} // namespace HomeSetupActionsFile

using namespace HomeSetupActionsFile;

void runPermissionsStep(HomeSetupModel *model)
{
    QPointer<HomeSetupModel> setup(model);
    if (MicrophoneService::authorizationStatus() == MicrophoneService::AuthorizationStatus::denied) {
        SystemSettingsDeepLink::openMicrophonePrivacy();
        return;
    }
    if (MicrophoneService::hasMicrophoneAccess()) {
        if (recordingPreference("systemAudioTapPermission"))
            return;
        if (recordingPreference("systemAudioPermissionFirstAttemptOccurred")) {
            SystemSettingsDeepLink::openScreenCapturePrivacy();
            return;
        }
        SystemPermissionService::requestPermission(
                SystemPermission::audioTap, analytics::Placement::home,
                [setup](const SystemPermissionService::Result &result) { finishSystemAudioRequest(setup, result); });
        return;
    }
    const bool audioMissing = !recordingPreference("systemAudioTapPermission");
    SystemPermissionService::requestPermission(
            SystemPermission::microphone, analytics::Placement::home,
            [setup, audioMissing](const SystemPermissionService::Result &) {
                if (audioMissing) {
                    SystemPermissionService::requestPermission(SystemPermission::audioTap, analytics::Placement::home,
                                                               [setup](const SystemPermissionService::Result &) {
                                                                   if (setup)
                                                                       setup->refresh();
                                                               });
                }
                if (setup)
                    setup->refresh();
            });
}

void startRecordingFromHome()
{
    if (!GlobalViewModel::hasShared() || GlobalViewModel::shared().isRecordingInProgress())
        return;
    trackHome("Start Recording From Home", analytics::AppFeature::home, analytics::UserAction::start);
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    if (!graph || !graph->recordingController())
        return;
    graph->recordingController()->startRecordingMacOS(Authorized::RecordingType::general,
                                                      {.placement = QStringLiteral("home"), .feature = std::nullopt});
}

void performSetupStep(HomeSetupStep step, AuthorizedViewModel *graph)
{
    trackHome("Home Setup Step Action", analytics::AppFeature::home_setup, analytics::UserAction::select, rawValue(step));
    switch (step) {
    case HomeSetupStep::permissions:
        runPermissionsStep(graph ? graph->homeSetupModel() : nullptr);
        return;
    case HomeSetupStep::calendar:
        ApplicationManager::shared().openSettings(QStringLiteral("events"));
        return;
    case HomeSetupStep::firstRecording:
        startRecordingFromHome();
        return;
    case HomeSetupStep::integration:
        ApplicationManager::shared().openSettings(QStringLiteral("connections"));
        return;
    }
}

} // namespace murvane::Home
