// The one or two letters of a person's badge.
#include "Murvane/Notes/NameInitials.h"

#include "MurvaneExtensions/Graphemes.h"

#include <QRegularExpression>
#include <QStringList>

namespace murvane {

// Keeps the first non-empty part around @, splits it at spaces, dots and underscores, and joins
// the first characters of at most two words: "red.blue_sky@host" gives "RB". Text without any
// word, such as "._", gives an empty string.
QString nameInitials(const QString &name)
{
    const QStringList parts = name.split(u'@', Qt::SkipEmptyParts);
    const QString local = parts.isEmpty() ? name : parts.first();
    static const QRegularExpression separators(QStringLiteral("[ ._]"));
    const QStringList words = local.split(separators, Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        const QList<QStringView> characters = Graphemes::characters(words[i]);
        if (!characters.isEmpty())
            initials += characters.first().toString();
    }
    return initials.toUpper();
}

} // namespace murvane
