// Speaker attribution of transcript blocks from an uploaded diarization.
#include "TranscriptAttribution.h"

#include "MurvaneCore/Sentences.h"

#include <QJsonArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace murvane::dev::attribution {

namespace {

// One stretch of speech by one speaker, on the same time scale as the blocks' start_time and
// end_time. Turns may overlap, and one speaker may have many.
struct Turn
{
    QString speakerId;
    double start = 0;
    double end = 0;
};

// One word of a block with its own times. The speaker stays unset while no turn covers the word;
// appendAttributed fills the gaps in several steps.
struct TimedWord
{
    double start = 0;
    double end = 0;
    QString text;
    QString entry; // as it was kept, for the part of the block it goes to
    std::optional<QString> speaker;
};

// Keeps the order of the upload, which decides ties in speakerOver. It checks nothing itself: a
// missing time reads as 0, so the segments should have passed uploadedDiarization.
QList<Turn> turnsOf(const QJsonObject &diarization)
{
    QList<Turn> turns;
    for (const QJsonValue &value : diarization.value(QStringLiteral("segments")).toArray()) {
        const QJsonObject segment = value.toObject();
        turns.append({segment.value(QStringLiteral("speakerId")).toString(),
                      segment.value(QStringLiteral("startTime")).toDouble(),
                      segment.value(QStringLiteral("endTime")).toDouble()});
    }
    return turns;
}

// The speaker whose turns cover most of [start, end] (the first such turn's on a tie); else, when
// `orNearest`, the one whose turn lies nearest.
std::optional<QString> speakerOver(double start, double end, const QList<Turn> &turns, bool orNearest)
{
    // A list and not a map, because order matters: max_element returns the first of equal maxima,
    // so a tie goes to the speaker whose overlapping turn comes first.
    QList<std::pair<QString, double>> covered;
    for (const Turn &turn : turns) {
        // For the span 2 to 5 with turns A 0-3, B 3-4.5 and A 4.5-6, A gets 1 + 0.5 and B gets
        // 1.5: a tie, which A wins by being first. A turn that only touches the span adds 0 and is
        // skipped, and a span of no length is covered by nothing.
        const double overlap = std::min(end, turn.end) - std::max(start, turn.start);
        if (overlap <= 0)
            continue;
        auto found = std::find_if(covered.begin(), covered.end(), [&](const auto &entry) { return entry.first == turn.speakerId; });
        if (found == covered.end())
            covered.append({turn.speakerId, overlap});
        else
            found->second += overlap;
    }
    if (!covered.isEmpty())
        return std::max_element(covered.cbegin(), covered.cend(),
                                [](const auto &a, const auto &b) { return a.second < b.second; })
                ->first;
    if (!orNearest)
        return std::nullopt;
    std::optional<QString> nearest;
    double distance = std::numeric_limits<double>::infinity();
    for (const Turn &turn : turns) {
        // Whichever difference is positive is the silence between the two. For the span 10 to 12,
        // a turn 0-7 is 3 away and a turn 14-20 is 2 away, so the later one wins. On equal gaps
        // the earlier turn in the list stays.
        const double gap = std::max(turn.start - end, start - turn.end);
        if (gap < distance) {
            distance = gap;
            nearest = turn.speakerId;
        }
    }
    return nearest;
}

// The kept word timings; none when any entry cannot be read.
QList<TimedWord> wordsOf(const QString &kept)
{
    // An entry looks like "12.5-13 hello": start, end, one space, then the text. Signs and
    // exponents don't match.
    static const QRegularExpression entryPattern(QStringLiteral("^\\s*(\\d+(?:\\.\\d*)?)-(\\d+(?:\\.\\d*)?) (.*)$"));
    QList<TimedWord> words;
    for (const QString &entry : kept.split(u'|', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = entryPattern.match(entry);
        // One unreadable entry discards all of them, since a partial list would leave words out of
        // the split. The caller then treats the block as one without timings.
        if (!match.hasMatch())
            return {};
        const double start = match.captured(1).toDouble();
        const double end = match.captured(2).toDouble();
        const QString text = match.captured(3).trimmed();
        // The pattern sets no limit on the digits, so a very long number can overflow to infinity.
        if (!std::isfinite(start) || !std::isfinite(end) || end < start || text.isEmpty())
            return {};
        words.append({start, end, text, entry, std::nullopt});
    }
    return words;
}

// A word no turn covers (in a pause) belongs to the utterance around it: it takes the speaker of
// the word before, at the block's start of the first word after it that has one.
void fillFromNeighbours(QList<TimedWord> &words)
{
    // Two passes. With speakers (none, A, none, B, none) the forward pass gives (none, A, A, B,
    // B), and the backward pass then fills the first from its right with A. If no word has a
    // speaker, all stay unset and the caller must decide.
    std::optional<QString> previous;
    for (TimedWord &word : words) {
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

// Works on a copy of the block, so fields it does not set carry over to each part. With no
// entries, a word timing text already in the content stays as it was, even one that wordsOf could
// not read.
QJsonObject blockPart(QJsonObject block, const QString &id, const QString &speaker, double start, double end,
                      const QString &text, const QStringList &entries)
{
    QJsonObject content = block.value(QStringLiteral("content")).toObject();
    content.insert(QStringLiteral("speaker_id"), speaker);
    content.insert(QStringLiteral("start_time"), start);
    content.insert(QStringLiteral("end_time"), std::max(start, end));
    content.insert(QStringLiteral("text"), text);
    if (!entries.isEmpty())
        content.insert(wordsKey, entries.join(u'|'));
    block.insert(QStringLiteral("id"), id);
    block.insert(QStringLiteral("content"), content);
    return block;
}

// One transcript block as one or more blocks, each a run of words on one speaker.
void appendAttributed(QJsonArray &blocks, const QJsonObject &block, const QList<Turn> &turns)
{
    const QJsonObject content = block.value(QStringLiteral("content")).toObject();
    const double start = content.value(QStringLiteral("start_time")).toDouble();
    // Without an end time the block counts as having no length at its start, so its speaker is
    // found by the nearest turn.
    const double end = content.value(QStringLiteral("end_time")).toDouble(start);
    const QString text = content.value(QStringLiteral("text")).toString();
    const QString id = block.value(QStringLiteral("id")).toString();
    QList<TimedWord> words = wordsOf(content.value(wordsKey).toString());
    if (words.isEmpty()) {
        // Without word times the block can't be split, so it goes whole to the speaker who covers
        // most of it, or else to the nearest.
        const std::optional<QString> speaker = speakerOver(start, end, turns, true);
        blocks.append(speaker ? blockPart(block, id, *speaker, start, end, text, {}) : block);
        return;
    }
    // No nearest turn here: words in pauses must stay unset so that the next two steps can place
    // them by sentence and by neighbour.
    for (TimedWord &word : words)
        word.speaker = speakerOver(word.start, word.end, turns, false);
    // A sentence's first words outside every turn go with their sentence, the others with the
    // utterance around them.
    Sentences::openingsJoinTheirSentence(
            words, [](const TimedWord &word) { return word.text; },
            [](const TimedWord &word) { return word.speaker.has_value(); },
            [](TimedWord &word, const TimedWord &from) { word.speaker = from.speaker; });
    // Has to come after the sentence step. Run first, it would give the opening words of a new
    // sentence to the speaker before them, and no unset word would be left for that step.
    fillFromNeighbours(words);
    // After the fill, an unset first word means that no word had a speaker. The block's own span
    // then decides for all of them, so each word has a speaker by the time the parts are built.
    if (!words.first().speaker) {
        const std::optional<QString> speaker = speakerOver(start, end, turns, true);
        for (TimedWord &word : words)
            word.speaker = speaker;
    }
    // Runs of words on one speaker: [first, end).
    QList<std::pair<qsizetype, qsizetype>> runs;
    // Speakers A A B B A give the runs [0, 2), [2, 4) and [4, 5).
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (runs.isEmpty() || words[i].speaker != words[runs.back().first].speaker)
            runs.append({i, i + 1});
        else
            runs.back().second = i + 1;
    }
    // The text is cut where a run's first word stands in it, when every one is found in order;
    // otherwise each part is its own words.
    QList<qsizetype> found;
    qsizetype cursor = 0;
    // Searching on from the end of the last match keeps repeated words in order. Once a word is
    // missed the cursor stays at -1 and so do all later positions.
    for (const TimedWord &word : words) {
        const qsizetype at = cursor < 0 ? -1 : text.indexOf(word.text, cursor, Qt::CaseInsensitive);
        found.append(at);
        cursor = at < 0 ? -1 : at + word.text.size();
    }
    // Only the first words of runs are needed as cutting points. In "Yes. No way." with "Yes." by
    // A and the rest by B, they stand at 0 and 5, giving "Yes." and "No way.". A miss later in the
    // last run does not prevent the cut.
    const bool cutText = std::all_of(runs.cbegin(), runs.cend(), [&](const auto &run) { return found[run.first] >= 0; });
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const auto [first, last] = runs[r];
        QString part;
        QStringList entries;
        QStringList texts;
        for (qsizetype i = first; i < last; ++i) {
            entries.append(words[i].entry);
            texts.append(words[i].text);
        }
        if (runs.size() == 1) {
            part = text;
        } else if (cutText) {
            // The first part begins at 0 and the last runs to the end of the text, so characters
            // outside the timed words are not lost.
            const qsizetype from = r == 0 ? 0 : found[first];
            const qsizetype to = r + 1 == runs.size() ? text.size() : found[runs[r + 1].first];
            part = text.mid(from, to - from).trimmed();
        } else {
            part = texts.join(u' ');
        }
        if (part.isEmpty())
            continue;
        // The outer parts stretch to the block's own bounds. A block 0-10 with a word of A at 1-2
        // and one of B at 4-5 becomes 0-2 and 4-10.
        const double partStart = r == 0 ? std::min(start, words[first].start) : words[first].start;
        const double partEnd = r + 1 == runs.size() ? std::max(end, words[last - 1].end) : words[last - 1].end;
        // The first part keeps the block's id and later ones get a number from 2 on: b7, b7-2,
        // b7-3.
        blocks.append(blockPart(block, r == 0 ? id : id + u'-' + QString::number(r + 1), *words[first].speaker,
                                partStart, partEnd, part, entries));
    }
}

bool finite(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

} // namespace

// Checks an upload and returns a copy with only the known fields. On the first bad entry it sets
// the error, which must not be null, and returns an empty object; a good upload leaves the error
// untouched and has both keys, even when its lists are empty.
QJsonObject uploadedDiarization(const QJsonObject &body, QString *error)
{
    const QJsonValue speakers = body.value(QStringLiteral("speakers"));
    const QJsonValue segments = body.value(QStringLiteral("segments"));
    if (!speakers.isArray() || !segments.isArray()) {
        *error = QStringLiteral("speakers and segments are needed");
        return {};
    }
    QJsonArray keptSpeakers;
    for (const QJsonValue &value : speakers.toArray()) {
        const QJsonObject speaker = value.toObject();
        // An id that is not a string reads as empty and is refused too. The name has to be a
        // string but may be empty.
        if (speaker.value(QStringLiteral("speakerId")).toString().isEmpty() || !speaker.value(QStringLiteral("name")).isString()) {
            *error = QStringLiteral("A speaker needs a speakerId and a name");
            return {};
        }
        keptSpeakers.append(QJsonObject{{QStringLiteral("speakerId"), speaker.value(QStringLiteral("speakerId"))},
                                        {QStringLiteral("name"), speaker.value(QStringLiteral("name"))}});
    }
    QJsonArray keptSegments;
    for (const QJsonValue &value : segments.toArray()) {
        const QJsonObject segment = value.toObject();
        // Equal start and end are accepted. The speakerId is not compared with the speakers list;
        // attributed() finds a name for those the list leaves out.
        if (segment.value(QStringLiteral("speakerId")).toString().isEmpty() || !finite(segment.value(QStringLiteral("startTime")))
            || !finite(segment.value(QStringLiteral("endTime")))
            || segment.value(QStringLiteral("endTime")).toDouble() < segment.value(QStringLiteral("startTime")).toDouble()) {
            *error = QStringLiteral("A segment needs a speakerId and a start before its end");
            return {};
        }
        keptSegments.append(QJsonObject{{QStringLiteral("speakerId"), segment.value(QStringLiteral("speakerId"))},
                                        {QStringLiteral("startTime"), segment.value(QStringLiteral("startTime"))},
                                        {QStringLiteral("endTime"), segment.value(QStringLiteral("endTime"))}});
    }
    return {{QStringLiteral("speakers"), keptSpeakers}, {QStringLiteral("segments"), keptSegments}};
}

// Returns a copy of the transcript with its blocks split and its speaker list rebuilt. Without
// turns the blocks stay as they are, but the speakers are still replaced by those of the
// diarization. Blocks of other kinds pass through in their place.
QJsonObject attributed(QJsonObject transcript, const QJsonObject &diarization)
{
    const QList<Turn> turns = turnsOf(diarization);
    QJsonArray blocks;
    for (const QJsonValue &value : transcript.value(QStringLiteral("blocks")).toArray()) {
        const QJsonObject block = value.toObject();
        if (turns.isEmpty() || block.value(QStringLiteral("kind")).toString() != u"transcript")
            blocks.append(block);
        else
            appendAttributed(blocks, block, turns);
    }
    // Collected from the finished blocks, because attribution may have removed a speaker from the
    // transcript or brought in a new one.
    QSet<QString> named;
    for (const QJsonValue &value : blocks)
        named.insert(value.toObject().value(QStringLiteral("content")).toObject().value(QStringLiteral("speaker_id")).toString());
    QJsonArray speakers;
    QSet<QString> listed;
    for (const QJsonValue &value : diarization.value(QStringLiteral("speakers")).toArray()) {
        const QJsonObject speaker = value.toObject();
        const QString id = speaker.value(QStringLiteral("speakerId")).toString();
        speakers.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), speaker.value(QStringLiteral("name"))}});
        listed.insert(id);
    }
    // A turn's speaker the list leaves out still has a name: numbered after the listed ones, in
    // the order they first speak.
    std::vector<const Turn *> byStart;
    // Pointers into turns, which must not change while they are in use. The stable sort keeps the
    // upload's order for turns that start together.
    for (const Turn &turn : turns)
        byStart.push_back(&turn);
    std::stable_sort(byStart.begin(), byStart.end(), [](const Turn *a, const Turn *b) { return a->start < b->start; });
    for (const Turn *turn : byStart) {
        if (!listed.contains(turn->speakerId) && named.contains(turn->speakerId)) {
            // The number follows the size of the list so far: after two listed speakers the first
            // unlisted one becomes "Speaker 3".
            speakers.append(QJsonObject{{QStringLiteral("id"), turn->speakerId},
                                        {QStringLiteral("name"), QStringLiteral("Speaker %1").arg(speakers.size() + 1)}});
            listed.insert(turn->speakerId);
        }
    }
    // Speakers the transcript had before stay only if a block still names them, as blocks that
    // were not attributed can. The listed set keeps an id from being entered twice.
    for (const QJsonValue &value : transcript.value(QStringLiteral("speakers")).toArray()) {
        const QString id = value.toObject().value(QStringLiteral("id")).toString();
        if (!listed.contains(id) && named.contains(id)) {
            speakers.append(value);
            listed.insert(id);
        }
    }
    transcript.insert(QStringLiteral("blocks"), blocks);
    transcript.insert(QStringLiteral("speakers"), speakers);
    return transcript;
}

// Takes the word timings out of the transcript before it is shown. Attribution reads them, so it
// needs the stored transcript and not this result.
QJsonObject presented(QJsonObject transcript)
{
    // Without this return, a transcript that has no blocks would gain an empty list.
    if (!transcript.contains(QStringLiteral("blocks")))
        return transcript;
    QJsonArray blocks = transcript.value(QStringLiteral("blocks")).toArray();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QJsonObject block = blocks.at(i).toObject();
        QJsonObject content = block.value(QStringLiteral("content")).toObject();
        if (!content.contains(wordsKey))
            continue;
        // Qt's JSON values are copies, so the changed content has to be put back into the block,
        // the block into the array and the array into the transcript.
        content.remove(wordsKey);
        block.insert(QStringLiteral("content"), content);
        blocks.replace(i, block);
    }
    transcript.insert(QStringLiteral("blocks"), blocks);
    return transcript;
}

} // namespace murvane::dev::attribution
