#include "MurvaneTranscription/SpokenWords.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace murvane::SpokenWords {

namespace {

const QHash<QString, int> &numberWords()
{
    static const QHash<QString, int> words = [] {
        QHash<QString, int> table;
        const char *units[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                               "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                               "seventeen", "eighteen", "nineteen"};
        for (int i = 0; i < 20; ++i)
            table.insert(QString::fromLatin1(units[i]), i);
        const char *tens[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        for (int t = 0; t < 8; ++t) {
            const int value = 20 + 10 * t;
            table.insert(QString::fromLatin1(tens[t]), value);
            for (int u = 1; u < 10; ++u)
                table.insert(QString::fromLatin1(tens[t]) + QString::fromLatin1(units[u]), value + u);
        }
        return table;
    }();
    return words;
}

double length(const WordTimingInfo &word)
{
    return std::max(0.0, word.end - word.start);
}

// A window's last word given (next to) no time: read ahead of the audio, not heard.
bool untimed(const WordTimingInfo &word)
{
    return length(word) < 0.1;
}

} // namespace

QString key(const QString &word)
{
    static const QRegularExpression other(QStringLiteral("[^\\w']+"), QRegularExpression::UseUnicodePropertiesOption);
    // A number's digits without their grouping: "1,000" is "1000".
    QString k = word.toLower().remove(other);
    if (const auto number = numberWords().constFind(k); number != numberWords().cend())
        return QString::number(number.value());
    return k;
}

bool isNumber(const QString &key)
{
    return !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); });
}

bool heardAgainAfter(const WordTimingInfo &earlier, const WordTimingInfo &later)
{
    const double within = std::max({nearSeconds, length(earlier), length(later)});
    return later.start < earlier.end + within && later.end > earlier.start - nearSeconds;
}

void keepOnly(TranscriptSegment &segment, QList<WordTimingInfo> words)
{
    if (segment.words && words.size() == segment.words->size())
        return;
    QString text;
    for (const WordTimingInfo &word : words) {
        if (!text.isEmpty() && !word.word.isEmpty() && !word.word.front().isSpace())
            text += QLatin1Char(' ');
        text += word.word;
    }
    segment.text = text.trimmed();
    const double end = std::max(segment.endTime.value_or(segment.timestamp + segment.duration), words.last().end);
    segment.timestamp = words.first().start;
    segment.duration = end - segment.timestamp;
    if (segment.startTime)
        segment.startTime = segment.timestamp;
    if (segment.endTime)
        segment.endTime = end;
    segment.words = std::move(words);
}

QList<TranscriptSegment> withoutWindowRepeats(QList<TranscriptSegment> segments)
{
    // Words by (segment, word) place, so that either copy can be taken out.
    using Place = std::pair<qsizetype, qsizetype>;
    constexpr qsizetype kLongestRun = 4;
    QList<QList<bool>> dropped;
    for (const TranscriptSegment &segment : segments)
        dropped.append(QList<bool>(segment.words ? segment.words->size() : 0, false));
    const auto wordAt = [&](const Place &place) -> const WordTimingInfo & {
        return (*segments[place.first].words)[place.second];
    };
    for (qsizetype s = 1; s < segments.size(); ++s) {
        const std::optional<double> window = segments[s].windowStart;
        if (!window || !segments[s - 1].windowStart || *segments[s - 1].windowStart >= *window)
            continue;
        // The window before's last words and this one's first, in order.
        QList<Place> before, after;
        for (qsizetype b = s - 1; b >= 0 && before.size() < kLongestRun; --b) {
            if (segments[b].windowStart != segments[s - 1].windowStart || !segments[b].words)
                break;
            for (qsizetype w = segments[b].words->size() - 1; w >= 0 && before.size() < kLongestRun; --w)
                before.prepend({b, w});
        }
        for (qsizetype a = s; a < segments.size() && after.size() < kLongestRun; ++a) {
            if (segments[a].windowStart != window || !segments[a].words)
                break;
            for (qsizetype w = 0; w < segments[a].words->size() && after.size() < kLongestRun; ++w)
                after.append({a, w});
        }
        for (qsizetype run = std::min(before.size(), after.size()); run > 0; --run) {
            const QList<Place> ended = before.mid(before.size() - run);
            const QList<Place> resumed = after.mid(0, run);
            bool same = heardAgainAfter(wordAt(ended.first()), wordAt(resumed.first()));
            for (qsizetype i = 0; same && i < run; ++i)
                same = !key(wordAt(ended[i]).word).isEmpty() && key(wordAt(ended[i]).word) == key(wordAt(resumed[i]).word);
            if (!same)
                continue;
            const bool endedUntimed = std::all_of(ended.begin(), ended.end(), [&](const Place &p) { return untimed(wordAt(p)); });
            for (const Place &place : endedUntimed ? ended : resumed)
                dropped[place.first][place.second] = true;
            break;
        }
    }
    QList<TranscriptSegment> kept;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        TranscriptSegment &segment = segments[s];
        if (!segment.words || !dropped[s].contains(true)) {
            kept.append(std::move(segment));
            continue;
        }
        QList<WordTimingInfo> words;
        for (qsizetype w = 0; w < segment.words->size(); ++w)
            if (!dropped[s][w])
                words.append((*segment.words)[w]);
        if (words.isEmpty())
            continue;
        keepOnly(segment, std::move(words));
        kept.append(std::move(segment));
    }
    return kept;
}

} // namespace murvane::SpokenWords
