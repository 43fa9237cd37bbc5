// The preferences store kept in one file per suite, shared by every process of the user.
#pragma once

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace murvane {

// A property-list value in its stored form: integers as qint64, floating point as double, string
// lists as QVariantList, hashes as QVariantMap, dates in UTC. Nothing for any other type (a QUrl,
// a QColor, an invalid value, a date outside the years 1 to 9999, or a list or map holding one).
std::optional<QVariant> normalizedPreferenceValue(const QVariant &value);

// Values live in "<config folder>/murvane/<suite>.json" as JSON in which every value carries its
// type ({"int": 3}, {"real": 3.0}, {"data": "<base64>"}, {"date": "<ISO 8601>"}, ...), so integers
// and doubles, bytes and strings, dates and strings stay apart. Each change re-reads the file under a
// lock file, applies itself and replaces the file atomically, so two processes that write different
// keys keep both. Changes made by another store on the same file (in this or another process) are
// seen through a file-system watch and reported with valueChanged. Safe to use from any thread: one
// lock guards the values and the file work, and is never held while valueChanged is emitted.
class FilePreferencesStore final : public PreferencesStore
{
    Q_OBJECT

public:
    // The file of a suite below the user's config folder; nothing for a suite name that is not a
    // single plain file name.
    static std::optional<QString> pathForSuite(const QString &suite);

    // A store on a suite's file, or on an explicit path.
    static std::unique_ptr<FilePreferencesStore> forSuite(const QString &suite, QObject *parent = nullptr);
    explicit FilePreferencesStore(const QString &filePath, QObject *parent = nullptr);

    QVariant value(const QString &key) const override;
    // Values of a type that a preferences file cannot hold are refused (nothing is stored) and
    // reported by lastError().
    void setValue(const QString &key, const QVariant &value) override;
    void removeValue(const QString &key) override;
    QStringList keys() const override;

    QString filePath() const { return m_filePath; }
    // Why the last write failed, or empty. Unwritten changes stay in force in this process and are
    // written with the next successful write.
    QString lastError() const;
    // Re-reads the file now and reports the keys that changed.
    void reload();

    // The stored form of a whole suite, and back (exposed for tests and tools). Decoding skips
    // entries it does not understand; a document that is not a JSON object gives nothing.
    static QByteArray encode(const QVariantMap &values);
    static std::optional<QVariantMap> decode(const QByteArray &document);

private:
    // Reads the file and makes it the current state; returns the keys whose values changed.
    QStringList readFile();
    bool writeFile();
    void change(const QString &key, const std::optional<QVariant> &value);
    void watch();
    void emitChanges(const QStringList &keys);

    mutable std::mutex m_lock;
    QString m_filePath;
    QVariantMap m_values;
    // Entries of the file that this store does not understand; they read as absent and are written
    // back unchanged.
    QJsonObject m_notUnderstood;
    // The contents of the damaged file last kept aside, so that the same damage is reported once.
    QByteArray m_damagedContents;
    QMap<QString, std::optional<QVariant>> m_unwritten;
    QString m_lastError;
    QFileSystemWatcher m_watcher;
};

} // namespace murvane
