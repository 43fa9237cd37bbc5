// The signed-in object graph: the cache store of the user and the per-user models.
#include "Murvane/AppServices/AuthorizedViewModel.h"

#include "Murvane/Recordings/CompletedActionStore.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Main/ApplicationToastPresenter.h"
#include "Murvane/Main/AutorecordInvitation.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Integrations/AutoExport.h"
#include "Murvane/Recordings/RecordingProgressTracker.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Destination.h"
#include "MurvaneNavigation/Router.h"
#include <QGuiApplication>
#include <QPointer>

namespace murvane {

namespace authorized_view_model {

// The follow-up of processing recordings, with the application's notifications, prompts and export.
std::shared_ptr<Recordings::RecordingProgressTracker> makeProgressTracker()
{
    auto tracker = std::make_shared<Recordings::RecordingProgressTracker>(Recordings::RecordingProgressTracker::Hooks{
            .summaryReady =
                    [](const QString &recordingId) {
                        Notifications::Service::shared().sendAnalysingFinishedNotification(recordingId);
                    },
            .isMainWindowVisible = [] { return ApplicationManager::shared().isMainWindowVisible(); },
            .shownRecordingId = []() -> std::optional<QString> {
                return GlobalViewModel::hasShared() ? GlobalViewModel::shared().router().selectedRecordingId()
                                                    : std::nullopt;
            },
            .isRecordingInProgress =
                    [] { return GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress(); },
            .presentAutorecordInvitation =
                    [](std::function<void(bool)> answer) {
                        presentAutorecordInvitation(ApplicationManager::shared().findMainWindow(), std::move(answer));
                    },
            .requestAppReview = [] { ApplicationManager::shared().requestReviewIfNeeded(); },
            .autoExport =
                    [](const QString &recordingId) {
                        // Read again as the export needs it, through the signed-in graph in place now.
                        AuthorizedViewModel *graph = GlobalViewModel::hasShared()
                                ? GlobalViewModel::shared().authorizedViewModel()
                                : nullptr;
                        if (!graph)
                            return;
                        QPointer<AuthorizedViewModel> weakGraph(graph);
                        graph->recordingModel()->getRecording(
                                recordingId, Authorized::GetRecordingSource::export_, false,
                                [weakGraph](Result<MurvaneModelsUI::Recording *> outcome) {
                                    if (weakGraph)
                                        RecordingExporter::autoExport(outcome, {.toasts = weakGraph->toasts().get()});
                                });
                    },
            .notesReady =
                    [](const QString &recordingId) {
                        AuthorizedViewModel *graph = GlobalViewModel::hasShared()
                                ? GlobalViewModel::shared().authorizedViewModel()
                                : nullptr;
                        if (graph && graph->copilot())
                            graph->copilot()->notchHost().notesReady(recordingId);
                    },
    });
    return tracker;
}

} // namespace authorized_view_model

using authorized_view_model::makeProgressTracker;

AuthorizedViewModel::AuthorizedViewModel(std::shared_ptr<Authorized::Client> api, const Authorized::MurvaneUser &user,
                                         QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(user)
{
    m_dataStore = makeDataStoreService(m_user.id);
    const bool keepsNothing = dynamic_cast<NoOpDataStoreService *>(m_dataStore.get()) != nullptr;

    const auto toasts = std::make_shared<ApplicationToastPresenter>();
    // Without its store (SQLite missing, the data folder unwritable) nothing the lists show is kept:
    // the person is told once for this signed-in run, on the main window when it shows.
    if (keepsNothing)
        toasts->showToast(Recordings::ToastStyle::failure, localized(QStringLiteral("datastore.unavailable.title")),
                          localized(QStringLiteral("datastore.unavailable.message")));
    QPointer<AuthorizedViewModel> graph(this);
    m_teamsViewModel = std::make_unique<TeamsViewModel>(TeamsViewModel::Options{
            .api = m_api,
            .toasts = toasts,
            .signedInUserId = [graph]() -> std::optional<QString> {
                if (!graph)
                    return std::nullopt;
                return graph->m_user.id;
            },
    });
    m_foldersViewModel = std::make_unique<FoldersViewModelImpl>(
            FoldersViewModelImpl::Options{.api = m_api.get(), .dataStore = m_dataStore, .toasts = toasts});
    m_templatesViewModel = std::make_unique<TemplatesViewModel>(
            TemplatesViewModel::Options{.api = m_api.get(), .dataStore = m_dataStore, .toasts = toasts});
    m_recapViewModel = std::make_unique<RecapViewModel>(
            RecapViewModel::Options{.api = m_api.get(), .dataStore = m_dataStore, .toasts = toasts});
    // Recordings still processing on the backend are followed until their notes are there.
    auto progressTracker = makeProgressTracker();
    m_recordingModel = std::make_unique<Recordings::Model>(Recordings::Model::Options{
            .api = m_api.get(),
            .dataStore = m_dataStore,
            .toasts = toasts,
            .isLaptopUnlocked = [] { return ApplicationManager::shared().isLaptopUnlocked(); },
            .progressFollowUps = progressTracker,
    });
    progressTracker->attach(m_recordingModel.get());
    m_toasts = toasts;
    m_profileModel = std::make_unique<Profile::Model>(
            Profile::Model::Options{.api = m_api.get(), .user = m_user, .toasts = toasts});
    // The record the sign-in stored may be old: the account as the backend has it now.
    m_profileModel->fetchUserProfile(false, true);
    m_globalChatViewModel = std::make_unique<GlobalChat::ViewModel>(m_api, m_dataStore);
    m_recordingsViewModel = std::make_unique<Recordings::ViewModel>(Recordings::ViewModel::Options{
            .api = m_api.get(),
            .recordingsModel = m_recordingModel.get(),
            .previews = m_recordingModel->previews()->meetingList,
            .dataStore = m_dataStore,
            .toasts = toasts,
    });
    m_homeSetupModel = std::make_unique<HomeSetupModel>(m_profileModel.get(), m_recordingsViewModel.get());
    // Moving recordings between folders changes their counts: the folder list is fetched again.
    connect(m_recordingModel.get(), &Recordings::Model::folderContentsChanged, m_foldersViewModel.get(),
            &FoldersViewModelImpl::handleFolderContentsChanged);
    connect(m_recordingModel.get(), &Recordings::Model::folderContentsChanged, m_teamsViewModel.get(),
            &TeamsViewModel::handleFolderContentsChanged);
    QPointer<AuthorizedViewModel> self(this);
    m_recordingModel->setAudioRetentionProvider([self] {
        return self ? self->m_user.settings.audioRecordingRetention : Authorized::AudioRetention::sevenDays;
    });
    m_recordingModel->setUserProvider([self]() -> std::optional<Authorized::MurvaneUser> {
        if (!self)
            return std::nullopt;
        return self->m_user;
    });
    const auto openRecordingInMainWindow = [](const std::optional<QString> &recordingId) {
        ApplicationManager::shared().showMainWindow();
        if (!recordingId || !GlobalViewModel::hasShared())
            return;
        Router &router = GlobalViewModel::shared().router();
        if (router.selectedSidebarSection() != SidebarSection::notes)
            router.setSelectedSidebarSection(SidebarSection::notes);
        router.navigate(Destination::push(PushDestination::recordingDetail(*recordingId)));
    };
    m_recordingController = Recordings::RecordingController::create({
            .model = m_recordingModel.get(),
            .user = [self]() -> std::optional<Authorized::MurvaneUser> {
                if (!self)
                    return std::nullopt;
                return self->m_user;
            },
            // A stop of the recording the island shows stays on the island.
            .showResultInIsland =
                    [self](const RecordingSession &session, bool saved, const std::optional<QString> &recordingId,
                           double duration) {
                        if (!self || !self->m_copilot || !self->m_copilot->notchHost().isHosting(session))
                            return false;
                        self->m_copilot->notchHost().showResultCard(saved, duration, recordingId);
                        return true;
                    },
            .showMainWindow = [] { ApplicationManager::shared().showMainWindow(); },
            .openRecordingInMainWindow = openRecordingInMainWindow,
    });
    // The copilot follows every recording the controller starts.
    m_copilot = std::make_unique<Copilot::Windows>(Copilot::Windows::Options{
            .api = m_api,
            .model = m_recordingModel.get(),
            .controller = m_recordingController,
            .templates = m_templatesViewModel.get(),
            .openRecordingInMainWindow = openRecordingInMainWindow,
    });
    m_recordingModel->retryPendingMediaUploadIfNeeded();
    m_recordingModel->recoverInterruptedSessionsIfNeeded();
    m_recordingController->resumeInterruptedDiarizations();

    // The action-item ticks answer from the backend's tasks while this user is signed in.
    if (m_api)
        Recordings::CompletedActionStore::shared().attach(m_api);

    // The calendar sync mirrors the backend's events into this user's cache.
    CalendarAPIService::shared().setDataStore(m_dataStore);
    restoreCachedData();
    // The first page from the backend replaces the cached previews in place.
    m_recordingModel->loadPreviews();
    m_foldersViewModel->fetchFolders(false, std::function<void()>());
    if (FeatureFlags::isTeamsEnabled())
        m_teamsViewModel->fetchTeams(false);

    // Coming back to the application reloads what went stale meanwhile; leaving it drops a folder
    // fetch that may never answer. The connection ends with this graph.
    if (qApp) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                handleBecameActive();
            else if (state == Qt::ApplicationInactive)
                m_foldersViewModel->cancelInFlightFetch();
        });
    }
}

AuthorizedViewModel::~AuthorizedViewModel()
{
    if (m_api)
        Recordings::CompletedActionStore::shared().detach(m_api.get());
    // Signing out drops what is still recording or uploading; the next sign-in recovers it.
    m_recordingController->tearDownAllSessions();
    m_copilot.reset();
    m_subscriptions.clear();
    Log::debug("AuthorizedViewModel DEINIT");
}

void AuthorizedViewModel::setUser(const Authorized::MurvaneUser &user)
{
    if (m_user == user)
        return;
    m_user = user;
    Q_EMIT userChanged();
}

namespace {

// Reads one cached list and hands it to its model while the graph lives; false once it is gone.
template<typename T>
QCoro::Task<bool> restoreList(QPointer<AuthorizedViewModel> graph, QCoro::Task<QList<T>> load,
                              std::function<void(AuthorizedViewModel &, QList<T>)> apply)
{
    QList<T> cached = co_await std::move(load);
    if (!graph)
        co_return false;
    apply(*graph, std::move(cached));
    co_return true;
}

} // namespace

void AuthorizedViewModel::restoreCachedData()
{
    // The recording previews come back with the recordings model's first load, which reads them
    // itself; the other lists are read here in turn, each applied as it arrives.
    QPointer<AuthorizedViewModel> self(this);
    runDetached([self, store = m_dataStore]() -> QCoro::Task<void> {
        if (!co_await restoreList<Authorized::Folder>(self, store->loadFolders(), [](AuthorizedViewModel &graph, auto list) {
                graph.foldersViewModel()->restoreCached(std::move(list));
            }))
            co_return;
        if (!co_await restoreList<Authorized::Template>(self, store->loadTemplates(), [](AuthorizedViewModel &graph, auto list) {
                graph.templatesViewModel()->restoreCached(std::move(list));
            }))
            co_return;
        if (!co_await restoreList<Authorized::Recap>(self, store->loadRecaps(), [](AuthorizedViewModel &graph, auto list) {
                graph.recapViewModel()->restoreCached(std::move(list));
            }))
            co_return;
        co_await restoreList<Authorized::ChatPreviewResponse>(
                self, store->loadChatPreviews(), [](AuthorizedViewModel &graph, auto list) {
                    graph.globalChatViewModel()->historyModel()->restoreCached(std::move(list));
                });
    });
}

void AuthorizedViewModel::refreshStaleData()
{
    // Each cached kind is reloaded once its cache is older than its own limit.
    if (!m_dataStore->isFresh(CachedEntityType::recordingPreview, 300))
        m_recordingModel->loadPreviews();
    if (!m_dataStore->isFresh(CachedEntityType::folder, 600))
        m_foldersViewModel->fetchFolders(true, std::function<void()>());
    if (!m_dataStore->isFresh(CachedEntityType::template_, 600))
        m_templatesViewModel->fetchTemplates();
    if (!m_dataStore->isFresh(CachedEntityType::recap, 900))
        m_recapViewModel->fetchRecaps();
    if (!m_dataStore->isFresh(CachedEntityType::chatPreview, 300))
        m_globalChatViewModel->historyModel()->loadChats();
    if (FeatureFlags::isTeamsEnabled())
        m_teamsViewModel->fetchTeams(false);
}

void AuthorizedViewModel::handleBecameActive()
{
    // The start's own activation comes before its first frame, which shows the cache and the lists
    // the sign-in asked for: what went stale is asked for once that frame is on the screen.
    if (!LaunchHold::isHeld()) {
        reloadAfterActivation();
        return;
    }
    if (std::exchange(m_reloadAfterFirstFrame, true))
        return;
    LaunchHold::afterFirstFrame([self = QPointer<AuthorizedViewModel>(this)] {
        if (!self)
            return;
        self->m_reloadAfterFirstFrame = false;
        self->reloadAfterActivation();
    });
}

void AuthorizedViewModel::reloadAfterActivation()
{
    // A fetch left from before the pause may never answer: start over. The folders are fetched
    // again whether stale or not; with a stale cache the second forced fetch is answered by the
    // one already in flight.
    m_foldersViewModel->cancelInFlightFetch();
    refreshStaleData();
    m_foldersViewModel->fetchFolders(true, std::function<void()>());
}

CalendarScheduleViewModel *AuthorizedViewModel::calendarScheduleViewModel()
{
    if (!m_calendarSchedule) {
        m_calendarSchedule = std::make_unique<CalendarScheduleViewModel>();
        m_calendarSchedule->setProfileModel(profileModel());
    }
    return m_calendarSchedule.get();
}

void AuthorizedViewModel::requestStopActiveRecording(const QString &placement)
{
    if (m_copilot)
        m_copilot->requestStopActiveRecording(placement);
    else if (m_recordingController)
        m_recordingController->stopRecording(placement);
}

} // namespace murvane
