// The preferences store: named suites of property-list values, in place of the user-defaults system.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace murvane {

// Values keep their property-list type exactly: bool, qint64 (and int), double, QString,
// QByteArray, QDateTime (UTC), QVariantList and QVariantMap of those. Reading an absent key gives an
// invalid QVariant; callers that expect another type must treat a mismatch as absent.
class PreferencesStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PreferencesStore() override = default;

    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void removeValue(const QString &key) = 0;
    virtual QStringList keys() const = 0;
    bool contains(const QString &key) const { return value(key).isValid(); }

    // Runs `body` on the current values and applies what it changed as one step that no other
    // writer of the suite interleaves with (across processes for file-backed suites). `body` must
    // not call back into the store. False when the change could not be persisted.
    virtual bool transaction(const std::function<void(QVariantMap &values)> &body) = 0;
    // Persists every change made so far before returning.
    virtual void synchronize() {}
    // Runs `work` once every change made so far is persisted (at once when nothing waits).
    virtual void afterPendingWrites(std::function<void()> work) { work(); }

    // The application's own suite; tests put an in-memory store in its place.
    static PreferencesStore &standard();
    static void setStandard(PreferencesStore *store);

Q_SIGNALS:
    // A key changed in this process or, for file-backed suites, in another process.
    void valueChanged(const QString &key);
};

// A store that keeps values in memory only (tests, and a fallback when no file can be written).
// Safe to use from any thread; the lock is not held while valueChanged is emitted.
class MemoryPreferencesStore final : public PreferencesStore
{
    Q_OBJECT

public:
    using PreferencesStore::PreferencesStore;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void removeValue(const QString &key) override;
    QStringList keys() const override;
    bool transaction(const std::function<void(QVariantMap &values)> &body) override;

private:
    mutable std::mutex m_lock;
    std::map<QString, QVariant> m_values;
};

// Whether two stored values are the same: type and content, also inside lists and maps (1 and 1.0
// differ, as do a text and its bytes; NaN equals NaN).
bool preferenceValuesEqual(const QVariant &a, const QVariant &b);

// Installs a store as the standard one for the lifetime of the guard (tests).
using ScopedPreferences = ScopedService<PreferencesStore, &PreferencesStore::setStandard>;

} // namespace murvane
