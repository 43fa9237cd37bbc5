// The root state: follows the session and builds or drops the signed-in object graph.
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Main/FirstFrameMark.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Recordings/RecapViewModel.h"

#include "Murvane/Import/ImportViewModel.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/Toast.h"
#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "Murvane/Root/AIConsentView.h"

#include "MurvaneAnalytics/UserProperties.h"
#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/UploadRecords.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

#include <utility>

namespace murvane {

namespace {
GlobalViewModel *g_sharedGlobalViewModel = nullptr;
} // namespace

UserDefaultsValue<bool> &GlobalViewModel::onboardingCompleted()
{
    static UserDefaultsValue<bool> entry(UserDefaultsKey(QStringLiteral("onboardingCompleted_v3")),
                                         UserDefaultsRealm(QStringLiteral("onboarding")), false);
    return entry;
}

GlobalViewModel::GlobalViewModel(SessionManager &session, QObject *parent)
    : GlobalViewModel(session, OnboardingModelFactory(), parent)
{
}

GlobalViewModel::GlobalViewModel(SessionManager &session, OnboardingModelFactory onboarding, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_router(std::make_unique<Router>())
    , m_onboardingFactory(std::move(onboarding))
    , m_microphonePermission(&PermissionState::sharedMicrophone())
    , m_calendarPermission(&PermissionState::sharedCalendar())
    , m_notificationsPermission(&PermissionState::sharedNotifications())
    , m_identification(std::make_unique<AnalyticsIdentification>())
{
    m_session.setDelegate(this);
    connect(&m_session, &SessionManager::isAuthorizedChanged, this, &GlobalViewModel::isAuthorizedChanged);
    connect(&m_session, &SessionManager::errorChanged, this, &GlobalViewModel::errorChanged);
    // At the program's start the read may still be out: the restore follows its answer. A store
    // that could not be read signs out for this run only; its item stays for the next.
    QPointer<GlobalViewModel> self(this);
    m_session.restoreStoredSession([self](const SessionManager::StoredSession &stored) {
        if (!self)
            return;
        if (stored.credentials)
            self->m_session.authorize(*stored.credentials);
        else
            self->m_session.logout(stored.readFailed ? SessionManager::StoredItem::keep
                                                     : SessionManager::StoredItem::remove);
        self->stopWaitingForStoredSession();
    });
}

void GlobalViewModel::stopWaitingForStoredSession()
{
    if (!m_isWaitingForStoredSession)
        return;
    m_isWaitingForStoredSession = false;
    Q_EMIT isWaitingForStoredSessionChanged();
}

GlobalViewModel::~GlobalViewModel()
{
    if (m_session.delegate() == this)
        m_session.setDelegate(nullptr);
    if (g_sharedGlobalViewModel == this)
        g_sharedGlobalViewModel = nullptr;
}

GlobalViewModel &GlobalViewModel::shared()
{
    if (!g_sharedGlobalViewModel)
        g_sharedGlobalViewModel = new GlobalViewModel(SessionManager::shared());
    return *g_sharedGlobalViewModel;
}

bool GlobalViewModel::hasShared()
{
    return g_sharedGlobalViewModel != nullptr;
}

void GlobalViewModel::setShared(GlobalViewModel *model)
{
    g_sharedGlobalViewModel = model;
}

void GlobalViewModel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void GlobalViewModel::setIsRecordingInProgress(bool inProgress)
{
    if (m_isRecordingInProgress == inProgress)
        return;
    m_isRecordingInProgress = inProgress;
    Q_EMIT isRecordingInProgressChanged();
}

void GlobalViewModel::setShowSignOutConfirm(bool show)
{
    if (m_showSignOutConfirm == show)
        return;
    m_showSignOutConfirm = show;
    Q_EMIT showSignOutConfirmChanged();
}

bool GlobalViewModel::isAuthorized() const
{
    return m_session.isAuthorized();
}

bool GlobalViewModel::currentUserRole(std::initializer_list<Authorized::MurvaneProfile::Role> roles) const
{
    if (!m_authorizedViewModel)
        return false;
    const auto role = m_authorizedViewModel->user().profile.role;
    if (!role)
        return false;
    for (auto candidate : roles) {
        if (candidate == *role)
            return true;
    }
    return false;
}

void GlobalViewModel::sessionDidAuthorize(const UserCredentials &credentials,
                                          const std::shared_ptr<Authorized::Client> &api)
{
    // A graph still ending from a sign-out goes first: a new graph of the same user opens the
    // same cache store file.
    releaseRetiredGraph();
    for (const QMetaObject::Connection &connection : m_authorisedConnections)
        disconnect(connection);
    m_authorisedConnections.clear();
    // Whoever signed in, the start waits no longer for what was stored.
    const bool wasWaiting = std::exchange(m_isWaitingForStoredSession, false);
    FirstFrameMark::step("signed-in");
    m_authorizedViewModel = std::make_unique<AuthorizedViewModel>(api, credentials.user);
    FirstFrameMark::step("signed-in-graph-made");
    // Onboarding runs while the device has not finished it and there is a flow to go through; the
    // model is in place before the state says so, for the screens that look for both.
    m_onboardingModel.reset();
    if (!onboardingCompleted().value() && m_onboardingFactory)
        m_onboardingModel = m_onboardingFactory(*m_authorizedViewModel, api);
    if (!m_onboardingModel) {
        setState(State::mainView);
    } else {
        setState(State::onboardng);
        // The onboarding flow announces its end; the observation lives as long as this object.
        if (!m_onboardingObservation.isActive()) {
            m_onboardingObservation = NotificationCenter::defaultCenter().addObserver(
                    onboardingDidCompleteNotification, nullptr, this,
                    [this](const Notification &) { onboardingDidComplete(); }, NotificationCenter::Delivery::Synchronous);
        }
    }
    // The recording control's state is what the toolbar, the quit and the prompts read.
    Recordings::Model *recordings = m_authorizedViewModel->recordingModel();
    m_authorisedConnections.push_back(
            connect(recordings, &Recordings::Model::stateChanged, this,
                    [this, recordings] { setIsRecordingInProgress(recordings->state() == RecordingState::recording); }));
    Q_EMIT authorizedViewModelChanged();
    if (wasWaiting)
        Q_EMIT isWaitingForStoredSessionChanged();
    QPointer<GlobalViewModel> self(this);
    // The backend's calendars of this user, for the calendar screens and the reminders.
    DispatchQueue::runOnMain(calendarListDelay, [self] {
        if (self && self->m_authorizedViewModel)
            CalendarAPIService::shared().fetchCalendars();
    });
    // The error reports and the analytics learn who is signed in once the window has settled.
    DispatchQueue::runOnMain(identificationDelay, [self] {
        if (self && self->m_authorizedViewModel) {
            DispatchQueue::runOnMain(identificationDelay, [self] {
                if (self)
                    self->identifySignedInUser();
            });
        }
    });
}

void GlobalViewModel::identifySignedInUser()
{
    if (m_authorizedViewModel)
        m_identification->identify(m_authorizedViewModel->user());
}

void GlobalViewModel::sessionDidRefreshToken(const UserCredentials &credentials,
                                             const std::shared_ptr<Authorized::Client> &)
{
    Log::debug("Access token refreshed in place — session graph preserved");
    // The graph, the onboarding state and the observers stay; the user shown follows the answer.
    if (m_authorizedViewModel) {
        m_authorizedViewModel->setUser(credentials.user);
        // What a request under the old token may have missed, again with the new one: the recaps,
        // the templates and the first page of recordings.
        m_authorizedViewModel->recapViewModel()->fetchRecaps();
        m_authorizedViewModel->templatesViewModel()->fetchTemplates();
        m_authorizedViewModel->recordingModel()->loadPreviews();
    }
}

void GlobalViewModel::onboardingDidComplete()
{
    // Only the first announcement of a run counts: a repeated one finds the main view in place.
    if (m_state != State::onboardng)
        return;
    setState(State::mainView);
    // The flow may be announcing its end from inside its own model: released on the next turn.
    if (m_onboardingModel) {
        std::shared_ptr<OnboardingViewModel> finished(std::move(m_onboardingModel));
        DispatchQueue::runOnMain(0, [finished] {});
    }
    // Shown once, after onboarding, while the build is in review.
    if (ClientSettings::isInReview() && !aiConsentShown().value()) {
        QPointer<GlobalViewModel> self(this);
        DispatchQueue::runOnMain(0, [self] {
            if (self)
                self->router().presentSheet(SheetDestination::aiConsent());
        });
    }
}

void GlobalViewModel::sessionDidLogout()
{
    m_router->reset();
    abandonImportsForSignOut();
    PrepNoteOutbox::userSignedOut();
    if (m_authorizedViewModel) {
        // Nothing of this user stays for the next one: the cache store, the unfinished media
        // upload, the creates of recordings the backend never made (sent at the next sign-in, they
        // would make this user's meeting in the next user's workspace; the audio stays in the
        // recordings folder) and the markers of interrupted recordings.
        DataStoreContainer::deleteStore(m_authorizedViewModel->user().id);
        PreferencesStore::standard().removeValue(PendingMediaUploadStore::key);
        PreferencesStore::standard().removeValue(PendingRecordingCreateStore::key);
        Recordings::saveInterruptedSessionMarkers({});
        // The live windows go with the user at once; the island no longer hosts a recording.
        if (Copilot::Windows *copilot = m_authorizedViewModel->copilot()) {
            copilot->hideCopilotWindow();
            copilot->hideReminderWindow();
        }
    }
    for (const QMetaObject::Connection &connection : m_authorisedConnections)
        disconnect(connection);
    m_authorisedConnections.clear();
    // The calendars were this user's: the next one starts from none.
    CalendarAPIService::shared().setCalendars(std::nullopt);
    CalendarAPIService::shared().allEnabledCalendars.clear();
    if (m_authorizedViewModel) {
        // Observers see the graph gone before it ends; it is kept while its recording stops and
        // its sessions end, then released.
        releaseRetiredGraph();
        m_retiredViewModel = std::move(m_authorizedViewModel);
        const quint64 generation = ++m_retiredGeneration;
        setIsRecordingInProgress(false);
        Q_EMIT authorizedViewModelChanged();
        QPointer<GlobalViewModel> self(this);
        DispatchQueue::runOnMain(0, [self, generation] {
            if (self && self->m_retiredViewModel && self->m_retiredGeneration == generation)
                self->endRetiredGraph();
        });
    }
    stopWaitingForStoredSession();
}

void GlobalViewModel::endRetiredGraph()
{
    AuthorizedViewModel *retired = m_retiredViewModel.get();
    retired->recordingController()->stopRecording(std::nullopt, QStringLiteral("signed out"));
    Recordings::Model *recordings = retired->recordingModel();
    const QSet<QString> uploaded = recordings->recentlyUploadedRecordings();
    for (const QString &id : uploaded)
        recordings->removeId(Recordings::Model::IdSet::recentlyUploadedRecordings, id);
    retired->recordingController()->tearDownAllSessions();
    QPointer<GlobalViewModel> self(this);
    const quint64 generation = m_retiredGeneration;
    DispatchQueue::runOnMain(retiredGraphLifetime, [self, generation] {
        if (self && self->m_retiredGeneration == generation)
            self->releaseRetiredGraph();
    });
}

void GlobalViewModel::releaseRetiredGraph()
{
    if (!m_retiredViewModel)
        return;
    m_retiredViewModel.reset();
    Q_EMIT retiredViewModelReleased();
}

QString GlobalViewModel::cleanedServerMessage(const QString &message)
{
    // One markdown link to a web address, with an optional stop or comma before it: the toast is
    // plain text and cannot open it, so it leaves the text.
    static const QRegularExpression link(QStringLiteral(R"([\.,;:]?\s*\[([^\]]+)\]\((https?://[^\)\s]+)\))"));
    const QRegularExpressionMatch match = link.match(message);
    if (!match.hasMatch())
        return message;
    QString cleaned = message;
    cleaned.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" "));
    cleaned.replace(QStringLiteral("  "), QStringLiteral(" "));
    return cleaned.trimmed();
}

void GlobalViewModel::sessionDidReceiveServerError(const QString &title, const QString &message)
{
    Toast toast;
    toast.style = Toast::Style::failure;
    toast.title = title;
    toast.message = cleanedServerMessage(message);
    QWidget *window = QApplication::activeWindow();
    if (!window)
        window = ApplicationManager::shared().findMainWindow();
    // With no window the message is dropped.
    if (window)
        toast.show(window);
}

// ---- Audio-file import ------------------------------------------------------------------------

void GlobalViewModel::setBackgroundImport(std::shared_ptr<ImportViewModel> flow)
{
    if (m_backgroundImport == flow)
        return;
    m_backgroundImport = std::move(flow);
    Q_EMIT backgroundImportChanged();
}

void GlobalViewModel::setImportToExpand(std::shared_ptr<ImportViewModel> flow)
{
    if (m_importToExpand == flow)
        return;
    m_importToExpand = std::move(flow);
    Q_EMIT importToExpandChanged();
}

void GlobalViewModel::abandonImportsForSignOut()
{
    // An import must not go on uploading into the account that just signed out: each running one is
    // stopped while the old client still exists, so the recording it created can be deleted.
    const std::shared_ptr<ImportViewModel> background = m_backgroundImport;
    const std::shared_ptr<ImportViewModel> uploading = ImportViewModel::awaitingFinalize();
    if (background)
        background->abandonForSignOut();
    if (uploading && uploading != background)
        uploading->abandonForSignOut();
    ImportViewModel::abandonAllForSignOut();
    setImportToExpand(nullptr);
    setBackgroundImport(nullptr);
}

} // namespace murvane
