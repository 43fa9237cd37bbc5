// Which processes record from a microphone right now: the sound server's record streams on sources
// that are not monitors of an output, with the process each belongs to. Streams of this process are
// left out. Linux implementation: PulseAudio (or PipeWire's pulse server); tests use
// FakeMicrophoneUsage. The calls block on the server (bounded by a time-out): never call them on the
// GUI thread.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QSet>
#include <QString>

#include <optional>

namespace murvane {

class MicrophoneUsage
{
public:
    virtual ~MicrophoneUsage() = default;

    // The processes recording a microphone; nothing when the server did not answer, an empty set
    // when it answered and nobody records. A stream whose process is not known counts as process 0.
    virtual std::optional<QSet<qint32>> capturingProcessIds() = 0;
    // Whether any microphone is being recorded (by another process).
    bool isAnyInputRunning()
    {
        const auto ids = capturingProcessIds();
        return ids && !ids->isEmpty();
    }

    static MicrophoneUsage &shared();
    static void setShared(MicrophoneUsage *usage);
};

class PulseMicrophoneUsage final : public MicrophoneUsage
{
public:
    // serverAddress empty: the server the environment names (PULSE_SERVER) or the user's default.
    explicit PulseMicrophoneUsage(QString serverAddress = {}, int timeoutMs = 2000);
    std::optional<QSet<qint32>> capturingProcessIds() override;

private:
    QString m_serverAddress;
    int m_timeoutMs;
};

using ScopedMicrophoneUsage = ScopedService<MicrophoneUsage>;

} // namespace murvane
