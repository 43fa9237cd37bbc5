// Conversations made in the test: turns of espeak-ng voices or of recorded read speech, joined with
// pauses, written as a 16 kHz WAV file, with the reference turns.
#pragma once

#include "MurvaneDiarization/DiarizationTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace murvane::test {

struct Conversation
{
    QString path;
    QList<DiarizationSegment> reference;
    double duration = 0;
};

struct ConversationTurn
{
    QString speaker;
    std::vector<float> samples; // 16 kHz mono, silence trimmed
};

// Speech of `text` in an espeak-ng voice ("en-us", "en+f3", ...), 16 kHz, trimmed; nothing when
// espeak-ng cannot run.
std::optional<std::vector<float>> synthesise(const QString &voice, const QString &text, const QString &folder);

// A recorded clip (WAV, or headerless 16 kHz 16-bit little-endian ".raw"), 16 kHz, trimmed.
std::optional<std::vector<float>> readClip(const QString &path);

// The turns one after another with `pause` seconds between them, a faint deterministic noise
// floor under everything, written to `path`.
Conversation joinTurns(const QList<ConversationTurn> &turns, const QString &path, double pause = 0.6);

// Twelve sentences of a short planning meeting, one per turn.
extern const QStringList kMeetingSentences;
// A short memo of one voice: six sentences.
extern const QStringList kMemoSentences;
// Thirty-one short lines of a meeting (one to six words), one per turn.
extern const QStringList kShortLines;

// `lines` spoken by `voices` (voice i % n for line i, or voice order[i % size] where an order is
// given), pauses of 0.3 to 0.9 s drawn from `seed`, written as "speech-16k.wav" in `folder`;
// nothing when espeak-ng cannot run.
std::optional<Conversation> speakLines(const QStringList &voices, const QStringList &lines, const QString &folder,
                                       unsigned seed, const std::vector<int> &order = {});

// The order of `turns` turns of `voices` voices where each turn goes to one of the others, drawn
// from `seed` (the short turns of three voices).
std::vector<int> wanderingOrder(int turns, int voices, unsigned seed);

// The file as a user's file comes: `source` resampled by ffmpeg to a 44.1 kHz 16-bit WAV at `path`;
// false when ffmpeg cannot run.
bool writeUserWav(const QString &source, const QString &path);

// `source` encoded by ffmpeg as the import exports a file: AAC at 44.1 kHz, 128 kb/s, at `path`
// (".m4a"); false when ffmpeg cannot run.
bool writeExportedAac(const QString &source, const QString &path);

// The meeting's sentences spoken by `voices` taking turns in order, joined by joinTurns into
// "conversation.wav" in `folder`; nothing when espeak-ng cannot run.
std::optional<Conversation> voiceConversation(const QStringList &voices, const QString &folder, double pause = 0.6);

// Pink noise (16 kHz) added `snrDb` below the power of the samples inside the reference turns.
void addPinkNoise(std::vector<float> &samples, const QList<DiarizationSegment> &reference, double snrDb);

// 16-bit PCM WAV.
bool writeWav16(const QString &path, const std::vector<float> &samples, int sampleRate);

} // namespace murvane::test
