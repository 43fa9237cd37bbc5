// The window controller of the classic copilot panel: it keeps the panel on the screen the user
// works on. A change of the active window, of the desktop or of the screens brings the panel
// there half a second after the last of them, unless the user pinned it or dragged it somewhere;
// then it only comes to the front.
#pragma once

#include "Murvane/UIKit/ExternalWindow.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QObject>

#include <memory>

namespace murvane::X11Desktop {
class ActivityWatch;
}

namespace murvane::Copilot {

class CopilotPanel;

class FloatingWindow final : public QObject, public ExternalWindow
{
public:
    explicit FloatingWindow(CopilotPanel *panel);
    ~FloatingWindow() override;

    CopilotPanel *panel() const;
    // Watches the desktop and the copilot's preferences (the pin turns following off and on).
    void setUpObservers();
    // Half a second after the last desktop change: the panel on the active screen, in front. A
    // pinned panel only comes to the front, at once.
    void scheduleMoveToActiveScreen();
    void moveToActiveScreen();

private:
    void removeObservers();

    std::unique_ptr<X11Desktop::ActivityWatch> m_activityWatch;
    quint64 m_moveWork = 0;
    NotificationCenter::Observation m_preferencesObservation;
};

} // namespace murvane::Copilot
