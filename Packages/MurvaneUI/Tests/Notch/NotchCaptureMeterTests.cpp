// The island's meter on a real capture: a pipe-source microphone of the test sound server, fed in
// real time with tones of known loudness, captured by the recorder, read through its lock-free level
// meter, and shown by the island's waveform.
#include "MurvaneUI/Notch/NotchRootView.h"
#include "../TestPeers.h"

#include "MurvaneAudioCapture/AudioCapturer.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

namespace murvane {
namespace {

// What the main application hands the island: the running capture's microphone level.
class CaptureLevel final : public NotchAudioLevelProviding
{
public:
    explicit CaptureLevel(const AudioCapturer &capturer) : m_capturer(capturer) {}
    float currentLevel() override { return m_capturer.levelMeter().levels(AudioLevelMeter::uptime())[0]; }

private:
    const AudioCapturer &m_capturer;
};

// Writes a 16 kHz mono tone of a given RMS into the pipe as fast as real time asks for it.
class ToneFeeder
{
public:
    explicit ToneFeeder(const QString &fifo) { m_fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK); }
    ~ToneFeeder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void setRms(double rms) { m_amplitude = rms * std::numbers::sqrt2; }
    void pump()
    {
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 due = m_clock.elapsed() * 16;
        while (m_written < due) {
            qint16 block[320];
            for (qint16 &sample : block)
                sample = qint16(std::lround(32767 * m_amplitude * std::sin(2 * std::numbers::pi * 440 * double(m_written++) / 16000)));
            if (::write(m_fd, block, sizeof block) < 0)
                return;
        }
    }

private:
    int m_fd = -1;
    double m_amplitude = 0;
    qint64 m_written = 0;
    QElapsedTimer m_clock;
};

TEST(NotchCaptureMeter, IslandLevelSettlesOnTheNormalisedLoudnessOfARealCapture)
{
    if (!test::hasTestSoundServer())
        GTEST_SKIP() << "no test sound server";
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("island-mic"));
    const auto module = test::pactl({"load-module", "module-pipe-source", "source_name=island_microphone",
                                     "file=" + fifo, "format=s16le", "rate=16000", "channels=1"});
    ASSERT_TRUE(module.has_value());
    const auto unload = qScopeGuard([&] { test::pactl({"unload-module", module->trimmed()}); });
    PulseAudioSystem pulse;
    ASSERT_TRUE(pulse.connect().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return pulse.inputDevice(QStringLiteral("island_microphone")).has_value(); }, 10000));
    ToneFeeder feeder(fifo);
    ASSERT_TRUE(feeder.isOpen());
    auto capturer = AudioCapturer::create({.device = *pulse.inputDevice(QStringLiteral("island_microphone")),
                                           .outputDirectory = dir.filePath(QStringLiteral("chunks")),
                                           .callback = [](Result<RecordedChunk>) {},
                                           .environment = {&pulse, {}}});
    ASSERT_TRUE(capturer->start().has_value());

    TimerScheduler timers;
    CaptureLevel level(*capturer);
    NotchModel model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&timers));
    NotchPanelLayout layout(NotchScreenMetrics(QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 876)));
    NotchRootView view(&model, &layout, &level);
    model.showLive();

    for (const double rms : {0.1, 0.01, 0.3}) {
        feeder.setRms(rms);
        const double expected = NotchWaveMeter::normalized(float(rms));
        // Settled: the island's level stays within one step (1/45, a decibel) of the loudness.
        int steady = 0;
        const bool settled = test::waitUntil([&] {
            feeder.pump();
            steady = std::abs(NotchRootViewTestPeer::topMeter(view).level - expected) < 1.0 / 45 ? steady + 1 : 0;
            return steady >= 10;
        }, 20000);
        EXPECT_TRUE(settled) << "rms " << rms << ": island level " << NotchRootViewTestPeer::topMeter(view).level << ", expected " << expected;
    }
    capturer->stopRecording();
}

} // namespace
} // namespace murvane
