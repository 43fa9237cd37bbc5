// The plain microphone engine: one input device recorded through a sound-server stream, with
// a configuration bracket so that an input swap never shows a half-configured state.
#pragma once

#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class CaptureSession
{
public:
    using Output = std::function<void(const AudioSampleBuffer &)>;

    CaptureSession(AudioSystem &system, double sampleRate);
    ~CaptureSession();

    // A capture input for the device; throws when the device is not connected.
    static AudioDevice makeDeviceInput(AudioSystem &system, const AudioDevice &device);

    bool canAddInput(const AudioDevice &device) const;
    void addInput(const AudioDevice &device);
    void removeInput(const AudioDevice &device);
    QList<AudioDevice> inputs() const;

    bool hasOutput() const;
    void addOutput(Output output);
    void removeOutput();

    void beginConfiguration();
    // Applies an input change to a running session (its stream moves to the new input).
    tl::expected<void, AudioError> commitConfiguration();

    tl::expected<void, AudioError> startRunning();
    void stopRunning();
    bool isRunning() const;

private:
    tl::expected<void, AudioError> openStream();
    void deliver(const CapturedAudio &audio);

    AudioSystem &m_system;
    double m_sampleRate;
    QList<AudioDevice> m_inputs;
    QString m_streamDevice;
    std::atomic<bool> m_running{false}; // read from the owner's thread
    int m_configurationDepth = 0;
    std::unique_ptr<AudioInputStream> m_stream;
    mutable std::mutex m_outputMutex;
    Output m_output;
    std::optional<MediaTime> m_base; // presentation time of the stream's first frame
};

} // namespace murvane
