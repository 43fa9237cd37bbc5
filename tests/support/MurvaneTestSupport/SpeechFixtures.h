// Speech fixtures for tests that recognise speech: the librivox clips with their transcripts, a model
// folder with a small grammar for exact words, speech synthesised with espeak-ng, and word error rate.
#pragma once

#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace murvane::test {

inline const QString librivoxFolder = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
inline const QString packagedModelRoot = QStringLiteral("/usr/share/pocketsphinx/model");

struct Clip
{
    QString path;
    QString reference; // lower-case words
};

// The five read-speech clips and their reference transcripts.
inline QList<Clip> librivoxClips()
{
    QList<Clip> clips;
    QFile file(librivoxFolder + QStringLiteral("transcription"));
    if (!file.open(QIODevice::ReadOnly))
        return clips;
    static const QRegularExpression line(QStringLiteral("^<s>\\s*(.*?)\\s*</s>\\s*\\((\\S+)\\)"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw).trimmed());
        if (match.hasMatch())
            clips.append({librivoxFolder + match.captured(2) + QStringLiteral(".wav"), match.captured(1)});
    }
    return clips;
}

inline QStringList words(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z']+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

// Word-level edit distance between a reference and a hypothesis.
inline int wordErrors(const QStringList &reference, const QStringList &hypothesis)
{
    std::vector<int> previous(size_t(hypothesis.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

// A model folder "en-us" that recognises only the sentences of a JSGF grammar, over the packaged
// acoustic model and dictionary.
class GrammarModel
{
public:
    explicit GrammarModel(const QString &grammarRule)
    {
        m_folder = m_dir.filePath(QStringLiteral("en-us"));
        QDir().mkpath(m_folder);
        QFile::link(packagedModelRoot + QStringLiteral("/en-us/en-us"), m_folder + QStringLiteral("/acoustic"));
        QFile::link(packagedModelRoot + QStringLiteral("/en-us/cmudict-en-us.dict"),
                    m_folder + QStringLiteral("/words.dict"));
        QFile grammar(m_folder + QStringLiteral("/meeting.gram"));
        grammar.open(QIODevice::WriteOnly);
        grammar.write("#JSGF V1.0;\ngrammar meeting;\npublic <sentence> = " + grammarRule.toUtf8() + ";\n");
    }
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

// Speech of `text` synthesised by espeak-ng into a WAV file; false when espeak-ng cannot run.
inline bool synthesize(const QString &text, const QString &path)
{
    return test::runProgram(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text}) == 0
            && QFile::exists(path);
}

// A 16-bit mono WAV file of the samples at `rate`; false when it cannot be written.
inline bool writeWave16(const QString &path, const std::vector<float> &samples, int rate = 16000)
{
    QByteArray data;
    for (float s : samples) {
        const qint16 v = static_cast<qint16>(std::clamp(s, -1.0f, 1.0f) * 32767);
        data.append(reinterpret_cast<const char *>(&v), 2);
    }
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    const QByteArray wav = "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate)
            + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data.size()) + data;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

// Runs ffmpeg with the arguments (quietly); true on success.
inline bool ffmpeg(const QStringList &arguments)
{
    return test::runProgram(QStringLiteral("ffmpeg"),
                             QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
                                     + arguments)
            == 0;
}

} // namespace murvane::test
