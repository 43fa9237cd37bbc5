// The preferences store: named suites of property-list values, in place of the user-defaults system.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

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

    // The application's own suite; tests put an in-memory store in its place.
    static PreferencesStore &standard();
    static void setStandard(PreferencesStore *store);

Q_SIGNALS:
    // A key changed in this process or, for file-backed suites, in another process.
    void valueChanged(const QString &key);
};

// A store that keeps values in memory only (tests, and a fallback when no file can be written).
class MemoryPreferencesStore final : public PreferencesStore
{
    Q_OBJECT

public:
    using PreferencesStore::PreferencesStore;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void removeValue(const QString &key) override;
    QStringList keys() const override;

private:
    std::map<QString, QVariant> m_values;
};

// Installs a store as the standard one for the lifetime of the guard (tests).
class ScopedPreferences
{
public:
    explicit ScopedPreferences(PreferencesStore &store) { PreferencesStore::setStandard(&store); }
    ~ScopedPreferences() { PreferencesStore::setStandard(nullptr); }
    ScopedPreferences(const ScopedPreferences &) = delete;
    ScopedPreferences &operator=(const ScopedPreferences &) = delete;
};

} // namespace murvane
