// The capturer against the sealed test sound server: a null sink's monitor plays the microphone,
// the default null sink is the computer's own output.
#include "CaptureTestSupport.h"

#include "MurvaneAudioCapture/CaptureDevice.h"
#include "MurvaneAudioCapture/SystemAudioTapCapture.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>

using namespace murvane;
using namespace murvane::test;

class CapturerWithPulse : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasTestSoundServer())
            GTEST_SKIP() << "no test sound server";
        for (const char *sink : {"murvane_feed_a", "murvane_feed_b"}) {
            const auto index = pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(sink),
                                      QStringLiteral("sink_properties=device.description=%1").arg(sink)});
            ASSERT_TRUE(index.has_value());
            modules.append(index->trimmed());
        }
        ASSERT_TRUE(pulse.connect().has_value());
        ASSERT_TRUE(waitFor([&] { return pulse.inputDevice("murvane_feed_b.monitor").has_value(); }));
    }

    void TearDown() override
    {
        pactl({"set-default-source", "murvane_microphone"});
        for (const QString &module : std::as_const(modules))
            pactl({"unload-module", module});
    }

    std::shared_ptr<AudioCapturer> makeCapturer(const QString &micUID, bool loopback)
    {
        return AudioCapturer::create({.device = *pulse.inputDevice(micUID),
                                      .outputDirectory = dir.filePath("chunks"),
                                      .enableLoopbackAudio = loopback,
                                      .shouldKeepFullRecordingLocally = true,
                                      .callback = collector.callback(),
                                      .environment = {&pulse, {}}});
    }

    QTemporaryDir dir;
    QStringList modules;
    PulseAudioSystem pulse;
    ChunkCollector collector;
};

TEST_F(CapturerWithPulse, MicrophoneAndSystemAudioReachChunkAndFullSessionFiles)
{
    auto capturer = makeCapturer("murvane_feed_a.monitor", true);
    ASSERT_TRUE(collector.errors.empty());
    ASSERT_TRUE(capturer->start().has_value());
    auto mic = playIntoSink("murvane_feed_a", sineWave(440, 44100, 44100 * 6, 0.5f), 44100);
    auto system = playIntoSink("murvane_speakers", sineWave(1000, 44100, 44100 * 6, 0.5f), 44100);
    ASSERT_TRUE(mic && system);
    // A fresh null sink's monitor only starts delivering once something plays into it.
    ASSERT_TRUE(waitFor([&] { return capturer->levelMeter().levels(AudioLevelMeter::uptime())[2] > 0.05f; }));
    QTest::qWait(1500);
    capturer->cutChunk(false, false);
    // Both sources reach the level meter during the second chunk. A reading counts for 300 ms, and
    // a loaded machine may deliver later than that: each level is watched, not sampled once.
    bool systemHeard = false;
    bool microphoneHeard = false;
    ASSERT_TRUE(waitFor([&] {
        const auto levels = capturer->levelMeter().levels(AudioLevelMeter::uptime());
        systemHeard = systemHeard || levels[1] > 0.05f;
        microphoneHeard = microphoneHeard || levels[2] > 0.05f;
        return systemHeard && microphoneHeard;
    })) << "system " << systemHeard << ", microphone " << microphoneHeard;
    QTest::qWait(1500);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));

    double total = 0;
    for (const RecordedChunk &chunk : collector.snapshot()) {
        total += chunk.duration;
        ASSERT_TRUE(chunk.microphone && chunk.loopback)
            << chunk.index << " " << chunk.microphone.has_value() << chunk.loopback.has_value() << " "
            << QDir(dir.filePath("chunks")).entryList(QDir::Files).join(",").toStdString();
        const DecodedAudio micAudio = decodeAudioFile(chunk.microphone->url.toLocalFile());
        ASSERT_TRUE(micAudio.ok());
        EXPECT_EQ(micAudio.sampleRate, 44100);
        EXPECT_EQ(micAudio.channels, 1);
        // A file starts with the first buffer that reaches it: the first one after the delivery began.
        EXPECT_LT(micAudio.seconds(), chunk.duration + 0.3) << chunk.index;
        EXPECT_GT(micAudio.seconds(), chunk.index == 0 ? 1.3 : chunk.duration - 0.3) << chunk.index;
        EXPECT_GT(rms(micAudio.samples, 1, 0, micAudio.frames() - 30000, 22050), 0.1) << chunk.index;
        const DecodedAudio systemAudio = decodeAudioFile(chunk.loopback->url.toLocalFile());
        ASSERT_TRUE(systemAudio.ok());
        EXPECT_EQ(systemAudio.sampleRate, aacSampleRate(pulse.defaultOutputDevice()->sampleRate));
        EXPECT_EQ(systemAudio.channels, 1);
        EXPECT_LT(systemAudio.seconds(), chunk.duration + 0.3) << chunk.index;
        EXPECT_GT(rms(systemAudio.samples, 1, 0, systemAudio.frames() - 30000, 22050), 0.1) << chunk.index;
        EXPECT_TRUE(QFileInfo(chunk.loopback->url.toLocalFile()).fileName().startsWith(QStringLiteral("system_%1_").arg(chunk.index)));
        EXPECT_EQ(chunk.microphone->data.size(), QFileInfo(chunk.microphone->url.toLocalFile()).size());
        // The stated length is the audio's, to the encoder frame, however late the cut ran.
        EXPECT_NEAR(std::max(micAudio.seconds(), systemAudio.seconds()), chunk.duration, 1024.0 / 44100) << chunk.index;
    }
    // The full-session file: the whole capture, microphone and system audio mixed.
    const QString fullPath = *capturer->fullRecordingFileURL();
    ASSERT_TRUE(waitFor([&] { return decodeAudioFile(fullPath).seconds() > 2.5; }));
    const DecodedAudio full = decodeAudioFile(fullPath);
    EXPECT_LT(full.seconds(), total + 0.3);
    EXPECT_GT(rms(full.samples, 1, 0, full.frames() - 60000, 44100), 0.3); // louder than either source alone
    EXPECT_TRUE(capturer->fullSessionAnchorUptime().has_value());
    // Where the file begins on the recording's clock is where the first chunk's audio begins on
    // it: the same first buffer reached both.
    ASSERT_TRUE(capturer->fullSessionStartOffset().has_value());
    const double firstChunk = collector.snapshot().front().chunkStartOffset;
    EXPECT_NEAR(*capturer->fullSessionStartOffset(), firstChunk, 0.25)
            << "file " << *capturer->fullSessionStartOffset() << " s, first chunk " << firstChunk << " s";
}

TEST_F(CapturerWithPulse, FollowsAChangedDefaultInputWithADeviceSwitchCut)
{
    auto capturer = makeCapturer("murvane_feed_a.monitor", false);
    ASSERT_TRUE(capturer->start().has_value());
    auto tone = playIntoSink("murvane_feed_a", sineWave(440, 44100, 44100 * 6, 0.5f), 44100);
    auto quiet = playIntoSink("murvane_feed_b", sineWave(440, 44100, 44100 * 6, 0.1f), 44100);
    ASSERT_TRUE(tone && quiet);
    ASSERT_TRUE(waitFor([&] { return capturer->levelMeter().levels(AudioLevelMeter::uptime())[2] > 0.05f; }));
    // The recording session follows the default input like this.
    QObject::connect(&pulse, &AudioSystem::defaultInputChanged, &pulse, [&] {
        if (auto device = pulse.defaultInputDevice())
            capturer->updateInputDevice(*device);
    });
    QTest::qWait(1300);
    ASSERT_TRUE(pactl({"set-default-source", "murvane_feed_b.monitor"}));
    ASSERT_TRUE(waitFor([&] { return capturer->chunkIndex() == 1; }));
    QTest::qWait(1000);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));
    const auto chunks = collector.snapshot();
    ASSERT_TRUE(chunks[0].microphone && chunks[1].microphone);
    const DecodedAudio before = decodeAudioFile(chunks[0].microphone->url.toLocalFile());
    const DecodedAudio after = decodeAudioFile(chunks[1].microphone->url.toLocalFile());
    // The first device plays loud (RMS 0.35), the second quietly (RMS 0.07).
    EXPECT_GT(rms(before.samples, 1, 0, before.frames() - 30000, 22050), 0.25);
    const double afterLevel = rms(after.samples, 1, 0, 4410, 22050);
    EXPECT_GT(afterLevel, 0.03);
    EXPECT_LT(afterLevel, 0.12);
    EXPECT_NEAR(after.seconds(), chunks[1].duration, 0.3);
}

// Told to record from the device it records from (a change of another device, another program's
// stream on this one), the capturer goes on as it was: no switch, no cut. A device it records from
// that has gone and come back is switched to again.
TEST_F(CapturerWithPulse, TheDeviceItRecordsFromIsNoSwitch)
{
    LogCapture log;
    auto capturer = makeCapturer("murvane_feed_a.monitor", false);
    ASSERT_TRUE(capturer->start().has_value());
    auto tone = playIntoSink("murvane_feed_a", sineWave(440, 44100, 44100 * 6, 0.5f), 44100);
    ASSERT_TRUE(tone);
    ASSERT_TRUE(waitFor([&] { return capturer->levelMeter().levels(AudioLevelMeter::uptime())[2] > 0.05f; }));
    QTest::qWait(1100); // a chunk old enough for a device-switch cut
    const auto messages = [&] { return loggedMessages(log); };
    for (int i = 0; i < 3; ++i)
        capturer->updateInputDevice(*pulse.inputDevice("murvane_feed_a.monitor"));
    ASSERT_TRUE(waitFor([&] {
        return messages().filter(QStringLiteral("Capture session already records from Monitor of murvane_feed_a — no switch")).size() == 3;
    })) << messages().join("\n").toStdString();
    EXPECT_EQ(capturer->chunkIndex(), 0);
    EXPECT_TRUE(messages().filter(QStringLiteral("Device-switch cut skipped")).isEmpty());

    // The same device gone and back: its stream ended with it, so it is a device to switch to.
    // Its player would move on to the speakers with it gone.
    tone->kill();
    ASSERT_TRUE(test::waitForFinished(*tone));
    const QString feedA = modules.takeFirst();
    ASSERT_TRUE(pactl({"unload-module", feedA}));
    ASSERT_TRUE(waitFor([&] { return !pulse.inputDevice("murvane_feed_a.monitor").has_value(); }));
    const auto index = pactl({"load-module", "module-null-sink", "sink_name=murvane_feed_a",
                              "sink_properties=device.description=murvane_feed_a"});
    ASSERT_TRUE(index.has_value());
    modules.append(index->trimmed());
    ASSERT_TRUE(waitFor([&] { return pulse.inputDevice("murvane_feed_a.monitor").has_value(); }));
    capturer->updateInputDevice(*pulse.inputDevice("murvane_feed_a.monitor"));
    ASSERT_TRUE(waitFor([&] { return capturer->chunkIndex() == 1; })) << messages().join("\n").toStdString();
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));
}

TEST_F(CapturerWithPulse, NoSoundServerIsAStartFailure)
{
    PulseAudioSystem nowhere("unix:/nonexistent/murvane-no-server");
    auto capturer = AudioCapturer::create({.device = *pulse.inputDevice("murvane_microphone"),
                                           .outputDirectory = dir.filePath("x"),
                                           .enableLoopbackAudio = true,
                                           .shouldKeepFullRecordingLocally = true,
                                           .callback = collector.callback(),
                                           .environment = {&nowhere, {}}});
    EXPECT_EQ(collector.errors.size(), 1u);
    EXPECT_FALSE(capturer->start().has_value());
    EXPECT_FALSE(QDir(dir.filePath("x")).exists());
}

// What the transcriber reads of the system audio (each chunk file decoded to 16 kHz mono, in
// order) is the sound that was played: at its level, and with nothing lost or repeated at the cut.
// A sweep has one lag where it lines up; a buffer lost at the cut would leave the second chunk at
// another.
TEST_F(CapturerWithPulse, TheChunksTheTranscriberReadsAreThePlayedSoundAcrossTheCut)
{
    constexpr int rate = 16000;
    std::vector<float> sweep(size_t(rate) * 6);
    double phase = 0;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const double t = double(i) / rate;
        phase += 2 * std::numbers::pi * (200.0 + 500.0 * t) / rate; // 200 Hz rising to 3.2 kHz
        sweep[i] = float(0.4 * std::sin(phase));
    }
    auto capturer = makeCapturer("murvane_microphone", true);
    ASSERT_TRUE(capturer->start().has_value());
    auto playing = playIntoSink("murvane_speakers", sweep, rate);
    ASSERT_TRUE(playing);
    ASSERT_TRUE(waitFor([&] { return capturer->levelMeter().levels(AudioLevelMeter::uptime())[1] > 0.05f; }));
    QTest::qWait(2500);
    capturer->cutChunk(false, false);
    // The player ends when the server holds the last of the sound; the sound ends when it is played.
    ASSERT_TRUE(waitFor([&] { return playing->state() == QProcess::NotRunning; }));
    ASSERT_TRUE(waitFor([&] { return capturer->levelMeter().levels(AudioLevelMeter::uptime())[1] < 0.01f; }));
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));

    std::vector<float> heard;
    for (const RecordedChunk &chunk : collector.snapshot()) {
        ASSERT_TRUE(chunk.loopback) << chunk.index;
        const MonoAudio audio = readMonoAudioFile(chunk.loopback->url.toLocalFile(), rate);
        heard.insert(heard.end(), audio.samples.begin(), audio.samples.end());
    }
    // Lined up by where the sound starts, then the best lag within 20 ms of that.
    const auto onset = [](const std::vector<float> &samples) {
        size_t i = 0;
        while (i < samples.size() && std::abs(samples[i]) < 0.1f)
            ++i;
        return long(i);
    };
    const long start = onset(heard) - onset(sweep);
    double best = 0;
    for (long lag = start - rate / 50; lag <= start + rate / 50; ++lag) {
        double both = 0, played = 0, recorded = 0;
        for (long i = std::max(0L, -lag); i < long(sweep.size()) && i + lag < long(heard.size()); i += 2) {
            both += double(sweep[size_t(i)]) * heard[size_t(i + lag)];
            played += double(sweep[size_t(i)]) * sweep[size_t(i)];
            recorded += double(heard[size_t(i + lag)]) * heard[size_t(i + lag)];
        }
        if (played > 0 && recorded > 0)
            best = std::max(best, both / std::sqrt(played * recorded));
    }
    EXPECT_GT(best, 0.95);
    EXPECT_NEAR(rms(heard, 1, onset(heard), rate * 5), rms(sweep, 1, 0, rate * 5), 0.03);
}

// With the speakers' own monitor as the default input, the microphone and the system audio would be
// one recording twice, and the meeting's transcript every word twice (a WER of 155 % where the
// system audio alone gave 66 %). Another output's monitor is a virtual microphone and stays.
TEST_F(CapturerWithPulse, TheSpeakersOwnMonitorIsNotTheMicrophoneBesideSystemAudio)
{
    const auto chosen = [&](const QString &defaultSource, bool recordsSystemAudio) {
        EXPECT_TRUE(pactl({"set-default-source", defaultSource}));
        EXPECT_TRUE(waitFor([&] { return pulse.defaultInputUID() == defaultSource; }));
        return CaptureDevice::captureDevice(pulse, recordsSystemAudio).uniqueID;
    };
    struct Case
    {
        QString defaultSource;
        bool recordsSystemAudio;
        QString recorded;
    };
    const QList<Case> cases = {
            {"murvane_speakers.monitor", true, "murvane_microphone"},
            {"murvane_speakers.monitor", false, "murvane_speakers.monitor"},
            {"murvane_feed_a.monitor", true, "murvane_feed_a.monitor"},
            {"murvane_microphone", true, "murvane_microphone"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(chosen(c.defaultSource, c.recordsSystemAudio).toStdString(), c.recorded.toStdString())
                << c.defaultSource.toStdString() << (c.recordsSystemAudio ? " beside system audio" : " alone");
    }
}

TEST_F(CapturerWithPulse, SystemAudioPermissionProbe)
{
    AudioTapPermissionManager manager;
    // The probes ask the process's sound server, as the program's do.
    struct Installed
    {
        explicit Installed(AudioSystem &system) { AudioSystem::setShared(&system); }
        ~Installed() { AudioSystem::setShared(nullptr); }
    };
    std::optional<Installed> installed(std::in_place, pulse);
    std::promise<AudioTapPermissionManager::PermissionState> granted;
    manager.requestPermission([&](auto state) { granted.set_value(state); });
    EXPECT_TRUE(granted.get_future().get().granted);

    PulseAudioSystem nowhere("unix:/nonexistent/murvane-no-server");
    installed.reset();
    installed.emplace(nowhere);
    std::promise<AudioTapPermissionManager::PermissionState> denied;
    manager.currentState([&](auto state) { denied.set_value(state); });
    const auto state = denied.get_future().get();
    EXPECT_FALSE(state.granted);
    EXPECT_NE(state.osStatus, 0);
}

TEST_F(CapturerWithPulse, EchoCancelledDefaultInputRunsTheVoiceProcessingEngine)
{
    const auto module = pactl({"load-module", "module-echo-cancel", "source_master=murvane_feed_a.monitor",
                               "sink_master=murvane_speakers", "source_name=murvane_echo_cancelled",
                               "sink_name=murvane_echo_sink", "aec_method=webrtc"});
    if (!module)
        GTEST_SKIP() << "the echo-cancel module is not available";
    modules.prepend(module->trimmed());
    ASSERT_TRUE(pactl({"set-default-source", "murvane_echo_cancelled"}));
    ASSERT_TRUE(waitFor([&] { return pulse.defaultInputUID() == "murvane_echo_cancelled"; }));
    auto capturer = AudioCapturer::create({.device = *pulse.inputDevice("murvane_echo_cancelled"),
                                           .outputDirectory = dir.filePath("chunks"),
                                           .voiceProcessingRequested = true,
                                           .callback = collector.callback(),
                                           .environment = {&pulse, {}}});
    ASSERT_TRUE(capturer->start().has_value());
    EXPECT_EQ(capturer->micEngine(), MicEngine::voiceProcessing);
    // Speech-like input: a tone swept up and down (echo cancellers suppress steady tones as noise).
    std::vector<float> sweep(44100 * 4);
    double phase = 0;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const double t = double(i) / 44100;
        phase += 2 * std::numbers::pi * (300 + 400 * std::abs(std::sin(t * 3))) / 44100;
        sweep[i] = float(0.5 * std::sin(phase) * (0.6 + 0.4 * std::sin(t * 7)));
    }
    auto player = playIntoSink("murvane_feed_a", sweep, 44100);
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitFor([&] { return capturer->levelMeter().levels(AudioLevelMeter::uptime())[2] > 0.01f; }));
    QTest::qWait(1500);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    ASSERT_TRUE(chunk.microphone.has_value());
    const DecodedAudio decoded = decodeAudioFile(chunk.microphone->url.toLocalFile());
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_GT(decoded.seconds(), 1.0);
    EXPECT_GT(rms(decoded.samples, 1, 0, decoded.frames() - 30000, 22050), 0.01);
}
