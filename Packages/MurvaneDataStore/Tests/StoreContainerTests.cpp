// The store files: where they are, who may read them, a junk or foreign file, sign-out.
#include "DataStoreTestSupport.h"

#include "MurvaneDataStore/CacheTables.h"

#include <MurvaneTestSupport/LogCapture.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace murvane::test {

namespace {

// Drives stores through opening, saving, closing and deletion, and checks the result from outside
// by file names, modes and bytes. The fixture's store is already open when a test body starts, so
// tests that put something else in its place reset the service and container first. Opening
// through makeDataStoreService is expected to give a usable service even over a bad file or
// folder, while makeContainer throws for an id it refuses.
mode_t fileMode(const QString &path)
{
    // Zeroed, so a path that stat can't find gives mode 0 and fails the comparisons with 0600 and
    // 0700.
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// A failed ASSERT leaves only this function, not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file reads as empty, the same as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

using ContainerTest = StoreTest;

// The expected file name contains this test's own name, so renaming the test means changing the
// string too.
TEST_F(ContainerTest, StoreFileIsPrivateWriteAheadAndNamedAfterTheUser)
{
    EXPECT_EQ(QFileInfo(path()).fileName(),
              QStringLiteral("murvane-cache-v2-user-StoreFileIsPrivateWriteAheadAndNamedAfterTheUser.store"));
    EXPECT_EQ(QFileInfo(QFileInfo(path()).path()).fileName(), QStringLiteral("MurvaneCache"));
    runTask(service->saveFolders({folder("f1", at(2))}));
    EXPECT_EQ(fileMode(path()), 0600u);
    EXPECT_EQ(fileMode(path() + "-wal"), 0600u);
    EXPECT_EQ(fileMode(QFileInfo(path()).path()), 0700u);
    sql::Database db(path(), sql::Database::Mode::readOnly);
    // SQLite records write-ahead mode in the database file, so this second connection reports what
    // the store set.
    sql::Statement mode(db.handle(), "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
    EXPECT_GT(DataStoreContainer::storeSize(userId), 0);
}

TEST_F(ContainerTest, SignOutRemovesOnlyThatUsersFilesAndTheNextStoreStartsEmpty)
{
    const QString other = QStringLiteral("other-user");
    {
        // The inner block closes the other user's store before the sign-out below.
        DataStoreServiceImpl otherService(DataStoreContainer::makeContainer(other));
        runTask(otherService.saveFolders({folder("o1", at(2))}));
    }
    runTask(service->saveFolders({folder("f1", at(2))}));
    service.reset();
    container.reset();

    DataStoreContainer::deleteStore(userId);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
    EXPECT_FALSE(QFile::exists(path() + "-shm"));
    EXPECT_EQ(DataStoreContainer::storeSize(userId), 0);
    EXPECT_GT(DataStoreContainer::storeSize(other), 0);

    DataStoreServiceImpl again(DataStoreContainer::makeContainer(userId));
    EXPECT_TRUE(runTask(again.loadFolders()).isEmpty());
    // The folder save made before sign-out must not count for the new store, however large the
    // second argument.
    EXPECT_FALSE(again.isFresh(CachedEntityType::folder, 1e9));
    // TearDown deletes only the fixture's user, so this one is removed here.
    DataStoreContainer::deleteStore(other);
    DataStoreContainer::deleteStore(QStringLiteral("never-opened")); // nothing there: no error
}

TEST_F(ContainerTest, SignOutWhileTheStoreIsOpenStillRemovesTheFiles)
{
    runTask(service->saveFolders({folder("f1", at(2))}));
    // Deletes while the connection is still open; the checks wait until after the resets, so they
    // also catch files that closing would bring back.
    DataStoreContainer::deleteStore(userId);
    service.reset();
    container.reset();
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
}

// A junk file, a store of another version and another program's database are kept aside and a
// new store is created in their place.
TEST_F(ContainerTest, UnreadableFilesAreKeptAsideAndTheStoreStartsAnew)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> prepare;
    };
    const std::vector<Case> cases = {
            {"junk", [](const QString &p) { writeFile(p, QByteArray(8192, 'x')); }},
            {"truncated header", [](const QString &p) { writeFile(p, QByteArray("SQLite format 3\0", 16)); }},
            {"other version",
             [](const QString &p) {
                 sql::Database db(p, sql::Database::Mode::readWrite);
                 cachetables::createSchema(db);
                 // Set after createSchema, so 20000 is the version left in the file.
                 db.exec("PRAGMA user_version = 20000");
             }},
            {"foreign database",
             [](const QString &p) {
                 sql::Database db(p, sql::Database::Mode::readWrite);
                 db.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me')");
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one user id, so each starts by closing the store and clearing the files,
        // including the copy the case before it set aside.
        service.reset();
        container.reset();
        DataStoreContainer::deleteStore(userId);
        c.prepare(path());
        // Read once prepare has closed its database; these are the bytes the kept copy must match.
        const QByteArray before = readFile(path());

        LogCapture log;
        auto opened = makeDataStoreService(userId);
        auto *store = dynamic_cast<DataStoreServiceImpl *>(opened.get());
        // A null here would mean the fallback service was returned instead of a real store.
        ASSERT_NE(store, nullptr);
        // Setting a file aside is expected to be silent, unlike the fallback, which warns.
        EXPECT_TRUE(log.texts().isEmpty());
        EXPECT_EQ(readFile(path() + ".unreadable"), before);
        runTask(store->saveFolders({folder("f1", at(2))}));
        EXPECT_EQ(runTask(store->loadFolders()).size(), 1);
    }
    DataStoreContainer::deleteStore(userId);
    EXPECT_FALSE(QFile::exists(path() + ".unreadable"));
}

TEST_F(ContainerTest, AStoreThatCannotBeCreatedFallsBackToTheCacheThatKeepsNothingWithOneWarning)
{
    service.reset();
    container.reset();
    DataStoreContainer::deleteStore(userId);
    const QString folderPath = QFileInfo(path()).path();
    // A plain file where the folder should be.
    ASSERT_TRUE(QDir(folderPath).removeRecursively());
    writeFile(folderPath, "not a folder");

    LogCapture log;
    auto fallback = makeDataStoreService(userId);
    EXPECT_NE(dynamic_cast<NoOpDataStoreService *>(fallback.get()), nullptr);
    // One match here and one text in all: the warning comes once and nothing else is logged.
    EXPECT_EQ(log.texts().count(QStringLiteral("Failed to create DataStore container — using NoOp fallback")), 1);
    EXPECT_EQ(log.texts().size(), 1);
    EXPECT_EQ(DataStoreContainer::storeSize(userId), 0);
    // Clears the way for later tests, which need a folder at this path.
    QFile::remove(folderPath);
}

TEST_F(ContainerTest, AnIdThatIsNoSingleFileNameIsRefused)
{
    // A step to the parent, a separator, a NUL inside the text (QStringLiteral keeps all 5
    // characters) and a null string.
    for (const QString &id :
         {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral("nul\0x"), QString()}) {
        EXPECT_FALSE(DataStoreContainer::storeFilePath(id).has_value());
        EXPECT_THROW(DataStoreContainer::makeContainer(id), std::exception);
        EXPECT_EQ(DataStoreContainer::storeSize(id), 0);
        // Must return quietly for a refused id, since an exception here would fail the test.
        DataStoreContainer::deleteStore(id);
    }
    EXPECT_FALSE(QFile::exists(QFileInfo(path()).path() + "/../escape.store"));
}

TEST(NoOpDataStoreServiceTest, KeepsNothingAndNothingIsFresh)
{
    NoOpDataStoreService service;
    runTask(service.saveFolders({folder("f1", at(2))}));
    runTask(service.saveRecordingPreviews({preview("r1", at(2))}));
    EXPECT_TRUE(runTask(service.loadFolders()).isEmpty());
    EXPECT_TRUE(runTask(service.loadRecordingPreviews()).isEmpty());
    EXPECT_FALSE(runTask(service.loadRecordingDetail(QStringLiteral("r1"))).has_value());
    EXPECT_FALSE(service.isFresh(CachedEntityType::folder, 1e12));
}

} // namespace murvane::test
