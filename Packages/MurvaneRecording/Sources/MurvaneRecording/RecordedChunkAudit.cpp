// The microphone-engine start report and the silent-chunk rules.
#include "RecordedChunkAudit.h"

#include <algorithm>
#include <cmath>

namespace murvane {

// The start is stored even when no event results, so takeEvent() can report it later, once an id
// is known. A later start replaces the stored one, but after an event has gone out isSent blocks
// another.
std::optional<MicEngineStartReport::Event> MicEngineStartReport::recordStart(MicEngine micEngine,
                                                                             AudioOutputRoute outputRoute,
                                                                             const std::optional<QString> &recordingId)
{
    started = Started{micEngine, outputRoute};
    if (isSent || !recordingId)
        return std::nullopt;
    isSent = true;
    return Event{micEngine, outputRoute, recordingId};
}

// Hands out the stored start once. Without an id it waits, unless `force` is set: then the event
// goes out with no recordingId.
std::optional<MicEngineStartReport::Event> MicEngineStartReport::takeEvent(const std::optional<QString> &recordingId,
                                                                           bool force)
{
    if (isSent || !started)
        return std::nullopt;
    if (!recordingId && !force)
        return std::nullopt;
    isSent = true;
    return Event{started->micEngine, started->outputRoute, recordingId};
}

namespace RecordedChunkAudit {

bool carriesNoAudio(qint64 micBytes, qint64 loopbackBytes)
{
    return micBytes <= 0 && loopbackBytes <= 0;
}

bool isBenignStopRaceTail(bool isFinal, int index)
{
    return isFinal && index > 0;
}

// Takes the longer of the measured run and count times chunk length: 3 chunks of 60 s with 100 s
// measured make 180 s, so notify, or report if that was already done.
SilentRunAction action(int consecutiveSilentChunks, bool didNotify, double silentRunSeconds, double chunkDuration)
{
    // One silent chunk is only reported, however long it lasted.
    if (consecutiveSilentChunks < 2)
        return SilentRunAction::report;
    const double measured = std::isfinite(silentRunSeconds) ? silentRunSeconds : 0;
    double run = measured;
    if (std::isfinite(chunkDuration) && chunkDuration > 0)
        run = std::max(measured, chunkDuration * consecutiveSilentChunks);
    run = std::max(run, 0.0);
    // Checked before the notice, because a run this long passes that limit too; it applies whether
    // or not the user was notified.
    if (run >= autoStopAfterSeconds)
        return SilentRunAction::autoStop;
    if (run >= notifyAfterSeconds && !didNotify)
        return SilentRunAction::notify;
    return SilentRunAction::report;
}

} // namespace RecordedChunkAudit

} // namespace murvane
