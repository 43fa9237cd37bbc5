// Cluster naming: overlap of diarized segments with speaker turns, with channel, self, stuck-speaker
// and floor rules that can only withhold a name.
#include "MurvaneMeetingKit/SpeakerNames/ClusterNameAssigner.h"

#include "MurvaneMeetingKit/SpeakerNames/ParticipantNameNormalizer.h"

#include <algorithm>

namespace murvane::ClusterNameAssigner {
namespace cluster_detail {

double overlap(double s, double e, double a, double b)
{
    return std::min(e, b) - std::max(s, a);
}

// Keys and names compare in their canonical (NFC) forms.
QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool keyBefore(const QString &a, const QString &b)
{
    const QList<uint> left = canonical(a).toUcs4();
    const QList<uint> right = canonical(b).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

std::map<QString, QList<Span>> spansByKey(const QList<SpeakerTurn> &turns)
{
    std::map<QString, QList<Span>> ranges;
    for (const SpeakerTurn &turn : turns)
        ranges[canonical(turn.key)].append({turn.start, turn.end});
    for (auto &[key, list] : ranges)
        list = mergedSpans(list);
    return ranges;
}

} // namespace cluster_detail

using namespace cluster_detail;

Params Params::fromConfig(const SpeakerNamesConfigModel &config)
{
    return {.leadCompensation = config.leadCompensation(),
            .minNamedSpeechSeconds = config.minNamedSpeechSeconds(),
            .minShare = config.minShare(),
            .minMargin = config.minMargin(),
            .stuckSpeakingFraction = 0.9,
            .minStuckSpanSeconds = 30};
}

QList<Span> mergedSpans(QList<Span> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    QList<Span> merged;
    for (const Span &range : ranges) {
        if (!merged.isEmpty() && range.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, range.end);
        else
            merged.append(range);
    }
    return merged;
}

QSet<QString> stuckKeys(const QList<SpeakerTurn> &turns, const QList<Segment> &segments, double fraction,
                        double minSpan)
{
    if (segments.isEmpty())
        return {};
    double windowStart = segments.first().start;
    double windowEnd = segments.first().end;
    for (const Segment &segment : segments) {
        windowStart = std::min(windowStart, segment.start);
        windowEnd = std::max(windowEnd, segment.end);
    }
    const double length = windowEnd - windowStart;
    if (minSpan > length)
        return {};
    QSet<QString> stuck;
    for (const auto &[key, spans] : spansByKey(turns)) {
        double coverage = 0;
        for (const Span &span : spans)
            coverage += std::max(0.0, overlap(span.start, span.end, windowStart, windowEnd));
        if (coverage >= fraction * length)
            stuck.insert(key);
    }
    return stuck;
}

QList<SpeakerTurn> shiftedTurns(const QList<SpeakerTurn> &turns, double lead)
{
    QList<SpeakerTurn> shifted;
    for (const SpeakerTurn &turn : turns) {
        const double start = std::max(0.0, turn.start - lead);
        const double end = std::max(0.0, turn.end - lead);
        if (start < end)
            shifted.append({turn.key, start, end});
    }
    return shifted;
}

OverlapTable overlapTable(const QList<Segment> &segments, const QList<SpeakerTurn> &turns)
{
    QList<Segment> sorted;
    for (const Segment &segment : segments)
        if (segment.start < segment.end)
            sorted.append(segment);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Segment &a, const Segment &b) { return a.start < b.start; });
    OverlapTable table;
    for (const auto &[key, spans] : spansByKey(turns)) {
        qsizetype p = 0;
        for (const Segment &segment : sorted) {
            while (p < spans.size() && spans[p].end <= segment.start)
                ++p;
            double sum = 0;
            for (qsizetype i = p; i < spans.size() && spans[i].start < segment.end; ++i)
                sum += overlap(segment.start, segment.end, spans[i].start, spans[i].end);
            if (sum > 0)
                table[canonical(segment.clusterId)][key] += sum;
        }
    }
    return table;
}

std::pair<Amounts, Amounts> channelOverlap(const QList<Segment> &segments, const ChannelSpeech &speech)
{
    const QList<Span> microphone = mergedSpans(speech.microphone);
    const QList<Span> system = mergedSpans(speech.system);
    Amounts onMicrophone;
    Amounts onSystem;
    const auto sum = [](const Segment &segment, const QList<Span> &spans) {
        double total = 0;
        for (const Span &span : spans)
            total += std::max(0.0, overlap(segment.start, segment.end, span.start, span.end));
        return total;
    };
    for (const Segment &segment : segments) {
        if (!(segment.start < segment.end))
            continue;
        const QString cluster = canonical(segment.clusterId);
        onMicrophone[cluster] += sum(segment, microphone);
        onSystem[cluster] += sum(segment, system);
    }
    return {onMicrophone, onSystem};
}

QSet<QString> dominantKeys(const Amounts &a, const Amounts &b, double minSeconds, double minMargin)
{
    QSet<QString> keys;
    for (const auto &[key, amount] : a) {
        const auto other = b.find(key);
        const double otherAmount = other == b.end() ? 0.0 : other->second;
        if (amount >= minSeconds && amount >= minMargin * otherAmount)
            keys.insert(key);
    }
    return keys;
}

QSet<QString> channelSelfKeys(const OverlapTable &overlap, const QSet<QString> &microphoneClusters, double minSeconds,
                              double minMargin)
{
    if (microphoneClusters.isEmpty())
        return {};
    Amounts onMicrophone;
    Amounts elsewhere;
    for (const auto &[cluster, amounts] : overlap)
        for (const auto &[key, seconds] : amounts)
            (microphoneClusters.contains(cluster) ? onMicrophone : elsewhere)[key] += seconds;
    return dominantKeys(onMicrophone, elsewhere, minSeconds, minMargin);
}

QSet<QString> duplicateNames(const SpeakerTimeline::Participants &participants)
{
    std::map<QString, QSet<QString>> keysByName;
    for (const auto &[key, participant] : participants)
        if (participant.name)
            keysByName[canonical(*participant.name).toLower()].insert(canonical(key));
    QSet<QString> duplicates;
    for (const auto &[name, keys] : keysByName)
        if (keys.size() >= 2)
            duplicates.insert(name);
    return duplicates;
}

std::optional<Assignment> assign(const AssignInput &input)
{
    const Params &params = input.params;
    // 1. Cluster seconds.
    std::map<QString, double> clusterSeconds;
    for (const Segment &segment : input.segments)
        if (segment.start < segment.end)
            clusterSeconds[canonical(segment.clusterId)] += segment.end - segment.start;
    if (clusterSeconds.empty() || input.turns.isEmpty())
        return std::nullopt;

    // Keys in canonical form throughout, so equal keys are one participant.
    QList<SpeakerTurn> turns;
    for (const SpeakerTurn &turn : input.turns)
        turns.append({canonical(turn.key), turn.start, turn.end});
    SpeakerTimeline::Participants participants;
    for (const auto &[key, participant] : input.participants)
        participants[canonical(key)] = participant;
    QSet<QString> selfKeys;
    for (const QString &key : input.selfKeys)
        selfKeys.insert(canonical(key));
    QList<QSet<QString>> floors;
    QSet<QString> floorUnion;
    for (const QSet<QString> &floor : input.floors) {
        QSet<QString> canonicalFloor;
        for (const QString &key : floor)
            canonicalFloor.insert(canonical(key));
        floors.append(canonicalFloor);
        floorUnion += canonicalFloor;
    }

    // 4-6. Stuck keys, working turns, overlap table.
    const QSet<QString> stuck
            = stuckKeys(turns, input.segments, params.stuckSpeakingFraction, params.minStuckSpanSeconds) - floorUnion;
    QList<SpeakerTurn> working;
    for (const SpeakerTurn &turn : turns)
        if (!stuck.contains(turn.key))
            working.append(turn);
    const OverlapTable table = overlapTable(input.segments, shiftedTurns(working, params.leadCompensation));

    // 7. Channel clusters.
    QSet<QString> microphoneClusters;
    QSet<QString> systemClusters;
    if (input.channelSpeech) {
        const auto [onMicrophone, onSystem] = channelOverlap(input.segments, *input.channelSpeech);
        microphoneClusters = dominantKeys(onMicrophone, onSystem, params.minNamedSpeechSeconds, params.minMargin);
        systemClusters = dominantKeys(onSystem, onMicrophone, params.minNamedSpeechSeconds, params.minMargin);
    }

    // 8. All self keys.
    const QSet<QString> allSelfKeys
            = selfKeys + channelSelfKeys(table, microphoneClusters, params.minNamedSpeechSeconds, params.minMargin);

    // 9. Self seconds per cluster: self turns under one common key count once when simultaneous.
    QList<SpeakerTurn> selfTurns;
    const QString selfKey = QStringLiteral("\u0001self");
    for (const SpeakerTurn &turn : working)
        if (allSelfKeys.contains(turn.key))
            selfTurns.append({selfKey, turn.start, turn.end});
    std::map<QString, double> selfSeconds;
    for (const auto &[cluster, amounts] :
         overlapTable(input.segments, shiftedTurns(selfTurns, params.leadCompensation))) {
        const auto found = amounts.find(selfKey);
        if (found != amounts.end())
            selfSeconds[cluster] = found->second;
    }

    // 10-12. Self names, duplicate names, floor keys.
    QSet<QString> selfNames;
    for (const QString &name : input.selfNames)
        if (const auto normalized = ParticipantNameNormalizer::normalize(name).name)
            selfNames.insert(canonical(*normalized).toLower());
    const QSet<QString> duplicates = duplicateNames(participants);
    QSet<QString> floorKeys;
    for (const QSet<QString> &floor : floors) {
        const bool dropped = std::any_of(turns.begin(), turns.end(), [&](const SpeakerTurn &turn) {
            return floor.contains(turn.key) && allSelfKeys.contains(turn.key);
        });
        if (!dropped)
            floorKeys += floor;
    }

    // 13. Candidates per cluster.
    std::map<QString, QStringList> clustersByKey;
    for (const auto &[cluster, seconds] : clusterSeconds) {
        if (microphoneClusters.contains(cluster))
            continue;
        const bool isSystem = systemClusters.contains(cluster);
        const auto entry = table.find(cluster);
        if (entry == table.end())
            continue;
        QList<std::pair<QString, double>> candidates;
        for (const auto &[key, overlapSeconds] : entry->second)
            if (!(isSystem && allSelfKeys.contains(key)))
                candidates.append({key, overlapSeconds});
        if (candidates.isEmpty())
            continue;
        std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
            if (a.second != b.second)
                return a.second > b.second;
            return keyBefore(a.first, b.first);
        });
        const auto &[k1, t1] = candidates.first();
        const double t2 = candidates.size() > 1 ? candidates[1].second : 0.0;
        double total = seconds;
        if (isSystem) {
            const auto self = selfSeconds.find(cluster);
            total -= self == selfSeconds.end() ? 0.0 : self->second;
        }
        if (!(t1 >= params.minNamedSpeechSeconds && total > 0 && t1 / total >= params.minShare
              && t1 >= params.minMargin * t2))
            continue;
        if (allSelfKeys.contains(k1) || floorKeys.contains(k1))
            continue;
        const auto participant = participants.find(k1);
        if (participant == participants.end() || !participant->second.name || participant->second.isAmbiguous)
            continue;
        const QString lowered = canonical(*participant->second.name).toLower();
        if (selfNames.contains(lowered) || duplicates.contains(lowered))
            continue;
        clustersByKey[k1].append(cluster);
    }

    // 14. One primary cluster per participant; the others merge into it.
    Assignment assignment;
    for (auto &[key, clusters] : clustersByKey) {
        if (clusters.size() >= 2 && floorUnion.contains(key))
            continue;
        std::sort(clusters.begin(), clusters.end(), [&](const QString &a, const QString &b) {
            if (clusterSeconds[a] != clusterSeconds[b])
                return clusterSeconds[a] > clusterSeconds[b];
            return keyBefore(a, b);
        });
        assignment.names[clusters.first()] = *participants[key].name;
        for (qsizetype i = 1; i < clusters.size(); ++i)
            assignment.mergeInto[clusters[i]] = clusters.first();
    }
    if (assignment.names.empty())
        return std::nullopt;

    // 16. Statistics.
    double allSeconds = 0;
    for (const auto &[cluster, seconds] : clusterSeconds)
        allSeconds += seconds;
    QSet<QString> named;
    for (const auto &[cluster, name] : assignment.names)
        named.insert(cluster);
    for (const auto &[cluster, primary] : assignment.mergeInto)
        named.insert(cluster);
    double namedSeconds = 0;
    for (const QString &cluster : named)
        namedSeconds += clusterSeconds[cluster];
    assignment.stats = {.clustersTotal = qint64(clusterSeconds.size()),
                        .clustersNamed = qint64(named.size()),
                        .namedSpeechFraction = allSeconds > 0 ? namedSeconds / allSeconds : 0.0,
                        .merged = qint64(assignment.mergeInto.size())};
    return assignment;
}

} // namespace murvane::ClusterNameAssigner
