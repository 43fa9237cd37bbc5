// Onboarding window chrome.
#include "Murvane/MainWindow/OnboardingWindowChrome.h"

#include <QMainWindow>
#include <QWindow>
#include <QToolBar>

namespace murvane {

namespace {
QToolBar *onboardingToolbar(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    return main ? main->findChild<QToolBar *>() : nullptr;
}

// A shown window gets or loses its frame in place: QWidget::setWindowFlag hides a shown window
// and shows it again, and between the sign-in and the onboarding film the screen showed nothing
// where the window had been for a frame.
void setFrameless(QWidget *window, bool frameless)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, frameless);
    if (window->isVisible() && window->windowHandle()) {
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}
} // namespace

void OnboardingWindowChrome::apply(QWidget *window)
{
    if (m_styledWindow || !window)
        return;
    m_styledWindow = window;
    m_wasFrameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    m_previousTitle = window->windowTitle();
    QToolBar *toolbar = onboardingToolbar(window);
    m_hadVisibleToolbar = toolbar && toolbar->isVisible();
    // The window manager draws title and buttons: a frameless window has neither.
    setFrameless(window, true);
    window->setWindowTitle(QString());
    if (toolbar)
        toolbar->setVisible(false);
}

void OnboardingWindowChrome::restore()
{
    QWidget *window = m_styledWindow;
    if (!window)
        return;
    if (!m_wasFrameless)
        setFrameless(window, false);
    window->setWindowTitle(m_previousTitle);
    if (QToolBar *toolbar = onboardingToolbar(window))
        toolbar->setVisible(m_hadVisibleToolbar);
    m_styledWindow = nullptr;
}

} // namespace murvane
