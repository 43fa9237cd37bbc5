// The echo-cancelling microphone engine: records the default input through the sound server's
// echo-cancel filter and delivers mono float buffers stamped on the uptime clock.
#pragma once

#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class VoiceProcessingMicInput
{
public:
    // Run state shared with the stream thread and the configuration-change handler.
    class RunGate
    {
    public:
        int generation() const;
        int advanceGeneration();
        bool running() const;
        void setRunning(bool running);
        // Reads running and clears it in one step.
        bool takeRunning();

    private:
        mutable std::mutex m_lock;
        int m_generation = 0;
        bool m_running = false;
    };

    // Presentation times that advance by the frames produced, keeping real holes of the input.
    struct FrameClock
    {
        double sampleRate = 0;
        std::optional<MediaTime> base;
        int64_t emittedFrames = 0;
        std::optional<double> nextInputStart;

        // frames produced, host time (uptime seconds, 0 unknown), input start and duration (seconds).
        MediaTime stamp(int64_t frames, double hostTime, std::optional<double> inputStart, double inputDuration);
    };

    enum class RestartVerdict { proceed, wait, giveUp };

    // An engine delivering at sampleRate; fails when that rate is impossible.
    [[nodiscard]] static tl::expected<std::shared_ptr<VoiceProcessingMicInput>, AudioError>
    create(double sampleRate, AudioSystem &system = AudioSystem::shared());
    explicit VoiceProcessingMicInput(double sampleRate, AudioSystem &system = AudioSystem::shared());
    ~VoiceProcessingMicInput();

    std::function<void(const AudioSampleBuffer &)> sampleBufferHandler;
    std::function<void()> onConfigurationChange;

    const RunGate &gate() const { return *m_gate; }
    std::optional<QString> inputDeviceUID() const;
    void removeConfigurationObserver();

    // Fails when no echo-cancelling input is loaded or its stream does not start.
    [[nodiscard]] tl::expected<void, AudioError> start();
    void stop();
    bool isRunningOnDefaultInput();

    static std::optional<QString> defaultInputDeviceName(const AudioSystem &system = AudioSystem::shared());
    static RestartVerdict restartVerdict(const std::optional<QString> &defaultInputName, int retries);

private:
    struct Pipeline;
    std::optional<AudioDevice> echoCancellingSource() const;
    void configurationChanged();
    bool engineIsRunning() const;

    double m_sampleRate;
    AudioSystem &m_system;
    std::shared_ptr<RunGate> m_gate = std::make_shared<RunGate>();
    std::unique_ptr<AudioInputStream> m_engine;
    std::shared_ptr<Pipeline> m_pipeline;
    std::optional<QString> m_inputDeviceUID;
    QMetaObject::Connection m_configurationObserver;
    // Reached from the sound server's thread; the destructor clears it (under its mutex) first.
    struct Observer
    {
        std::mutex mutex;
        VoiceProcessingMicInput *input = nullptr;
    };
    std::shared_ptr<Observer> m_observer = std::make_shared<Observer>();
};

} // namespace murvane
