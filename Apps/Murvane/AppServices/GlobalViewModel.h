// The application's root state: signed in or not, the signed-in object graph, the router of the
// main window, and the flags many screens read. Main thread only.
#pragma once

#include "Murvane/AppServices/OnboardingViewModel.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneDefaults/UserDefaults.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QObject>

#include <memory>
#include <vector>

namespace murvane {

class AnalyticsIdentification;
class AuthorizedViewModel;
class ImportViewModel;
class PermissionState;
class Router;

class GlobalViewModel : public QObject, public SessionManagerDelegate
{
    Q_OBJECT
public:
    // "onboardng": the spelling other screens use.
    enum class State { mainView, onboardng };
    Q_ENUM(State)

    // Makes itself the session's delegate and restores the stored session (at the program's start
    // once the keyring's read, begun earlier, answers: see SessionManager). `onboarding` makes the
    // onboarding flow's model; without it no flow exists and a signed-in user sees the main window.
    explicit GlobalViewModel(SessionManager &session, QObject *parent = nullptr);
    GlobalViewModel(SessionManager &session, OnboardingModelFactory onboarding, QObject *parent = nullptr);
    ~GlobalViewModel() override;

    // The application's instance (made by the launch); tests put their own in its place.
    static GlobalViewModel &shared();
    static bool hasShared();
    static void setShared(GlobalViewModel *model);

    State state() const { return m_state; }
    void setState(State state);
    // True from the start while the stored session is still being read (the window shows neither
    // the sign-in screen nor the signed-in one yet); false once the restore ran, someone signed in
    // or out, or the start stopped waiting.
    bool isWaitingForStoredSession() const { return m_isWaitingForStoredSession; }
    // A keyring that answers late: the window stops waiting (the sign-in screen shows); the restore
    // still follows the answer.
    void stopWaitingForStoredSession();
    // Null while signed out.
    AuthorizedViewModel *authorizedViewModel() const { return m_authorizedViewModel.get(); }
    // The onboarding flow's model while it runs; null otherwise.
    OnboardingViewModel *onboardingModel() const { return m_onboardingModel.get(); }
    Router &router() const { return *m_router; }
    // The application's permission states the banners and the permission centre observe.
    PermissionState &microphonePermission() const { return *m_microphonePermission; }
    PermissionState &calendarPermission() const { return *m_calendarPermission; }
    PermissionState &notificationsPermission() const { return *m_notificationsPermission; }
    // How long a signed-out graph is kept before it is released, in seconds.
    static constexpr double retiredGraphLifetime = 2.0;
    // The two delays after a sign-in before the user is identified to the error reports and the
    // analytics, in seconds.
    static constexpr double identificationDelay = 0.5;
    // The user's calendar list is loaded this long after a sign-in.
    static constexpr double calendarListDelay = 1.5;
    bool isRecordingInProgress() const { return m_isRecordingInProgress; }
    void setIsRecordingInProgress(bool inProgress);
    bool showSignOutConfirm() const { return m_showSignOutConfirm; }
    void setShowSignOutConfirm(bool show);
    bool isAuthorized() const;
    // The session's last error, as the session manager has it.
    const std::optional<CommonError> &error() const { return m_session.error(); }
    // The audio-file import that runs in the background, if any.
    const std::shared_ptr<ImportViewModel> &backgroundImport() const { return m_backgroundImport; }
    void setBackgroundImport(std::shared_ptr<ImportViewModel> flow);
    // The background import the main window is asked to bring back into the import window.
    const std::shared_ptr<ImportViewModel> &importToExpand() const { return m_importToExpand; }
    void setImportToExpand(std::shared_ptr<ImportViewModel> flow);
    // True exactly while an import window or drop sheet is on screen.
    bool importUIActive() const { return m_importUIActive; }
    void setImportUIActive(bool active) { m_importUIActive = active; }

    // True when someone is signed in and the profile's role is one of these.
    bool currentUserRole(std::initializer_list<Authorized::MurvaneProfile::Role> roles) const;

    void sessionDidAuthorize(const UserCredentials &credentials, const std::shared_ptr<Authorized::Client> &api) override;
    void sessionDidRefreshToken(const UserCredentials &credentials,
                                const std::shared_ptr<Authorized::Client> &api) override;
    void sessionDidLogout() override;
    // The device finished onboarding ("onboardingCompleted_v3" in realm "onboarding").
    static UserDefaultsValue<bool> &onboardingCompleted();
    // Posted by the onboarding flow when the user finishes it.
    static inline const QString onboardingDidCompleteNotification = QStringLiteral("onboarding_didCompleteOnboarding");
    // Back to the main window, the flow's model released; the AI consent follows while the build
    // is in review.
    void onboardingDidComplete();

    // The backend's message without its first markdown web link (and a stop or comma before it).
    static QString cleanedServerMessage(const QString &message);
    void sessionDidReceiveServerError(const QString &title, const QString &message) override;

Q_SIGNALS:
    void stateChanged();
    void authorizedViewModelChanged();
    void isRecordingInProgressChanged();
    void showSignOutConfirmChanged();
    void isAuthorizedChanged();
    void errorChanged();
    // The signed-out graph was released.
    void retiredViewModelReleased();
    void backgroundImportChanged();
    void importToExpandChanged();
    void isWaitingForStoredSessionChanged();

private:
    void identifySignedInUser();
    void endRetiredGraph();
    void releaseRetiredGraph();
    void abandonImportsForSignOut();

    SessionManager &m_session;
    State m_state = State::mainView;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<AuthorizedViewModel> m_authorizedViewModel;
    std::unique_ptr<AuthorizedViewModel> m_retiredViewModel;
    OnboardingModelFactory m_onboardingFactory;
    std::unique_ptr<OnboardingViewModel> m_onboardingModel;
    quint64 m_retiredGeneration = 0;
    PermissionState *m_microphonePermission;
    PermissionState *m_calendarPermission;
    PermissionState *m_notificationsPermission;
    std::unique_ptr<AnalyticsIdentification> m_identification;
    // Connections that belong to the signed-in user; cut at sign-out.
    std::vector<QMetaObject::Connection> m_authorisedConnections;
    bool m_isWaitingForStoredSession = true;
    bool m_isRecordingInProgress = false;
    bool m_showSignOutConfirm = false;
    std::shared_ptr<ImportViewModel> m_backgroundImport;
    std::shared_ptr<ImportViewModel> m_importToExpand;
    bool m_importUIActive = false;
    NotificationCenter::Observation m_onboardingObservation;
};

} // namespace murvane
