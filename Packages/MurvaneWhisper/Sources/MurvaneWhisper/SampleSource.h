// Where the engine reads 16 kHz mono samples from: a buffer in memory, or a file whose samples
// are read a stretch at a time, so that an hour of audio need not be held at once.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace murvane::whisper {

class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual size_t size() const = 0;
    // Samples [from, from + out.size()) into `out`; the part past the end is left as it is.
    // Safe to call from several threads at once. Throws when the samples cannot be read.
    virtual void read(size_t from, std::span<float> out) const = 0;

    // Samples [from, to) clamped to the source, as a buffer of their own.
    std::vector<float> range(size_t from, size_t to) const;
};

// Samples in memory, read in place (they must outlive the source).
class SamplesInMemory final : public SampleSource
{
public:
    explicit SamplesInMemory(std::span<const float> samples)
        : m_samples(samples)
    {
    }
    size_t size() const override { return m_samples.size(); }
    void read(size_t from, std::span<float> out) const override;

private:
    std::span<const float> m_samples;
};

} // namespace murvane::whisper
