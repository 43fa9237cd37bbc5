// During onboarding the main window shows the flow edge to edge: no title bar, toolbar or window
// buttons. Entering a window, the chrome restyles it once and remembers how it was; removed, it
// puts the window back.
#pragma once

#include <QPointer>
#include <QWidget>

class QMainWindow;

namespace murvane {

class OnboardingWindowChrome
{
public:
    // Restyles the window once; a second window while the first still exists changes nothing.
    void apply(QWidget *window);
    void restore();
    QWidget *styledWindow() const { return m_styledWindow; }

private:
    QPointer<QWidget> m_styledWindow;
    bool m_wasFrameless = false;
    bool m_hadVisibleToolbar = false;
    QString m_previousTitle;
};

} // namespace murvane
