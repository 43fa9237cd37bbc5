// The PulseAudio sound server against the sealed test daemon (null sink and null source).
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvaneTestSupport/AudioFiles.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace murvane;
using namespace murvane::test;

class PulseAudioSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasTestSoundServer())
            GTEST_SKIP() << "no test sound server";
        auto connected = system.connect();
        ASSERT_TRUE(connected.has_value()) << connected.error().message.toStdString();
    }

    PulseAudioSystem system;
};

namespace {

// Counts a signal the sound server's thread emits, on the test's thread. QSignalSpy records through
// a direct connection, so its list grew on the server's thread while the test read it.
class DefaultInputChanges : public QObject
{
public:
    explicit DefaultInputChanges(AudioSystem &system)
    {
        connect(&system, &AudioSystem::defaultInputChanged, this, [this] { ++m_count; }, Qt::QueuedConnection);
    }

    bool waitFor(int count) { return test::waitUntil([&] { return m_count >= count; }, 5000); }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace

TEST_F(PulseAudioSystemTest, ListsDevicesAndDefaults)
{
    const auto microphone = system.inputDevice("murvane_microphone");
    ASSERT_TRUE(microphone.has_value());
    EXPECT_EQ(microphone->name, "Microphone");
    EXPECT_FALSE(microphone->isMonitor);
    const auto monitor = system.inputDevice("murvane_speakers.monitor");
    ASSERT_TRUE(monitor.has_value());
    EXPECT_TRUE(monitor->isMonitor);
    const auto speakers = system.defaultOutputDevice();
    ASSERT_TRUE(speakers.has_value());
    EXPECT_EQ(speakers->uniqueID, "murvane_speakers");
    EXPECT_EQ(speakers->monitorSource, "murvane_speakers.monitor");
    EXPECT_EQ(speakers->ownerModule, "module-null-sink");
}

TEST_F(PulseAudioSystemTest, RecordsWhatIsPlayedIntoTheSink)
{
    auto stream = system.createInputStream();
    std::mutex mutex;
    std::vector<float> received;
    int64_t expectedSampleTime = 0;
    bool contiguous = true;
    auto started = stream->start("murvane_speakers.monitor", 44100, 1, [&](const CapturedAudio &audio) {
        std::lock_guard lock(mutex);
        contiguous = contiguous && audio.inputSampleTime >= expectedSampleTime && audio.channels == 1;
        expectedSampleTime = audio.inputSampleTime + audio.frames;
        received.insert(received.end(), audio.samples, audio.samples + audio.frames);
    }, nullptr);
    ASSERT_TRUE(started.has_value()) << started.error().message.toStdString();
    auto player = playIntoSink("murvane_speakers", sineWave(440, 44100, 44100), 44100);
    ASSERT_TRUE(player);
    ASSERT_TRUE(test::waitForFinished(*player));
    // The player ends when the server holds the tone; the monitor hands it on as it plays, later
    // still beside a busy processor: wait until the tone and a tenth of a second after it came.
    EXPECT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return test::soundHasPassed(received, 0.1f, 0.001f, 4410);
    }, 10000)) << "the monitor did not hand on the whole tone";
    stream->stop();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(contiguous);
    EXPECT_GT(received.size(), 44100u / 2);
    EXPECT_GT(rms(received), 0.1);
}

TEST_F(PulseAudioSystemTest, ReportsAChangedDefaultInput)
{
    DefaultInputChanges changes(system);
    // The signal comes from the sound server's thread and may arrive while pactl still runs.
    ASSERT_TRUE(pactl({"set-default-source", "murvane_speakers.monitor"}));
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_EQ(system.defaultInputUID(), "murvane_speakers.monitor");
    ASSERT_TRUE(pactl({"set-default-source", "murvane_microphone"}));
    ASSERT_TRUE(changes.waitFor(2));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(system.defaultInputUID(), "murvane_microphone");
}

// The server's default input is set by its unique id; an id the server does not have changes nothing.
TEST_F(PulseAudioSystemTest, SetsTheDefaultInput)
{
    const QString monitor = QStringLiteral("murvane_speakers.monitor");
    const QString microphone = QStringLiteral("murvane_microphone");
    // Each step moves the default away from where it stands, so each one is announced.
    const QString first = system.defaultInputUID() == monitor ? microphone : monitor;
    const QString second = first == monitor ? microphone : monitor;
    DefaultInputChanges changes(system);
    ASSERT_TRUE(system.setDefaultInputDevice(first));
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_EQ(system.defaultInputUID(), first);
    EXPECT_FALSE(system.setDefaultInputDevice(QStringLiteral("no_such_source")));
    EXPECT_FALSE(system.setDefaultInputDevice(QString()));
    EXPECT_EQ(system.defaultInputUID(), first);
    ASSERT_TRUE(system.setDefaultInputDevice(second));
    ASSERT_TRUE(changes.waitFor(2));
    EXPECT_EQ(system.defaultInputUID(), second);
}

// Another program adding and removing devices sets off refreshes of the lists; a lookup made in the
// middle of one finds the devices that stayed.
TEST_F(PulseAudioSystemTest, DevicesThatStayAreFoundWhileOthersComeAndGo)
{
    QProcess churn;
    churn.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("for i in $(seq 25); do m=$(pactl load-module module-null-sink sink_name=murvane_churn) "
                                "&& pactl unload-module \"$m\"; done")});
    ASSERT_TRUE(test::waitForStarted(churn));
    int lookups = 0;
    int misses = 0;
    while (churn.state() != QProcess::NotRunning) {
        ++lookups;
        if (!system.inputDevice(QStringLiteral("murvane_microphone")) || !system.defaultOutputDevice())
            ++misses;
        churn.waitForFinished(1);
    }
    EXPECT_EQ(churn.exitCode(), 0);
    EXPECT_GT(lookups, 25);
    EXPECT_EQ(misses, 0) << "of " << lookups << " lookups";
}

namespace {

// The device lists as each announced change left them, taken on the server's thread as the
// announcement is made.
class AnnouncedDevices
{
public:
    explicit AnnouncedDevices(AudioSystem &system) : m_system(system)
    {
        m_lists.push_back(names());
        m_connection = QObject::connect(&system, &AudioSystem::devicesChanged, &system, [this] {
            std::lock_guard lock(m_mutex);
            m_lists.push_back(names());
        }, Qt::DirectConnection);
    }
    ~AnnouncedDevices() { QObject::disconnect(m_connection); }

    std::vector<QStringList> lists()
    {
        std::lock_guard lock(m_mutex);
        return m_lists;
    }

private:
    QStringList names() const
    {
        QStringList names;
        for (const QList<AudioDevice> &devices : {m_system.inputDevices(), m_system.outputDevices()})
            for (const AudioDevice &device : devices)
                names << device.uniqueID + QLatin1Char('=') + device.name;
        names.sort();
        return names;
    }

    AudioSystem &m_system;
    QMetaObject::Connection m_connection;
    std::mutex m_mutex;
    std::vector<QStringList> m_lists;
};

} // namespace

// A sound played on the speakers and another program recording the microphone move those
// devices' states, which the server announces as changes of them: neither is a change of the
// devices. A device added is one.
TEST_F(PulseAudioSystemTest, AStreamOnADeviceIsNoChangeOfTheDevices)
{
    AnnouncedDevices announced(system);
    QProcess events;
    events.setProcessChannelMode(QProcess::MergedChannels);
    events.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    ASSERT_TRUE(test::waitForStarted(events));
    // Ended on every way out of the test, a failed assertion's too.
    const auto endEvents = qScopeGuard([&] {
        if (events.state() != QProcess::NotRunning) {
            events.kill();
            test::waitForFinished(events);
        }
    });
    QString seen;
    const auto serverSaid = [&](const char *what) {
        seen += QString::fromUtf8(events.readAll());
        return seen.contains(QLatin1String(what));
    };

    // Subscribed once the server tells of a client (ours, or any other meanwhile): only then can
    // no stream below come and go unseen.
    ASSERT_TRUE(test::waitUntil([&] {
        pactl({"info"});
        return serverSaid("on client #");
    }, 10000)) << seen.toStdString();
    // The streams come and go whatever else the suite plays and records meanwhile; the devices'
    // own changes (a sink or source waking from suspension) come only where it was idle, so they
    // are what may follow, not what is waited for.
    OtherProgramsOnTheDevices others;
    ASSERT_TRUE(others.started());
    ASSERT_TRUE(test::waitUntil([&] { return serverSaid("'new' on sink-input #") && serverSaid("'new' on source-output #"); }, 10000))
        << seen.toStdString();
    ASSERT_TRUE(others.finish());
    ASSERT_TRUE(test::waitUntil([&] { return serverSaid("'remove' on sink-input #") && serverSaid("'remove' on source-output #"); }, 10000))
        << seen.toStdString();

    // A device of this test's own, announced after everything above.
    const auto module = pactl({"load-module", "module-null-sink", "sink_name=murvane_announced",
                               "sink_properties=device.description=Announced"});
    ASSERT_TRUE(module.has_value());
    const bool arrived = test::waitUntil([&] {
        const auto lists = announced.lists();
        return lists.back().contains(QStringLiteral("murvane_announced=Announced"))
               && lists.back().contains(QStringLiteral("murvane_announced.monitor=Monitor of Announced"));
    }, 10000);
    pactl({"unload-module", module->trimmed()});
    ASSERT_TRUE(arrived) << "the new device was not announced";
    // Every announcement is of another list: the suite's other programs may add devices meanwhile,
    // but none is announced for what left the devices as they were.
    const auto lists = announced.lists();
    for (size_t i = 1; i < lists.size(); ++i)
        EXPECT_NE(lists[i], lists[i - 1]) << "announcement " << i << " of " << lists.size() - 1
                                          << " changed nothing: " << lists[i].join(", ").toStdString();
}

TEST_F(PulseAudioSystemTest, StreamOfAMissingDeviceFails)
{
    auto stream = system.createInputStream();
    auto started = stream->start("no_such_source", 44100, 1, [](const CapturedAudio &) {}, nullptr);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().call, "pa_stream_connect_record");
    EXPECT_FALSE(stream->isRunning());
}

TEST(PulseAudioSystem, NoServerIsAnErrorNotAHang)
{
    PulseAudioSystem system("unix:/nonexistent/murvane-no-server");
    auto connected = system.connect();
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error().call, "pa_context_connect");
    EXPECT_FALSE(system.isConnected());
    auto stream = system.createInputStream();
    EXPECT_FALSE(stream->start({}, 44100, 1, [](const CapturedAudio &) {}, nullptr).has_value());
}

// The shared sound server is connected from whichever thread needs it first (a permission probe, a
// recording's start) while others already ask it for devices: every connect succeeds, and every
// reader sees either no connection yet or a whole one, never one being replaced under it.
TEST(PulseAudioSystem, ConnectsFromTwoThreadsWhileAThirdReads)
{
    if (!hasTestSoundServer())
        GTEST_SKIP() << "no test sound server";
    PulseAudioSystem system;
    std::atomic<int> connected{0};
    std::atomic<bool> done{false};
    std::vector<QString> failures;
    std::mutex failuresMutex;
    auto connectOnce = [&] {
        auto result = system.connect();
        if (result)
            ++connected;
        else {
            std::lock_guard lock(failuresMutex);
            failures.push_back(result.error().message);
        }
    };
    std::thread reader([&] {
        while (!done.load()) {
            if (system.isConnected() && !system.inputDevice(QStringLiteral("murvane_microphone"))) {
                std::lock_guard lock(failuresMutex);
                failures.push_back(QStringLiteral("connected without the test microphone among the inputs"));
                return;
            }
        }
    });
    std::thread first(connectOnce);
    std::thread second(connectOnce);
    first.join();
    second.join();
    done = true;
    reader.join();
    EXPECT_TRUE(failures.empty()) << "a connect or a read failed: " << failures.front().toStdString();
    EXPECT_EQ(connected.load(), 2) << "both connects succeed";
    EXPECT_TRUE(system.isConnected());
    EXPECT_TRUE(system.inputDevice(QStringLiteral("murvane_microphone")).has_value());
}
