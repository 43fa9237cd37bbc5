// Shared pieces of the capture tests: a chunk collector and waiting on real audio.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneAudioCapture/AudioCapturer.h"
#include "MurvaneTestSupport/LogCapture.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace murvane::test {

// Collects what a capturer hands to its callback, from any thread.
struct ChunkCollector
{
    std::mutex mutex;
    std::vector<RecordedChunk> chunks;
    std::vector<CommonError> errors;

    AudioCapturer::ChunkRecordingCallback callback()
    {
        return [this](Result<RecordedChunk> result) {
            std::lock_guard lock(mutex);
            if (result)
                chunks.push_back(std::move(*result));
            else
                errors.push_back(result.error());
        };
    }
    size_t chunkCount()
    {
        std::lock_guard lock(mutex);
        return chunks.size();
    }
    // Chunks by index (hand-overs of two cuts may arrive in either order).
    std::vector<RecordedChunk> snapshot()
    {
        std::lock_guard lock(mutex);
        std::vector<RecordedChunk> sorted = chunks;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.index < b.index; });
        return sorted;
    }
};

// Runs the event loop until the condition holds or the deadline passes.
template<typename F>
bool waitFor(F condition, int milliseconds = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangGuard(milliseconds));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The log messages written so far (first line of each entry; metadata follows on later lines).
inline QStringList loggedMessages(const LogCapture &log)
{
    QStringList messages;
    for (const QString &text : log.texts())
        messages.append(text.section(QLatin1Char('\n'), 0, 0));
    return messages;
}

inline AudioDevice fakeMicrophone(const QString &uid = QStringLiteral("mic"), const QString &name = QStringLiteral("Microphone"))
{
    AudioDevice device;
    device.uniqueID = uid;
    device.name = name;
    device.transport = QStringLiteral("pci");
    device.sampleRate = 44100;
    device.channels = 1;
    return device;
}

// Gives a fake server a default output "speakers" (48 kHz stereo) whose monitor is one of its
// inputs, after the given ones.
inline void addFakeSpeakers(FakeAudioSystem &system, QList<AudioDevice> inputs = {})
{
    AudioDevice speakers;
    speakers.uniqueID = QStringLiteral("speakers");
    speakers.name = QStringLiteral("Speakers");
    speakers.monitorSource = QStringLiteral("speakers.monitor");
    speakers.sampleRate = 48000;
    speakers.channels = 2;
    AudioDevice monitor;
    monitor.uniqueID = QStringLiteral("speakers.monitor");
    monitor.isMonitor = true;
    system.setOutputDevices({speakers});
    system.setDefaultOutput(QStringLiteral("speakers"));
    inputs.append(monitor);
    system.setInputDevices(inputs);
}

} // namespace murvane::test
