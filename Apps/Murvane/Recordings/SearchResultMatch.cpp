// Where a search query matched a recording.
#include "Murvane/Recordings/SearchResultMatch.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include <algorithm>

namespace murvane::Recordings {

namespace {

// Labels the place where a query matched by testing the fields in a fixed order, and orders and
// outlines a card's tags. The two tests differ: matchField looks for the words separately, in any
// order, while isTagOutlined needs the trimmed query as one phrase. For "plan sales" and a tag
// "sales plan", the match can be labelled Tag although that tag gets no outline.
bool matchHoldsAll(const QString &text, const QStringList &words)
{
    return std::all_of(words.cbegin(), words.cend(),
                       [&text](const QString &word) { return text.contains(word, Qt::CaseInsensitive); });
}

} // namespace

QString matchFieldLabel(MatchField field)
{
    switch (field) {
    case MatchField::title: return QStringLiteral("Title");
    case MatchField::tag: return QStringLiteral("Tag");
    case MatchField::description: return QStringLiteral("Description");
    case MatchField::transcript: return QStringLiteral("Transcript");
    }
    return {};
}

MatchField matchField(const QString &title, const std::optional<QStringList> &tags,
                      const std::optional<QString> &summary, const QString &query)
{
    // Only the space character separates words, and runs of spaces yield no empty words. A tab
    // inside the query therefore stays part of a word.
    const QStringList words = query.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || matchHoldsAll(title, words))
        return MatchField::title;
    // One tag must hold all the words itself; words spread over two tags do not count.
    if (tags && std::any_of(tags->cbegin(), tags->cend(), [&words](const QString &tag) { return matchHoldsAll(tag, words); }))
        return MatchField::tag;
    if (summary && matchHoldsAll(*summary, words))
        return MatchField::description;
    return MatchField::transcript;
}

QStringList tagsInCardOrder(const QStringList &tags)
{
    QStringList ordered = tags;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QString &a, const QString &b) { return Graphemes::count(a) < Graphemes::count(b); });
    return ordered;
}

bool isTagOutlined(const QString &tag, const QString &query)
{
    const QString phrase = query.trimmed();
    return !phrase.isEmpty() && tag.contains(phrase, Qt::CaseInsensitive);
}

} // namespace murvane::Recordings
