// Whether any microphone is being recorded right now, and by which processes: sampled every two
// seconds while a watcher runs, or once on demand. Knows nothing of meetings.
#pragma once

#include "MurvaneExtensions/SerialQueue.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QSet>

#include <atomic>
#include <functional>
#include <optional>

namespace murvane {

class MicrophoneUsage;

class MicrophoneActivityMonitor
{
public:
    using SampleHandler = std::function<void(bool running)>;

    // usage: the sound server's view (nullptr: MicrophoneUsage::shared()).
    explicit MicrophoneActivityMonitor(double pollInterval = 2.0, MicrophoneUsage *usage = nullptr);
    ~MicrophoneActivityMonitor();

    static MicrophoneActivityMonitor &shared();

    // Starts (or restarts) periodic sampling with this receiver: the first sample one interval after
    // the call. Samples arrive on the monitor's queue; a sample of an earlier start or of a time after
    // stop() never reaches a receiver. Call start and stop on the main thread.
    void start(SampleHandler onSample);
    void stop();
    // One sample, delivered on the one-shot queue; no staleness check (the caller does its own).
    void sampleNow(SampleHandler completion);

    // Synchronous queries (any thread but the main one: they ask the sound server).
    bool isAnyInputDeviceRunning() const;
    // Nothing when the sound server did not answer; an empty set when nobody records.
    std::optional<QSet<qint32>> inputCapturingProcessIDs() const;
    QSet<qint32> capturingProcessIDs() const { return inputCapturingProcessIDs().value_or(QSet<qint32>()); }

    double pollInterval() const { return m_pollInterval; }

private:
    MicrophoneUsage &usage() const;

    double m_pollInterval;
    MicrophoneUsage *m_usage;
    // Touched only on m_queue, except the generation, which the timer reads to drop stale events.
    std::atomic<quint64> m_generation{0};
    SampleHandler m_onSample;
    Scheduler::WorkId m_timer = 0; // main thread
    // Last, so they finish their work before the fields above go.
    SerialQueue m_queue{QStringLiteral("ai.murvane.meetingDetector.micActivity")};
    SerialQueue m_halQueue{QStringLiteral("ai.murvane.meetingKit.audioHAL")};
};

} // namespace murvane
