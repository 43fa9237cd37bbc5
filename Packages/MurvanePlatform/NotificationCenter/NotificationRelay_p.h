// Carries one observer's queued deliveries across threads as a queued signal, which Qt keeps safe
// against the receiving context being destroyed on its own thread meanwhile.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QObject>

namespace murvane {

class NotificationRelay : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void deliver(const murvane::Notification &notification);
};

} // namespace murvane
