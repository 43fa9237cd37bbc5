// Type queries through QMimeDatabase.
#include "MurvaneCore/UTIdentifier.h"

#include <QMimeDatabase>

#include <algorithm>

namespace murvane {

namespace {

// Builds type identifiers from filename extensions and answers questions about them through the
// MIME database. Both extension lookups first reduce the extension to a bare form, ask the
// database about a made-up file name, and keep a type only if its own suffix list names the
// extension. When nothing qualifies and the caller allows it, the extension is wrapped in a
// dynamic name instead. The other queries look the stored name up again on each call, so an
// identifier can hold a name the database doesn't know.
const QString dynamicPrefix = QStringLiteral("application/x-extension-");

QString normalisedExtension(const QString &filenameExtension)
{
    QString extension = filenameExtension.trimmed();
    // Removes one dot only: " .png " becomes "png", while "..png" becomes ".png".
    if (extension.startsWith('.'))
        extension.remove(0, 1);
    return extension;
}

bool hasExtension(const QMimeType &type, const QString &extension)
{
    return type.suffixes().contains(extension, Qt::CaseInsensitive);
}

UTIdentifier dynamicIdentifier(const QString &extension)
{
    // Lower case makes "FOO" and "foo" give equal identifiers, since equality compares the raw
    // text.
    return UTIdentifier(dynamicPrefix + extension.toLower());
}

} // namespace

const UTIdentifier UTIdentifier::applicationBundle(QStringLiteral("application/x-desktop"));
// Shares its name with directory and folder, so the three compare equal.
const UTIdentifier UTIdentifier::bundle(QStringLiteral("inode/directory"));
const UTIdentifier UTIdentifier::content(QStringLiteral("application/octet-stream"));
const UTIdentifier UTIdentifier::directory(QStringLiteral("inode/directory"));
const UTIdentifier UTIdentifier::folder(QStringLiteral("inode/directory"));
const UTIdentifier UTIdentifier::image(QStringLiteral("image/*"));
const UTIdentifier UTIdentifier::jpeg(QStringLiteral("image/jpeg"));
const UTIdentifier UTIdentifier::plainText(QStringLiteral("text/plain"));
const UTIdentifier UTIdentifier::png(QStringLiteral("image/png"));
const UTIdentifier UTIdentifier::text(QStringLiteral("text/*"));
const UTIdentifier UTIdentifier::systemPreferences(QStringLiteral("x-apple.systempreferences:"));

bool UTIdentifier::isDynamic() const
{
    // The bare prefix without an extension doesn't count, nor does a prefixed name that the
    // database declares.
    return m_rawValue.startsWith(dynamicPrefix) && m_rawValue.size() > dynamicPrefix.size() && !isDeclared();
}

bool UTIdentifier::isDeclared() const
{
    return QMimeDatabase().mimeTypeForName(m_rawValue).isValid();
}

std::optional<QString> UTIdentifier::preferredMIMEType() const
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(m_rawValue);
    if (!type.isValid())
        return std::nullopt;
    // The database also finds types by alias, so the name returned can differ from the stored one.
    return type.name();
}

bool UTIdentifier::conformsTo(const UTIdentifier &other) const
{
    // Lets an undeclared or dynamic identifier conform to itself, which the database lookup below
    // could not confirm.
    if (m_rawValue == other.m_rawValue)
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForName(m_rawValue);
    if (other.m_rawValue.endsWith(QLatin1String("/*"))) {
        // A family: this type or one of its ancestors belongs to it ("application/json" is text).
        const QString family = other.m_rawValue.chopped(1);
        if (m_rawValue.startsWith(family))
            return true;
        const QStringList ancestors = type.isValid() ? type.allAncestors() : QStringList();
        return std::any_of(ancestors.cbegin(), ancestors.cend(),
                           [&family](const QString &ancestor) { return ancestor.startsWith(family); });
    }
    return type.isValid() && type.inherits(other.m_rawValue);
}

std::optional<QList<UTIdentifier>> UTIdentifier::identifiers(const QString &filenameExtension, bool allowDynamic)
{
    const QString extension = normalisedExtension(filenameExtension);
    if (extension.isEmpty())
        return std::nullopt;
    QList<UTIdentifier> result;
    for (const QMimeType &type : QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension)) {
        // A name can match a pattern that isn't a plain suffix; such a type doesn't claim the
        // extension.
        if (hasExtension(type, extension))
            result.append(UTIdentifier(type.name()));
    }
    if (result.isEmpty() && allowDynamic)
        result.append(dynamicIdentifier(extension));
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<UTIdentifier> UTIdentifier::preferredIdentifier(const QString &filenameExtension, bool allowDynamic)
{
    const QString extension = normalisedExtension(filenameExtension);
    if (extension.isEmpty())
        return std::nullopt;
    // Matching by extension looks at the name alone, so the file need not exist.
    const QMimeType type
            = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    // The default type is the database's answer for "unknown", so it counts as no match here.
    if (type.isValid() && !type.isDefault() && hasExtension(type, extension))
        return UTIdentifier(type.name());
    if (allowDynamic)
        return dynamicIdentifier(extension);
    return std::nullopt;
}

std::optional<UTIdentifier> UTIdentifier::preferredIdentifier(const QString &filenameExtension,
                                                              const UTIdentifier &conformingTo)
{
    // Dynamic identifiers are left out, so a candidate is always declared; the first that conforms
    // wins.
    const auto candidates = identifiers(filenameExtension, false);
    if (!candidates)
        return std::nullopt;
    for (const UTIdentifier &candidate : *candidates) {
        if (candidate.conformsTo(conformingTo))
            return candidate;
    }
    return std::nullopt;
}

} // namespace murvane
