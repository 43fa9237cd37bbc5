// The seeded meetings' audio.
#include "SampleAudio.h"

#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace murvane::dev {

namespace sampleaudio {

constexpr int kRate = 16000;
// A meeting's audio is at most this long, whatever its transcript says.
constexpr double kMaxSeconds = 3 * 3600;

struct Turn
{
    QString speaker;
    double start = 0;
    double end = 0;
    QString text;
};

// Blocks without a content object are skipped. Missing fields don't fail: they become an empty
// string or 0, so a turn may have no length.
QList<Turn> turnsOf(const QJsonObject &recording)
{
    QList<Turn> turns;
    for (const QJsonValue &value : recording.value(QStringLiteral("transcript")).toObject().value(QStringLiteral("blocks")).toArray()) {
        const QJsonObject content = value.toObject().value(QStringLiteral("content")).toObject();
        if (content.isEmpty())
            continue;
        turns.append({content.value(QStringLiteral("speaker_id")).toString(),
                      content.value(QStringLiteral("start_time")).toDouble(),
                      content.value(QStringLiteral("end_time")).toDouble(),
                      content.value(QStringLiteral("text")).toString()});
    }
    return turns;
}

// The 16-bit mono samples of espeak-ng's WAV output at 16 kHz; empty when it fails.
std::vector<float> speak(const QString &program, const QString &voice, const QString &text)
{
    // The early returns below rely on QProcess's destructor, which kills a child that is still
    // running.
    QProcess process;
    // The text goes in on standard input: nothing in it can become an option.
    process.start(program, {QStringLiteral("--stdout"), QStringLiteral("-s"), QStringLiteral("175"), QStringLiteral("-v"), voice});
    if (!process.waitForStarted(5000))
        return {};
    process.write(text.toUtf8());
    // Closing the channel sends end of input, which tells the program that the text is complete.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    const QByteArray wav = process.readAllStandardOutput();
    // The samples are found by the chunk's name, since other chunks may come before it. The 8
    // bytes skipped are the name and the size; the size isn't read, and everything up to the end
    // of the output counts as samples.
    const qsizetype data = wav.indexOf("data");
    if (wav.size() < 44 || !wav.startsWith("RIFF") || data < 0 || data + 8 > wav.size())
        return {};
    const int sourceRate = qFromLittleEndian<qint32>(wav.constData() + 24);
    if (sourceRate <= 0)
        return {};
    const qsizetype first = data + 8;
    const qsizetype frames = (wav.size() - first) / 2;
    std::vector<float> source(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        source[size_t(i)] = float(qFromLittleEndian<qint16>(wav.constData() + first + 2 * i)) / 32768.0f;
    // Linear interpolation to our rate is enough for speech heard as a sample.
    const double step = double(sourceRate) / kRate;
    // A source at 22050 Hz gives a step of about 1.378, so one second of 22050 frames becomes
    // about 16000 samples.
    std::vector<float> out(size_t(double(frames) / step));
    for (size_t i = 0; i < out.size(); ++i) {
        const double at = double(i) * step;
        const size_t k = size_t(at);
        const double f = at - double(k);
        // Both indexes are held to the last sample, because k + 1 can run past the end there. With
        // no frames, out is empty and the loop never gets here.
        const float a = source[std::min(k, source.size() - 1)];
        const float b = source[std::min(k + 1, source.size() - 1)];
        out[i] = float(a + (b - a) * f);
    }
    return out;
}

// Overwrites up to count samples and stops at the buffer's end. The envelope rises and falls over
// 50 ms (t * 20 reaches 1 at 0.05 s), and the rhythm swings it between 0.2 and 1.0 three times a
// second.
void tone(std::vector<float> &samples, size_t from, size_t count, double frequency)
{
    for (size_t i = 0; i < count && from + i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        // A syllable rhythm so that turns sound like turns, softened at both ends.
        const double envelope = std::min(1.0, std::min(t, double(count - i) / kRate) * 20) * (0.6 + 0.4 * std::sin(t * 2 * std::numbers::pi * 3));
        samples[from + i] = float(0.2 * envelope * std::sin(2 * std::numbers::pi * frequency * t));
    }
}

} // namespace sampleaudio

SampleAudio::~SampleAudio()
{
    // The flag must be set before the join: the thread looks at it before each meeting and each
    // turn, so it finishes the turn in hand and then leaves.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Lets one caller at a time make a given path, while different paths can be made in parallel
// because the mutex is not held during make(). A caller that waited returns the finished file, or
// tries for itself if the other attempt failed.
bool SampleAudio::synthesise(const QJsonObject &recording, const QString &path, QString *error)
{
    {
        std::unique_lock lock(m_mutex);
        m_made.wait(lock, [&] { return !m_busy.contains(path); });
        if (QFileInfo::exists(path))
            return true;
        m_busy.insert(path);
    }
    const bool made = make(recording, path, error);
    {
        std::lock_guard lock(m_mutex);
        m_busy.remove(path);
    }
    // Waiters may be waiting for different paths, so all are woken and each checks its own.
    m_made.notify_all();
    return made;
}

bool SampleAudio::make(const QJsonObject &recording, const QString &path, QString *error)
{
    using namespace sampleaudio;
    const QList<Turn> turns = turnsOf(recording);
    double duration = recording.value(QStringLiteral("audio")).toObject().value(QStringLiteral("duration")).toDouble();
    for (const Turn &turn : turns)
        duration = std::max(duration, turn.end);
    // The lower bound gives even an empty transcript a second of silence. The upper one caps the
    // buffer at 172.8 million floats, about 690 MB.
    duration = std::clamp(duration, 1.0, kMaxSeconds);
    std::vector<float> samples(size_t(duration * kRate), 0.0f);

    // An empty path, from speech being off or the program not being found, makes every turn a
    // tone.
    const QString espeak = m_speech ? QStandardPaths::findExecutable(QStringLiteral("espeak-ng")) : QString();
    static const QStringList voices{QStringLiteral("en-us+m3"), QStringLiteral("en-us+f2"), QStringLiteral("en-gb+m1"),
                                    QStringLiteral("en-us+f4")};
    static const double frequencies[] = {180, 260, 140, 330};
    QStringList speakers;
    QHash<QString, std::vector<float>> spoken;
    for (const Turn &turn : turns) {
        if (m_stop)
            return false;
        if (!speakers.contains(turn.speaker))
            speakers.append(turn.speaker);
        // Voices go by order of first appearance, so a fifth speaker shares the first one's voice
        // and frequency.
        const qsizetype which = speakers.indexOf(turn.speaker) % 4;
        const size_t from = size_t(std::max(0.0, turn.start) * kRate);
        // A turn from 2.5 to 4.0 seconds starts at sample 40000 and has room for 24000; one that
        // ends before it starts has none.
        const size_t room = size_t(std::max(0.0, turn.end - turn.start) * kRate);
        if (from >= samples.size())
            continue;
        // A meeting's turns come back now and then: each is spoken once.
        const QString key = voices.at(which) + u'\n' + turn.text;
        // A failed attempt is stored as an empty vector, so the same text isn't tried again for
        // each repeat.
        if (!espeak.isEmpty() && !spoken.contains(key))
            spoken.insert(key, speak(espeak, voices.at(which), turn.text));
        const std::vector<float> speech = spoken.value(key);
        if (speech.empty()) {
            tone(samples, from, room, frequencies[which]);
            continue;
        }
        // Speech longer than its turn is cut off, and shorter speech leaves silence after it.
        const size_t count = std::min({speech.size(), room, samples.size() - from});
        std::copy_n(speech.begin(), count, samples.begin() + qsizetype(from));
    }

    // The writer takes the container from the name: the partial file ends in .m4a too.
    const QString partial = path.left(path.size() - 4) + QStringLiteral(".part.m4a");
    // Writing goes to the partial name because synthesise() takes the existence of path as proof
    // of a finished file. A leftover from an interrupted run is removed first.
    QFile::remove(partial);
    AudioFileWriterSettings settings;
    settings.sampleRate = kRate;
    settings.channels = 1;
    settings.bitRate = 48000;
    auto writer = createAacFileWriter(partial, settings);
    if (!writer) {
        *error = writer.error();
        return false;
    }
    std::unique_ptr<AudioFileWriter> file = std::move(*writer);
    if (!file->startWriting()) {
        *error = file->error();
        return false;
    }
    file->startSession(MediaTime(0, kRate));
    // Audio is handed over a second at a time, stamped with its first sample's index over kRate:
    // 40000 samples go as 16000, 16000 and 8000.
    const int64_t block = kRate;
    for (int64_t at = 0; at < int64_t(samples.size()); at += block) {
        const int64_t frames = std::min<int64_t>(block, int64_t(samples.size()) - at);
        if (!file->append(AudioSampleBuffer::fromFloats(samples.data() + at, frames, 1, kRate, MediaTime(at, kRate)))) {
            *error = file->error();
            file->cancelWriting();
            return false;
        }
    }
    if (!file->finishWriting()) {
        *error = file->error();
        QFile::remove(partial);
        return false;
    }
    // The writer is destroyed before the rename, so it no longer holds the partial file when that
    // file changes its name.
    file.reset();
    if (!QFile::rename(partial, path)) {
        *error = QStringLiteral("cannot keep the audio file");
        QFile::remove(partial);
        return false;
    }
    return true;
}

void SampleAudio::synthesiseInBackground(QList<std::pair<QJsonObject, QString>> meetings)
{
    // The thread stays joinable after its work is done, until the destructor joins it, so only the
    // first call with meetings has an effect.
    if (m_thread.joinable() || meetings.isEmpty())
        return;
    m_thread = std::thread([this, meetings = std::move(meetings)] {
        for (const auto &[recording, path] : meetings) {
            if (m_stop)
                return;
            QString error;
            // One meeting's failure is reported and the next still gets its turn; a failure once
            // stopping has begun is not reported.
            if (!synthesise(recording, path, &error) && !m_stop)
                std::fprintf(stderr, "murvane-dev-backend: no audio for %s: %s\n",
                             qPrintable(recording.value(QStringLiteral("id")).toString()), qPrintable(error));
        }
    });
}

} // namespace murvane::dev
