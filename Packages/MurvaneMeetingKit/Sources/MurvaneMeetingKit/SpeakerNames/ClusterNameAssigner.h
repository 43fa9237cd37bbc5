// Names the diarized speaker clusters of a finished recording from the speaker turns read from the
// meeting application, withholding every name that is not clearly earned.
#pragma once

#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimeline.h"

#include <map>

namespace murvane::ClusterNameAssigner {

struct Segment
{
    QString clusterId;
    double start = 0;
    double end = 0;
    friend bool operator==(const Segment &, const Segment &) = default;
};

struct Span
{
    double start = 0;
    double end = 0;
    friend bool operator==(const Span &, const Span &) = default;
};

struct ChannelSpeech
{
    QList<Span> microphone;
    QList<Span> system;
    friend bool operator==(const ChannelSpeech &, const ChannelSpeech &) = default;
};

struct Params
{
    double leadCompensation = 0;
    double minNamedSpeechSeconds = 0;
    double minShare = 0;
    double minMargin = 0;
    double stuckSpeakingFraction = 0;
    double minStuckSpanSeconds = 0;
    friend bool operator==(const Params &, const Params &) = default;

    // The values the recording control takes from the remote configuration.
    static Params fromConfig(const SpeakerNamesConfigModel &config);
};

struct Stats
{
    qint64 clustersTotal = 0;
    qint64 clustersNamed = 0;
    double namedSpeechFraction = 0;
    qint64 merged = 0;
    friend bool operator==(const Stats &, const Stats &) = default;
};

struct Assignment
{
    std::map<QString, QString> names;
    std::map<QString, QString> mergeInto;
    Stats stats;
    friend bool operator==(const Assignment &, const Assignment &) = default;
};

using Amounts = std::map<QString, double>;
using OverlapTable = std::map<QString, Amounts>; // cluster id -> participant key -> seconds

struct AssignInput
{
    QList<Segment> segments;
    QList<SpeakerTurn> turns;
    SpeakerTimeline::Participants participants;
    QSet<QString> selfKeys;
    QList<QSet<QString>> floors;
    QStringList selfNames;
    std::optional<ChannelSpeech> channelSpeech;
    Params params;
};

[[nodiscard]] std::optional<Assignment> assign(const AssignInput &input);

[[nodiscard]] QList<Span> mergedSpans(QList<Span> ranges);
[[nodiscard]] QSet<QString> stuckKeys(const QList<SpeakerTurn> &turns, const QList<Segment> &segments, double fraction,
                                      double minSpan);
[[nodiscard]] QList<SpeakerTurn> shiftedTurns(const QList<SpeakerTurn> &turns, double lead);
[[nodiscard]] OverlapTable overlapTable(const QList<Segment> &segments, const QList<SpeakerTurn> &turns);
[[nodiscard]] std::pair<Amounts, Amounts> channelOverlap(const QList<Segment> &segments, const ChannelSpeech &speech);
[[nodiscard]] QSet<QString> dominantKeys(const Amounts &a, const Amounts &b, double minSeconds, double minMargin);
[[nodiscard]] QSet<QString> channelSelfKeys(const OverlapTable &overlap, const QSet<QString> &microphoneClusters,
                                            double minSeconds, double minMargin);
[[nodiscard]] QSet<QString> duplicateNames(const SpeakerTimeline::Participants &participants);

} // namespace murvane::ClusterNameAssigner
