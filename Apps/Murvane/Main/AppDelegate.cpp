// The launch sequence, deep links and activation.
#include "Murvane/Main/AppDelegate.h"

namespace murvane {

namespace {
AppDelegate *g_sharedAppDelegate = nullptr;
} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    g_sharedAppDelegate = this;
}

AppDelegate::~AppDelegate()
{
    if (g_sharedAppDelegate == this)
        g_sharedAppDelegate = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return g_sharedAppDelegate;
}

void AppDelegate::launch()
{
    m_didFinishLaunching = true;
    Q_EMIT didFinishLaunchingChanged();
}

void AppDelegate::drainPendingLaunchDeeplink(const QUrl &url, int)
{
    handleDeeplink(url);
}

void AppDelegate::openURLs(const QList<QUrl> &urls, LinkOrigin origin)
{
    for (const QUrl &url : urls)
        handleDeeplink(url, origin);
}

void AppDelegate::handleDeeplink(const QUrl &url, LinkOrigin origin)
{
    if (!m_didFinishLaunching) {
        m_pendingOpenURL = url;
        return;
    }
    handleActionDeeplink(url, origin);
}

bool AppDelegate::handleActionDeeplink(const QUrl &, LinkOrigin)
{
    return false;
}

void AppDelegate::handleDidBecomeActive() {}
void AppDelegate::handleWillResignActive() {}

bool AppDelegate::applicationShouldHandleReopen()
{
    return true;
}

} // namespace murvane
