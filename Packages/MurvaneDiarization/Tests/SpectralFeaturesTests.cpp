// The streaming front end: the frames do not depend on how the samples arrive.
#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneDiarization/SpeechRuns.h"
#include "WholeFrameFeatures.h"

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
        EXPECT_EQ(streamed.pitchHz, whole.pitchHz);
    }
}

// The levels alone, as the voice encoder's diarizer and Whisper's speech finder read them: the same
// frame and band energies as every feature computed, so the same speech runs, and no cepstra or pitch.
TEST(FrameFeatureStreamTest, LevelsAloneAreTheLevelsOfEveryFeature)
{
    // Two seconds of sound, then one of a faint hiss, over and over: runs for the detector to find.
    std::vector<float> samples = spectralTestSignal(16000 * 40 + 77);
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (i / 16000 % 3 == 2)
            samples[i] *= 0.001f;
    const FrameFeatures whole = computeFrameFeatures(samples.data(), samples.size());
    const std::vector<SpeechRegion> wholeRuns = speechRuns(whole, murvane::OfflineDiarizerConfig{});
    ASSERT_FALSE(wholeRuns.empty()) << "the signal holds no speech run to compare";
    for (const std::size_t block : {std::size_t(159), std::size_t(1'000'003)}) {
        SCOPED_TRACE(block);
        FrameFeatureStream stream({}, samples.size(), FrameContent::levels);
        for (std::size_t at = 0; at < samples.size(); at += block)
            stream.append(samples.data() + at, std::min(block, samples.size() - at));
        const FrameFeatures levels = stream.finish();
        ASSERT_EQ(levels.frames, whole.frames);
        EXPECT_EQ(levels.energyDb, whole.energyDb);
        EXPECT_EQ(levels.bandDb, whole.bandDb);
        EXPECT_TRUE(levels.cepstra.empty()) << levels.cepstra.size() << " cepstra computed for the levels alone";
        EXPECT_TRUE(levels.pitchHz.empty()) << levels.pitchHz.size() << " pitches computed for the levels alone";
        const std::vector<SpeechRegion> runs = speechRuns(levels, murvane::OfflineDiarizerConfig{});
        ASSERT_EQ(runs.size(), wholeRuns.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            EXPECT_EQ(runs[r].startFrame, wholeRuns[r].startFrame) << "run " << r;
            EXPECT_EQ(runs[r].endFrame, wholeRuns[r].endFrame) << "run " << r;
        }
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

// A voice-like tone (a fundamental with falling harmonics, the fundamental itself weak as through a
// telephone) gives its fundamental, not an octave of it; noise and silence are not voiced.
TEST(FrameFeatureStreamTest, PitchOfVoicedFramesOnly)
{
    for (const double f0 : {95.0, 140.0, 230.0, 330.0}) {
        SCOPED_TRACE(f0);
        std::vector<float> samples(16000);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double v = 0;
            for (int h = 1; h * f0 < 4000; ++h)
                v += (h == 1 ? 0.2 : 1.0) / h * std::sin(2 * M_PI * h * f0 * double(i) / 16000);
            samples[i] = float(0.2 * v);
        }
        const FrameFeatures features = computeFrameFeatures(samples.data(), samples.size());
        int near = 0;
        for (int frame = 5; frame < features.frames - 5; ++frame)
            near += std::fabs(features.pitchHz[std::size_t(frame)] - f0) < 0.04 * f0;
        EXPECT_GE(near, features.frames - 12);
    }
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> samples(32000, 0.0f);
    for (std::size_t i = 0; i < 16000; ++i)
        samples[i] = noise(random);
    const FrameFeatures features = computeFrameFeatures(samples.data(), samples.size());
    int voiced = 0;
    for (float pitch : features.pitchHz)
        voiced += pitch > 0;
    EXPECT_LE(voiced, features.frames / 20);
}

// Low sounds whose correlation still falls at the shortest lag (mains hum, a muffled recording's
// rumble) have no period in the tracked range; they were taken for a 400 Hz voice.
TEST(FrameFeatureStreamTest, LowSoundsAreNotVoicedAtTheTopOfTheRange)
{
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> hum(16000), rumble(16000);
    float smoothed = 0;
    for (std::size_t i = 0; i < hum.size(); ++i) {
        hum[i] = float(0.3 * std::sin(2 * M_PI * 50.0 * double(i) / 16000));
        smoothed += 0.02f * (noise(random) - smoothed); // one-pole low pass at about 50 Hz
        rumble[i] = 5.0f * smoothed;
    }
    for (const auto &[name, samples] : {std::pair{"hum", &hum}, std::pair{"rumble", &rumble}}) {
        SCOPED_TRACE(name);
        const FrameFeatures features = computeFrameFeatures(samples->data(), samples->size());
        int atTheTop = 0;
        for (float pitch : features.pitchHz)
            atTheTop += pitch > 0.9f * kHighestPitchHz;
        EXPECT_LE(atTheTop, features.frames / 20);
    }
}
