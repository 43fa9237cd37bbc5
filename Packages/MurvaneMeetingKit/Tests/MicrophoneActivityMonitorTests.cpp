// The microphone activity monitor against the sealed test sound server: a real recorder process on
// the test microphone makes it fire and is named; recording an output's monitor is not microphone
// use. Stale periodic samples never reach a receiver.
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/AudioDevices/MicrophoneUsage.h"
#include "MurvanePlatform/Fakes/FakeMicrophoneUsage.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Processes/ProcessTable.h"
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace murvane;

namespace {

// Runs the event loop until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return test::waitUntil(condition, timeoutMs);
}

class Recorder
{
public:
    explicit Recorder(const QString &device)
    {
        m_process.start(QStringLiteral("parecord"), {"--device=" + device, "--raw", "/dev/null"});
    }
    ~Recorder()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool started() { return test::waitForStarted(m_process); }
    qint32 pid() const { return qint32(m_process.processId()); }

private:
    QProcess m_process;
};

} // namespace

TEST(MicrophoneActivityMonitorLive, RecorderOnTheMicrophoneIsNamed)
{
    if (!test::hasTestSoundServer() || QStandardPaths::findExecutable("parecord").isEmpty())
        GTEST_SKIP() << "no test sound server or no parecord";
    PulseMicrophoneUsage usage;
    MicrophoneActivityMonitor monitor(0.1, &usage);
    // Other test programs may record the same server's microphone meanwhile: only our recorder's
    // presence is asserted, never an empty server.
    ASSERT_TRUE(monitor.inputCapturingProcessIDs());

    std::atomic<int> activeSamples = 0;
    monitor.start([&](bool running) {
        if (running)
            ++activeSamples;
    });
    Recorder recorder("murvane_microphone");
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(pumpUntil([&] { return activeSamples.load() > 0; }, 10000));
    ASSERT_TRUE(pumpUntil(
            [&] { return monitor.inputCapturingProcessIDs().value_or(QSet<qint32>()).contains(recorder.pid()); },
            10000));
    const auto capturing = monitor.inputCapturingProcessIDs();
    ASSERT_TRUE(capturing);
    // The detection rules find the recorder as the process itself and as a child of the test.
    EXPECT_TRUE(MeetingDetectionService::processTreeOwnsCapture(recorder.pid(), *capturing, ProcessTable::shared()));
    EXPECT_TRUE(MeetingDetectionService::processTreeOwnsCapture(qint32(QCoreApplication::applicationPid()),
                                                                *capturing, ProcessTable::shared()));
    monitor.stop();
}

TEST(MicrophoneActivityMonitorLive, RecordingAnOutputIsNotMicrophoneUse)
{
    if (!test::hasTestSoundServer() || QStandardPaths::findExecutable("parecord").isEmpty())
        GTEST_SKIP() << "no test sound server or no parecord";
    PulseMicrophoneUsage usage;
    // An output of this test's own, so that no other test's device changes move the stream.
    QProcess load;
    load.start(QStringLiteral("pactl"), {"load-module", "module-null-sink", "sink_name=murvane_detection_probe"});
    ASSERT_TRUE(test::waitForFinished(load) && load.exitCode() == 0);
    const QString module = QString::fromLatin1(load.readAllStandardOutput()).trimmed();
    const auto unload = qScopeGuard([&] { test::runProgram(QStringLiteral("pactl"), {"unload-module", module}); });
    Recorder recorder("murvane_detection_probe.monitor");
    ASSERT_TRUE(recorder.started());
    Recorder microphone("murvane_microphone");
    ASSERT_TRUE(microphone.started());
    // Once the microphone recorder is seen, the monitor's recorder (started first) is connected too.
    ASSERT_TRUE(pumpUntil([&] { return usage.capturingProcessIds().value_or(QSet<qint32>()).contains(microphone.pid()); },
                          10000));
    QThread::msleep(200);
    const auto capturing = usage.capturingProcessIds();
    ASSERT_TRUE(capturing);
    EXPECT_FALSE(capturing->contains(recorder.pid()));
    // A query the busy server does not answer in time reads as "no answer": ask again.
    EXPECT_TRUE(pumpUntil([&] { return usage.isAnyInputRunning(); }, 10000));
}

TEST(MicrophoneActivityMonitorLive, NoServerGivesNoAnswer)
{
    PulseMicrophoneUsage usage(QStringLiteral("unix:/nonexistent/murvane-pulse"), 500);
    EXPECT_EQ(usage.capturingProcessIds(), std::nullopt);
    MicrophoneActivityMonitor monitor(2.0, &usage);
    EXPECT_TRUE(monitor.capturingProcessIDs().isEmpty());
}

TEST(MicrophoneActivityMonitor, OnlyTheLatestReceiverGetsSamples)
{
    ManualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    FakeMicrophoneUsage usage;
    usage.set({42});
    MicrophoneActivityMonitor monitor(2.0, &usage);
    std::atomic<int> first = 0, second = 0;
    monitor.start([&](bool) { ++first; });
    monitor.start([&](bool) { ++second; });
    scheduler.advance(1.9);
    QThread::msleep(50);
    EXPECT_EQ(second.load(), 0); // the first sample comes one interval after the start
    scheduler.advance(0.2);
    ASSERT_TRUE(pumpUntil([&] { return second.load() == 1; }, 2000));
    EXPECT_EQ(first.load(), 0);
    monitor.stop();
    scheduler.advance(10);
    QThread::msleep(50);
    EXPECT_EQ(second.load(), 1);
    // The one-shot sample is delivered whatever the periodic state.
    std::atomic<int> oneShot = -1;
    monitor.sampleNow([&](bool running) { oneShot = running ? 1 : 0; });
    ASSERT_TRUE(pumpUntil([&] { return oneShot.load() == 1; }, 2000));
}
