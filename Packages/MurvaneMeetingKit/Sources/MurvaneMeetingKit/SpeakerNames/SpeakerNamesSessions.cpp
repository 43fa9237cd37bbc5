// Speaker-name sessions: one active reading at a time, finished timelines kept until relabelled.
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"

#include "MurvaneDefaults/UserDefaults.h"

namespace murvane {
namespace speakernames_detail {

// Carries a reading of speaker names from the decision to start it to the naming of its speakers.
// start() fills the single active slot, stop() empties it and files the recorder's result as
// pending, and relabel() takes that result out and hands it to ClusterNameAssigner. One mutex
// guards the session data and is released while the recorder stops and while names are assigned.
UserDefaultsValue<bool> &speakerNamesEntry()
{
    static UserDefaultsValue<bool> entry(UserDefaultsKey(QStringLiteral("speakerNamesFromApps")),
                                         UserDefaultsRealm(QStringLiteral("recording")), false);
    return entry;
}

} // namespace speakernames_detail

bool SpeakerNamesDefaults::speakerNamesFromApps()
{
    return speakernames_detail::speakerNamesEntry().value();
}

void SpeakerNamesDefaults::setSpeakerNamesFromApps(bool on)
{
    speakernames_detail::speakerNamesEntry().setValue(on);
}

// The order of the tests sets which answer wins: a feature that is off is reported as off even
// when the permission is missing too, and an unlabeled engine is named before a missing
// permission.
SpeakerNamesGate::Decision SpeakerNamesGate::decide(const Input &input)
{
    if (!(input.configured && !input.sandboxed && input.diarizationOn && input.toggleOn))
        return {Decision::Kind::off, std::nullopt};
    if (input.unlabeledServerEngine)
        return {Decision::Kind::unavailable, Reason::unlabeledEngine};
    if (input.accessibilityGranted)
        return {Decision::Kind::start, std::nullopt};
    return {Decision::Kind::unavailable, Reason::permissionMissing};
}

std::optional<SpeakerNamesMissing> speakerNamesMissing(const SpeakerTimelineStats &stats, qint64 turnCount)
{
    if (!stats.app)
        return std::nullopt;
    switch (*stats.app) {
    case SpeakerNamesApp::slack: return std::nullopt;
    case SpeakerNamesApp::zoom:
        if (stats.attachedPolls > 0 && turnCount == 0)
            return SpeakerNamesMissing::zoomNoSpeaker;
        return std::nullopt;
    case SpeakerNamesApp::teams:
        // Without this test, zero polls would pass the comparison below as 0 >= 0 and count as
        // hidden.
        if (stats.polls <= 0)
            return std::nullopt;
        // Hidden for at least half of the polls: 5 of 10 gives 10 >= 10 and counts, 4 of 10 gives
        // 8 and does not.
        if (2 * stats.hiddenPolls >= stats.polls)
            return SpeakerNamesMissing::teamsHidden;
        return std::nullopt;
    }
    return std::nullopt;
}

SpeakerNamesSessions::SpeakerNamesSessions(qsizetype capacity)
    : m_capacity(capacity)
{
}

bool SpeakerNamesSessions::isActive(const QUuid &sessionId) const
{
    std::lock_guard lock(m_lock);
    return m_active && m_active->sessionId == sessionId;
}

// Refuses while any session is active, even one with the same identifier.
bool SpeakerNamesSessions::start(const QUuid &sessionId, std::shared_ptr<SpeakerTimelineSource> recorder,
                                 const ClusterNameAssigner::Params &params)
{
    std::lock_guard lock(m_lock);
    if (m_active)
        return false;
    m_active = Active{sessionId, std::move(recorder), params};
    // The list is bounded as well, since sessions that are never relabelled would pile up: with a
    // capacity of 10 it holds 40 identifiers. The isEmpty() test matters for a capacity of 0.
    if (m_started.size() >= 4 * m_capacity && !m_started.isEmpty())
        m_started.removeFirst();
    m_started.append(sessionId);
    return true;
}

std::optional<std::pair<QUuid, SpeakerTimelineResult>> SpeakerNamesSessions::stop(std::optional<double> recordingStart,
                                                                                  std::optional<double> limit)
{
    std::optional<Active> active;
    {
        std::lock_guard lock(m_lock);
        // Taking the session out under the lock means that of two concurrent calls only one stops
        // the recorder. From here on a new start() can succeed.
        active.swap(m_active);
    }
    if (!active)
        return std::nullopt;
    // Runs without the lock, so a slow stop does not block the other methods.
    SpeakerTimelineResult result = active->recorder ? active->recorder->stop() : SpeakerTimelineResult();
    QList<SpeakerTurn> turns;
    // Without a recording start the turns cannot be placed in the recording; the pending entry
    // then has none but still keeps the result.
    if (recordingStart)
        turns = result.rebasedTurns(*recordingStart, limit);
    {
        std::lock_guard lock(m_lock);
        if (m_pending.size() >= m_capacity && !m_pending.isEmpty())
            m_pending.removeFirst();
        m_pending.append({active->sessionId, Pending{turns, result, active->params}});
    }
    return std::pair{active->sessionId, result};
}

// Consumes what is stored for the session, so a pending result can be relabelled only once.
SpeakerNamesSessions::Relabel
SpeakerNamesSessions::relabel(const QUuid &sessionId, const QList<ClusterNameAssigner::Segment> &segments,
                              const QStringList &selfNames,
                              const std::optional<ClusterNameAssigner::ChannelSpeech> &channelSpeech)
{
    std::optional<Pending> pending;
    bool wasStarted = false;
    {
        std::lock_guard lock(m_lock);
        wasStarted = m_started.contains(sessionId);
        m_started.removeAll(sessionId);
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i].first == sessionId) {
                pending = m_pending.takeAt(i).second;
                break;
            }
        }
    }
    // Missing means the session was started but has no pending result, for instance because newer
    // ones pushed it out. After a relabelling the identifier is gone too, so a second call answers
    // NotRecorded.
    if (!pending)
        return wasStarted ? Relabel(Missing{}) : Relabel(NotRecorded{});
    std::optional<ClusterNameAssigner::Assignment> assignment = ClusterNameAssigner::assign({
            .segments = segments,
            .turns = pending->turns,
            .participants = pending->result.participants,
            .selfKeys = pending->result.selfKeys,
            .floors = pending->result.floors,
            .selfNames = selfNames,
            .channelSpeech = channelSpeech,
            .params = pending->params,
    });
    if (assignment)
        return Named{std::move(*assignment), std::move(*pending)};
    return Unnamed{std::move(*pending)};
}

} // namespace murvane
