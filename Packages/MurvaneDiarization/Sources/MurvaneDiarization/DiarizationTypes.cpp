// Diarization values, their coding, and ghost-speaker absorption.
#include "MurvaneDiarization/DiarizationTypes.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace murvane {

// Compares the times exactly, with no tolerance. Two segments count as equal only when all three
// fields match, so sorting the same set gives one result whatever the input order. A NaN time
// would break the strict ordering that std::stable_sort relies on.
bool segmentOrderLess(const DiarizationSegment &a, const DiarizationSegment &b)
{
    if (a.startTime != b.startTime)
        return a.startTime < b.startTime;
    if (a.endTime != b.endTime)
        return a.endTime < b.endTime;
    return a.speakerId < b.speakerId;
}

DiarizationTuning::DiarizationTuning(const std::optional<QString> &config, std::optional<double> t5)
{
    // The match is exact and case-sensitive: "Tuned" or a missing config keeps the production
    // defaults, and t5 is then ignored.
    if (config && *config == QLatin1String("tuned")) {
        m_kind = Kind::tuned;
        const double g = t5.value_or(5.0);
        m_ghostSpeechSeconds = g <= 0 ? 0 : g;
    }
}

// Stores the threshold as given, without the clamping of the constructor above;
// absorbGhostSpeakers does nothing for a value that is not positive.
DiarizationTuning DiarizationTuning::tuned(double ghostSpeechSeconds)
{
    DiarizationTuning tuning;
    tuning.m_kind = Kind::tuned;
    tuning.m_ghostSpeechSeconds = ghostSpeechSeconds;
    return tuning;
}

QString DiarizationTuning::logLabel() const
{
    if (m_kind == Kind::production)
        return QStringLiteral("vbx=production");
    return QStringLiteral("vbx=tuned t5=") + QString::asprintf("%g", m_ghostSpeechSeconds);
}

// The sort compares plain text, so "S10" comes before "S2".
QStringList DiarizationOutput::speakerIds() const
{
    QSet<QString> seen;
    QStringList ids;
    for (const DiarizationSegment &segment : segments) {
        if (!seen.contains(segment.speakerId)) {
            seen.insert(segment.speakerId);
            ids.append(segment.speakerId);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace {
// A null error gives empty text, so the caller's message ends after its prefix. A nested
// DiarizationError keeps its own wording; other errors go through asPlatformError.
QString diarizationUnderlyingDescription(const ErrorPtr &error)
{
    if (!error)
        return {};
    if (auto *own = dynamic_cast<const DiarizationError *>(error.get()))
        return own->localizedDescription();
    return asPlatformError(*error).localizedDescription();
}
} // namespace

// The parameters have been moved from by the time the body runs, so the texts must be built from
// m_text and m_underlying.
DiarizationError::DiarizationError(Kind kind, QString text, ErrorPtr underlying)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_underlying(std::move(underlying))
{
    switch (kind) {
    case Kind::modelPreparationFailed:
        m_description = QStringLiteral("Diarization model preparation failed: ")
                + diarizationUnderlyingDescription(m_underlying);
        break;
    case Kind::audioConversionFailed: m_description = QStringLiteral("Audio conversion failed: ") + m_text; break;
    case Kind::diarizationFailed:
        m_description = QStringLiteral("Diarization failed: ") + diarizationUnderlyingDescription(m_underlying);
        break;
    case Kind::audioFileNotFound: m_description = QStringLiteral("Audio file not found: ") + m_text; break;
    case Kind::unsupportedAudioFormat: m_description = QStringLiteral("Unsupported audio format: ") + m_text; break;
    }
    // Kept as a member because what() hands out a pointer into these bytes, which must live as
    // long as the error does.
    m_what = m_description.toUtf8();
}

DiarizationError DiarizationError::modelPreparationFailed(ErrorPtr error)
{
    return {Kind::modelPreparationFailed, {}, std::move(error)};
}

DiarizationError DiarizationError::audioConversionFailed(const QString &text)
{
    return {Kind::audioConversionFailed, text, {}};
}

DiarizationError DiarizationError::diarizationFailed(ErrorPtr error)
{
    return {Kind::diarizationFailed, {}, std::move(error)};
}

DiarizationError DiarizationError::audioFileNotFound(const QString &text)
{
    return {Kind::audioFileNotFound, text, {}};
}

DiarizationError DiarizationError::unsupportedAudioFormat(const QString &text)
{
    return {Kind::unsupportedAudioFormat, text, {}};
}

QList<DiarizationSegment> absorbGhostSpeakers(const QList<DiarizationSegment> &segments, double ghostSpeechSeconds)
{
    // Also false for NaN.
    if (!(ghostSpeechSeconds > 0) || segments.isEmpty())
        return segments;

    // Sorting a copy fixes the order of labels and anchors below, so ties do not depend on the
    // order in which the caller passed the segments.
    QList<DiarizationSegment> ordered = segments;
    std::stable_sort(ordered.begin(), ordered.end(), segmentOrderLess);

    QStringList labels; // in order of first occurrence
    QHash<QString, double> totals;
    for (const DiarizationSegment &segment : ordered) {
        auto it = totals.find(segment.speakerId);
        if (it == totals.end()) {
            labels.append(segment.speakerId);
            it = totals.insert(segment.speakerId, 0.0);
        }
        *it += segment.endTime - segment.startTime;
    }

    // A stable sort keeps speakers with equal totals in order of first occurrence, which decides
    // who takes the two protected places.
    QStringList ranking = labels;
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](const QString &a, const QString &b) { return totals.value(a) > totals.value(b); });

    QSet<QString> retained;
    for (qsizetype i = 0; i < ranking.size(); ++i) {
        // With totals of 3, 2 and 1 s and a threshold of 5, the first two stay although both are
        // below it, and only the third is absorbed. A total equal to the threshold is kept.
        if (i < 2 || totals.value(ranking[i]) >= ghostSpeechSeconds)
            retained.insert(ranking[i]);
    }
    if (retained.size() == labels.size())
        return segments;

    // These pointers reach into `ordered`, which must not be modified until the relabelling loop
    // is done. Ghost turns never become anchors, so one ghost cannot pass its new label on to
    // another.
    QList<const DiarizationSegment *> anchors;
    for (const DiarizationSegment &segment : ordered) {
        if (retained.contains(segment.speakerId))
            anchors.append(&segment);
    }

    QList<DiarizationSegment> relabelled;
    relabelled.reserve(ordered.size());
    for (const DiarizationSegment &segment : ordered) {
        DiarizationSegment copy = segment;
        if (!retained.contains(segment.speakerId)) {
            const DiarizationSegment *best = nullptr;
            double bestGap = std::numeric_limits<double>::infinity();
            for (const DiarizationSegment *anchor : anchors) {
                // Negative when the two overlap, zero when they touch, otherwise the silence
                // between them. For a ghost at 10–11 s, an anchor at 5–9.5 gives 0.5 and one at
                // 11.2–15 gives 0.2, so the second wins.
                const double gap = std::max(anchor->startTime - segment.endTime, segment.startTime - anchor->endTime);
                // The first anchor in segment order that touches or overlaps wins, not the one
                // with the longest overlap.
                if (gap <= 0) {
                    best = anchor;
                    break;
                }
                // The strict comparison leaves equal gaps with the earlier anchor.
                if (!best || gap < bestGap) {
                    best = anchor;
                    bestGap = gap;
                }
            }
            // There is always an anchor: the two longest speakers are retained.
            if (best)
                copy.speakerId = best->speakerId;
        }
        relabelled.append(copy);
    }
    // A relabelled turn may now touch a turn of its new speaker, so the two are joined here.
    return mergeSameSpeakerSegments(relabelled);
}

QList<DiarizationSegment> mergeSameSpeakerSegments(const QList<DiarizationSegment> &segments)
{
    QStringList order;
    QHash<QString, QList<DiarizationSegment>> groups;
    for (const DiarizationSegment &segment : segments) {
        auto it = groups.find(segment.speakerId);
        if (it == groups.end()) {
            order.append(segment.speakerId);
            it = groups.insert(segment.speakerId, {});
        }
        it->append(segment);
    }

    QList<DiarizationSegment> runs;
    runs.reserve(segments.size());
    for (const QString &label : order) {
        // A label enters `order` together with its first segment, so no group is empty and front()
        // is valid.
        QList<DiarizationSegment> &group = groups[label];
        std::stable_sort(group.begin(), group.end(), segmentOrderLess);
        DiarizationSegment run = group.front();
        for (qsizetype i = 1; i < group.size(); ++i) {
            const DiarizationSegment &next = group[i];
            if (next.startTime <= run.endTime + 1e-9) {
                // The maximum matters for nested turns: 0–5, 2–3 and 4–8 become 0–8, whereas
                // taking the end of 2–3 would shrink the run and split off 4–8.
                run.endTime = std::max(run.endTime, next.endTime);
            } else {
                runs.append(run);
                run = next;
            }
        }
        runs.append(run);
    }
    // The runs were collected speaker by speaker; this puts them back in time order.
    std::stable_sort(runs.begin(), runs.end(), segmentOrderLess);
    return runs;
}

} // namespace murvane
