// Onboarding window chrome.
#include "Murvane/MainWindow/OnboardingWindowChrome.h"

#include <QMainWindow>
#include <QToolBar>

namespace murvane {

namespace {
QToolBar *onboardingToolbar(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    return main ? main->findChild<QToolBar *>() : nullptr;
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
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setWindowTitle(QString());
    if (toolbar)
        toolbar->setVisible(false);
    if (visible)
        window->show();
}

void OnboardingWindowChrome::restore()
{
    QWidget *window = m_styledWindow;
    if (!window)
        return;
    const bool visible = window->isVisible();
    if (!m_wasFrameless)
        window->setWindowFlag(Qt::FramelessWindowHint, false);
    window->setWindowTitle(m_previousTitle);
    if (QToolBar *toolbar = onboardingToolbar(window))
        toolbar->setVisible(m_hadVisibleToolbar);
    if (visible)
        window->show();
    m_styledWindow = nullptr;
}

} // namespace murvane
