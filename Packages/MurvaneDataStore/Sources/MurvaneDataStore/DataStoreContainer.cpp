// Opening, measuring and removing the per-user cache store files.
#include "MurvaneDataStore/DataStoreContainer.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneDataStore/CacheTables.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvane {

namespace {

constexpr int kStoreFormat = 2;
const char *const kCompanions[] = {"-wal", "-shm"};
const QString kKeptAsideSuffix = QStringLiteral(".unreadable");

bool isUsableUserId(const QString &userId)
{
    return !userId.isEmpty() && !userId.contains(QLatin1Char('/')) && !userId.contains(QChar(0));
}

// Creates the file with owner-only access when missing; SQLite gives its companions the same mode.
void createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

std::unique_ptr<sql::Database> openWriter(const QString &path)
{
    createPrivateFile(path);
    auto db = std::make_unique<sql::Database>(path, sql::Database::Mode::readWrite);
    if (cachetables::isEmptyFile(*db)) {
        db->exec("PRAGMA journal_mode = WAL");
        cachetables::createSchema(*db);
    } else if (!cachetables::hasCurrentSchema(*db)) {
        throw sql::SqlError(26 /* SQLITE_NOTADB */, QStringLiteral("not a cache store of this version"));
    }
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    return db;
}

void keepAside(const QString &path)
{
    QFile::remove(path + kKeptAsideSuffix);
    QFile::rename(path, path + kKeptAsideSuffix);
    for (const char *suffix : kCompanions) {
        const QString companion = path + QLatin1String(suffix);
        QFile::remove(path + kKeptAsideSuffix + QLatin1String(suffix));
        QFile::rename(companion, path + kKeptAsideSuffix + QLatin1String(suffix));
    }
}

} // namespace

struct StoreContainerAccess
{
    static std::shared_ptr<StoreContainer> open(const QString &path)
    {
        auto writer = openWriter(path);
        auto main = std::make_unique<sql::Database>(path, sql::Database::Mode::readOnly);
        return std::shared_ptr<StoreContainer>(new StoreContainer(path, std::move(writer), std::move(main)));
    }
};

StoreContainer::StoreContainer(QString path, std::unique_ptr<sql::Database> writer, std::unique_ptr<sql::Database> main)
    : m_path(std::move(path))
    , m_writer(std::move(writer))
    , m_main(std::move(main))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("murvane.datastore.writer")))
{
}

StoreContainer::~StoreContainer()
{
    // Runs the writes still queued, then closes the writer on this thread.
    m_queue.reset();
}

void StoreContainer::enqueueWrite(std::function<void(sql::Database &)> work)
{
    m_queue->async([writer = m_writer, work = std::move(work)] { work(*writer); });
}

std::unique_ptr<sql::Database> StoreContainer::openReader() const
{
    auto db = std::make_unique<sql::Database>(m_path, sql::Database::Mode::readOnly);
    // A fresh connection has no page cache: reading the store through a mapping spares copying
    // every page into one, so a whole-table load costs the same on every run. Pages still in the
    // write-ahead log are copied into the cache; a reader passes over each page once, so a small
    // cache that reuses its memory serves as well as one that grows over megabytes it touches for
    // the first time.
    db->exec("PRAGMA mmap_size = 268435456");
    db->exec("PRAGMA cache_size = -256");
    return db;
}

namespace DataStoreContainer {

std::optional<QString> storeDirectory()
{
    const auto cache = AppURLs::cacheDirectory();
    if (!cache)
        return std::nullopt;
    const QString folder = QDir(*cache).filePath(QStringLiteral("MurvaneCache"));
    // Earlier versions kept the store in the data folder; it is a cache of the backend's answers,
    // so where the move cannot be made (another file system) the store starts anew here.
    if (const auto support = AppURLs::applicationSupportDirectory())
        AppURLs::moveEarlierFolder(QDir(*support).filePath(QStringLiteral("MurvaneCache")), folder);
    if (QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

std::optional<QString> storeFilePath(const QString &userId)
{
    if (!isUsableUserId(userId))
        return std::nullopt;
    const auto folder = storeDirectory();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(QStringLiteral("murvane-cache-v%1-%2.store").arg(kStoreFormat).arg(userId));
}

std::shared_ptr<StoreContainer> makeContainer(const QString &userId)
{
    const auto path = storeFilePath(userId);
    if (!path)
        throw CommonError("No usable cache store path for this user", {.domain = Log::Domain::database});
    if (!QFileInfo(QFileInfo(*path).path()).isDir())
        throw CommonError("The cache store folder cannot be created", {.domain = Log::Domain::database});
    try {
        return StoreContainerAccess::open(*path);
    } catch (const sql::SqlError &error) {
        if (!error.isDamagedFile())
            throw CommonError(Log::message("Cannot open the cache store: ", QString::fromUtf8(error.what())),
                              {.domain = Log::Domain::database});
    }
    // A damaged file, or one of another program or version: keep it for inspection, start anew once.
    keepAside(*path);
    try {
        return StoreContainerAccess::open(*path);
    } catch (const sql::SqlError &error) {
        throw CommonError(Log::message("Cannot create the cache store: ", QString::fromUtf8(error.what())),
                          {.domain = Log::Domain::database});
    }
}

qint64 storeSize(const QString &userId)
{
    const auto path = storeFilePath(userId);
    if (!path)
        return 0;
    qint64 total = 0;
    const QStringList files = {*path, *path + QLatin1String(kCompanions[0]), *path + QLatin1String(kCompanions[1])};
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.isFile())
            total += info.size();
    }
    return total;
}

void deleteStore(const QString &userId)
{
    const auto path = storeFilePath(userId);
    if (!path)
        return;
    const QStringList bases = {*path, *path + kKeptAsideSuffix};
    for (const QString &base : bases) {
        QFile::remove(base);
        for (const char *suffix : kCompanions)
            QFile::remove(base + QLatin1String(suffix));
    }
}

} // namespace DataStoreContainer

} // namespace murvane
