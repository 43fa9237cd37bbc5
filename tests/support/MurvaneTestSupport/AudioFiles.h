// Test helpers for audio: generated signals and decoding of written files (FFmpeg).
#pragma once

#include <QString>

#include <vector>

namespace murvane::test {

struct DecodedAudio
{
    QString error; // empty on success
    int sampleRate = 0;
    int channels = 0;
    QString codec;
    std::vector<float> samples; // interleaved

    bool ok() const { return error.isEmpty(); }
    long long frames() const { return channels ? (long long)(samples.size()) / channels : 0; }
    double seconds() const { return sampleRate ? double(frames()) / sampleRate : 0; }
};

DecodedAudio decodeAudioFile(const QString &path);

// Mono sine of the given frequency and amplitude, starting at phase frame `offset`.
std::vector<float> sineWave(double frequency, double sampleRate, long long frames, float amplitude = 0.5f,
                            long long offset = 0);
// RMS of interleaved samples over [first, first + count) frames of one channel (all frames when count < 0).
double rms(const std::vector<float> &samples, int channels = 1, int channel = 0, long long first = 0,
           long long count = -1);
// Whether mono samples hold a sound (a sample above `loud`) and, after its last such sample, at
// least `quietFrames` frames below `quiet`: a sound played into a sink has all reached its monitor.
// A wait for this, not a fixed time after the player ends, holds beside a busy processor.
bool soundHasPassed(const std::vector<float> &samples, float loud, float quiet, long long quietFrames);

} // namespace murvane::test

#include <QProcess>

#include <memory>
#include <optional>

namespace murvane::test {

// Plays mono float samples into a sink of the test's sound server (pacat); the process ends when
// the samples are played. Null when pacat cannot start.
std::unique_ptr<QProcess> playIntoSink(const QString &sink, const std::vector<float> &samples, int sampleRate);

// Runs pactl with the arguments; its standard output, or nothing on failure.
std::optional<QString> pactl(const QStringList &arguments);

// True when the sealed test environment's sound server is there.
bool hasTestSoundServer();

// Other programs at work on the test server's devices while it lives: a beep of 0.6 s on the
// speakers and a recorder on the microphone, as a meeting program's join sound and its microphone
// check make them. `finish()` waits for the beep's end and ends the recorder.
class OtherProgramsOnTheDevices
{
public:
    OtherProgramsOnTheDevices();
    ~OtherProgramsOnTheDevices();
    OtherProgramsOnTheDevices(const OtherProgramsOnTheDevices &) = delete;
    OtherProgramsOnTheDevices &operator=(const OtherProgramsOnTheDevices &) = delete;

    // False when a program could not start.
    bool started() const { return m_started; }
    // False when the beep did not end.
    bool finish();

private:
    std::unique_ptr<QProcess> m_beep;
    QProcess m_recorder;
    bool m_started = false;
};

// A null sink of this test process's own that is its default output while it lives: the sound
// server's client library plays a stream with no device named on the sink PULSE_SINK names, read
// when a connection is made. The suite's other programs play on the server's speakers at the same
// time; what this process plays is heard alone on `monitor()`.
class OwnSpeakers
{
public:
    OwnSpeakers();
    ~OwnSpeakers();
    OwnSpeakers(const OwnSpeakers &) = delete;
    OwnSpeakers &operator=(const OwnSpeakers &) = delete;

    // False (with why in `error()`) when the sink could not be made.
    bool ok() const { return !m_module.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &sink() const { return m_sink; }
    QString monitor() const { return m_sink + QStringLiteral(".monitor"); }

private:
    QString m_sink;
    QString m_module;
    QString m_error;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace murvane::test
