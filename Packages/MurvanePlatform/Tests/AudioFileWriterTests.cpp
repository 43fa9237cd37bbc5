// The AAC writer: what it writes decodes back with the right format, length and content.
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;
using namespace murvane::test;

namespace {

// Encodes generated sine waves to AAC files in a temporary directory, decodes them again and
// compares format, frame count and signal level with the input. The tests share one path:
// makeWriter creates the writer, startWriting opens it, feed appends timed blocks, and
// finishWriting has to succeed before the file is decoded. Where a session start is given, it
// comes between startWriting and the first block. A failed creation is recorded by makeWriter and
// returned as null, so callers check the pointer before using it.
std::unique_ptr<AudioFileWriter> makeWriter(const QString &path, AudioFileWriterSettings settings)
{
    auto writer = createAacFileWriter(path, settings);
    EXPECT_TRUE(writer.has_value()) << (writer ? "" : writer.error().toStdString());
    return writer ? std::move(*writer) : nullptr;
}

// Feeds interleaved samples in uneven blocks with contiguous presentation times.
void feed(AudioFileWriter &writer, const std::vector<float> &samples, int channels, int rate, int64_t startFrame,
          int block = 441)
{
    // Counts frames, not samples: one frame holds a sample for each channel, and both the block
    // size and the times are in frames.
    const int64_t frames = int64_t(samples.size()) / channels;
    for (int64_t at = 0; at < frames; at += block) {
        // The last block is shorter when the length does not divide evenly: 120000 frames in
        // blocks of 441 give 272 full blocks and one of 48.
        const int64_t n = std::min<int64_t>(block, frames - at);
        // A failed assertion leaves only this helper; the calling test carries on to its own
        // checks.
        ASSERT_TRUE(writer.append(AudioSampleBuffer::fromFloats(samples.data() + at * channels, n, channels, rate,
                                                                MediaTime(startFrame + at, rate))));
    }
}

std::vector<float> interleave(const std::vector<float> &mono, int channels)
{
    std::vector<float> out(mono.size() * size_t(channels));
    for (size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] = mono[i] * (c == 0 ? 1.0f : 0.5f);
    return out;
}

// Input and output formats are separate so that a case can ask the writer to resample, to change
// the channel count, or both.
struct WriterFormatCase
{
    int inRate;
    int inChannels;
    int outRate;
    int outChannels;
};

} // namespace

class AacWriterFormats : public testing::TestWithParam<WriterFormatCase>
{
};

TEST_P(AacWriterFormats, DecodesBackWithFormatLengthAndContent)
{
    const WriterFormatCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("out.m4a");
    auto writer = makeWriter(path, {c.outRate, c.outChannels, 128000});
    ASSERT_TRUE(writer);
    // Multiplied before dividing, which stays exact for the rates used: 110250 frames at 44100 Hz,
    // 120000 at 48000 Hz.
    const int64_t frames = int64_t(c.inRate) * 5 / 2; // 2.5 s
    const auto samples = interleave(sineWave(1000, c.inRate, frames), c.inChannels);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime(0, c.inRate));
    feed(*writer, samples, c.inChannels, c.inRate, 0);
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(writer->status(), AudioFileWriter::Status::Completed);

    const DecodedAudio decoded = decodeAudioFile(path);
    ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.codec, "aac");
    EXPECT_EQ(decoded.sampleRate, c.outRate);
    EXPECT_EQ(decoded.channels, c.outChannels);
    // 5 ms is about 220 frames at 44100 Hz, so 1024 priming samples left in front (about 23 ms)
    // would fail here.
    EXPECT_NEAR(decoded.seconds(), 2.5, 0.005);
    // The exact count is asked for only without resampling; a converted length is held just to the
    // tolerance above.
    if (c.inRate == c.outRate) {
        EXPECT_EQ(decoded.frames(), frames);
    }
    // A sine of amplitude 0.5 has an RMS of about 0.354 (0.25 when one channel is spread on two).
    const double level = rms(decoded.samples, decoded.channels, 0, c.outRate / 10, c.outRate * 2);
    // The bounds also admit a stereo input averaged to mono: amplitudes 0.5 and 0.25 give 0.375,
    // an RMS of about 0.265.
    EXPECT_GT(level, 0.22);
    EXPECT_LT(level, 0.38);
}

// In order: mono and stereo passed straight through, resampling alone, stereo to mono alone, then
// mono to stereo together with resampling.
INSTANTIATE_TEST_SUITE_P(Formats, AacWriterFormats,
                         testing::Values(WriterFormatCase{44100, 1, 44100, 1}, WriterFormatCase{48000, 2, 48000, 2},
                                         WriterFormatCase{48000, 1, 44100, 1}, WriterFormatCase{44100, 2, 44100, 1},
                                         WriterFormatCase{44100, 1, 48000, 2}));

// Cuts one signal into files of 37123 and 51077 frames, which must join to exactly 88200 with no
// gap or overlap at the cut.
TEST(AacFileWriter, TwoFilesSplitAtAnyFrameConcatenateToTheOriginal)
{
    QTemporaryDir dir;
    const int rate = 44100;
    const int64_t total = rate * 2;
    const int64_t split = 37123; // not a multiple of any block or encoder frame size
    const auto signal = sineWave(2750, rate, total, 0.6f);
    const std::vector<float> first(signal.begin(), signal.begin() + split);
    const std::vector<float> second(signal.begin() + split, signal.end());
    for (int part = 0; part < 2; ++part) {
        auto writer = makeWriter(dir.filePath(QStringLiteral("part%1.m4a").arg(part)), {rate, 1, 128000});
        ASSERT_TRUE(writer && writer->startWriting());
        // The second part keeps its times from the whole signal. Its session starts at the same
        // frame, so the file begins with audio and not with 37123 frames of silence.
        const int64_t start = part == 0 ? 0 : split;
        writer->startSession(MediaTime(start, rate));
        feed(*writer, part == 0 ? first : second, 1, rate, start, 1000);
        ASSERT_TRUE(writer->finishWriting());
    }
    std::vector<float> joined;
    for (int part = 0; part < 2; ++part) {
        const DecodedAudio decoded = decodeAudioFile(dir.filePath(QStringLiteral("part%1.m4a").arg(part)));
        ASSERT_TRUE(decoded.ok());
        joined.insert(joined.end(), decoded.samples.begin(), decoded.samples.end());
    }
    // Has to stop the test on a mismatch, because the loop below indexes the original signal by
    // the joined length.
    ASSERT_EQ(int64_t(joined.size()), total);
    // A dropped or doubled sample would shift the second file against the signal by a sample,
    // an error of about 0.23 at 2750 Hz; the encoder's own error stays far below that.
    std::vector<float> error(joined.size());
    for (size_t i = 0; i < joined.size(); ++i)
        error[i] = joined[i] - signal[i];
    // Starts 2048 frames after the cut to leave out the encoder's settling. A shift of one sample
    // would give an RMS of about 0.165, over three times the limit.
    EXPECT_LT(rms(error, 1, 0, split + 2048, 20000), 0.05);
    // The same measure inside the first file, frames 2048 to 22048, where the cut has no
    // influence.
    EXPECT_LT(rms(error, 1, 0, 2048, 20000), 0.05);
}

TEST(AacFileWriter, GapsBecomeSilenceAndAudioBeforeTheSessionIsDropped)
{
    QTemporaryDir dir;
    const int rate = 44100;
    auto writer = makeWriter(dir.filePath("gap.m4a"), {rate, 1, 128000});
    ASSERT_TRUE(writer && writer->startWriting());
    writer->startSession(MediaTime(rate / 2, rate)); // the first 0.5 s of the first buffer are dropped
    const auto tone = sineWave(1000, rate, rate);
    // The block size equals the rate, so the whole second is one buffer and the session start
    // falls in its middle.
    feed(*writer, tone, 1, rate, 0, rate);    // 0.0 .. 1.0 s
    feed(*writer, tone, 1, rate, 2 * rate, rate); // 2.0 .. 3.0 s, after a 1 s hole
    ASSERT_TRUE(writer->finishWriting());
    const DecodedAudio decoded = decodeAudioFile(dir.filePath("gap.m4a"));
    ASSERT_TRUE(decoded.ok());
    // From the session start at 0.5 s to the end of the last buffer at 3.0 s: 2.5 s, or 110250
    // frames, with the hole included.
    EXPECT_EQ(decoded.frames(), int64_t(rate) * 5 / 2);
    EXPECT_NEAR(rms(decoded.samples, 1, 0, rate / 10, rate / 4), 0.354, 0.03);
    // File time runs 0.5 s behind the buffer times, so the hole at 1.0 to 2.0 s lies at 0.5 to 1.5
    // s. The window of 0.6 to 1.4 s keeps clear of both edges.
    EXPECT_LT(rms(decoded.samples, 1, 0, rate * 6 / 10, rate * 8 / 10), 0.01);
    EXPECT_NEAR(rms(decoded.samples, 1, 0, rate * 16 / 10, rate * 8 / 10), 0.354, 0.03);
}

TEST(AacFileWriter, FragmentedFileDecodes)
{
    QTemporaryDir dir;
    auto writer = makeWriter(dir.filePath("frag.m4a"), {44100, 1, 128000, 1.0});
    ASSERT_TRUE(writer && writer->startWriting());
    // No session is started here: blocks beginning at time zero must be accepted without one.
    feed(*writer, sineWave(500, 44100, 44100 * 3), 1, 44100, 0);
    ASSERT_TRUE(writer->finishWriting());
    const DecodedAudio decoded = decodeAudioFile(dir.filePath("frag.m4a"));
    ASSERT_TRUE(decoded.ok());
    // Fragmented files carry no edit list: the encoder's 1024 priming samples stay in front.
    EXPECT_NEAR(decoded.seconds(), 3.0 + 1024.0 / 44100, 0.001);
}

TEST(AacFileWriter, CreationAndStartFailures)
{
    QTemporaryDir dir;
    // Creation does not make the missing parent directory; it reports an error.
    EXPECT_FALSE(createAacFileWriter(dir.filePath("missing/out.m4a"), {}).has_value());
    QFile existing(dir.filePath("taken.m4a"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Even an empty file at the path is enough for creation to be refused.
    EXPECT_FALSE(createAacFileWriter(dir.filePath("taken.m4a"), {}).has_value());

    // A file that appears between creation and start is not overwritten.
    auto writer = makeWriter(dir.filePath("late.m4a"), {});
    ASSERT_TRUE(writer);
    QFile late(dir.filePath("late.m4a"));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.write("keep");
    late.close();
    EXPECT_FALSE(writer->startWriting());
    EXPECT_EQ(writer->status(), AudioFileWriter::Status::Failed);
    EXPECT_FALSE(writer->error().isEmpty());
    late.open(QIODevice::ReadOnly);
    // The content shows that the failed start neither truncated nor removed the other file.
    EXPECT_EQ(late.readAll(), "keep");
}

TEST(AacFileWriter, CancelRemovesTheFile)
{
    QTemporaryDir dir;
    auto writer = makeWriter(dir.filePath("cancel.m4a"), {});
    ASSERT_TRUE(writer && writer->startWriting());
    feed(*writer, sineWave(500, 44100, 4410), 1, 44100, 0);
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), AudioFileWriter::Status::Cancelled);
    // Checked while the writer still exists, so the removal must come from cancelWriting and not
    // from the destructor.
    EXPECT_FALSE(QFile::exists(dir.filePath("cancel.m4a")));
}
