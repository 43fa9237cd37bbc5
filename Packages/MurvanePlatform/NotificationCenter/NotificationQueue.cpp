// Coalesced announcements.
#include "MurvanePlatform/NotificationCenter/NotificationQueue.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QCoreApplication>
#include <QSet>

namespace murvane::NotificationQueue {

// Keeps the names already waiting in a set without a lock, which is why it is bound to one thread.
void postCoalesced(const QString &name)
{
    static QSet<QString> queued;
    if (queued.contains(name))
        return;
    queued.insert(name);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [name] {
            // Removed before posting, so a handler that announces the same name again queues a new
            // notification.
            queued.remove(name);
            NotificationCenter::defaultCenter().post(name);
        },
        Qt::QueuedConnection);
}

} // namespace murvane::NotificationQueue
