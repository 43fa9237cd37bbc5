// The frame of speaker names around a recording: the user's preference, the decision to read, the
// store of reading sessions and the classification of a reading that found no names.
#pragma once

#include "MurvaneMeetingKit/SpeakerNames/ClusterNameAssigner.h"

#include <QUuid>

#include <memory>
#include <mutex>
#include <variant>

namespace murvane {

// Declares the steps around one reading. decide() settles whether to read at all;
// SpeakerNamesSessions then takes a recorder through start(), stop() and relabel(), in that order.
// relabel() answers with one of four outcomes, and speakerNamesMissing() gives a likely cause when
// a reading brought no names.
class SpeakerTimelineRecorder;

namespace SpeakerNamesDefaults {
// "recording_speakerNamesFromApps", false unless written.
bool speakerNamesFromApps();
void setSpeakerNamesFromApps(bool on);
} // namespace SpeakerNamesDefaults

namespace SpeakerNamesGate {

enum class Reason { permissionMissing, unlabeledEngine };

// Left at its defaults the input leads to `off`. The last two flags matter only once the first
// four allow a reading.
struct Input
{
    bool configured = false;
    bool sandboxed = false;
    bool diarizationOn = false;
    bool toggleOn = false;
    bool accessibilityGranted = false;
    bool unlabeledServerEngine = false;
    friend bool operator==(const Input &, const Input &) = default;
};

struct Decision
{
    enum class Kind { unavailable, off, start };
    Kind kind = Kind::off;
    std::optional<Reason> reason; // with unavailable
    friend bool operator==(const Decision &, const Decision &) = default;
};

[[nodiscard]] Decision decide(const Input &input);

} // namespace SpeakerNamesGate

enum class SpeakerNamesMissing { teamsHidden, zoomNoSpeaker };
[[nodiscard]] std::optional<SpeakerNamesMissing> speakerNamesMissing(const SpeakerTimelineStats &stats,
                                                                     qint64 turnCount);

// The recorder seen from the sessions: stopping it hands over its result.
class SpeakerTimelineSource
{
public:
    virtual ~SpeakerTimelineSource() = default;
    // Called by SpeakerNamesSessions::stop() without its lock held.
    virtual SpeakerTimelineResult stop() = 0;
};

class SpeakerNamesSessions
{
public:
    struct Pending
    {
        // In seconds from the recording start, unlike the turns inside `result`, which keep the
        // recorder's own times.
        QList<SpeakerTurn> turns;
        SpeakerTimelineResult result;
        ClusterNameAssigner::Params params;
    };
    struct Named
    {
        ClusterNameAssigner::Assignment assignment;
        Pending pending;
    };
    struct Unnamed
    {
        Pending pending;
    };
    // The session was started, but no result is pending for it.
    struct Missing
    {
    };
    // The session is not known as started, or was relabelled before.
    struct NotRecorded
    {
    };
    using Relabel = std::variant<Named, Unnamed, Missing, NotRecorded>;

    // `capacity` limits the pending results; four times as many started identifiers are
    // remembered.
    explicit SpeakerNamesSessions(qsizetype capacity);

    [[nodiscard]] bool isActive(const QUuid &sessionId) const;
    [[nodiscard]] bool start(const QUuid &sessionId, std::shared_ptr<SpeakerTimelineSource> recorder,
                             const ClusterNameAssigner::Params &params);
    [[nodiscard]] std::optional<std::pair<QUuid, SpeakerTimelineResult>> stop(std::optional<double> recordingStart,
                                                                              std::optional<double> limit);
    [[nodiscard]] Relabel relabel(const QUuid &sessionId, const QList<ClusterNameAssigner::Segment> &segments,
                                  const QStringList &selfNames,
                                  const std::optional<ClusterNameAssigner::ChannelSpeech> &channelSpeech);

    qsizetype capacity() const { return m_capacity; }

private:
    struct Active
    {
        QUuid sessionId;
        std::shared_ptr<SpeakerTimelineSource> recorder;
        ClusterNameAssigner::Params params;
    };
    const qsizetype m_capacity;
    // Guards the three members below; mutable so that isActive() can lock it.
    mutable std::mutex m_lock;
    std::optional<Active> m_active;
    // Oldest first, which is the end that stop() removes from when full.
    QList<std::pair<QUuid, Pending>> m_pending;
    QList<QUuid> m_started;
};

} // namespace murvane
