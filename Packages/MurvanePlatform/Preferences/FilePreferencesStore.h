// The preferences store kept in one file per suite, shared by every process of the user.
#pragma once

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFile>
#include <QFileDevice>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>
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
    // Values of a type that a preferences file cannot hold are refused (nothing is stored) with a
    // warning naming the key.
    void setValue(const QString &key, const QVariant &value) override;
    void removeValue(const QString &key) override;
    QStringList keys() const override;

    ~FilePreferencesStore() override;

    // Runs `body` on the suite's current values, read from the file under the suite's lock, and
    // writes what it changed with one replace of the file before the lock is released: a
    // read-modify-write of several keys that no other process or store can interleave with. Values
    // of a type a preferences file cannot hold are refused (the key keeps its value; a warning
    // names it). `body` must not call back into the store. False when the file could not be
    // written; the changes then stay in force in this process and go out with the next write.
    bool transaction(const std::function<void(QVariantMap &values)> &body) override;

    // With deferred writes, setValue and removeValue change the values (and emit valueChanged) at
    // once, and a writer thread replaces the file soon after, folding every change made meanwhile
    // into one replace. So a caller never waits for the disk. Off by default.
    void setDeferredWrites(bool deferred);
    // Writes every change not written yet, now, on the calling thread.
    void synchronize() override;
    // Writes every change made before this call (without waiting for the disk) on the calling
    // thread, then runs `work` there: by then those changes are in the file (or failed to be).
    void afterPendingWrites(std::function<void()> work) override;
    // Permissions of the suite file (and its lock and damage copies); default: the process's umask.
    void setFilePermissions(QFileDevice::Permissions permissions);

    // Re-reads the file now and reports the keys that changed.
    void reload();

    // The stored form of a whole suite, and back (exposed for tests and tools). Decoding skips
    // entries it does not understand; a document that is not a JSON object gives nothing.
    static QByteArray encode(const QVariantMap &values);
    static std::optional<QVariantMap> decode(const QByteArray &document);

private:
    // Reads the file and makes it the current state; returns the keys whose values changed.
    QStringList readFile();
    // Writes the values as they stand (after taking in the file), outside the value lock; the caller
    // holds the file lock. Returns the keys the file read changed. With `toSync`, the caller waits
    // for the disk (after releasing the lock); else it is done here.
    QStringList writeOut(bool *written = nullptr, std::unique_ptr<QFile> *toSync = nullptr);
    void change(const QString &key, const std::optional<QVariant> &value);
    // The transaction; `namedKey` (may be empty) is the key a single change is about, which also
    // replaces an entry of the file this store does not understand.
    bool commit(const std::function<void(QVariantMap &values)> &body, const QString &namedKey);
    // Makes a change the current value and marks it for the next write.
    void noteUnwritten(const QString &key, const std::optional<QVariant> &value);
    void flushQueued();
    // Writes what is pending; waits for the disk, or leaves that wait to the writer threads.
    void write(bool waitForDisk);
    void syncLater(std::unique_ptr<QFile> &file);
    void applyPermissions(const QString &path) const;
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
    // Changes not yet in the file, each with the serial number of the change that made it, so that a
    // write clears only what it carried.
    QMap<QString, std::pair<std::optional<QVariant>, quint64>> m_unwritten;
    quint64 m_serial = 0;
    // Why the last write failed (warned about once), or empty. Unwritten changes stay in force in
    // this process and are written with the next successful write.
    QString m_writeFailure;
    QFileDevice::Permissions m_permissions;
    bool m_deferred = false;
    bool m_flushQueued = false;
    // One writer at a time for this file in this process (the lock file guards between processes).
    std::shared_ptr<std::mutex> m_fileMutex;
    QThreadPool m_writer;
    QFileSystemWatcher m_watcher;
};

} // namespace murvane
