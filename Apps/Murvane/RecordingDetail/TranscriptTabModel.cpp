/*
 * Turns a recording's blocks and speakers into the data a transcript view needs, then answers
 * questions about it. A call to derive() builds a key from its input and returns the one stored
 * result while that key matches; otherwise compute() runs and its result replaces the stored one.
 * Within compute() the entries come first, then the fallback speakers they need, then labels,
 * distinct speakers and runs, each step reading the earlier ones. The remaining functions keep no
 * state: they work from the entries, progress or runs they are given. The slot and the counter are
 * process-wide and have no lock.
 */
#include "Murvane/RecordingDetail/TranscriptTabModel.h"

#include "Murvane/AppServices/NoteFormatting.h"

#include <algorithm>
#include <cmath>

namespace murvane::RecordingDetail::TranscriptTabModel {

namespace TranscriptTabModelFile {

// Every speaker's id, name and placeholder, in id order (the map is ordered by id).
QString speakersSignature(const Speakers &speakers)
{
    // The two separators keep neighbouring fields apart, so id "a" with name "bc" never reads like
    // id "ab" with name "c". A null speaker adds only its id and one separator, which differs from
    // a speaker with an empty name.
    QString signature;
    for (auto it = speakers.begin(); it != speakers.end(); ++it) {
        signature += it.key();
        signature += QChar(0x1f);
        if (it.value()) {
            signature += it.value()->name;
            signature += QChar(0x1f);
            if (it.value()->placeholderIndex)
                signature += QString::number(*it.value()->placeholderIndex);
        }
        signature += QChar(0x1e);
    }
    return signature;
}

struct DerivedKey
{
    QString recordingId;
    // An implicitly shared copy: if the caller later edits its list, that list detaches and the
    // key still holds the old blocks.
    QList<Block> blocks;
    // Kept as text because the speakers are held by shared pointer: a rename inside the same
    // object would go unnoticed if the pointers were compared.
    QString speakersSignature;
    bool operator==(const DerivedKey &other) const
    {
        // QList compares its shared data first, so unchanged blocks cost no walk.
        return recordingId == other.recordingId && speakersSignature == other.speakersSignature
                && blocks == other.blocks;
    }
};

struct Slot
{
    std::optional<DerivedKey> key;
    std::shared_ptr<const Derived> derived;
};

Slot &cacheSlot()
{
    static Slot slot;
    return slot;
}

std::shared_ptr<const Derived> compute(const QList<Block> &blocks, const Speakers &given)
{
    auto derived = std::make_shared<Derived>();
    for (const Block &block : blocks) {
        if (const auto *transcript = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value))
            derived->entries.append({block.id, transcript->value});
    }
    derived->speakers = given;
    // Fallback numbers continue after the listed speakers. With two listed, the first unknown id
    // becomes "Speaker 3" with colour index 2, the next "Speaker 4" with 3. Inserting each at once
    // means a repeated id gets one fallback.
    qint64 counter = given.size() + 1;
    for (const Entry &entry : derived->entries) {
        const auto &speakerId = entry.content.speakerId;
        if (!speakerId || derived->speakers.contains(*speakerId))
            continue;
        const int colorIndex = int(derived->speakers.size());
        derived->speakers.insert(*speakerId, std::make_shared<MurvaneModelsUI::Speaker>(
                                                     *speakerId, QStringLiteral("Speaker ") + QString::number(counter),
                                                     colorIndex));
        ++counter;
    }
    QList<std::pair<QString, SpeakerPtr>> labelled;
    for (auto it = derived->speakers.begin(); it != derived->speakers.end(); ++it) {
        const QString label = it.value() ? it.value()->displayName() : QString();
        derived->names.insert(it.key(), label);
        if (it.value())
            labelled.append({label, it.value()});
    }
    // Labels compare in their composed form: "José" typed with a combining accent is the same person.
    for (auto &entry : labelled)
        entry.first = entry.first.normalized(QString::NormalizationForm_C);
    // Stable, so speakers with equal labels stay in id order and the lowest id represents them
    // below. The comparison is case-sensitive: "Ana" and "ana" remain two people.
    std::stable_sort(labelled.begin(), labelled.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
    QString previous;
    for (const auto &[label, speaker] : labelled) {
        // The isEmpty() test matters for a first label that is empty: a null QString equals an
        // empty one, so that speaker would otherwise be dropped.
        if (derived->dedupedSpeakers.isEmpty() || previous != label)
            derived->dedupedSpeakers.append(speaker);
        previous = label;
    }
    std::optional<SpeakerRun> open;
    for (const Entry &entry : derived->entries) {
        // Two missing speaker ids compare equal, so neighbouring entries without a speaker join
        // into one run. Entries of one speaker at 0–10 and 2–6 give a run of 0–10, because a later
        // entry may end earlier.
        if (open && open->speakerId == entry.content.speakerId) {
            open->endTime = std::max(open->endTime, entry.content.endTime);
            continue;
        }
        if (open)
            derived->runs.append(*open);
        open = SpeakerRun{entry.id, entry.content.speakerId, entry.content.startTime, entry.content.endTime};
    }
    if (open)
        derived->runs.append(*open);
    return derived;
}

} // namespace TranscriptTabModelFile

int &derivationCount()
{
    static int count = 0;
    return count;
}

std::shared_ptr<const Derived> derive(const QString &recordingId, const QList<Block> &blocks, const Speakers &speakers)
{
    using namespace TranscriptTabModelFile;
    DerivedKey key{recordingId, blocks, speakersSignature(speakers)};
    Slot &slot = cacheSlot();
    if (slot.key && *slot.key == key && slot.derived)
        return slot.derived;
    ++derivationCount();
    slot.derived = compute(blocks, speakers);
    slot.key = std::move(key);
    // Callers share ownership, so a result they hold outlives its replacement in the slot.
    return slot.derived;
}

std::optional<QString> playingEntryId(const QList<Entry> &entries, const PlayerState &player, double duration)
{
    // Written as !(duration > 0) so that NaN is rejected too; the test on t below does the same
    // for the slider.
    if ((!player.isPlaying && !player.isDragging) || !player.isReady || !(duration > 0))
        return std::nullopt;
    const double t = player.sliderPercentage * duration;
    if (!(t >= 0))
        return std::nullopt;
    // End times are not read: in a pause the entry before it stays current. Before the first start
    // there is none.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->content.startTime <= t)
            return it->id;
    }
    return std::nullopt;
}

bool isTranscriptReanalysing(const Progress &progress)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    return progress.transcript.status == Status::inFlight
            || (progress.transcript.reanalysis && progress.transcript.reanalysis->status == Status::inFlight);
}

bool isReanalysisRetryHidden(const Progress &progress, bool beingRecordedNow)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    if (isTranscriptReanalysing(progress) || beingRecordedNow || progress.recording.status == Status::failed)
        return true;
    const auto &error = progress.transcript.error;
    return error && !error->retryable && error->code != u"no_transcript";
}

QString reanalysisFailureText(const Progress &progress, const QString &title)
{
    const auto &reanalysis = progress.transcript.reanalysis;
    if (reanalysis && reanalysis->error && !reanalysis->error->message.isEmpty())
        return title + QStringLiteral(" — ") + reanalysis->error->message;
    return title;
}

QString timeLabel(double seconds)
{
    return minuteSecondText(seconds);
}

QString copyText(const Derived &derived)
{
    QString text;
    for (const Entry &entry : derived.entries) {
        QString label = QStringLiteral("Unknown");
        if (entry.content.speakerId) {
            // A null speaker in the map also leaves "Unknown".
            if (const SpeakerPtr speaker = derived.speakers.value(*entry.content.speakerId))
                label = speaker->displayName();
        }
        text += QLatin1Char('[') + timeLabel(entry.content.startTime) + QStringLiteral("] ") + label
                + QStringLiteral(": ") + entry.content.text + QStringLiteral("\n\n");
    }
    return text;
}

QList<StripSegment> stripSegments(const QList<SpeakerRun> &runs, double width)
{
    QList<StripSegment> segments;
    const qsizetype n = runs.size();
    if (n == 0)
        return segments;
    double total = 0;
    for (const SpeakerRun &run : runs)
        total += run.endTime - run.startTime;
    const double available = std::max(0.0, width - 2.0 * double(n - 1));
    const double minimum = std::max(4.0, available * 0.01);
    QList<double> widths;
    QList<bool> widened;
    widths.reserve(n);
    double sum = 0;
    for (const SpeakerRun &run : runs) {
        double w;
        bool atMinimum = false;
        if (total > 0) {
            const double share = (run.endTime - run.startTime) / total;
            // Marks runs raised to the minimum, so that a later squeeze leaves them alone.
            atMinimum = share <= 0.01 || available * share < 4.0;
            w = share <= 0.01 ? minimum : std::max(4.0, available * share);
        } else {
            w = std::max(4.0, available / double(n));
        }
        widths.append(w);
        widened.append(atMinimum);
        sum += w;
    }
    const auto place = [&] {
        double x = 0;
        for (qsizetype i = 0; i < n; ++i) {
            segments.append({runs[i], x, widths[i]});
            x += widths[i] + 2;
        }
        return segments;
    };
    const double gaps = 2.0 * double(n - 1);
    // The tolerance absorbs rounding when the segments fill the strip exactly. A width of zero or
    // less stops here, since the gapless layout needs a positive one.
    if (sum + gaps <= width + 1e-9 || width <= 0)
        return place();
    // The widened runs took room from the others: the others share what is left, by duration.
    double fixed = 0;
    double otherDuration = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (widened[i])
            fixed += widths[i];
        else
            otherDuration += runs[i].endTime - runs[i].startTime;
    }
    if (total > 0 && otherDuration > 0 && fixed + gaps < width) {
        // Durations 1, 49 and 50 on a width of 100 leave 96 after gaps. The first run takes 4, and
        // the others share 92 as about 45.5 and 46.5.
        const double rest = available - fixed;
        for (qsizetype i = 0; i < n; ++i) {
            if (!widened[i])
                widths[i] = rest * (runs[i].endTime - runs[i].startTime) / otherDuration;
        }
        return place();
    }
    // Too many turns for the widened layout: place each run where its time lies, without gaps,
    // at least 1 pt wide and never past the end.
    double before = 0;
    // Without any total duration each run counts as 1: four such runs on a width of 10 lie at 0,
    // 2.5, 5 and 7.5. Capping x at width - 1 leaves a very short last run its 1 pt.
    for (qsizetype i = 0; i < n; ++i) {
        const double length = total > 0 ? runs[i].endTime - runs[i].startTime : 1.0;
        const double whole = total > 0 ? total : double(n);
        const double x = std::min(width - 1.0, width * before / whole);
        const double w = std::min(std::max(1.0, width * length / whole), width - x);
        segments.append({runs[i], x, w});
        before += length;
    }
    return segments;
}

std::optional<int> segmentAt(const QList<StripSegment> &segments, double x)
{
    // In the gapless layout neighbours can share an edge, and the left one wins. The index also
    // fits the runs given to stripSegments(), which makes one segment per run in order.
    for (int i = 0; i < segments.size(); ++i) {
        if (segments[i].x <= x && x <= segments[i].x + segments[i].width)
            return i;
    }
    return std::nullopt;
}

} // namespace murvane::RecordingDetail::TranscriptTabModel
