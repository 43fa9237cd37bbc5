// Announcements that may come in bursts: the first post of a name in one turn of the main event
// loop queues one notification (no sender, no user info) for the end of that turn; the others of
// the same turn join it.
#pragma once

#include <QString>

namespace murvane::NotificationQueue {

// Main thread.
void postCoalesced(const QString &name);

} // namespace murvane::NotificationQueue
