// Turning a meeting's participant list into proposed speaker names.
#include "MurvaneAPI/Authorized/InviteeNames.h"

#include "MurvaneAPI/Hashing.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace murvane::Authorized::InviteeNames {

namespace inviteenames_detail {

// Trimmed of white space and line breaks, then lower-cased and composed (an accent typed as a
// separate mark is the same name): what all comparisons use.
QString key(const QString &text)
{
    return text.trimmed().toLower().normalized(QString::NormalizationForm_C);
}

// The ordering a file browser uses: case-insensitive, digit runs compared as numbers. Qt's
// collator of the "C" locale compares code units only, so that locale orders as English does.
QCollator fileBrowserCollator()
{
    const QLocale locale
            = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace inviteenames_detail

using namespace inviteenames_detail;

size_t qHash(const Candidate &candidate, size_t seed)
{
    return hashFields(seed, candidate.label, candidate.name, candidate.needsConfirmation);
}

QString nameFromEmail(const QString &email)
{
    const qsizetype at = email.indexOf(u'@');
    const QString local = at < 0 ? email : email.left(at);
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    QStringList words;
    for (const QString &piece : local.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype first = Graphemes::offsetAfter(piece, 1);
        words.append(piece.left(first).toUpper() + piece.mid(first));
    }
    return words.join(u' ');
}

QList<Candidate> candidates(const QStringList &participants, const std::optional<QString> &userEmail,
                            const std::optional<QString> &userName, const QStringList &speakerNames)
{
    QSet<QString> ownKeys;
    for (const auto &own : {userEmail, userName}) {
        if (own && !key(*own).isEmpty())
            ownKeys.insert(key(*own));
    }
    QSet<QString> takenKeys;
    for (const QString &name : speakerNames)
        takenKeys.insert(key(name));

    QList<Candidate> proposed;
    for (const QString &participant : participants) {
        const QString label = participant.trimmed();
        if (label.isEmpty() || ownKeys.contains(key(label)))
            continue;
        if (label.contains(u'@'))
            proposed.append({label, nameFromEmail(label), true});
        else
            proposed.append({label, label, false});
    }

    const QCollator collator = fileBrowserCollator();
    std::stable_sort(proposed.begin(), proposed.end(), [&collator](const Candidate &a, const Candidate &b) {
        if (a.needsConfirmation != b.needsConfirmation)
            return !a.needsConfirmation;
        return collator.compare(a.label, b.label) < 0;
    });

    QList<Candidate> kept;
    QSet<QString> keptKeys;
    for (const Candidate &candidate : proposed) {
        const QString nameKey = key(candidate.name);
        if (nameKey.isEmpty() || ownKeys.contains(nameKey) || takenKeys.contains(nameKey) || keptKeys.contains(nameKey))
            continue;
        keptKeys.insert(nameKey);
        kept.append(candidate);
    }
    return kept;
}

std::optional<std::pair<QString, Candidate>> soleMatch(const QList<Candidate> &candidates, const QStringList &speakers)
{
    if (candidates.size() != 1 || speakers.size() != 1)
        return std::nullopt;
    return std::pair{speakers.first(), candidates.first()};
}

} // namespace murvane::Authorized::InviteeNames
