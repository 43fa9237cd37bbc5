// Whether the desktop asks for a dark or a light appearance and for high contrast, and when that
// changes.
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
    // The desktop asks for high contrast (its accessibility setting).
    virtual bool prefersHighContrast() const { return false; }
    // The desktop asks for less motion: its animations are turned off.
    virtual bool prefersReducedMotion() const { return false; }

    // The service of the process; tests put a fake in its place.
    static AppearanceService &shared();
    static void setShared(AppearanceService *service);

Q_SIGNALS:
    void appearanceChanged();
    void contrastChanged();
    void reducedMotionChanged();
};

// The desktop's colour scheme from the settings portal (org.freedesktop.portal.Settings,
// "org.freedesktop.appearance" "color-scheme": 1 prefers dark, 0 and 2 are light), read once at
// start and followed through its SettingChanged signal. Light while no portal answers. Its
// "contrast" (1 asks for high contrast, 0 for none) is read and followed alike, and so is the
// desktop's "org.gnome.desktop.interface" "enable-animations" (false asks for reduced motion; absent
// on desktops without it, which keeps full motion).
class PortalAppearanceService final : public AppearanceService
{
    Q_OBJECT

public:
    explicit PortalAppearanceService(QObject *parent = nullptr);

    bool isDark() const override { return m_isDark; }
    bool prefersHighContrast() const override { return m_highContrast; }
    bool prefersReducedMotion() const override { return m_reducedMotion; }

private Q_SLOTS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &nameSpace, const QString &key, void (PortalAppearanceService::*apply)(const QVariant &));
    void setColorScheme(const QVariant &value);
    void setContrast(const QVariant &value);
    void setAnimationsEnabled(const QVariant &value);

    bool m_isDark = false;
    bool m_highContrast = false;
    bool m_reducedMotion = false;
};

// Installs an appearance service for the lifetime of the guard (tests).
using ScopedAppearance = ScopedService<AppearanceService>;

} // namespace murvane
