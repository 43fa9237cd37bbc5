// The record chime: the generated sound file, silent players, and a real play into the test sound
// server's null sink, heard back from its monitor.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/AudioPlayback/AudioPlayer.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "RecordingTestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <map>
#include <mutex>

using namespace murvane;

namespace {

// Waits (real time, short) until the chime queue has run everything queued before.
void drainChimeQueue(const std::shared_ptr<RecordChimePlayer> &player)
{
    std::promise<void> done;
    player->prepare([&] { done.set_value(); });
    done.get_future().wait();
}

// What this process's speakers play, recorded from their monitor at `rate` (as a recording's
// system audio is). The suite's other programs play on the sound server's speakers at the same
// time: this process's default output is a sink of its own.
class MonitorRecording
{
public:
    explicit MonitorRecording(int rate)
    {
        if (!m_speakers.ok()) {
            m_error = m_speakers.error();
            return;
        }
        if (!m_system.connect().has_value()) {
            m_error = QStringLiteral("the sound server cannot be reached");
            return;
        }
        m_stream = m_system.createInputStream();
        const auto started = m_stream->start(
                m_speakers.monitor(), rate, 1,
                [this](const CapturedAudio &audio) {
                    std::lock_guard lock(m_mutex);
                    m_samples.insert(m_samples.end(), audio.samples, audio.samples + audio.frames);
                },
                nullptr);
        if (!started.has_value())
            m_error = QStringLiteral("the monitor's recording did not start");
    }
    ~MonitorRecording() { stop(); }
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    std::vector<float> samples() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    // Waits until a sound louder than `loud` was recorded and `quietFrames` below `quiet` after it.
    bool waitForSoundToPass(float loud, float quiet, long long quietFrames)
    {
        return test::waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return test::soundHasPassed(m_samples, loud, quiet, quietFrames);
        }, 10000);
    }
    bool waitForFrames(size_t frames)
    {
        return test::waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return m_samples.size() >= frames;
        }, 10000);
    }
    void stop()
    {
        if (m_stream)
            m_stream->stop();
        m_stream.reset();
    }

private:
    test::OwnSpeakers m_speakers;
    PulseAudioSystem m_system;
    std::unique_ptr<AudioInputStream> m_stream;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    QString m_error;
};

} // namespace

TEST(RecordChimeTest, TheGeneratedSoundIsAShortAudibleFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record_sound.wav");
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(path));
    const MonoAudio audio = readMonoAudioFile(path);
    EXPECT_NEAR(double(audio.samples.size()) / audio.sampleRate, 0.32, 0.05) << "seconds";
    EXPECT_GT(test::rms(audio.samples), 0.05);
    EXPECT_LE(*std::max_element(audio.samples.begin(), audio.samples.end()), 1.0f);
    // The application's copy is written once into the cache folder.
    const auto resource = RecordChimePlayer::soundResourceURL();
    ASSERT_TRUE(resource.has_value());
    EXPECT_TRUE(resource->endsWith("record_sound.wav"));
    EXPECT_EQ(RecordChimePlayer::soundResourceURL(), resource);
}

TEST(RecordChimeTest, MissingOrBrokenSoundsLeaveThePlayerSilent)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.wav"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF....WAVE but nothing else");
    broken.close();
    for (const std::optional<QString> &url :
         {std::optional<QString>(), std::optional<QString>(dir.filePath("missing.wav")),
          std::optional<QString>(broken.fileName())}) {
        auto player = RecordChimePlayer::create(url);
        player->play(); // before any preparation: nothing
        bool completed = false;
        std::promise<void> done;
        player->prepare([&] {
            completed = true;
            done.set_value();
        });
        done.get_future().wait();
        EXPECT_TRUE(completed);
        EXPECT_FALSE(player->isLoaded());
        player->play();
        drainChimeQueue(player);
    }
}

TEST(RecordChimeTest, WorkQueuedForAReleasedPlayerOnlyCompletes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record_sound.wav");
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(path));
    std::promise<void> done;
    {
        auto player = RecordChimePlayer::create(path);
        player->prepare([&] { done.set_value(); });
        player->play();
    }
    EXPECT_EQ(done.get_future().wait_for(std::chrono::milliseconds(murvane::test::kHangGuardMs)), std::future_status::ready);
}

TEST(RecordChimeTest, PlaysIntoTheDefaultOutput)
{
    if (!test::hasTestSoundServer())
        GTEST_SKIP() << "no test sound server";
    QTemporaryDir dir;
    const QString path = dir.filePath("record_sound.wav");
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(path));

    MonitorRecording monitor(44100);
    ASSERT_TRUE(monitor.ok()) << monitor.error().toStdString();

    auto player = RecordChimePlayer::create(path);
    player->prepare();
    player->play();
    drainChimeQueue(player); // the play has returned: the server has played the whole sound
    // The monitor hands it on later still beside a busy processor: the chime and a tenth of a
    // second after it.
    EXPECT_TRUE(monitor.waitForSoundToPass(0.1f, 0.001f, 4410)) << "the monitor did not hand on the whole chime";
    monitor.stop();

    const std::vector<float> heard = monitor.samples();
    float peak = 0;
    for (float sample : heard)
        peak = std::max(peak, std::abs(sample));
    // The chime peaks at 0.8 and plays at volume 0.4.
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 0.4f);
    EXPECT_GT(test::rms(heard), 0.01);
}

namespace {

// Hears nothing and keeps the samples it was handed, per channel.
class SampleKeepingProvider final : public test::ReadyFileHeardProvider
{
public:
    SampleKeepingProvider()
        : ReadyFileHeardProvider(QStringLiteral("Fake"))
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString, AudioChannel, double, ProgressCallback,
                                                              CancellationFlag) override
    {
        co_return QList<TranscriptSegment>{};
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString,
                                                                 AudioChannel channel, double, ProgressCallback,
                                                                 CancellationFlag) override
    {
        heard[channel] = std::move(samples);
        co_return QList<TranscriptSegment>{};
    }
    std::map<AudioChannel, std::vector<float>> heard;
};

} // namespace

// The system audio records the chime a start plays: the chunk's file keeps it, what the transcriber
// hears of it is silent where it played, and the rest is heard as it was recorded.
TEST(RecordChimeTest, TheSystemAudioIsHeardWithoutTheChime)
{
    if (!test::hasTestSoundServer())
        GTEST_SKIP() << "no test sound server";
    QTemporaryDir dir;
    const QString path = dir.filePath("record_sound.wav");
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(path));
    MonitorRecording monitor(16000);
    ASSERT_TRUE(monitor.ok()) << monitor.error().toStdString();
    // A second of the output before the chime (a recording's first buffers), then the chime, then
    // the output after it.
    ASSERT_TRUE(monitor.waitForFrames(16000));
    auto player = RecordChimePlayer::create(path);
    player->prepare();
    player->play();
    drainChimeQueue(player);
    ASSERT_TRUE(monitor.waitForSoundToPass(0.1f, 0.001f, 16000))
            << "the monitor did not hand on the chime and a second after it";
    monitor.stop();
    // A tone that goes on under the chime, as a meeting's audio would: heard where no chime played.
    const std::vector<float> file = monitor.samples();
    const double handOverMs = double(Clock::shared().now().toMSecsSinceEpoch());
    std::vector<float> withTone = file;
    for (size_t i = 0; i < withTone.size(); ++i)
        withTone[i] += 0.05f * float(std::sin(2 * M_PI * 200 * double(i) / 16000));
    const QString system0 = dir.filePath("system_0.wav");
    ASSERT_TRUE(test::writeWave16(system0, withTone));
    const QString mic0 = dir.filePath("mic_0.wav");
    ASSERT_TRUE(test::writeWave16(mic0, withTone));

    RecordedChunk chunk;
    chunk.index = 0;
    chunk.duration = double(withTone.size()) / 16000;
    chunk.isFinal = true;
    chunk.timestamp = handOverMs;
    chunk.microphone = RecordedChunk::File{QUrl::fromLocalFile(mic0), {}};
    chunk.loopback = RecordedChunk::File{QUrl::fromLocalFile(system0), {}};
    auto provider = std::make_shared<SampleKeepingProvider>();
    auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
    manager->registerProvider(provider, TranscriptionTier::system);
    ASSERT_EQ(test::runTask(manager->start(QStringLiteral("en"))).kind, TranscriberManager::StartResult::Kind::started);
    auto heard = ChunkTranscripts::transcribeChunk(manager, chunk, QStringLiteral("en"),
                                                   std::make_shared<TranscriptionCancellation>());
    test::runTask(std::move(heard));

    const std::vector<float> &systemHeard = provider->heard[AudioChannel::system];
    ASSERT_EQ(systemHeard.size(), file.size());
    // Where the chime lies in the recording (above a tenth of its peak), and what was heard there.
    float loudest = 0;
    for (float sample : file)
        loudest = std::max(loudest, std::abs(sample));
    ASSERT_GT(loudest, 0.1f) << "the monitor recorded the chime";
    size_t chimeFrom = file.size(), chimeTo = 0;
    for (size_t i = 0; i < file.size(); ++i)
        if (std::abs(file[i]) > loudest / 10) {
            chimeFrom = std::min(chimeFrom, i);
            chimeTo = i + 1;
        }
    EXPECT_EQ(test::rms(systemHeard, 1, 0, (long long)chimeFrom, (long long)(chimeTo - chimeFrom)), 0.0)
            << "the chime at " << double(chimeFrom) / 16000 << "-" << double(chimeTo) / 16000 << " s was heard";
    // The tone is heard before the chime (the first half second of the recording) and after it
    // (its last half second), and the recorded file keeps the chime.
    EXPECT_NEAR(test::rms(systemHeard, 1, 0, 0, 8000), test::rms(withTone, 1, 0, 0, 8000), 0.005);
    EXPECT_NEAR(test::rms(systemHeard, 1, 0, (long long)file.size() - 8000, 8000),
                test::rms(withTone, 1, 0, (long long)file.size() - 8000, 8000), 0.005);
    EXPECT_GT(test::rms(readMonoAudioFile(system0, 16000).samples, 1, 0, (long long)chimeFrom,
                        (long long)(chimeTo - chimeFrom)),
              0.02);
    // The microphone's audio is heard as it was recorded.
    const std::vector<float> &micHeard = provider->heard[AudioChannel::microphone];
    ASSERT_EQ(micHeard.size(), withTone.size());
    EXPECT_GT(test::rms(micHeard, 1, 0, (long long)chimeFrom, (long long)(chimeTo - chimeFrom)), 0.02);
}

namespace {

// A recording's session on the test's clock, whose program plays the chime while it records.
class RecordChimeSession : public test::SessionTest
{
};

} // namespace

// A live chunk's system audio is heard without the chime that played into it: the session's own
// hearing of a chunk (the chunk operation's), not only a chunk heard alone.
TEST_F(RecordChimeSession, ALiveChunksSystemAudioIsHeardWithoutTheChime)
{
    if (!test::hasTestSoundServer())
        GTEST_SKIP() << "no test sound server";
    QTemporaryDir dir;
    const QString path = dir.filePath("record_sound.wav");
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(path));
    test::OwnSpeakers speakers; // the chime plays into a sink of this process's own
    ASSERT_TRUE(speakers.ok()) << speakers.error().toStdString();
    auto player = AudioPlayer::fromFile(path);
    ASSERT_TRUE(player.has_value()) << player.error().toStdString();
    // The test's clock stands still while the chime plays: it played at this moment.
    const double playedMs = double(clock.now().toMSecsSinceEpoch());
    ASSERT_TRUE((*player)->play().has_value());

    auto provider = std::make_shared<SampleKeepingProvider>();
    auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
    manager->registerProvider(provider, TranscriptionTier::system);
    // A recording of its own: its folder takes the recording's name at the end.
    const QString recordingId = QStringLiteral("rec-chime-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    uploader->onCreate = [recordingId](int) { return test::createdResult(recordingId); };
    auto session = makeSession({}, [&](RecordingSession::Options &options) { options.transcriberManager = manager; });
    session->startTranscriberIfNeeded();
    pump();
    // A chunk of 3 s of a tone on both channels, handed over 2 s after the chime played: the chime
    // lies 1 s into its system audio.
    std::vector<float> tone(3 * 16000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.2f * float(std::sin(2 * M_PI * 300 * double(i) / 16000));
    RecordedChunk chunk = makeChunk(*session, 0, -1, -1, true, 3);
    chunk.timestamp = playedMs + 2000;
    for (auto [file, name] : {std::pair{&chunk.microphone, "mic_0.wav"}, std::pair{&chunk.loopback, "system_0.wav"}}) {
        const QString at = QDir(session->currentRecordingDirectory()).filePath(QString::fromLatin1(name));
        ASSERT_TRUE(test::writeWave16(at, tone));
        QFile written(at);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        *file = RecordedChunk::File{QUrl::fromLocalFile(at), written.readAll()};
    }
    session->handleSuccessWithChunk(chunk);
    ASSERT_TRUE(test::waitFor(
            [&] {
                advance(0.25);
                return provider->heard.count(AudioChannel::system) > 0;
            },
            20000))
            << "the chunk's system audio was not heard";
    const std::vector<float> &system = provider->heard[AudioChannel::system];
    ASSERT_EQ(system.size(), tone.size());
    EXPECT_EQ(test::rms(system, 1, 0, 16000, 3200), 0.0) << "the chime's stretch (1.0-1.2 s) was heard";
    EXPECT_NEAR(test::rms(system, 1, 0, 0, 12000), test::rms(tone, 1, 0, 0, 12000), 1e-3)
            << "the system audio before the chime was not heard as recorded";
    EXPECT_NEAR(test::rms(system, 1, 0, 32000, 16000), test::rms(tone, 1, 0, 32000, 16000), 1e-3)
            << "the system audio after the chime was not heard as recorded";
    const std::vector<float> &microphone = provider->heard[AudioChannel::microphone];
    ASSERT_EQ(microphone.size(), tone.size());
    EXPECT_NEAR(test::rms(microphone, 1, 0, 16000, 3200), test::rms(tone, 1, 0, 16000, 3200), 1e-3)
            << "the microphone's audio was silenced";
}
