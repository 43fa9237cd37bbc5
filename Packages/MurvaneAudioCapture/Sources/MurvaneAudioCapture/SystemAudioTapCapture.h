// Capture of the computer's own audio output: what the default output device plays, recorded from
// its monitor, mixed to mono by the sound server and delivered as sample buffers on a queue.
#pragma once

#include "MurvaneExtensions/SerialQueue.h"

#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class SystemAudioTapCapture
{
public:
    using Handler = std::function<void(const AudioSampleBuffer &)>;

    SystemAudioTapCapture(double sampleRate, uint32_t channelCount, SerialQueue *handlerQueue,
                          AudioSystem &system = AudioSystem::shared());
    ~SystemAudioTapCapture();

    double sampleRate() const { return m_sampleRate; }
    uint32_t channelCount() const { return m_channelCount; }
    // The delivered format (the output device's rate, the requested channel count); read at start.
    AudioFormat asbd() const;

    void setSampleBufferHandler(Handler handler);
    [[nodiscard]] tl::expected<void, AudioError> start();
    // Safe in any state and more than once. Returns after the handler has run for every buffer
    // the stream delivered.
    void stop();

private:
    void deliver(const CapturedAudio &audio);

    double m_sampleRate;
    uint32_t m_channelCount;
    SerialQueue *m_handlerQueue;
    AudioSystem &m_system;
    std::unique_ptr<AudioInputStream> m_stream;
    mutable std::mutex m_mutex;
    AudioFormat m_asbd;
    Handler m_handler;
    int64_t m_runningSampleTime = 0;
};

// Whether the computer's own audio may be recorded. On this platform the probe asks the sound
// server for the default output's monitor: nothing is ever denied by the user.
class AudioTapPermissionManager
{
public:
    struct PermissionState
    {
        bool granted = false;
        int32_t osStatus = 0; // the failing status when denied
        static PermissionState grantedState() { return {true, 0}; }
        static PermissionState denied(int32_t status) { return {false, status}; }
        bool operator==(const PermissionState &other) const
        {
            return granted == other.granted && (granted || osStatus == other.osStatus);
        }
    };

    static AudioTapPermissionManager &shared();

    // The probes run off the calling thread; the callbacks run on a worker thread.
    void currentState(std::function<void(PermissionState)> completion);
    void isGranted(std::function<void(bool)> completion);
    void nudgeForSystemAlert(std::function<void(PermissionState)> completion);
    // currentState(); when not granted, waits 150 ms and answers nudgeForSystemAlert().
    void requestPermission(std::function<void(PermissionState)> completion);

    // One probe, synchronously (the tap name only labels the probe's stream).
    static PermissionState probe(const QString &tapName, AudioSystem &system);
};

} // namespace murvane
