// The Linux workspace over the XDG utilities.
#include "MurvanePlatform/Workspace/Workspace.h"

#include "MurvanePlatform/Shared/SharedService.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>


namespace murvane {

namespace workspace_detail {
// Opens links and looks up applications by running desktop utilities and reading desktop entry
// files. Links from outside pass the scheme check first and reach openUrl only if it agrees. The
// launches and the default-application query share one helper that runs a program with a time
// limit, and its result separates failure (no value) from success with empty output. The shared
// instance is held here and can be replaced through setShared.
SharedService<Workspace> installed;

// Runs a program to its end; its trimmed output, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // False means a timeout or a program that never ran; the state tells the two apart.
    if (!process.waitForFinished(timeoutMs)) {
        // A handler that keeps running has taken the URL.
        if (process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(1000);
            // An empty string still counts as success for the callers that open a URL, while the
            // query for a default application reads it as no answer.
            return QString();
        }
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace workspace_detail

QString Workspace::mimeTypeFor(const QUrl &url)
{
    if (url.isLocalFile())
        return QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
}

std::optional<QString> Workspace::applicationIcon(const QString &applicationId)
{
    if (applicationId.isEmpty())
        return std::nullopt;
    QFile entry(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, applicationId));
    // An id that no applications folder holds gives an empty path, which is caught before opening.
    if (entry.fileName().isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Only the main group counts: actions have icons of their own.
    bool inMainGroup = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header sets the flag afresh, so an Icon line in a later action group is
            // passed over.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inMainGroup && line.startsWith(QLatin1String("Icon="))) {
            // Skips the 5 characters of "Icon="; the value is returned as written, whether it is a
            // theme name or a path.
            const QString icon = line.mid(5).trimmed();
            if (icon.isEmpty())
                return std::nullopt;
            return icon;
        }
    }
    return std::nullopt;
}

bool Workspace::isOpenableOutsideLink(const QUrl &url, OutsideLinkKind kind)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A mail address sits in the path of the URL, so a bare "mailto:" has nothing to open.
    return kind == OutsideLinkKind::webPageOrMail && scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

bool Workspace::openOutsideLink(const QUrl &url, OutsideLinkKind kind)
{
    // The check comes first and stops the chain: a refused link never gets to openUrl.
    return isOpenableOutsideLink(url, kind) && openUrl(url);
}

Workspace &Workspace::shared()
{
    return workspace_detail::installed.get<LinuxWorkspace>();
}

void Workspace::setShared(Workspace *workspace)
{
    workspace_detail::installed.install(workspace);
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
    // gio launch takes the path of a desktop file, so the id is resolved first; an unknown id ends
    // here.
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, applicationId);
    if (entry.isEmpty() || !url.isValid())
        return false;
    return workspace_detail::run(QStringLiteral("gio"), {QStringLiteral("launch"), entry, url.toString(QUrl::FullyEncoded)}, 30000).has_value();
}

std::optional<QString> LinuxWorkspace::defaultApplicationId(const QUrl &url) const
{
    return defaultApplicationIdForMimeType(mimeTypeFor(url));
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
    // The equals sign belongs to the prefix, so that a search for text/x does not match a line for
    // text/xml.
    const QString prefix = mimeType + QLatin1Char('=');
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QFile cache(QDir(folder).filePath(QStringLiteral("mimeinfo.cache")));
        // A folder without a cache is skipped, and the search goes on in the next one.
        if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!cache.atEnd()) {
            const QString line = QString::fromUtf8(cache.readLine()).trimmed();
            if (!line.startsWith(prefix))
                continue;
            // Lists end in a semicolon, so "a.desktop;b.desktop;" would yield a third, empty id if
            // empty parts were kept.
            for (const QString &id : line.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // The first mention decides the place: ids from earlier folders stay ahead, and
                // repeats are dropped.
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
    // The property comes wrapped in a variant, which is why the reply is unpacked twice. An error
    // reply counts as not enabled.
    const QDBusReply<QDBusVariant> reply = bus.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
    return reply.isValid() && reply.value().variant().toBool();
}

QString LinuxWorkspace::findExecutable(const QString &program) const
{
    return QStandardPaths::findExecutable(program);
}

bool LinuxWorkspace::startDetached(const QString &program, const QStringList &arguments)
{
    // Does not wait: true says the program was started, not how it ended.
    return QProcess::startDetached(program, arguments);
}

} // namespace murvane
