// Participant labels to display names: brackets of known tags, self words, generic speakers, dial-ins.
#include "MurvaneMeetingKit/SpeakerNames/ParticipantNameNormalizer.h"

#include "MurvaneExtensions/Graphemes.h"

#include <QRegularExpression>
#include <QSet>

#include <unicode/uchar.h>

namespace murvane::ParticipantNameNormalizer {
namespace {

QRegularExpression fixedPattern(const QString &pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression expression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        qFatal("Invalid regular expression %s", qPrintable(pattern));
    return expression;
}

const QRegularExpression &genericSpeakerPattern()
{
    static const QRegularExpression pattern
            = fixedPattern(QStringLiteral(R"(^speaker(?:[\s_-]*s?\d+)?$)"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &bracketSuffixPattern()
{
    static const QRegularExpression pattern = fixedPattern(QStringLiteral(R"(^(.*?)\s*[\(\[]([^\(\)\[\]]*)[\)\]]\s*$)"),
                                                           QRegularExpression::NoPatternOption);
    return pattern;
}

const QRegularExpression &pronounPattern()
{
    static const QRegularExpression pattern
            = fixedPattern(QStringLiteral(R"(^[a-z]+/[a-z]+(?:/[a-z]+)?$)"), QRegularExpression::NoPatternOption);
    return pattern;
}

const QStringList &selfWords()
{
    static const QStringList words{QStringLiteral("you"), QStringLiteral("me")};
    return words;
}

const QStringList &roleWords()
{
    static const QStringList words{
            QStringLiteral("host"),      QStringLiteral("co-host"),   QStringLiteral("cohost"),
            QStringLiteral("guest"),     QStringLiteral("external"),  QStringLiteral("presentation"),
            QStringLiteral("presenter"), QStringLiteral("organizer"), QStringLiteral("organiser"),
            QStringLiteral("moderator"), QStringLiteral("unverified")};
    return words;
}

const QStringList &dialInPrefixes()
{
    static const QStringList prefixes{QStringLiteral("call-in user"), QStringLiteral("call in user"),
                                      QStringLiteral("dial-in user"), QStringLiteral("dial in user"),
                                      QStringLiteral("phone user"),   QStringLiteral("telephone user"),
                                      QStringLiteral("call-in"),      QStringLiteral("dial-in")};
    return prefixes;
}

bool isEdgeCharacter(char32_t c)
{
    if (c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR)
        return true;
    return std::u32string_view(U",;:-\u2013\u2014\u00B7|").find(c) != std::u32string_view::npos;
}

bool isDropped(char32_t c)
{
    switch (u_charType(UChar32(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED: return true;
    default: break;
    }
    if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION)
        || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER))
        return true;
    if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI) && c >= 0x80 && u_charType(UChar32(c)) == U_OTHER_SYMBOL)
        return true;
    return c == 0xFE0E || c == 0xFE0F || c == 0x20E3;
}

QString trimmingEdges(const QString &text)
{
    const QList<uint> scalars = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = scalars.size();
    while (first < last && isEdgeCharacter(scalars[first]))
        ++first;
    while (last > first && isEdgeCharacter(scalars[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + first, last - first);
}

// Trims white space but not line breaks, as the tag split does.
QString trimmingSpaces(const QString &text)
{
    const auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QStringList lowerCased(const QStringList &words)
{
    QStringList result;
    result.reserve(words.size());
    for (const QString &word : words)
        result.append(word.toLower());
    return result;
}

} // namespace

QString clean(const QString &label)
{
    QString kept;
    kept.reserve(label.size());
    for (char32_t c : label.toUcs4()) {
        if (u_isUWhiteSpace(UChar32(c))) {
            kept.append(QLatin1Char(' '));
            continue;
        }
        if (isDropped(c))
            continue;
        kept.append(QString::fromUcs4(&c, 1));
    }
    return kept.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

std::optional<BracketSuffix> splitBracketSuffix(const QString &text)
{
    const QRegularExpressionMatch match = bracketSuffixPattern().match(text);
    if (!match.hasMatch() || match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
        return std::nullopt;
    BracketSuffix result{match.captured(1), {}};
    for (const QString &piece : match.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = trimmingSpaces(piece).toLower();
        if (!tag.isEmpty())
            result.tags.append(tag);
    }
    return result;
}

bool looksLikePhoneNumber(const QString &text)
{
    const QList<uint> scalars = text.toUcs4();
    qsizetype digits = 0;
    for (char32_t c : scalars)
        if (u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER)
            ++digits;
    if (digits < 5)
        return false;
    return std::all_of(scalars.begin(), scalars.end(), [](char32_t c) {
        return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER
                || std::u32string_view(U"+-(). ").find(c) != std::u32string_view::npos;
    });
}

Result normalize(const QString &label, const QStringList &selfMarkers, const QStringList &nameMarkers)
{
    const QStringList selfSet = selfWords() + lowerCased(selfMarkers);
    const QStringList tagSet = roleWords() + lowerCased(nameMarkers);

    QString current = clean(label);
    bool selfTag = false;
    while (const std::optional<BracketSuffix> split = splitBracketSuffix(current)) {
        bool allRecognised = true;
        for (const QString &tag : split->tags) {
            if (selfSet.contains(tag))
                selfTag = true;
            else if (!tagSet.contains(tag) && !pronounPattern().match(tag).hasMatch())
                allRecognised = false;
        }
        if (!allRecognised)
            break;
        current = split->base;
    }

    const QString candidate = trimmingEdges(current);
    const QString key = candidate.toLower();
    if (selfSet.contains(key))
        return {std::nullopt, true};
    if (candidate.isEmpty() || genericSpeakerPattern().match(candidate).hasMatch() || looksLikePhoneNumber(candidate))
        return {std::nullopt, selfTag};
    for (const QString &prefix : dialInPrefixes())
        if (key.startsWith(prefix))
            return {std::nullopt, selfTag};
    return {candidate.left(Graphemes::offsetAfter(candidate, 120)), selfTag};
}

} // namespace murvane::ParticipantNameNormalizer
