// The application in front: the process and window class of the active window, and a notice when
// another window becomes active. Linux implementation: the X11 window manager's _NET_ACTIVE_WINDOW
// with the window's _NET_WM_PID and WM_CLASS. Wayland compositors publish no such thing, so under
// Wayland (without XWayland windows in front) nothing is known. Tests use FakeFrontApplication.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace murvane {

struct FrontApplicationInfo
{
    qint32 pid = 0;      // 0 when the window names no process
    QString windowClass; // WM_CLASS class ("Google-chrome"), empty when absent
    QString instanceName; // WM_CLASS instance ("google-chrome")
    bool operator==(const FrontApplicationInfo &) const = default;
};

// What a window's properties say, as any X client may have set them: _NET_WM_PID (CARDINAL, one
// 32-bit value) and WM_CLASS (instance NUL class NUL). A pid outside 1..INT_MAX names no process.
FrontApplicationInfo frontApplicationFromProperties(const QByteArray &wmPid, const QByteArray &wmClass);
// The window the root's _NET_ACTIVE_WINDOW names (its first 32-bit value); nothing for none.
std::optional<quint32> activeWindowFromProperty(const QByteArray &value);

class FrontApplication : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts following the active window (idempotent); false when the display cannot be reached.
    virtual bool start() = 0;
    // The application in front now; nothing when no window is active or the display is gone.
    virtual std::optional<FrontApplicationInfo> current() = 0;

    static FrontApplication &shared();
    static void setShared(FrontApplication *front);

Q_SIGNALS:
    // Emitted on the thread that owns the object: first for the application that left the front
    // (when one was known), then for the one that came.
    void deactivated(const murvane::FrontApplicationInfo &application);
    void activated(const murvane::FrontApplicationInfo &application);
};

class X11FrontApplication final : public FrontApplication
{
    Q_OBJECT
public:
    // display empty: $DISPLAY.
    explicit X11FrontApplication(QString display = {}, QObject *parent = nullptr);
    ~X11FrontApplication() override;

    bool start() override;
    std::optional<FrontApplicationInfo> current() override;

    struct Connection;

private:
    void readEvents();

    QString m_display;
    std::unique_ptr<Connection> m_connection;
    std::optional<FrontApplicationInfo> m_last;
    bool m_inReadEvents = false;
    bool m_readQueued = false;
};

using ScopedFrontApplication = ScopedService<FrontApplication>;

} // namespace murvane
