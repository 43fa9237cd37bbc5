// What the toolkit's own controls share: the focus policy of their focus rules, and the observers
// of changes the user makes.
#pragma once

#include "MurvaneCore/AnyCancellable.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <qnamespace.h>

#include <functional>

namespace murvane {

namespace ControlFocus {
// No focus when disabled or not allowed; Tab only; or Tab and a click (focusOnMouseDown).
inline Qt::FocusPolicy policy(bool enabled, bool allowsFocusedState, bool focusOnMouseDown)
{
    if (!enabled || !allowsFocusedState)
        return Qt::NoFocus;
    return focusOnMouseDown ? Qt::StrongFocus : Qt::TabFocus;
}
} // namespace ControlFocus

// Handlers told of user changes, each under its own key; a token removes its handler, and does
// nothing once the control is gone.
template<typename Control>
class UserChangeObservers
{
public:
    using Handler = std::function<void(Control &)>;

    AnyCancellable add(Control *control, bool initial, Handler handler)
    {
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_handlers.insert(key, handler);
        if (initial)
            handler(*control);
        QPointer<QObject> owner(control);
        return AnyCancellable([owner, this, key] {
            if (owner)
                m_handlers.remove(key);
        });
    }

    void notify(Control &control) const
    {
        const auto handlers = m_handlers; // a handler may cancel itself
        for (const Handler &handler : handlers)
            handler(control);
    }

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace murvane
