// Building test conversations.
#include "ConversationFixture.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>

namespace murvane::test {

namespace {

std::vector<float> trimSilence(std::vector<float> samples)
{
    const auto loud = [](float s) { return std::fabs(s) > 0.01f; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end())
        return {};
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return std::vector<float>(first, last);
}

} // namespace

std::optional<std::vector<float>> synthesise(const QString &voice, const QString &text, const QString &folder)
{
    static int counter = 0;
    const QString path = QDir(folder).filePath(QStringLiteral("tts-%1.wav").arg(++counter));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text})
        != 0)
        return std::nullopt;
    try {
        return trimSilence(readMonoAudioFile(path, 16000).samples);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<std::vector<float>> readClip(const QString &path)
{
    if (path.endsWith(QLatin1String(".raw"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(std::size_t(bytes.size() / 2));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32768.0f;
        return trimSilence(std::move(samples));
    }
    try {
        return trimSilence(readMonoAudioFile(path, 16000).samples);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Conversation joinTurns(const QList<ConversationTurn> &turns, const QString &path, double pause)
{
    Conversation conversation;
    conversation.path = path;
    std::vector<float> all;
    const std::size_t gap = std::size_t(pause * 16000);
    all.resize(gap / 2, 0.0f);
    for (const ConversationTurn &turn : turns) {
        const double start = double(all.size()) / 16000;
        all.insert(all.end(), turn.samples.begin(), turn.samples.end());
        conversation.reference.append({turn.speaker, start, double(all.size()) / 16000});
        all.resize(all.size() + gap, 0.0f);
    }
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    for (float &sample : all)
        sample += noise(random);
    conversation.duration = double(all.size()) / 16000;
    writeWav16(path, all, 16000);
    return conversation;
}

bool writeWav16(const QString &path, const std::vector<float> &samples, int sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray header;
    const auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    put32(36 + dataBytes);
    header.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(quint32(sampleRate));
    put32(quint32(sampleRate * 2));
    put16(2);
    put16(16);
    header.append("data");
    put32(dataBytes);
    file.write(header);
    QByteArray data(qsizetype(dataBytes), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f), data.data() + 2 * i);
    return file.write(data) == data.size();
}

} // namespace murvane::test
