// The capturer driven by a fake sound server: exact sample flow, cuts, muting, stop and release.
#include "CaptureTestSupport.h"

#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/LogCapture.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

using namespace murvane;
using namespace murvane::test;

class CapturerWithFakeServer : public testing::Test
{
protected:
    void SetUp() override
    {
        system.setInputDevices({fakeMicrophone()});
        system.setDefaultInput("mic");
        chunkDir = dir.filePath("chunks");
        fullDir = dir.filePath("full");
    }

    std::shared_ptr<AudioCapturer> makeCapturer(bool keepFull = true, bool voiceProcessing = false)
    {
        return AudioCapturer::create({.device = fakeMicrophone(),
                                      .outputDirectory = chunkDir,
                                      .shouldKeepFullRecordingLocally = keepFull,
                                      .fullRecordingDirectory = fullDir,
                                      .voiceProcessingRequested = voiceProcessing,
                                      .callback = collector.callback(),
                                      .environment = {&system, {}}});
    }

    FakeAudioInputStream *micStream() { return system.runningStream("mic"); }

    // Feeds frames of the signal in blocks with contiguous times from `first`.
    void feed(const std::vector<float> &signal, int64_t first, int64_t count, int block = 441)
    {
        for (int64_t at = first; at < first + count; at += block) {
            const int64_t n = std::min<int64_t>(block, first + count - at);
            micStream()->deliver(signal.data() + at, n, 100.0 + double(at) / 44100);
        }
    }

    QTemporaryDir dir;
    QString chunkDir;
    QString fullDir;
    FakeAudioSystem system;
    ChunkCollector collector;
};

TEST_F(CapturerWithFakeServer, NoSampleIsLostOrRepeatedAcrossCuts)
{
    auto capturer = makeCapturer();
    ASSERT_TRUE(capturer->start().has_value());
    ASSERT_NE(micStream(), nullptr);
    const int64_t total = 44100 * 3;
    const auto signal = sineWave(2750, 44100, total, 0.6f);
    // Cuts land while buffers are still queued for the writer: each buffer must reach exactly one chunk.
    // The first chunk's file appears with its first buffer, under the lock a cut takes: once it is
    // there, that buffer is in the first chunk whatever the cut meets. (The level meter hears a
    // buffer just before the writer takes it, so it cannot tell.)
    const auto firstChunkStarted = [&] {
        return !QDir(chunkDir).entryList({QStringLiteral("mic_0_*")}, QDir::Files).isEmpty();
    };
    feed(signal, 0, 50000);
    ASSERT_TRUE(waitFor(firstChunkStarted));
    capturer->cutChunk(false, false);
    feed(signal, 50000, 40000);
    capturer->cutChunk(false, false);
    feed(signal, 90000, total - 90000);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 3; }));

    std::vector<float> joined;
    const auto chunks = collector.snapshot();
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].index, int(i));
        EXPECT_EQ(chunks[i].isFinal, i == 2);
        // A chunk whose buffers were all still queued at its cut has none: they went to the next.
        if (!chunks[i].microphone && i > 0)
            continue;
        ASSERT_TRUE(chunks[i].microphone.has_value()) << i;
        EXPECT_FALSE(chunks[i].loopback.has_value());
        EXPECT_TRUE(QFileInfo(chunks[i].microphone->url.toLocalFile()).fileName().startsWith(QStringLiteral("mic_%1_").arg(i)));
        const DecodedAudio decoded = decodeAudioFile(chunks[i].microphone->url.toLocalFile());
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.sampleRate, 44100);
        EXPECT_EQ(decoded.channels, 1);
        joined.insert(joined.end(), decoded.samples.begin(), decoded.samples.end());
    }
    ASSERT_EQ(int64_t(joined.size()), total);
    std::vector<float> error(joined.size());
    for (size_t i = 0; i < joined.size(); ++i)
        error[i] = joined[i] - signal[i];
    // A shifted sample anywhere would leave an error near 0.25 for the rest of the signal.
    EXPECT_LT(rms(error, 1, 0, 2048, total - 4096), 0.05);

    // The full-session file holds the same samples in one piece.
    ASSERT_TRUE(capturer->fullRecordingFileURL().has_value());
    ASSERT_TRUE(waitFor([&] { return decodeAudioFile(*capturer->fullRecordingFileURL()).frames() >= total; }));
    const DecodedAudio full = decodeAudioFile(*capturer->fullRecordingFileURL());
    EXPECT_NEAR(double(full.frames()), double(total + 1024), 2); // fragmented: the priming stays in front
    EXPECT_TRUE(QFileInfo(*capturer->fullRecordingFileURL()).fileName().startsWith("full_"));
    EXPECT_EQ(QFileInfo(*capturer->fullRecordingFileURL()).dir().path(), fullDir);
}

TEST_F(CapturerWithFakeServer, TheFullSessionFileBeginsOnTheRecordingsClockWhereTheFirstChunkDoes)
{
    // The sound server delivers its first buffer 2.4 s after the start, with half a second of audio
    // it held back: the audio, the first chunk's and the full-session file's, begins 1.9 s in.
    FakeClock clock;
    ScopedClock clockGuard(clock);
    auto capturer = makeCapturer();
    ASSERT_TRUE(capturer->start().has_value());
    EXPECT_EQ(capturer->fullSessionStartOffset(), std::nullopt) << "no buffer yet";
    const auto signal = sineWave(440, 44100, 44100 * 2);
    clock.advance(2.4);
    feed(signal, 0, 22050, 22050);
    ASSERT_TRUE(waitFor([&] { return capturer->fullSessionStartOffset().has_value(); }));
    // Known from the first buffer: where its first sample lies, read once.
    EXPECT_NEAR(*capturer->fullSessionStartOffset(), 1.9, 0.025);
    for (int64_t at = 22050; at < 44100 * 2; at += 22050) {
        clock.advance(0.5);
        feed(signal, at, 22050, 22050);
    }
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    EXPECT_NEAR(chunk.chunkStartOffset, 1.9, 0.025);
    ASSERT_TRUE(capturer->fullSessionStartOffset().has_value());
    EXPECT_NEAR(*capturer->fullSessionStartOffset(), 1.9, 0.025)
            << "the full-session file and the first chunk begin with the same buffer";
}

namespace {

// A rising tone: every stretch of it sounds at one place only, so a piece of it lines up with the
// whole at one lag.
std::vector<float> chirp(double rate, int64_t frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    const double seconds = double(frames) / rate;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * (200 * t + (1800 / seconds) * t * t)));
    }
    return samples;
}

// Where `piece` lines up best in `whole`, searched from `from` to `to`.
int64_t bestLag(const std::vector<float> &piece, const std::vector<float> &whole, int64_t from, int64_t to)
{
    int64_t best = from;
    double bestError = INFINITY;
    for (int64_t lag = std::max<int64_t>(0, from); lag <= to && lag + int64_t(piece.size()) <= int64_t(whole.size()); ++lag) {
        double error = 0;
        for (size_t i = 0; i < piece.size() && error < bestError; ++i) {
            const double d = piece[i] - whole[size_t(lag) + i];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

} // namespace

// The wall clock at a hand-over has run on by a different amount at every cut (the files are
// finished first, late on a loaded machine): each chunk still begins where its first sample lies
// in the capture, which is where its audio lies in the full-session file the speakers' turns are
// timed on.
TEST_F(CapturerWithFakeServer, EachChunkBeginsWhereItsAudioLiesInTheFullSessionFile)
{
    FakeClock clock;
    ScopedClock clockGuard(clock);
    auto capturer = makeCapturer();
    ASSERT_TRUE(capturer->start().has_value());
    constexpr int rate = 44100;
    const int64_t total = rate * 4;
    const auto signal = chirp(rate, total);
    // Where the cuts fall in the audio, and how far the clock runs ahead of it before each one.
    const struct
    {
        int64_t at;
        double clockAhead;
    } cuts[] = {{44100, 0.2}, {75000, 0.6}, {136710, 0.05}};
    int64_t fed = 0;
    for (size_t i = 0; i < std::size(cuts); ++i) {
        for (; fed < cuts[i].at; fed += 441) {
            micStream()->deliver(signal.data() + fed, std::min<int64_t>(441, cuts[i].at - fed), 100.0 + double(fed) / rate);
            clock.advance(441.0 / rate);
        }
        clock.advance(cuts[i].clockAhead);
        capturer->cutChunk(false, false);
        ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == i + 1; }));
    }
    for (; fed < total; fed += 441)
        micStream()->deliver(signal.data() + fed, std::min<int64_t>(441, total - fed), 100.0 + double(fed) / rate);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == std::size(cuts) + 1; }));
    const auto chunks = collector.snapshot();
    ASSERT_TRUE(capturer->fullSessionStartOffset().has_value());
    const double fullStart = *capturer->fullSessionStartOffset();
    const QString fullPath = *capturer->fullRecordingFileURL();
    ASSERT_TRUE(waitFor([&] { return decodeAudioFile(fullPath).frames() >= total; }));
    const DecodedAudio full = decodeAudioFile(fullPath);

    std::optional<int64_t> priming; // the full-session file is fragmented: the encoder's priming stays in front
    for (size_t i = 0; i < chunks.size(); ++i) {
        // A chunk cut before any buffer reached it (the capture's queue is late on a loaded
        // machine) holds no audio and takes no room on the samples' clock.
        if (i > 0 && chunks[i - 1].microphone) {
            EXPECT_NEAR(chunks[i].chunkStartOffset, chunks[i - 1].chunkStartOffset + chunks[i - 1].duration, 1.0 / rate)
                    << "chunk " << i << " follows the one before on the samples' clock";
        }
        if (!chunks[i].microphone)
            continue;
        const DecodedAudio piece = decodeAudioFile(chunks[i].microphone->url.toLocalFile());
        // Buffers still queued at a cut go to the next chunk: a chunk may be short.
        const int64_t into = std::min<int64_t>(2048, piece.frames() / 4);
        const int64_t length = std::min<int64_t>(4096, piece.frames() - into - 512);
        if (length < 1024)
            continue;
        const std::vector<float> middle(piece.samples.begin() + into, piece.samples.begin() + into + length);
        const auto placed = int64_t(std::llround((chunks[i].chunkStartOffset - fullStart) * rate)) + into;
        const int64_t found = bestLag(middle, full.samples, placed - rate, placed + rate + 4096);
        if (!priming)
            priming = found - placed;
        EXPECT_NEAR(double(found - placed), double(*priming), 2)
                << "chunk " << i << " at " << chunks[i].chunkStartOffset << " s is heard "
                << double(found - placed - *priming) / rate << " s from there in the full-session file";
    }
    ASSERT_TRUE(priming.has_value());
    EXPECT_NEAR(double(*priming), 1024, 2);
}

// A source can hand over more audio than the clock ran: one catching up after a stall, or one
// whose clock runs fast. Its chunks still begin no earlier than the recording, each where the one
// before it ends.
TEST_F(CapturerWithFakeServer, AChunkAheadOfTheClockBeginsAtTheRecordingsStart)
{
    FakeClock clock;
    ScopedClock clockGuard(clock);
    auto capturer = makeCapturer(false);
    ASSERT_TRUE(capturer->start().has_value());
    clock.advance(1.0);
    feed(sineWave(440, 44100, 44100 * 2), 0, 44100 * 2); // two seconds in one
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    EXPECT_NEAR(chunk.duration, 2.0, 0.05);
    // Its first buffer came a second in and held 10 ms: that is where the audio begins, however
    // much came after it at once.
    EXPECT_NEAR(chunk.chunkStartOffset, 0.99, 0.005) << "not before the recording's start";
}

TEST_F(CapturerWithFakeServer, AChunkAheadOfTheClockBeginsWhereTheChunkBeforeEnds)
{
    FakeClock clock;
    ScopedClock clockGuard(clock);
    auto capturer = makeCapturer(false);
    ASSERT_TRUE(capturer->start().has_value());
    const auto signal = sineWave(440, 44100, 44100 * 3);
    clock.advance(1.0);
    feed(signal, 0, 44100);
    // Cut once the first chunk's file holds a buffer: a chunk cut before any reached it has no file
    // and is as long as the clock ran.
    ASSERT_TRUE(waitFor([&] { return !QDir(chunkDir).entryList({QStringLiteral("mic_0_*")}, QDir::Files).isEmpty(); }));
    capturer->cutChunk(false, false);
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    feed(signal, 44100, 44100 * 2); // two seconds while the clock stands
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));
    const auto chunks = collector.snapshot();
    EXPECT_GE(chunks[0].chunkStartOffset, 0);
    EXPECT_NEAR(chunks[0].duration + chunks[1].duration, 3.0, 0.05);
    EXPECT_NEAR(chunks[1].chunkStartOffset, chunks[0].chunkStartOffset + chunks[0].duration, 1e-9)
            << "the second chunk begins where the first ends, not over it";
}

TEST_F(CapturerWithFakeServer, MutedAudioIsWrittenAsSilenceOfTheSameLength)
{
    auto capturer = makeCapturer(false);
    ASSERT_TRUE(capturer->start().has_value());
    const auto signal = sineWave(1000, 44100, 44100);
    capturer->setMuted(true);
    feed(signal, 0, 44100);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const auto chunk = collector.snapshot().front();
    ASSERT_TRUE(chunk.microphone.has_value());
    const DecodedAudio decoded = decodeAudioFile(chunk.microphone->url.toLocalFile());
    EXPECT_EQ(decoded.frames(), 44100);
    EXPECT_LT(rms(decoded.samples), 0.001);
    EXPECT_EQ(capturer->levelMeter().levels(AudioLevelMeter::uptime())[2], 0.0f);
}

TEST_F(CapturerWithFakeServer, SkippingCutReusesTheIndexAndRepeatedFinalCutsAreIgnored)
{
    LogCapture log;
    auto capturer = makeCapturer(false);
    ASSERT_TRUE(capturer->start().has_value());
    const auto signal = sineWave(1000, 44100, 44100);
    feed(signal, 0, 4410);
    capturer->cutChunk(false, true); // dropped, not handed over
    EXPECT_EQ(capturer->chunkIndex(), 0);
    feed(signal, 4410, 4410);
    capturer->cutChunk(false, false);
    capturer->stopRecording();
    capturer->stopRecording();
    capturer->cutChunk(true, false);
    capturer->cutChunk(false, false); // after stop: nothing
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));
    QTest::qWait(100);
    const auto chunks = collector.snapshot();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].index, 0);
    EXPECT_FALSE(chunks[0].isFinal);
    EXPECT_EQ(chunks[1].index, 1);
    EXPECT_TRUE(chunks[1].isFinal);
    const QStringList texts = loggedMessages(log);
    EXPECT_TRUE(texts.contains("Mic engine: capture_session")) << texts.join("\n").toStdString();
    EXPECT_EQ(texts.count("stopRecording() called while already stopping; ignoring"), 1);
    EXPECT_EQ(texts.count("Skipping cutChunk(final): already finalized"), 1);
}

TEST_F(CapturerWithFakeServer, StopWithoutStartHandsOverOneEmptyFinalChunk)
{
    auto capturer = makeCapturer();
    capturer->setRecordingId(QStringLiteral("rec-1"));
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    EXPECT_EQ(chunk.index, 0);
    EXPECT_TRUE(chunk.isFinal);
    EXPECT_EQ(chunk.duration, 0);
    EXPECT_EQ(chunk.chunkStartOffset, 0);
    EXPECT_EQ(chunk.recordingId, QStringLiteral("rec-1"));
    EXPECT_FALSE(chunk.microphone || chunk.loopback);
}

TEST_F(CapturerWithFakeServer, ReleasingWithoutStopFinishesTheFullSessionFileButHandsNothingOver)
{
    auto capturer = makeCapturer();
    ASSERT_TRUE(capturer->start().has_value());
    feed(sineWave(1000, 44100, 44100), 0, 44100);
    const QString full = *capturer->fullRecordingFileURL();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(full); })); // the first buffer started it
    QTest::qWait(200);                                             // and the rest reached the writer
    capturer.reset();
    EXPECT_TRUE(decodeAudioFile(full).ok());
    QTest::qWait(100);
    EXPECT_EQ(collector.chunkCount(), 0u);
}

TEST_F(CapturerWithFakeServer, StartFailuresAreReportedAndNothingRecords)
{
    system.setConnectError(AudioError{6, "pa_context_connect", "Connection refused"});
    auto capturer = makeCapturer();
    ASSERT_EQ(collector.errors.size(), 1u);
    EXPECT_EQ(collector.errors.front().failureReason().plainText(), "Failed to get AVCaptureDeviceInput");
    const Result<void> started = capturer->start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().failureReason().plainText(), "Failed to start audio capture");
    EXPECT_EQ(capturer->recordingDuration(), 0);
    EXPECT_FALSE(QDir(chunkDir).exists() && !QDir(chunkDir).isEmpty());
    EXPECT_FALSE(capturer->fullRecordingFileURL().has_value());
}

TEST_F(CapturerWithFakeServer, VoiceProcessingIsUsedWhenEchoCancellationIsLoaded)
{
    AudioDevice echoCancelled = fakeMicrophone("mic.echo-cancel", "Echo-Cancel Source");
    echoCancelled.ownerModule = "module-echo-cancel";
    echoCancelled.masterDevice = "mic";
    system.setInputDevices({fakeMicrophone(), echoCancelled});
    auto capturer = makeCapturer(false, true);
    ASSERT_TRUE(capturer->start().has_value());
    EXPECT_EQ(capturer->micEngine(), MicEngine::voiceProcessing);
    ASSERT_NE(system.runningStream("mic.echo-cancel"), nullptr);
    EXPECT_EQ(system.runningStream("mic"), nullptr);
    capturer->stopRecording();

    // Without the filter the wish falls back to plain capture.
    system.setInputDevices({fakeMicrophone()});
    auto plain = makeCapturer(false, true);
    ASSERT_TRUE(plain->start().has_value());
    EXPECT_EQ(plain->micEngine(), MicEngine::captureSession);
    EXPECT_NE(system.runningStream("mic"), nullptr);
}

TEST_F(CapturerWithFakeServer, WithoutSystemAudioTheRecordingGoesOnWithTheMicrophone)
{
    LogCapture log;
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .enableLoopbackAudio = true,
                                           .shouldKeepFullRecordingLocally = true,
                                           .fullRecordingDirectory = fullDir,
                                           .callback = collector.callback(),
                                           .environment = {&system, {}}});
    ASSERT_TRUE(capturer->start().has_value()); // there is no output device to record
    feed(sineWave(500, 44100, 4410), 0, 4410);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    EXPECT_TRUE(chunk.microphone.has_value());
    EXPECT_FALSE(chunk.loopback.has_value());
    const QStringList texts = loggedMessages(log);
    EXPECT_TRUE(texts.contains("Failed to start System Audio Tap")) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.contains("System Audio Tap failed to start; full session will be mic-only"));
}

TEST_F(CapturerWithFakeServer, SystemAudioDeliveredBeforeStopIsAllInTheFinalChunk)
{
    addFakeSpeakers(system, {fakeMicrophone()});
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .enableLoopbackAudio = true,
                                           .callback = collector.callback(),
                                           .environment = {&system, {}}});
    ASSERT_TRUE(capturer->start().has_value());
    FakeAudioInputStream *tap = system.runningStream("speakers.monitor");
    ASSERT_NE(tap, nullptr);
    // Many small buffers right before stop: some still wait on the tap's queue when stop begins.
    const auto signal = sineWave(700, 48000, 48000, 0.5f);
    for (int64_t at = 0; at < 48000; at += 48)
        tap->deliver(signal.data() + at, 48, 100.0 + double(at) / 48000);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    ASSERT_TRUE(chunk.loopback.has_value());
    const DecodedAudio decoded = decodeAudioFile(chunk.loopback->url.toLocalFile());
    EXPECT_EQ(decoded.sampleRate, 48000);
    EXPECT_EQ(decoded.frames(), 48000);
}

TEST_F(CapturerWithFakeServer, DeviceSwitchCutsAChunkOlderThanOneSecondOnly)
{
    LogCapture log;
    system.setInputDevices({fakeMicrophone(), fakeMicrophone("usb", "USB Headset")});
    auto capturer = makeCapturer(false);
    ASSERT_TRUE(capturer->start().has_value());
    // Young chunk: the switch happens, the cut does not.
    capturer->updateInputDevice(fakeMicrophone("usb", "USB Headset"));
    ASSERT_TRUE(waitFor([&] { return system.runningStream("usb") != nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(capturer->chunkIndex(), 0);
    EXPECT_EQ(system.runningStream("mic"), nullptr);
    EXPECT_FALSE(loggedMessages(log).filter(QRegularExpression("^Device-switch cut skipped — current chunk is only 0\\.\\d\\ds old$")).isEmpty())
        << log.texts().join("\n").toStdString();
    // A chunk of a second or more is cut at the switch.
    QTest::qWait(1050);
    capturer->updateInputDevice(fakeMicrophone());
    ASSERT_TRUE(waitFor([&] { return capturer->chunkIndex() == 1; }));
    EXPECT_NE(system.runningStream("mic"), nullptr);
    // A device that is gone keeps the current input.
    capturer->updateInputDevice(fakeMicrophone("gone", "Gone"));
    QTest::qWait(100);
    EXPECT_NE(system.runningStream("mic"), nullptr);
    EXPECT_EQ(capturer->chunkIndex(), 1);
}

TEST_F(CapturerWithFakeServer, VoiceProcessingFallsBackToPlainCaptureWhenItCannotRestart)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedClock clockGuard(clock);
    ScopedScheduler schedulerGuard(scheduler);
    AudioDevice echoCancelled = fakeMicrophone("mic.echo-cancel", "Echo-Cancel Source");
    echoCancelled.ownerModule = "module-echo-cancel";
    echoCancelled.masterDevice = "mic";
    system.setInputDevices({fakeMicrophone(), echoCancelled, fakeMicrophone("usb", "USB Headset")});
    auto capturer = makeCapturer(false, true);
    ASSERT_TRUE(capturer->start().has_value());
    ASSERT_EQ(capturer->micEngine(), MicEngine::voiceProcessing);

    // The new default input has no echo cancellation: the restart 0.3 s later cannot start it.
    system.setDefaultInput("usb");
    ASSERT_TRUE(waitFor([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(0.29);
    EXPECT_EQ(capturer->micEngine(), MicEngine::voiceProcessing);
    scheduler.advance(0.01);
    ASSERT_TRUE(waitFor([&] { return capturer->micEngine() == MicEngine::captureSession; }));
    ASSERT_TRUE(waitFor([&] { return system.runningStream("mic") != nullptr; }));
    EXPECT_EQ(system.runningStream("mic.echo-cancel"), nullptr);
}

namespace {
// A writer that refuses to start; everything else is the real one's.
class RefusingWriter final : public AudioFileWriter
{
public:
    explicit RefusingWriter(std::unique_ptr<AudioFileWriter> inner) : m_inner(std::move(inner)) {}
    QString outputPath() const override { return m_inner->outputPath(); }
    Status status() const override { return m_failed ? Status::Failed : m_inner->status(); }
    QString error() const override { return QStringLiteral("refused ") + QFileInfo(outputPath()).fileName(); }
    bool startWriting() override { m_failed = true; return false; }
    void startSession(MediaTime time) override { m_inner->startSession(time); }
    bool isReadyForMoreMediaData() const override { return false; }
    bool append(const AudioSampleBuffer &) override { return false; }
    bool finishWriting() override { return false; }
    void cancelWriting() override {}

private:
    std::unique_ptr<AudioFileWriter> m_inner;
    bool m_failed = false;
};

// The logged lines that begin with `message`.
QStringList logged(const LogCapture &log, const QString &message)
{
    QStringList found;
    for (const QString &text : log.texts())
        if (text.startsWith(message))
            found.append(text);
    return found;
}

// One line `message` tells the loss, with the refusal of `first`, not of its replacement `second`.
void expectToldWithFirstRefusal(const LogCapture &log, const QString &message, const QString &first,
                                const QString &second)
{
    const QStringList reported = logged(log, message);
    ASSERT_EQ(reported.size(), 1) << log.texts().join("\n").toStdString();
    EXPECT_TRUE(reported.front().contains(QStringLiteral("refused ") + first))
            << "expected the error of " << first.toStdString() << ", got: " << reported.front().toStdString();
    EXPECT_FALSE(reported.front().contains(second)) << reported.front().toStdString();
}
} // namespace

TEST_F(CapturerWithFakeServer, WriterThatCannotStartIsReplacedOncePerChunk)
{
    for (const int refusals : {1, 2}) {
        LogCapture log;
        std::atomic<int> created{0};
        QStringList names;
        std::mutex namesMutex;
        AudioFileWriterFactory factory = [&](const QString &path, const AudioFileWriterSettings &settings)
            -> tl::expected<std::unique_ptr<AudioFileWriter>, QString> {
            auto writer = createAacFileWriter(path, settings);
            if (!writer)
                return writer;
            {
                std::lock_guard lock(namesMutex);
                names.append(QFileInfo(path).fileName());
            }
            if (created++ < refusals)
                return std::make_unique<RefusingWriter>(std::move(*writer));
            return writer;
        };
        ChunkCollector chunks;
        auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                               .outputDirectory = dir.filePath(QStringLiteral("r%1").arg(refusals)),
                                               .callback = chunks.callback(),
                                               .environment = {&system, factory}});
        ASSERT_TRUE(capturer->start().has_value());
        feed(sineWave(500, 44100, 22050), 0, 22050);
        capturer->stopRecording();
        ASSERT_TRUE(waitFor([&] { return chunks.chunkCount() == 1; }));
        const RecordedChunk chunk = chunks.snapshot().front();
        std::lock_guard lock(namesMutex);
        ASSERT_EQ(names.size(), 2) << names.join(",").toStdString(); // the first file and one "_r2"
        EXPECT_TRUE(names.at(1).endsWith("_r2.m4a"));
        if (refusals == 1) {
            ASSERT_TRUE(chunk.microphone.has_value());
            EXPECT_TRUE(chunk.microphone->url.toLocalFile().endsWith("_r2.m4a"));
            EXPECT_EQ(decodeAudioFile(chunk.microphone->url.toLocalFile()).frames(), 22050);
        } else {
            EXPECT_FALSE(chunk.microphone.has_value()); // the chunk's microphone audio is lost
            expectToldWithFirstRefusal(log, QStringLiteral("Mic input append failed"), names.at(0), names.at(1));
        }
    }
}

// The system-audio writer that cannot start, nor its one replacement: the chunk's system audio is
// lost and the loss is told with the first writer's refusal.
TEST_F(CapturerWithFakeServer, SystemWriterThatCannotStartTwiceIsToldWithTheFirstRefusal)
{
    LogCapture log;
    addFakeSpeakers(system, {fakeMicrophone()});
    QStringList refused;
    std::mutex refusedMutex;
    AudioFileWriterFactory factory
            = [&](const QString &path,
                  const AudioFileWriterSettings &settings) -> tl::expected<std::unique_ptr<AudioFileWriter>, QString> {
        auto writer = createAacFileWriter(path, settings);
        if (!writer || !QFileInfo(path).fileName().startsWith(QStringLiteral("system_")))
            return writer;
        std::lock_guard lock(refusedMutex);
        refused.append(QFileInfo(path).fileName());
        return std::make_unique<RefusingWriter>(std::move(*writer));
    };
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .enableLoopbackAudio = true,
                                           .callback = collector.callback(),
                                           .environment = {&system, factory}});
    ASSERT_TRUE(capturer->start().has_value());
    FakeAudioInputStream *tap = system.runningStream("speakers.monitor");
    ASSERT_NE(tap, nullptr);
    const auto signal = sineWave(700, 48000, 4800, 0.5f);
    tap->deliver(signal.data(), 4800, 100.0);
    feed(sineWave(500, 44100, 4410), 0, 4410);
    // The tap's buffer has met the writer and its replacement before the stop.
    const QString message = QStringLiteral("Loopback writer failed to start — chunk system audio lost");
    ASSERT_TRUE(waitFor([&] { return !logged(log, message).isEmpty(); })) << log.texts().join("\n").toStdString();
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    EXPECT_FALSE(collector.snapshot().front().loopback.has_value());
    std::lock_guard lock(refusedMutex);
    ASSERT_EQ(refused.size(), 2) << refused.join(",").toStdString(); // the first file and one "_r2"
    expectToldWithFirstRefusal(log, message, refused.at(0), refused.at(1));
}

// The chunk folder stops taking files during the recording (made read-only, or full): the first
// chunk file that cannot be made is a write failure the session hears, never a chunk that silently
// keeps nothing.
TEST_F(CapturerWithFakeServer, AChunkFileThatCannotBeMadeIsAWriteFailure)
{
    LogCapture log;
    std::atomic<bool> refuse{false};
    AudioFileWriterFactory factory = [&](const QString &path, const AudioFileWriterSettings &settings)
        -> tl::expected<std::unique_ptr<AudioFileWriter>, QString> {
        if (refuse && !QFileInfo(path).fileName().startsWith(QStringLiteral("full_")))
            return tl::make_unexpected(QStringLiteral("Read-only file system"));
        return createAacFileWriter(path, settings);
    };
    std::mutex failuresMutex;
    QStringList failures;
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .shouldKeepFullRecordingLocally = true,
                                           .fullRecordingDirectory = fullDir,
                                           .callback = collector.callback(),
                                           .writeFailureCallback =
                                                   [&](const CommonError &error) {
                                                       std::lock_guard lock(failuresMutex);
                                                       const ErrorPtr reason = error.underlyingError();
                                                       failures.append(error.fullDescription() + QStringLiteral(": ")
                                                                       + QString::fromUtf8(reason ? reason->what() : ""));
                                                   },
                                           .environment = {&system, factory}});
    ASSERT_TRUE(capturer->start().has_value());
    feed(sineWave(500, 44100, 22050), 0, 22050);
    refuse = true;
    capturer->cutChunk(false, false);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(failuresMutex);
        return !failures.isEmpty();
    }));
    capturer->stopRecording();
    // The full-session file, which its own folder still takes, is finished whole.
    ASSERT_TRUE(waitFor([&] { return !loggedMessages(log).filter("Full-session container finalized").isEmpty(); }))
        << log.texts().join("\n").toStdString();
    std::lock_guard lock(failuresMutex);
    ASSERT_EQ(failures.size(), 1) << failures.join("\n").toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("could not be created"))) << failures.first().toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("Read-only file system"))) << failures.first().toStdString();
}

namespace {
// A writer whose file cannot be completed, as on a full disk; everything else is the real one's.
class UnfinishableWriter final : public AudioFileWriter
{
public:
    explicit UnfinishableWriter(std::unique_ptr<AudioFileWriter> inner) : m_inner(std::move(inner)) {}
    QString outputPath() const override { return m_inner->outputPath(); }
    Status status() const override { return m_failed ? Status::Failed : m_inner->status(); }
    QString error() const override { return m_failed ? QStringLiteral("No space left on device") : m_inner->error(); }
    bool startWriting() override { return m_inner->startWriting(); }
    void startSession(MediaTime time) override { m_inner->startSession(time); }
    bool isReadyForMoreMediaData() const override { return !m_failed && m_inner->isReadyForMoreMediaData(); }
    bool append(const AudioSampleBuffer &buffer) override { return m_inner->append(buffer); }
    bool finishWriting() override
    {
        m_failed = true;
        return false;
    }
    void cancelWriting() override { m_inner->cancelWriting(); }

private:
    std::unique_ptr<AudioFileWriter> m_inner;
    bool m_failed = false;
};

} // namespace

TEST_F(CapturerWithFakeServer, FilesThatCannotBeFinishedAreReported)
{
    LogCapture log;
    AudioFileWriterFactory factory = [](const QString &path, const AudioFileWriterSettings &settings)
        -> tl::expected<std::unique_ptr<AudioFileWriter>, QString> {
        auto writer = createAacFileWriter(path, settings);
        if (!writer)
            return writer;
        return std::make_unique<UnfinishableWriter>(std::move(*writer));
    };
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .shouldKeepFullRecordingLocally = true,
                                           .fullRecordingDirectory = fullDir,
                                           .callback = collector.callback(),
                                           .environment = {&system, factory}});
    ASSERT_TRUE(capturer->start().has_value());
    feed(sineWave(500, 44100, 4410), 0, 4410);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    ASSERT_TRUE(waitFor([&] { return loggedMessages(log).contains("Failed to finish full-session container"); }))
        << log.texts().join("\n").toStdString();
    const QStringList texts = loggedMessages(log);
    EXPECT_TRUE(texts.contains("Failed to finish microphone chunk file")) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.filter("Full-session container finalized").isEmpty());
    // A file that could not be finished is not whole: it is removed, not handed over, and the
    // chunk carries the failure so that its loss is counted.
    const RecordedChunk chunk = collector.snapshot().front();
    EXPECT_FALSE(chunk.microphone.has_value());
    ASSERT_TRUE(chunk.writeError);
    EXPECT_TRUE(QDir(chunkDir).entryList(QDir::Files).isEmpty()) << QDir(chunkDir).entryList(QDir::Files).join(",").toStdString();
}

namespace {
// The real writer, counting the frames appended to it (read from any thread).
class CountingWriter final : public AudioFileWriter
{
public:
    CountingWriter(std::unique_ptr<AudioFileWriter> inner, std::shared_ptr<std::atomic<int64_t>> frames)
        : m_inner(std::move(inner)), m_frames(std::move(frames))
    {
    }
    QString outputPath() const override { return m_inner->outputPath(); }
    Status status() const override { return m_inner->status(); }
    QString error() const override { return m_inner->error(); }
    int systemError() const override { return m_inner->systemError(); }
    double writtenDuration() const override { return m_inner->writtenDuration(); }
    bool startWriting() override { return m_inner->startWriting(); }
    void startSession(MediaTime time) override { m_inner->startSession(time); }
    bool isReadyForMoreMediaData() const override { return m_inner->isReadyForMoreMediaData(); }
    bool append(const AudioSampleBuffer &buffer) override
    {
        const bool appended = m_inner->append(buffer);
        *m_frames += buffer.frameCount;
        return appended;
    }
    bool finishWriting() override { return m_inner->finishWriting(); }
    void cancelWriting() override { m_inner->cancelWriting(); }

private:
    std::unique_ptr<AudioFileWriter> m_inner;
    std::shared_ptr<std::atomic<int64_t>> m_frames;
};
} // namespace

TEST_F(CapturerWithFakeServer, StopDuringACutOnAnotherThreadHandsEachFileOverOnce)
{
    // The next chunk's writer is being created when stop begins on another thread.
    std::promise<void> creating;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto firstChunkFrames = std::make_shared<std::atomic<int64_t>>(0);
    AudioFileWriterFactory factory = [&](const QString &path, const AudioFileWriterSettings &settings)
        -> tl::expected<std::unique_ptr<AudioFileWriter>, QString> {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith("mic_1_")) {
            creating.set_value();
            released.wait();
        }
        auto writer = createAacFileWriter(path, settings);
        if (writer && name.startsWith("mic_0_"))
            return std::make_unique<CountingWriter>(std::move(*writer), firstChunkFrames);
        return writer;
    };
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .callback = collector.callback(),
                                           .environment = {&system, factory}});
    ASSERT_TRUE(capturer->start().has_value());
    feed(sineWave(500, 44100, 4410), 0, 4410);
    // A cut sends buffers still queued to the next chunk: the cut comes once the first chunk's
    // writer has all of them, however late its thread runs on a loaded machine.
    ASSERT_TRUE(waitFor([&] { return firstChunkFrames->load() == 4410; })) << firstChunkFrames->load();
    std::thread cutter([&] { capturer->cutChunk(false, false); });
    ASSERT_EQ(creating.get_future().wait_for(std::chrono::milliseconds(hangGuard(5000))), std::future_status::ready);
    std::thread stopper([&] { capturer->stopRecording(); });
    QTest::qWait(100);
    release.set_value();
    cutter.join();
    stopper.join();

    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 2; }));
    const auto chunks = collector.snapshot();
    EXPECT_EQ(chunks[0].index, 0);
    EXPECT_FALSE(chunks[0].isFinal);
    EXPECT_EQ(chunks[1].index, 1);
    EXPECT_TRUE(chunks[1].isFinal);
    ASSERT_TRUE(chunks[0].microphone.has_value());
    EXPECT_EQ(decodeAudioFile(chunks[0].microphone->url.toLocalFile()).frames(), 4410);
    // The final chunk has its own file or none, never the first chunk's again.
    if (chunks[1].microphone) {
        EXPECT_NE(chunks[1].microphone->url.toLocalFile(), chunks[0].microphone->url.toLocalFile());
    }
}

TEST_F(CapturerWithFakeServer, MissingChunkFolderIsCreatedForTheRetry)
{
    auto capturer = makeCapturer(false);
    ASSERT_TRUE(capturer->start().has_value());
    feed(sineWave(500, 44100, 4410), 0, 4410);
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
    const RecordedChunk chunk = collector.snapshot().front();
    ASSERT_TRUE(chunk.microphone.has_value());
    EXPECT_TRUE(chunk.microphone->url.toLocalFile().endsWith("_retry.m4a"));
}

TEST_F(CapturerWithFakeServer, StoppingEndsAPendingEngineRestart)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedClock clockGuard(clock);
    ScopedScheduler schedulerGuard(scheduler);
    AudioDevice echoCancelled = fakeMicrophone("mic.echo-cancel", "Echo-Cancel Source");
    echoCancelled.ownerModule = "module-echo-cancel";
    echoCancelled.masterDevice = "mic";
    system.setInputDevices({fakeMicrophone(), echoCancelled, fakeMicrophone("usb", "USB Headset")});
    auto capturer = makeCapturer(false, true);
    ASSERT_TRUE(capturer->start().has_value());
    system.setDefaultInput("usb");
    ASSERT_TRUE(waitFor([&] { return scheduler.pendingCount() > 0; }));
    capturer->stopRecording();
    scheduler.advance(1.0);
    QTest::qWait(100);
    EXPECT_EQ(capturer->micEngine(), MicEngine::voiceProcessing); // no fall-back happened
    EXPECT_TRUE(system.runningStreams().isEmpty());
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
}

TEST_F(CapturerWithFakeServer, ConverterFailureNamesBothRatesWithOneDecimal)
{
    addFakeSpeakers(system, {fakeMicrophone()});
    AudioDevice speakers = system.outputDevices().front();
    speakers.sampleRate = 800000; // beyond what the converter accepts
    system.setOutputDevices({speakers});
    LogCapture log;
    auto capturer = AudioCapturer::create({.device = fakeMicrophone(),
                                           .outputDirectory = chunkDir,
                                           .enableLoopbackAudio = true,
                                           .shouldKeepFullRecordingLocally = true,
                                           .fullRecordingDirectory = fullDir,
                                           .callback = collector.callback(),
                                           .environment = {&system, {}}});
    ASSERT_TRUE(capturer->start().has_value());
    FakeAudioInputStream *tap = system.runningStream("speakers.monitor");
    ASSERT_NE(tap, nullptr);
    const std::vector<float> stereo(2 * 8000, 0.25f);
    tap->deliver(stereo.data(), 8000, 100.0);
    const QString expected = QStringLiteral("Failed to create AVAudioConverter: 800000.0 Hz → 44100.0 Hz");
    EXPECT_TRUE(waitFor([&] { return loggedMessages(log).contains(expected); }, 3000))
        << loggedMessages(log).filter("AVAudioConverter").join("\n").toStdString();
    capturer->stopRecording();
    ASSERT_TRUE(waitFor([&] { return collector.chunkCount() == 1; }));
}
