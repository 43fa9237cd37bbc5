// System-audio capture from the default output's monitor, and the permission probe.
#include "MurvaneAudioCapture/SystemAudioTapCapture.h"

#include <QThread>

#include <thread>

namespace murvane {

// Records what the default output plays by opening an input stream on its monitor, and can probe
// whether that would work. Blocks arrive in deliver() on the audio thread, become sample buffers
// there and reach the handler on the caller's queue. The mutex guards the handler and the format,
// which both sides use. The handler has to be set before start() if no early block is to be lost,
// and again after stop(), which drops it. The sample rate given here is only reported back;
// recording uses the output device's rate.
SystemAudioTapCapture::SystemAudioTapCapture(double sampleRate, uint32_t channelCount, SerialQueue *handlerQueue,
                                             AudioSystem &system)
    : m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_handlerQueue(handlerQueue)
    , m_system(system)
{
}

SystemAudioTapCapture::~SystemAudioTapCapture()
{
    // Besides ending the stream, this waits for the handler queue, so no delivery is still pending
    // when the object goes.
    stop();
}

AudioFormat SystemAudioTapCapture::asbd() const
{
    std::lock_guard lock(m_mutex);
    return m_asbd;
}

void SystemAudioTapCapture::setSampleBufferHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

tl::expected<void, AudioError> SystemAudioTapCapture::start()
{
    if (!m_system.isConnected()) {
        if (auto connected = m_system.connect(); !connected)
            return tl::make_unexpected(connected.error());
    }
    const std::optional<AudioDevice> output = m_system.defaultOutputDevice();
    // The monitor's name and a positive rate are both needed to open the stream, so an output
    // lacking either counts as no output.
    if (!output || output->monitorSource.isEmpty() || output->sampleRate <= 0)
        return tl::make_unexpected(AudioError{0, QStringLiteral("default output monitor"),
                                              QStringLiteral("No default output device to record from")});
    {
        std::lock_guard lock(m_mutex);
        // Has to be set before the stream starts: deliver() drops blocks as long as the format has
        // no positive rate.
        m_asbd = {output->sampleRate, int(m_channelCount), SampleFormat::Float32};
        m_runningSampleTime = 0;
    }
    m_stream = m_system.createInputStream();
    auto started = m_stream->start(output->monitorSource, output->sampleRate, int(m_channelCount),
                                   [this](const CapturedAudio &audio) { deliver(audio); }, nullptr);
    if (!started) {
        // Also removes the handler, so a caller that tries again after this failure has to set it
        // anew. The earlier error returns leave it in place.
        stop();
        return tl::make_unexpected(started.error());
    }
    return {};
}

void SystemAudioTapCapture::deliver(const CapturedAudio &audio)
{
    // On the audio thread: make one buffer and hand it on.
    Handler handler;
    AudioSampleBuffer buffer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handler || m_asbd.sampleRate <= 0)
            return;
        // The queued job carries its own copy, so buffers already handed on still reach the
        // handler after stop() has cleared m_handler.
        handler = m_handler;
        // Presentation times count frames of the device's own clock.
        const int64_t start = audio.inputSampleTime;
        m_runningSampleTime = start + audio.frames;
        // A block at sample time 96000 with a rate of 48000 is stamped 2 s. These times follow the
        // stream's frame count, not the uptime clock.
        buffer = AudioSampleBuffer::fromFloats(audio.samples, audio.frames, audio.channels, audio.sampleRate,
                                               MediaTime(start, int32_t(audio.sampleRate)));
    }
    // Queued after the lock is released, so the handler runs off the audio thread and may itself
    // call asbd() or setSampleBufferHandler().
    m_handlerQueue->async([handler = std::move(handler), buffer = std::move(buffer)] { handler(buffer); });
}

void SystemAudioTapCapture::stop()
{
    // Noted before the stream is reset, because the wait at the end depends on it; a repeated
    // stop() finds no stream and does not wait.
    const bool wasRunning = bool(m_stream);
    if (m_stream) {
        // The stream stops before the handler is cleared. In the opposite order deliver() would
        // find no handler and drop the last blocks.
        m_stream->stop();
        m_stream.reset();
    }
    {
        std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }
    // Buffers delivered before the stream stopped may still wait on the handler queue: let them
    // through, so that whoever closes the files after stop() finds every one of them handed on.
    if (wasRunning && m_handlerQueue)
        m_handlerQueue->sync([] {});
}

AudioTapPermissionManager &AudioTapPermissionManager::shared()
{
    static AudioTapPermissionManager manager;
    return manager;
}

// The name is not read, so the preflight and the nudge carry out the same check.
AudioTapPermissionManager::PermissionState AudioTapPermissionManager::probe(const QString &, AudioSystem &system)
{
    if (!system.isConnected()) {
        // A status of 0 would look like success inside a denied state, so it is replaced by -1; an
        // error with status 5 keeps its 5.
        if (auto connected = system.connect(); !connected)
            return PermissionState::denied(connected.error().status ? connected.error().status : -1);
    }
    const std::optional<AudioDevice> output = system.defaultOutputDevice();
    if (!output || output->monitorSource.isEmpty())
        return PermissionState::denied(-1);
    // Open the monitor briefly, as a tap would; nothing outlives the probe.
    auto stream = system.createInputStream();
    // Unlike start(), a missing rate is no reason to refuse here: the probe only needs the stream
    // to open and discards its audio.
    auto started = stream->start(output->monitorSource, output->sampleRate > 0 ? output->sampleRate : 44100, 1,
                                 [](const CapturedAudio &) {}, nullptr);
    // Stopped before the result is looked at, so both outcomes end the stream the same way.
    stream->stop();
    if (!started)
        return PermissionState::denied(started.error().status ? started.error().status : -1);
    return PermissionState::grantedState();
}

void AudioTapPermissionManager::currentState(std::function<void(PermissionState)> completion)
{
    // The job captures the audio system and the completion but not this, so it does not depend on
    // the manager.
    AudioSystem *audio = &AudioSystem::shared();
    SerialQueue::global([audio, completion = std::move(completion)] {
        completion(probe(QStringLiteral("MurvaneSystemAudioTapPreflight"), *audio));
    });
}

void AudioTapPermissionManager::isGranted(std::function<void(bool)> completion)
{
    currentState([completion = std::move(completion)](PermissionState state) { completion(state.granted); });
}

void AudioTapPermissionManager::nudgeForSystemAlert(std::function<void(PermissionState)> completion)
{
    AudioSystem *audio = &AudioSystem::shared();
    SerialQueue::global([audio, completion = std::move(completion)] {
        completion(probe(QStringLiteral("MurvaneSystemAudioTapNudge"), *audio));
    });
}

void AudioTapPermissionManager::requestPermission(std::function<void(PermissionState)> completion)
{
    AudioSystem *audio = &AudioSystem::shared();
    SerialQueue::global([audio, completion = std::move(completion)] {
        const PermissionState state = probe(QStringLiteral("MurvaneSystemAudioTapPreflight"), *audio);
        if (state.granted) {
            completion(state);
            return;
        }
        // Blocks just the worker thread. The second probe's answer is final whether granted or
        // denied, and the completion runs once on either path.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        completion(probe(QStringLiteral("MurvaneSystemAudioTapNudge"), *audio));
    });
}

} // namespace murvane
