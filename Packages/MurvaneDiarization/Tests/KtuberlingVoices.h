// The readers of ktuberling-data's words (the Debian package) as voices for the diarization
// benchmarks and tests: bench/ktuberling-voices.tsv names each file's reader (bench/ktuberling-voices.py says
// how that was decided without listening).
#pragma once

#include "ConversationFixture.h"
#include "MurvaneAudioCapture/FFmpegLog.h"
#include "MurvaneDiarization/VoiceEncoder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace murvane::test {

// ktuberling-data's readers of words (the Debian package), each file's reader as
// bench/ktuberling-voices.tsv names it: the words of each voice named in `wanted`, 16 kHz, trimmed,
// each set to -23 dBFS (so that no voice stands out by its loudness), in an order of their own
// drawn from the voice's name (the themes mixed). A voice without its files is left out.
inline std::map<QString, std::vector<std::vector<float>>> ktuberlingVoices(const std::set<QString> &wanted)
{
    std::map<QString, std::vector<std::vector<float>>> voices;
    QFile table(QDir(QStringLiteral(MURVANE_SOURCE_DIR)).filePath(QStringLiteral("bench/ktuberling-voices.tsv")));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return voices;
    const QDir sounds(QStringLiteral("/usr/share/ktuberling/sounds"));
    // FFmpeg's notes into our log, as the program sends them (else the decoder's warning on every Ogg
    // Vorbis word, the timestamps of its discarded priming samples, fills the bench's output).
    FFmpegLog::install();
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (line.startsWith(QLatin1Char('#')) || fields.size() < 2 || !wanted.count(fields[1]))
            continue;
        std::optional<std::vector<float>> clip = readClip(sounds.filePath(fields[0]));
        if (!clip || clip->size() < 4000) // a word under a quarter of a second is a click
            continue;
        diarization::setLevel(*clip, -23.0);
        voices[fields[1]].push_back(std::move(*clip));
    }
    for (auto &[name, clips] : voices) {
        unsigned seed = 2166136261u;
        for (const QChar c : name)
            seed = (seed ^ c.unicode()) * 16777619u;
        std::shuffle(clips.begin(), clips.end(), std::mt19937(seed));
    }
    return voices;
}

} // namespace murvane::test
