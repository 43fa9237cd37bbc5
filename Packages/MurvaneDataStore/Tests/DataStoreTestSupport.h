// Shared set-up of the cache tests: a fake clock, a fresh store for one user in the sealed home,
// and small backend records.
#pragma once

#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <MurvaneTestSupport/RunTask.h>

#include <QFile>

#include <gtest/gtest.h>

namespace murvane::test {

// Builds a store under the running test's name and the dated records to put in it. SetUp clears
// that user's files, opens a container and hands it to the service; TearDown lets go of the
// service, then the container, and deletes the files last. Times are UTC days of one month, so
// records made with at(2) lie 24 hours after the fake clock's start at at(1).
inline QDateTime at(int day, int hour = 9, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
}

inline Authorized::RecordingPreview preview(const QString &id, const QDateTime &time, int version = 1)
{
    Authorized::RecordingPreview p;
    p.id = id;
    p.time = time;
    p.version = version;
    p.duration = 61.5;
    p.title = QStringLiteral("Meeting ") + id;
    return p;
}

inline Authorized::Folder folder(const QString &id, const QDateTime &time)
{
    Authorized::Folder f;
    f.id = id;
    f.name = QStringLiteral("Folder ") + id;
    f.time = time;
    return f;
}

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A run that ended before TearDown may have left files under this name.
        DataStoreContainer::deleteStore(userId);
        container = DataStoreContainer::makeContainer(userId);
        service = std::make_unique<DataStoreServiceImpl>(container);
    }
    void TearDown() override
    {
        service.reset();
        container.reset();
        DataStoreContainer::deleteStore(userId);
    }
    QString path() const { return *DataStoreContainer::storeFilePath(userId); }

    FakeClock clock{at(1)};
    ScopedClock scopedClock{clock};
    // Needs a running test to read the name from; two tests of the same name would share files.
    QString userId = QStringLiteral("user-")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::shared_ptr<StoreContainer> container;
    std::unique_ptr<DataStoreServiceImpl> service;
};

} // namespace murvane::test
