// The growing sample buffer behind windowed recognition.
#include "MurvaneTranscription/AudioRingBuffer.h"

namespace murvane {

void AudioRingBuffer::append(std::span<const float> samples)
{
    std::lock_guard lock(m_lock);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

std::vector<float> AudioRingBuffer::drain(long long keepingLast)
{
    std::lock_guard lock(m_lock);
    // Moving hands the whole buffer over without copying. The clear() after it is needed because a
    // moved-from vector has no guaranteed content.
    std::vector<float> result = std::move(m_samples);
    m_samples.clear();
    // With 10 samples held and 3 to keep, all 10 are returned and the last 3 also stay, opening
    // the next window.
    if (keepingLast > 0 && (long long)(result.size()) > keepingLast)
        m_samples.assign(result.end() - keepingLast, result.end());
    return result;
}

void AudioRingBuffer::clear()
{
    std::lock_guard lock(m_lock);
    m_samples.clear();
}

long long AudioRingBuffer::count() const
{
    std::lock_guard lock(m_lock);
    return (long long)(m_samples.size());
}

bool AudioRingBuffer::isEmpty() const
{
    // count() takes the lock itself, and the mutex is not recursive, so it must not be held here.
    return count() == 0;
}

double AudioRingBuffer::duration() const
{
    return double(count()) / sampleRate;
}

} // namespace murvane
