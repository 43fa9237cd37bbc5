// The RMS helper over windows of interleaved samples, also windows reaching past either end.
#include "MurvaneTestSupport/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane::test;

TEST(AudioFiles, RmsOfAWindowOfOneChannel)
{
    // Two channels: the left holds 1 for frames 0-3 and 3 for frames 4-7; the right holds 2.
    std::vector<float> samples;
    for (int frame = 0; frame < 8; ++frame) {
        samples.push_back(frame < 4 ? 1.0f : 3.0f);
        samples.push_back(2.0f);
    }
    struct Case
    {
        int channel;
        long long first, count;
        double expected;
    };
    const Case cases[] = {
        {0, 0, -1, std::sqrt(5.0)}, // all frames: (4 * 1 + 4 * 9) / 8
        {0, 4, 4, 3.0},
        {1, 2, 3, 2.0},
        {0, 6, 100, 3.0},       // past the end: up to the last frame
        {0, -4, 6, 1.0},        // before the start: from the first frame (frames 0 and 1)
        {0, -10, 4, 0.0},       // wholly before the start: no frame
        {0, 8, 4, 0.0},         // wholly after the end
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(rms(samples, 2, c.channel, c.first, c.count), c.expected)
                << c.channel << " " << c.first << " " << c.count;
}
