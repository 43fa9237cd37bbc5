// The helper link at launch.
#include "Murvane/Main/HelperLink.h"

#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Main/AdminActions.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/MeetingLinks.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/HelperLink/MenuHelperManager.h"
#include "Murvane/HelperLink/SharedRecordingFlag.h"
#include "Murvane/Main/AppDelegate.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Main/MenuBarActions.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/StatusItem/StatusItemController.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QPointer>

namespace murvane {

namespace {

Recordings::RecordingController *helperLinkRecordingControl()
{
    if (!GlobalViewModel::hasShared())
        return nullptr;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    return graph ? graph->recordingController() : nullptr;
}

// Whether the first session being recorded records in stealth mode.
bool recordsInStealth(const Recordings::Model &model)
{
    for (const auto &session : model.recordingSessions()) {
        if (session && session->state() == RecordingState::recording)
            return session->stealthMode();
    }
    return false;
}

// Whether the session the state is about records in stealth mode: the first one recording, else
// the first one interrupted (a stealth recording stays hidden from the helper while it waits).
bool stateSessionInStealth(const Recordings::Model &model)
{
    for (const auto &session : model.recordingSessions()) {
        if (session && session->state() == RecordingState::recording)
            return session->stealthMode();
    }
    for (const auto &session : model.recordingSessions()) {
        if (session && session->state() == RecordingState::interrupted)
            return session->stealthMode();
    }
    return false;
}

// The tray's timer for the signed-in user's copilot: none when the recording is in stealth mode,
// and none while the island shows the recording itself (unless it was hidden until the end).
void applyCopilotDuration(StatusItemController &item, AuthorizedViewModel *graph, std::optional<double> seconds)
{
    if (!seconds) {
        item.applyRecordingDuration(std::nullopt);
        return;
    }
    const bool stealth = graph && graph->recordingModel() && recordsInStealth(*graph->recordingModel());
    Copilot::Windows *copilot = graph ? graph->copilot() : nullptr;
    if (!stealth && copilot && copilot->islandPresentsRecording() && !copilot->notchHost().isHiddenUntilRecordingEnds()) {
        if (item.lastTimerText())
            item.applyRecordingDuration(std::nullopt);
        return;
    }
    item.applyRecordingDuration(seconds, stealth);
}

} // namespace

void AppStatusItemActions::showMainWindow()
{
    MenuBarActions::showMainWindow();
}

void AppStatusItemActions::focusCopilot()
{
    MenuBarActions::focusCopilot();
}

void AppStatusItemActions::startCopilot()
{
    MenuBarActions::startCopilot(false);
}

void AppStatusItemActions::startCopilotStealth()
{
    MenuBarActions::startCopilot(true);
}

void AppStatusItemActions::stopCopilot()
{
    MenuBarActions::stopCopilot();
}

void AppStatusItemActions::openSettings()
{
    MenuBarActions::openSettings();
}

void AppStatusItemActions::logOut()
{
    MenuBarActions::logOut();
}

void AppStatusItemActions::terminateApp()
{
    MenuBarActions::terminateApp();
}

void AppStatusItemActions::confirmQuitFromHelper()
{
    // The helper's quit asks how to quit, as the application's own Quit does.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->showQuitChoiceAlert();
    else
        ApplicationManager::shared().quitApp();
}

bool AppStatusItemActions::isRecordingInProgress() const
{
    return GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress();
}

HelperLink::HelperLink(QObject *parent)
    : QObject(parent)
{
}

HelperLink::~HelperLink()
{
    setSharedRecordingFlagHook({});
}

void HelperLink::makeStatusItem()
{
    if (m_statusItem)
        return;
    // Made hidden: every launch hands the tray to the helper, and start() shows this item only
    // when no helper runs or is on its way (shown here, it flashed beside the helper's own).
    m_statusItem = std::make_unique<StatusItemController>(true);
    m_statusItem->handlers.actions = &m_actions;
    m_statusItem->handlers.openURL = [](const QUrl &url) {
        if (url.isValid())
            Workspace::shared().openUrl(url);
    };
    setUpEventActions(*m_statusItem);
    setUpMenuActions(*m_statusItem);
    m_statusItem->observeCalendarEvents(ApplicationManager::shared().calendar());
    if (GlobalViewModel::hasShared())
        followRecordingDuration(*m_statusItem, GlobalViewModel::shared());
}

void HelperLink::followRecordingDuration(StatusItemController &statusItem, GlobalViewModel &model)
{
    // Holds the observation of the current copilot: replaced with each signed-in graph, so a
    // replaced copilot is followed no more.
    auto *follower = new QObject(&statusItem);
    QPointer<StatusItemController> item(&statusItem);
    QPointer<GlobalViewModel> global(&model);
    const auto follow = [item, global, follower] {
        const QObjectList previous = follower->children();
        qDeleteAll(previous);
        AuthorizedViewModel *graph = global ? global->authorizedViewModel() : nullptr;
        Copilot::Windows *copilot = graph ? graph->copilot() : nullptr;
        if (!copilot) {
            QMetaObject::invokeMethod(
                    follower,
                    [item] {
                        if (item)
                            item->applyRecordingDuration(std::nullopt);
                    },
                    Qt::QueuedConnection);
            return;
        }
        QPointer<Copilot::ViewModel> viewModel(&copilot->viewModel());
        auto *observation = new QObject(follower);
        QObject::connect(viewModel.data(), &Copilot::ViewModel::recordingDurationChanged, observation,
                         [item, global, viewModel] {
                             if (!item || !global || !viewModel)
                                 return;
                             AuthorizedViewModel *current = global->authorizedViewModel();
                             if (!current || !current->copilot() || &current->copilot()->viewModel() != viewModel)
                                 return;
                             applyCopilotDuration(*item, current, viewModel->recordingDuration());
                         },
                         Qt::QueuedConnection);
    };
    QObject::connect(&model, &GlobalViewModel::authorizedViewModelChanged, follower, follow);
    follow();
}

void HelperLink::start()
{
    MenuExchangeService &service = MenuExchangeService::shared();
    makeStatusItem();
    service.start();
    QPointer<MenuExchangeService> exchange(&service);
    setSharedRecordingFlagHook([exchange](bool isRecording) {
        QMetaObject::invokeMethod(
                qApp,
                [exchange, isRecording] {
                    if (exchange)
                        exchange->update([isRecording](AppGroupExchange &e) { e.setIsRecording(isRecording); });
                },
                Qt::QueuedConnection);
    });
    m_commands = std::make_unique<MenuCommandHandler>(service);
    m_commands->setActions(&m_actions);
    setUpAdminActions(*m_commands);
    m_commands->start();
    // The helper opens the application with a link when it leaves an admin action: the delegate
    // drains it into the same handler.
    if (AppDelegate *delegate = AppDelegate::shared()) {
        QPointer<MenuCommandHandler> handler(m_commands.get());
        delegate->adminExecutor = [handler](AdminMenuAction action) {
            if (handler)
                handler->execute(action);
        };
    }
    if (GlobalViewModel::hasShared())
        connect(&GlobalViewModel::shared(), &GlobalViewModel::authorizedViewModelChanged, this, &HelperLink::followRecordings);
    followRecordings();
    MenuHelperManager::shared().ensureHelperRunning([exchange](bool owns) {
        if (exchange)
            exchange->setHelperOwnsDetection(owns);
    });
    // With the helper handed detection and started, the application's own item shows only when
    // that helper is not there after all.
    QPointer<StatusItemController> item(m_statusItem.get());
    service.onStatusItemSuppressionChange = [item](bool suppressed) {
        if (item)
            item->setSuppressed(suppressed);
    };
    service.applyStatusItemSuppression();
}

void HelperLink::setUpAdminActions(MenuCommandHandler &commands)
{
    // The admin test actions the helper's Admin submenu asks for.
    commands.adminExecutor = [](AdminMenuAction action) { AdminActions::run(action); };
}

void HelperLink::setUpMenuActions(StatusItemController &statusItem)
{
    statusItem.handlers.selectCopilotScreen = [](const std::optional<QString> &screenId) {
        // The island is made when missing; it finds the chosen screen itself.
        MenuExchangeService::shared().setCopilotScreen(screenId, [] {
            AuthorizedViewModel *graph
                    = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
            if (graph && graph->copilot())
                (void)graph->copilot()->notchHost().controller();
        });
        analytics::AppMenubar input{.meta = analytics::Meta{QStringLiteral("Choose Copilot Screen"), Version(4, 0, 0)}};
        input.menubarItem = analytics::MenubarItem::copilot_screen;
        input.action = analytics::UserAction::select;
        AnalyticsTracker::trackEvent(AnalyticsEvent::appMenubar(input));
    };
    statusItem.handlers.adminRow = [](const QString &title) { (void)AdminActions::runStatusItemRow(title); };
}

void HelperLink::setUpEventActions(StatusItemController &statusItem)
{
    // Opening an event's link also records it, unless a recording runs or nobody is signed in.
    statusItem.handlers.openEvent = [](const HelperCalendarEvent &event) {
        if (event.url && event.url->isValid())
            Workspace::shared().openUrl(*event.url);
        if (!GlobalViewModel::hasShared() || GlobalViewModel::shared().isRecordingInProgress())
            return;
        if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel())
            graph->recordingController()->startRecordingMacOS(Authorized::RecordingType::calendar,
                                                              {.placement = QStringLiteral("menubar")},
                                                              calendarMetadata(event));
    };
    statusItem.handlers.dismissEvent = [](const HelperCalendarEvent &event) {
        CalendarService::shared().dismissEvent(event);
    };
    // Joining records the current event (in this process, never out to the desktop and back), then
    // opens the meeting half a second later: in its desktop application when one handles the link,
    // else in the browser.
    QPointer<StatusItemController> item(&statusItem);
    statusItem.handlers.joinConference = [item](const MenuConference &conference) {
        const std::optional<QString> eventId
                = item && item->currentEvent() ? std::optional(item->currentEvent()->eventIdentifier) : std::nullopt;
        const QList<ConferenceData> found
                = ConferenceDataTypes::conferences({QUrl(conference.joinURL)}, std::nullopt, eventId);
        if (found.isEmpty()) {
            Log::warning("Join: the meeting link is not one the application knows", {.domain = Log::Domain::menuBar});
            return;
        }
        MeetingLinks::open(found.first(), true, analytics::DeeplinkAnalytics{.placement = analytics::Placement::menubar});
    };
}

void HelperLink::followRecordings()
{
    disconnect(m_recordingsConnection);
    Recordings::RecordingController *control = helperLinkRecordingControl();
    if (!control || !control->model())
        return;
    Recordings::Model *model = control->model();
    m_recordingsConnection = connect(model, &Recordings::Model::stateChanged, this, [model] {
        const RecordingState state = model->state();
        const bool stealth = stateSessionInStealth(*model);
        MenuExchangeService::RecordingState published = MenuExchangeService::RecordingState::idle;
        switch (state) {
        case RecordingState::recording: published = MenuExchangeService::RecordingState::recording; break;
        case RecordingState::interrupted: published = MenuExchangeService::RecordingState::interrupted; break;
        case RecordingState::failed: published = MenuExchangeService::RecordingState::failed; break;
        default: break;
        }
        const bool live = published == MenuExchangeService::RecordingState::recording
                          || published == MenuExchangeService::RecordingState::interrupted;
        MenuExchangeService::shared().publishRecordingState(published, live && stealth);
        // An interruption leaves the flag as it was: the recording goes on once it is over.
        if (state != RecordingState::interrupted)
            setSharedRecordingFlag(state == RecordingState::recording);
    });
}

void HelperLink::stop()
{
    MenuExchangeService::shared().stop();
}

} // namespace murvane
