// The signed-in user's account as the application shows it: the user record the backend last
// returned, the last account error, the server banner, and the account's connected integrations
// with the browser-based connect flow. One per signed-in session; main thread only.
#pragma once

#include "Murvane/Library/ProfileBanner.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAnalytics/UserProperties.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneLog/Result.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

struct UserCredentials;

namespace Profile {

class Model : public QObject
{
    Q_OBJECT
public:
    // How long a connect waits for the browser's answer.
    static constexpr double connectTimeout = 300;
    // The delay between a fetched profile and the analytics identification.
    static constexpr double identifyDelay = 0.5;

    // What the model needs of the application around it; each has the application's own default.
    struct Environment
    {
        // The stored credentials of the session, and storing them again.
        std::function<std::optional<UserCredentials>()> credentials;
        std::function<void(const UserCredentials &)> saveCredentials;
        // Signs the user out after the account is deleted.
        std::function<void()> logout;
        // Hands a connect address to the user's browser.
        std::function<bool(const QUrl &)> openInBrowser;
        // Whether failures are logged and reported (the production backend) or kept quiet.
        std::function<bool()> isProductionServer;
        // The window background the banner's colour stops start from.
        std::function<QColor()> bannerBackground;
        // Identifies the user to error reports and analytics.
        std::function<void(const Authorized::MurvaneUser &)> identify;

        static Environment standard();
    };

    struct Options
    {
        Authorized::Client *api = nullptr;
        Authorized::MurvaneUser user;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
        // Empty members take the standard environment's.
        Environment environment;
    };

    explicit Model(Options options, QObject *parent = nullptr);
    ~Model() override;

    const std::optional<CommonError> &error() const { return m_error; }
    const Authorized::MurvaneUser &user() const { return m_user; }
    // The signed-in backend client (its token is the session's current one); null in previews.
    Authorized::Client *api() const { return m_api; }
    // The session's toasts (the settings pages report through them).
    const std::shared_ptr<Recordings::ToastPresenter> &toasts() const { return m_toasts; }
    const std::optional<BannerModel> &serverBanner() const { return m_serverBanner; }
    const QList<Authorized::Connector> &connectors() const { return m_connectors; }
    bool connectorsLoaded() const { return m_connectorsLoaded; }

    using UserCompletion = std::function<void(const Result<Authorized::MurvaneUser> &)>;
    using ConnectorsCompletion = std::function<void(const Result<Authorized::ConnectorsResponse> &)>;

    // `silent`: a failure shows no toast. `withConnectors`: loads the connectors too when the
    // record does not carry them.
    void fetchUserProfile(bool silent, bool withConnectors, UserCompletion completion = {});
    // Only the fields set in the request change; without a completion a failure shows a toast.
    void updateUserReturningResult(const Authorized::UpdateProfileRequest &request, UserCompletion completion = {});
    void setCalendar(const QString &calendarId, bool enabled, UserCompletion completion = {});
    void discardBanner(const BannerModel &banner);
    void deleteUser();
    // Makes the record the model's state: banner, user, carried connectors, stored credentials.
    void applyUser(const Authorized::MurvaneUser &user);
    void updateServerBanner(const std::optional<Authorized::MurvaneUser::Announcement> &announcement);
    void identifyUserForAnalytics();

    // Connectors and the connect flow.
    bool isConnected(Authorized::IntegrationProvider service) const;
    // One of the export services is connected (calendars, local exports and AI keys do not count).
    bool hasConnectedIntegrations() const;
    // Loads the list once per model; later changes arrive through the handler.
    void refreshConnectors();
    // The answer handler of every connectors request of the application.
    void handleConnectorsResponse(const Result<Authorized::ConnectorsResponse> &result, bool refreshProfile,
                                  ConnectorsCompletion completion = {});
    // Asks for the service's connect address, opens it in the browser and completes with true when
    // the connection's answer comes back, false when the address cannot be had or the wait ends.
    void connectIntegration(Authorized::IntegrationProvider service, const std::optional<QString> &loginHint,
                            std::function<void(bool)> completion);
    void observeIntegrationCompletion(std::function<void(bool)> completion);
    void fetchSlackChannels(std::function<void(const Result<Authorized::SlackChannelsResponse> &)> completion);
    // The connector requests of the settings: each answer is the whole list, made the model's
    // (and the profile fetched again quietly) before the completion runs on the main thread.
    void updateConnector(const QString &connectorId, const Authorized::UpdateConnectorRequest &request,
                         ConnectorsCompletion completion);
    void refreshConnector(const QString &connectorId, ConnectorsCompletion completion);
    void removeConnectorFeature(const QString &connectorId, std::optional<Authorized::IntegrationProvider> feature,
                                ConnectorsCompletion completion);
    // Fetches the list again, also when it was loaded before.
    void reloadConnectors(ConnectorsCompletion completion = {});

Q_SIGNALS:
    void errorChanged();
    void userChanged();
    void serverBannerChanged();
    void connectorsChanged();
    void connectorsLoadedChanged();

private:
    void setError(const CommonError &error);
    void setConnectors(const QList<Authorized::Connector> &connectors);
    void storeUserInCredentials();
    void requestConnectors();
    void sendConnectorsRequest(Authorized::ApiRequest<Authorized::ConnectorsResponse> request, bool refreshProfile,
                               ConnectorsCompletion completion);
    void applyConnectorsAnswer(quint64 asked, const Result<Authorized::ConnectorsResponse> &result, bool refreshProfile,
                               ConnectorsCompletion completion);
    // Ends the pending wait; its connect, when it has not answered yet, answers `outcome`.
    void endIntegrationObservation(std::optional<bool> outcome);

    // Answers count in the order they were asked: one asked before the last answer taken, or
    // before a change asked since (a dismissed banner, a connector switched off), would bring
    // back what the later one replaced.
    struct AnswerOrder
    {
        quint64 asked = 0;
        quint64 floor = 0;
        quint64 ask(bool change)
        {
            ++asked;
            if (change)
                floor = asked;
            return asked;
        }
        bool take(quint64 serial)
        {
            if (serial < floor)
                return false;
            floor = serial;
            return true;
        }
    };

    Authorized::Client *m_api = nullptr;
    std::shared_ptr<Recordings::ToastPresenter> m_toasts;
    Environment m_environment;

    std::optional<CommonError> m_error;
    Authorized::MurvaneUser m_user;
    std::optional<BannerModel> m_serverBanner;
    QList<Authorized::Connector> m_connectors;
    bool m_connectorsLoaded = false;
    AnswerOrder m_accountOrder;
    AnswerOrder m_connectorsOrder;
    AnalyticsIdentification m_identification;

    // The pending wait for a connection's answer: its observation, its completion and its time-out.
    std::optional<NotificationCenter::Observation> m_integrationObserver;
    std::function<void(bool)> m_pendingConnectCompletion;
    std::optional<Scheduler::WorkId> m_connectTimeout;
};

} // namespace Profile
} // namespace murvane
