// The preferences store kept in one typed JSON file per suite.
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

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
{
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
    QFile file(m_filePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return {}; // unreadable for now: keep what we have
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
                const bool kept = copy.open(QIODevice::WriteOnly) && copy.write(contents) == contents.size()
                                  && copy.commit();
                qWarning("Preferences file %s is damaged (%s); %s. Until it is rewritten, %d values known to "
                         "this process stay in force, and the next change rewrites the file with them",
                         qPrintable(m_filePath), qPrintable(problem),
                         kept ? qPrintable(QStringLiteral("its contents are kept in ") + aside)
                              : qPrintable(QStringLiteral("its contents could not be kept in ") + aside + QStringLiteral(": ")
                                           + copy.errorString()),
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
        if (it.value())
            fresh.insert(it.key(), *it.value());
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

bool FilePreferencesStore::writeFile()
{
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    // Entries this store does not understand are written back as they were read.
    const QByteArray contents = filePreferences::encodeDocument(m_values, m_notUnderstood);
    if (file.write(contents) != contents.size() || !file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    m_lastError.clear();
    return true;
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
    QStringList changed;
    {
        std::lock_guard guard(m_lock);
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        QLockFile lock(m_filePath + QStringLiteral(".lock"));
        const bool locked = lock.tryLock(2000);
        // Changes of other processes since our last read come first, so that theirs are kept.
        changed = readFile();
        const auto current = m_values.constFind(key);
        const bool same = value ? (current != m_values.cend() && preferenceValuesEqual(*current, *value))
                                : current == m_values.cend();
        const bool notUnderstood = m_notUnderstood.contains(key);
        if (!same || notUnderstood) {
            // A key whose stored entry this store did not understand gets the new value (or goes).
            m_notUnderstood.remove(key);
            if (value)
                m_values.insert(key, *value);
            else
                m_values.remove(key);
            // A failed write (full disk, no folder) keeps the change for this process and retries
            // it with the next write.
            m_unwritten.insert(key, value);
            if (writeFile())
                m_unwritten.clear();
            if (!same && !changed.contains(key))
                changed.append(key);
        }
        if (locked)
            lock.unlock();
    }
    watch();
    emitChanges(changed);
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
        std::lock_guard guard(m_lock);
        m_lastError = QStringLiteral("A value of type %1 cannot be stored in preferences")
                          .arg(QString::fromLatin1(value.metaType().name()));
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

QString FilePreferencesStore::lastError() const
{
    std::lock_guard guard(m_lock);
    return m_lastError;
}

} // namespace murvane
