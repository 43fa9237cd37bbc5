// The voice-activity filter and the audio ring buffer on generated audio.
#include "MurvaneTranscription/AudioRingBuffer.h"
#include "MurvaneTranscription/VADFilter.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace murvane;

namespace {
// Frames are built from this in lengths of 480. The RMS of a constant signal equals its absolute
// value, so the table's numbers compare directly with the 0.005 floor.
std::vector<float> constant(std::size_t count, float value)
{
    // Parentheses select the constructor that makes count copies; braces would ask for a list of
    // two floats.
    return std::vector<float>(count, value);
}
// The first vector is taken by value, so appending to it leaves the caller's copy alone.
std::vector<float> join(std::vector<float> a, const std::vector<float> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(VADFilter, DecisionTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 481 samples are one full frame plus a frame of a single sample. That lone 0.01 has an RMS of
    // 0.01 and passes the floor; averaged over all 481 samples it would be about 0.0005 and be
    // missed.
    std::vector<float> lastSampleLoud = constant(481, 0);
    lastSampleLoud.back() = 0.01f;
    // A tone at -40 dBFS (RMS 0.0071) and one at -50 dBFS (RMS 0.0022).
    const auto tone40 = test::sineWave(440, 16000, 16000, 0.01f);
    const auto tone50 = test::sineWave(440, 16000, 16000, 0.00316f);

    struct Case
    {
        const char *name;
        std::vector<float> samples;
        bool speech;
    };
    // Speech needs a frame above the floor, not at it: 0.005 throughout gives false. A frame of
    // NaN does not count as speech, and it must not hide a loud frame after it either.
    const Case cases[] = {
            {"empty", {}, false},
            {"digital silence", constant(16000, 0), false},
            {"quiet then loud frame", join(constant(480, 0.004f), constant(480, 0.006f)), true},
            {"exactly at the floor", constant(960, 0.005f), false},
            {"one loud sample in a short last frame", lastSampleLoud, true},
            {"NaN frame then silence", join(constant(480, nan), constant(480, 0)), false},
            {"NaN frame then speech", join(constant(480, nan), constant(480, 0.02f)), true},
            {"tone at -40 dBFS", tone40, true},
            {"tone at -50 dBFS", tone50, false},
            {"silence with a tone burst at the end", join(constant(32000, 0), test::sineWave(300, 16000, 480, 0.1f)), true},
    };
    const VADFilter filter;
    for (const Case &c : cases)
        EXPECT_EQ(filter.containsSpeech(c.samples), c.speech) << c.name;
}

TEST(VADFilter, RealSpeechFileCountsAsSpeech)
{
    const auto speech = test::decodeAudioFile(
            "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
    // An assertion, because the samples of a failed decode would say nothing about the filter.
    ASSERT_TRUE(speech.ok()) << speech.error.toStdString();
    EXPECT_TRUE(VADFilter().containsSpeech(speech.samples));
}

// A drain hands over everything held and keeps the last keep samples for the next drain. With 10
// held and keep 3 it returns 0 to 9 and leaves 7, 8, 9. When keep is not smaller than the number
// held, or is zero or negative, nothing is left.
TEST(AudioRingBuffer, DrainTable)
{
    struct Case
    {
        int held;
        long long keep;
        std::vector<float> left;
    };
    const Case cases[] = {{10, 3, {7, 8, 9}}, {3, 3, {}}, {3, 5, {}}, {10, 0, {}}, {10, -1, {}}, {0, 2, {}}};
    for (const Case &c : cases) {
        AudioRingBuffer buffer;
        std::vector<float> samples;
        for (int i = 0; i < c.held; ++i)
            samples.push_back(float(i));
        buffer.append(samples);
        EXPECT_EQ(buffer.drain(c.keep), samples) << c.held << " keep " << c.keep;
        // The second drain makes visible what the first one kept.
        EXPECT_EQ(buffer.drain(0), c.left) << c.held << " keep " << c.keep;
    }
}

TEST(AudioRingBuffer, DurationCountAndClear)
{
    AudioRingBuffer buffer;
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.duration(), 0);
    buffer.append(constant(8000, 0.1f));
    EXPECT_EQ(buffer.count(), 8000);
    // 8000 samples last half a second at 16 kHz.
    EXPECT_DOUBLE_EQ(buffer.duration(), 0.5);
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
}

// Each writer fills its blocks with its own number, 1 to 4, so a block with mixed values means
// that two appends were interleaved.
TEST(AudioRingBuffer, ConcurrentAppendsLandWholeAndContiguous)
{
    AudioRingBuffer buffer;
    constexpr int threads = 4, appends = 200, block = 64;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads are already
        // running.
        writers.emplace_back([&buffer, t] {
            const auto samples = constant(block, float(t + 1));
            for (int i = 0; i < appends; ++i)
                buffer.append(samples);
        });
    }
    for (auto &writer : writers)
        writer.join();
    // Drained after the joins, so all 4 * 200 * 64 = 51200 samples must be present; a lost append
    // shows up in the size.
    const auto all = buffer.drain(0);
    ASSERT_EQ(all.size(), std::size_t(threads * appends * block));
    for (std::size_t first = 0; first < all.size(); first += block) {
        for (int i = 1; i < block; ++i)
            ASSERT_EQ(all[first + i], all[first]) << "append split at " << first;
    }
}
