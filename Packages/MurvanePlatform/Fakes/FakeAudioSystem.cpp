// The test double of the sound server.
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"

namespace murvane {

// Plays the sound server through one State block that the system and its streams hold together.
// Tests set devices, defaults and failures there; a stream's start() consults it, then keeps its
// handlers and format under a mutex of its own. deliver() and end() then call those handlers on
// the calling thread. Signals go out after the State mutex is released, because a directly
// connected slot may read the devices again and that mutex is not recursive.
bool FakeAudioSystem::isConnected() const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->connectError;
}

tl::expected<void, AudioError> FakeAudioSystem::connect()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->connectError)
        return tl::make_unexpected(*m_state->connectError);
    return {};
}

QList<AudioDevice> FakeAudioSystem::inputDevices() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->inputs;
}

QList<AudioDevice> FakeAudioSystem::outputDevices() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outputs;
}

QString FakeAudioSystem::defaultInputUID() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->defaultInput;
}

QString FakeAudioSystem::defaultOutputUID() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->defaultOutput;
}

std::unique_ptr<AudioInputStream> FakeAudioSystem::createInputStream()
{
    return std::make_unique<FakeAudioInputStream>(m_state);
}

void FakeAudioSystem::setConnectError(std::optional<AudioError> error)
{
    std::lock_guard lock(m_state->mutex);
    m_state->connectError = std::move(error);
}

void FakeAudioSystem::setInputDevices(QList<AudioDevice> devices)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->inputs = std::move(devices);
    }
    Q_EMIT devicesChanged();
}

void FakeAudioSystem::setOutputDevices(QList<AudioDevice> devices)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->outputs = std::move(devices);
    }
    Q_EMIT devicesChanged();
}

bool FakeAudioSystem::setDefaultInputDevice(const QString &uniqueID)
{
    // Takes no lock here, since setDefaultInput locks the mutex itself. Unlike this method,
    // setDefaultInput accepts an id that no device has, so tests can set such a default.
    if (uniqueID.isEmpty() || !inputDevice(uniqueID))
        return false;
    setDefaultInput(uniqueID);
    return true;
}

void FakeAudioSystem::setDefaultInput(const QString &uniqueID)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->defaultInput = uniqueID;
    }
    Q_EMIT defaultInputChanged();
}

void FakeAudioSystem::setDefaultOutput(const QString &uniqueID)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->defaultOutput = uniqueID;
    }
    Q_EMIT defaultOutputChanged();
}

void FakeAudioSystem::failStart(const QString &deviceUID, AudioError error)
{
    std::lock_guard lock(m_state->mutex);
    // Failures queue up and each is used once. With one for any device and then one for "mic", two
    // starts on "mic" get them in that order, and a third goes on to the device check.
    m_state->startFailures.append({deviceUID, std::move(error)});
}

QList<FakeAudioInputStream *> FakeAudioSystem::runningStreams() const
{
    QList<FakeAudioInputStream *> streams;
    {
        std::lock_guard lock(m_state->mutex);
        // Copies the list so that isRunning() takes each stream's own mutex without the State
        // mutex held. The pointers don't own the streams.
        streams = m_state->streams;
    }
    QList<FakeAudioInputStream *> running;
    for (FakeAudioInputStream *stream : streams) {
        if (stream->isRunning())
            running.append(stream);
    }
    return running;
}

FakeAudioInputStream *FakeAudioSystem::runningStream(const QString &deviceUID) const
{
    for (FakeAudioInputStream *stream : runningStreams()) {
        if (stream->deviceUID() == deviceUID)
            return stream;
    }
    return nullptr;
}

FakeAudioInputStream::~FakeAudioInputStream()
{
    // The list holds raw pointers, so a stream must take itself out before it is gone.
    std::lock_guard lock(m_system->mutex);
    m_system->streams.removeAll(this);
}

tl::expected<void, AudioError> FakeAudioInputStream::start(const QString &deviceUID, double sampleRate, int channels,
                                                           BufferHandler onBuffer, EndHandler onEnd)
{
    QString device = deviceUID;
    {
        std::lock_guard lock(m_system->mutex);
        // Checked first, so a start refused for lack of a connection leaves the queued failures
        // for later.
        if (m_system->connectError)
            return tl::make_unexpected(*m_system->connectError);
        // The default is resolved before failures are matched: with default "mic", a start on an
        // empty id uses up a failure queued for "mic".
        if (device.isEmpty())
            device = m_system->defaultInput;
        for (qsizetype i = 0; i < m_system->startFailures.size(); ++i) {
            const auto &failure = m_system->startFailures.at(i);
            if (failure.first.isEmpty() || failure.first == device) {
                const AudioError error = failure.second;
                m_system->startFailures.removeAt(i);
                return tl::make_unexpected(error);
            }
        }
        bool known = false;
        for (const AudioDevice &input : std::as_const(m_system->inputs))
            known = known || input.uniqueID == device;
        if (!known)
            return tl::make_unexpected(
                    AudioError{5, QStringLiteral("pa_stream_connect_record"), QStringLiteral("No such entity")});
        // A stream stays listed after stop(), so starting it again must not add it twice; it keeps
        // its old place in the order.
        if (!m_system->streams.contains(this))
            m_system->streams.append(this);
    }
    std::lock_guard lock(m_mutex);
    m_running = true;
    m_device = device;
    m_sampleRate = sampleRate;
    m_channels = channels;
    // Each start counts its sample time from zero again.
    m_sampleTime = 0;
    m_onBuffer = std::move(onBuffer);
    m_onEnd = std::move(onEnd);
    return {};
}

void FakeAudioInputStream::stop()
{
    // Waits for a deliver() in progress, so once stop() returns, no buffer handler is running or
    // will run until the next start.
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_onBuffer = nullptr;
    m_onEnd = nullptr;
}

bool FakeAudioInputStream::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

QString FakeAudioInputStream::deviceUID() const
{
    std::lock_guard lock(m_mutex);
    return m_running ? m_device : QString();
}

void FakeAudioInputStream::deliver(const float *samples, int64_t frames, double hostTime)
{
    std::lock_guard lock(m_mutex);
    if (!m_running || !m_onBuffer)
        return;
    CapturedAudio audio{samples, frames, m_channels, m_sampleRate, m_sampleTime, hostTime};
    // Moves on by frames, not by single samples: two deliveries of 480 frames are stamped 0 and
    // 480, whatever the channel count.
    m_sampleTime += frames;
    // Called with the stream's mutex held, so the handler must not call back into this stream.
    m_onBuffer(audio);
}

void FakeAudioInputStream::end(EndReason reason)
{
    EndHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        // Copied out so that the handler runs unlocked and may call stop() or start(). The stream
        // still counts as running until stop() is called.
        handler = m_onEnd;
    }
    if (handler)
        handler(reason);
}

} // namespace murvane
