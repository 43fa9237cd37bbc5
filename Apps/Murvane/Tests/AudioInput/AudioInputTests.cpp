// Microphones on the private sound server of the test run: a source loaded with pactl shows in
// the list, a default changed with pactl shows as the selection, and choosing a device makes it
// the server's default. Skipped without a sound server.
#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/AudioInput/MicrophoneService.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Checks the microphone classes against a real sound server driven through pactl, and their naming
// and filtering against a fake audio system. The fixture skips when no server answers, remembers
// the default source, and gives each test sources made by loadSource, which TearDown unloads.
// Changes are made on one side, by pactl or by the app's classes, and looked for on the other;
// audioInputWait polls where the news takes time to arrive. This helper returns pactl's trimmed
// output and sets ok only for a normal exit with code 0.
QString audioInputPactl(const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = test::waitForFinished(process);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool audioInputWait(const std::function<bool()> &condition)
{
    return test::waitUntil(condition, 1000);
}

class AudioInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without PULSE_SERVER, pactl would turn to the user's ordinary sound server, and the
        // tests would load modules and change the default there.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            GTEST_SKIP() << "no private sound server (run through scripts/run-tests)";
        bool ok = false;
        audioInputPactl({QStringLiteral("info")}, &ok);
        if (!ok)
            GTEST_SKIP() << "the sound server does not answer";
        // Taken before any source is loaded, since new sources can alter the default. It stays
        // empty after a skip, and TearDown then has nothing to restore.
        previousDefault = audioInputPactl({QStringLiteral("get-default-source")});
    }
    void TearDown() override
    {
        // The newest module comes first, so each remapped source is unloaded before the sink it
        // reads from. After loading a and then b the order is remap b, sink b, remap a, sink a.
        for (const QString &module : modules)
            audioInputPactl({QStringLiteral("unload-module"), module});
        if (!previousDefault.isEmpty())
            audioInputPactl({QStringLiteral("set-default-source"), previousDefault});
    }

    // A microphone of its own: a null sink's monitor remapped as an ordinary source.
    bool loadSource(const QString &name)
    {
        bool ok = false;
        const QString sink = audioInputPactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                              QStringLiteral("sink_name=") + name + QStringLiteral("_out")},
                                             &ok);
        if (!ok)
            return false;
        // pactl prints the index of the loaded module, which unload-module needs later. It is kept
        // at once, so the sink is unloaded even if the remap below fails.
        modules.prepend(sink);
        // For the name x this reads from x_out.monitor and creates the source x, whose description
        // is also x. The tests rely on that when they compare the display name with the source
        // name.
        const QString remap = audioInputPactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                               QStringLiteral("master=") + name + QStringLiteral("_out.monitor"),
                                               QStringLiteral("source_name=") + name,
                                               QStringLiteral("source_properties=device.description=") + name},
                                              &ok);
        if (ok)
            modules.prepend(remap);
        return ok;
    }

    static bool listed(const MicrophoneService &service, const QString &uid)
    {
        for (const AudioInput &device : service.inputDevices()) {
            if (AudioInput::deviceUID(device.deviceID()) == uid)
                return true;
        }
        return false;
    }

    QString previousDefault;
    QStringList modules;
    // Must be declared before scopedPreferences, which is constructed from it and destroyed first.
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
};

} // namespace

TEST_F(AudioInputTest, NewSourceAndNewDefaultReachTheMicrophoneModel)
{
    MicrophoneService service;
    // Waits for the first state of the service, so that the source loaded next has to arrive as an
    // update.
    ASSERT_TRUE(audioInputWait([&] { return !service.inputDevices().isEmpty() || service.selectedInputDevice(); }));
    // Eight random hex digits keep the name apart from sources of other runs on the same server.
    const QString name = QStringLiteral("murvane_test_mic_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(loadSource(name));
    ASSERT_TRUE(audioInputWait([&] { return listed(service, name); }));
    // Monitors of outputs are never microphones.
    for (const AudioInput &device : service.inputDevices())
        EXPECT_FALSE(AudioInput::deviceUID(device.deviceID()).value_or(QString()).endsWith(QStringLiteral(".monitor")));
    // loadSource has just created this monitor, so the server surely has one that must be left
    // out.
    EXPECT_FALSE(listed(service, name + QStringLiteral("_out.monitor")));

    audioInputPactl({QStringLiteral("set-default-source"), name});
    ASSERT_TRUE(audioInputWait([&] {
        return service.selectedInputDevice() && AudioInput::deviceUID(service.selectedInputDevice()->deviceID()) == name;
    }));
    EXPECT_EQ(service.selectedInputDevice()->name(), name);
    EXPECT_TRUE(MicrophoneService::hasMicrophoneAccess());
}

TEST_F(AudioInputTest, ChoosingADeviceMakesItTheServersDefault)
{
    const QString first = QStringLiteral("murvane_test_a_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString second = QStringLiteral("murvane_test_b_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(loadSource(first));
    ASSERT_TRUE(loadSource(second));
    // Makes the first source the default, so that the second cannot already be it and the choice
    // below has a visible effect.
    audioInputPactl({QStringLiteral("set-default-source"), first});
    std::optional<AudioInput> target;
    ASSERT_TRUE(audioInputWait([&] {
        // A missing device list counts as empty, and the wait goes on until the second source
        // turns up.
        for (const AudioInput &device : AudioInput::allInputDevices().value_or(QList<AudioInput>{})) {
            if (AudioInput::deviceUID(device.deviceID()) == second)
                target = device;
        }
        return target.has_value();
    }));
    target->setAsDefault();
    // Asked without waiting: the server must already have the new default when setAsDefault
    // returns. Only the app's own view of it is polled for below.
    EXPECT_EQ(audioInputPactl({QStringLiteral("get-default-source")}), second);
    ASSERT_TRUE(audioInputWait([&] {
        const std::optional<AudioInput> current = AudioInput::defaultInputDevice();
        return current && current->deviceID() == target->deviceID();
    }));
}

// Needs no sound server and stands outside the fixture, so it runs where the other tests are
// skipped.
TEST(AudioInputNames, DisplayNameFallsBackToTheIdentifier)
{
    FakeAudioSystem fake;
    AudioSystem::setShared(&fake);
    AudioDevice mic;
    mic.uniqueID = QStringLiteral("mic");
    mic.name = QStringLiteral("Desk Mic");
    mic.serverIndex = 4;
    AudioDevice monitor;
    monitor.uniqueID = QStringLiteral("out.monitor");
    monitor.name = QStringLiteral("Monitor of Speakers");
    monitor.serverIndex = 5;
    monitor.isMonitor = true;
    // Two devices go in and one is expected back, because the monitor is filtered out.
    fake.setInputDevices({mic, monitor});
    fake.setDefaultInput(QStringLiteral("mic"));
    const auto devices = AudioInput::allInputDevices();
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1);
    EXPECT_EQ(devices->first().name(), QStringLiteral("Desk Mic"));
    // No device in the fake has index 77, so the name is built from the number. A name passed in
    // is kept instead, even an empty one, as the next check shows.
    EXPECT_EQ(AudioInput(77).name(), QStringLiteral("Unnamed – 77"));
    EXPECT_EQ(AudioInput(77, QString()).name(), QString());
    ASSERT_TRUE(AudioInput::defaultInputDevice());
    // The device id is the server index 4, not the textual id that chose the default.
    EXPECT_EQ(AudioInput::defaultInputDevice()->deviceID(), 4u);
    // The refusal is only visible as printed text, so standard output is captured around the call.
    testing::internal::CaptureStdout();
    AudioInput(77).setAsDefault();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not set unknown as the default device.\n");
    // The fake lives on this function's stack, so the shared pointer to it must be dropped before
    // it goes.
    AudioSystem::setShared(nullptr);
}
