// The main window scene.
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/MainWindow/MurvaneApp.h"

#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/HelperCardRoom.h"
#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/Localization/WindowTexts.h"

#include "Murvane/AppServices/AppDelegateInterface.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/MainWindow/MainToolbarItems.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/AppServices/ScreenLookup.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Localization/StatusItemTexts.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QMoveEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <utility>

namespace murvane {

MurvaneApp::MurvaneApp(Options options, QWidget *parent)
    : QMainWindow(parent)
    , m_options(std::move(options))
{
    // Start-up: the stored appearance (nothing written, nothing recorded) and the palettes.
    ThemeManager::applyStoredAppearance();
    // Before the content: the symbol buttons and fields it makes are named by their help.
    NSAccessibility::nameControlsByTheirHelp();
    NSAccessibility::listShownPopups();
    setObjectName(mainWindowId);
    // The window manager shows the title in its own bar; the title stays the product name.
    setWindowTitle(QStringLiteral("Murvane"));
    setUnifiedTitleAndToolBarOnMac(true);
    // Before the content: a change of theme repaints the window before the views restyle.
    m_titlebar.follow(this);
    m_mainView = new MainView({.globalModel = m_options.globalModel,
                               .hasOnboardingModel = m_options.hasOnboardingModel,
                               .logout = [] { ApplicationManager::shared().signOut(); }},
                              this);
    setCentralWidget(m_mainView);
    buildMenus();
    m_frameSave = new QTimer(this);
    m_frameSave->setSingleShot(true);
    m_frameSave->setInterval(400);
    connect(m_frameSave, &QTimer::timeout, this, &MurvaneApp::saveFrame);
    connect(m_mainView, &MainView::screenChanged, this, &MurvaneApp::screenChanged);
    new HelperCardRoom(this, m_mainView);
    screenChanged(m_mainView->screen());
    ApplicationManager::shared().setMainWindow(this);
}

MurvaneApp::~MurvaneApp() = default;

QString MurvaneApp::aboutTitle(const std::optional<QString> &displayName)
{
    const QString name = displayName && !displayName->isEmpty() ? *displayName : QStringLiteral("Murvane AI");
    return WindowTexts::text("menubar.about").arg(name);
}

void MurvaneApp::buildMenus()
{
    QMenuBar *bar = menuBar();
    const QString appName = Bundle::main().displayName().value_or(QStringLiteral("Murvane AI"));
    QMenu *app = bar->addMenu(WindowTexts::actionText(appName));
    m_aboutAction = app->addAction(WindowTexts::actionText(aboutTitle(Bundle::main().displayName())));
    connect(m_aboutAction, &QAction::triggered, this, [] { (void)Workspace::shared().openUrl(AppURLs::website()); });
    app->addSeparator();
    m_settingsAction = app->addAction(WindowTexts::actionText(WindowTexts::text("Settings…")));
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_settingsAction, &QAction::triggered, this, [this] {
        if (m_options.globalModel)
            m_options.globalModel->router().presentSheet(SheetDestination::settings(QStringLiteral("account")));
    });

    app->addSeparator();
    // Quit as Linux programs have it: the application menu's last item and Ctrl+Q anywhere in the
    // application. It follows the stored quit behaviour (ask, keep the helper, quit both).
    m_quitAction = app->addAction(WindowTexts::actionText(statusText(QStringLiteral("menubar.quit"))));
    m_quitAction->setObjectName(QStringLiteral("quitAction"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);
    m_quitAction->setMenuRole(QAction::QuitRole);
    connect(m_quitAction, &QAction::triggered, this, [] {
        if (AppDelegateInterface *delegate = AppDelegateInterface::shared())
            delegate->requestQuit();
        else
            ApplicationManager::shared().quitApp();
    });

    QMenu *windowMenu = bar->addMenu(WindowTexts::actionText(QStringLiteral("Window")));
    m_openMainWindowAction
            = windowMenu->addAction(WindowTexts::actionText(WindowTexts::text("menubar.open_main_window")));
    connect(m_openMainWindowAction, &QAction::triggered, this, &MurvaneApp::openMainWindow);

    QMenu *help = bar->addMenu(WindowTexts::actionText(QStringLiteral("Help")));
    for (const char *key : {"menubar.support", "menubar.join_community"}) {
        QAction *action = help->addAction(WindowTexts::actionText(WindowTexts::text(key)));
        connect(action, &QAction::triggered, this, [] { (void)Workspace::shared().openUrl(AppURLs::communityURL()); });
        m_helpActions.append(action);
    }
}

bool MurvaneApp::isFullScreenAllowed() const
{
    return m_mainView->screen() == MainView::Screen::signedIn;
}

void MurvaneApp::screenChanged(MainView::Screen shown)
{
    if (m_pendingFixedFit) {
        Scheduler::shared().cancel(m_pendingFixedFit);
        m_pendingFixedFit = 0;
    }
    if (shown == MainView::Screen::launching) {
        // Most starts find a stored session: the launch takes the signed-in window's size, so
        // that its screen follows without the window changing size (fitted again once framed).
        m_frameFitted = false;
        fitSignedInSize();
        restoreFrame();
        return;
    }
    if (shown == MainView::Screen::signedIn) {
        // Signed in from the keyring at start the window is not framed yet: fitted again once it is.
        m_frameFitted = false;
        fitSignedInSize();
        restoreFrame();
        if (!m_toolbar) {
            m_toolbar = new AuthorizedToolbar(m_mainView->authorizedView()->state(), this);
            addToolBar(Qt::TopToolBarArea, m_toolbar);
            m_toolbar->setLeadingGroup(new MainToolbarView(NetworkMonitor::shared().serverMode()));
            // A meeting reminder resting in the screen's top-right corner, and the island's cards
            // hanging from the screen's top edge, leave the window's toolbar free.
            Copilot::ReminderPanel::keepClearOf(m_toolbar);
            GlobalViewModel *model = m_options.globalModel;
            if (model) {
                m_toolbar->recordButton()->setRecording(model->isRecordingInProgress());
                connect(model, &GlobalViewModel::isRecordingInProgressChanged, m_toolbar,
                        [this, model] { m_toolbar->recordButton()->setRecording(model->isRecordingInProgress()); });
                m_toolbar->recordButton()->onPress = [model](bool isRecording) {
                    AuthorizedViewModel *graph = model->authorizedViewModel();
                    if (!graph)
                        return;
                    // A short recording asks first, in the copilot.
                    if (isRecording)
                        graph->requestStopActiveRecording(QStringLiteral("main"));
                    else
                        graph->recordingController()->startRecordingMacOS(Authorized::RecordingType::general,
                                                                          {.placement = QStringLiteral("main")});
                };
            }
            // Shown and laid out now, in the turn the signed-in view is made: left to the next
            // turn, the window's first signed-in frame had no toolbar and the next one pushed the
            // page down by its height.
            m_toolbar->show();
            layout()->activate();
        }
        return;
    }
    if (m_toolbar) {
        removeToolBar(m_toolbar);
        m_toolbar->deleteLater();
        m_toolbar = nullptr;
    }
    // Sign-in and onboarding: a fixed content size, centred, never full screen. A window in full
    // screen takes that size 0.7 s after it left full screen, once the window manager has brought
    // it back: sized at once, the window manager's own restore would undo it.
    const bool wasFullScreen = windowState() & Qt::WindowFullScreen;
    if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))
        setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    if (!wasFullScreen) {
        fitCentredFixedSize();
        return;
    }
    m_pendingFixedFit = Scheduler::shared().schedule(
            leaveFullScreenDelay,
            [this] {
                m_pendingFixedFit = 0;
                // Signed in again meanwhile, the window keeps the signed-in size.
                if (m_mainView->screen() != MainView::Screen::signedIn
                    && m_mainView->screen() != MainView::Screen::launching)
                    fitCentredFixedSize();
            },
            this);
}

void MurvaneApp::fitCentredFixedSize()
{
    m_frameFitted = false;
    fitFixedSize();
    if (QScreen *current = QWidget::screen())
        move(current->availableGeometry().center() - frameGeometry().center() + pos());
    keepOnScreen();
}

QSize MurvaneApp::roomOnScreen() const
{
    const QScreen *current = QWidget::screen();
    if (!current)
        return {};
    // Once the window manager has framed the window, its frame is counted too.
    const QMargins frame = isVisible() ? WindowAdditions::frameMargins(this) : QMargins();
    return current->availableGeometry().size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

QSize MurvaneApp::fixedSizeOnScreen() const
{
    const QSize fixed = fixedScreenSize + QSize(0, menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height());
    // Never larger than the screen: at a scale of 1.5 a 1280 by 800 screen holds 853 by 533
    // points, and the onboarding's controls at the right edge were cut off.
    const QSize room = roomOnScreen();
    return room.isValid() ? fixed.boundedTo(room) : fixed;
}

void MurvaneApp::fitFixedSize()
{
    const QSize fixed = fixedSizeOnScreen();
    setMinimumSize(fixed);
    setMaximumSize(fixed);
    resize(fixed);
}

void MurvaneApp::fitSignedInSize()
{
    // Never larger than the screen it opens on, frame included: at a scale of 1.5 a 1280 by 800
    // screen holds 853 by 533 points, less than the signed-in window's usual minimum; counted
    // without the frame, the window and its least size took the whole screen and the frame pushed
    // its bottom off it.
    const QSize screenRoom = roomOnScreen();
    const QSize minimum = screenRoom.isValid() ? signedInMinimumSize.boundedTo(screenRoom) : signedInMinimumSize;
    setMinimumSize(minimum);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (width() < minimum.width() || height() < minimum.height())
        resize(size().expandedTo(minimum));
    if (screenRoom.isValid() && !(width() <= screenRoom.width() && height() <= screenRoom.height()))
        resize(size().boundedTo(screenRoom));
    keepOnScreen();
}

void MurvaneApp::fitFramedSize()
{
    // The frame is known only once the window manager has put it around the window: checked
    // that once for each screen the window shows.
    if (m_frameFitted || m_pendingFixedFit || !isVisible() || frameGeometry() == geometry())
        return;
    m_frameFitted = true;
    if (m_mainView->screen() == MainView::Screen::signedIn || m_mainView->screen() == MainView::Screen::launching) {
        fitSignedInSize();
        return;
    }
    if (fixedSizeOnScreen() != size())
        fitFixedSize();
    keepOnScreen();
}

void MurvaneApp::keepOnScreen()
{
    // A window larger than its screen (the fixed sign-in size at a scale of 1.5 on a 1280 by 800
    // screen) centred there started above and left of the screen, its title bar out of reach, and
    // kept that corner once signed in: its top-left corner stays on the screen's free area.
    const QScreen *current = QWidget::screen();
    if (!current)
        return;
    const QRect frame = frameGeometry();
    const QPoint origin = ScreenLookup::keptInside(frame, current->availableGeometry());
    if (origin != frame.topLeft())
        move(origin);
}

void MurvaneApp::saveFrame()
{
    if (m_mainView->screen() != MainView::Screen::signedIn || !m_frameRestored
        || (windowState() & Qt::WindowFullScreen))
        return;
    PreferencesStore::standard().setValue(frameKey, QString::fromLatin1(saveGeometry().toBase64()));
}

void MurvaneApp::restoreFrame()
{
    // Once: a window the person has moved since stays where they put it.
    if (std::exchange(m_frameRestored, true))
        return;
    const QByteArray saved = QByteArray::fromBase64(PreferencesStore::standard().value(frameKey).toString().toLatin1());
    // Nothing kept, or nothing readable: the window manager places the window. Taken back within
    // the signed-in window's bounds (set before), and on a screen that is still there.
    if (saved.isEmpty() || !restoreGeometry(saved))
        return;
    fitSignedInSize();
}

void MurvaneApp::openMainWindow()
{
    show();
    raise();
    activateWindow();
}

void MurvaneApp::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowFullScreen) && !isFullScreenAllowed())
        setWindowState(windowState() & ~Qt::WindowFullScreen);
}

void MurvaneApp::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
}

bool MurvaneApp::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // The frame comes back after onboarding around a window that stays where it is: fitted
    // while frameless, the window kept the whole screen's height and its title bar went above
    // the screen. Fitted again once the frame is there (queued: Qt reads the new frame after this).
    if (X11Window::isFrameExtentsChange(eventType, message))
        QMetaObject::invokeMethod(
                this,
                [this] {
                    // The widget keeps the frame it last read until its window moves: a frame that
                    // goes or comes back in place, its move's events handled before the new extents
                    // (a loaded machine), stayed unread for good. A move to where the window is
                    // reads it again (the widget gets no event of it).
                    if (QWindow *handle = windowHandle()) {
                        QMoveEvent reread(handle->position(), handle->position());
                        QCoreApplication::sendEvent(handle, &reread);
                    }
                    m_frameFitted = false;
                    fitFramedSize();
                },
                Qt::QueuedConnection);
    return QMainWindow::nativeEvent(eventType, message, result);
}

bool MurvaneApp::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)
        fitFramedSize();
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() && m_frameSave)
        m_frameSave->start();
    if (event->type() == QEvent::Hide)
        saveFrame();
    if (event->type() == QEvent::Show)
        m_titlebar.update(this);
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) {
        if (!m_painted && isVisible()) {
            m_painted = true;
            Q_EMIT firstPainted();
        }
    }
    return handled;
}

} // namespace murvane
