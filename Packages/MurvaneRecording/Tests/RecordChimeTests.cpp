// The record chime: the generated sound file, silent players, and a real play into the test sound
// server's null sink, heard back from its monitor.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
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

    // The suite's other programs play on the sound server's speakers at the same time: this
    // process's default output is a sink of its own.
    test::OwnSpeakers speakers;
    ASSERT_TRUE(speakers.ok()) << speakers.error().toStdString();
    PulseAudioSystem system;
    ASSERT_TRUE(system.connect().has_value());
    auto stream = system.createInputStream();
    std::mutex mutex;
    std::vector<float> heard;
    auto started = stream->start(
            speakers.monitor(), 44100, 1,
            [&](const CapturedAudio &audio) {
                std::lock_guard lock(mutex);
                heard.insert(heard.end(), audio.samples, audio.samples + audio.frames);
            },
            nullptr);
    ASSERT_TRUE(started.has_value());

    auto player = RecordChimePlayer::create(path);
    player->prepare();
    player->play();
    drainChimeQueue(player); // the play has returned: the server has played the whole sound
    // The monitor hands it on later still beside a busy processor: the chime and a tenth of a
    // second after it.
    EXPECT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return test::soundHasPassed(heard, 0.1f, 0.001f, 4410);
    }, 10000)) << "the monitor did not hand on the whole chime";
    stream->stop();

    std::lock_guard lock(mutex);
    float peak = 0;
    for (float sample : heard)
        peak = std::max(peak, std::abs(sample));
    // The chime peaks at 0.8 and plays at volume 0.4.
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 0.4f);
    EXPECT_GT(test::rms(heard), 0.01);
}
