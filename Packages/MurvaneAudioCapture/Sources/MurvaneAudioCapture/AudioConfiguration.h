// Capture configuration, the lock-free level meter, the output route and small shared helpers.
#pragma once

#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <QString>

#include <array>
#include <atomic>
#include <exception>
#include <optional>

namespace murvane {

struct AudioConfiguration
{
    int sampleRate = 44100;
    uint32_t bitRate = 128000;
};

// The rate every AAC file of the capture is written at: 48000 or 44100, whichever is nearer to the
// source rate (within 1 Hz counts as equal; a tie gives 48000).
int aacSampleRate(double sourceRate);

class AudioLevelMeter
{
public:
    enum class Source { microphone, system };

    // Linear RMS of a PCM buffer (32-bit float or 16-bit integer); nothing for other formats.
    static std::optional<float> level(const AudioSampleBuffer &buffer);

    // Measures the buffer (0 when muted or not measurable), stores it with the current uptime and
    // returns the stored level.
    float update(const AudioSampleBuffer &buffer, Source source, bool muted);
    void update(float level, double uptime, Source source);
    // (max of both, system, microphone) at the given uptime; readings older than 300 ms count as 0.
    std::array<float, 3> levels(double uptime) const;
    void reset();

    // Seconds on the capture's uptime clock (the shared monotonic clock).
    static double uptime();

private:
    static uint64_t pack(float level, double uptime);
    static float current(uint64_t packed, int64_t nowMilliseconds);

    std::atomic<uint64_t> m_microphone{0};
    std::atomic<uint64_t> m_system{0};
};

enum class AudioOutputRoute { builtInSpeakers, headphones, external, unknown };

QString analyticsValue(AudioOutputRoute route);

namespace AudioOutputRoutes {
// The route of the default output device of the sound server.
AudioOutputRoute current(const AudioSystem &system = AudioSystem::shared());
// Classification from the output device's bus ("bluetooth", "pci" = built in, ...), its active
// port's kind ("ispk" speaker, "hdpn" headphones, empty when unknown) and its name.
AudioOutputRoute classify(const QString &transportType, const QString &dataSource, const QString &deviceName);
} // namespace AudioOutputRoutes

// Whether an error, or any error of its chain, is a capture interruption.
bool isAVFoundationInterruption(const std::exception &error);

} // namespace murvane
