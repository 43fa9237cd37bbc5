// The on-device transcript of a finished chunk, kept in the chunk's record ("chunk_<index>.json")
// beside its audio until the chunk reaches the backend. A chunk that waits for a recording the
// backend has not created yet keeps its transcript across restarts this way: it goes up with the
// chunk once the recording exists, and meanwhile it is what this computer shows of the meeting.
#pragma once

#include "ChunkSeams.h"

#include "MurvaneAudioCapture/RecordedChunk.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/TranscriptionTypes.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace murvane {

struct ChunkTranscript
{
    QList<TranscriptSegment> segments;
    std::optional<ClientTranscriptionEngine> engine;
    // False when the transcription ran out of time (part of the chunk may be missing).
    bool complete = false;

    friend bool operator==(const ChunkTranscript &, const ChunkTranscript &) = default;
};

// What one channel of a chunk gave: its segments on the recording's timeline, and the seam it
// leaves for the channel's next chunk (none when its audio could not be read).
struct ChannelTranscript
{
    QList<TranscriptSegment> segments;
    std::optional<ChannelSeam> seam;
};

namespace ChunkTranscripts {

// The transcript a chunk record holds; nothing when it holds none (not transcribed yet). Segments
// that do not decode are left out.
std::optional<ChunkTranscript> read(const QJsonObject &record);
std::optional<ChunkTranscript> readFile(const QString &recordPath);
// Adds the transcript to the record at `recordPath`, atomically. False when there is no record
// (the chunk reached the backend meanwhile and its record went with it) or it cannot be written.
bool store(const QString &recordPath, const ChunkTranscript &transcript);

// One file on one channel: waits for a provider that warms up (0.5 s pauses, at most 60 s); any
// other failure gives no segments. When `previous` is the seam of the chunk before (chunk index
// one less), its audio is heard in front of the file and only the words after those it already
// took are given. A file that a next one follows (`followed`) leaves the words its end may cut
// to that one, which hears them with the seam. `chunkSeconds` is the chunk's length (its longer
// file's): a file heard without a seam that holds less ends where the chunk does, at the cut, and
// begins that much after `startTime` (each file begins with the first buffer that reached it: the
// system audio's first comes seconds after the microphone's at a recording's start). With
// `handOverMs` (when the file was handed over, in milliseconds since 1970), the system audio is
// heard without this program's own sounds that played into it (`AudioPlayer::recentPlays`).
QCoro::Task<ChannelTranscript> transcribeChannel(std::shared_ptr<TranscriberManager> manager, QString path,
                                                 AudioChannel channel, double startTime,
                                                 std::optional<QString> language, int index,
                                                 CancellationFlag cancellation,
                                                 std::optional<ChannelSeam> previous = std::nullopt,
                                                 bool followed = false, double chunkSeconds = 0, double handOverMs = 0);
// The chunk's microphone file, then its system file, as the session transcribes them. With
// `seams`, each channel is heard after the seam there of the chunk before, and `seams` is left
// holding this chunk's (the words its cut may go through left to the next chunk, unless final).
QCoro::Task<ChunkTranscript> transcribeChunk(std::shared_ptr<TranscriberManager> manager, RecordedChunk chunk,
                                             std::optional<QString> language, CancellationFlag cancellation,
                                             std::shared_ptr<ChannelSeams> seams = {});

} // namespace ChunkTranscripts

} // namespace murvane
