// The plain microphone engine: one input device recorded through a sound-server stream; a new input
// moves a running stream at once.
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

    // A capture input for the device; throws an "ai.murvane.exception" PlatformError when the device
    // is not connected.
    static AudioDevice makeDeviceInput(AudioSystem &system, const AudioDevice &device);

    // Whether the device is connected, so that the session can record from it.
    bool canUseInput(const AudioDevice &device) const;
    // The device to record from; nothing leaves the session silent until the next input. A running
    // session moves its stream to the new input at once and returns the failure to start it.
    [[nodiscard]] tl::expected<void, AudioError> setInput(std::optional<AudioDevice> device);
    std::optional<AudioDevice> input() const { return m_input; }
    // Whether the running session records this device now: its stream is open on it and alive.
    bool isRecordingFrom(const AudioDevice &device) const;

    void setOutput(Output output);

    [[nodiscard]] tl::expected<void, AudioError> startRunning();
    void stopRunning();
    bool isRunning() const;

private:
    [[nodiscard]] tl::expected<void, AudioError> openStream();
    void deliver(const CapturedAudio &audio);

    AudioSystem &m_system;
    double m_sampleRate;
    std::optional<AudioDevice> m_input;
    QString m_streamDevice;
    std::atomic<bool> m_running{false}; // read from the owner's thread
    std::unique_ptr<AudioInputStream> m_stream;
    mutable std::mutex m_outputMutex;
    Output m_output;
    std::optional<MediaTime> m_base; // presentation time of the stream's first frame
};

} // namespace murvane
