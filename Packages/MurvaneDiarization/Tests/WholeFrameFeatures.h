// The frames of a whole recording at once: the stream the diarizer reads, fed one block.
#pragma once

#include "MurvaneDiarization/SpectralFeatures.h"

#include <cstddef>

namespace murvane::diarization {

inline FrameFeatures computeFrameFeatures(const float *samples, std::size_t count)
{
    FrameFeatureStream stream({}, count);
    stream.append(samples, count);
    return stream.finish();
}

} // namespace murvane::diarization
