// Shared set-up of the library model tests: the signed-in client against the loopback server of
// the recordings tests, a fake clock and scheduler, and folder answers made to order.
#pragma once

#include "../Recordings/RecordingsTestSupport.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::test {

inline QJsonObject libraryFolderJson(const QString &id, const QString &name, int minute = 0)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("time"), QDateTime(QDate(2025, 3, 1), QTime(9, minute), Qt::UTC).toString(Qt::ISODate)}};
}

// The list answer {"data": [...]} of the given objects.
inline QByteArray libraryList(const QList<QJsonObject> &objects)
{
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), array}}).toJson(QJsonDocument::Compact);
}

inline QByteArray libraryOne(const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), value}}).toJson(QJsonDocument::Compact);
}

// The backend test with time under the test's control: the scheduler moves the clock.
class LibraryBackendTest : public RecordingsBackendTest
{
public:
    FakeClock clock;
    ManualScheduler scheduler{&clock};

private:
    ScopedClock m_clock{clock};
    ScopedScheduler m_scheduler{scheduler};
};

} // namespace murvane::test
