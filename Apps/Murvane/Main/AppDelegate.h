// The main application's delegate: the launch sequence, deep links, activation and quitting.
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/DeepLinkRoutes.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <optional>

namespace murvane {

class AppUpdater;

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    // The updater the launch starts (the shared one unless set before the launch).
    AppUpdater *updater = nullptr;

    bool didFinishLaunching() const { return m_didFinishLaunching; }
    const std::optional<QUrl> &pendingOpenURL() const { return m_pendingOpenURL; }
    void setPendingOpenURL(const std::optional<QUrl> &url) { m_pendingOpenURL = url; }

    // The launch routine; returns after scheduling its later work.
    void launch();
    void drainPendingLaunchDeeplink(const QUrl &url, int attempt);

    // Links from the desktop (the scheme handler) and from the helper (its verified call).
    enum class LinkOrigin { desktop, helper };
    void openURLs(const QList<QUrl> &urls, LinkOrigin origin = LinkOrigin::desktop);
    // Routes that act (recording, sign-out, quit) are taken only from the helper; "auth" only while
    // nobody is signed in.
    static bool isAllowed(AppURLs::DeeplinkRoute route, LinkOrigin origin, bool signedIn);
    void handleDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop);
    bool handleActionDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop);

    // The "auth" link of the web sign-in.
    void handleMagicLink(const AppURLs::Deeplink &link);
    void finishMagicLinkSignIn(const Result<UserCredentials> &result, SignInMethod method);

    // Before the process ends (a confirmed quit or the system's SIGTERM).
    // -- The recordings model's flush joins here: stop a running recording, then wait for each
    // -- session's uploads for at most 4.5 s and report the ones left behind.
    void applicationWillTerminate();

    void handleDidBecomeActive();
    void handleWillResignActive();
    // A second start without a link: bring the application forward.
    bool applicationShouldHandleReopen();

Q_SIGNALS:
    void didFinishLaunchingChanged();

private:
    bool m_didFinishLaunching = false;
    std::optional<QUrl> m_pendingOpenURL;
    LinkOrigin m_pendingOrigin = LinkOrigin::desktop;
    std::optional<QDateTime> m_lastAppOpenedTrackingEventDate;
    QList<AnyCancellable> m_cancellables;
    QList<AnyCancellable> m_subscriptions;
};

} // namespace murvane
