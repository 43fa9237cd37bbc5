// Path strings.
#include "MurvaneExtensions/PathStrings.h"

#include "MurvaneExtensions/FileManagerAdditions.h"

#include <QDir>

#include <filesystem>

namespace murvane::String {

namespace {
const QString kFileScheme = QStringLiteral("file://");

// The path without trailing slashes, the root kept as "/".
QString pathStrippingTrailingSlashes(const QString &path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(QChar(u'/')))
        result.chop(1);
    return result;
}
} // namespace

void appendPathComponent(QString &path, QString component)
{
    while (path.endsWith(QChar(u'/')))
        path.chop(1);
    while (component.startsWith(QChar(u'/')))
        component.remove(0, 1);
    path += QChar(u'/') + component;
}

QString appendingPathComponent(const QString &path, const QString &component)
{
    QString result = path;
    appendPathComponent(result, component);
    return result;
}

void expandTildeInPath(QString &path)
{
    const qsizetype p = path.startsWith(kFileScheme) ? kFileScheme.size() : 0;
    if (p >= path.size() || path[p] != u'~')
        return;
    path.replace(p, 1, QDir::homePath());
}

QString expandingTildeInPath(const QString &path)
{
    QString result = path;
    expandTildeInPath(result);
    return result;
}

void abbreviateWithTildeInPath(QString &path)
{
    if (path.startsWith(kFileScheme))
        path.remove(0, kFileScheme.size());
    const QString home = QDir::homePath();
    if (!home.isEmpty() && path.startsWith(home))
        path.replace(0, home.size(), QStringLiteral("~"));
}

QString abbreviatingWithTildeInPath(const QString &path)
{
    QString result = path;
    abbreviateWithTildeInPath(result);
    return result;
}

QString resolvingSymlinksInPath(const QString &path)
{
    if (!path.startsWith(QChar(u'/')))
        return path;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::path(path.toStdString()), error);
    if (error)
        return path;
    return pathStrippingTrailingSlashes(QString::fromStdString(resolved.string()));
}

QString canonicalFirmlinkPath(const QString &path)
{
    return FileManager::standardPath(path);
}

QString removingTrailingSlash(const QString &path)
{
    if (path.size() > 1 && path.endsWith(QChar(u'/')))
        return path.chopped(1);
    return path;
}

bool isSamePath(const QString &path, const QString &other)
{
    return resolvingSymlinksInPath(expandingTildeInPath(path)) == resolvingSymlinksInPath(expandingTildeInPath(other));
}

QStringList pathComponents(const QString &path)
{
    QStringList result;
    if (path.isEmpty())
        return result;
    if (path.startsWith(QChar(u'/')))
        result.append(QStringLiteral("/"));
    result.append(path.split(QChar(u'/'), Qt::SkipEmptyParts));
    if (path.size() > 1 && path.endsWith(QChar(u'/')) && result.size() > 1)
        result.append(QStringLiteral("/"));
    return result;
}

QString lastPathComponent(const QString &path)
{
    const QString stripped = pathStrippingTrailingSlashes(path);
    if (stripped == QStringLiteral("/"))
        return stripped;
    return stripped.mid(stripped.lastIndexOf(QChar(u'/')) + 1);
}

QString deletingLastPathComponent(const QString &path)
{
    const QString stripped = pathStrippingTrailingSlashes(path);
    if (stripped == QStringLiteral("/"))
        return stripped;
    const qsizetype slash = stripped.lastIndexOf(QChar(u'/'));
    if (slash < 0)
        return QString();
    return pathStrippingTrailingSlashes(stripped.left(slash == 0 ? 1 : slash));
}

QString pathExtension(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QChar(u'.'));
    // A leading full stop marks a hidden name, not an extension.
    if (dot <= 0 || dot == name.size() - 1 || name == QStringLiteral("/"))
        return QString();
    return name.mid(dot + 1);
}

QString deletingPathExtension(const QString &path)
{
    const QString stripped = pathStrippingTrailingSlashes(path);
    const QString extension = pathExtension(stripped);
    if (extension.isEmpty())
        return stripped;
    return stripped.chopped(extension.size() + 1);
}

} // namespace murvane::String
