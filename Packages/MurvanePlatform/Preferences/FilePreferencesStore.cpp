// The preferences store kept in one typed JSON file per suite.
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include "MurvanePlatform/Files/CheckedSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace murvane {

namespace filePreferences {

const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kReal = QStringLiteral("real");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");
const QString kDate = QStringLiteral("date");
const QString kArray = QStringLiteral("array");
const QString kDict = QStringLiteral("dict");

// The file holds dates as ISO 8601 texts in UTC, which have four-digit years only.
bool isStorableDate(const QDateTime &utc)
{
    return utc.isValid() && utc.date().year() >= 1 && utc.date().year() <= 9999;
}

QJsonValue encodeValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QJsonObject{{kBool, value.toBool()}};
    case QMetaType::LongLong:
        return QJsonObject{{kInt, value.toLongLong()}};
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QJsonObject{{kReal, QStringLiteral("nan")}};
        if (std::isinf(d))
            return QJsonObject{{kReal, d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")}};
        return QJsonObject{{kReal, d}};
    }
    case QMetaType::QString:
        return QJsonObject{{kString, value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject{{kData, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{kDate, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(encodeValue(element));
        return QJsonObject{{kArray, array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encodeValue(it.value()));
        return QJsonObject{{kDict, object}};
    }
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

std::optional<QVariant> decodeValue(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    if (object.size() != 1)
        return std::nullopt;
    const QString tag = object.begin().key();
    const QJsonValue payload = object.begin().value();
    if (tag == kBool && payload.isBool())
        return QVariant(payload.toBool());
    if (tag == kInt && payload.isDouble()) {
        // Integers are written exactly; a fractional or out-of-range number is not an integer.
        const QVariant number = payload.toVariant();
        if (number.metaType().id() == QMetaType::LongLong)
            return number;
        const double d = payload.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9.2e18)
            return QVariant(qint64(d));
        return std::nullopt;
    }
    if (tag == kReal) {
        if (payload.isDouble())
            return QVariant(payload.toDouble());
        const QString text = payload.toString();
        if (text == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (text == QLatin1String("inf"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (text == QLatin1String("-inf"))
            return QVariant(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    if (tag == kString && payload.isString())
        return QVariant(payload.toString());
    if (tag == kData && payload.isString()) {
        auto bytes = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        return QVariant(*bytes);
    }
    if (tag == kDate && payload.isString()) {
        const QDateTime date = QDateTime::fromString(payload.toString(), Qt::ISODateWithMs).toUTC();
        // Written back in UTC: a date whose offset takes it outside the years the file can hold
        // would be written as nothing, so it is not understood (and kept as written).
        if (!isStorableDate(date))
            return std::nullopt;
        return QVariant(date);
    }
    if (tag == kArray && payload.isArray()) {
        QVariantList list;
        for (const QJsonValue &element : payload.toArray()) {
            auto decoded = decodeValue(element);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (tag == kDict && payload.isObject()) {
        QVariantMap map;
        const QJsonObject entries = payload.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            auto decoded = decodeValue(it.value());
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The file's contents: the values over the entries kept as they were read.
QByteArray encodeDocument(const QVariantMap &values, QJsonObject kept)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QJsonValue encoded = encodeValue(it.value());
        if (!encoded.isUndefined())
            kept.insert(it.key(), encoded);
    }
    return QJsonDocument(kept).toJson(QJsonDocument::Indented);
}

struct DecodedDocument
{
    QVariantMap values;
    // Entries this reader does not understand, kept as they are so that writes do not drop them.
    QJsonObject notUnderstood;
};

// Nothing (with the reason in `problem`) for a document that is not a JSON object.
std::optional<DecodedDocument> decodeDocument(const QByteArray &document, QString *problem = nullptr)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        if (problem) {
            *problem = error.error != QJsonParseError::NoError
                           ? QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)
                           : QStringLiteral("not a JSON object");
        }
        return std::nullopt;
    }
    DecodedDocument decoded;
    const QJsonObject object = json.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto value = decodeValue(it.value()))
            decoded.values.insert(it.key(), *value);
        else
            decoded.notUnderstood.insert(it.key(), it.value());
    }
    return decoded;
}

// Replaces the file with `contents`: a new file beside it is renamed over it, so a reader in any
// process sees the old or the new file whole. The new file comes back open, so that the caller can
// wait for the disk (syncToDisk) after giving up the lock: others see the change at once, and it
// is on the disk before the writer goes on.
std::unique_ptr<QFile> replaceFile(const QString &path, const QByteArray &contents,
                                   QFileDevice::Permissions permissions, QString *error)
{
    auto file = std::make_unique<QFile>(path + QStringLiteral(".tmp.") + QUuid::createUuid().toString(QUuid::Id128));
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file->errorString();
        return nullptr;
    }
    // A new file keeps the permissions of the one it replaces unless the store has its own.
    if (!permissions && QFile::exists(path))
        permissions = QFile::permissions(path);
    if (permissions)
        file->setPermissions(permissions);
    if (!files::writeAll(*file, contents) || !file->flush()) {
        *error = files::writeFailureText(*file);
        file->remove();
        return nullptr;
    }
    if (::rename(QFile::encodeName(file->fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        file->remove();
        return nullptr;
    }
    return file;
}

void syncToDisk(std::unique_ptr<QFile> &file)
{
    if (!file)
        return;
    ::fsync(file->handle());
    file->close();
    file.reset();
}

// Copies left by a writer that died between writing and renaming; a minute old at least, so that a
// write in progress elsewhere keeps its own.
void removeLeftovers(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList entries
            = QDir(info.absolutePath())
                      .entryInfoList({info.fileName() + QStringLiteral(".tmp.*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.lastModified().toUTC() < cutOff)
            QFile::remove(entry.absoluteFilePath());
    }
}

// The suite's lock between processes: an advisory lock on "<file>.lock", which stays in place. The
// kernel drops the lock of a process that dies, so a crashed writer never blocks the others, and
// taking it costs no disk write. Waits at most two seconds; a writer that could not get it goes on
// unlocked rather than losing its change.
class SuiteFileLock
{
public:
    SuiteFileLock(const QString &path, QFileDevice::Permissions permissions)
    {
        const mode_t mode = permissions ? mode_t(S_IRUSR | S_IWUSR) : mode_t(0666);
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (m_fd < 0)
            return;
        if (permissions)
            QFile::setPermissions(path, permissions);
        for (int waited = 0; waited < 4000; ++waited) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            QThread::usleep(500);
        }
    }
    ~SuiteFileLock() { unlock(); }
    SuiteFileLock(const SuiteFileLock &) = delete;
    SuiteFileLock &operator=(const SuiteFileLock &) = delete;

    void unlock()
    {
        if (m_fd < 0)
            return;
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
        m_locked = false;
    }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// One mutex per suite file for the whole process, shared by every store on that file.
std::shared_ptr<std::mutex> fileMutex(const QString &path)
{
    static std::mutex registryLock;
    static std::map<QString, std::weak_ptr<std::mutex>> registry;
    std::lock_guard guard(registryLock);
    auto &slot = registry[path];
    auto mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

// Why a value is not stored, naming its key (the value itself is never written out).
QString refusalOf(const QString &key, const QVariant &value)
{
    return QStringLiteral("the value of %1 is not stored: a value of type %2 cannot be stored in preferences")
            .arg(key, QString::fromLatin1(value.metaType().name()));
}

} // namespace filePreferences

std::optional<QVariant> normalizedPreferenceValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime().toUTC();
        if (!filePreferences::isStorableDate(date))
            return std::nullopt;
        return QVariant(date);
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &element : value.toList()) {
            auto normalized = normalizedPreferenceValue(element);
            if (!normalized)
                return std::nullopt;
            list.append(*normalized);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto normalized = normalizedPreferenceValue(it.value());
            if (!normalized)
                return std::nullopt;
            map.insert(it.key(), *normalized);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> FilePreferencesStore::pathForSuite(const QString &suite)
{
    if (!filePreferences::isPlainFileName(suite))
        return std::nullopt;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return std::nullopt;
    return config + QStringLiteral("/murvane/") + suite + QStringLiteral(".json");
}

std::unique_ptr<FilePreferencesStore> FilePreferencesStore::forSuite(const QString &suite, QObject *parent)
{
    auto path = pathForSuite(suite);
    if (!path)
        return nullptr;
    return std::make_unique<FilePreferencesStore>(*path, parent);
}

FilePreferencesStore::FilePreferencesStore(const QString &filePath, QObject *parent)
    : PreferencesStore(parent)
    , m_filePath(QFileInfo(filePath).absoluteFilePath())
    , m_fileMutex(filePreferences::fileMutex(m_filePath))
{
    // Writes are one at a time (the file mutex); a second thread lets the wait for the disk of one
    // write overlap the next write.
    m_writer.setMaxThreadCount(2);
    filePreferences::removeLeftovers(m_filePath);
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    readFile();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FilePreferencesStore::reload);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FilePreferencesStore::reload);
    watch();
}

QByteArray FilePreferencesStore::encode(const QVariantMap &values)
{
    return filePreferences::encodeDocument(values, {});
}

std::optional<QVariantMap> FilePreferencesStore::decode(const QByteArray &document)
{
    auto decoded = filePreferences::decodeDocument(document);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->values);
}

QStringList FilePreferencesStore::readFile()
{
    QVariantMap fresh;
    QJsonObject notUnderstood;
    // Only the open itself says whether the file is there: a rename over the file never leaves its
    // name missing, but QFile::exists() can answer false while another store replaces the file, and
    // reading that as "no file" would drop every value for a moment.
    const int fd = ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
        return {}; // unreadable for now: keep what we have
    if (fd >= 0) {
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return {};
        }
        const QByteArray contents = file.readAll();
        file.close();
        QString problem;
        auto decoded = filePreferences::decodeDocument(contents, &problem);
        if (!decoded) {
            // A damaged file (truncated, or not ours) is kept aside once per damage, so that the next
            // write does not destroy it, and the values this store knows stay in force: the next
            // write puts them back. The copy is not made again for the same contents, or the watch
            // of the folder would wake this store up for ever.
            if (contents != m_damagedContents) {
                m_damagedContents = contents;
                const QString aside = m_filePath + QStringLiteral(".damaged");
                QSaveFile copy(aside);
                bool kept = copy.open(QIODevice::WriteOnly);
                QString failure = kept ? QString() : copy.errorString();
                if (kept && m_permissions)
                    copy.setPermissions(m_permissions);
                // On a full disk no cut copy takes the place of an earlier whole one.
                kept = kept && files::saveAll(copy, contents, &failure);
                qWarning("Preferences file %s is damaged (%s); %s. Until it is rewritten, %d values known to "
                         "this process stay in force, and the next change rewrites the file with them",
                         qPrintable(m_filePath), qPrintable(problem),
                         kept ? qPrintable(QStringLiteral("its contents are kept in ") + aside)
                              : qPrintable(QStringLiteral("its contents could not be kept in ") + aside
                                           + QStringLiteral(": ") + failure),
                         int(m_values.size()));
            }
            return {};
        }
        m_damagedContents.clear();
        fresh = std::move(decoded->values);
        notUnderstood = std::move(decoded->notUnderstood);
    }
    // Changes that could not be written yet stay in force over what the file says.
    for (auto it = m_unwritten.cbegin(); it != m_unwritten.cend(); ++it) {
        notUnderstood.remove(it.key());
        if (it.value().first)
            fresh.insert(it.key(), *it.value().first);
        else
            fresh.remove(it.key());
    }
    QStringList changed;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        auto other = fresh.constFind(it.key());
        if (other == fresh.cend() || !preferenceValuesEqual(it.value(), other.value()))
            changed.append(it.key());
    }
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        if (!m_values.contains(it.key()))
            changed.append(it.key());
    }
    m_values = std::move(fresh);
    m_notUnderstood = std::move(notUnderstood);
    return changed;
}

FilePreferencesStore::~FilePreferencesStore()
{
    m_writer.waitForDone();
    bool pending;
    {
        std::lock_guard guard(m_lock);
        pending = !m_unwritten.isEmpty();
    }
    if (pending)
        synchronize();
}

void FilePreferencesStore::applyPermissions(const QString &path) const
{
    if (m_permissions)
        QFile::setPermissions(path, m_permissions);
}

QStringList FilePreferencesStore::writeOut(bool *written, std::unique_ptr<QFile> *toSync)
{
    QStringList changed;
    QByteArray contents;
    quint64 carried;
    {
        std::lock_guard guard(m_lock);
        // Changes of other processes since our last read come first, so that theirs are kept.
        changed = readFile();
        contents = filePreferences::encodeDocument(m_values, m_notUnderstood);
        carried = m_serial;
    }
    // The disk work runs without the value lock, so readers and writers of values never wait for it.
    QString error;
    std::unique_ptr<QFile> replaced = filePreferences::replaceFile(m_filePath, contents, m_permissions, &error);
    const bool ok = replaced != nullptr;
    if (toSync)
        *toSync = std::move(replaced);
    else
        filePreferences::syncToDisk(replaced);
    bool newFailure = false;
    {
        std::lock_guard guard(m_lock);
        if (ok) {
            m_writeFailure.clear();
            for (auto it = m_unwritten.begin(); it != m_unwritten.end();) {
                if (it.value().second <= carried)
                    it = m_unwritten.erase(it);
                else
                    ++it;
            }
        } else {
            // A failed write (full disk, no folder) keeps the changes for this process and retries
            // them with the next write. Said once, until a write works again or fails otherwise.
            newFailure = error != m_writeFailure;
            m_writeFailure = error;
        }
    }
    if (newFailure)
        qWarning("Preferences file %s could not be written (%s); the changes stay in force in this process "
                 "and go out with the next write",
                 qPrintable(m_filePath), qPrintable(error));
    if (written)
        *written = ok;
    return changed;
}

void FilePreferencesStore::noteUnwritten(const QString &key, const std::optional<QVariant> &value)
{
    m_notUnderstood.remove(key);
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    m_unwritten.insert(key, {value, ++m_serial});
}

void FilePreferencesStore::watch()
{
    // The file is replaced on every write, so the folder is watched too, and the file is watched
    // again whenever it reappears. The watcher belongs to the store's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &FilePreferencesStore::watch, Qt::QueuedConnection);
        return;
    }
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    if (QFile::exists(m_filePath) && !m_watcher.files().contains(m_filePath))
        m_watcher.addPath(m_filePath);
}

void FilePreferencesStore::emitChanges(const QStringList &keys)
{
    for (const QString &key : keys)
        Q_EMIT valueChanged(key);
}

void FilePreferencesStore::reload()
{
    QStringList changed;
    {
        std::lock_guard guard(m_lock);
        changed = readFile();
    }
    watch();
    emitChanges(changed);
}

void FilePreferencesStore::change(const QString &key, const std::optional<QVariant> &value)
{
    if (m_deferred) {
        bool same;
        {
            std::lock_guard guard(m_lock);
            const auto current = m_values.constFind(key);
            same = value ? (current != m_values.cend() && preferenceValuesEqual(*current, *value))
                         : current == m_values.cend();
            // Written even when it looks unchanged: another process may have changed the file since
            // we last read it, and this write is the latest.
            noteUnwritten(key, value);
            if (!m_flushQueued) {
                m_flushQueued = true;
                m_writer.start([this] { flushQueued(); });
            }
        }
        if (!same)
            Q_EMIT valueChanged(key);
        return;
    }
    commit(
        [&](QVariantMap &values) {
            if (value)
                values.insert(key, *value);
            else
                values.remove(key);
        },
        key);
}

bool FilePreferencesStore::transaction(const std::function<void(QVariantMap &values)> &body)
{
    return commit(body, {});
}

bool FilePreferencesStore::commit(const std::function<void(QVariantMap &values)> &body, const QString &namedKey)
{
    std::lock_guard fileGuard(*m_fileMutex);
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    filePreferences::SuiteFileLock lock(m_filePath + QStringLiteral(".lock"), m_permissions);
    QStringList changed;
    bool mustWrite = false;
    QString refusal;
    {
        std::lock_guard guard(m_lock);
        changed = readFile();
        QVariantMap edited = m_values;
        body(edited);
        QStringList touched = edited.keys();
        for (const QString &key : m_values.keys()) {
            if (!edited.contains(key))
                touched.append(key);
        }
        if (!namedKey.isEmpty() && !touched.contains(namedKey))
            touched.append(namedKey);
        for (const QString &key : std::as_const(touched)) {
            const auto before = m_values.constFind(key);
            const auto after = edited.constFind(key);
            std::optional<QVariant> value;
            if (after != edited.cend() && after->isValid()) {
                value = normalizedPreferenceValue(*after);
                if (!value) {
                    refusal = filePreferences::refusalOf(key, *after);
                    continue;
                }
            }
            const bool same = value ? (before != m_values.cend() && preferenceValuesEqual(*before, *value))
                                    : before == m_values.cend();
            // A key whose stored entry this store did not understand gets the new value (or goes).
            const bool notUnderstood = m_notUnderstood.contains(key) && (value || key == namedKey);
            if (same && !notUnderstood)
                continue;
            noteUnwritten(key, value);
            mustWrite = true;
            if (!same && !changed.contains(key))
                changed.append(key);
        }
        mustWrite = mustWrite || !m_unwritten.isEmpty();
    }
    bool written = true;
    std::unique_ptr<QFile> toSync;
    if (mustWrite) {
        for (const QString &key : writeOut(&written, &toSync)) {
            if (!changed.contains(key))
                changed.append(key);
        }
    }
    if (!refusal.isEmpty())
        qWarning("Preferences file %s: %s", qPrintable(m_filePath), qPrintable(refusal));
    lock.unlock();
    // Everyone sees the change already; the wait for the disk is the writer thread's.
    syncLater(toSync);
    watch();
    emitChanges(changed);
    return written;
}

void FilePreferencesStore::setDeferredWrites(bool deferred)
{
    {
        std::lock_guard guard(m_lock);
        m_deferred = deferred;
    }
    if (!deferred)
        synchronize();
}

void FilePreferencesStore::flushQueued()
{
    {
        std::lock_guard guard(m_lock);
        m_flushQueued = false;
    }
    write(false);
}

void FilePreferencesStore::syncLater(std::unique_ptr<QFile> &file)
{
    if (!file)
        return;
    std::shared_ptr<QFile> written(file.release());
    m_writer.start([written] {
        ::fsync(written->handle());
        written->close();
    });
}

void FilePreferencesStore::synchronize()
{
    write(true);
}

void FilePreferencesStore::write(bool waitForDisk)
{
    QStringList changed;
    {
        std::lock_guard fileGuard(*m_fileMutex);
        bool pending;
        {
            std::lock_guard guard(m_lock);
            pending = !m_unwritten.isEmpty();
        }
        if (!pending)
            return;
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        filePreferences::SuiteFileLock lock(m_filePath + QStringLiteral(".lock"), m_permissions);
        std::unique_ptr<QFile> toSync;
        changed = writeOut(nullptr, &toSync);
        lock.unlock();
        if (waitForDisk)
            filePreferences::syncToDisk(toSync);
        else
            syncLater(toSync);
    }
    watch();
    emitChanges(changed);
}

void FilePreferencesStore::afterPendingWrites(std::function<void()> work)
{
    bool pending;
    {
        std::lock_guard guard(m_lock);
        pending = !m_unwritten.isEmpty();
    }
    // Written here rather than handed to the writer thread: whoever waits for these changes (a
    // notification to another process) leaves at once, without a wake-up of another thread on the
    // way. The wait for the disk stays with the writer thread.
    if (pending)
        write(false);
    work();
}

void FilePreferencesStore::setFilePermissions(QFileDevice::Permissions permissions)
{
    std::lock_guard guard(m_lock);
    m_permissions = permissions;
    applyPermissions(m_filePath);
}

QVariant FilePreferencesStore::value(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return m_values.value(key);
}

void FilePreferencesStore::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeValue(key);
        return;
    }
    auto normalized = normalizedPreferenceValue(value);
    if (!normalized) {
        qWarning("Preferences file %s: %s", qPrintable(m_filePath), qPrintable(filePreferences::refusalOf(key, value)));
        return;
    }
    change(key, *normalized);
}

void FilePreferencesStore::removeValue(const QString &key)
{
    change(key, std::nullopt);
}

QStringList FilePreferencesStore::keys() const
{
    std::lock_guard guard(m_lock);
    return m_values.keys();
}

} // namespace murvane
