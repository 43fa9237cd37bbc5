// Microphone activity sampled from the sound server's record streams.
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"

#include "MurvanePlatform/AudioDevices/MicrophoneUsage.h"

namespace murvane {

// Samples whether any input is being recorded: a repeating timer forwards its events to a serial
// queue, where the sound server is asked and the receiver called. Each start or stop raises a
// generation number, and periodic work that carries an older number does nothing. One-off samples
// run on a second queue, so they don't wait behind the periodic ones.
MicrophoneActivityMonitor::MicrophoneActivityMonitor(double pollInterval, MicrophoneUsage *usage)
    : m_pollInterval(pollInterval)
    , m_usage(usage)
{
}

MicrophoneActivityMonitor::~MicrophoneActivityMonitor()
{
    if (m_timer)
        Scheduler::shared().cancel(m_timer);
    // Sampling blocks still queued see the new number and do nothing when the queues finish, which
    // happens after this body.
    ++m_generation;
}

MicrophoneActivityMonitor &MicrophoneActivityMonitor::shared()
{
    static MicrophoneActivityMonitor monitor;
    return monitor;
}

MicrophoneUsage &MicrophoneActivityMonitor::usage() const
{
    return m_usage ? *m_usage : MicrophoneUsage::shared();
}

void MicrophoneActivityMonitor::start(SampleHandler onSample)
{
    const quint64 generation = ++m_generation;
    // The handler is set on the queue and not here, because the sampling blocks read it there.
    m_queue.async([this, generation, onSample = std::move(onSample)] {
        if (m_generation.load() == generation)
            m_onSample = onSample;
    });
    if (m_timer)
        Scheduler::shared().cancel(m_timer);
    m_timer = Scheduler::shared().scheduleRepeating(m_pollInterval, [this, generation] {
        if (m_generation.load() != generation)
            return;
        m_queue.async([this, generation] {
            // Checked before the server is asked, so a stale event costs no query.
            if (m_generation.load() != generation || !m_onSample)
                return;
            const bool running = isAnyInputDeviceRunning();
            // A stop while the server answered drops the sample.
            if (m_generation.load() == generation && m_onSample)
                m_onSample(running);
        });
    });
}

void MicrophoneActivityMonitor::stop()
{
    ++m_generation;
    if (m_timer) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
    }
    m_queue.async([this] { m_onSample = nullptr; });
}

void MicrophoneActivityMonitor::sampleNow(SampleHandler completion)
{
    m_halQueue.async([this, completion = std::move(completion)] { completion(isAnyInputDeviceRunning()); });
}

bool MicrophoneActivityMonitor::isAnyInputDeviceRunning() const
{
    return usage().isAnyInputRunning();
}

std::optional<QSet<qint32>> MicrophoneActivityMonitor::inputCapturingProcessIDs() const
{
    return usage().capturingProcessIds();
}

} // namespace murvane
