/*
 * Finds words that two hearings of the same audio both gave and takes one copy out. Words are
 * reduced to a key, matched by key or as one number, and checked against their times;
 * resumedRepeat picks the longest such run where one hearing ends and the next begins.
 * withoutWindowRepeats applies this at each step to a later window, flags the copy to lose, then
 * rebuilds the touched segments through keepOnly. It compares only neighbouring segments, so those
 * of one window must stand together, with window starts rising.
 */
#include "MurvaneTranscription/SpokenWords.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace murvane::SpokenWords {

namespace {

// Covers 0 to 99. Compounds are stored joined, "twentyone" for 21, because key() has already
// removed the hyphen or space when it looks here.
const QHash<QString, int> &numberWords()
{
    static const QHash<QString, int> words = [] {
        QHash<QString, int> table;
        const char *units[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                               "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                               "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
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

// A word whose end lies before its start counts as zero long, and so as untimed.
double length(const WordTimingInfo &word)
{
    return std::max(0.0, word.end - word.start);
}

// A word given (next to) no time: read ahead of the audio, not heard.
constexpr double untimedSeconds = 0.1;
bool untimed(const WordTimingInfo &word)
{
    return length(word) < untimedSeconds;
}

double overlap(const WordTimingInfo &a, const WordTimingInfo &b)
{
    return std::min(a.end, b.end) - std::max(a.start, b.start);
}

// The same word as said, or one number read out across two hearings.
bool sameWord(const WordTimingInfo &earlier, const WordTimingInfo &later)
{
    // Words of punctuation alone have an empty key and must not match each other on it.
    const QString a = key(earlier.word);
    return (!a.isEmpty() && a == key(later.word)) || oneNumberRead(earlier, later);
}

} // namespace

// The form in which words are compared: "Twenty-One" becomes "twentyone" and then "21", so it
// equals a "21" written in digits. Apostrophes stay.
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

// The later word may start up to `within` after the earlier one ends, and a long word widens that:
// if either lasts 2 seconds, the allowance is at least 2 seconds. The second test refuses a word
// that ended well before the earlier one began.
bool heardAgainAfter(const WordTimingInfo &earlier, const WordTimingInfo &later)
{
    const double within = std::max({nearSeconds, length(earlier), length(later)});
    return later.start < earlier.end + within && later.end > earlier.start - nearSeconds;
}

bool oneNumberRead(const WordTimingInfo &earlier, const WordTimingInfo &later)
{
    const QString a = key(earlier.word), b = key(later.word);
    if (!isNumber(a) || !isNumber(b))
        return false;
    // Two numbers over the same audio are one number whatever their digits, as "15" and "50" would
    // be.
    if (overlap(earlier, later) > untimedSeconds)
        return true;
    const QString &shorter = a.size() <= b.size() ? a : b;
    const QString &longer = a.size() <= b.size() ? b : a;
    // Without shared time, one must begin with the other: "20" then "2024" passes, while "2" then
    // "2024" does not, since a single digit would match too easily.
    return shorter.size() >= 2 && longer.startsWith(shorter) && heardAgainAfter(earlier, later);
}

// Returns where the repeated run starts in `ended` and how many words it has; in `resumed` it
// starts at the first word. Nothing is returned if either list is empty.
std::optional<ResumedRepeat> resumedRepeat(const QList<WordTimingInfo> &ended, const QList<WordTimingInfo> &resumed)
{
    if (ended.isEmpty() || resumed.isEmpty())
        return std::nullopt;
    const double endedEnd = ended.last().end;
    const WordTimingInfo &first = resumed.first();
    // In audio the ended hearing gave words to, or inside a word the resumed hearing began with.
    const bool inEndedTime = first.start < endedEnd;
    // False once a later resumed word, starting before or soon after the ended hearing's end,
    // covers at least half of the first word. With the first at 10.0–10.4, a second at 10.1–10.4
    // shares 0.3 of 0.4 seconds, so the first word's time can't be relied on to rule out a repeat.
    bool ownTime = true;
    for (qsizetype w = 1; w < resumed.size() && ownTime; ++w)
        ownTime = !(resumed[w].start < endedEnd + nearSeconds && overlap(resumed[w], first) > 0
                    && overlap(resumed[w], first) >= length(first) / 2);
    // Longest first, so a whole repeat is found before a part of it. Ended "a b c" and resumed "b
    // c d" fail at three words and match at two, giving from 1, count 2.
    for (qsizetype run = std::min({longestResumedRun, ended.size(), resumed.size()}); run > 0; --run) {
        // The ended run is its last words, or all but the last (that one not heard again).
        for (qsizetype skipped = 0; skipped <= 1 && skipped + run <= ended.size(); ++skipped) {
            const qsizetype from = ended.size() - skipped - run;
            bool same = true;
            for (qsizetype i = 0; same && i < run; ++i)
                same = sameWord(ended[from + i], resumed[i]);
            if (same && (heardAgainAfter(ended[from], first) || inEndedTime || !ownTime))
                return ResumedRepeat{from, run};
        }
    }
    return std::nullopt;
}

// `words` must not be empty unless the segment's own list is empty too, as the first and last are
// read below. An equal count is taken to mean nothing was removed, which leaves the original text
// and times alone.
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
    // Worked out before the timestamp moves, because the fallback needs the old start and
    // duration. The end never moves earlier: a segment at 10 lasting 5 whose first kept word
    // starts at 11.2 becomes 11.2 lasting 3.8.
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
    // Words are only flagged here and removed in the last loop, so places stay valid while later
    // windows are compared.
    QList<QList<bool>> dropped;
    for (const TranscriptSegment &segment : segments)
        dropped.append(QList<bool>(segment.words ? segment.words->size() : 0, false));
    const auto wordAt = [&](const Place &place) -> const WordTimingInfo & {
        return (*segments[place.first].words)[place.second];
    };
    for (qsizetype s = 1; s < segments.size(); ++s) {
        const std::optional<double> window = segments[s].windowStart;
        // Passes only at the first segment of a later window; segments with no window start, or in
        // the same window, are left alone.
        if (!window || !segments[s - 1].windowStart || *segments[s - 1].windowStart >= *window)
            continue;
        // The window before's last words (one more than a run, for the run before its last word)
        // and this one's first, in order.
        QList<Place> before, after;
        for (qsizetype b = s - 1; b >= 0 && before.size() <= longestResumedRun; --b) {
            if (segments[b].windowStart != segments[s - 1].windowStart || !segments[b].words)
                break;
            for (qsizetype w = segments[b].words->size() - 1; w >= 0 && before.size() <= longestResumedRun; --w)
                before.prepend({b, w});
        }
        for (qsizetype a = s; a < segments.size() && after.size() < longestResumedRun; ++a) {
            if (segments[a].windowStart != window || !segments[a].words)
                break;
            for (qsizetype w = 0; w < segments[a].words->size() && after.size() < longestResumedRun; ++w)
                after.append({a, w});
        }
        QList<WordTimingInfo> ended, resumed;
        for (const Place &place : before)
            ended.append(wordAt(place));
        for (const Place &place : after)
            resumed.append(wordAt(place));
        const std::optional<ResumedRepeat> repeat = resumedRepeat(ended, resumed);
        if (!repeat)
            continue;
        // Normally the later copy goes. The earlier one goes instead only if its run reaches the
        // window's last word and each of its words is untimed.
        const QList<Place> endedRun = before.mid(repeat->endedFrom, repeat->count);
        // The window before's own last words read ahead untimed: the next window's copy is the heard one.
        const bool endedUntimed = repeat->endedFrom + repeat->count == before.size()
                && std::all_of(endedRun.begin(), endedRun.end(), [&](const Place &p) { return untimed(wordAt(p)); });
        for (const Place &place : endedUntimed ? endedRun : after.mid(0, repeat->count))
            dropped[place.first][place.second] = true;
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
        // A segment that lost all its words is left out entirely, which also keeps an empty list
        // from keepOnly.
        if (words.isEmpty())
            continue;
        keepOnly(segment, std::move(words));
        kept.append(std::move(segment));
    }
    return kept;
}

} // namespace murvane::SpokenWords
