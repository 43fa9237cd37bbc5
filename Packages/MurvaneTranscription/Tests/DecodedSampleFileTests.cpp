// An import's samples decoded into a private file and read back a stretch at a time: the same
// samples as the whole-file read, at every edge, and a clear error, with nothing left behind, for
// a damaged file or a full disk.
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTestSupport/TinyDisk.h"
#include "MurvaneTranscription/DecodedSampleFile.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

constexpr double kRate = WhisperProvider::sampleRate;
constexpr size_t kBlock = size_t(1) << 16; // the samples the file is written in at a time

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Noise that changes level every few hundred milliseconds, so that any sample read from the wrong
// place differs.
std::vector<float> variedNoise(size_t count, unsigned seed)
{
    std::vector<float> samples(count);
    unsigned state = seed;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const float level = 0.05f + 0.4f * static_cast<float>((i / 5000) % 7) / 7.0f;
        samples[i] = level * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    }
    return samples;
}

// What the provider tells the import about the file: recognition failed, for the reason given.
void expectRecognitionFailure(const QString &path, const QString &folder, const QString &reason)
{
    try {
        (void)WhisperProvider::openAudioSamples(path, folder);
        ADD_FAILURE() << "the samples were taken as whole";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.kind(), TranscriberError::Kind::recognitionFailed);
        EXPECT_TRUE(error.localizedDescription().contains(reason)) << error.localizedDescription().toStdString();
    }
}

class DecodedSampleFileTest : public ::testing::Test
{
protected:
    QString folder() const { return m_dir.filePath(QStringLiteral("samples")); }
    QTemporaryDir m_dir;
};

// A real AAC file (stereo, 44.1 kHz, resampled on the way) and WAV files at the engine's rate and
// at another: every range reads what the whole-file read holds there, across the seams of the
// blocks the file was written in, at its start, at its end and past it.
TEST_F(DecodedSampleFileTest, RangesAreTheWholeFileReadsSamples)
{
    const QString aac = m_dir.filePath(QStringLiteral("meeting.m4a"));
    ASSERT_TRUE(
            ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("anoisesrc=d=21:c=pink:r=44100:a=0.3"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=300:d=21:r=44100"),
                    QStringLiteral("-filter_complex"), QStringLiteral("[0][1]amerge=inputs=2"), QStringLiteral("-c:a"),
                    QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k"), aac}));
    const QString wave = m_dir.filePath(QStringLiteral("memo.wav"));
    ASSERT_TRUE(writeWave16(wave, variedNoise(5 * kBlock + 321, 7)));
    const QString wave48 = m_dir.filePath(QStringLiteral("memo48.wav"));
    ASSERT_TRUE(writeWave16(wave48, variedNoise(10 * kBlock + 5, 11), 48000));

    for (const QString &path : {aac, wave, wave48}) {
        SCOPED_TRACE(path.toStdString());
        const std::vector<float> whole = readMonoAudioFile(path, kRate).samples;
        ASSERT_GT(whole.size(), 3 * kBlock);
        const std::shared_ptr<const DecodedSampleFile> file = DecodedSampleFile::decode(path, kRate, folder());
        ASSERT_EQ(file->size(), whole.size());
        EXPECT_EQ(file->range(0, file->size()), whole);
        EXPECT_EQ(entriesOf(folder()), QStringList()) << "the samples' file has no name";

        const size_t n = whole.size();
        struct Range
        {
            const char *name;
            size_t from, count;
        };
        const Range ranges[] = {
                {"the first sample", 0, 1},
                {"the start", 0, 1000},
                {"the first block's last sample", kBlock - 1, 1},
                {"across the first seam", kBlock - 3, 7},
                {"a whole block from a seam", 2 * kBlock, kBlock},
                {"across two seams", kBlock - 1, kBlock + 2},
                {"the last sample", n - 1, 1},
                {"the end", n - 500, 500},
                {"over the end", n - 3, 10},
                {"at the end", n, 4},
                {"past the end", n + 100, 4},
        };
        for (const Range &r : ranges) {
            SCOPED_TRACE(r.name);
            // What lies past the end is left as it was.
            std::vector<float> out(r.count, 42.0f);
            file->read(r.from, out);
            for (size_t i = 0; i < r.count; ++i) {
                const size_t at = r.from + i;
                ASSERT_EQ(out[i], at < n ? whole[at] : 42.0f) << "sample " << at;
            }
            const std::vector<float> range = file->range(r.from, r.from + r.count);
            ASSERT_EQ(range.size(), r.from >= n ? 0 : std::min(r.count, n - r.from));
        }
    }
}

// A file damaged part of the way is not transcribed as if it ended there: a clear error that says
// where, and nothing left in the folder. The whole-file read still gives what comes before.
TEST_F(DecodedSampleFileTest, AFileCutShortPartOfTheWayIsAnErrorThatSaysWhere)
{
    const QString full = m_dir.filePath(QStringLiteral("full.m4a"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=d=20:c=pink:r=44100:a=0.3"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), full}));
    const QString wave = m_dir.filePath(QStringLiteral("full.wav"));
    ASSERT_TRUE(writeWave16(wave, variedNoise(20 * size_t(kRate), 3)));
    for (const QString &source : {full, wave}) {
        SCOPED_TRACE(source.toStdString());
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Half of it, ending inside a packet.
        const QByteArray half = in.readAll().left(in.size() / 2 + 1);
        const QString cut = m_dir.filePath(QStringLiteral("cut.") + QFileInfo(source).suffix());
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(half), half.size());
        out.close();

        EXPECT_GT(readMonoAudioFile(cut, kRate).samples.size(), size_t(5 * kRate));
        try {
            (void)DecodedSampleFile::decode(cut, kRate, folder());
            ADD_FAILURE() << "a file cut short was read as whole";
        } catch (const DamagedAudioFileError &error) {
            EXPECT_NE(std::string(error.what()).find("is damaged or cut short after 0:"), std::string::npos)
                    << error.what();
        }
        expectRecognitionFailure(cut, folder(), QStringLiteral("is damaged or cut short after"));
        EXPECT_EQ(entriesOf(folder()), QStringList());
    }
}

// Samples that do not fit on the folder's disk: the disk is named, nothing is left on it, and the
// audio file is as it was.
TEST_F(DecodedSampleFileTest, AFullDiskIsNamedAndLeavesNothingBehind)
{
    TinyDisk disk(folder(), 256);
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    const QString wave = m_dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(writeWave16(wave, variedNoise(10 * size_t(kRate), 5))); // 640 KB of floats
    QFile original(wave);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    expectRecognitionFailure(wave, folder(), QStringLiteral("The disk is full."));
    EXPECT_EQ(entriesOf(folder()), QStringList());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);

    // A short file still fits.
    const QString memo = m_dir.filePath(QStringLiteral("memo.wav"));
    ASSERT_TRUE(writeWave16(memo, variedNoise(size_t(kRate), 9)));
    EXPECT_EQ(WhisperProvider::openAudioSamples(memo, folder())->size(), size_t(kRate));
}

} // namespace
} // namespace murvane::test
