/*
 * Clamps reads to the samples that exist, in range before it calls the virtual read and again in
 * the in-memory read.
 */
#include "SampleSource.h"

#include <algorithm>

namespace murvane::whisper {

std::vector<float> SampleSource::range(size_t from, size_t to) const
{
    const size_t end = std::min(to, size());
    // Testing from < end first keeps the unsigned subtraction from wrapping when from lies past
    // the end.
    std::vector<float> samples(from < end ? end - from : 0);
    if (!samples.empty())
        read(from, samples);
    return samples;
}

void SamplesInMemory::read(size_t from, std::span<float> out) const
{
    if (from >= m_samples.size())
        return;
    const size_t count = std::min(out.size(), m_samples.size() - from);
    std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(from), count, out.begin());
}

} // namespace murvane::whisper
