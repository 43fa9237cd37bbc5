// Samples of who is speaking turned into speaker turns, per application and combined.
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimeline.h"

#include <algorithm>

namespace murvane {

// Builds speaker turns from periodic samples of who is speaking. For each sample, merge() updates
// what is known of the participants and observe() opens, extends or closes turns; finish() closes
// the rest, and turns() gives the sorted, joined list at any time. SpeakerTimelineResult::build()
// combines the timelines of several applications under prefixed keys, and rebasedTurns() moves the
// turns onto the time axis of a recording.
QString SpeakerNamesApps::displayName(SpeakerNamesApp app)
{
    switch (app) {
    case SpeakerNamesApp::zoom: return QStringLiteral("Zoom");
    case SpeakerNamesApp::teams: return QStringLiteral("Teams");
    case SpeakerNamesApp::slack: return QStringLiteral("Slack");
    }
    return {};
}

QStringList SpeakerNamesApps::bundleIdentifiers(SpeakerNamesApp app)
{
    switch (app) {
    case SpeakerNamesApp::zoom:
        return {QStringLiteral("us.zoom.xos"), QStringLiteral("us.zoom.us"), QStringLiteral("zoom"), QStringLiteral("us.zoom.Zoom"),
                QStringLiteral("Zoom")};
    case SpeakerNamesApp::teams: return {QStringLiteral("com.microsoft.teams2")};
    case SpeakerNamesApp::slack:
        return {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("com.slack.Slack"),
                QStringLiteral("slack")};
    }
    return {};
}

// The comparison is exact and case-sensitive, so each spelling has to be listed. No identifier
// appears under two applications, so the order of the cases does not matter.
std::optional<SpeakerNamesApp> SpeakerNamesApps::fromBundleIdentifier(const QString &bundleIdentifier)
{
    for (SpeakerNamesApp app : allCases<SpeakerNamesApp>())
        if (bundleIdentifiers(app).contains(bundleIdentifier))
            return app;
    return std::nullopt;
}

SpeakerTurn SpeakerTurn::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("key")), decoder.required<double>(QStringLiteral("start")),
            decoder.required<double>(QStringLiteral("end"))};
}

QJsonValue SpeakerTurn::encode() const
{
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
}

// `hangover` and `minTurn` take effect only in the per-participant mode; `maxTurns` limits the
// closed turns in both.
SpeakerTimeline::SpeakerTimeline(AXReaderRules::Signal mode, double hangover, double minTurn, qint64 maxTurns)
    : mode(mode)
    , hangover(hangover)
    , minTurn(minTurn)
    , maxTurns(maxTurns)
{
}

// What is once known is not lost: a key seen as self or ambiguous stays so, and a stored name
// outlives a later sample without one.
void SpeakerTimeline::merge(const Participants &sample)
{
    for (const auto &[key, participant] : sample) {
        if (participant.isSelf)
            selfKeys.insert(key);
        const auto stored = participants.find(key);
        Participant merged;
        merged.name = participant.name ? participant.name
                                       : (stored != participants.end() ? stored->second.name : std::nullopt);
        merged.isSelf = selfKeys.contains(key);
        merged.isAmbiguous = participant.isAmbiguous || (stored != participants.end() && stored->second.isAmbiguous);
        participants[key] = merged;
    }
}

// Turns without length are refused in both modes. With a minTurn of 1.0, a turn from 2.0 to 2.5 is
// kept for an active speaker but not for a participant signal.
bool SpeakerTimeline::keeps(const SpeakerTurn &turn) const
{
    if (!(turn.start < turn.end))
        return false;
    return mode == AXReaderRules::Signal::activeSpeaker || turn.end - turn.start >= minTurn;
}

// `droppedTurns` counts only turns lost to the limit, not those that keeps() refuses.
void SpeakerTimeline::close(const SpeakerTurn &turn)
{
    if (!keeps(turn))
        return;
    if (closed.size() < maxTurns)
        closed.append(turn);
    else
        ++droppedTurns;
}

void SpeakerTimeline::closeOpenTurns()
{
    QList<SpeakerTurn> open;
    for (const auto &[key, turn] : openTurns)
        open.append(turn);
    // Sorted by start so that the earliest turns get the places left when the limit is near.
    std::stable_sort(open.begin(), open.end(),
                     [](const SpeakerTurn &a, const SpeakerTurn &b) { return a.start < b.start; });
    openTurns.clear();
    for (const SpeakerTurn &turn : open)
        close(turn);
}

void SpeakerTimeline::observe(const QSet<QString> &speaking, double t)
{
    if (mode == AXReaderRules::Signal::activeSpeaker) {
        // With no key or several, nobody clearly has the floor. The open turn ends at the last
        // time it was confirmed, not at `t`.
        if (speaking.size() != 1) {
            closeOpenTurns();
            return;
        }
        const QString &key = *speaking.begin();
        if (!openTurns.empty()) {
            SpeakerTurn open = openTurns.begin()->second;
            // The turn is extended even when the speaker has changed, so turns join without a gap:
            // A at 1 and 2 and B at 3 give A from 1 to 3 and B from 3. The max() keeps a time that
            // runs backwards from shortening it.
            open.end = std::max(t, open.end);
            if (open.key == key) {
                openTurns.begin()->second = open;
                return;
            }
            openTurns.clear();
            close(open);
        }
        // This mode has at most one open turn, which the uses of begin() above rely on.
        openTurns[key] = SpeakerTurn{key, t, t};
        return;
    }
    for (const QString &key : speaking) {
        auto open = openTurns.find(key);
        if (open != openTurns.end())
            open->second.end = std::max(t, open->second.end);
        else
            openTurns[key] = SpeakerTurn{key, t, t};
    }
    for (auto it = openTurns.begin(); it != openTurns.end();) {
        // A pause up to the hangover is bridged. With a hangover of 1.0 and a last sighting at
        // 5.0, the turn is still open at 6.0 and is closed at 6.5, with its end left at 5.0.
        if (!speaking.contains(it->first) && t - it->second.end > hangover) {
            const SpeakerTurn turn = it->second;
            it = openTurns.erase(it);
            close(turn);
        } else {
            ++it;
        }
    }
}

// An active speaker is taken to hold the floor until `t`, while a participant's turn ends where it
// was last seen speaking.
void SpeakerTimeline::finish(double t)
{
    if (mode == AXReaderRules::Signal::activeSpeaker)
        for (auto &[key, turn] : openTurns)
            turn.end = std::max(t, turn.end);
    closeOpenTurns();
}

namespace speakertimeline_detail {

// The key breaks ties, so turns that start together have a fixed order.
bool turnOrder(const SpeakerTurn &a, const SpeakerTurn &b)
{
    if (a.start != b.start)
        return a.start < b.start;
    return a.key < b.key;
}

} // namespace speakertimeline_detail

// Includes turns that are still open without closing them, so it can be called while samples still
// come in.
QList<SpeakerTurn> SpeakerTimeline::turns() const
{
    QList<SpeakerTurn> all = closed;
    for (const auto &[key, turn] : openTurns)
        if (keeps(turn))
            all.append(turn);
    std::stable_sort(all.begin(), all.end(), speakertimeline_detail::turnOrder);
    QList<SpeakerTurn> output;
    QHash<QString, qsizetype> lastIndex;
    for (const SpeakerTurn &turn : all) {
        const auto last = lastIndex.constFind(turn.key);
        // Joins turns of one key that overlap or touch: 1 to 3 and 3 to 5 become 1 to 5. It needs
        // the sorting by start above; turns of different keys may overlap and stay separate.
        if (last != lastIndex.constEnd() && turn.start <= output[*last].end) {
            output[*last].end = std::max(output[*last].end, turn.end);
            continue;
        }
        lastIndex.insert(turn.key, output.size());
        output.append(turn);
    }
    return output;
}

namespace speakertimeline_detail {

// Counts keys that have both a turn and a name, so named participants who never spoke are left
// out.
qint64 namedSpeakers(const QList<SpeakerTurn> &turns, const SpeakerTimeline::Participants &participants)
{
    QSet<QString> keys;
    for (const SpeakerTurn &turn : turns) {
        const auto found = participants.find(turn.key);
        if (found != participants.end() && found->second.name)
            keys.insert(turn.key);
    }
    return keys.size();
}

} // namespace speakertimeline_detail

qint64 SpeakerTimeline::distinctNamedSpeakers() const
{
    return speakertimeline_detail::namedSpeakers(turns(), participants);
}

qint64 SpeakerTimelineResult::distinctNamedSpeakers() const
{
    return speakertimeline_detail::namedSpeakers(turns, participants);
}

SpeakerTimelineResult SpeakerTimelineResult::build(const std::map<SpeakerNamesApp, SpeakerTimeline> &timelines,
                                                   const SpeakerTimelineStats &stats)
{
    SpeakerTimelineResult result;
    for (const auto &[app, timeline] : timelines) {
        // The prefix keeps the same key from two applications apart, and turns, participants, self
        // keys and floors must all carry it to match one another.
        const QString prefix = rawValue(app) + QLatin1Char('|');
        QSet<QString> floor;
        for (const SpeakerTurn &turn : timeline.turns()) {
            result.turns.append({prefix + turn.key, turn.start, turn.end});
            floor.insert(prefix + turn.key);
        }
        for (const auto &[key, participant] : timeline.participants)
            result.participants[prefix + key] = participant;
        for (const QString &key : timeline.selfKeys)
            result.selfKeys.insert(prefix + key);
        // Each active-speaker timeline adds one set with the keys that had a turn in it, which is
        // empty if nobody did.
        if (timeline.mode == AXReaderRules::Signal::activeSpeaker)
            result.floors.append(floor);
        result.droppedTurns += timeline.droppedTurns;
    }
    // Each timeline's turns arrive sorted, but those of different applications may interleave.
    std::stable_sort(result.turns.begin(), result.turns.end(), speakertimeline_detail::turnOrder);
    result.stats = stats;
    return result;
}

// Shifts the turns so that `origin` becomes 0 and cuts them to the recording. With origin 100 and
// limit 60, a turn from 95 to 110 becomes 0 to 10 and one from 150 to 170 becomes 50 to 60.
QList<SpeakerTurn> SpeakerTimelineResult::rebasedTurns(double origin, std::optional<double> limit) const
{
    QList<SpeakerTurn> output;
    for (const SpeakerTurn &turn : turns) {
        const double start = std::max(0.0, turn.start - origin);
        double end = std::max(0.0, turn.end - origin);
        if (limit)
            end = std::min(end, *limit);
        // Drops what lies wholly outside: before the origin both ends are clamped to 0, and past
        // the limit the end falls before the start.
        if (start < end)
            output.append({turn.key, start, end});
    }
    return output;
}

} // namespace murvane
