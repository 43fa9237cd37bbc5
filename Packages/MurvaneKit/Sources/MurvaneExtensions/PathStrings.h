// File-system paths held as text: joining, the home-folder tilde, link resolution, comparison and
// the path-component accessors.
#pragma once

#include <QString>
#include <QStringList>

namespace murvane::String {

// Joins with exactly one slash, whatever slashes either side brings.
void appendPathComponent(QString &path, QString component);
QString appendingPathComponent(const QString &path, const QString &component);
// A tilde first (or right after "file://") becomes the home folder.
void expandTildeInPath(QString &path);
QString expandingTildeInPath(const QString &path);
// Drops a leading "file://", then a leading home folder becomes "~".
void abbreviateWithTildeInPath(QString &path);
QString abbreviatingWithTildeInPath(const QString &path);
// Absolute paths with every symbolic link resolved (parts that do not exist are kept); other
// texts unchanged.
QString resolvingSymlinksInPath(const QString &path);
// A data-volume path covered by a firmlink becomes the firmlinked path.
QString canonicalFirmlinkPath(const QString &path);
QString removingTrailingSlash(const QString &path);
bool isSamePath(const QString &path, const QString &other);

// "/a/b" gives "/", "a", "b"; a trailing slash adds a final "/".
QStringList pathComponents(const QString &path);
QString lastPathComponent(const QString &path);
QString deletingLastPathComponent(const QString &path);
QString pathExtension(const QString &path);
QString deletingPathExtension(const QString &path);

} // namespace murvane::String
