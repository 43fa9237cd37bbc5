// A sound server for tests.
#pragma once

#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <memory>
#include <mutex>

namespace murvane {

class FakeAudioInputStream;

// A sound server for tests: devices and defaults are set by the test, streams deliver what the
// test pushes, on the test's thread.
class FakeAudioSystem final : public AudioSystem
{
    Q_OBJECT
public:
    using AudioSystem::AudioSystem;

    [[nodiscard]] tl::expected<void, AudioError> connect() override;
    bool isConnected() const override;
    QList<AudioDevice> inputDevices() const override;
    QList<AudioDevice> outputDevices() const override;
    QString defaultInputUID() const override;
    QString defaultOutputUID() const override;
    std::unique_ptr<AudioInputStream> createInputStream() override;
    // Makes a known input device the default one; false for any other id.
    bool setDefaultInputDevice(const QString &uniqueID) override;

    void setConnectError(std::optional<AudioError> error);
    void setInputDevices(QList<AudioDevice> devices);
    void setOutputDevices(QList<AudioDevice> devices);
    void setDefaultInput(const QString &uniqueID);
    void setDefaultOutput(const QString &uniqueID);
    // The next stream start on this device (empty: any) fails with the error.
    void failStart(const QString &deviceUID, AudioError error);

    // Streams started so far that still run, oldest first.
    QList<FakeAudioInputStream *> runningStreams() const;
    FakeAudioInputStream *runningStream(const QString &deviceUID) const;

    // Shared with the streams, so that a stream may outlive the system object.
    struct State
    {
        std::mutex mutex;
        std::optional<AudioError> connectError;
        QList<AudioDevice> inputs;
        QList<AudioDevice> outputs;
        QString defaultInput;
        QString defaultOutput;
        QList<QPair<QString, AudioError>> startFailures;
        QList<FakeAudioInputStream *> streams;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class FakeAudioInputStream final : public AudioInputStream
{
public:
    explicit FakeAudioInputStream(std::shared_ptr<FakeAudioSystem::State> system)
        : m_system(std::move(system))
    {
    }
    ~FakeAudioInputStream() override;

    [[nodiscard]] tl::expected<void, AudioError> start(const QString &deviceUID, double sampleRate, int channels,
                                                       BufferHandler onBuffer, EndHandler onEnd) override;
    void stop() override;
    bool isRunning() const override;
    // The device the stream records now (empty when not running).
    QString deviceUID() const;

    double sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    // Delivers interleaved frames as if the server captured them at hostTime.
    void deliver(const float *samples, int64_t frames, double hostTime);
    // Ends the stream as the server would.
    void end(EndReason reason);

private:
    std::shared_ptr<FakeAudioSystem::State> m_system;
    mutable std::mutex m_mutex;
    bool m_running = false;
    QString m_device;
    double m_sampleRate = 0;
    int m_channels = 0;
    int64_t m_sampleTime = 0;
    BufferHandler m_onBuffer;
    EndHandler m_onEnd;
};

} // namespace murvane
