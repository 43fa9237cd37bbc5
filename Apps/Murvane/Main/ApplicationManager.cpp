// The application-wide object.
#include "Murvane/Main/ApplicationManager.h"

#include "Murvane/Main/GlobalViewModel.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QApplication>
#include <QWidget>

namespace murvane {

namespace {
ApplicationManager *g_sharedApplicationManager = nullptr;
} // namespace

ApplicationManager::ApplicationManager(QObject *parent) : QObject(parent) {}

ApplicationManager::~ApplicationManager()
{
    if (g_sharedApplicationManager == this)
        g_sharedApplicationManager = nullptr;
}

ApplicationManager &ApplicationManager::shared()
{
    if (!g_sharedApplicationManager)
        g_sharedApplicationManager = new ApplicationManager();
    return *g_sharedApplicationManager;
}

void ApplicationManager::setShared(ApplicationManager *manager)
{
    g_sharedApplicationManager = manager;
}

QDateTime ApplicationManager::launchDate()
{
    static const QDateTime date = Clock::shared().now();
    return date;
}

void ApplicationManager::setIsMainWindowVisible(bool visible)
{
    if (m_isMainWindowVisible == visible)
        return;
    m_isMainWindowVisible = visible;
    Q_EMIT isMainWindowVisibleChanged();
}

void ApplicationManager::setIsMainViewTinted(bool tinted)
{
    if (m_isMainViewTinted == tinted)
        return;
    m_isMainViewTinted = tinted;
    Q_EMIT isMainViewTintedChanged();
}

void ApplicationManager::setIsLaptopUnlocked(bool unlocked)
{
    if (m_isLaptopUnlocked == unlocked)
        return;
    m_isLaptopUnlocked = unlocked;
    Q_EMIT isLaptopUnlockedChanged();
}

void ApplicationManager::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

QWidget *ApplicationManager::findMainWindow() const
{
    if (m_mainWindow)
        return m_mainWindow.data();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isWindow() && window->frameGeometry().height() >= 680)
            return window;
    }
    for (QWidget *window : windows) {
        if (window->isWindow() && window->isVisible())
            return window;
    }
    return nullptr;
}

void ApplicationManager::showMainWindow()
{
    if (QWidget *window = findMainWindow()) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void ApplicationManager::hideMainWindow()
{
    QWidget *window = findMainWindow();
    if (!window || window->isFullScreen())
        return;
    window->hide();
}

void ApplicationManager::openSettings(const std::optional<QString> &) {}
void ApplicationManager::signOut() {}
void ApplicationManager::observeSystemEvents() {}
void ApplicationManager::handleLowDiskNotice(const QVariantMap &) {}

ApplicationManager::PromptBlocker ApplicationManager::promptBlocker(quint8) const
{
    return PromptBlocker::none;
}

void ApplicationManager::handleSystemWillSleep() {}
void ApplicationManager::handleSystemDidWake() {}
void ApplicationManager::stopRecordingBeforeSleep() {}
void ApplicationManager::stopRecordingBeforeQuit() {}
bool ApplicationManager::confirmQuit() { return true; }
void ApplicationManager::quitApp() {}
void ApplicationManager::quitCompletely() {}
void ApplicationManager::restartApp() {}

Toast ApplicationManager::showToast(Toast::Style style, const QString &title, const std::optional<QString> &message,
                                    QWidget *window)
{
    Toast toast;
    toast.style = style;
    toast.title = title;
    toast.message = message;
    presentToast(toast, window);
    return toast;
}

Toast ApplicationManager::presentFailureToast(const CommonError &, const QString &title, FailureToastOptions options)
{
    Toast toast;
    toast.style = Toast::Style::failure;
    toast.title = title;
    toast.message = options.customMessage;
    presentToast(toast, options.inWindow);
    return toast;
}

void ApplicationManager::presentToast(const Toast &toast, QWidget *window)
{
    if (!window)
        window = findMainWindow();
    if (window)
        toast.show(window);
}

} // namespace murvane
