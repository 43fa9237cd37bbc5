// A microphone that hears sentences, on the private sound server of scripts/run-tests.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A null sink "speech" whose monitor, remapped as an ordinary source, is the default microphone:
// what plays into "speech" is what the microphone hears. (A monitor source as the input would count
// as the program's own system-audio tap.)
// A null sink "builtin_speakers" on the PCI bus, as a computer's own speakers are, that is the
// default output while it lives; the sound server's speakers are the default again after.
class BuiltInSpeakers
{
public:
    BuiltInSpeakers();
    ~BuiltInSpeakers();
    BuiltInSpeakers(const BuiltInSpeakers &) = delete;
    BuiltInSpeakers &operator=(const BuiltInSpeakers &) = delete;

private:
    QString m_module;
};

class SpeakingMicrophone
{
public:
    SpeakingMicrophone();
    ~SpeakingMicrophone();
    SpeakingMicrophone(const SpeakingMicrophone &) = delete;
    SpeakingMicrophone &operator=(const SpeakingMicrophone &) = delete;

    // espeak-ng reads the text into a file first, then paplay plays it into the sink in real time
    // with a second of audio queued at the server: a speaker starved of the CPU for a moment
    // leaves no gap in what the microphone hears.
    // `voice`: an espeak-ng voice ("en-us", "en+f3", ...); none: espeak-ng's own.
    void speak(const QString &text, const QString &voice = QString());
    // Plays a recorded file (WAV) into the microphone the same way.
    void play(const QString &wavPath);
    bool isSpeaking() const { return m_speaker.state() != QProcess::NotRunning; }
    // Once it is done: whether every sentence was played, else what the speaker said.
    bool spokeWhole() const { return m_speaker.exitStatus() == QProcess::NormalExit && m_speaker.exitCode() == 0; }
    QString speakerErrors() { return QString::fromUtf8(m_speaker.readAllStandardError()); }

private:
    QStringList m_modules;
    QProcess m_speaker;
};
