// The plain microphone engine over a sound-server input stream.
#include "MurvaneAudioCapture/CaptureSession.h"

#include "MurvaneAudioCapture/CaptureDevice.h"

namespace murvane {

namespace {
// Records one input device at a time and hands its audio on as timed sample buffers.
// startRunning() and a setInput() on a running session both open the stream through openStream(),
// whose callback passes each block to deliver() and from there to the output. The output is
// guarded by a mutex because deliver() runs in the stream's callback.
const QString kAudioDeviceUnavailable = QStringLiteral("AudioDeviceUnavailable");
} // namespace

CaptureSession::CaptureSession(AudioSystem &system, double sampleRate) : m_system(system), m_sampleRate(sampleRate) {}

CaptureSession::~CaptureSession()
{
    // The stream's callback captures this, and m_outputMutex and m_output are destroyed before
    // m_stream, so the stream has to be stopped here first.
    stopRunning();
}

AudioDevice CaptureSession::makeDeviceInput(AudioSystem &system, const AudioDevice &device)
{
    // A device that cannot be opened is the platform's exception of its capture framework.
    if (!system.isConnected()) {
        if (auto connected = system.connect(); !connected)
            throw exceptionError(kAudioDeviceUnavailable, connected.error().message.toUtf8().constData());
    }
    // Looks the device up again by its ID, so the caller gets the system's present entry rather
    // than the possibly outdated one it passed in.
    const std::optional<AudioDevice> current = system.inputDevice(device.uniqueID);
    if (!current)
        throw exceptionError(kAudioDeviceUnavailable, "The audio device is not connected");
    return *current;
}

bool CaptureSession::canUseInput(const AudioDevice &device) const
{
    return m_system.inputDevice(device.uniqueID).has_value();
}

bool CaptureSession::isRecordingFrom(const AudioDevice &device) const
{
    return m_running && m_stream && !device.uniqueID.isEmpty() && m_streamDevice == device.uniqueID
           && m_stream->isRunning();
}

void CaptureSession::setOutput(Output output)
{
    std::lock_guard lock(m_outputMutex);
    m_output = std::move(output);
}

tl::expected<void, AudioError> CaptureSession::setInput(std::optional<AudioDevice> device)
{
    m_input = std::move(device);
    if (!m_running)
        return {};
    const QString wanted = m_input ? m_input->uniqueID : QString();
    // The same device is left alone only while its stream is alive; a stream that has died is
    // replaced even though the ID matches.
    if (wanted == m_streamDevice && m_stream && m_stream->isRunning())
        return {};
    // The session keeps running: without an input it is silent until the next input arrives.
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_streamDevice.clear();
    if (wanted.isEmpty())
        return {};
    return openStream();
}

tl::expected<void, AudioError> CaptureSession::openStream()
{
    if (!m_input)
        return tl::make_unexpected(AudioError{0, QStringLiteral("startRunning"), QStringLiteral("The capture session has no audio input")});
    // Each stream gets its own time base; one kept from the previous stream would place the new
    // stream's frame counts on the wrong start time.
    m_base.reset();
    m_stream = m_system.createInputStream();
    const QString device = m_input->uniqueID;
    auto started = m_stream->start(device, m_sampleRate, 1, [this](const CapturedAudio &audio) { deliver(audio); }, nullptr);
    if (!started) {
        m_stream.reset();
        return started;
    }
    // Set only after a successful start. After a failure it stays empty, so a running session
    // tries again when setInput() gets the same device.
    m_streamDevice = device;
    return {};
}

void CaptureSession::deliver(const CapturedAudio &audio)
{
    Output output;
    {
        std::lock_guard lock(m_outputMutex);
        // The copy lets the output run without the lock held, so it may call setOutput() itself. A
        // block already under way can still reach the output that was just replaced.
        output = m_output;
    }
    if (!output)
        return;
    // Times lie on the uptime clock: the first frame's capture time plus the frames since.
    const auto timescale = int32_t(audio.sampleRate);
    // At 48000 Hz, a first block captured at 10.0 s with sample time 4800 gives a base of 9.9 s; a
    // block at sample time 9600 is then stamped 10.1 s.
    if (!m_base)
        m_base = MediaTime::fromSeconds(audio.hostTime, timescale) - MediaTime(audio.inputSampleTime, timescale);
    output(AudioSampleBuffer::fromFloats(audio.samples, audio.frames, audio.channels, audio.sampleRate,
                                         *m_base + MediaTime(audio.inputSampleTime, timescale)));
}

tl::expected<void, AudioError> CaptureSession::startRunning()
{
    if (m_running)
        return {};
    if (auto opened = openStream(); !opened)
        return opened;
    m_running = true;
    return {};
}

void CaptureSession::stopRunning()
{
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_streamDevice.clear();
    m_running = false;
}

bool CaptureSession::isRunning() const
{
    return m_running;
}

} // namespace murvane
