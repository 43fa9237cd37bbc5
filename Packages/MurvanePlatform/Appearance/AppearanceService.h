// Whether the desktop asks for a dark or a light appearance, and when that changes.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include <QObject>

class QDBusVariant;

namespace murvane {

class AppearanceService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AppearanceService() override = default;

    virtual bool isDark() const = 0;

    // The service of the process; tests put a fake in its place.
    static AppearanceService &shared();
    static void setShared(AppearanceService *service);

Q_SIGNALS:
    void appearanceChanged();
};

// The desktop's colour scheme from the settings portal (org.freedesktop.portal.Settings,
// "org.freedesktop.appearance" "color-scheme": 1 prefers dark, 0 and 2 are light), read once at
// start and followed through its SettingChanged signal. Light while no portal answers.
class PortalAppearanceService final : public AppearanceService
{
    Q_OBJECT

public:
    explicit PortalAppearanceService(QObject *parent = nullptr);

    bool isDark() const override { return m_isDark; }

private Q_SLOTS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void setColorScheme(const QVariant &value);

    bool m_isDark = false;
};

// Installs an appearance service for the lifetime of the guard (tests).
using ScopedAppearance = ScopedService<AppearanceService>;

} // namespace murvane
