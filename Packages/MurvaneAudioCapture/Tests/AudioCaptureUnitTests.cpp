// Small building blocks: the AAC rate rule, the level meter, output routes, the frame clock,
// the restart verdict and the standalone writer.
#include "CaptureTestSupport.h"

#include "MurvaneAudioCapture/AudioConfiguration.h"
#include "MurvaneAudioCapture/CaptureDevice.h"
#include "MurvaneAudioCapture/SampleBufferProcessor.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneAudioCapture/SystemAudioTapCapture.h"
#include "MurvaneAudioCapture/VoiceProcessingMicInput.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace murvane;
using namespace murvane::test;

// Runs each part alone on inputs whose results can be worked out by hand. Rules without state are
// checked value by value, while code that needs a sound server gets a FakeAudioSystem whose
// devices, default and failures the test sets. Times are mostly passed in as arguments, which
// keeps the expected values exact. Within a test the order of calls matters, because the meter,
// the frame clock and the fake system carry their state from one expectation to the next.
TEST(AacSampleRate, NearestOfTheTwoRatesWithTiesToFortyEightThousand)
{
    // The midpoint is 46050, 1950 Hz from both rates, and goes up; 46049 is 1949 from 44100 and
    // 1951 from 48000, so it goes down. Rates outside the pair take the nearer end.
    const std::pair<double, int> cases[] = {{44100, 44100}, {48000, 48000}, {47999.5, 48000}, {44100.9, 44100},
                                            {16000, 44100}, {96000, 48000}, {46050, 48000},   {46049, 44100}};
    for (const auto &[rate, expected] : cases)
        EXPECT_EQ(aacSampleRate(rate), expected) << rate;
}

TEST(AudioLevelMeter, LevelsAreStampedAndGoStaleAfter300Milliseconds)
{
    AudioLevelMeter meter;
    EXPECT_EQ(meter.levels(10.0), (std::array<float, 3>{0, 0, 0}));
    meter.update(0.5f, 10.0, AudioLevelMeter::Source::microphone);
    meter.update(0.25f, 10.0, AudioLevelMeter::Source::system);
    // In double arithmetic 10.3 - 10.0 is slightly more than 0.3, so a staleness check written as
    // that difference > 0.3 would fail here.
    EXPECT_EQ(meter.levels(10.3), (std::array<float, 3>{0.5f, 0.25f, 0.5f}));
    EXPECT_EQ(meter.levels(10.301), (std::array<float, 3>{0, 0, 0}));
    meter.update(-1.0f, 20.0, AudioLevelMeter::Source::microphone); // clamped to 0
    // The microphone level is fresh at 20.0 and the system level long stale, so this zero comes
    // from the clamp and not from age.
    EXPECT_EQ(meter.levels(20.0)[2], 0.0f);
}

TEST(AudioLevelMeter, RmsOfFloatAndIntegerBuffers)
{
    // The most negative sample gives exactly 1.0 only when samples are divided by 32768; dividing
    // by 32767 would miss the float comparison.
    std::vector<int16_t> full(256, -32768);
    AudioSampleBuffer integer;
    integer.format = {44100, 1, SampleFormat::Int16};
    integer.data = QByteArray(reinterpret_cast<const char *>(full.data()), qsizetype(full.size() * 2));
    integer.frameCount = 256;
    EXPECT_FLOAT_EQ(*AudioLevelMeter::level(integer), 1.0f);
    // One second holds 1000 whole periods, so the RMS of the full-scale sine is 1/√2, about
    // 0.7071.
    const auto sine = sineWave(1000, 44100, 44100, 1.0f);
    EXPECT_NEAR(*AudioLevelMeter::level(AudioSampleBuffer::fromFloats(sine.data(), 44100, 1, 44100, {})), 0.7071, 0.001);
    AudioSampleBuffer compressed = integer;
    compressed.format.sampleFormat = SampleFormat::Compressed;
    // The bytes are the same as before, but compressed data holds no samples to measure, so there
    // is no level rather than a zero.
    EXPECT_FALSE(AudioLevelMeter::level(compressed).has_value());
}

TEST(AudioOutputRoute, Classification)
{
    using namespace AudioOutputRoutes;
    // Transport and name are equal in this pair, so the port alone decides; the Bluetooth and USB
    // cases have no port and differ by name.
    EXPECT_EQ(classify("pci", "ispk", "Built-in Audio"), AudioOutputRoute::builtInSpeakers);
    EXPECT_EQ(classify("pci", "hdpn", "Built-in Audio"), AudioOutputRoute::headphones);
    EXPECT_EQ(classify("bluetooth", "", "AirPods Pro"), AudioOutputRoute::headphones);
    EXPECT_EQ(classify("bluetooth", "", "Living Room Soundbar"), AudioOutputRoute::external);
    EXPECT_EQ(classify("usb", "", "USB Headset"), AudioOutputRoute::headphones);
    EXPECT_EQ(classify("hdmi", "", "LG Monitor"), AudioOutputRoute::external);
    EXPECT_EQ(classify("", "", "Anything"), AudioOutputRoute::unknown);
    EXPECT_EQ(analyticsValue(AudioOutputRoute::builtInSpeakers), "built_in_speakers");

    FakeAudioSystem system;
    // No default output is set yet, which gives unknown and not an error.
    EXPECT_EQ(current(system), AudioOutputRoute::unknown);
    AudioDevice speakers;
    speakers.uniqueID = "alsa_output.pci";
    speakers.name = "Built-in Audio Analog Stereo";
    speakers.transport = "pci";
    // The sound server's own port name, unlike the short codes passed to classify() above, must
    // also lead to headphones.
    speakers.activePort = "analog-output-headphones";
    system.setOutputDevices({speakers});
    system.setDefaultOutput(speakers.uniqueID);
    EXPECT_EQ(current(system), AudioOutputRoute::headphones);
}

TEST(AudioOutputRoute, InterruptionIsFoundAlongTheChain)
{
    // The interruption sits one level below the error that is passed in, so the check has to
    // follow underlying errors. The same message without that cause must not match.
    const auto interruption = std::make_shared<PlatformError>("AVFoundationErrorDomain", -11847);
    EXPECT_TRUE(isAVFoundationInterruption(CommonError("Capture stopped", {.underlyingError = interruption})));
    EXPECT_FALSE(isAVFoundationInterruption(CommonError("Capture stopped")));
}

TEST(Catching, ForeignExceptionsBecomeExceptionErrors)
{
    try {
        catching([]() -> int { throw std::runtime_error("device vanished"); });
        // Reached only if the exception was swallowed; an exception of another type escapes the
        // handler below and fails the test as well.
        FAIL();
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), "ai.murvane.exception");
        EXPECT_EQ(error.localizedDescription(), "device vanished");
        EXPECT_TRUE(error.userInfo().contains("ExceptionName"));
        EXPECT_EQ(error.userInfo().value("ExceptionReason").toString(), "device vanished");
    }
    // The module's own errors pass through with their type kept, and a plain result comes back
    // unchanged.
    EXPECT_THROW(catching([]() -> int { throw CommonError("ours"); }), CommonError);
    EXPECT_EQ(catching([] { return 7; }), 7);
}

TEST(VoiceProcessingFrameClock, FollowsFramesAndKeepsRealHoles)
{
    VoiceProcessingMicInput::FrameClock clock;
    clock.sampleRate = 44100;
    const double d = 2048.0 / 44100;
    EXPECT_EQ(clock.stamp(2048, 5.0, 0.0, d), MediaTime::fromSeconds(5.0, 44100));
    // The host time jumps to 9.0 but the stamp moves by just 2048 frames, because the base was
    // fixed by the first buffer.
    EXPECT_EQ(clock.stamp(2048, 9.0, d, d), MediaTime::fromSeconds(5.0, 44100) + MediaTime(2048, 44100));
    // A 0.2 s hole stays a hole.
    EXPECT_EQ(clock.stamp(2048, 0, 2 * d + 0.2, d), MediaTime::fromSeconds(5.0, 44100) + MediaTime(4096 + 8820, 44100));
    // Holes of 0.02 s or 1.5 s are not compensated.
    EXPECT_EQ(clock.stamp(2048, 0, 3 * d + 0.2 + 0.02, d), MediaTime::fromSeconds(5.0, 44100) + MediaTime(6144 + 8820, 44100));
    // The buffer before began at 3d + 0.22, so this one was expected at 4d + 0.22; the gap is 1.5
    // s, above the 1 s limit, and the count still holds only the 8820 frames of the earlier hole.
    EXPECT_EQ(clock.stamp(2048, 0, 4 * d + 1.72, d), MediaTime::fromSeconds(5.0, 44100) + MediaTime(8192 + 8820, 44100));
    // Without input times nothing is compared.
    EXPECT_EQ(clock.stamp(2048, 0, std::nullopt, d), MediaTime::fromSeconds(5.0, 44100) + MediaTime(10240 + 8820, 44100));
    // A buffer without an input time clears the expectation, so the one after it has nothing to be
    // compared with.
    EXPECT_FALSE(clock.nextInputStart.has_value());
}

TEST(VoiceProcessingRestartVerdict, WaitsSixTimesOnTheAggregateDevice)
{
    using Verdict = VoiceProcessingMicInput::RestartVerdict;
    EXPECT_EQ(VoiceProcessingMicInput::restartVerdict(std::nullopt, 0), Verdict::proceed);
    EXPECT_EQ(VoiceProcessingMicInput::restartVerdict(QString("MurvaneAggregateDevice"), 5), Verdict::wait);
    EXPECT_EQ(VoiceProcessingMicInput::restartVerdict(QString("MurvaneAggregateDevice"), 6), Verdict::giveUp);
    // Nine retries change nothing here: the count matters for the aggregate device's name alone.
    EXPECT_EQ(VoiceProcessingMicInput::restartVerdict(QString("Microphone"), 9), Verdict::proceed);
}

namespace {
// Turns the completion handler into a blocking call. The handler must come exactly once: without
// it the wait never ends, and a second set_value would throw.
Result<QString> stopAndWait(SampleBufferProcessor &processor)
{
    std::promise<Result<QString>> promise;
    processor.stopRunning([&](Result<QString> result) { promise.set_value(std::move(result)); });
    return promise.get_future().get();
}
} // namespace

TEST(SampleBufferProcessor, StopWithoutStartFails)
{
    QTemporaryDir dir;
    SampleBufferProcessor processor(dir.filePath("out.m4a"), 128000);
    // Stopping an idle processor must still call the completion, with an error, or this would
    // block.
    const Result<QString> result = stopAndWait(processor);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().failureReason().plainText(), "Will not stop recording as it is not running");
}

TEST(SampleBufferProcessor, WritesBuffersAndMeasuresTheirDuration)
{
    QTemporaryDir dir;
    SampleBufferProcessor processor(dir.filePath("out.m4a"), 128000);
    processor.startRunning();
    const auto tone = sineWave(440, 48000, 1024);
    // The buffer starts at 2.0 s, yet the file must hold just its 1024 frames, with no silence for
    // the time before it.
    processor.appendAudio(AudioSampleBuffer::fromFloats(tone.data(), 1024, 1, 48000, MediaTime::fromSeconds(2.0, 48000)));
    const Result<QString> result = stopAndWait(processor);
    ASSERT_TRUE(result.has_value());
    // The duration comes from the frames, 1024 / 48000 or about 0.0213 s, whatever the start time
    // was.
    EXPECT_DOUBLE_EQ(processor.capturedDuration(), 1024.0 / 48000);
    const DecodedAudio decoded = decodeAudioFile(*result);
    EXPECT_EQ(decoded.sampleRate, 48000);
    EXPECT_EQ(decoded.frames(), 1024);

    // Start, no buffers, stop: an empty file and no duration.
    SampleBufferProcessor empty(dir.filePath("empty.m4a"), 128000);
    empty.startRunning();
    ASSERT_TRUE(stopAndWait(empty).has_value());
    EXPECT_EQ(empty.capturedDuration(), 0);
}

TEST(CaptureDevice, ChoosesTheDefaultElseTheBuiltInMicrophoneAndChecksItOpens)
{
    FakeAudioSystem system;
    AudioDevice usb;
    usb.uniqueID = "usb";
    usb.name = "USB Mic";
    usb.transport = "usb";
    AudioDevice builtIn = usb;
    builtIn.uniqueID = "builtin";
    builtIn.name = "Built-in Microphone";
    builtIn.transport = "pci";
    // Copied from the built-in microphone and listed first below, so choosing by transport alone
    // would pick it; the monitor flag has to rule it out.
    AudioDevice monitor = builtIn;
    monitor.uniqueID = "speakers.monitor";
    monitor.isMonitor = true;
    // Gives an empty string when nothing is thrown, so expecting a text also proves that the call
    // failed.
    const auto reason = [&](auto call) {
        try {
            call();
        } catch (const CommonError &error) {
            return error.failureReason().plainText();
        }
        return QString();
    };

    EXPECT_EQ(reason([&] { CaptureDevice::defaultDevice(system); }), "No audio input device available");
    EXPECT_EQ(reason([&] { CaptureDevice::captureDevice(system); }), "Failed to get audio device input");

    system.setInputDevices({monitor, usb, builtIn});
    EXPECT_EQ(CaptureDevice::captureDevice(system).uniqueID, "builtin"); // no default: the built-in one
    system.setDefaultInput("usb");
    EXPECT_EQ(CaptureDevice::defaultDevice(system).uniqueID, "usb");
    EXPECT_EQ(CaptureDevice::captureDevice(system).uniqueID, "usb");

    // The default is present but its stream cannot start. This must be an error, not a quiet
    // change to the built-in microphone.
    system.failStart("usb", AudioError{16, "pa_stream_connect_record", "Device busy"});
    EXPECT_EQ(reason([&] { CaptureDevice::captureDevice(system); }), "Failed to create audio device input");

    const auto metadata = CaptureDevice::deviceMetadata(usb);
    // An assertion, not an expectation, because the lines below index up to 2.
    ASSERT_EQ(metadata.size(), 3);
    EXPECT_EQ(metadata[0].first, "Device Name");
    EXPECT_EQ(metadata[2].first, "Device Manufacture");
}

TEST(SystemAudioTapCapture, StopReturnsAfterEveryDeliveredBufferWasHandled)
{
    FakeAudioSystem system;
    addFakeSpeakers(system);

    // Declared before the tap, which keeps a pointer to it, so that it is destroyed after the tap.
    SerialQueue queue(QStringLiteral("test.tap"));
    SystemAudioTapCapture tap(44100, 1, &queue, system);
    // Atomic because the handler may add to it on the queue's thread while the test reads it.
    std::atomic<int64_t> handled{0};
    tap.setSampleBufferHandler([&](const AudioSampleBuffer &buffer) {
        // Twenty buffers need at least 100 ms to handle but are delivered without a pause, so a
        // backlog remains when stop() begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a handler slower than delivery
        handled += buffer.frameCount;
    });
    ASSERT_TRUE(tap.start().has_value());
    // The format reports the monitor's 48000 Hz, not the 44100 the tap was created with.
    EXPECT_EQ(tap.asbd().sampleRate, 48000);
    FakeAudioInputStream *stream = system.runningStream("speakers.monitor");
    ASSERT_NE(stream, nullptr);
    const std::vector<float> block(480, 0.25f);
    for (int i = 0; i < 20; ++i)
        stream->deliver(block.data(), 480, 1.0 + i * 0.01);
    tap.stop();
    // Whoever finishes the files right after stop() must find every buffer already handed on.
    EXPECT_EQ(handled.load(), 20 * 480);
    tap.stop(); // again: nothing to wait for
}
