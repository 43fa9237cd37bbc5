// Block-wise decoding of media files: where it ends.
#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;

// AAC decoders hand out the encoder's padding after the last sample; the track's stated
// duration leaves it out.
TEST(MediaAssetTest, DecodingEndsAtTheTracksStatedDurationWhenAsked)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("tone.m4a");
    // One second at 44100 samples a second gives 44100 source samples, the exact count the trimmed
    // decoding is held to below.
    if (test::runProgram("ffmpeg",
                          {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100", "-t", "1",
                           "-c:a", "aac", path})
        != 0)
        GTEST_SKIP() << "ffmpeg is missing";
    const auto decodedFrames = [&](bool endAtTrackDuration) {
        // The frames are summed block by block, so the returned total is checked against what the
        // callback really received.
        int64_t handed = 0;
        const int64_t returned = decodeAudioBlocks(path, {.maxChannels = 1, .endAtTrackDuration = endAtTrackDuration},
                                                   [&](const AudioDecodeBlock &block) {
                                                       EXPECT_EQ(block.sampleRate, 44100);
                                                       EXPECT_GT(block.frames, 0);
                                                       handed += block.frames;
                                                   });
        EXPECT_EQ(returned, handed);
        return handed;
    };
    // AAC codes blocks of 1024 samples: 43 blocks hold 44032 and 44 hold 45056, so 44100 is
    // reached only by cutting a block short.
    EXPECT_EQ(decodedFrames(true), 44100);
    // Just a lower bound, since the amount of padding depends on the encoder.
    EXPECT_GT(decodedFrames(false), 44100);
}
