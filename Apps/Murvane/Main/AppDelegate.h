// The main application's delegate: the launch sequence, deep links, activation and quitting.
#pragma once

#include "MurvaneCore/AnyCancellable.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <optional>

namespace murvane {

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    bool didFinishLaunching() const { return m_didFinishLaunching; }
    const std::optional<QUrl> &pendingOpenURL() const { return m_pendingOpenURL; }
    void setPendingOpenURL(const std::optional<QUrl> &url) { m_pendingOpenURL = url; }

    // The launch routine; returns after scheduling its later work.
    void launch();
    void drainPendingLaunchDeeplink(const QUrl &url, int attempt);

    // Links from the desktop (the scheme handler) and from the helper (its verified call).
    enum class LinkOrigin { desktop, helper };
    void openURLs(const QList<QUrl> &urls, LinkOrigin origin = LinkOrigin::desktop);
    void handleDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop);
    bool handleActionDeeplink(const QUrl &url, LinkOrigin origin = LinkOrigin::desktop);

    void handleDidBecomeActive();
    void handleWillResignActive();
    // A second start without a link: bring the application forward.
    bool applicationShouldHandleReopen();

Q_SIGNALS:
    void didFinishLaunchingChanged();

private:
    bool m_didFinishLaunching = false;
    std::optional<QUrl> m_pendingOpenURL;
    std::optional<QDateTime> m_lastAppOpenedTrackingEventDate;
    QList<AnyCancellable> m_cancellables;
    QList<AnyCancellable> m_subscriptions;
};

} // namespace murvane
