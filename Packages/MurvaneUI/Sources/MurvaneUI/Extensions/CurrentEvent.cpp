// The last input event from the window system, read by an application event filter.
#include "MurvaneUI/Extensions/CurrentEvent.h"

#include "MurvaneUI/Extensions/ApplicationFilters.h"

#include <QEvent>
#include <QInputEvent>
#include <QObject>

namespace murvane::CurrentEvent {

namespace currentevent_detail {

bool lastWasKeyPress = false;

class Observer final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only what the window system sends counts: events a program sends itself (a resize, a
        // synthesised key) happen inside the handling of the current one.
        if (event->spontaneous() && dynamic_cast<QInputEvent *>(event))
            lastWasKeyPress = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        return false;
    }
};

} // namespace currentevent_detail

bool isKeyPress()
{
    return currentevent_detail::lastWasKeyPress;
}

void install()
{
    ApplicationFilters::installOnce(QStringLiteral("murvane_currentEventObserver"),
                                    [](QObject *application) { return new currentevent_detail::Observer(application); });
}

} // namespace murvane::CurrentEvent
