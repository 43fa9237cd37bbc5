// The content types of a web page's file-input accept attribute; a file dialog takes their names as
// its MIME type filters.
#pragma once

#include <QList>
#include <QMimeType>
#include <QString>

namespace murvane::AcceptAttribute {

// Declared content types of the attribute's extensions and media types, in order of first
// appearance and without repeats; pieces without a declared type are left out.
QList<QMimeType> contentTypes(const QString &attribute);

} // namespace murvane::AcceptAttribute
