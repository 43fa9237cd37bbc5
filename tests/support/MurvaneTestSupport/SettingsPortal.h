// A stand-in for the desktop's settings portal: owns org.freedesktop.portal.Desktop on a bus, answers
// the appearance's "color-scheme" and "contrast" and the desktop interface's "enable-animations"
// (absent until set) and announces a switch with SettingChanged, as the
// desktop's does.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

namespace murvane::test {

class SettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // On the bus at `busAddress`, or on the process's session bus when it is empty.
    explicit SettingsPortal(uint scheme, const QString &busAddress = QString());
    ~SettingsPortal() override;

    bool isRegistered() const { return m_registered; }

    // The desktop's switch: 1 prefers dark, 0 (no preference) and 2 are light.
    void change(uint scheme);
    // The desktop's contrast switch: 1 asks for high contrast, 0 for none.
    void changeContrast(uint contrast);
    // The desktop's animations switch (off asks for reduced motion).
    void changeAnimations(bool enabled);

public Q_SLOTS:
    // As real portals do, Read wraps the value in a second variant.
    QDBusVariant Read(const QString &nameSpace, const QString &key);

private:
    void announce(const QString &nameSpace, const QString &key, const QVariant &value);

    uint m_scheme;
    uint m_contrast = 0;
    std::optional<bool> m_animations;
    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace murvane::test
