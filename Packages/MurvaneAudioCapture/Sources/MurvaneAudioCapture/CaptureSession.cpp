// The plain microphone engine over a sound-server input stream.
#include "CaptureSession.h"

#include <stdexcept>

namespace murvane {

CaptureSession::CaptureSession(AudioSystem &system, double sampleRate) : m_system(system), m_sampleRate(sampleRate) {}

CaptureSession::~CaptureSession()
{
    stopRunning();
}

AudioDevice CaptureSession::makeDeviceInput(AudioSystem &system, const AudioDevice &device)
{
    if (!system.isConnected()) {
        if (auto connected = system.connect(); !connected)
            throw std::runtime_error(connected.error().message.toStdString());
    }
    const std::optional<AudioDevice> current = system.inputDevice(device.uniqueID);
    if (!current)
        throw std::runtime_error("The audio device is not connected");
    return *current;
}

bool CaptureSession::canAddInput(const AudioDevice &device) const
{
    return m_inputs.isEmpty() && m_system.inputDevice(device.uniqueID).has_value();
}

void CaptureSession::addInput(const AudioDevice &device)
{
    m_inputs.append(device);
}

void CaptureSession::removeInput(const AudioDevice &device)
{
    for (qsizetype i = 0; i < m_inputs.size(); ++i) {
        if (m_inputs.at(i).uniqueID == device.uniqueID) {
            m_inputs.removeAt(i);
            return;
        }
    }
}

QList<AudioDevice> CaptureSession::inputs() const
{
    return m_inputs;
}

bool CaptureSession::hasOutput() const
{
    std::lock_guard lock(m_outputMutex);
    return bool(m_output);
}

void CaptureSession::addOutput(Output output)
{
    std::lock_guard lock(m_outputMutex);
    m_output = std::move(output);
}

void CaptureSession::removeOutput()
{
    std::lock_guard lock(m_outputMutex);
    m_output = nullptr;
}

void CaptureSession::beginConfiguration()
{
    ++m_configurationDepth;
}

tl::expected<void, AudioError> CaptureSession::commitConfiguration()
{
    if (m_configurationDepth > 0)
        --m_configurationDepth;
    if (m_configurationDepth > 0 || !m_running)
        return {};
    const QString wanted = m_inputs.isEmpty() ? QString() : m_inputs.first().uniqueID;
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
    if (m_inputs.isEmpty())
        return tl::make_unexpected(AudioError{0, QStringLiteral("startRunning"), QStringLiteral("The capture session has no audio input")});
    m_base.reset();
    m_stream = m_system.createInputStream();
    const QString device = m_inputs.first().uniqueID;
    auto started = m_stream->start(device, m_sampleRate, 1, [this](const CapturedAudio &audio) { deliver(audio); }, nullptr);
    if (!started) {
        m_stream.reset();
        return started;
    }
    m_streamDevice = device;
    return {};
}

void CaptureSession::deliver(const CapturedAudio &audio)
{
    Output output;
    {
        std::lock_guard lock(m_outputMutex);
        output = m_output;
    }
    if (!output)
        return;
    // Times lie on the uptime clock: the first frame's capture time plus the frames since.
    const auto timescale = int32_t(audio.sampleRate);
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
