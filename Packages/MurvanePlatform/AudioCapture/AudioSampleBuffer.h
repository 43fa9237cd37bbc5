// Audio sample buffers as they travel through capture: PCM bytes with their format and timing.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace murvane {

// A rational time, like a media framework's time value: value / timescale seconds.
class MediaTime
{
public:
    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t value, int32_t timescale) : m_value(value), m_timescale(timescale), m_valid(timescale > 0) {}

    static MediaTime invalid() { return {}; }
    static MediaTime fromSeconds(double seconds, int32_t timescale);

    bool isValid() const { return m_valid; }
    int64_t value() const { return m_value; }
    int32_t timescale() const { return m_timescale; }
    double seconds() const { return m_valid ? double(m_value) / double(m_timescale) : 0.0; }

    // Arithmetic keeps the left operand's timescale (rounding the right one into it); an invalid
    // operand gives an invalid result.
    MediaTime operator+(const MediaTime &other) const;
    MediaTime operator-(const MediaTime &other) const;
    MediaTime convertedTo(int32_t timescale) const;

    // Exact comparison of two valid times.
    int compare(const MediaTime &other) const;
    bool operator==(const MediaTime &other) const { return m_valid == other.m_valid && (!m_valid || compare(other) == 0); }
    bool operator<(const MediaTime &other) const { return compare(other) < 0; }
    bool operator>(const MediaTime &other) const { return compare(other) > 0; }

private:
    int64_t m_value = 0;
    int32_t m_timescale = 0;
    bool m_valid = false;
};

enum class SampleFormat { Float32, Int16, Compressed };

struct AudioFormat
{
    double sampleRate = 0;
    int channels = 0;
    SampleFormat sampleFormat = SampleFormat::Float32;

    int bytesPerSample() const { return sampleFormat == SampleFormat::Float32 ? 4 : sampleFormat == SampleFormat::Int16 ? 2 : 0; }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool isFloat32() const { return sampleFormat == SampleFormat::Float32; }
    bool isLinearPcm() const { return sampleFormat != SampleFormat::Compressed; }
    bool operator==(const AudioFormat &) const = default;
};

// Interleaved PCM with a presentation time. The bytes are shared between copies (implicitly
// shared), so passing a buffer between queues never copies the samples.
struct AudioSampleBuffer
{
    AudioFormat format;
    QByteArray data;
    int64_t frameCount = 0;
    MediaTime presentationTime;
    MediaTime duration; // invalid: frameCount / sampleRate
    bool dataReady = true;

    bool isValid() const { return format.sampleRate > 0 && format.channels > 0; }
    MediaTime effectiveDuration() const;
    const float *floats() const { return reinterpret_cast<const float *>(data.constData()); }

    // Interleaved float samples with their timing.
    static AudioSampleBuffer fromFloats(const float *samples, int64_t frames, int channels, double sampleRate,
                                        MediaTime presentationTime);
};

} // namespace murvane
