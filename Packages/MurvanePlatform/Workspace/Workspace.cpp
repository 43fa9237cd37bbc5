// The Linux workspace over the XDG utilities, and its test double.
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>

namespace murvane {

namespace workspace_detail {
std::atomic<Workspace *> installed{nullptr};

// Runs a program to its end; its trimmed output, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        // A handler that keeps running has taken the URL.
        if (process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(1000);
            return QString();
        }
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString mimeTypeFor(const QUrl &url)
{
    if (url.isLocalFile())
        return QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
}
} // namespace workspace_detail

Workspace &Workspace::shared()
{
    if (Workspace *workspace = workspace_detail::installed.load())
        return *workspace;
    static LinuxWorkspace desktop;
    return desktop;
}

void Workspace::setShared(Workspace *workspace)
{
    workspace_detail::installed.store(workspace);
}

// ---- Linux -----------------------------------------------------------------------------------------

bool LinuxWorkspace::openUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // The URL is one argument of xdg-open; no shell is involved.
    return workspace_detail::run(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}, 30000).has_value();
}

bool LinuxWorkspace::openUrlWithApplication(const QUrl &url, const QString &applicationId)
{
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, applicationId);
    if (entry.isEmpty() || !url.isValid())
        return false;
    return workspace_detail::run(QStringLiteral("gio"), {QStringLiteral("launch"), entry, url.toString(QUrl::FullyEncoded)}, 30000).has_value();
}

std::optional<QString> LinuxWorkspace::defaultApplicationId(const QUrl &url) const
{
    return defaultApplicationIdForMimeType(workspace_detail::mimeTypeFor(url));
}

std::optional<QString> LinuxWorkspace::defaultApplicationIdForMimeType(const QString &mimeType) const
{
    const auto answer = workspace_detail::run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!answer || answer->isEmpty())
        return std::nullopt;
    return answer;
}

QStringList LinuxWorkspace::applicationIdsForMimeType(const QString &mimeType) const
{
    QStringList ids;
    const QString prefix = mimeType + QLatin1Char('=');
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QFile cache(QDir(folder).filePath(QStringLiteral("mimeinfo.cache")));
        if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!cache.atEnd()) {
            const QString line = QString::fromUtf8(cache.readLine()).trimmed();
            if (!line.startsWith(prefix))
                continue;
            for (const QString &id : line.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (!ids.contains(id))
                    ids.append(id);
            }
        }
    }
    return ids;
}

bool LinuxWorkspace::hasApplication(const QString &applicationId) const
{
    return !applicationId.isEmpty() && !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, applicationId).isEmpty();
}

bool LinuxWorkspace::isAccessibilityEnabled() const
{
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QDBusConnection::sessionBus());
    if (!bus.isValid())
        return false;
    const QDBusReply<QDBusVariant> reply = bus.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
    return reply.isValid() && reply.value().variant().toBool();
}

QString LinuxWorkspace::findExecutable(const QString &program) const
{
    return QStandardPaths::findExecutable(program);
}

bool LinuxWorkspace::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

// ---- Fake ------------------------------------------------------------------------------------------

bool FakeWorkspace::openUrl(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_opened.append({url, std::nullopt});
    return m_openSucceeds;
}

bool FakeWorkspace::openUrlWithApplication(const QUrl &url, const QString &applicationId)
{
    std::lock_guard lock(m_mutex);
    if (!m_applications.contains(applicationId))
        return false;
    m_opened.append({url, applicationId});
    return m_openSucceeds;
}

std::optional<QString> FakeWorkspace::defaultApplicationId(const QUrl &url) const
{
    return defaultApplicationIdForMimeType(workspace_detail::mimeTypeFor(url));
}

std::optional<QString> FakeWorkspace::defaultApplicationIdForMimeType(const QString &mimeType) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_handlers.constFind(mimeType);
    return it == m_handlers.constEnd() ? std::nullopt : std::optional(*it);
}

QStringList FakeWorkspace::applicationIdsForMimeType(const QString &mimeType) const
{
    std::lock_guard lock(m_mutex);
    return m_mimeApplications.value(mimeType);
}

bool FakeWorkspace::hasApplication(const QString &applicationId) const
{
    std::lock_guard lock(m_mutex);
    return m_applications.contains(applicationId);
}

bool FakeWorkspace::isAccessibilityEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_accessibilityEnabled;
}

QString FakeWorkspace::findExecutable(const QString &program) const
{
    std::lock_guard lock(m_mutex);
    return m_executables.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
}

bool FakeWorkspace::startDetached(const QString &program, const QStringList &arguments)
{
    std::lock_guard lock(m_mutex);
    m_started.append(QStringList{program} + arguments);
    return true;
}

void FakeWorkspace::setOpenSucceeds(bool succeeds) { std::lock_guard lock(m_mutex); m_openSucceeds = succeeds; }
void FakeWorkspace::setApplications(const QStringList &installed) { std::lock_guard lock(m_mutex); m_applications = installed; }
void FakeWorkspace::setHandler(const QString &mimeType, const QString &applicationId) { std::lock_guard lock(m_mutex); m_handlers.insert(mimeType, applicationId); }
void FakeWorkspace::setMimeTypeApplications(const QString &mimeType, const QStringList &applicationIds) { std::lock_guard lock(m_mutex); m_mimeApplications.insert(mimeType, applicationIds); }
void FakeWorkspace::setExecutables(const QStringList &programs) { std::lock_guard lock(m_mutex); m_executables = programs; }
void FakeWorkspace::setAccessibilityEnabled(bool enabled) { std::lock_guard lock(m_mutex); m_accessibilityEnabled = enabled; }

QList<FakeWorkspace::Opened> FakeWorkspace::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

QList<QStringList> FakeWorkspace::started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

} // namespace murvane
