/*
 * Turns a setup step or an admin action into calls on the permission, settings, recording and
 * calendar services. A step enters through performSetupStep, which records the event and then
 * dispatches. Permission requests answer later through callbacks, so they hold the setup model by
 * a QPointer and refresh it if it still exists. The admin actions write overrides or flags into
 * that same model, whose recomputed presentation is what they change.
 */
#include "Murvane/Home/HomeSetupActions.h"

#include "Murvane/Home/HomeAnalytics.h"
#include "Murvane/Home/HomeTips.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Calendar/CalendarActions.h"
#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneMeetingKit/MenuState.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>

namespace murvane::Home {

namespace HomeSetupActionsFile {


// Ends the system audio request made while the microphone was already granted. The model refreshes
// whatever the answer was.
void finishSystemAudioRequest(QPointer<HomeSetupModel> setup, const SystemPermissionService::Result &result)
{
    if (setup)
        setup->refresh();
    if (result && *result)
        return;
    // A result that is empty or false is not yet taken as a refusal: the stored permission is read
    // again, and the settings open only if that is false too.
    if (!RecordingPreferences::systemAudioTapPermission().value())
        SystemSettingsDeepLink::openScreenCapturePrivacy();
}

} // namespace HomeSetupActionsFile

using namespace HomeSetupActionsFile;

// Picks one way by the state of both permissions: microphone denied opens its settings; microphone
// granted leads to the system audio, which is done, sent to the settings or asked for; otherwise
// the microphone is asked for and the audio after it. A null model is accepted, as the callbacks
// then skip the refresh.
void runPermissionsStep(HomeSetupModel *model)
{
    QPointer<HomeSetupModel> setup(model);
    // Tested first, so the system audio is not reached while the microphone is denied.
    if (MicrophoneService::authorizationStatus() == MicrophoneService::AuthorizationStatus::denied) {
        SystemSettingsDeepLink::openMicrophonePrivacy();
        return;
    }
    if (MicrophoneService::hasMicrophoneAccess()) {
        if (RecordingPreferences::systemAudioTapPermission().value())
            return;
        // Once a first attempt has been made, the settings open in place of another request.
        if (RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().value()) {
            SystemSettingsDeepLink::openScreenCapturePrivacy();
            return;
        }
        SystemPermissionService::requestPermission(
                SystemPermission::audioTap, analytics::Placement::home,
                [setup](const SystemPermissionService::Result &result) { finishSystemAudioRequest(setup, result); });
        return;
    }
    // Read before the microphone request, so the callback goes by the state at the click and not
    // by one changed while the request was open.
    const bool audioMissing = !RecordingPreferences::systemAudioTapPermission().value();
    SystemPermissionService::requestPermission(
            SystemPermission::microphone, analytics::Placement::home,
            [setup, audioMissing](const SystemPermissionService::Result &) {
                // The microphone's answer is ignored here: the audio request follows a refusal as
                // well. Chaining it inside the callback keeps the two requests from being made at
                // once.
                if (audioMissing) {
                    SystemPermissionService::requestPermission(SystemPermission::audioTap, analytics::Placement::home,
                                                               [setup](const SystemPermissionService::Result &) {
                                                                   // Unlike finishSystemAudioRequest, this answer just
                                                                   // refreshes the model and opens no settings.
                                                                   if (setup)
                                                                       setup->refresh();
                                                               });
                }
                // Shows the microphone's answer without waiting for the audio's, which brings a
                // refresh of its own.
                if (setup)
                    setup->refresh();
            });
}

void startRecordingFromHome()
{
    // Comes before the tracking, so a click during a recording leaves no event.
    if (!GlobalViewModel::hasShared() || GlobalViewModel::shared().isRecordingInProgress())
        return;
    trackHomeNavigation({"Start Recording From Home", analytics::AppFeature::home, analytics::UserAction::start});
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    if (!graph || !graph->recordingController())
        return;
    graph->recordingController()->startRecordingMacOS(Authorized::RecordingType::general,
                                                      {.placement = QStringLiteral("home"), .feature = std::nullopt});
}

// Tries the table of forced states first, then the reset, then the celebration. True means the
// action belongs to this page, even when there is no setup model and so nothing was changed.
bool runHomeAdminAction(AdminMenuAction action)
{
    using P = HomeSetupPresentation;
    struct Forced
    {
        AdminMenuAction action;
        std::optional<P> presentation;
        // True or false goes to the model as the forced value; nullopt lifts the forcing, as the
        // last row does for both fields.
        std::optional<bool> forceEmpty;
    };
    const Forced forced[] = {
            {AdminMenuAction::homeStateWelcome, P::welcome(), true},
            {AdminMenuAction::homeStateEmptyPending, P::bar(HomeSetupStep::calendar), true},
            {AdminMenuAction::homeStateEmptySkipped, P::hidden(), true},
            {AdminMenuAction::homeStatePopulatedPending, P::bar(HomeSetupStep::integration), false},
            {AdminMenuAction::homeStatePopulatedComplete, P::complete(), false},
            {AdminMenuAction::homeStateSteady, P::hidden(), false},
            {AdminMenuAction::homeStateStopForcing, std::nullopt, std::nullopt},
    };
    AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    HomeSetupModel *setup = graph ? graph->homeSetupModel() : nullptr;
    const auto showHome = [] {
        if (GlobalViewModel::hasShared())
            GlobalViewModel::shared().router().setSelectedSidebarSection(SidebarSection::home);
        ApplicationManager::shared().showMainWindow();
    };
    for (const Forced &entry : forced) {
        if (entry.action != action)
            continue;
        if (setup) {
            // The override recomputes the presentation at once, so the page is already in the
            // forced state when the window comes up.
            setup->setDebugPresentationOverride(entry.presentation);
            setup->setDebugForceEmpty(entry.forceEmpty);
            showHome();
        }
        return true;
    }
    // The stored welcome flag and the tips are reset without a setup model too, and the window
    // still opens.
    if (action == AdminMenuAction::homeStateResetFlags) {
        WalkthroughStorage::setHomeWelcomeDismissed(false);
        HomeTipsStore::resetStoredState();
        if (setup) {
            setup->resetFlags();
            setup->setDebugPresentationOverride(std::nullopt);
            setup->setDebugForceEmpty(std::nullopt);
            // resetFlags and the forced emptiness do not recompute the presentation, so the
            // refresh comes last. With four steps done it finds the welcome flag cleared and
            // starts the celebration, which shows the welcome checklist.
            setup->refresh();
        }
        showHome();
        return true;
    }
    if (action == AdminMenuAction::homeStateCelebration) {
        // The checklist stays up under the celebration.
        if (setup) {
            setup->setCelebratingCompletion(true);
            // Setting the celebration just emits its signal; this call brings the checklist up. A
            // presentation override still in force wins over it.
            setup->setPresentation(setup->computePresentation());
        }
        return true;
    }
    return false;
}

bool joinMeetingFromHome(const HelperCalendarEvent &event, bool record)
{
    // The recording starts in this process (the link path never stops a running one), then the
    // meeting opens.
    return CalendarScreens::openMeeting(event, record, analytics::Placement::home);
}

void performSetupStep(HomeSetupStep step, AuthorizedViewModel *graph)
{
    trackHomeNavigation(
            {"Home Setup Step Action", analytics::AppFeature::home_setup, analytics::UserAction::select, analytics::AppTab::home, rawValue(step)});
    switch (step) {
    case HomeSetupStep::permissions:
        // Without a graph the permissions are still asked for, but no model is refreshed.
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
