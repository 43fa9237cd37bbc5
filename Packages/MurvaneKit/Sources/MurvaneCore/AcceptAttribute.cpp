// Accept-attribute content types through the shared MIME database.
#include "MurvaneCore/AcceptAttribute.h"

#include <QMimeDatabase>

namespace murvane::AcceptAttribute {

namespace accept_detail {
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The declared type of a filename extension; none when the database only guesses. The name match
// also finds types of a shorter trailing extension ("x.png" ends in "png"), so the type must declare
// this extension itself.
QMimeType typeForExtension(const QMimeDatabase &database, const QString &extension)
{
    if (extension.isEmpty())
        return {};
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (type.isDefault() || !type.suffixes().contains(extension, Qt::CaseInsensitive))
        return {};
    return type;
}
} // namespace accept_detail

QList<QMimeType> contentTypes(const QString &attribute)
{
    const QMimeDatabase database;
    QList<QMimeType> types;
    QStringList seen;
    for (const QString &rawPiece : attribute.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString piece = accept_detail::trimmedSpacesAndTabs(rawPiece);
        if (piece.isEmpty())
            continue;
        QMimeType type;
        if (piece.startsWith(QLatin1Char('.')))
            type = accept_detail::typeForExtension(database, piece.mid(1));
        else if (piece.contains(QLatin1Char('/')))
            type = database.mimeTypeForName(piece);
        else
            type = accept_detail::typeForExtension(database, piece);
        if (!type.isValid() || type.isDefault() || seen.contains(type.name()))
            continue;
        seen.append(type.name());
        types.append(type);
    }
    return types;
}

} // namespace murvane::AcceptAttribute
