// Menu items that run a closure when clicked.
#include "MurvaneExtensions/MenuItem.h"

namespace murvane::NSMenuItem {

namespace menuItem {

// The closure holder: a child of its item, so it lives as long as the item.
class Action final : public QObject
{
public:
    Action(QAction *item, Handler handler) : QObject(item), handler(std::move(handler))
    {
        QObject::connect(item, &QAction::triggered, this, [this, item] { itemClicked(item); });
    }
    void itemClicked(QAction *sender)
    {
        // A copy runs: the handler may replace or remove itself, which deletes this object and
        // its closure while the call is under way.
        const Handler running = handler;
        if (running)
            running(sender);
    }

    Handler handler;
};

Action *attachedAction(const QAction *item)
{
    return item->findChild<Action *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace menuItem

QAction *make(const QString &title, QObject *parent)
{
    return new QAction(title, parent);
}

QAction *make(const QString &title, QObject *receiver, const char *action, QObject *parent)
{
    auto *item = make(title, parent);
    if (receiver && action)
        QObject::connect(item, SIGNAL(triggered()), receiver, action);
    return item;
}

QAction *make(const QString &title, Handler handler, QObject *parent)
{
    auto *item = make(title, parent);
    setHandler(item, std::move(handler));
    return item;
}

Handler handler(const QAction *item)
{
    const menuItem::Action *action = item ? menuItem::attachedAction(item) : nullptr;
    return action ? action->handler : Handler();
}

void setHandler(QAction *item, Handler handler)
{
    if (!item)
        return;
    delete menuItem::attachedAction(item); // its connection goes with it
    if (handler)
        new menuItem::Action(item, std::move(handler));
}

} // namespace murvane::NSMenuItem
