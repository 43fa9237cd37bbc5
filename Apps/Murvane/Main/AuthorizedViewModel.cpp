// The signed-in object graph: the cache store of the user and the per-user models.
#include "Murvane/Main/AuthorizedViewModel.h"

#include "Murvane/Main/ApplicationManager.h"
#include "Murvane/Main/ApplicationToastPresenter.h"
#include "Murvane/Main/GlobalViewModel.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Destination.h"
#include "MurvaneNavigation/Router.h"
#include <QPointer>

namespace murvane {

AuthorizedViewModel::AuthorizedViewModel(std::shared_ptr<Authorized::Client> api, const Authorized::MurvaneUser &user,
                                         QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(user)
{
    try {
        m_dataStore = std::make_shared<DataStoreServiceImpl>(DataStoreContainer::makeContainer(m_user.id));
    } catch (const std::exception &) {
        Log::warning("Failed to create DataStore container — using NoOp fallback", {.submit = false});
        m_dataStore = std::make_shared<NoOpDataStoreService>();
    }

    const auto toasts = std::make_shared<ApplicationToastPresenter>();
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
    m_recordingModel = std::make_unique<Recordings::Model>(Recordings::Model::Options{
            .api = m_api.get(),
            .dataStore = m_dataStore,
            .toasts = toasts,
            .isLaptopUnlocked = [] { return ApplicationManager::shared().isLaptopUnlocked(); },
    });
    m_toasts = toasts;
    m_globalChatViewModel = std::make_unique<GlobalChat::ViewModel>(m_api, m_dataStore);
    m_recordingsViewModel = std::make_unique<Recordings::ViewModel>(Recordings::ViewModel::Options{
            .api = m_api.get(),
            .recordingsModel = m_recordingModel.get(),
            .previews = m_recordingModel->previews()->meetingList,
            .dataStore = m_dataStore,
            .toasts = toasts,
    });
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
    m_recordingController = Recordings::RecordingController::create({
            .model = m_recordingModel.get(),
            .user = [self]() -> std::optional<Authorized::MurvaneUser> {
                if (!self)
                    return std::nullopt;
                return self->m_user;
            },
            .showMainWindow = [] { ApplicationManager::shared().showMainWindow(); },
            .openRecordingInMainWindow = [](const std::optional<QString> &recordingId) {
                ApplicationManager::shared().showMainWindow();
                if (!recordingId || !GlobalViewModel::hasShared())
                    return;
                Router &router = GlobalViewModel::shared().router();
                if (router.selectedSidebarSection() != SidebarSection::notes)
                    router.setSelectedSidebarSection(SidebarSection::notes);
                router.navigate(Destination::push(PushDestination::recordingDetail(*recordingId)));
            },
    });
    m_recordingModel->retryPendingMediaUploadIfNeeded();
    m_recordingModel->recoverInterruptedSessionsIfNeeded();

    restoreCachedData();
    // The first page from the backend replaces the cached previews in place.
    m_recordingModel->loadPreviews();
    m_foldersViewModel->fetchFolders(false, std::function<void()>());
    if (FeatureFlags::isTeamsEnabled())
        m_teamsViewModel->fetchTeams(false);
}

AuthorizedViewModel::~AuthorizedViewModel()
{
    // Signing out drops what is still recording or uploading; the next sign-in recovers it.
    m_recordingController->tearDownAllSessions();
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

void AuthorizedViewModel::setError(const std::optional<CommonError> &error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

void AuthorizedViewModel::restoreCachedData() {}

void AuthorizedViewModel::refreshStaleData() {}

void AuthorizedViewModel::handleBecameActive()
{
    // A fetch left from before the pause may never answer: start over, and when the cached list
    // is ten minutes old fetch it now; the second forced fetch is answered by the one in flight.
    m_foldersViewModel->cancelInFlightFetch();
    if (!m_dataStore->isFresh(CachedEntityType::folder, 600))
        m_foldersViewModel->fetchFolders(true, std::function<void()>());
    m_foldersViewModel->fetchFolders(true, std::function<void()>());
    if (!m_dataStore->isFresh(CachedEntityType::template_, 600))
        m_templatesViewModel->fetchTemplates();
    refreshStaleData();
}

} // namespace murvane
