// The exchange store: typed keys, the heartbeat, records and requests, and the container files.
#include "ExchangeTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/Detection/HelperPolicies.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::freshGroupId;
using murvane::test::utcTime;
using Key = AppGroupExchange::Key;

namespace {

const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Every permission bit beyond the owner's. Tests AND it with a path's permissions and expect zero,
// so a single group or other bit is enough to fail them.
const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Gives the raw string of a key, so that a test can reach into the suite directly and check or
// plant a stored value without going through the exchange's typed accessors.
QString key(Key k)
{
    return rawValue(k);
}

// An exchange over an in-memory suite and an optional temporary container.
struct MemoryExchange
{
    // Must stay above the exchange: members are initialized in declaration order, and the exchange
    // takes this pointer. Test and exchange then work on one store, so a write by either is seen
    // by the other.
    std::shared_ptr<MemoryPreferencesStore> suite = std::make_shared<MemoryPreferencesStore>();
    // Only the suite is given. With no container and no suite file, whatever the exchange keeps in
    // files has no place to go.
    AppGroupExchange exchange{AppGroupExchange::Locations{.defaults = suite}};
};

// An exchange over an in-memory suite, with a temporary container and a suite file of its own.
struct ContainerExchange
{
    // Declared first so that it is destroyed last: the folder is deleted only after the exchange
    // that points into it is gone.
    QTemporaryDir dir;
    QString suiteFile = dir.filePath("Preferences/group.json");
    // A data member so that mkpath runs at this point of the initialization, after the path is
    // known and ahead of the exchange below.
    bool made = QDir().mkpath(dir.filePath("Preferences")); // before the exchange opens the suite file
    std::shared_ptr<MemoryPreferencesStore> suite = std::make_shared<MemoryPreferencesStore>();
    // The in-memory suite and the suite file are two separate sources here. Nothing copies one to
    // the other, which lets a test give them different heartbeats and see which one the exchange
    // picks.
    AppGroupExchange exchange{
            AppGroupExchange::Locations{.defaults = suite, .containerURL = dir.path(), .suitePlistURL = suiteFile}};
};

} // namespace

// Pins the value each getter falls back to when its key is absent. Some switches start on and
// others off, so a missing key can't simply be read as false.
TEST(AppGroupExchange, FreshSuiteReadsTheDefaults)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    for (bool value : {x.detectionEnabled(), x.autoRecordingEnabled(), x.loopbackEnabled(), x.notificationsEnabled(),
                       x.eventNotificationsEnabled(), x.notchCopilot()})
        EXPECT_TRUE(value);
    for (bool value :
         {x.isRecording(), x.stealthModeActive(), x.helperOwnsDetection(), x.isAuthorized(), x.onboardingInProgress(),
          x.calendarAlwaysShown(), x.hadEventsToday(), x.calendarTitleSuppressed(), x.showAllDayEvents(),
          x.isCopilotVisible(), x.copilotWindowAvailable(), x.notchIslandHidden(), x.updateNeeded(), x.isAdminUser(),
          x.quitCompletelyRequested(), x.helperSnoozeDropFirst()})
        EXPECT_FALSE(value);
    EXPECT_EQ(x.recordingState(), MenuRecordingState::idle);
    EXPECT_EQ(x.calendarTitleLeadMinutes(), 15);
    EXPECT_EQ(x.reminderCountToday(), 0);
    EXPECT_EQ(x.recordingPausedAccumulated(), 0);
    EXPECT_TRUE(x.autorecordingEventIds().isEmpty() && x.helperExitHistory().isEmpty()
                && x.autoRecordOverrides().isEmpty());
    // Optional values have no default to fall back to: absence comes back as an empty optional,
    // and one that holds something makes the whole expression true.
    EXPECT_FALSE(x.recordingStartedAt() || x.audioTapPermission() || x.lastHelperReminder() || x.pendingDeeplink()
                 || x.helperHeartbeat());
    // Reading must not store the defaults. If a getter wrote its fallback, an untouched setting
    // would look like one that was chosen, and hasStoredDetectionEnabled could no longer tell the
    // two apart.
    EXPECT_TRUE(m.suite->keys().isEmpty());
}

// The strings are the names under which values are stored, and another process finds them by the
// same names in the suite file. A renamed string leaves the values stored under the old one
// unread.
TEST(AppGroupExchange, KeysAreTheExactStrings)
{
    EXPECT_EQ(key(Key::isRecording), "menu.exchange.isRecording");
    EXPECT_EQ(key(Key::autorecordingEventIds), "menu.exchange.autorecordingEventIds");
    EXPECT_EQ(key(Key::autoRecordingEnabled), "menu.exchange.autoRecordingEnabled");
    EXPECT_EQ(key(Key::autoRecordOverrides), "menu.exchange.autoRecordOverrides");
    EXPECT_EQ(key(Key::copilotScreenID), "menu.exchange.copilotScreenID");
    EXPECT_EQ(key(Key::mainRecordControlFrame), "menu.exchange.mainRecordControlFrame");
    EXPECT_EQ(key(Key::reminderCardFrame), "menu.exchange.reminderCardFrame");
    EXPECT_EQ(allCases<Key>().size(), 64);
    // The count alone would not notice two keys with the same string, where writing one value
    // would overwrite the other. Collecting the strings in a set does: a shared one brings the
    // size below 64.
    QSet<QString> distinct;
    for (Key k : allCases<Key>())
        distinct.insert(key(k));
    EXPECT_EQ(distinct.size(), 64);
}

// Plants values straight into the suite, past the typed setters, to show how each getter treats
// something it did not write.
TEST(AppGroupExchange, StoredValuesOfAnotherTypeReadAsTheDefault)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    // A string is not converted to a bool. The default here is true, so a getter that took "no"
    // for false would be noticed.
    m.suite->setValue(key(Key::detectionEnabled), QStringLiteral("no"));
    // Numbers are accepted for a bool. The default of this key is false, so the true expected
    // below can only come from the stored 1.
    m.suite->setValue(key(Key::isRecording), qint64(1));
    m.suite->setValue(key(Key::quitCompletelyRequested), qint64(1));
    m.suite->setValue(key(Key::recordingState), QStringLiteral("sleeping"));
    m.suite->setValue(key(Key::audioTapPermission), QStringLiteral("maybe"));
    // One entry of the wrong type spoils the whole map: "a" holds a proper bool, yet the result
    // expected below is empty and not a map with "a" alone.
    m.suite->setValue(key(Key::autoRecordOverrides), QVariantMap{{"a", true}, {"b", QStringLiteral("yes")}});
    // Dates are stored as date values. A string is not parsed, even when it is a well-formed ISO
    // time.
    m.suite->setValue(key(Key::recordingStartedAt), QStringLiteral("2024-05-01T10:00:00Z"));
    // As with the map, the list is taken whole or not at all: the number in second place makes the
    // valid "a" disappear as well.
    m.suite->setValue(key(Key::notifiedEventIds), QVariantList{QStringLiteral("a"), qint64(2)});
    m.suite->setValue(key(Key::lastHelperReminder), QByteArray("{not json"));
    EXPECT_TRUE(x.detectionEnabled());
    EXPECT_TRUE(x.isRecording());
    EXPECT_TRUE(x.quitCompletelyRequested());
    EXPECT_EQ(x.recordingState(), MenuRecordingState::idle);
    EXPECT_FALSE(x.audioTapPermission());
    EXPECT_TRUE(x.autoRecordOverrides().isEmpty());
    EXPECT_FALSE(x.recordingStartedAt());
    EXPECT_TRUE(x.notifiedEventIds().isEmpty());
    EXPECT_FALSE(x.lastHelperReminder());

    // Zero is a real setting and must be kept apart from an absent key. A getter that treated 0 as
    // unset would answer 15.
    x.setCalendarTitleLeadMinutes(0);
    EXPECT_EQ(x.calendarTitleLeadMinutes(), 0);
    x.setAutoRecordOverrides({{"e|1", false}});
    EXPECT_EQ(x.autoRecordOverrides(), (QMap<QString, bool>{{"e|1", false}}));
}

// The record control's frame (written by the application) and the reminder card's (written by the
// helper) are stored alike.
TEST(AppGroupExchange, ScreenFramesRoundTripAndAnUnreadableOneIsNone)
{
    // Carries a getter and a setter as member pointers, so that both frames go through the same
    // checks and can't drift apart in format.
    struct Frame
    {
        const char *name;
        Key key;
        std::optional<QRect> (AppGroupExchange::*read)() const;
        void (AppGroupExchange::*write)(const std::optional<QRect> &);
    };
    for (const Frame &f : {Frame{"record control", Key::mainRecordControlFrame, &AppGroupExchange::mainRecordControlFrame,
                                 &AppGroupExchange::setMainRecordControlFrame},
                           Frame{"reminder card", Key::reminderCardFrame, &AppGroupExchange::reminderCardFrame,
                                 &AppGroupExchange::setReminderCardFrame}}) {
        SCOPED_TRACE(f.name);
        // A new suite for each frame, so that nothing stored for the first can satisfy a check on
        // the second.
        MemoryExchange m;
        AppGroupExchange &x = m.exchange;
        (x.*f.write)(QRect(-1280, 40, 96, 32));
        // The stored form is x, y, width, height, joined by commas. The negative x is deliberate:
        // a position left of the origin is valid, while a negative size, tested below, is not.
        EXPECT_EQ(m.suite->value(key(f.key)), QVariant(QStringLiteral("-1280,40,96,32")));
        EXPECT_EQ((x.*f.read)(), QRect(-1280, 40, 96, 32));
        (x.*f.write)(std::nullopt);
        EXPECT_FALSE(m.suite->contains(key(f.key)));
        (x.*f.write)(QRect(10, 10, 0, 5));
        // The key was removed just before, so its absence shows that a frame of width 0 is not
        // stored, even with a height of 5.
        EXPECT_FALSE(m.suite->contains(key(f.key))) << "an empty frame is none";
        // Too few parts, too many, a part that is no number, a negative width, a zero height, and
        // a value that is no string. The setter can't produce these, so they are planted in the
        // suite.
        for (const QVariant &stored : {QVariant(QStringLiteral("1,2,3")), QVariant(QStringLiteral("1,2,3,4,5")),
                                       QVariant(QStringLiteral("a,2,3,4")), QVariant(QStringLiteral("1,2,-3,4")),
                                       QVariant(QStringLiteral("1,2,3,0")), QVariant(qint64(4))}) {
            m.suite->setValue(key(f.key), stored);
            EXPECT_FALSE((x.*f.read)()) << stored.toString().toStdString();
        }
    }
}

// Separates removing a value from storing an empty one, and checks the form in which enums and
// records reach the suite.
TEST(AppGroupExchange, WritingNothingRemovesAndRecordsRoundTrip)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    x.setPendingDeeplink(QStringLiteral("murvane://settings"));
    x.setPendingDeeplink(std::nullopt);
    EXPECT_FALSE(m.suite->contains(key(Key::pendingDeeplink)));
    // An empty list is a value and stays in the suite as an empty list, unlike the empty optional
    // above, which removes its key.
    x.setNotifiedEventIds({});
    EXPECT_EQ(m.suite->value(key(Key::notifiedEventIds)), QVariant(QVariantList{}));
    x.setAudioTapPermission(MenuPermissionState::granted);
    EXPECT_EQ(m.suite->value(key(Key::audioTapPermission)), QVariant(QStringLiteral("granted")));
    const MenuHelperReminderRecord record{.kind = MenuHelperReminderRecord::Kind::event,
                                          .shownAt = utcTime("2024-05-01T10:00:00Z")};
    x.setLastHelperReminder(record);
    // A record is stored as one block of bytes under a single key, so its fields are replaced
    // together and can't come from two different writes.
    EXPECT_EQ(m.suite->value(key(Key::lastHelperReminder)).metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(x.lastHelperReminder(), record);
    x.setLastHelperReminder(std::nullopt);
    EXPECT_FALSE(m.suite->contains(key(Key::lastHelperReminder)));
}

// setIfChanged reads through the getter, compares with the new value and calls the setter only on
// a difference. Its result tells whether it wrote.
TEST(AppGroupExchange, SetIfChangedWritesOnlyChanges)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    // The key is absent and the getter answers its default, true. The new value equals that, so
    // nothing is written and the setting still counts as not stored.
    EXPECT_FALSE(x.setIfChanged(&AppGroupExchange::detectionEnabled, &AppGroupExchange::setDetectionEnabled, true));
    EXPECT_FALSE(m.suite->contains(key(Key::detectionEnabled)));
    EXPECT_FALSE(x.hasStoredDetectionEnabled());
    // False differs from the default, so this is the first write. From here on the setting counts
    // as stored.
    EXPECT_TRUE(x.setIfChanged(&AppGroupExchange::detectionEnabled, &AppGroupExchange::setDetectionEnabled, false));
    EXPECT_TRUE(x.hasStoredDetectionEnabled());
    const std::optional<QString> version = QStringLiteral("2.0");
    EXPECT_TRUE(x.setIfChanged(&AppGroupExchange::updateVersion, &AppGroupExchange::setUpdateVersion, version));
    // The same call as above, but now the getter returns the stored "2.0", so there is nothing to
    // write.
    EXPECT_FALSE(x.setIfChanged(&AppGroupExchange::updateVersion, &AppGroupExchange::setUpdateVersion, version));
}

// An exchange with no place to store must still answer: getters give their defaults, and writes
// and requests vanish without an error.
TEST(AppGroupExchange, WithoutSuiteOrContainer)
{
    AppGroupExchange none{AppGroupExchange::Locations{}};
    EXPECT_TRUE(none.detectionEnabled());
    EXPECT_FALSE(none.isRecording());
    EXPECT_EQ(none.calendarTitleLeadMinutes(), 15);
    // The write has no effect on the next read, which shows that the exchange keeps no copy of its
    // own beside the suite.
    none.setIsRecording(true);
    EXPECT_FALSE(none.isRecording());
    none.requestHelperSnooze(utcTime("2030-01-01T00:00:00Z"));
    EXPECT_FALSE(none.helperSnoozeRequest());
    EXPECT_FALSE(none.isAutoRecordingSnoozed());
    EXPECT_TRUE(none.readEventsSnapshot().isEmpty());
    // Nothing is pending, so nothing is cleared, and the result says so.
    EXPECT_FALSE(none.clearPendingAutostart(QStringLiteral("e")));

    // Without a container the heartbeat lives in the suite only.
    MemoryExchange m;
    const QDateTime beat = utcTime("2024-05-01T10:00:00Z");
    m.exchange.setHelperHeartbeat(beat);
    // Both file-based readings are empty without their paths. The latest heartbeat must then come
    // from the suite value alone instead of being lost.
    EXPECT_FALSE(m.exchange.helperHeartbeatFileDate());
    EXPECT_FALSE(m.exchange.helperHeartbeatFromSuiteFile());
    EXPECT_EQ(m.exchange.latestHelperHeartbeat(), beat);
}

// The container files don't depend on the suite: an exchange that knows only the folder reads the
// events another one wrote there.
TEST(AppGroupExchange, ContainerWithoutSuiteStillReadsItsFiles)
{
    const QString group = freshGroupId("nosuite");
    AppGroupExchange full(group);
    const MenuEventSnapshot event{
            .id = "e", .title = "t", .start = utcTime("2024-05-01T10:00:00Z"), .end = utcTime("2024-05-01T11:00:00Z")};
    full.writeEventsSnapshot({event});
    // Points at the folder of the first exchange but gets no suite, so settings fall back to their
    // defaults while the snapshot is read from its file.
    AppGroupExchange filesOnly{AppGroupExchange::Locations{.containerURL = full.containerURL()}};
    EXPECT_EQ(filesOnly.readEventsSnapshot(), QList<MenuEventSnapshot>{event});
    EXPECT_TRUE(filesOnly.detectionEnabled());
}

TEST(AppGroupExchange, GroupFoldersArePrivateAndTheSuiteSurvivesARestart)
{
    const QString group = freshGroupId("layout");
    AppGroupExchange x(group);
    // An assertion and not an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(x.containerURL());
    // The path is built from XDG_STATE_HOME, so the environment of the test run decides where
    // these groups are created.
    EXPECT_EQ(*x.containerURL(), qEnvironmentVariable("XDG_STATE_HOME") + "/murvane/app-groups/" + group);
    x.setUpdateVersion(QStringLiteral("2.1"));
    // The checks below look at the suite file itself, so the value must have been written out
    // before they run.
    x.synchronize();
    EXPECT_FALSE(QFile::permissions(*x.containerURL()) & others);
    EXPECT_FALSE(QFile::permissions(*x.suitePlistURL()) & others);
    EXPECT_TRUE(QFile::permissions(*x.suitePlistURL()) & QFileDevice::ReadOwner);
    // What another process sees: the file alone.
    FilePreferencesStore reader(*x.suitePlistURL());
    EXPECT_EQ(reader.value(key(Key::updateVersion)), QVariant(QStringLiteral("2.1")));

    // The group id becomes a folder name under the state directory. An id that would climb out of
    // it, or an empty one, gives no path at all.
    EXPECT_FALSE(AppGroupExchange::containerPath(QStringLiteral("../escape")));
    EXPECT_FALSE(AppGroupExchange::containerPath(QString()));
}

// There is no synchronize between the write and the read: two exchanges of one group in the same
// process must agree at once, without a round trip that the caller has to ask for.
TEST(AppGroupExchange, InstancesOfOneGroupShareTheirValuesAtOnce)
{
    const QString group = freshGroupId("instances");
    AppGroupExchange first(group);
    AppGroupExchange second(group);
    first.setIsAuthorized(true);
    EXPECT_TRUE(second.isAuthorized());
}

// Gives the three sources different times, so that the result names its source: the suite value
// says 10:00:00, the marker's file time 10:00:10 and the suite file 10:00:30.
TEST(AppGroupExchange, HeartbeatTakesTheLatestOfItsThreeReadings)
{
    ContainerExchange c;
    const QTemporaryDir &dir = c.dir;
    const QString &suiteFile = c.suiteFile;
    const auto &suite = c.suite;
    AppGroupExchange &x = c.exchange;

    const QDateTime ten = utcTime("2024-05-01T10:00:00Z");
    suite->setValue(key(Key::helperHeartbeat), ten);
    QFile file(suiteFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Encoded the way the preferences store writes its files, so the exchange reads this as an
    // ordinary suite file, though the in-memory suite holds an earlier time.
    file.write(FilePreferencesStore::encode({{key(Key::helperHeartbeat), ten.addSecs(30)}}));
    file.close();
    QFile marker(dir.filePath("helper-heartbeat"));
    // Opening creates the marker, and the file time can be set only on an open file. The marker
    // has no content: its modification time is the reading.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.setFileTime(ten.addSecs(10), QFileDevice::FileModificationTime);
    marker.close();

    EXPECT_EQ(x.helperHeartbeatFromSuiteFile(), ten.addSecs(30));
    EXPECT_EQ(x.helperHeartbeatFileDate(), ten.addSecs(10));
    EXPECT_EQ(x.latestHelperHeartbeat(), ten.addSecs(30));

    // Writing no heartbeat removes the value but still moves the marker.
    x.setHelperHeartbeat(std::nullopt);
    EXPECT_FALSE(suite->contains(key(Key::helperHeartbeat)));
    ASSERT_TRUE(x.helperHeartbeatFileDate());
    // The new marker time comes from the present, long after the planted one. It therefore also
    // beats the 10:00:30 still in the suite file and becomes the latest reading below.
    EXPECT_GT(*x.helperHeartbeatFileDate(), ten.addSecs(10));
    EXPECT_EQ(x.latestHelperHeartbeat(), x.helperHeartbeatFileDate());
}

// A beat counts as fresh while it is less than 90 seconds old and does not lie ahead of the given
// time.
TEST(AppGroupExchange, AHeartbeatFromTheFutureIsNotFresh)
{
    MemoryExchange m;
    const QDateTime now = utcTime("2024-05-01T10:00:00Z");
    m.exchange.setHelperHeartbeat(now.addSecs(-60));
    EXPECT_TRUE(m.exchange.isHelperHeartbeatFresh(now));
    // The beat was set 60 seconds before now, so 31 seconds later it is 91 seconds old and past
    // the limit.
    EXPECT_FALSE(m.exchange.isHelperHeartbeatFresh(now.addSecs(31)));
    // The clock went back an hour after the last beat: that beat lies in the future.
    m.exchange.setHelperHeartbeat(now.addSecs(3600));
    EXPECT_FALSE(m.exchange.isHelperHeartbeatFresh(now));
    // Even five seconds ahead is refused, so there is no tolerance for small clock differences.
    // The next two lines fix the other end: an age of 89 passes and an age of exactly 90 does not.
    EXPECT_FALSE(AppGroupExchange::isRecent(now.addSecs(5), now, 90));
    EXPECT_TRUE(AppGroupExchange::isRecent(now.addSecs(-89), now, 90));
    EXPECT_FALSE(AppGroupExchange::isRecent(now.addSecs(-90), now, 90));
}

// The watchdog decision and the freshness check must rest on the same reading. If they chose
// differently, one could call the helper alive while the other asks for its replacement.
TEST(AppGroupExchange, WatchdogAndLivenessReadTheSameLatestBeat)
{
    ContainerExchange box;
    const QDateTime now = utcTime("2024-05-01T10:00:00Z");
    const QDateTime launched = now.addSecs(-300);
    // Sets or clears all three sources on each call, so that no case inherits a reading from the
    // one before. It returns nothing because the gtest assertions inside require a void function,
    // and they leave only this lambda.
    const auto setReadings
            = [&](std::optional<QDateTime> value, std::optional<QDateTime> fileValue, std::optional<QDateTime> marker) {
                  if (value)
                      box.suite->setValue(key(Key::helperHeartbeat), *value);
                  else
                      box.suite->removeValue(key(Key::helperHeartbeat));
                  QFile file(box.suiteFile);
                  // Truncating matters when there is no file value: the file is then left empty,
                  // and an empty suite file must read as no heartbeat.
                  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                  if (fileValue)
                      file.write(FilePreferencesStore::encode({{key(Key::helperHeartbeat), *fileValue}}));
                  file.close();
                  // Removed in every case, since a leftover marker would still carry a
                  // modification time and count as a beat.
                  QFile::remove(box.dir.filePath("helper-heartbeat"));
                  if (marker) {
                      QFile beat(box.dir.filePath("helper-heartbeat"));
                      ASSERT_TRUE(beat.open(QIODevice::WriteOnly));
                      // Set last, with nothing written afterwards, because a later write would
                      // move the modification time again.
                      beat.setFileTime(*marker, QFileDevice::FileModificationTime);
                  }
              };
    using Decision = HelperWatchdogPolicy::Decision;
    struct Case
    {
        const char *name;
        std::optional<QDateTime> value, fileValue, marker;
        std::optional<QDateTime> latest;
        Decision decision;
    };
    // Each row gives the three readings, the one that should win and the decision. In the last row
    // the ages are 100, 20 and 60 seconds and 20 wins. In "only future readings" all three are
    // discarded, which leaves no beat, and the helper launched 300 seconds ago is to be replaced.
    const Case cases[] = {
            // A value left from before the clock went back must not hide the beat of now.
            {"stale future value, marker beats now", now.addSecs(3600), std::nullopt, now.addSecs(-10),
             now.addSecs(-10), Decision::leaveAlone},
            {"stale future file value, value beats now", now.addSecs(-5), now.addSecs(7200), std::nullopt,
             now.addSecs(-5), Decision::leaveAlone},
            {"only future readings", now.addSecs(3600), now.addSecs(60), now.addSecs(30), std::nullopt,
             Decision::replaceStaleInstance},
            {"old beat since the launch", now.addSecs(-200), std::nullopt, now.addSecs(3600), now.addSecs(-200),
             Decision::suspectStaleRead},
            {"newest of three", now.addSecs(-100), now.addSecs(-20), now.addSecs(-60), now.addSecs(-20),
             Decision::leaveAlone},
    };
    for (const Case &c : cases) {
        setReadings(c.value, c.fileValue, c.marker);
        // The time is passed in because readings later than it are dropped before the newest is
        // taken. Taking the newest first would let a future value hide a valid beat.
        const std::optional<QDateTime> latest = box.exchange.latestHelperHeartbeat(now);
        EXPECT_EQ(latest, c.latest) << c.name;
        // A beat may be 120 seconds old, and an instance gets 90 seconds after its launch. The
        // beat of 200 seconds ago exceeds the first limit but is later than the launch 300 seconds
        // ago, so the read is suspected and not the helper.
        EXPECT_EQ(HelperWatchdogPolicy::decide(latest, launched, true, now, 120, 90), c.decision) << c.name;
        // Freshness must equal isRecent applied to the very reading the watchdog was given,
        // including the row where there is none.
        EXPECT_EQ(box.exchange.isHelperHeartbeatFresh(now), AppGroupExchange::isRecent(latest, now, 90)) << c.name;
    }
}

TEST(AppGroupExchange, HistoriesKeepTheNewestTwelveInOrder)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    const QDateTime t = utcTime("2024-05-01T10:00:00Z");
    // Thirteen entries, one more than the history holds. "exit 0" falls out, so the first left is
    // "exit 1", stamped one second after t.
    for (int i = 0; i < 13; ++i)
        x.appendHelperExitHistory(QStringLiteral("exit %1").arg(i), t.addSecs(i));
    const QStringList history = x.helperExitHistory();
    ASSERT_EQ(history.size(), 12);
    EXPECT_EQ(history.first(), "2024-05-01T10:00:01Z exit 1");
    EXPECT_EQ(history.last(), "2024-05-01T10:00:12Z exit 12");

    // The two histories treat an empty text differently: an exit without a reason is not added,
    // while a watchdog decision is kept as its time followed by a blank.
    x.appendHelperExitHistory(QString(), t);
    EXPECT_EQ(x.helperExitHistory().size(), 12);
    x.appendWatchdogDecision(QString(), t);
    EXPECT_EQ(x.watchdogDecisionHistory(), QStringList{"2024-05-01T10:00:00Z "});

    const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // An empty reason still sets the reason and the time, but adds nothing to the history. The
    // size therefore stays at twelve below.
    x.recordHelperExit(QString(), distantPast);
    EXPECT_EQ(x.helperExitReason(), QString());
    EXPECT_EQ(x.helperExitAt(), distantPast);
    EXPECT_EQ(x.helperExitHistory().size(), 12);
    x.recordHelperExit(QStringLiteral("user clicked Quit in helper menu"), t.addSecs(100));
    EXPECT_EQ(x.helperExitReason(), "user clicked Quit in helper menu");
    // 100 seconds after 10:00:00 gives the 10:01:40 in the entry.
    EXPECT_EQ(x.helperExitHistory().last(), "2024-05-01T10:01:40Z user clicked Quit in helper menu");
}

// The window includes the start and excludes the end. For an hour from 10:00:00, second 3599 is
// still active, and at second 3600 the event stops being active and counts as expired.
TEST(AppGroupExchange, PendingAutostartWindowAndMatching)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    const QDateTime ten = utcTime("2024-05-01T10:00:00Z");
    // The id carries a prefix, which the getter returns unchanged. Matching is looser: further
    // down the event is cleared by an id without that prefix.
    x.setPendingAutostart({.id = "cal:abc", .title = "t", .start = ten, .end = ten.addSecs(3600)});
    EXPECT_EQ(x.activePendingAutostartEventId(ten), "cal:abc");
    EXPECT_EQ(x.activePendingAutostartEventId(ten.addSecs(3599)), "cal:abc");
    EXPECT_FALSE(x.activePendingAutostartEventId(ten.addSecs(3600)));
    EXPECT_FALSE(x.activePendingAutostartEventId(ten.addSecs(-1)));
    EXPECT_TRUE(x.isPendingAutostartExpired(ten.addSecs(3600)));
    EXPECT_FALSE(x.isPendingAutostartExpired(ten.addSecs(3599)));

    // A request for a different event returns false and leaves the pending one in place, so a late
    // caller can't cancel an autostart that isn't its own.
    EXPECT_FALSE(x.clearPendingAutostart(QStringLiteral("other")));
    EXPECT_TRUE(x.pendingAutostartEventId());
    // The same event under its Google variant matches.
    EXPECT_TRUE(x.clearPendingAutostart(QStringLiteral("abc") + EventReminderPlanner::googleEventSuffix));
    // Id, start and end go together. A start or end left behind would give the next pending event
    // a wrong window.
    EXPECT_FALSE(x.pendingAutostartEventId() || x.pendingAutostartEventStart() || x.pendingAutostartEventEnd());
    // With nothing pending there is nothing to expire either.
    EXPECT_FALSE(x.isPendingAutostartExpired(ten));
}

TEST(AppGroupExchange, DismissedEventsAreUniqueAndBounded)
{
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    x.markHelperDismissed("a");
    x.markHelperDismissed("a");
    EXPECT_EQ(x.helperDismissedEventIds(), QStringList{"a"});
    // Together with "a" this makes six more ids than the limit allows. The size must stop at the
    // limit, and the newest id, numbered limit + 4, must still be at the end.
    for (int i = 0; i < AppGroupExchange::dismissedEventLimit + 5; ++i)
        x.markHelperDismissed(QStringLiteral("e%1").arg(i));
    const QStringList list = x.helperDismissedEventIds();
    EXPECT_EQ(list.size(), AppGroupExchange::dismissedEventLimit);
    EXPECT_EQ(list.last(), QStringLiteral("e%1").arg(AppGroupExchange::dismissedEventLimit + 4));
}

// ---- Snooze and quiet requests ----------------------------------------------------------------

class HelperSnooze : public ::testing::Test
{
protected:
    // Declared before scopedClock, which refers to it, and so destroyed after it.
    FakeClock clock{utcTime("2024-05-01T10:00:00Z")};
    // While this object lives, code that asks for the current time gets the fake clock. That is
    // how requestHelperSnooze, which takes no current time, can be checked for an exact
    // requestedAt.
    ScopedClock scopedClock{clock};
    MemoryExchange m;
    AppGroupExchange &x = m.exchange;
    QDateTime now() const { return clock.now(); }
};

TEST_F(HelperSnooze, EffectiveEndFollowsAPendingRequest)
{
    // This is the snooze already in force. The requests below are wishes stored beside it, and the
    // effective end combines both.
    x.setAutoRecordingSnoozeDate(now().addSecs(3600));
    EXPECT_EQ(x.effectiveAutoRecordingSnoozeUntil(), now().addSecs(3600));
    EXPECT_TRUE(x.isAutoRecordingSnoozed());
    // The open request cancels the snooze in effect at once, although the stored date is still an
    // hour ahead.
    x.requestOpenHelperSnooze();
    EXPECT_FALSE(x.effectiveAutoRecordingSnoozeUntil());
    EXPECT_FALSE(x.isAutoRecordingSnoozed());
    // The open request has to go first. While it is pending there is no effective snooze whatever
    // the date says, so the check of a past date below would prove nothing.
    x.clearHelperSnoozeRequest();
    x.setAutoRecordingSnoozeDate(now().addSecs(-60));
    EXPECT_FALSE(x.isAutoRecordingSnoozed());
}

TEST_F(HelperSnooze, ARequestNeverShortensTheSnooze)
{
    x.setAutoRecordingSnoozeDate(now().addSecs(3600));
    // With a snooze that runs for another 3600 seconds, a request for 600 is raised to 3600, an
    // equal one stays, and 7200 extends it.
    for (const auto &[given, expected] : {std::pair{600, 3600}, std::pair{3600, 3600}, std::pair{7200, 7200}}) {
        // Each round must start from the stored snooze alone. A request left from the round before
        // would otherwise take part in the comparison.
        x.clearHelperSnoozeRequest();
        x.requestHelperSnooze(now().addSecs(given));
        ASSERT_TRUE(x.helperSnoozeRequest());
        EXPECT_EQ(x.helperSnoozeRequest()->until, now().addSecs(expected)) << given;
        EXPECT_EQ(x.helperSnoozeRequest()->requestedAt, now());
        EXPECT_FALSE(x.helperSnoozeRequest()->dropFirst);
    }
}

// The open request lifts the rule that a request can't shorten the snooze. The stored 7200 seconds
// no longer count, so the new end is 600 and not 7200, and dropFirst tells whoever applies it to
// discard the old snooze.
TEST_F(HelperSnooze, ASnoozeAfterAnOpenRequestDropsTheOldSnoozeFirst)
{
    x.setAutoRecordingSnoozeDate(now().addSecs(7200));
    x.requestOpenHelperSnooze();
    x.requestHelperSnooze(now().addSecs(600));
    const auto request = x.helperSnoozeRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->dropFirst);
    EXPECT_EQ(request->until, now().addSecs(600));
}

TEST_F(HelperSnooze, TheDrainClearsOnlyTheRequestItApplied)
{
    x.requestHelperSnooze(now().addSecs(600));
    // A copy, as held by whoever is applying the request while a newer one arrives.
    const HelperSnoozeRequest applied = *x.helperSnoozeRequest();
    // Moves the clock so that the second request differs from the first in its time as well as its
    // end.
    clock.advance(5);
    x.requestHelperSnooze(now().addSecs(1200));
    // The stored request is no longer the one that was applied, so it is left alone and the result
    // is false. Clearing it regardless would lose the newer wish.
    EXPECT_FALSE(x.clearHelperSnoozeRequest(applied));
    ASSERT_TRUE(x.helperSnoozeRequest());
    EXPECT_TRUE(x.clearHelperSnoozeRequest(*x.helperSnoozeRequest()));
    EXPECT_FALSE(x.helperSnoozeRequest());
    // The drop flag is stored under a key of its own and must be cleared with the request, or it
    // would carry over to the next one.
    EXPECT_FALSE(x.helperSnoozeDropFirst());
}

TEST_F(HelperSnooze, QuietRequestIsTakenOnce)
{
    EXPECT_FALSE(x.consumeDetectionQuietRequest(now()));
    x.setDetectionQuietRequestedUntil(now().addSecs(900));
    clock.advance(10);
    // The result is the number of seconds left, 900 less the 10 that passed, and not the end time.
    // Taking the request also removes it, as the next line checks.
    EXPECT_EQ(x.consumeDetectionQuietRequest(now()), 890.0);
    EXPECT_FALSE(x.detectionQuietRequestedUntil());
    // A request whose end has passed yields nothing but is removed all the same, so it isn't
    // looked at again.
    x.setDetectionQuietRequestedUntil(now().addSecs(-1));
    EXPECT_FALSE(x.consumeDetectionQuietRequest(now()));
    EXPECT_FALSE(x.detectionQuietRequestedUntil());
}

// ---- Container files --------------------------------------------------------------------------

TEST(AppGroupExchangeFiles, EventsSnapshotRoundTripsAndLosesOnlyAMalformedEvent)
{
    // Created before the exchange so that messages from its construction are caught too. The
    // counts below are running totals over the whole test.
    test::LogCapture log;
    AppGroupExchange x(freshGroupId("events"));
    EXPECT_TRUE(x.readEventsSnapshot().isEmpty());
    // A snapshot that was never written is a normal state: the list is empty and nothing is
    // logged.
    EXPECT_TRUE(log.texts().isEmpty());
    const QDateTime ten = utcTime("2024-05-01T10:00:00Z");
    const QList<MenuEventSnapshot> events{
            {.id = "a", .title = "A", .start = ten, .end = ten.addSecs(60)},
            {.id = "b", .title = "B", .start = ten, .end = ten.addSecs(60), .isAllDay = true}};
    x.writeEventsSnapshot(events);
    EXPECT_EQ(x.readEventsSnapshot(), events);
    EXPECT_FALSE(QFile::permissions(*x.containerURL() + "/events-snapshot.json") & others);

    // The broken entry stands between two good ones, so the test would notice a reader that stops
    // at the first failure and loses the event after it.
    QJsonArray array{events[0].encode(), QJsonObject{{"id", "broken"}}, events[1].encode()};
    QFile file(*x.containerURL() + "/events-snapshot.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(array).toJson());
    file.close();
    EXPECT_EQ(x.readEventsSnapshot(), events);
    // One message for the one dropped event, and none for the two that were kept.
    EXPECT_EQ(log.texts().size(), 1);

    // Opening the same file again with WriteOnly empties it, so nothing of the longer array
    // remains after the new text.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON of the wrong shape. Here no single event can be skipped, so the whole read fails
    // with an empty list and a message that names the file.
    file.write("{\"not\": \"a list\"}");
    file.close();
    EXPECT_TRUE(x.readEventsSnapshot().isEmpty());
    EXPECT_EQ(log.texts().size(), 2);
    EXPECT_TRUE(log.texts().last().startsWith("AppGroupExchange failed to read events-snapshot.json: "));
    // No temporary copies stay behind.
    EXPECT_EQ(QDir(*x.containerURL()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST(AppGroupExchangeFiles, DetectionConfigWarnsOnEveryBadRead)
{
    test::LogCapture log;
    AppGroupExchange x(freshGroupId("config"));
    EXPECT_FALSE(x.readDetectionConfig());
    // Removing a file that isn't there is as quiet as reading it: the log is still empty
    // afterwards.
    x.removeDetectionConfig();
    EXPECT_TRUE(log.texts().isEmpty());
    const MenuDetectionConfigSnapshot config{.payload = "{\"global\":{}}",
                                             .fetchedAt = utcTime("2024-05-01T10:00:00Z")};
    x.writeDetectionConfig(config);
    EXPECT_EQ(x.readDetectionConfig(), config);

    QFile file(*x.containerURL() + "/detection-config.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text breaks off before the closing brace, as a file cut short would.
    file.write("{\"payload\": 1");
    file.close();
    EXPECT_FALSE(x.readDetectionConfig());
    // The second read repeats the first on purpose: a failure is not remembered, so two bad reads
    // leave two messages.
    EXPECT_FALSE(x.readDetectionConfig());
    EXPECT_EQ(log.texts().size(), 2);
    x.removeDetectionConfig();
    // Removal does not depend on the content: a file that can't be read can still be removed.
    EXPECT_FALSE(QFile::exists(file.fileName()));
}

TEST(AppGroupExchangeFiles, LeftoverTemporaryCopiesAreRemovedWhenTheGroupOpens)
{
    const QString group = freshGroupId("leftovers");
    const QString container = *AppGroupExchange::containerPath(group);
    // The folder and its files must exist before the exchange is constructed, because the cleanup
    // happens when it opens the group.
    QDir().mkpath(container);
    // The name is a dot, the container file it belongs to, a unique part and the ending. This is
    // the one file that gets an older time below.
    const QString old = container + "/.events-snapshot.json.0B1C.tmp";
    const QString fresh = container + "/.detection-config.json.0B1D.tmp";
    const QString foreign = container + "/.notes.tmp";
    for (const QString &path : {old, fresh, foreign}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
    }
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Ten minutes back makes this copy old enough to count as abandoned. The others keep the time
    // of their creation a moment ago.
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime);
    f.close();
    AppGroupExchange x(group);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh)); // may be a write in progress elsewhere
    EXPECT_TRUE(QFile::exists(foreign));
}

// ---- Two processes ------------------------------------------------------------------------------

// Runs only as the child of the next test.
TEST(AppGroupExchangeChild, MarksDismissedEvents)
{
    // Set only by the parent test. In an ordinary run of the suite it is empty and this test skips
    // itself.
    const QString group = qEnvironmentVariable("MURVANE_EXCHANGE_APPEND_GROUP");
    if (group.isEmpty())
        GTEST_SKIP() << "child half of a two-process test";
    AppGroupExchange x(group);
    for (int i = 0; i < 100; ++i)
        x.markHelperDismissed(QStringLiteral("child-%1").arg(i));
}

// An append reads the list, adds an entry and writes the list back. If two processes interleave
// there, one overwrites the entry of the other, so the final count shows whether appends are kept
// apart across processes.
TEST(AppGroupExchange, TwoProcessesAppendingKeepEveryEntry)
{
    const QString group = freshGroupId("append");
    AppGroupExchange x(group);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MURVANE_EXCHANGE_APPEND_GROUP", group);
    child.setProcessEnvironment(env);
    // Starts this same test program again, filtered to the one child test, with the group handed
    // over through the environment.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AppGroupExchangeChild.MarksDismissedEvents"});
    // Waits until the child is running before the parent begins its own appends, which gives the
    // two loops a chance to overlap.
    ASSERT_TRUE(test::waitForStarted(child));
    for (int i = 0; i < 100; ++i)
        x.markHelperDismissed(QStringLiteral("parent-%1").arg(i));
    ASSERT_TRUE(test::waitForFinished(child));
    // A skipped test ends with 0 as well, so this alone does not prove that the child appended.
    // The count of 200 does.
    ASSERT_EQ(child.exitCode(), 0);
    // A separate reader on the file, so the count comes from what was written and not from values
    // the parent's exchange holds.
    FilePreferencesStore reader(*x.suitePlistURL());
    const QVariantList list = reader.value(key(Key::helperDismissedEventIds)).toList();
    // 100 ids from each side, all different because of their prefixes. This also needs
    // dismissedEventLimit to be at least 200, or the oldest would be dropped.
    EXPECT_EQ(list.size(), 200);
}
