// The last step of a Whisper transcription: quality gate, cleaning, hallucination test, times, and
// no word heard twice where a window resumed.
#include "MurvaneTranscription/WhisperProvider.h"

#include "MurvaneTranscription/SpokenWords.h"

#include <MurvaneLog/Log.h>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <span>

namespace murvane {

namespace {

constexpr float kCompressionRatioLimit = 2.4f;
constexpr float kNoSpeechLimit = 0.6f;
constexpr float kLogProbabilityLimit = -1.0f;
constexpr int kShortTextWords = 8;
// More words a second than anyone says: the segment's timestamps stopped advancing.
constexpr double kMostWordsPerSecond = 8.0;

QString cleaned(const QString &text)
{
    static const QRegularExpression specialToken(QStringLiteral("<\\|[^|]*\\|>"));
    static const QRegularExpression nonSpeechTag(
            QStringLiteral("\\[\\s*(?:BLANK_AUDIO|Silence|Music|Applause|Laughter)\\s*\\]"));
    QString result = text;
    result.remove(specialToken);
    result.remove(nonSpeechTag);
    return result;
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Double quotation marks, straight and curly.
bool isQuote(QChar c)
{
    return c == u'"' || c == QChar(0x201C) || c == QChar(0x201D);
}

bool endsASentence(QChar c)
{
    return c == u'.' || c == u'?' || c == u'!' || c == QChar(0x2026);
}

// The text without the quotation marks Whisper wraps a turn in, which nobody said: a pair of marks
// around whole sentences (the first opens the text or a sentence, the second closes the text or
// follows a sentence's last mark), and, where a mark is left over without its pair, every mark. A
// quotation someone said keeps its marks: one inside a sentence ("he said \"no\" and left"), one
// that a sentence introduces (she said, "We cannot deliver before May."), one a sentence goes on
// after ("\"Not yet,\" she said.").
QString withoutWrappingQuotes(const QString &text)
{
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isQuote(text[i]))
            marks.append(i);
    if (marks.isEmpty())
        return text;
    if (marks.size() % 2 != 0) {
        QString kept = text;
        kept.removeIf(isQuote);
        return kept;
    }
    // The last character before `at` that is neither a space nor a mark; none at the text's start.
    const auto before = [&](qsizetype at) -> std::optional<QChar> {
        while (--at >= 0)
            if (!text[at].isSpace() && !isQuote(text[at]))
                return text[at];
        return std::nullopt;
    };
    QList<qsizetype> wrapping;
    for (qsizetype p = 0; p + 1 < marks.size(); p += 2) {
        const qsizetype open = marks[p], close = marks[p + 1];
        const std::optional<QChar> ahead = before(open);
        const std::optional<QChar> inside = before(close);
        const bool opensSentence = !ahead || endsASentence(*ahead);
        const bool closesSentence = (inside && endsASentence(*inside)) || text.mid(close + 1).trimmed().isEmpty();
        if (opensSentence && closesSentence)
            wrapping << open << close;
    }
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!wrapping.contains(i))
            kept.append(text[i]);
    return kept;
}

QStringList words(const QString &lowerText)
{
    return lowerText.split(u' ', Qt::SkipEmptyParts);
}

// The words without the quotation marks their text lost: a word's marks go where the text keeps
// none of its own at that word (the words carry the text as Whisper wrote it).
QList<WordTimingInfo> withoutQuotesOf(QList<WordTimingInfo> words, const QString &text)
{
    qsizetype cursor = 0;
    for (WordTimingInfo &word : words) {
        if (std::none_of(word.word.begin(), word.word.end(), isQuote)) {
            const qsizetype at = text.indexOf(word.word.trimmed(), cursor);
            cursor = at < 0 ? cursor : at + word.word.trimmed().size();
            continue;
        }
        QString bare = word.word;
        bare.removeIf(isQuote);
        const qsizetype atWord = text.indexOf(word.word.trimmed(), cursor);
        if (atWord >= 0) {
            cursor = atWord + word.word.trimmed().size();
            continue; // the text keeps this word's marks
        }
        word.word = bare;
        const qsizetype at = text.indexOf(bare.trimmed(), cursor);
        cursor = at < 0 ? cursor : at + bare.trimmed().size();
    }
    return words;
}

} // namespace

const QSet<QString> &WhisperProvider::hallucinationPhrases()
{
    static const QSet<QString> phrases = {QStringLiteral("thank you"),
                                          QStringLiteral("thanks"),
                                          QStringLiteral("thanks for watching"),
                                          QStringLiteral("thank you for watching"),
                                          QStringLiteral("please subscribe"),
                                          QStringLiteral("subscribe to my channel"),
                                          QStringLiteral("like and subscribe"),
                                          QStringLiteral("thanks for listening"),
                                          QStringLiteral("subtitles by the amara.org community"),
                                          QStringLiteral("transcription by castingwords"),
                                          QStringLiteral("transcript emily beynon"),
                                          QStringLiteral("you"),
                                          QStringLiteral("the end"),
                                          QStringLiteral("bye"),
                                          QStringLiteral("bye bye"),
                                          QStringLiteral("goodbye"),
                                          QStringLiteral("so"),
                                          QStringLiteral("okay"),
                                          QStringLiteral("hmm"),
                                          QStringLiteral("uh"),
                                          QStringLiteral("um"),
                                          QStringLiteral("thank you very much"),
                                          QStringLiteral("thanks a lot"),
                                          QStringLiteral("please like and subscribe"),
                                          QStringLiteral("see you next time"),
                                          QStringLiteral("i'll see you in the next video"),
                                          QStringLiteral("don't forget to subscribe"),
                                          QStringLiteral("music"),
                                          QStringLiteral("applause"),
                                          QStringLiteral("laughter"),
                                          QStringLiteral("hit the bell"),
                                          QStringLiteral("link in the description"),
                                          QStringLiteral("subscribe to the channel"),
                                          QStringLiteral("ring the bell"),
                                          QStringLiteral("leave a comment"),
                                          QStringLiteral("share this video"),
                                          QStringLiteral("check out my"),
                                          QStringLiteral("follow me on"),
                                          QStringLiteral("powered by"),
                                          QStringLiteral("copyright"),
                                          QStringLiteral("all rights reserved"),
                                          QStringLiteral("subtitle"),
                                          QStringLiteral("subtitles"),
                                          QStringLiteral("captions")};
    return phrases;
}

bool WhisperProvider::hasRepeatedPhrases(const QString &text, int ngramSize, int minRepeats)
{
    const QStringList list = words(text.toLower());
    if (ngramSize <= 0 || list.size() < static_cast<qsizetype>(ngramSize) * minRepeats)
        return false;
    QHash<QString, int> counts;
    for (qsizetype start = 0; start + ngramSize <= list.size(); ++start) {
        const QString run = list.mid(start, ngramSize).join(u' ');
        if (++counts[run] >= minRepeats)
            return true;
    }
    return false;
}

namespace {

// The phrases of the set that make up most of a short text (lower case).
QStringList containedPhrases(const QString &lower)
{
    QStringList found;
    for (const QString &phrase : WhisperProvider::hallucinationPhrases()) {
        if (phrase.size() > 4 && lower.contains(phrase)
            && static_cast<double>(phrase.size()) / static_cast<double>(lower.size()) > 0.6)
            found.append(phrase);
    }
    return found;
}

// What a speaker says as a turn of its own; the rest of the set are caption and video lines.
const QSet<QString> &spokenPhrases()
{
    static const QSet<QString> phrases
            = {QStringLiteral("thank you"),    QStringLiteral("thanks"), QStringLiteral("thank you very much"),
               QStringLiteral("thanks a lot"), QStringLiteral("okay"),   QStringLiteral("bye"),
               QStringLiteral("bye bye"),      QStringLiteral("goodbye")};
    return phrases;
}

} // namespace

bool WhisperProvider::isHallucination(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (hallucinationPhrases().contains(lower))
        return true;
    if (words(lower).size() > kShortTextWords)
        return hasRepeatedPhrases(lower, 3, 3);
    if (!containedPhrases(lower).isEmpty())
        return true;
    return hasRepeatedPhrases(lower, 3, 3);
}

bool WhisperProvider::looped(const whisper::TranscriptionSegment &segment)
{
    if (segment.avgLogprob < kLogProbabilityLimit)
        return true;
    const auto spoken = static_cast<double>(words(cleaned(segment.text)).size());
    return spoken > kMostWordsPerSecond * std::max(0.0, static_cast<double>(segment.end - segment.start));
}

namespace {

// Whether the text is a hallucination for its stock phrases, not for a phrase it repeats.
bool isStockPhrase(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    return WhisperProvider::hallucinationPhrases().contains(lower)
            || (words(lower).size() <= kShortTextWords && !containedPhrases(lower).isEmpty());
}

} // namespace

bool WhisperProvider::isSpokenPhrase(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (hallucinationPhrases().contains(lower))
        return spokenPhrases().contains(lower);
    if (words(lower).size() > kShortTextWords)
        return false;
    const QStringList found = containedPhrases(lower);
    return !found.isEmpty() && std::all_of(found.begin(), found.end(), [](const QString &phrase) {
        return spokenPhrases().contains(phrase);
    });
}

WhisperProvider::SpeechUnder WhisperProvider::speechUnder(const whisper::WhisperRecognizer &recognizer,
                                                          std::shared_ptr<const whisper::SampleSource> samples,
                                                          const VADFilter &vad)
{
    return [&recognizer, samples = std::move(samples), &vad](const whisper::TranscriptionSegment &segment) {
        if (segment.avgLogprob < kLogProbabilityLimit)
            return false;
        const auto at = [&](float seconds) {
            return std::min(static_cast<size_t>(std::max(0.0f, seconds) * sampleRate), samples->size());
        };
        const size_t from = at(segment.start), to = std::max(from, at(segment.end));
        try {
            if (!vad.containsSpeech(samples->range(from, to)))
                return false;
            // Heard alone the stretch can be too short for the model's judgement: with half a second
            // of what surrounds it too, and speech in either hearing counts.
            return recognizer.noSpeechProbability(*samples, segment.start, segment.end) <= kNoSpeechLimit
                    || recognizer.noSpeechProbability(*samples, segment.start - 0.5f, segment.end + 0.5f)
                    <= kNoSpeechLimit;
        } catch (const std::exception &) {
            return false; // unheard: dropped, as every stock phrase was
        }
    };
}

std::optional<QList<WordTimingInfo>> WhisperProvider::wordTimings(const whisper::TranscriptionSegment &segment,
                                                                  double offset)
{
    if (!segment.words)
        return std::nullopt;
    QList<WordTimingInfo> result;
    for (const whisper::WordTiming &word : *segment.words) {
        const QString trimmed = word.word.trimmed();
        if ((trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
            || (trimmed.startsWith(QLatin1String("<|")) && trimmed.endsWith(QLatin1String("|>"))))
            continue;
        result.append({word.word, offset + word.start, offset + word.end, word.probability});
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QList<TranscriptSegment> WhisperProvider::filterResults(const std::vector<whisper::TranscriptionResult> &results,
                                                        AudioChannel channel, double audioStartTime,
                                                        const QString &fileName, qint64 sampleCount,
                                                        const SpeechUnder &speechUnder)
{
    const QString channelText = rawValue(channel);
    if (results.empty()) {
        Log::info(Log::message("WhisperProvider: Whisper returned empty results (", channelText, ")"));
        return {};
    }
    const whisper::TranscriptionResult &result = results.front();
    Log::info(Log::message("WhisperProvider: Whisper returned ", static_cast<qint64>(result.segments.size()),
                           " raw segments (", channelText, ")"));

    std::vector<const whisper::TranscriptionSegment *> kept;
    QStringList dropped;
    for (const whisper::TranscriptionSegment &segment : result.segments) {
        const bool unreliable = segment.compressionRatio >= kCompressionRatioLimit
                || (segment.noSpeechProb > kNoSpeechLimit && segment.avgLogprob < kLogProbabilityLimit);
        if (!unreliable) {
            kept.push_back(&segment);
            continue;
        }
        dropped.append(QString::asprintf("%.1fs lp=%.2f ns=%.2f cr=%.2f", segment.end - segment.start,
                                         segment.avgLogprob, segment.noSpeechProb, segment.compressionRatio));
    }
    if (!dropped.isEmpty()) {
        Log::info(Log::message("WhisperProvider: quality gate filtered ", static_cast<qint64>(dropped.size()), "/",
                               static_cast<qint64>(result.segments.size()), " segments (", channelText,
                               "): ", dropped.join(QStringLiteral("; "))));
    }

    QString whole;
    for (const whisper::TranscriptionSegment *segment : kept)
        whole += cleaned(segment->text);
    if (trimSpacesAndTabs(whole).isEmpty()) {
        if (!kept.empty())
            Log::info(Log::message("WhisperProvider: all segments empty after stripping special tokens (", channelText,
                                   ")"));
        return {};
    }

    QList<TranscriptSegment> segments;
    for (const whisper::TranscriptionSegment *segment : kept) {
        const QString text = cleaned(segment->text).trimmed();
        if (text.isEmpty())
            continue;
        if (whisper::isOnlySoundDescription(text)) {
            // Nobody said it, whatever the audio under it holds.
            Log::debug(Log::message("WhisperProvider: blocked non-speech annotation: \"", text.left(50), "\" (",
                                    channelText, ")"));
            continue;
        }
        if (isHallucination(text) && !isStockPhrase(text) && !looped(*segment)) {
            // A phrase said again and again is a loop only where the decoding shows one.
            Log::debug(Log::message("WhisperProvider: kept a repeated phrase heard as speech: \"", text.left(50),
                                    "\" (", channelText, ")"));
        } else if (isHallucination(text)) {
            // Where people talk, "thank you" is a turn: only one heard over no speech is invented.
            if (speechUnder && isSpokenPhrase(text) && speechUnder(*segment)) {
                Log::debug(Log::message("WhisperProvider: kept a stock phrase spoken over speech: \"", text.left(50),
                                        "\" (", channelText, ")"));
            } else {
                Log::debug(Log::message("WhisperProvider: blocked hallucination segment: \"", text.left(50), "\" (",
                                        channelText, ")"));
                continue;
            }
        }
        TranscriptSegment out;
        out.text = withoutWrappingQuotes(text);
        if (out.text.trimmed().isEmpty())
            continue;
        const double start = audioStartTime + segment->start;
        const double end = audioStartTime + segment->end;
        out.timestamp = start;
        out.duration = end - start;
        out.isFinal = true;
        out.channel = channel;
        if (!result.language.isEmpty())
            out.language = result.language;
        out.startTime = start;
        out.endTime = end;
        out.words = wordTimings(*segment, audioStartTime);
        if (out.words && out.text != text)
            out.words = withoutQuotesOf(*out.words, out.text);
        // The window's first mel frame: 10 ms a frame.
        out.windowStart = audioStartTime + segment->seek * 0.01;
        segments.append(out);
    }
    segments = SpokenWords::withoutWindowRepeats(std::move(segments));
    Log::debug(Log::message("WhisperProvider: transcribed ", static_cast<qint64>(segments.size()), " segments from ",
                            fileName, " (", channelText, ", ",
                            QString::asprintf("%.1f", static_cast<double>(sampleCount) / sampleRate), "s)"));
    return segments;
}

} // namespace murvane
