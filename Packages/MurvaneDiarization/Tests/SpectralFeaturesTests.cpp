// The streaming front end: the frames do not depend on how the samples arrive.
#include "MurvaneDiarization/SpectralFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace murvane::diarization;

namespace {

std::vector<float> spectralTestSignal(std::size_t count)
{
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.3f * float(std::sin(0.07 * double(i)) * std::sin(0.0003 * double(i))) + noise(random);
    return samples;
}

} // namespace

TEST(FrameFeatureStreamTest, BlocksOfAnySizeGiveTheFramesOfTheWholeInput)
{
    // Long enough for several batches, with a partial last window.
    const std::vector<float> samples = spectralTestSignal(16000 * 200 + 123);
    const FrameFeatures whole = computeFrameFeatures(samples.data(), samples.size());
    ASSERT_EQ(whole.frames, int((samples.size() + kHopSamples - 1) / kHopSamples));

    for (const std::size_t block : {std::size_t(1), std::size_t(159), std::size_t(4096), std::size_t(1'000'003)}) {
        SCOPED_TRACE(block);
        FrameFeatureStream stream;
        for (std::size_t at = 0; at < samples.size(); at += block)
            stream.append(samples.data() + at, std::min(block, samples.size() - at));
        const FrameFeatures streamed = stream.finish();
        ASSERT_EQ(streamed.frames, whole.frames);
        EXPECT_EQ(streamed.energyDb, whole.energyDb);
        EXPECT_EQ(streamed.bandDb, whole.bandDb);
        EXPECT_EQ(streamed.cepstra, whole.cepstra);
    }
}

TEST(FrameFeatureStreamTest, ShortAndEmptyInputs)
{
    FrameFeatureStream stream;
    EXPECT_EQ(stream.finish().frames, 0);
    const std::vector<float> samples = spectralTestSignal(170); // shorter than one window
    stream.append(samples.data(), samples.size());
    const FrameFeatures features = stream.finish();
    EXPECT_EQ(features.frames, 2);
    EXPECT_EQ(features.cepstra.size(), std::size_t(2 * kCepstra));
    // The stream starts over after finishing.
    EXPECT_EQ(stream.finish().frames, 0);
}

TEST(FrameFeatureStreamTest, StopsWhenAsked)
{
    const std::vector<float> samples = spectralTestSignal(16000 * 120);
    FrameFeatureStream stream([] { return true; });
    stream.append(samples.data(), samples.size());
    stream.append(samples.data(), samples.size());
    const FrameFeatures features = stream.finish();
    EXPECT_LE(features.frames, int(samples.size() / kHopSamples) + 1);
}
