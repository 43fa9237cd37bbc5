// The echo-cancelling microphone engine and its frame clock.
#include "MurvaneAudioCapture/VoiceProcessingMicInput.h"

#include "MurvaneAudioCapture/AudioConfiguration.h"

#include <cmath>

namespace murvane {

// Opens a recording stream on an echo-cancelling source and hands its buffers on with times
// counted in frames. start() chooses the source and gives the stream a handler that stamps each
// buffer through FrameClock, then calls sampleBufferHandler. The mutex-guarded gate ties the
// threads together: a buffer passes only while its run's generation is current, and the running
// flag is taken by whoever reports the end of a run. A changed default input and an ended stream
// both arrive at configurationChanged().
int VoiceProcessingMicInput::RunGate::generation() const
{
    std::lock_guard lock(m_lock);
    return m_generation;
}

int VoiceProcessingMicInput::RunGate::advanceGeneration()
{
    std::lock_guard lock(m_lock);
    // Returns the new number, which start() stores in its buffer handler; the next start() or
    // stop() advances it again and so shuts out buffers of the earlier run.
    return ++m_generation;
}

bool VoiceProcessingMicInput::RunGate::running() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

void VoiceProcessingMicInput::RunGate::setRunning(bool running)
{
    std::lock_guard lock(m_lock);
    m_running = running;
}

bool VoiceProcessingMicInput::RunGate::takeRunning()
{
    // Reading and clearing share one lock, so when a stream end and a device change arrive
    // together, just one caller gets true and reports it.
    std::lock_guard lock(m_lock);
    const bool was = m_running;
    m_running = false;
    return was;
}

MediaTime VoiceProcessingMicInput::FrameClock::stamp(int64_t frames, double hostTime, std::optional<double> inputStart,
                                                     double inputDuration)
{
    if (inputStart && nextInputStart) {
        // At 44100 Hz a gap of 0.2 s adds 8820 frames to the count. Overlaps, jitter below 25 ms
        // and jumps above 1 s add nothing, and time runs on by frames alone.
        const double gap = *inputStart - *nextInputStart;
        if (gap >= 0.025 && gap <= 1.0)
            emittedFrames += std::llround(gap * sampleRate);
    }
    // The expectation follows the real input start, so a gap that was ignored is not measured
    // again with the next buffer.
    if (inputStart)
        nextInputStart = *inputStart + inputDuration;
    else
        nextInputStart.reset();
    const auto timescale = int32_t(sampleRate);
    // The host time counts for the first buffer only; later ones are placed by frame count, which
    // keeps host-time jitter out of the stamps.
    if (!base) {
        const double seconds = hostTime != 0 ? hostTime : AudioLevelMeter::uptime();
        base = MediaTime::fromSeconds(seconds, timescale);
        emittedFrames = 0;
    }
    // Taken before this buffer's frames are added, because the stamp is the time of its first
    // frame.
    const MediaTime pts = *base + MediaTime(emittedFrames, timescale);
    emittedFrames += frames;
    return pts;
}

// One run: the frame clock of the buffers it produces.
struct VoiceProcessingMicInput::Pipeline
{
    // Each start() makes a new one, so a restarted run takes a new base and a late buffer of the
    // old run cannot move it.
    FrameClock clock;
};

VoiceProcessingMicInput::VoiceProcessingMicInput(double sampleRate, AudioSystem &system)
    : m_sampleRate(sampleRate)
    , m_system(system)
{
    m_observer->input = this;
}

tl::expected<std::shared_ptr<VoiceProcessingMicInput>, AudioError> VoiceProcessingMicInput::create(double sampleRate,
                                                                                                   AudioSystem &system)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; 8000
    // and 192000 themselves pass.
    if (!(sampleRate >= 8000 && sampleRate <= 192000))
        return tl::make_unexpected(
                AudioError{0, QStringLiteral("converter"), QStringLiteral("Unsupported sample rate")});
    return std::make_shared<VoiceProcessingMicInput>(sampleRate, system);
}

VoiceProcessingMicInput::~VoiceProcessingMicInput()
{
    {
        // Waits for a device-change callback in progress, and later ones find null. The block ends
        // before stop() so that the mutex is not held while the stream winds down.
        std::lock_guard lock(m_observer->mutex);
        m_observer->input = nullptr;
    }
    stop();
    removeConfigurationObserver();
}

std::optional<QString> VoiceProcessingMicInput::inputDeviceUID() const
{
    return m_inputDeviceUID;
}

void VoiceProcessingMicInput::removeConfigurationObserver()
{
    if (m_configurationObserver)
        QObject::disconnect(m_configurationObserver);
    m_configurationObserver = {};
}

// Prefers the default input if it cancels echo itself, else takes the first filter whose master is
// that input: with "mic" as default, a filter over "mic" is chosen, while one over "usb" is not.
std::optional<AudioDevice> VoiceProcessingMicInput::echoCancellingSource() const
{
    const std::optional<AudioDevice> current = m_system.defaultInputDevice();
    if (!current)
        return std::nullopt;
    if (current->isEchoCancelling())
        return current;
    for (const AudioDevice &device : m_system.inputDevices()) {
        if (device.isEchoCancelling() && device.masterDevice == current->uniqueID)
            return device;
    }
    return std::nullopt;
}

bool VoiceProcessingMicInput::engineIsRunning() const
{
    return m_engine && m_engine->isRunning();
}

tl::expected<void, AudioError> VoiceProcessingMicInput::start()
{
    // Voice processing is the sound server's echo-cancel filter over the default input.
    if (!m_system.isConnected()) {
        if (auto connected = m_system.connect(); !connected)
            return tl::make_unexpected(connected.error());
    }
    const std::optional<AudioDevice> source = echoCancellingSource();
    if (!source)
        return tl::make_unexpected(
                AudioError{0, QStringLiteral("voice processing"),
                           QStringLiteral("No echo-cancelling input is loaded for the default input")});
    if (source->sampleRate <= 0 || source->channels <= 0)
        return tl::make_unexpected(
                AudioError{0, QStringLiteral("input format"), QStringLiteral("The input has no format")});

    auto pipeline = std::make_shared<Pipeline>();
    pipeline->clock.sampleRate = m_sampleRate;
    // The failures above leave an earlier run untouched. The generation moves before the old
    // stream stops, so buffers arriving during that stop are already dropped.
    const int generation = m_gate->advanceGeneration();
    if (m_engine)
        m_engine->stop();
    m_engine = m_system.createInputStream();

    // Connected once and kept across restarts. The direct connection runs the handler on the
    // emitting thread, hence the observer's mutex.
    if (!m_configurationObserver) {
        m_configurationObserver = QObject::connect(&m_system, &AudioSystem::defaultInputChanged, &m_system,
                                                   [observer = m_observer] {
                                                       std::lock_guard lock(observer->mutex);
                                                       if (observer->input)
                                                           observer->input->configurationChanged();
                                                   },
                                                   Qt::DirectConnection);
    }

    // The stream's handlers stop before this object goes (stop() waits for them).
    std::weak_ptr<RunGate> gate = m_gate;
    auto onBuffer = [this, gate, pipeline, generation](const CapturedAudio &audio) {
        const double seconds = double(audio.frames) / audio.sampleRate;
        const MediaTime pts = pipeline->clock.stamp(audio.frames, audio.hostTime,
                                                    double(audio.inputSampleTime) / audio.sampleRate, seconds);
        AudioSampleBuffer buffer = AudioSampleBuffer::fromFloats(audio.samples, audio.frames, 1, audio.sampleRate, pts);
        buffer.duration = MediaTime(audio.frames, int32_t(audio.sampleRate));
        auto currentGate = gate.lock();
        // The generation is compared for each buffer, and an unset handler is skipped because
        // calling an empty std::function throws.
        if (currentGate && currentGate->generation() == generation && sampleBufferHandler)
            sampleBufferHandler(buffer);
    };
    auto onEnd = [this](AudioInputStream::EndReason) { configurationChanged(); };
    // An echo-cancel source that is the default input is followed as the default; one that filters
    // the default input is recorded by name.
    const QString device = source->uniqueID == m_system.defaultInputUID() ? QString() : source->uniqueID;
    auto started = m_engine->start(device, m_sampleRate, 1, onBuffer, onEnd);
    if (!started) {
        m_engine.reset();
        m_gate->advanceGeneration();
        return tl::make_unexpected(started.error());
    }
    m_pipeline = pipeline;
    m_gate->setRunning(true);
    bool endedAtOnce = false;
    // A stream that ended before the flag was set found nothing to take and reported nothing. This
    // check catches that end, and takeRunning() keeps it from being reported twice.
    if (!engineIsRunning())
        endedAtOnce = m_gate->takeRunning();
    const std::optional<AudioDevice> defaultInput = m_system.defaultInputDevice();
    // Holds the default input, not the filter in front of it, since isRunningOnDefaultInput()
    // compares it with the default of that moment.
    m_inputDeviceUID = defaultInput ? std::optional(defaultInput->uniqueID) : std::nullopt;
    if (endedAtOnce && onConfigurationChange)
        onConfigurationChange();
    return {};
}

void VoiceProcessingMicInput::stop()
{
    // Advanced even when nothing runs, so that a late buffer is refused in any case.
    m_gate->advanceGeneration();
    if (!m_gate->running() && !engineIsRunning())
        return;
    if (m_engine)
        m_engine->stop();
    m_gate->setRunning(false);
}

void VoiceProcessingMicInput::configurationChanged()
{
    if (m_gate->takeRunning() && onConfigurationChange)
        onConfigurationChange();
}

bool VoiceProcessingMicInput::isRunningOnDefaultInput()
{
    const std::optional<AudioDevice> input = m_system.defaultInputDevice();
    if (!input || input->uniqueID.isEmpty())
        return false;
    if (!m_inputDeviceUID || *m_inputDeviceUID != input->uniqueID)
        return false;
    // Set before the engine is looked at, so an end from here on is seen by
    // configurationChanged().
    m_gate->setRunning(true);
    if (engineIsRunning())
        return true;
    // Taking the flag here means nobody else reported the end, so the answer is false. If it was
    // already cleared, the answer is true and the engine's end is left to whoever cleared it.
    return !m_gate->takeRunning();
}

std::optional<QString> VoiceProcessingMicInput::defaultInputDeviceName(const AudioSystem &system)
{
    const std::optional<AudioDevice> input = system.defaultInputDevice();
    if (!input || input->name.isEmpty())
        return std::nullopt;
    return input->name;
}

VoiceProcessingMicInput::RestartVerdict VoiceProcessingMicInput::restartVerdict(const std::optional<QString> &name,
                                                                                int retries)
{
    if (!name)
        return RestartVerdict::proceed;
    // The caller keeps the count: retries 0 to 5 wait, 6 and above give up.
    if (*name == QLatin1String("MurvaneAggregateDevice"))
        return retries < 6 ? RestartVerdict::wait : RestartVerdict::giveUp;
    return RestartVerdict::proceed;
}

} // namespace murvane
