// A microphone that hears sentences: see SpeakingMicrophone.h.
#include "SpeakingMicrophone.h"

namespace {

// pactl against the private sound server; answers its standard output.
QString speakingPactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

SpeakingMicrophone::SpeakingMicrophone()
{
    m_modules.append(speakingPactl(
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=speech")}));
    m_modules.append(speakingPactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                    QStringLiteral("master=speech.monitor"), QStringLiteral("source_name=speech_mic"),
                                    QStringLiteral("source_properties=device.description=SpeechMic")}));
    speakingPactl({QStringLiteral("set-default-source"), QStringLiteral("speech_mic")});
}

SpeakingMicrophone::~SpeakingMicrophone()
{
    if (m_speaker.state() != QProcess::NotRunning) {
        m_speaker.kill();
        m_speaker.waitForFinished(-1);
    }
    speakingPactl({QStringLiteral("set-default-source"), QStringLiteral("murvane_microphone")});
    for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it) {
        if (!it->isEmpty())
            speakingPactl({QStringLiteral("unload-module"), *it});
    }
}

void SpeakingMicrophone::speak(const QString &text)
{
    m_speaker.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("speech=$(mktemp --suffix=.wav) || exit 1\n"
                                    "espeak-ng -s 150 -w \"$speech\" \"$0\" && paplay --latency-msec=1000 -d speech \"$speech\"\n"
                                    "status=$?\n"
                                    "rm -f \"$speech\"\n"
                                    "exit $status"),
                     text});
}
