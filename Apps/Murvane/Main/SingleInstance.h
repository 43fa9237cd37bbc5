// One running instance: the first claims the main application's bus name and exports OpenURL and
// Reopen; a later start hands its link (or a reopen) to it and ends.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane {

class SingleInstance : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.murvane.MainApplication")
public:
    static constexpr const char *objectPath = "/ai/murvane/MainApplication";

    // The flavour's bus name for the main application.
    static QString busName();

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the bus name and exports the object; false when another instance holds it, or when
    // the session bus cannot be reached (`unreachableBus` then says why).
    bool claim();
    // Why this process has no session bus (nothing names one, or it refuses the connection);
    // nothing when it has one.
    static std::optional<QString> unreachableBus();
    // Gives the name up (a restart does this before it starts the next instance).
    void release();

    // In a later start: hands the link over, or asks for a reopen without one. True when the
    // running instance took it.
    static bool handOver(const std::optional<QUrl> &url);

    // Called with each link and whether it came from the menu-bar helper, on the turn after the
    // call (the caller is answered first).
    std::function<void(const QUrl &url, bool fromHelper)> onOpenURL;
    std::function<void()> onReopen;

public Q_SLOTS:
    Q_SCRIPTABLE void OpenURL(const QString &url);
    Q_SCRIPTABLE void Reopen();

private:
    bool m_claimed = false;
};

} // namespace murvane
