// A microphone that hears sentences: see SpeakingMicrophone.h.
#include "SpeakingMicrophone.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// pactl against the private sound server; answers its standard output.
QString speakingPactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    murvane::test::waitForFinished(process);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Makes `source` the default input and waits until the program's own view of the sound server
// (which a recording asks for its microphone) has heard so: that view follows the server's change
// events, which a loaded machine can deliver late, and a recording started before then would open
// the previous default.
void speakingSetDefaultSource(const QString &source)
{
    speakingPactl({QStringLiteral("set-default-source"), source});
    murvane::AudioSystem &system = murvane::AudioSystem::shared();
    if (!system.isConnected() && !system.connect())
        return;
    murvane::test::waitUntil([&] {
        const std::optional<murvane::AudioDevice> input = system.defaultInputDevice();
        return input && input->uniqueID == source;
    });
}

// Makes `sink` the default output and waits until the program's own view of the sound server has
// heard so (as for the input above).
void speakingSetDefaultSink(const QString &sink)
{
    speakingPactl({QStringLiteral("set-default-sink"), sink});
    murvane::AudioSystem &system = murvane::AudioSystem::shared();
    if (!system.isConnected() && !system.connect())
        return;
    murvane::test::waitUntil([&] {
        const std::optional<murvane::AudioDevice> output = system.defaultOutputDevice();
        return output && output->uniqueID == sink;
    });
}

} // namespace

BuiltInSpeakers::BuiltInSpeakers()
{
    m_module = speakingPactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=builtin_speakers"),
                              QStringLiteral("sink_properties=device.bus=pci")});
    speakingSetDefaultSink(QStringLiteral("builtin_speakers"));
}

BuiltInSpeakers::~BuiltInSpeakers()
{
    speakingSetDefaultSink(QStringLiteral("murvane_speakers"));
    if (!m_module.isEmpty())
        speakingPactl({QStringLiteral("unload-module"), m_module});
}

SpeakingMicrophone::SpeakingMicrophone()
{
    m_modules.append(speakingPactl(
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=speech")}));
    m_modules.append(speakingPactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                    QStringLiteral("master=speech.monitor"), QStringLiteral("source_name=speech_mic"),
                                    QStringLiteral("source_properties=device.description=SpeechMic")}));
    speakingSetDefaultSource(QStringLiteral("speech_mic"));
}

SpeakingMicrophone::~SpeakingMicrophone()
{
    if (m_speaker.state() != QProcess::NotRunning) {
        m_speaker.kill();
        murvane::test::waitForFinished(m_speaker);
    }
    speakingSetDefaultSource(QStringLiteral("murvane_microphone"));
    for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it) {
        if (!it->isEmpty())
            speakingPactl({QStringLiteral("unload-module"), *it});
    }
}

void SpeakingMicrophone::speak(const QString &text, const QString &voice)
{
    m_speaker.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("speech=$(mktemp --suffix=.wav) || exit 1\n"
                                    "espeak-ng ${1:+-v \"$1\"} -s 150 -w \"$speech\" \"$0\" && paplay --latency-msec=1000 -d speech \"$speech\"\n"
                                    "status=$?\n"
                                    "rm -f \"$speech\"\n"
                                    "exit $status"),
                     text, voice});
}

void SpeakingMicrophone::play(const QString &wavPath)
{
    m_speaker.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=1000"), QStringLiteral("-d"), QStringLiteral("speech"), wavPath});
}
