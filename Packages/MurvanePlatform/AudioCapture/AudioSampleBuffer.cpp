// Rational media time and sample-buffer helpers.
#include "MurvanePlatform/AudioCapture/AudioSampleBuffer.h"

#include <cmath>

namespace murvane {

// Does arithmetic on times kept as value over timescale, and builds float buffers that carry such
// times. Sums and differences go through convertedTo, which rounds, while compare cross-multiplies
// and stays exact. Unusable input gives a default, invalid time, which the later operations pass
// on.
MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale)
{
    if (timescale <= 0 || !std::isfinite(seconds))
        return {};
    return MediaTime(int64_t(std::llround(seconds * timescale)), timescale);
}

MediaTime MediaTime::convertedTo(int32_t timescale) const
{
    if (!m_valid || timescale <= 0)
        return {};
    if (timescale == m_timescale)
        return *this;
    // A 64-bit value times a 32-bit timescale can exceed 64 bits, hence the wider type.
    const __int128 scaled = __int128(m_value) * timescale;
    // Round half away from zero.
    const __int128 half = m_timescale / 2;
    // Integer division cuts towards zero, so half the divisor is added with the value's sign.
    // Going from timescale 2 to 1, 3 becomes (3 + 1) / 2 = 2 and -3 becomes -2.
    const __int128 value = scaled >= 0 ? (scaled + half) / m_timescale : (scaled - half) / m_timescale;
    return MediaTime(int64_t(value), timescale);
}

MediaTime MediaTime::operator+(const MediaTime &other) const
{
    if (!m_valid || !other.m_valid)
        return {};
    return MediaTime(m_value + other.convertedTo(m_timescale).m_value, m_timescale);
}

MediaTime MediaTime::operator-(const MediaTime &other) const
{
    if (!m_valid || !other.m_valid)
        return {};
    return MediaTime(m_value - other.convertedTo(m_timescale).m_value, m_timescale);
}

int MediaTime::compare(const MediaTime &other) const
{
    // Valid timescales are positive, so multiplying across keeps the order: 1/2 against 2/4
    // compares 4 with 4.
    const __int128 left = __int128(m_value) * other.m_timescale;
    const __int128 right = __int128(other.m_value) * m_timescale;
    return left < right ? -1 : left > right ? 1 : 0;
}

MediaTime AudioSampleBuffer::effectiveDuration() const
{
    if (duration.isValid())
        return duration;
    if (format.sampleRate <= 0)
        return {};
    return MediaTime(frameCount, int32_t(std::lround(format.sampleRate)));
}

AudioSampleBuffer AudioSampleBuffer::fromFloats(const float *samples, int64_t frames, int channels, double sampleRate,
                                                MediaTime presentationTime)
{
    AudioSampleBuffer buffer;
    buffer.format = {sampleRate, channels, SampleFormat::Float32};
    // QByteArray copies the bytes, so the caller's array may go away afterwards. 480 frames of 2
    // channels take 480 * 2 * 4 = 3840 bytes.
    buffer.data = QByteArray(reinterpret_cast<const char *>(samples), qsizetype(frames * channels * sizeof(float)));
    buffer.frameCount = frames;
    buffer.presentationTime = presentationTime;
    return buffer;
}

} // namespace murvane
