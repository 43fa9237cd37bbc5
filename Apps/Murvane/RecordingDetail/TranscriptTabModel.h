// What the transcript tab shows, apart from its widgets: the transcript derived from a recording's
// blocks and speakers (entries, fallback speakers, labels, distinct speakers, speaker runs) behind a
// one-slot cache, the entry being played, the reanalysis predicates, the copied text, the time
// labels and the speaker strip's geometry.
#pragma once

#include "Murvane/Recordings/AnalysisUIModel.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace murvane::RecordingDetail::TranscriptTabModel {

using Block = Authorized::MurvaneAnalysis::Block;
using TranscriptContent = Authorized::MurvaneAnalysis::TranscriptContent;
using Speakers = MurvaneModelsUI::Analysis::Speakers;
using SpeakerPtr = std::shared_ptr<MurvaneModelsUI::Speaker>;
using Progress = Authorized::MurvaneRecording::RecordingProgress;

struct Entry
{
    QString id;
    TranscriptContent content;
};

// Consecutive entries of one speaker (or of none): the first entry's id and start, the greatest end.
struct SpeakerRun
{
    QString id;
    std::optional<QString> speakerId;
    double startTime = 0;
    double endTime = 0;
    friend bool operator==(const SpeakerRun &, const SpeakerRun &) = default;
};

struct Derived
{
    QList<Entry> entries;
    // The recording's speakers plus a "Speaker <n>" for every id the entries use but the list lacks.
    Speakers speakers;
    // Each speaker's display label.
    QMap<QString, QString> names;
    // By label, one per distinct label.
    QList<SpeakerPtr> dedupedSpeakers;
    QList<SpeakerRun> runs;
};

// The derived transcript of a recording. The cache key holds the blocks themselves and every
// speaker's id, name and placeholder, so a change of any field (a text corrected in place, a new
// time) derives again, while asking again with unchanged input (a redraw) costs one comparison.
std::shared_ptr<const Derived> derive(const QString &recordingId, const QList<Block> &blocks, const Speakers &speakers);
// How many derivations were computed (not answered from the cache) in this process.
int &derivationCount();

struct PlayerState
{
    bool isPlaying = false;
    bool isDragging = false;
    bool isReady = false;
    double sliderPercentage = 0;
};
// The last entry, in list order, that starts at or before the played position; nothing while the
// player neither plays nor is dragged, is not ready, or the duration is not above zero.
std::optional<QString> playingEntryId(const QList<Entry> &entries, const PlayerState &player, double duration);

// The transcript stage, or its reanalysis, is in flight.
bool isTranscriptReanalysing(const Progress &progress);
// A new transcription cannot be asked for: one runs, the recording is being recorded now, its
// recording stage failed, or its transcript error is final (other than "no_transcript").
bool isReanalysisRetryHidden(const Progress &progress, bool beingRecordedNow);
// The failed banner's text: the title, then " — " and the reanalysis error's message when it has one.
QString reanalysisFailureText(const Progress &progress, const QString &title);

// "mm:ss" of the whole seconds; empty for a time that is not finite, negative or beyond 10^9 s.
QString timeLabel(double seconds);
// One "[mm:ss] Label: text" paragraph per entry, each followed by two line feeds; "Unknown" for an
// entry without a listed speaker.
QString copyText(const Derived &derived);

// One painted segment of the speaker strip.
struct StripSegment
{
    SpeakerRun run;
    double x = 0;
    double width = 0;
};
// Segments sized by duration with 2 pt gaps and a minimum of 1 % (at least 4 pt). When gaps and
// minimums would push the segments past the strip, the gaps go and the minimum drops to 1 pt, so
// the strip always spans the whole recording.
QList<StripSegment> stripSegments(const QList<SpeakerRun> &runs, double width);
// The first segment whose span holds x (edges included); nothing in a gap or past the end.
std::optional<int> segmentAt(const QList<StripSegment> &segments, double x);

} // namespace murvane::RecordingDetail::TranscriptTabModel
