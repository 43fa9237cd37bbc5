// The signed-in user's account: the fetch, the update, the banner, the deletion and the connectors
// with the connect flow through the browser.
#include "Murvane/Library/ProfileModel.h"

#include "Murvane/Library/LibrarySupport.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/AppServices/PendingIntegrationConnection.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QPointer>

namespace murvane::Profile {

namespace ProfileModelFile {

using ApiMethod = ClientSettings::ApiMethod;

// Runs the request, measures it as an API call, and hands its answer to the main thread in a later
// turn. The handler gets the model, or null when it is gone by then.
template<typename T, typename Handler>
void runOnMainTracked(const Authorized::ApiRequest<T> &request, std::optional<ApiMethod> method, Model *model,
                      Handler handler)
{
    // The pointer turns null when the model is destroyed, and it is read only in the main-thread
    // turn, so the handler learns the model's state at that moment and not at the time of the
    // request.
    QPointer<Model> self(model);
    const QDateTime startedAt = Clock::shared().now();
    executeAsync(request, [self, method, startedAt, handler = std::move(handler)](Result<T> result) {
        // The call is measured before the hop to the main thread, so waiting for that turn does
        // not count as request time. It must also come before the result is moved into the next
        // closure, since it points at the result's error.
        if (method)
            ApiTracker::track(startedAt, *method, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              result ? nullptr : &result.error());
        DispatchQueue::runOnMain(0, [self, handler, result = std::move(result)] { handler(self.data(), result); });
    });
}

Log::Submission fingerprint(const char *operation)
{
    return Log::Submission{QStringLiteral("app"), QStringLiteral("profile"), QString::fromUtf8(operation)};
}

template<typename T>
T orDefault(T given, T fallback)
{
    // An empty std::function tests false, so a member that was not given falls back to the
    // standard one.
    return given ? std::move(given) : std::move(fallback);
}

} // namespace ProfileModelFile

using namespace ProfileModelFile;

// `identify` has no default here: while it is empty, identifyUserForAnalytics uses the model's own
// m_identification instead.
Model::Environment Model::Environment::standard()
{
    return {
            .credentials = [] { return SessionManager::shared().credentials(); },
            .saveCredentials = [](const UserCredentials &credentials) {
                SessionManager::shared().saveCredentials(credentials);
            },
            .logout = [] { SessionManager::shared().logout(); },
            // The address comes from the backend's redirect: only a web page goes to the browser.
            .openInBrowser = [](const QUrl &url) { return Workspace::shared().openOutsideLink(url); },
            .isProductionServer = [] { return NetworkMonitor::shared().serverMode() == ServerMode::prod; },
            .bannerBackground = [] { return paletteColor(ColorToken::bg); },
            .identify = {},
    };
}

// A missing toast presenter is replaced by a null one, so the failure paths call m_toasts without
// testing it.
Model::Model(Options options, QObject *parent)
    : QObject(parent)
    , m_api(options.api)
    , m_toasts(options.toasts ? std::move(options.toasts) : std::make_shared<Recordings::NullToastPresenter>())
    , m_user(std::move(options.user))
{
    // The environment is filled member by member: options that set only openInBrowser keep the
    // standard credentials, logout and the rest. The chosen functions are moved out of both
    // sources, so neither may be used after this.
    Environment standard = Environment::standard();
    Environment &given = options.environment;
    m_environment = {
            .credentials = orDefault(std::move(given.credentials), std::move(standard.credentials)),
            .saveCredentials = orDefault(std::move(given.saveCredentials), std::move(standard.saveCredentials)),
            .logout = orDefault(std::move(given.logout), std::move(standard.logout)),
            .openInBrowser = orDefault(std::move(given.openInBrowser), std::move(standard.openInBrowser)),
            .isProductionServer = orDefault(std::move(given.isProductionServer), std::move(standard.isProductionServer)),
            .bannerBackground = orDefault(std::move(given.bannerBackground), std::move(standard.bannerBackground)),
            .identify = std::move(given.identify),
    };

    // A list carried by the record counts as loaded even when it is empty, and no signal is sent,
    // as nothing can be connected to the model yet. Without a list the request waits for a later
    // turn, and the guard covers a model destroyed before that turn comes.
    if (m_user.settings.connectors) {
        m_connectors = *m_user.settings.connectors;
        m_connectorsLoaded = true;
    } else {
        QPointer<Model> self(this);
        DispatchQueue::runOnMain(0, [self] {
            if (self)
                self->requestConnectors();
        });
    }
}

Model::~Model()
{
    // A connect still waiting hears, in a later turn, that it will not complete.
    endIntegrationObservation(std::nullopt);
    // The wait was ended above without an outcome, which leaves the completion in place to be
    // taken here. Passing false there would have run the caller's code inside the destructor.
    if (std::function<void(bool)> completion = std::exchange(m_pendingConnectCompletion, {}))
        DispatchQueue::runOnMain(0, [completion] { completion(false); });
    Log::debug("Profile.Model DEINIT");
}

// The last error stays until another replaces it; a later success does not clear it.
void Model::setError(const CommonError &error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

void Model::fetchUserProfile(bool silent, bool withConnectors, UserCompletion completion)
{
    if (!m_api)
        return;
    Log::debug("Loading user profile");
    // A read takes a number without raising the floor. With reads 1 and 2 under way, answers
    // arriving as 1, 2 are both applied; if 2 comes first the floor becomes 2 and answer 1 is
    // refused.
    const quint64 asked = m_accountOrder.ask(false);
    runOnMainTracked(m_api->fetchUserProfile(), ApiMethod::get_account, this,
                     [silent, withConnectors, asked, completion = std::move(completion)](
                             Model *self, const Result<Authorized::MurvaneUser> &result) {
                         if (!self)
                             return;
                         // Only a successful answer is put to the order, so a failed one never
                         // blocks an earlier request that still succeeds. A refused answer changes
                         // nothing in the model, but its caller still gets the result and can go
                         // on.
                         if (result && !self->m_accountOrder.take(asked)) {
                             Log::debug("Skipped a user profile asked before a later answer or change");
                             if (completion)
                                 completion(result);
                             return;
                         }
                         if (result) {
                             const Authorized::MurvaneUser &user = *result;
                             Log::debug(Log::message("Loaded user profile ", user.id));
                             self->applyUser(user);
                             if (withConnectors && !user.settings.connectors)
                                 self->requestConnectors();
                             // The delayed call reads m_user when it runs, so if another record is
                             // applied within the half second, that newer one is identified.
                             QPointer<Model> weak(self);
                             DispatchQueue::runOnMain(identifyDelay, [weak] {
                                 if (weak)
                                     weak->identifyUserForAnalytics();
                             });
                             if (completion)
                                 completion(result);
                             return;
                         }
                         const CommonError &error = result.error();
                         self->setError(error);
                         // Away from the production backend failures stay quiet; the caller still
                         // hears of it, so a connect or a settings page waiting for it goes on.
                         if (self->m_environment.isProductionServer()) {
                             // A cancelled fetch is neither logged as an error nor shown as a
                             // toast, though setError has already recorded it and announced it to
                             // listeners.
                             if (isCancellation(error)) {
                                 Log::debug("Profile fetch cancelled — not surfaced to user");
                             } else {
                                 Log::error(Library::wrappedError("Error fetching user", error), fingerprint("get"));
                                 if (!silent)
                                     self->m_toasts->presentFailureToast(
                                             error, localized("profile.error.load_failed"), std::nullopt);
                             }
                         }
                         if (completion)
                             completion(result);
                     });
}

// The user is replaced before the credentials are stored, because storing reads m_user. A record
// without connectors leaves m_connectors as it was, while the list inside m_user is gone until the
// next connectors answer fills it again.
void Model::applyUser(const Authorized::MurvaneUser &user)
{
    updateServerBanner(user.announcement);
    m_user = user;
    Q_EMIT userChanged();
    if (user.settings.connectors)
        setConnectors(*user.settings.connectors);
    storeUserInCredentials();
}

void Model::storeUserInCredentials()
{
    // The credentials are read afresh and only their user is replaced, so the other parts keep
    // their currently stored values. With none stored, nothing is written, and an answer arriving
    // late does not create credentials.
    std::optional<UserCredentials> credentials = m_environment.credentials();
    if (!credentials)
        return;
    credentials->user = m_user;
    m_environment.saveCredentials(*credentials);
}

void Model::updateServerBanner(const std::optional<Authorized::MurvaneUser::Announcement> &announcement)
{
    const std::optional<BannerModel> banner
            = Profile::serverBanner(announcement, m_serverBanner, m_environment.bannerBackground());
    // serverBanner may build a new banner equal to the one shown; comparing by value spares
    // listeners a change signal that changes nothing.
    if (banner == m_serverBanner)
        return;
    m_serverBanner = banner;
    Q_EMIT serverBannerChanged();
}

void Model::discardBanner(const BannerModel &shown)
{
    // A copy: the banner passed is often the one about to be reset.
    const BannerModel banner = shown;
    // The banner disappears at once, before the backend answers. With m_serverBanner empty, the
    // next announcement has no shown banner to match and is judged as a new one.
    m_serverBanner.reset();
    Q_EMIT serverBannerChanged();
    // With an id the backend is told of the dismissal, and its answer passes through applyUser,
    // which sets the banner from the record returned. The request also counts as a change, so a
    // profile fetch already under way cannot bring the banner back. Without an id there is nothing
    // to report, and the profile is only fetched again.
    if (banner.id) {
        Authorized::UpdateProfileRequest request;
        request.discardBanner = *banner.id;
        // A completion of its own, so a failure shows no toast.
        updateUserReturningResult(request, [](const Result<Authorized::MurvaneUser> &) {});
        return;
    }
    fetchUserProfile(false, true);
}

void Model::identifyUserForAnalytics()
{
    if (m_environment.identify) {
        m_environment.identify(m_user);
        return;
    }
    m_identification.identify(m_user);
}

void Model::updateUserReturningResult(const Authorized::UpdateProfileRequest &request, UserCompletion completion)
{
    if (!m_api)
        return;
    const QString fields = request.listUpdatedFields();
    // A change raises the floor when it is asked, not when it is answered. If a fetch took number
    // 1 and this update takes 2, the fetch's answer is refused from now on, even when it arrives
    // before the update's, since it may describe the account before the change.
    const quint64 asked = m_accountOrder.ask(true);
    runOnMainTracked(m_api->updateUserProfile(request), ApiMethod::update_account, this,
                     [fields, asked, completion = std::move(completion)](Model *self,
                                                                          const Result<Authorized::MurvaneUser> &result) {
                         if (!self)
                             return;
                         if (result && !self->m_accountOrder.take(asked)) {
                             if (completion)
                                 completion(result);
                             return;
                         }
                         if (result) {
                             Log::debug(Log::message("User has been updated with the changes: ", fields));
                             self->applyUser(*result);
                             if (completion)
                                 completion(result);
                             return;
                         }
                         const CommonError &error = result.error();
                         self->setError(error);
                         // Passing a completion makes the caller responsible for showing the
                         // failure; an empty one gets the toast. Unlike a failed fetch, this toast
                         // appears on every backend, and only the log depends on production.
                         if (!completion)
                             self->m_toasts->presentFailureToast(error, localized("toast.settings.save_failed"),
                                                                 std::nullopt);
                         if (self->m_environment.isProductionServer())
                             Log::error(Library::wrappedError("Error updating user", error), fingerprint("update"));
                         if (completion)
                             completion(result);
                     });
}

void Model::setCalendar(const QString &calendarId, bool enabled, UserCompletion completion)
{
    // Just one of the two calendar fields is set, so the request never asks to enable and disable
    // at once.
    Authorized::UpdateProfileRequest request;
    if (enabled)
        request.enableCalendarId = calendarId;
    else
        request.disableCalendarId = calendarId;
    updateUserReturningResult(request, std::move(completion));
}

// The request takes no number from m_accountOrder, because its answer carries no user record that
// could replace a newer one.
void Model::deleteUser()
{
    if (!m_api)
        return;
    // The toast and the log of a failure do not need the model: they outlive it.
    std::shared_ptr<Recordings::ToastPresenter> toasts = m_toasts;
    const std::function<bool()> isProduction = m_environment.isProductionServer;
    runOnMainTracked(m_api->deleteUser(), ApiMethod::delete_account, this,
                     [toasts, isProduction](Model *self, const Result<bool> &result) {
                         if (result) {
                             if (self)
                                 self->m_environment.logout();
                             return;
                         }
                         const CommonError &error = result.error();
                         if (self)
                             self->setError(error);
                         toasts->presentFailureToast(error, localized("toast.account.delete_failed"), std::nullopt);
                         if (isProduction())
                             Log::error(Library::wrappedError("Error deleting user", error), fingerprint("delete"));
                     });
}

// --- Connectors and the connect flow -------------------------------------------------------------

bool Model::isConnected(Authorized::IntegrationProvider service) const
{
    // The answer is judged by m_connectors, not by the list in m_user, so it holds even after a
    // record came without connectors.
    return Authorized::ConnectorRow::isConnected(service, m_connectors);
}

bool Model::hasConnectedIntegrations() const
{
    const QList<Authorized::IntegrationProvider> services = Authorized::ConnectorRow::exportServices();
    return std::any_of(services.begin(), services.end(),
                       [this](Authorized::IntegrationProvider service) { return isConnected(service); });
}

void Model::setConnectors(const QList<Authorized::Connector> &connectors)
{
    // The list and the loaded flag are each stored before their signal, so a listener that reads
    // back sees the new value. The flag never returns to false, and connectorsLoadedChanged is
    // therefore sent at most once.
    m_connectors = connectors;
    Q_EMIT connectorsChanged();
    if (!m_connectorsLoaded) {
        m_connectorsLoaded = true;
        Q_EMIT connectorsLoadedChanged();
    }
}

// No completion and no profile refresh go with this request. A failure leaves m_connectorsLoaded
// false, so refreshConnectors can ask again later.
void Model::requestConnectors()
{
    if (!m_api)
        return;
    QPointer<Model> self(this);
    const quint64 asked = m_connectorsOrder.ask(false);
    executeAsync(m_api->fetchConnectors(), [self, asked](Result<Authorized::ConnectorsResponse> result) {
        if (self)
            self->applyConnectorsAnswer(asked, result, false, {});
    });
}

void Model::refreshConnectors()
{
    // The test is for a list that has arrived, not for a request under way. Two requests may
    // therefore overlap, and m_connectorsOrder decides which answers are applied.
    if (m_connectorsLoaded)
        return;
    requestConnectors();
}

void Model::handleConnectorsResponse(const Result<Authorized::ConnectorsResponse> &result, bool refreshProfile,
                                     ConnectorsCompletion completion)
{
    // An answer to a request made elsewhere is the newest there is.
    applyConnectorsAnswer(m_connectorsOrder.ask(true), result, refreshProfile, std::move(completion));
}

void Model::applyConnectorsAnswer(quint64 asked, const Result<Authorized::ConnectorsResponse> &result,
                                  bool refreshProfile, ConnectorsCompletion completion)
{
    QPointer<Model> self(this);
    DispatchQueue::runOnMain(0, [self, asked, result, refreshProfile, completion = std::move(completion)] {
        // The order of the tests matters: take moves the floor, so it must run only for a success
        // and while the model lives. An answer refused here still reaches the completion below,
        // but changes no state and starts no profile fetch.
        if (self && result && self->m_connectorsOrder.take(asked)) {
            self->setConnectors(result->connectors);
            // The list is kept twice, in m_connectors and in the user record. The record is
            // updated too so that the credentials stored next carry the same list.
            self->m_user.settings.connectors = result->connectors;
            Q_EMIT self->userChanged();
            self->storeUserInCredentials();
            // The fetch is silent, so its failure shows no toast, and it does not ask for
            // connectors, since the list has just been set.
            if (refreshProfile)
                self->fetchUserProfile(true, false);
        }
        // The settings page that asked hears the answer even when the model has gone.
        if (completion)
            completion(result);
    });
}

void Model::connectIntegration(Authorized::IntegrationProvider service, const std::optional<QString> &loginHint,
                               std::function<void(bool)> completion)
{
    const QString name = rawValue(service);
    const std::optional<QUrl> address = Authorized::integrationConnectURL(service, loginHint);
    // Without a client or an address the completion runs with false before this method returns;
    // the later outcomes come in a turn of the main thread.
    if (!m_api || !address) {
        Log::error(Log::message("Failed to resolve integration connect URL for ", name, ": the address cannot be built"));
        if (completion)
            completion(false);
        return;
    }
    QPointer<Model> self(this);
    const std::function<bool(const QUrl &)> openInBrowser = m_environment.openInBrowser;
    m_api->resolveRedirect(*address, [self, name, openInBrowser,
                                      completion = std::move(completion)](Authorized::RedirectResult result) {
        DispatchQueue::runOnMain(0, [self, name, openInBrowser, completion, result = std::move(result)] {
            // A failed redirect returns before observeIntegrationCompletion is reached, so an
            // earlier connect that is still waiting keeps its wait.
            if (!result) {
                Log::error(Log::message("Failed to resolve integration connect URL for ", name, ": ",
                                        result.error().localizedDescription()));
                if (completion)
                    completion(false);
                return;
            }
            // The wait is set up before the browser opens; the other way round, an answer could
            // arrive with no observer to hear it.
            if (self)
                self->observeIntegrationCompletion(completion);
            // The answer comes back as our own link, which is taken only while this connection waits.
            PendingIntegrationConnection::shared().begin(name);
            openInBrowser(*result);
        });
    });
}

void Model::observeIntegrationCompletion(std::function<void(bool)> completion)
{
    // A newer connect replaces the wait; the one it replaces hears that it did not complete.
    endIntegrationObservation(false);
    // The observer and the time-out compete to end the wait. Both take the completion out of
    // m_pendingConnectCompletion, so whichever comes first answers the connect and the other finds
    // nothing to call.
    QPointer<Model> self(this);
    m_pendingConnectCompletion = std::move(completion);
    m_integrationObserver = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("integrationCompleted"), nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                // The completion is taken out before the wait ends and travels with the profile
                // fetch, so a newer connect begun meanwhile cannot answer it with false. The
                // fetch's own result is ignored: true tells that the connection was answered, not
                // that the profile loaded.
                std::function<void(bool)> connectCompletion = std::exchange(self->m_pendingConnectCompletion, {});
                self->endIntegrationObservation(std::nullopt);
                self->fetchUserProfile(false, true, [connectCompletion](const Result<Authorized::MurvaneUser> &) {
                    DispatchQueue::runOnMain(0, [connectCompletion] {
                        if (connectCompletion)
                            connectCompletion(true);
                    });
                });
            });
    // Each wait has its own time-out, so a later connect is never cut short by an earlier one's.
    m_connectTimeout = Scheduler::shared().schedule(
            connectTimeout,
            [self] {
                if (!self)
                    return;
                // This work is already running, so its id is dropped first; otherwise ending the
                // wait would try to cancel it.
                self->m_connectTimeout.reset();
                self->endIntegrationObservation(false);
            },
            this);
}

void Model::endIntegrationObservation(std::optional<bool> outcome)
{
    if (m_connectTimeout) {
        Scheduler::shared().cancel(*m_connectTimeout);
        m_connectTimeout.reset();
    }
    m_integrationObserver.reset();
    // Without an outcome the completion stays where it is, for a caller that has taken it already
    // or will take it next, as the destructor does.
    if (!outcome)
        return;
    // The member is emptied before the call. A completion that starts another connect can then
    // store its own without having it wiped, and none is called twice.
    if (std::function<void(bool)> completion = std::exchange(m_pendingConnectCompletion, {}))
        completion(*outcome);
}

void Model::fetchSlackChannels(std::function<void(const Result<Authorized::SlackChannelsResponse> &)> completion)
{
    if (!m_api)
        return;
    // The answer touches no state of the model, so no pointer to it is held and the completion
    // runs even when the model has gone.
    executeAsync(m_api->slackChannels(), [completion = std::move(completion)](Result<Authorized::SlackChannelsResponse> result) {
        DispatchQueue::runOnMain(0, [completion, result = std::move(result)] {
            if (completion)
                completion(result);
        });
    });
}

// `refreshProfile` has two uses: it marks the request as a change for the answer order, and it
// asks for a profile fetch once the answer is applied. A new request that changes connectors must
// pass true, or a list read before the change could overwrite its result.
void Model::sendConnectorsRequest(Authorized::ApiRequest<Authorized::ConnectorsResponse> request, bool refreshProfile,
                                  ConnectorsCompletion completion)
{
    if (!m_api)
        return;
    QPointer<Model> self(this);
    // A request that changes a connector answers with the list after the change; a reload only reads.
    const quint64 asked = m_connectorsOrder.ask(refreshProfile);
    executeAsync(std::move(request), [self, asked, refreshProfile, completion = std::move(completion)](
                                             Result<Authorized::ConnectorsResponse> result) {
        // applyConnectorsAnswer makes its own hop to the main thread, so only the branch without a
        // model has to make one here.
        if (self)
            self->applyConnectorsAnswer(asked, result, refreshProfile, completion);
        else if (completion)
            DispatchQueue::runOnMain(0, [completion, result] { completion(result); });
    });
}

void Model::updateConnector(const QString &connectorId, const Authorized::UpdateConnectorRequest &request,
                            ConnectorsCompletion completion)
{
    // The client is tested here as well as in sendConnectorsRequest, because building the request
    // already calls through it.
    if (m_api)
        sendConnectorsRequest(m_api->updateConnector(connectorId, request), true, std::move(completion));
}

void Model::refreshConnector(const QString &connectorId, ConnectorsCompletion completion)
{
    if (m_api)
        sendConnectorsRequest(m_api->refreshConnector(connectorId), true, std::move(completion));
}

void Model::removeConnectorFeature(const QString &connectorId, std::optional<Authorized::IntegrationProvider> feature,
                                   ConnectorsCompletion completion)
{
    if (m_api)
        sendConnectorsRequest(m_api->removeConnectorFeature(connectorId, feature), true, std::move(completion));
}

void Model::reloadConnectors(ConnectorsCompletion completion)
{
    // Passing false makes this a plain read: requests under way keep their claim until a later
    // answer is applied. If an update took number 4 and this reload 5, an update answered first is
    // applied and then the reload; a reload answered first sets the floor to 5 and the update's
    // list is refused.
    if (m_api)
        sendConnectorsRequest(m_api->fetchConnectors(), false, std::move(completion));
}

} // namespace murvane::Profile
