// Notification and automatic-recording preferences: defaults, bounded lists, the helper's mirror.
#include "Murvane/AppServices/NotificationDefaults.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/Printers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

namespace D = Notifications::Defaults;

// The constructor hands setExchangeMirror two lambdas that copy whatever goes to the helper into
// mirroredIds and mirroredOverrides. Both optionals start unset, so a test can tell "nothing was
// mirrored" from "an empty list was mirrored".
class NotificationDefaults : public ::testing::Test
{
protected:
    NotificationDefaults()
    {
        D::setExchangeMirror({[this](const QStringList &ids) { mirroredIds = ids; },
                              [this](const QMap<QString, bool> &map) { mirroredOverrides = map; }});
    }
    // The lambdas capture this, so an empty mirror replaces them before the fixture's members go;
    // a later write would otherwise call into a destroyed fixture.
    ~NotificationDefaults() override { D::setExchangeMirror({}); }

    // numbered(3) gives e0, e1, e2. The number grows with the position, so a cut list shows which
    // end was cut.
    static QStringList numbered(int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids << QStringLiteral("e%1").arg(i);
        return ids;
    }

    MemoryPreferencesStore store;
    std::optional<QStringList> mirroredIds;
    std::optional<QMap<QString, bool>> mirroredOverrides;
};

TEST_F(NotificationDefaults, FreshInstallDefaults)
{
    EXPECT_TRUE(D::notificationsEnabled(&store));
    EXPECT_TRUE(D::finishAnalysis(&store));
    EXPECT_TRUE(D::notificationsEvents(&store));
    EXPECT_FALSE(D::autoStopRecordingEnabled(&store));
    EXPECT_TRUE(D::autorecordingEventIds(&store).isEmpty());
    EXPECT_TRUE(D::autoRecordOverrides(&store).isEmpty());
    D::setNotificationsEnabled(false, &store);
    // Pins the literal key: under another name, values already stored would no longer be found.
    EXPECT_TRUE(store.keys().contains(QStringLiteral("notifications_notificationsEnabled")));
    EXPECT_FALSE(D::notificationsEnabled(&store));
}

TEST_F(NotificationDefaults, AutorecordingIdsTrimmedAndMirrored)
{
    for (int count : {1001, 1000}) {
        SCOPED_TRACE(count);
        D::setAutorecordingEventIds(numbered(count), &store);
        D::trimAutorecordingEventIds(&store);
        // With 1001 ids mid(1) drops e0 and keeps e1 to e1000; with 1000 mid(0) keeps them all, so
        // the limit itself is still allowed.
        const QStringList expected = numbered(count).mid(count - 1000);
        EXPECT_EQ(D::autorecordingEventIds(&store), expected);
        EXPECT_EQ(mirroredIds.value_or(QStringList()), expected);
    }
}

TEST_F(NotificationDefaults, NotifiedEventIdsBoundedAndRecentMoves)
{
    D::storeNotifiedEventIds(numbered(1000), &store);
    EXPECT_EQ(D::notifiedEventIds(&store).size(), 1000);
    D::storeNotifiedEventIds(numbered(1005), &store);
    EXPECT_EQ(D::notifiedEventIds(&store), numbered(1005).mid(5));
    // Notified ids stay local: storing them, even past the limit, sends nothing to the mirror.
    EXPECT_FALSE(mirroredIds);

    // An id already in the list moves to the end instead of appearing twice.
    EXPECT_EQ(D::appendingRecent(QStringLiteral("e1"), numbered(3), 500), (QStringList{"e0", "e2", "e1"}));
    // A full list makes room at the front: e0 falls out and the size stays 500.
    const QStringList full = D::appendingRecent(QStringLiteral("new"), numbered(500), 500);
    EXPECT_EQ(full.size(), 500);
    EXPECT_EQ(full.first(), "e1");
    EXPECT_EQ(full.last(), "new");
}

TEST_F(NotificationDefaults, OverridesStoredAndMirrored)
{
    D::storeAutoRecordOverrides({{QStringLiteral("series-1"), false}}, &store);
    // The fallback is true, so false can only come from the stored override.
    EXPECT_EQ(D::autoRecordOverrides(&store).value(QStringLiteral("series-1"), true), false);
    ASSERT_TRUE(mirroredOverrides);
    EXPECT_EQ(mirroredOverrides->size(), 1);
}

TEST_F(NotificationDefaults, BannerSkipDateRemovedWhenNone)
{
    D::setNotificationsBannerSkipDate(QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC), &store);
    EXPECT_TRUE(D::notificationsBannerSkipDate(&store));
    D::setNotificationsBannerSkipDate(std::nullopt, &store);
    // The key itself must go, not just its value.
    EXPECT_FALSE(store.keys().contains(QStringLiteral("notifications_notificationsBannerSkipDate")));
}

} // namespace
} // namespace murvane::test
