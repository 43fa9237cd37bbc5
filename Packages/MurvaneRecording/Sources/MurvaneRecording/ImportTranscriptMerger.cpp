// Word-level speaker assignment of imported transcript segments. Utterances of a transcript run
// across speaker changes (an engine cuts at pauses and lengths, not at voices), so a whole segment
// given its most-overlapping speaker carries the wrong one on a third of the words of a two-voice
// meeting; a speaker per word, and a cut where it changes, follows the turns themselves.
#include "MurvaneRecording/ImportTranscriptMerger.h"

#include "MurvaneCore/Sentences.h"

#include <algorithm>
#include <cmath>

namespace murvane::ImportTranscriptMerger {

namespace {

ImportedSegment importedSegment(const TranscriptSegment &segment, std::optional<QString> speaker)
{
    return ImportedSegment{.text = segment.text,
                           .startTime = *segment.startTime,
                           .endTime = *segment.endTime,
                           .speakerId = std::move(speaker),
                           .language = segment.language,
                           .words = segment.words};
}

struct Word
{
    double start = 0;
    double end = 0;
    double middle = 0; // of its speech: a shared-out word may span a pause
    qsizetype textStart = -1; // where the word begins in the segment's text; -1: not found there
    std::optional<WordTimingInfo> timing; // the engine's timing, none for shared-out times
    QString text;
    std::optional<QString> speaker;
    bool inTurn = false; // its midpoint lies in the speaker's turn
};

// The engine's words, found in order in the text; none when the engine gave no usable times.
QList<Word> engineWords(const TranscriptSegment &segment)
{
    if (!segment.words || segment.words->isEmpty())
        return {};
    QList<Word> words;
    qsizetype cursor = 0;
    for (const WordTimingInfo &timing : *segment.words) {
        if (!std::isfinite(timing.start) || !std::isfinite(timing.end) || timing.end < timing.start)
            return {};
        Word word{.start = timing.start,
                  .end = timing.end,
                  .middle = (timing.start + timing.end) / 2,
                  .timing = timing,
                  .text = timing.word.trimmed()};
        const QString &text = word.text;
        if (!text.isEmpty() && cursor >= 0) {
            const qsizetype at = segment.text.indexOf(text, cursor, Qt::CaseInsensitive);
            word.textStart = at;
            cursor = at < 0 ? -1 : at + text.size();
        }
        words.append(std::move(word));
    }
    return words;
}

// The stretches of the segment's span that the diarization heard speech in, in time order and
// joined where they overlap; the whole span when it heard none there.
QList<std::pair<double, double>> spokenStretches(double start, double end, const QList<DiarizationSegment> &turns)
{
    QList<std::pair<double, double>> stretches;
    for (const DiarizationSegment &turn : turns) {
        const double from = std::max(start, turn.startTime);
        const double to = std::min(end, turn.endTime);
        if (to > from)
            stretches.append({from, to});
    }
    std::sort(stretches.begin(), stretches.end());
    QList<std::pair<double, double>> joined;
    for (const auto &stretch : stretches) {
        if (!joined.isEmpty() && stretch.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, stretch.second);
        else
            joined.append(stretch);
    }
    if (joined.isEmpty())
        joined.append({start, std::max(start, end)});
    return joined;
}

// The text's words with the segment's speech shared out by their length (a space counts as a
// character of the word before it), for engines that time only whole segments. Words are spoken
// where the diarization heard speech, so the pauses inside the segment take none of them: spread
// over the whole span, the words after a pause between two turns would slide into the turn before.
QList<Word> spreadWords(const TranscriptSegment &segment, const QList<DiarizationSegment> &turns)
{
    const QString &text = segment.text;
    QList<std::pair<qsizetype, qsizetype>> tokens; // start, length
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text.at(i).isSpace())
            ++i;
        if (i > start)
            tokens.append({start, i - start});
    }
    double characters = 0;
    for (const auto &token : tokens)
        characters += double(token.second + 1);
    const QList<std::pair<double, double>> stretches = spokenStretches(*segment.startTime, *segment.endTime, turns);
    double speech = 0;
    for (const auto &stretch : stretches)
        speech += stretch.second - stretch.first;
    // The time at which a share of the speech has been spoken; a word that starts where a stretch
    // ends starts at the next one.
    const auto timeAt = [&](double share, bool starting = false) {
        double left = share * speech;
        for (const auto &stretch : stretches) {
            const double length = stretch.second - stretch.first;
            if (starting ? left < length : left <= length)
                return stretch.first + left;
            left -= length;
        }
        return stretches.back().second;
    };
    QList<Word> words;
    double done = 0;
    for (const auto &token : tokens) {
        const double length = double(token.second + 1);
        words.append({.start = timeAt(done / characters, true),
                      .end = timeAt((done + length) / characters),
                      .middle = timeAt((done + length / 2) / characters),
                      .textStart = token.first,
                      .text = text.mid(token.first, token.second)});
        done += length;
    }
    return words;
}

// The turn at the word's midpoint (the first in output order), else the turn overlapping the word
// most; none in a pause that no turn reaches.
std::optional<QString> speakerOf(const Word &word, const QList<DiarizationSegment> &turns)
{
    for (const DiarizationSegment &turn : turns)
        if (turn.startTime <= word.middle && word.middle < turn.endTime)
            return turn.speakerId;
    double bestOverlap = 0;
    std::optional<QString> speaker;
    for (const DiarizationSegment &turn : turns) {
        const double overlap = std::min(turn.endTime, word.end) - std::max(turn.startTime, word.start);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            speaker = turn.speakerId;
        }
    }
    return speaker;
}

// A word without a speaker of its own (in a pause) belongs to the utterance around it: it takes the
// speaker of the word before it, or at the segment's start of the first word after it that has one.
void fillFromNeighbours(QList<Word> &words)
{
    std::optional<QString> previous;
    for (Word &word : words) {
        if (word.speaker)
            previous = word.speaker;
        else
            word.speaker = previous;
    }
    std::optional<QString> next;
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        if (it->speaker)
            next = it->speaker;
        else
            it->speaker = next;
    }
}

void appendSplit(QList<ImportedSegment> &merged, const TranscriptSegment &segment, const QList<Word> &words)
{
    // Runs of words with one speaker: [first, end).
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (runs.isEmpty() || words[i].speaker != words[runs.back().first].speaker)
            runs.append({i, i + 1});
        else
            runs.back().second = i + 1;
    }
    if (runs.size() <= 1) {
        merged.append(importedSegment(segment, words.isEmpty() ? std::nullopt : words.first().speaker));
        return;
    }
    // The text is cut at the first word of each run when every run's first word was found in it;
    // otherwise each part is its words' own text.
    bool cutText = true;
    for (const auto &run : runs)
        cutText = cutText && words[run.first].textStart >= 0;
    const bool engineTimed = words.first().timing.has_value();
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const auto [first, end] = runs[r];
        ImportedSegment part;
        if (cutText) {
            const qsizetype from = r == 0 ? 0 : words[first].textStart;
            const qsizetype to = r + 1 == runs.size() ? segment.text.size() : words[runs[r + 1].first].textStart;
            part.text = segment.text.mid(from, to - from).trimmed();
        } else {
            QStringList texts;
            for (qsizetype i = first; i < end; ++i)
                if (words[i].timing)
                    texts.append(words[i].timing->word.trimmed());
            part.text = texts.join(QLatin1Char(' '));
        }
        part.startTime = r == 0 ? std::min(*segment.startTime, words[first].start) : words[first].start;
        part.endTime = r + 1 == runs.size() ? std::max(*segment.endTime, words[end - 1].end) : words[end - 1].end;
        part.endTime = std::max(part.endTime, part.startTime);
        part.speakerId = words[first].speaker;
        part.language = segment.language;
        if (engineTimed) {
            QList<WordTimingInfo> timings;
            for (qsizetype i = first; i < end; ++i)
                timings.append(*words[i].timing);
            part.words = std::move(timings);
        }
        if (!part.text.isEmpty())
            merged.append(std::move(part));
    }
}

using Sentences::endsSentence;

// A word that no turn holds at its midpoint at the start of a sentence goes with the rest of its
// sentence (the speaker of its first word a turn holds).
void sentenceOpeningsJoinTheirSentence(QList<Word> &words)
{
    Sentences::openingsJoinTheirSentence(
            words, [](const Word &word) { return word.text; }, [](const Word &word) { return word.inTurn; },
            [](Word &word, const Word &from) { word.speaker = from.speaker; });
}

} // namespace

QList<TranscriptSegment> joinedSentences(const QList<TranscriptSegment> &transcript)
{
    if (std::none_of(transcript.cbegin(), transcript.cend(),
                     [](const TranscriptSegment &segment) { return endsSentence(segment.text); }))
        return transcript;
    QList<TranscriptSegment> joined;
    for (const TranscriptSegment &segment : transcript) {
        if (!joined.isEmpty()) {
            TranscriptSegment &open = joined.back();
            const bool timed = open.startTime && open.endTime && segment.startTime && segment.endTime;
            if (timed && !endsSentence(open.text) && open.channel == segment.channel
                && (!open.language || !segment.language || open.language == segment.language)
                && *segment.startTime - *open.endTime <= joinPauseSeconds
                && *segment.endTime - *open.startTime <= joinSpanSeconds) {
                open.text = open.text.trimmed() + QLatin1Char(' ') + segment.text.trimmed();
                open.endTime = std::max(*open.endTime, *segment.endTime);
                open.duration = *open.endTime - *open.startTime;
                open.isFinal = open.isFinal && segment.isFinal;
                if (!open.language)
                    open.language = segment.language;
                if (open.words && segment.words)
                    open.words->append(*segment.words);
                else
                    open.words.reset();
                continue;
            }
        }
        joined.append(segment);
    }
    return joined;
}

QList<ImportedSegment> merge(const QList<TranscriptSegment> &transcript, const DiarizationOutput &diarization)
{
    QList<ImportedSegment> merged;
    for (const TranscriptSegment &segment : transcript) {
        if (!segment.startTime || !segment.endTime || segment.text.isEmpty())
            continue;
        QList<Word> words = engineWords(segment);
        if (words.isEmpty())
            words = spreadWords(segment, diarization.segments);
        for (Word &word : words) {
            word.speaker = speakerOf(word, diarization.segments);
            word.inTurn = std::any_of(diarization.segments.cbegin(), diarization.segments.cend(),
                                      [&](const DiarizationSegment &turn) {
                                          return turn.startTime <= word.middle && word.middle < turn.endTime;
                                      });
        }
        sentenceOpeningsJoinTheirSentence(words);
        fillFromNeighbours(words);
        appendSplit(merged, segment, words);
    }
    return merged;
}

QList<ImportedSegment> withoutSpeakers(const QList<TranscriptSegment> &transcript)
{
    QList<ImportedSegment> segments;
    for (const TranscriptSegment &segment : transcript)
        if (segment.startTime && segment.endTime)
            segments.append(importedSegment(segment, std::nullopt));
    return segments;
}

} // namespace murvane::ImportTranscriptMerger
