// Keeping the classic copilot panel on the active screen.
#include "Murvane/Copilot/CopilotFloatingWindow.h"

#include "Murvane/AppServices/ScreenLookup.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotPreferences.h"
#include "Murvane/Copilot/CopilotWindows.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace murvane::Copilot {

// Turns bursts of desktop and screen changes into one delayed move of the panel. The signals
// connected in setUpObservers lead to scheduleMoveToActiveScreen, which replaces the waiting work,
// and that work ends in moveToActiveScreen, where the conditions are tested again and a screen is
// picked. m_moveWork holds the identifier of the waiting work, 0 for none, and is shared by the
// preference observer, the scheduler callback and removeObservers. The constructor connects
// nothing, so setUpObservers has to be called before the panel follows.
FloatingWindow::FloatingWindow(CopilotPanel *panel)
    : ExternalWindow(panel)
{
}

FloatingWindow::~FloatingWindow()
{
    removeObservers();
}

CopilotPanel *FloatingWindow::panel() const
{
    return static_cast<CopilotPanel *>(window());
}

void FloatingWindow::setUpObservers()
{
    // The pin turns following off and on: a move still waiting stops at once.
    m_preferencesObservation = NotificationCenter::defaultCenter().addObserver(
            preferencesChangedNotification, nullptr, this, [this](const Notification &) {
                if (!Windows::shouldFollowActiveWindow() && m_moveWork) {
                    Scheduler::shared().cancel(m_moveWork);
                    m_moveWork = 0;
                }
            });
    if (X11Desktop::isAvailable()) {
        m_activityWatch = std::make_unique<X11Desktop::ActivityWatch>();
        connect(m_activityWatch.get(), &X11Desktop::ActivityWatch::activeWindowChanged, this,
                &FloatingWindow::scheduleMoveToActiveScreen);
        connect(m_activityWatch.get(), &X11Desktop::ActivityWatch::currentDesktopChanged, this,
                &FloatingWindow::scheduleMoveToActiveScreen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, &FloatingWindow::scheduleMoveToActiveScreen);
    connect(qApp, &QGuiApplication::screenRemoved, this, &FloatingWindow::scheduleMoveToActiveScreen);
}

void FloatingWindow::removeObservers()
{
    // Destroying the watch ends its two connections as well, so an explicit disconnect is needed
    // for the application object alone.
    m_activityWatch.reset();
    disconnect(qApp, nullptr, this, nullptr);
    m_preferencesObservation = {};
    if (m_moveWork)
        Scheduler::shared().cancel(m_moveWork);
    m_moveWork = 0;
}

void FloatingWindow::scheduleMoveToActiveScreen()
{
    if (!Windows::shouldFollowActiveWindow()) {
        if (panel() && panel()->isVisible())
            panel()->raise();
        return;
    }
    // Restarting the delay on each call merges a burst: changes at 0.0, 0.2 and 0.4 s lead to a
    // single move at 0.9 s.
    if (m_moveWork)
        Scheduler::shared().cancel(m_moveWork);
    QPointer<FloatingWindow> self(this);
    m_moveWork = Scheduler::shared().schedule(0.5, [self] {
        if (!self)
            return;
        // Zeroed before the move because this work has already run, and a later call must not try
        // to cancel it.
        self->m_moveWork = 0;
        self->moveToActiveScreen();
    });
}

void FloatingWindow::moveToActiveScreen()
{
    CopilotPanel *shown = panel();
    if (!shown || !shown->isVisible())
        return;
    // A panel the user dragged, or one pinned in place, stays where it is.
    if (!shown->userHasRepositioned() && Windows::shouldFollowActiveWindow()) {
        // The screen of the window the user works in; else the pointer's, else the primary one.
        QScreen *screen = X11Desktop::activeWindowScreen();
        if (!screen)
            screen = ScreenLookup::withMouse();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // A panel already on the chosen screen keeps its exact position.
        if (screen && screen != ScreenLookup::currentScreen(shown))
            shown->moveToScreen(screen);
    }
    shown->raise();
}

} // namespace murvane::Copilot
