// The file-backed preferences store: typed values on disk, atomic replacement, changes seen by
// other stores on the same file in this and another process.
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/TinyDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <condition_variable>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace murvane;

namespace {

// Collects the warnings written through Qt's message handler while it lives.
class WarningCapture
{
public:
    // Qt takes a plain function as its message handler, so the lambda captures nothing and the
    // texts go to a static list. Use one capture at a time: a second one would clear the list of
    // the first.
    WarningCapture()
    {
        s_messages.clear();
        // Debug and info messages are dropped while the capture lives, since nothing is passed on
        // to the earlier handler.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg || type == QtCriticalMsg)
                s_messages.append(text);
        });
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

QString prefsPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("suite.json"));
}

// Replaces whatever the file held, and closes it on return, so a store that reads next finds the
// full contents. A failed assertion leaves just this helper: the test is marked as failed but goes
// on.
void writeRaw(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(FilePreferencesStore, SuiteFileLivesInTheUsersConfigFolder)
{
    auto store = FilePreferencesStore::forSuite(QStringLiteral("murvane-tests"));
    ASSERT_TRUE(store);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = config + QStringLiteral("/murvane/murvane-tests.json");
    store->setValue(QStringLiteral("k"), true);
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    // A second store built on the expected path reads the value back, which shows that the suite's
    // store writes this very file.
    EXPECT_EQ(FilePreferencesStore(file).value(QStringLiteral("k")), QVariant(true));

    // A suite name becomes a file name. An empty one, a dot name or one with a slash would name a
    // folder or lead out of the config folder, so it gets no path.
    for (const char *bad : {"", ".", "..", "../escape", "a/b"})
        EXPECT_FALSE(FilePreferencesStore::pathForSuite(QString::fromUtf8(bad))) << bad;
}

TEST(FilePreferencesStore, EveryValueTypeSurvivesTheFileExactly)
{
    QTemporaryDir dir;
    // The 876 ms at the end make the test fail if the file kept whole seconds alone.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765432109876, Qt::UTC);
    // The same 1 as integer, double and text: just the stored type tells the three apart.
    const QVariantList list{QVariant(qint64(1)), QVariant(1.0), QVariant(QStringLiteral("1"))};
    // The byte array's length is given because its first byte is zero, which would otherwise end
    // the string at once.
    const QVariantMap map{{QStringLiteral("bytes"), QByteArray("\x00\xff", 2)}, {QStringLiteral("list"), list}};
    // Values that plain JSON would change. The largest qint64 has more digits than a double can
    // hold, 2.0 could come back as an integer, and infinity has no JSON number at all.
    const std::vector<std::pair<QString, QVariant>> values{
        {"bool", true},
        {"int", std::numeric_limits<qint64>::max()},
        {"negative", std::numeric_limits<qint64>::min()},
        {"double", 2.0},
        {"fraction", 0.1},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"string", QStringLiteral("grüße \"quoted\"")},
        {"bytes", QByteArray("\x01\x02 text", 7)},
        {"date", date},
        {"list", list},
        {"map", map},
    };
    {
        WarningCapture warnings;
        FilePreferencesStore writer(prefsPath(dir));
        for (const auto &[key, value] : values)
            writer.setValue(key, value);
        EXPECT_EQ(warnings.messages(), QStringList()) << "every value is stored";
    }
    // The writer is gone by now, so what this store knows can come from the file alone.
    FilePreferencesStore reader(prefsPath(dir));
    EXPECT_EQ(reader.keys().size(), qsizetype(values.size()));
    for (const auto &[key, value] : values) {
        const QVariant read = reader.value(key);
        // QVariant compares numbers by value, so an integer 2 would equal the double 2.0. The type
        // therefore needs a check of its own.
        EXPECT_EQ(read.metaType(), value.metaType()) << key.toStdString();
        EXPECT_EQ(read, value) << key.toStdString();
    }
    // Integers and doubles stay apart inside containers too.
    EXPECT_EQ(reader.value("list").toList().at(0).metaType().id(), QMetaType::LongLong);
    // Comparing the lists as a whole would let 1 pass for 1.0, so the elements' types are looked
    // at one by one.
    EXPECT_EQ(reader.value("list").toList().at(1).metaType().id(), QMetaType::Double);
    EXPECT_EQ(reader.value("map").toMap().value("bytes").metaType().id(), QMetaType::QByteArray);
}

TEST(FilePreferencesStore, NormalisesNarrowTypesAndRefusesOthers)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    // Narrow types are widened when they are set: int to qint64, float to double, a string list to
    // a list of variants. The store answers with the wide type even before the file is read again.
    // 0.5 is exact in both float and double.
    store.setValue("int", 5);
    store.setValue("float", 0.5f);
    store.setValue("strings", QStringList{"a", "b"});
    EXPECT_EQ(store.value("int").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(store.value("float").metaType().id(), QMetaType::Double);
    EXPECT_EQ(store.value("strings"), QVariant(QVariantList{"a", "b"}));

    QSignalSpy changes(&store, &PreferencesStore::valueChanged);
    WarningCapture warnings;
    store.setValue("url", QUrl("https://example.com"));
    // One element that cannot be stored makes the store refuse the whole list, so a reader is not
    // handed a shortened one.
    store.setValue("nested", QVariantList{QVariant(QUrl("x"))});
    // 18446744073709551615 does not fit a qint64, whose maximum is 9223372036854775807. It is
    // refused rather than wrapped to a negative number.
    store.setValue("huge", QVariant(std::numeric_limits<quint64>::max()));
    EXPECT_FALSE(store.contains("url"));
    EXPECT_FALSE(store.contains("nested"));
    EXPECT_FALSE(store.contains("huge"));
    EXPECT_EQ(changes.count(), 0);
    // Each refusal is said, naming the key and the type.
    ASSERT_EQ(warnings.messages().size(), 3) << warnings.messages().join('\n').toStdString();
    EXPECT_TRUE(
            warnings.messages().at(0).contains(QStringLiteral("the value of url is not stored: a value of type QUrl")))
            << warnings.messages().at(0).toStdString();
    EXPECT_TRUE(warnings.messages().at(2).contains(QStringLiteral("the value of huge is not stored")))
            << warnings.messages().at(2).toStdString();
    // The three are int, float and strings. The refused url, nested and huge left no trace in the
    // file.
    EXPECT_EQ(FilePreferencesStore(prefsPath(dir)).keys().size(), 3) << "the file holds the stored values alone";
}

TEST(FilePreferencesStore, ReportsOnlyRealChanges)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    QSignalSpy changes(&store, &PreferencesStore::valueChanged);
    store.setValue("k", qint64(1));
    store.setValue("k", qint64(1));
    store.setValue("k", 1.0); // same number, other type: a change
    store.removeValue("k");
    store.removeValue("k");
    store.setValue("k", QVariant()); // absent already
    // Traced through: the first 1 counts, its repeat does not, 1.0 counts, the first removal
    // counts, and neither the second removal nor the invalid value finds anything to remove. That
    // makes three.
    ASSERT_EQ(changes.count(), 3);
    for (const auto &change : changes)
        EXPECT_EQ(change.at(0).toString(), QStringLiteral("k"));
}

TEST(FilePreferencesStore, DamagedFileReadsEmptyAndIsKeptAside)
{
    QTemporaryDir dir;
    writeRaw(prefsPath(dir), "{ not json");
    // The constructor already reads the file, so the damaged contents have been set aside before
    // the first call.
    FilePreferencesStore store(prefsPath(dir));
    EXPECT_TRUE(store.keys().isEmpty());
    QFile aside(prefsPath(dir) + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy is compared byte for byte, since it is what is left for a user who wants to recover
    // the settings.
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));

    // The damage must not block the store: the next write puts a readable file in place.
    store.setValue("k", true);
    FilePreferencesStore reader(prefsPath(dir));
    EXPECT_EQ(reader.value("k"), QVariant(true));
}

TEST(FilePreferencesStore, EntriesWithUnknownOrMismatchedTagsAreSkipped)
{
    // An entry is an object with exactly one known tag and a value that fits it. 1.5 is no
    // integer, two tags are ambiguous, and one bad element takes its whole list with it, so just
    // "ok" passes.
    auto decoded = FilePreferencesStore::decode(R"({
        "ok": {"int": 3},
        "fraction": {"int": 1.5},
        "unknown": {"colour": "#FFFFFFFF"},
        "twoTags": {"int": 1, "real": 1},
        "plain": 3,
        "badBase64": {"data": "***"},
        "badDate": {"date": "yesterday"},
        "badInList": {"array": [{"int": 1}, {"nope": 2}]}
    })");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->keys(), QStringList{"ok"});
    // A bad entry costs that entry alone, but a top level that is no object, or an empty text,
    // fails the decoding as a whole.
    EXPECT_FALSE(FilePreferencesStore::decode("[1, 2]"));
    EXPECT_FALSE(FilePreferencesStore::decode(""));
}

TEST(FilePreferencesStore, TwoStoresOnOneFileSeeEachOthersChanges)
{
    QTemporaryDir dir;
    FilePreferencesStore first(prefsPath(dir));
    FilePreferencesStore second(prefsPath(dir));
    QSignalSpy secondChanges(&second, &PreferencesStore::valueChanged);

    first.setValue("shared", QStringLiteral("from first"));
    // The second store learns of the write through the event loop, which this wait runs.
    ASSERT_TRUE(secondChanges.wait(murvane::test::hangGuard(5000)));
    EXPECT_EQ(secondChanges.at(0).at(0).toString(), QStringLiteral("shared"));
    EXPECT_EQ(second.value("shared"), QVariant(QStringLiteral("from first")));

    // Writes of different keys made before either store has heard of the other's keep both.
    first.setValue("a", qint64(1));
    // No event loop ran since the first store wrote "a". The second store therefore has to merge
    // its change into what the file holds now; writing out its own view would drop "a".
    second.setValue("b", qint64(2));
    // A fresh store knows the file alone, so finding both keys proves the merge reached the disk.
    FilePreferencesStore third(prefsPath(dir));
    EXPECT_EQ(third.value("a"), QVariant(qint64(1)));
    EXPECT_EQ(third.value("b"), QVariant(qint64(2)));

    QSignalSpy firstChanges(&first, &PreferencesStore::valueChanged);
    second.removeValue("shared");
    ASSERT_TRUE(firstChanges.wait(murvane::test::hangGuard(5000)));
    EXPECT_FALSE(first.contains("shared"));
}

// Runs only as the child process of the next test.
TEST(FilePreferencesChild, WritesOneValue)
{
    // The parent hands the path over in the environment. Without it the test skips, so an ordinary
    // run of the whole binary passes over it.
    const QString path = qEnvironmentVariable("MURVANE_PREFS_CHILD_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "child half of a two-process test";
    FilePreferencesStore store(path);
    store.setValue("fromChild", qint64(7));
}

TEST(FilePreferencesStore, ChangeInAnotherProcessIsReported)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    store.setValue("mine", true);
    QSignalSpy changes(&store, &PreferencesStore::valueChanged);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MURVANE_PREFS_CHILD_FILE", prefsPath(dir));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FilePreferencesChild.WritesOneValue"});
    ASSERT_TRUE(test::waitForFinished(child));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    // The signal may have come in while the child was waited for. `wait` looks for a further
    // signal, so calling it then would time out.
    if (changes.isEmpty()) {
        ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    }
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("fromChild"));
    EXPECT_EQ(store.value("fromChild"), QVariant(qint64(7)));
    // The child started with a store of its own and wrote one key. That "mine" is still there
    // shows it kept what the file held.
    EXPECT_EQ(store.value("mine"), QVariant(true));
}

TEST(FilePreferencesStore, WritesFromSeveralThreadsAllLand)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 10; ++i)
                store.setValue(QStringLiteral("t%1_%2").arg(t).arg(i), qint64(i));
        });
    }
    for (auto &writer : writers)
        writer.join();
    // Four threads write ten keys each under names of their own, t0_0 to t3_9, so a lost update
    // would show as fewer than 40. Memory and file are counted separately because either could
    // lose one.
    EXPECT_EQ(store.keys().size(), 40);
    EXPECT_EQ(FilePreferencesStore(prefsPath(dir)).keys().size(), 40);
}

TEST(FilePreferencesStore, UnwritableFileKeepsChangesAndWritesThemLater)
{
    QTemporaryDir dir;
    // A plain file where the folder should be: nothing can be written below it.
    writeRaw(dir.filePath("blocked"), "");
    const QString path = dir.filePath("blocked/suite.json");
    FilePreferencesStore store(path);
    // The capture begins after the store is built, so the single warning expected below comes from
    // the writes.
    WarningCapture warnings;
    store.setValue("first", qint64(1));
    store.setValue("again", qint64(3));
    // The failure is said once, not again for each write that meets it.
    ASSERT_EQ(warnings.messages().size(), 1) << warnings.messages().join('\n').toStdString();
    EXPECT_TRUE(warnings.messages().at(0).startsWith(QStringLiteral("Preferences file ") + path
                                                     + QStringLiteral(" could not be written")))
            << warnings.messages().at(0).toStdString();
    // A failed write does not undo the change: the store goes on answering with the new value from
    // memory.
    EXPECT_EQ(store.value("first"), QVariant(qint64(1)));
    // Reloading finds no file. The store must not take that for a removal of the values it has yet
    // to write.
    store.reload();
    EXPECT_EQ(store.value("first"), QVariant(qint64(1)));

    // With the plain file out of the way the folder can be made. The next write then carries the
    // held-back changes along with its own.
    ASSERT_TRUE(QFile::remove(dir.filePath("blocked")));
    store.setValue("second", qint64(2));
    EXPECT_EQ(warnings.messages().size(), 1) << warnings.messages().join('\n').toStdString();
    FilePreferencesStore reader(path);
    EXPECT_EQ(reader.value("first"), QVariant(qint64(1)));
    EXPECT_EQ(reader.value("second"), QVariant(qint64(2)));
}

// A write that the disk cuts short keeps the file as it was, names the full disk (the cut write
// alone tells "Unknown error") and leaves no copy behind; the change stays in force here.
TEST(FilePreferencesStore, AFullDiskKeepsTheFileWholeAndSaysSo)
{
    QTemporaryDir dir;
    // The test needs a disk small enough to fill. Where the machine cannot provide one, the reason
    // is given and the test skips.
    test::TinyDisk disk(dir.filePath(QStringLiteral("small")));
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    const QString path = disk.path() + QStringLiteral("/suite.json");
    FilePreferencesStore store(path);
    WarningCapture warnings;
    // Written while there is still room, so there is a good file that the failed write could
    // spoil.
    store.setValue("kept", qint64(1));
    ASSERT_EQ(warnings.messages(), QStringList());
    disk.fill(8);
    // Too much text for the room left, so the write fails partway and not at the opening of the
    // file.
    store.setValue("large", QString(100000, u'x'));
    ASSERT_EQ(warnings.messages().size(), 1);
    EXPECT_TRUE(warnings.messages().at(0).contains(QStringLiteral("could not be written (The disk is full.)")))
            << warnings.messages().at(0).toStdString();
    EXPECT_EQ(store.value("large").toString().size(), 100000);
    // The store itself still knows "large", so a second store is needed to see what the disk
    // holds.
    FilePreferencesStore reader(path);
    EXPECT_EQ(reader.keys(), QStringList{"kept"});
    EXPECT_EQ(QDir(disk.path()).entryList({QStringLiteral("suite.json.tmp.*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST(FilePreferencesStore, DamagedFileIsReportedAndKeptAsideWithoutLoop)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    store.setValue("a", qint64(1));
    store.setValue("b", QStringLiteral("two"));

    WarningCapture warnings;
    QSignalSpy changes(&store, &PreferencesStore::valueChanged);
    // Another writer leaves a truncated file behind.
    writeRaw(prefsPath(dir), "{\n    \"a\": {\"int\": 1},\n    \"b\": {\"str");
    // Reloading directly, without waiting for the folder watch, means the warning has been given
    // when the call returns.
    store.reload();
    ASSERT_EQ(warnings.messages().size(), 1) << warnings.messages().join('\n').toStdString();
    EXPECT_TRUE(warnings.messages().at(0).contains(prefsPath(dir) + ".damaged"));

    // What this store knew is not forgotten, and the next write puts it back into the file.
    EXPECT_EQ(store.value("a"), QVariant(qint64(1)));
    EXPECT_EQ(store.value("b"), QVariant(QStringLiteral("two")));
    EXPECT_EQ(changes.count(), 0);
    store.setValue("c", true);
    // "b" was cut off in the file, so it can come back from the store's memory alone. "c" is the
    // new write.
    EXPECT_EQ(FilePreferencesStore(prefsPath(dir)).keys(), (QStringList{"a", "b", "c"}));
    QFile aside(prefsPath(dir) + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().startsWith("{\n    \"a\""));

    // Reading the same damaged file again neither rewrites the copy nor warns again, so the folder
    // watch does not feed itself.
    writeRaw(prefsPath(dir), "garbage");
    // A watcher of the test's own counts changes to the folder, independent of what the store
    // reports.
    QFileSystemWatcher folder({dir.path()});
    QSignalSpy folderChanges(&folder, &QFileSystemWatcher::directoryChanged);
    store.reload();
    store.reload();
    QCoreApplication::processEvents();
    // One warning for the truncated file and one for "garbage". The second reload of the same
    // garbage adds none.
    EXPECT_EQ(warnings.messages().size(), 2) << warnings.messages().join("\n").toStdString();
    int settled = 0;
    // Goes round once for each folder change that arrives within 300 ms of the last, and ends at
    // the first quiet spell. Three late changes give 3; a store that feeds its own watch reaches
    // 20, where the loop gives up and the check below fails.
    while (folderChanges.wait(300) && ++settled < 20) {
    }
    EXPECT_LT(settled, 20) << "the store keeps rewriting its folder";
}

// A damaged file met on a full disk: the copy kept aside from an earlier damage stays whole (the
// save of the new one found no room), and the warning says the contents could not be kept.
TEST(FilePreferencesStore, ADamagedFileOnAFullDiskLeavesTheEarlierCopyWhole)
{
    QTemporaryDir dir;
    test::TinyDisk disk(dir.filePath(QStringLiteral("small")));
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    const QString path = disk.path() + QStringLiteral("/suite.json");
    // Both files have to be written before the disk is filled; afterwards there would be no room
    // for them.
    writeRaw(path + ".damaged", "an earlier damage");
    // The 4000 spaces make the damaged contents large enough that keeping a copy needs real room.
    writeRaw(path, "{\n    \"a\": {\"int\": 1},\n    \"b\": {\"str" + QByteArray(4000, ' '));
    disk.fill();
    WarningCapture warnings;
    FilePreferencesStore store(path);
    store.reload();
    ASSERT_FALSE(warnings.messages().isEmpty());
    EXPECT_TRUE(warnings.messages().first().contains("could not be kept")) << warnings.messages().first().toStdString();
    QFile aside(path + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // Opening the old copy for writing would have emptied it before the lack of room showed, so
    // the new copy must be complete before it takes the old one's place.
    EXPECT_EQ(aside.readAll(), QByteArray("an earlier damage"));
}

TEST(FilePreferencesStore, EntriesNotUnderstoodSurviveTheNextWrite)
{
    QTemporaryDir dir;
    writeRaw(prefsPath(dir), R"({"known": {"int": 1}, "future": {"colour": "#FFFFFFFF"}, "plain": 3})");
    {
        FilePreferencesStore store(prefsPath(dir));
        // "future" has an unknown tag and "plain" has none. Both stay hidden from callers, though
        // the store must remember them for its next write.
        EXPECT_EQ(store.keys(), QStringList{"known"});
        EXPECT_FALSE(store.contains("future"));
        // Writing one key replaces the whole file, so entries the store does not carry along would
        // be lost here.
        store.setValue("new", true);
    }
    QFile file(prefsPath(dir));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written.value("future"), QJsonValue(QJsonObject{{"colour", "#FFFFFFFF"}}));
    EXPECT_EQ(written.value("plain"), QJsonValue(3));
    EXPECT_EQ(written.value("new"), QJsonValue(QJsonObject{{"bool", true}}));

    // Setting or removing such a key replaces or removes the entry.
    FilePreferencesStore store(prefsPath(dir));
    store.setValue("future", QStringLiteral("now known"));
    // `contains` denies such a key, yet removing it must still take the entry out of the file.
    store.removeValue("plain");
    FilePreferencesStore reader(prefsPath(dir));
    EXPECT_EQ(reader.value("future"), QVariant(QStringLiteral("now known")));
    // A write puts a new file in place of the old one, so the handle opened earlier would still
    // read the old contents. It has to be opened again.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QJsonDocument::fromJson(file.readAll()).object().contains("plain"));
}

TEST(MemoryPreferencesStore, KeepsTypesInsideContainers)
{
    MemoryPreferencesStore store;
    QSignalSpy changes(&store, &PreferencesStore::valueChanged);
    store.setValue("list", QVariantList{QVariant(qint64(1))});
    // The two lists compare equal as variants because 1 equals 1.0. The store has to look at the
    // element types to count this as a change.
    store.setValue("list", QVariantList{QVariant(1.0)});
    store.setValue("map", QVariantMap{{"k", QVariant(QStringLiteral("1"))}});
    store.setValue("map", QVariantMap{{"k", QVariant(qint64(1))}});
    EXPECT_EQ(store.value("list").toList().at(0).metaType().id(), QMetaType::Double);
    EXPECT_EQ(store.value("map").toMap().value("k").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(changes.count(), 4);
}

TEST(MemoryPreferencesStore, WritesFromSeveralThreadsAllLand)
{
    MemoryPreferencesStore store;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 2000; ++i) {
                const QString key = QStringLiteral("t%1_%2").arg(t).arg(i);
                store.setValue(key, qint64(i));
                // Reads back at once while the other threads keep writing: a thread must see its
                // own write without waiting.
                EXPECT_EQ(store.value(key), QVariant(qint64(i)));
            }
        });
    }
    for (auto &writer : writers)
        writer.join();
    EXPECT_EQ(store.keys().size(), 8000);
}

TEST(FilePreferencesStore, DatesTheFileCannotHoldAreRefused)
{
    QTemporaryDir dir;
    // The ends of what the file can hold: the first millisecond of year 1 and the last of year
    // 9999, both in UTC. Both are still accepted.
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    {
        FilePreferencesStore store(prefsPath(dir));
        WarningCapture warnings;
        store.setValue("last", last);
        store.setValue("first", first);
        EXPECT_EQ(warnings.messages(), QStringList());
        // One millisecond beyond either end: the start of year 10000, and the last moment before
        // year 1.
        for (const QDateTime &date : {last.addMSecs(1), first.addMSecs(-1)}) {
            // The capture is shared by both rounds, so the new warning is counted from where this
            // round began.
            const qsizetype before = warnings.messages().size();
            store.setValue("outside", date);
            EXPECT_FALSE(store.contains("outside")) << date.toString().toStdString();
            ASSERT_EQ(warnings.messages().size(), before + 1) << date.toString().toStdString();
            EXPECT_TRUE(warnings.messages().last().contains(QStringLiteral("the value of outside is not stored")));
        }
        // The range holds inside containers too: one date outside it refuses the list.
        store.setValue("outsideInList", QVariantList{QVariant(last.addDays(1))});
        EXPECT_FALSE(store.contains("outsideInList"));
    }
    FilePreferencesStore reader(prefsPath(dir));
    EXPECT_EQ(reader.value("last"), QVariant(last));
    EXPECT_EQ(reader.value("first"), QVariant(first));
}

TEST(FilePreferencesStore, DatesOutsideTheYearsOnceInUtcAreKeptAsWritten)
{
    // In range as written, outside years 1 to 9999 in UTC: read as such, the next write of any
    // other key would have stored an empty date.
    QTemporaryDir dir;
    // 23:30 at one hour behind UTC is 00:30 on 1 January 10000 in UTC, just past the end.
    const QJsonObject late{{"date", "9999-12-31T23:30:00.000-01:00"}};
    // 00:30 at one hour ahead of UTC is 23:30 on the day before year 1 begins.
    const QJsonObject early{{"date", "0001-01-01T00:30:00.000+01:00"}};
    const QJsonObject inList{{"array", QJsonArray{late}}};
    // The counterpart that is read: 22:30 at the same offset is 23:30 UTC, still within year 9999.
    const QJsonObject inRange{{"date", "9999-12-31T22:30:00.000-01:00"}};
    writeRaw(prefsPath(dir),
             QJsonDocument(QJsonObject{{"late", late}, {"early", early}, {"inList", inList}, {"inRange", inRange}})
                     .toJson());
    {
        FilePreferencesStore store(prefsPath(dir));
        EXPECT_EQ(store.keys(), QStringList{"inRange"});
        EXPECT_EQ(store.value("inRange"), QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 30), Qt::UTC)));
        // Setting an unrelated key makes the store write the whole file again, the unread dates
        // included.
        store.setValue("other", true);
    }
    QFile file(prefsPath(dir));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    // Compared as raw JSON, so the text with its original offset must be unchanged and not merely
    // name the same moment.
    EXPECT_EQ(written.value("late"), QJsonValue(late));
    EXPECT_EQ(written.value("early"), QJsonValue(early));
    EXPECT_EQ(written.value("inList"), QJsonValue(inList));
}

// ---- Transactions, deferred writes, permissions ----------------------------------------------

namespace {

// Reads the list, appends and puts it back within one transaction. With separate calls two writers
// could both read five entries and both write six, and one entry would be lost. A missing list
// reads as empty, so the first append creates it.
void appendInTransactions(FilePreferencesStore &store, const QString &tag, int count)
{
    for (int i = 0; i < count; ++i) {
        store.transaction([&](QVariantMap &values) {
            QVariantList list = values.value("list").toList();
            list.append(QStringLiteral("%1-%2").arg(tag).arg(i));
            values.insert("list", list);
        });
    }
}

} // namespace

// Runs only as the child process of the next test.
TEST(FilePreferencesChild, AppendsInTransactions)
{
    const QString path = qEnvironmentVariable("MURVANE_PREFS_CHILD_APPEND");
    if (path.isEmpty())
        GTEST_SKIP() << "child half of a two-process test";
    FilePreferencesStore store(path);
    appendInTransactions(store, "child", 100);
}

TEST(FilePreferencesStore, TwoProcessesAppendingInTransactionsKeepEveryEntry)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MURVANE_PREFS_CHILD_APPEND", prefsPath(dir));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FilePreferencesChild.AppendsInTransactions"});
    // Waits for the child to start and no longer, so that both processes can append at the same
    // time.
    ASSERT_TRUE(test::waitForStarted(child));
    appendInTransactions(store, "parent", 100);
    ASSERT_TRUE(test::waitForFinished(child));
    ASSERT_EQ(child.exitCode(), 0);

    // The parent's store may not have heard of the child's last entries yet, so the file is read
    // by a new one.
    FilePreferencesStore reader(prefsPath(dir));
    const QVariantList list = reader.value("list").toList();
    EXPECT_EQ(list.size(), 200);
    // Each writer's entries stay in its own order.
    QStringList parent, fromChild;
    // How the two writers interleave is left to chance. Splitting by prefix allows the order
    // within each to be checked.
    for (const QVariant &entry : list)
        (entry.toString().startsWith("parent") ? parent : fromChild).append(entry.toString());
    ASSERT_EQ(parent.size(), 100);
    ASSERT_EQ(fromChild.size(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(parent.at(i), QStringLiteral("parent-%1").arg(i));
        EXPECT_EQ(fromChild.at(i), QStringLiteral("child-%1").arg(i));
    }
}

TEST(FilePreferencesStore, TransactionChangesSeveralKeysWithOneReplaceAndReportsThem)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    store.setValue("gone", true);
    store.setValue("kept", qint64(1));
    QSignalSpy changes(&store, &PreferencesStore::valueChanged);
    WarningCapture warnings;

    // The transaction succeeds although one of its values is refused: "bad" is left out with a
    // warning and the other three changes are made.
    ASSERT_TRUE(store.transaction([](QVariantMap &values) {
        values.remove("gone");
        values.insert("id", QStringLiteral("e1"));
        values.insert("start", QDateTime::fromSecsSinceEpoch(100, Qt::UTC));
        values.insert("bad", QVariant::fromValue(QUrl("https://example.com")));
    }));
    QStringList keys;
    for (const auto &args : changes)
        keys.append(args.at(0).toString());
    // The order of the reports is no promise, so the names are sorted before comparing. "kept" is
    // missing from them because it did not change.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"gone", "id", "start"}));
    EXPECT_FALSE(store.contains("bad"));
    ASSERT_EQ(warnings.messages().size(), 1) << warnings.messages().join('\n').toStdString();
    EXPECT_TRUE(
            warnings.messages().at(0).contains(QStringLiteral("the value of bad is not stored: a value of type QUrl")))
            << warnings.messages().at(0).toStdString();

    FilePreferencesStore reader(prefsPath(dir));
    EXPECT_EQ(reader.value("id"), QVariant(QStringLiteral("e1")));
    EXPECT_EQ(reader.value("kept"), QVariant(qint64(1)));
    EXPECT_FALSE(reader.contains("gone"));
    // A transaction that changes nothing does not replace the file.
    const auto inode = [&] { return QFileInfo(prefsPath(dir)).fileTime(QFileDevice::FileMetadataChangeTime); };
    // Despite its name the lambda gives the time of the file's last metadata change, which a
    // replaced file would have anew.
    const QDateTime before = inode();
    // The pause puts the clock clearly past the first time, so a replacement could not hide behind
    // an equal timestamp.
    QThread::msleep(20);
    ASSERT_TRUE(store.transaction([](QVariantMap &) {}));
    EXPECT_EQ(inode(), before);
}

TEST(FilePreferencesStore, DeferredWritesAnswerAtOnceAndReachTheFileInOneBatch)
{
    QTemporaryDir dir;
    // Held by pointer so that the test can choose the moment at which the store is destroyed.
    auto store = std::make_unique<FilePreferencesStore>(prefsPath(dir));
    store->setDeferredWrites(true);
    QSignalSpy changes(store.get(), &PreferencesStore::valueChanged);
    for (int i = 0; i < 50; ++i)
        store->setValue(QStringLiteral("k%1").arg(i), qint64(i));
    // Reads and change signals come at once, before the disk.
    EXPECT_EQ(store->value("k49"), QVariant(qint64(49)));
    EXPECT_EQ(changes.size(), 50);

    bool ran = false;
    std::mutex m;
    std::condition_variable cv;
    // The callback may run on another thread, so the flag is guarded by the mutex.
    store->afterPendingWrites([&] {
        std::lock_guard g(m);
        ran = true;
        cv.notify_all();
    });
    {
        // The condition is checked before waiting, so a callback that has already run is not
        // missed. The ten seconds keep a lost callback from hanging the test.
        std::unique_lock g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return ran; }));
    }
    // Everything written before the callback is in the file by then.
    auto decoded = FilePreferencesStore::decode([&] {
        QFile f(prefsPath(dir));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 50);

    // Writes still pending when the store goes away are written.
    store->setValue("last", true);
    // Nothing has waited for "last", so the destructor must finish the write before it returns;
    // otherwise the reader below would miss it.
    store.reset();
    FilePreferencesStore reader(prefsPath(dir));
    EXPECT_EQ(reader.value("last"), QVariant(true));
}

TEST(FilePreferencesStore, FilePermissionsApplyToTheReplacedFile)
{
    QTemporaryDir dir;
    FilePreferencesStore store(prefsPath(dir));
    store.setFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    store.setValue("secret", true);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // A replacement is a new file that would start with default permissions. The check therefore
    // follows two further writes, not just the first.
    for (const char *key : {"first", "again"}) {
        store.setValue(key, true);
        EXPECT_FALSE(QFile::permissions(prefsPath(dir)) & others) << key;
        EXPECT_TRUE(QFile::permissions(prefsPath(dir)) & QFileDevice::WriteOwner) << key;
    }
}

TEST(FilePreferencesStore, CopiesLeftByADeadWriterAreRemoved)
{
    QTemporaryDir dir;
    const QString old = prefsPath(dir) + ".tmp.0123";
    const QString recent = prefsPath(dir) + ".tmp.4567";
    // Two half-written copies that differ in age alone, so age must be what decides which is
    // removed.
    for (const QString &path : {old, recent})
        writeRaw(path, "{\"half");
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Ten minutes old: its writer counts as dead. The other copy was written just now and might
    // belong to a writer still at work, so it has to stay.
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime);
    file.close();
    // The clearing up happens while the store is built, before a write is asked for.
    FilePreferencesStore store(prefsPath(dir));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    // Writing leaves no copy of its own behind.
    store.setValue("k", true);
    EXPECT_EQ(QDir(dir.path()).entryList({"suite.json.tmp.*"}, QDir::Files), QStringList{"suite.json.tmp.4567"});
}

// The other program's store re-reads the file while this one replaces it again and again (the
// main application writes the input device on every device change): each read sees the whole
// file, never a moment without it in which every value fell back to its default.
TEST(FilePreferencesStore, AReaderDuringABurstOfWritesNeverSeesTheValuesGone)
{
    QTemporaryDir dir;
    FilePreferencesStore writer(prefsPath(dir));
    writer.setValue("owns", true);
    FilePreferencesStore reader(prefsPath(dir));
    // The reader knows the value before the burst starts, so a later absence is a loss and not a
    // slow first load.
    ASSERT_EQ(reader.value("owns"), QVariant(true));
    QSignalSpy readerChanges(&reader, &PreferencesStore::valueChanged);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> emptyReads{0};
    std::thread reading([&] {
        while (!done) {
            reader.reload();
            ++reads;
            // An invalid value means the key was absent at that moment, as when a reload found no
            // file or half of one.
            if (!reader.value("owns").isValid())
                ++emptyReads;
        }
    });
    for (int i = 0; i < 2000; ++i)
        writer.setValue("counter", qint64(i));
    done = true;
    // The thread has to be finished before the counters and the recorded changes are looked at,
    // since it adds to them until then.
    reading.join();
    EXPECT_EQ(emptyReads.load(), 0) << "of " << reads.load() << " reads during the writes";
    // Changes of "counter" are expected here, so those of "owns" are picked out. They would reveal
    // a value that vanished and came back between two looks of the loop above.
    const auto ownsChanges = std::count_if(readerChanges.cbegin(), readerChanges.cend(),
                                           [](const QList<QVariant> &change) { return change.at(0) == QStringLiteral("owns"); });
    EXPECT_EQ(ownsChanges, 0) << "the reader reported changes of a value that never changed";
}
