// The menu-bar actions of the main application.
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Main/MenuBarActions.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneRecording/RecordingSession.h"

namespace murvane::MenuBarActions {

namespace {

Recordings::RecordingController *menuBarRecordingControl()
{
    if (!GlobalViewModel::hasShared())
        return nullptr;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    return graph ? graph->recordingController() : nullptr;
}

std::shared_ptr<RecordingSession> menuBarRunningSession()
{
    Recordings::RecordingController *control = menuBarRecordingControl();
    if (!control || !control->model())
        return nullptr;
    for (const std::shared_ptr<RecordingSession> &session : control->model()->recordingSessions()) {
        if (session && session->state() == RecordingState::recording)
            return session;
    }
    return nullptr;
}

analytics::AppMenubar menuBarEvent(const char *info, analytics::MenubarItem item, Version introducedIn)
{
    analytics::AppMenubar event{.meta = analytics::Meta{QString::fromLatin1(info), introducedIn}};
    event.menubarItem = item;
    return event;
}

void trackMenuBar(const analytics::AppMenubar &event)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appMenubar(event));
}

} // namespace

std::optional<RunningRecording> runningRecording()
{
    const std::shared_ptr<RecordingSession> session = menuBarRunningSession();
    if (!session)
        return std::nullopt;
    return RunningRecording{session->recordingId(), session->recordingDuration()};
}

void startCopilot(bool stealth)
{
    analytics::AppMenubar event = menuBarEvent("Start Recording Menubar", analytics::MenubarItem::start_recording,
                                               Version(3, 0, 0));
    event.stealth = stealth;
    trackMenuBar(event);
    if (Recordings::RecordingController *control = menuBarRecordingControl())
        control->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("menubar")},
                                     std::nullopt, stealth);
    else
        Log::warning("Menu-bar start ignored: nobody is signed in", {.domain = Log::Domain::menuBar});
}

void stopCopilot()
{
    analytics::AppMenubar event = menuBarEvent("Stop Recording Menubar", analytics::MenubarItem::stop_recording,
                                               Version(3, 0, 0));
    Recordings::RecordingController *control = menuBarRecordingControl();
    if (!control) {
        trackMenuBar(event);
        return;
    }
    const std::optional<RunningRecording> running = runningRecording();
    if (running)
        event.duration = running->duration;
    trackMenuBar(event);
    // A short recording asks first, in the copilot.
    AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    if (graph && graph->copilot())
        graph->copilot()->requestStopActiveRecording(QStringLiteral("menubar"));
    else
        control->stopRecording(QStringLiteral("menubar"));
}

void showMainWindow()
{
    trackMenuBar(menuBarEvent("Open App Menubar", analytics::MenubarItem::open_app, Version(3, 1, 0)));
    if (GlobalViewModel::hasShared())
        GlobalViewModel::shared().router().setSelectedSidebarSection(SidebarSection::notes);
    ApplicationManager::shared().showMainWindow();
}

void focusCopilot()
{
    // Without a signed-in user there is no copilot: the application comes forward instead.
    AuthorizedViewModel *graph
            = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    if (graph && graph->copilot())
        graph->copilot()->focusCopilot();
    else
        ApplicationManager::shared().showMainWindow();
    analytics::AppMenubar event = menuBarEvent("Focus Copilot Menubar", analytics::MenubarItem::focus_copilot,
                                               Version(3, 0, 0));
    if (const std::optional<RunningRecording> running = runningRecording()) {
        event.recordingId = running->recordingId;
        event.duration = running->duration;
    }
    trackMenuBar(event);
}

void openSettings()
{
    ApplicationManager::shared().openSettings();
    trackMenuBar(menuBarEvent("Open Settings Menubar", analytics::MenubarItem::open_settings, Version(3, 1, 0)));
}

void logOut()
{
    trackMenuBar(menuBarEvent("Log Out Menubar", analytics::MenubarItem::logout, Version(3, 0, 0)));
    AnalyticsTracker::trackEvent(
            AnalyticsEvent::appAccount({.meta = analytics::Meta{QStringLiteral("Log Out Menubar"), Version(3, 0, 0)}}));
    ApplicationManager::shared().showMainWindow();
    if (!GlobalViewModel::hasShared())
        return;
    GlobalViewModel::shared().router().dismissSheet();
    DispatchQueue::runOnMain(0.1, [] {
        if (GlobalViewModel::hasShared())
            GlobalViewModel::shared().setShowSignOutConfirm(true);
    });
}

void terminateApp()
{
    analytics::AppMenubar event = menuBarEvent("Quit App Menubar", analytics::MenubarItem::quit, Version(3, 0, 0));
    if (const std::optional<RunningRecording> running = runningRecording())
        event.duration = running->duration;
    trackMenuBar(event);
    ApplicationManager::shared().quitApp();
}

} // namespace murvane::MenuBarActions
