// Rescuing the audio of recordings that were interrupted before they finished: the finished chunks
// that were never sent go to the backend again, the full-session file is cut to its whole fragments,
// copied to the durable store and the local folder, and stored as a pending full-audio upload.
#include "Murvane/Recordings/AuthorizedRecordingUploader.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Recordings/LocalAudioRename.h"
#include "Murvane/Recordings/LocalFolderCopy.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/FileLock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/ChunkSeams.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneRecording/FullAudioUploadChannel.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTranscription/SpokenWords.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace murvane::Recordings {

namespace RecordingRecovery {

// Seconds of audio the file decodes to; nothing when it does not open as audio or holds no frame.
std::optional<double> audioSeconds(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    try {
        double seconds = 0;
        decodeAudioBlocks(path, AudioDecodeOptions{}, [&seconds](const AudioDecodeBlock &block) {
            if (block.sampleRate > 0)
                seconds += double(block.frames) / block.sampleRate;
        });
        return seconds > 0 ? std::optional(seconds) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool isMp4File(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(8).mid(4) == "ftyp";
}

// A finished chunk that never reached the backend: its record ("chunk_<index>.json") and the
// files of it that decode.
struct Chunk
{
    QString recordPath;
    RecordedChunk chunk;
    double totalDuration = 0;
    // What this computer transcribed of it, when it did.
    std::optional<ChunkTranscript> transcript;
};

// A chunk record holds its audio facts and, once transcribed, the chunk's transcript.
constexpr qint64 maxChunkRecordBytes = 8 * 1024 * 1024;

struct Rescue
{
    InterruptedSessionMarker marker;
    std::optional<double> fullAudioSeconds;
    bool savedAtStop = false;
    bool uploadStored = false; // a pending full-audio upload was stored when the rescue began
    bool durableCopy = false;
    std::optional<QString> localCopy;
    // Named under the "date, time and title" naming before the title was known.
    bool localCopyAwaitsTitle = false;
    QList<Chunk> chunks;
    // Where in the recording (seconds) the audio that no file holds begins: the chunk being
    // recorded at the kill, past what the full-session file kept of it.
    std::optional<double> lostFrom;
};

// The chunk records of a session folder, in the order of their index (not of their names:
// "chunk_10" comes after "chunk_9"), read without decoding their audio.
QList<std::pair<QString, QJsonObject>> chunkRecords(const QString &folder)
{
    QList<std::pair<QString, QJsonObject>> records;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return records;
    for (const QString &name : dir.entryList({QStringLiteral("chunk_*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxChunkRecordBytes)
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        if (object.value(QStringLiteral("index")).isDouble())
            records.append({file.fileName(), object});
    }
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
        return a.second.value(QStringLiteral("index")).toInt() < b.second.value(QStringLiteral("index")).toInt();
    });
    return records;
}

QList<Authorized::MurvaneAnalysis::Block> keptTranscript(const QString &folder)
{
    using Block = Authorized::MurvaneAnalysis::Block;
    QList<Block> blocks;
    for (const auto &[path, object] : chunkRecords(folder)) {
        const std::optional<ChunkTranscript> transcript = ChunkTranscripts::read(object);
        if (!transcript)
            continue;
        QList<TranscriptSegment> segments = transcript->segments;
        std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment &a, const TranscriptSegment &b) {
            return a.startTime.value_or(a.timestamp) < b.startTime.value_or(b.timestamp);
        });
        for (const TranscriptSegment &segment : segments) {
            const QString text = segment.text.trimmed();
            if (text.isEmpty())
                continue;
            const double start = segment.startTime.value_or(segment.timestamp);
            Authorized::MurvaneAnalysis::TranscriptContent content;
            // The two sides of the call as the two speakers this computer can tell apart.
            content.speakerId = segment.channel == AudioChannel::microphone ? QStringLiteral("microphone")
                                                                            : QStringLiteral("system");
            content.startTime = start;
            content.endTime = std::max(start, segment.endTime.value_or(start + segment.duration));
            content.text = text;
            Block block;
            block.id = QStringLiteral("kept-") + QString::number(blocks.size() + 1);
            block.kind = Authorized::MurvaneAnalysis::BlockKind::transcript;
            block.content = Authorized::MurvaneAnalysis::Content{Authorized::MurvaneAnalysis::Content::Transcript{content}};
            blocks.append(block);
        }
    }
    return blocks;
}

QList<Chunk> untranscribedChunks(const QString &folder)
{
    QList<Chunk> chunks;
    const QDir dir(folder);
    for (const auto &[path, record] : chunkRecords(folder)) {
        // A named reference: the lambda below reads it, and clang 14 cannot capture a structured binding.
        const auto &object = record;
        // A transcript cut short (its time ran out) is heard again whole.
        if (const std::optional<ChunkTranscript> kept = ChunkTranscripts::read(object); kept && kept->complete)
            continue;
        Chunk chunk;
        chunk.recordPath = path;
        chunk.chunk.index = object.value(QStringLiteral("index")).toInt();
        chunk.chunk.chunkStartOffset = object.value(QStringLiteral("chunkStartOffset")).toDouble();
        chunk.chunk.duration = object.value(QStringLiteral("duration")).toDouble();
        // The recording's last chunk is heard as the last (no chunk after it takes its end), and
        // the system audio without this program's sounds of before its hand-over.
        chunk.chunk.isFinal = object.value(QStringLiteral("isFinal")).toBool();
        chunk.chunk.timestamp = object.value(QStringLiteral("timestamp")).toDouble();
        const auto file = [&](const QString &key) -> std::optional<RecordedChunk::File> {
            const QString name = object.value(key).toString();
            if (!RecordingDirectories::isSafePathComponent(name) || !QFileInfo(dir.filePath(name)).isFile())
                return std::nullopt;
            return RecordedChunk::File{QUrl::fromLocalFile(dir.filePath(name)), {}};
        };
        chunk.chunk.microphone = file(QStringLiteral("microphone"));
        chunk.chunk.loopback = file(QStringLiteral("loopback"));
        if (chunk.chunk.microphone || chunk.chunk.loopback)
            chunks.append(chunk);
    }
    return chunks;
}

QList<Chunk> finishedChunks(const QString &folder)
{
    QList<Chunk> chunks;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return chunks;
    for (const QString &name : dir.entryList({QStringLiteral("chunk_*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxChunkRecordBytes)
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        if (!object.value(QStringLiteral("index")).isDouble())
            continue;
        Chunk rescued;
        rescued.recordPath = file.fileName();
        rescued.transcript = ChunkTranscripts::read(object);
        rescued.chunk.index = object.value(QStringLiteral("index")).toInt();
        rescued.chunk.duration = object.value(QStringLiteral("duration")).toDouble();
        rescued.chunk.isFinal = object.value(QStringLiteral("isFinal")).toBool();
        rescued.chunk.timestamp = object.value(QStringLiteral("timestamp")).toDouble();
        rescued.chunk.chunkStartOffset = object.value(QStringLiteral("chunkStartOffset")).toDouble();
        rescued.totalDuration = object.value(QStringLiteral("totalDuration")).toDouble();
        // The record names its files by name only; nothing outside the session folder is read.
        const auto audio = [&](const QString &key) -> std::optional<RecordedChunk::File> {
            const QString fileName = object.value(key).toString();
            if (!RecordingDirectories::isSafePathComponent(fileName))
                return std::nullopt;
            const QString path = dir.filePath(fileName);
            if (!audioSeconds(path))
                return std::nullopt;
            QFile data(path);
            if (!data.open(QIODevice::ReadOnly))
                return std::nullopt;
            return RecordedChunk::File{QUrl::fromLocalFile(path), data.readAll()};
        };
        rescued.chunk.microphone = audio(QStringLiteral("microphone"));
        rescued.chunk.loopback = audio(QStringLiteral("loopback"));
        if (rescued.chunk.microphone || rescued.chunk.loopback)
            chunks.append(rescued);
        else
            Log::warning(Log::message("Interrupted-session recovery: chunk ", rescued.chunk.index, " holds no readable audio"),
                         {.domain = Log::Domain::recording});
    }
    return chunks;
}

// The chunk that was being recorded when the program ended: a chunk's file ("mic_<index>_<ms since
// 1970>.m4a", "system_..." on the other channel) is written whole only when the chunk ends, so one
// without a record that does not decode holds none of its seconds. Gives the position of its start
// in the recording (seconds from the first chunk's start, else from the marker's start).
std::optional<double> unfinishedChunkStart(const QString &folder, const QDateTime &startedAt)
{
    static const QRegularExpression name(QStringLiteral("^(?:mic|system)_(\\d+)_(\\d+)(?:_retry)?\\.m4a$"));
    QSet<int> recorded;
    for (const auto &[path, object] : chunkRecords(folder))
        recorded.insert(object.value(QStringLiteral("index")).toInt());
    std::optional<qint64> origin;
    std::optional<std::pair<int, qint64>> unfinished;
    const QDir dir(folder);
    for (const QString &file : dir.entryList({QStringLiteral("*.m4a")}, QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch())
            continue;
        const int index = match.captured(1).toInt();
        const qint64 stamp = match.captured(2).toLongLong();
        if (index == 0)
            origin = origin ? std::min(*origin, stamp) : stamp;
        if (recorded.contains(index) || (unfinished && unfinished->first <= index) || audioSeconds(dir.filePath(file)))
            continue;
        unfinished = std::pair(index, stamp);
    }
    if (!unfinished)
        return std::nullopt;
    const qint64 start = origin.value_or(startedAt.isValid() ? startedAt.toMSecsSinceEpoch() : unfinished->second);
    return std::max(0.0, double(unfinished->second - start) / 1000.0);
}

// On a worker: the file checks, the cut and the copies of one marker.
Rescue rescue(const InterruptedSessionMarker &marker, bool keepLocally, LocalRecordingNameFormat naming)
{
    Rescue result{.marker = marker};
    const bool hasId = !marker.recordingId.isEmpty();
    if (hasId && !RecordingDirectories::isSafePathComponent(marker.recordingId))
        return result;
    const QString path = marker.fullAudioPath;
    // Without an id the chunks wait for the create that a later retry makes.
    if (!hasId || marker.uploadMediaLink)
        result.chunks = finishedChunks(QFileInfo(path).absolutePath());
    // Saved at its stop already: no new copies, but chunks may still be unsent, and the full audio
    // too when the program ended before its upload was stored.
    result.savedAtStop = hasId && RecordingDirectories::durableAudioCopy(marker.recordingId).has_value();
    // A killed writer leaves a fragment header or part of a fragment after the last whole one;
    // only an MPEG-4 file (its first box "ftyp") is cut.
    if (!result.savedAtStop && isMp4File(path))
        static_cast<void>(truncateToCompleteMp4Boxes(path));
    result.fullAudioSeconds = audioSeconds(path);
    if (!result.savedAtStop) {
        if (const std::optional<double> unfinished
            = unfinishedChunkStart(QFileInfo(path).absolutePath(), marker.startedAt))
            result.lostFrom = std::max(*unfinished, result.fullAudioSeconds.value_or(0));
    }
    if (result.savedAtStop) {
        result.durableCopy = true;
        return result;
    }
    if (!result.fullAudioSeconds) {
        Log::warning(Log::message("Interrupted-session recovery: no readable audio for ",
                                  hasId ? marker.recordingId : QStringLiteral("a recording without id"), " at ",
                                  Log::redactUsername(path)),
                     {.domain = Log::Domain::recording});
        return result;
    }
    result.durableCopy = hasId && RecordingDirectories::writeDurableAudioCopy(marker.recordingId, path);
    // Without an id there is no durable copy to wait for: the local copy is the only one.
    if (keepLocally && (result.durableCopy || !hasId)) {
        if (const std::optional<QString> folder = LocalFolderCopy::resolveLocalRecordingsFolder()) {
            const QFileInfo info(path);
            const QDateTime date = info.birthTime().isValid() ? info.birthTime() : marker.startedAt;
            // Named as the user asked; no meeting title is known here.
            const LocalFolderCopy::Outcome outcome = LocalFolderCopy::copy(path, *folder, date, std::nullopt, naming);
            LocalFolderCopy::logOutcome(outcome);
            result.localCopy = outcome.destination;
            result.localCopyAwaitsTitle = outcome.destination && !outcome.skipped && hasId
                    && naming == LocalRecordingNameFormat::dateTimeTitle;
        }
    }
    if (hasId)
        Log::info(Log::message("Interrupted-session recovery for ", marker.recordingId,
                               ": durable copy written = ", result.durableCopy ? "true" : "false"),
                  {.domain = Log::Domain::recording});
    return result;
}

// The segments with the words of `microphone` and `system` each among its channel's segments
// where the segments do not hold them already (`ChunkSeams::withLeftWords`).
QList<TranscriptSegment> withWordsOf(const QList<TranscriptSegment> &segments,
                                     const QList<TranscriptSegment> &microphone, const QList<TranscriptSegment> &system)
{
    QList<TranscriptSegment> all;
    for (const auto &[channel, words] :
         {std::pair{AudioChannel::microphone, &microphone}, std::pair{AudioChannel::system, &system}}) {
        QList<TranscriptSegment> own;
        for (const TranscriptSegment &segment : segments)
            if (segment.channel == channel)
                own.append(segment);
        all.append(words->isEmpty() ? own : ChunkSeams::withLeftWords(std::move(own), *words));
    }
    return all;
}

// Adds to the transcript stored at `recordPath` the words its chunk left to the one after it
// (those its cut may go through, in `seams`), when no chunk after it was heard with them: they are
// kept with it rather than lost. True when the transcript changed.
bool keepLeftWords(const QString &recordPath, ChunkTranscript transcript, const ChannelSeams &seams)
{
    const auto left = [](const std::optional<ChannelSeam> &seam) {
        return seam ? seam->leftWords : QList<TranscriptSegment>();
    };
    if (left(seams.microphone).isEmpty() && left(seams.system).isEmpty())
        return false;
    transcript.segments = withWordsOf(transcript.segments, left(seams.microphone), left(seams.system));
    return ChunkTranscripts::store(recordPath, transcript);
}

// Of the transcript a chunk's hearing left unfinished (the program ended during it), the words of
// `channel` said before the chunk's own audio begins at `chunkStart`: those the chunk before left to
// it, or did not hear before its cut, went up with neither chunk. Heard again from its own audio,
// the chunk keeps them.
QList<TranscriptSegment> heardBeforeChunk(const std::optional<ChunkTranscript> &unfinished, double chunkStart,
                                          AudioChannel channel)
{
    QList<TranscriptSegment> before;
    if (!unfinished || unfinished->complete)
        return before;
    for (TranscriptSegment segment : unfinished->segments) {
        if (segment.channel != channel)
            continue;
        if (!segment.words || segment.words->isEmpty()) {
            if (segment.timestamp < chunkStart)
                before.append(segment);
            continue;
        }
        QList<WordTimingInfo> words;
        for (const WordTimingInfo &word : std::as_const(*segment.words))
            if (word.start < chunkStart)
                words.append(word);
        if (words.isEmpty())
            continue;
        SpokenWords::keepOnly(segment, std::move(words));
        before.append(std::move(segment));
    }
    return before;
}

} // namespace RecordingRecovery

void Model::recoverInterruptedSessionsIfNeeded()
{
    const QList<InterruptedSessionMarker> markers = loadInterruptedSessionMarkers();
    if (markers.isEmpty())
        return;
    // Markers of recordings running now (here, or in another copy of the program that still holds
    // the recording's folder) are written back: if one of them is killed later, the next
    // start still rescues it. Every other marker is tried once.
    QList<InterruptedSessionMarker> running;
    QList<InterruptedSessionMarker> interrupted;
    for (const InterruptedSessionMarker &marker : markers) {
        const bool live = std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(),
                                      [&](const std::shared_ptr<RecordingSession> &session) {
                                          return (!marker.recordingId.isEmpty()
                                                  && session->recordingId() == marker.recordingId)
                                                  || (marker.sessionId
                                                      && session->sessionId().toString(QUuid::WithoutBraces)
                                                              == *marker.sessionId);
                                      })
                || FileLock::isHeld(recordingOwnerLockPath(marker.fullAudioPath));
        if (live)
            running.append(marker);
        else if (marker.recordingId.isEmpty() || !recordingsToRemove().contains(marker.recordingId))
            interrupted.append(marker);
    }
    saveInterruptedSessionMarkers(running);
    if (interrupted.isEmpty())
        return;
    const bool keepLocally = RecordingPreferences::saveMeetingsLocally().value();
    const LocalRecordingNameFormat naming = LocalFolderCopy::storedNameFormat();
    // A recording with a stored full-audio upload now is the retry's (it may be sending it right now):
    // the rescue never stores a second one for it.
    QSet<QString> stored;
    for (const PendingMediaUpload &record : PendingMediaUploadStore(PreferencesStore::standard()).records())
        stored.insert(record.recordingId);
    QPointer<Model> self(this);
    // File checks and copies of large files run on a worker; the outcome comes back to the main thread.
    static_cast<void>(QtConcurrent::run([self, interrupted, keepLocally, naming, stored] {
        QList<RecordingRecovery::Rescue> rescues;
        for (const InterruptedSessionMarker &marker : interrupted) {
            rescues.append(RecordingRecovery::rescue(marker, keepLocally, naming));
            rescues.last().uploadStored = stored.contains(marker.recordingId);
        }
        DispatchQueue::runOnMain([self, rescues] {
            if (self)
                self->finishRecovery(rescues);
        });
    }));
}

void Model::finishRecovery(const QList<RecordingRecovery::Rescue> &rescues)
{
    QStringList recovered;
    QStringList lostOnly;
    QStringList locations;
    QList<double> lost;
    QList<std::tuple<QString, QString, QUrl>> keptChunkFolders;
    bool sends = false;
    const Authorized::AudioRetention retention
            = m_audioRetention ? m_audioRetention() : Authorized::AudioRetention::sevenDays;
    PendingMediaUploadStore store(PreferencesStore::standard());
    for (const RecordingRecovery::Rescue &rescue : rescues) {
        const InterruptedSessionMarker &marker = rescue.marker;
        const bool hasId = !marker.recordingId.isEmpty();
        // Renamed once the backend titled the meeting, as a copy made at the stop would be.
        if (rescue.localCopyAwaitsTitle)
            LocalAudioRename::markAwaitingTitle(marker.recordingId, *rescue.localCopy);
        bool any = false;
        if (rescue.fullAudioSeconds && (rescue.durableCopy || rescue.localCopy)) {
            // The whole fragments go up as the recording's full audio, by the retry of pending uploads.
            bool stored = false;
            if (hasId && marker.uploadMediaLink && retention != Authorized::AudioRetention::local
                && !rescue.uploadStored && !store.record(marker.recordingId)) {
                PendingMediaUpload upload{marker.recordingId,   *marker.uploadMediaLink,  marker.directUploadLink,
                                          marker.fullAudioPath, *rescue.fullAudioSeconds, QStringLiteral("audio/m4a"),
                                          Clock::shared().now()};
                upload.keepFileAsItIs();
                store.save(upload);
                stored = true;
                sends = true;
            }
            // Copies made at the stop are no news; a full audio that was never stored for upload is.
            if (!rescue.savedAtStop) {
                any = true;
                if (rescue.localCopy)
                    locations.append(QFileInfo(*rescue.localCopy).absolutePath());
                else if (const std::optional<QString> durable = RecordingDirectories::durableAudioCopy(marker.recordingId))
                    locations.append(QFileInfo(*durable).absolutePath());
            }
            any = any || stored;
        }
        if (!hasId && (rescue.fullAudioSeconds || !rescue.chunks.isEmpty())
            && retention != Authorized::AudioRetention::local) {
            // The backend never created it: the create is tried with the pending uploads, and its
            // chunks and whole fragments go up once it exists.
            const PendingRecordingCreate create{
                    marker.sessionId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                    QStringLiteral("general"),
                    std::nullopt,
                    ClientTranscriptionEngine::unknown,
                    marker.fullAudioPath,
                    rescue.fullAudioSeconds.value_or(0),
                    QStringLiteral("audio/m4a"),
                    marker.startedAt};
            PendingRecordingCreateStore(PreferencesStore::standard()).save(create);
            showUncreatedRecording(create);
            any = true;
            sends = true;
        }
        if (hasId && marker.uploadMediaLink && !rescue.chunks.isEmpty()) {
            any = true;
            sends = true;
            // Each with its words: those whose hearing the end cut short are heard first.
            keptChunkFolders.append({QFileInfo(marker.fullAudioPath).absolutePath(), marker.recordingId,
                                     *marker.uploadMediaLink});
        }
        const QString name = hasId ? marker.recordingId : marker.sessionId.value_or(marker.fullAudioPath);
        if (any)
            recovered.append(name);
        // Told also when nothing was left to rescue: the chunks before reached the backend, the
        // one being recorded at the end holds no whole second.
        else if (rescue.lostFrom)
            lostOnly.append(name);
        if (rescue.lostFrom)
            lost.append(*rescue.lostFrom);
    }
    locations.removeDuplicates();
    if (!recovered.isEmpty() || !lostOnly.isEmpty()) {
        m_lastRecoveryLocations = locations;
        m_lastRecoverySends = sends;
        m_lastRecoveryLostFrom = lost;
        m_lastRecoveryLostOnly = lostOnly;
    }
    Q_EMIT interruptedSessionsRecovered(recovered);
    if (m_api) {
        for (const auto &[folder, recordingId, link] : keptChunkFolders)
            resendChunksOfCreatedRecording(folder, recordingId, link);
    }
    if (sends)
        retryPendingMediaUploadIfNeeded();
}

void Model::resendChunksOfCreatedRecording(const QString &folder, const QString &recordingId, const QUrl &link)
{
    // Each chunk goes up with its transcript: the ones not transcribed yet are first. Its full
    // audio waits for them from now on.
    holdFullAudioForChunks({recordingId});
    QPointer<Model> self(this);
    transcribeKeptChunks(QString(), folder, [self, folder, recordingId, link] {
        if (!self)
            return;
        const QList<RecordingRecovery::Chunk> chunks = RecordingRecovery::finishedChunks(folder);
        if (!chunks.isEmpty() && self->m_api) {
            QList<std::pair<QString, QUrl>> targets;
            for (qsizetype i = 0; i < chunks.size(); ++i)
                targets.append({recordingId, link});
            const Authorized::AudioRetention retention
                    = self->m_audioRetention ? self->m_audioRetention() : Authorized::AudioRetention::sevenDays;
            self->resendRescuedChunks(std::make_shared<AuthorizedRecordingUploader>(self->m_api, retention), chunks,
                                      targets);
        }
        self->releaseFullAudioAfterChunks({recordingId});
    });
}

void Model::transcribeKeptChunks(const QString &sessionId, const QString &folder, std::function<void()> then)
{
    if (const auto running = m_keptTranscriptions.find(folder); running != m_keptTranscriptions.end()) {
        if (then)
            running->append(std::move(then));
        return;
    }
    if (RecordingRecovery::untranscribedChunks(folder).isEmpty() || !m_chunkTranscriber) {
        if (then)
            then();
        return;
    }
    m_keptTranscriptions.insert(folder, then ? QList<std::function<void()>>{std::move(then)} : QList<std::function<void()>>{});
    m_keptTranscriptionOrder.append({sessionId, folder});
    if (!m_keptTranscriptionRunning)
        startNextKeptTranscription();
}

void Model::startNextKeptTranscription()
{
    // Not beside a live recording's transcriber (one transcriber in memory): the model's next
    // state that is not recording starts it.
    if (m_keptTranscriptionOrder.isEmpty() || m_state == RecordingState::recording)
        return;
    m_keptTranscriptionRunning = true;
    const QString sessionId = m_keptTranscriptionOrder.first().first;
    const QString folder = m_keptTranscriptionOrder.first().second;
    const QList<RecordingRecovery::Chunk> chunks = RecordingRecovery::untranscribedChunks(folder);
    const std::optional<ChunkTranscriber> transcriber
            = chunks.isEmpty() || !m_chunkTranscriber ? std::nullopt : m_chunkTranscriber();
    if (!transcriber || !transcriber->manager)
        return endKeptTranscription(folder);
    Log::info(Log::message("Transcribing ", int(chunks.size()), " kept chunks on this computer"),
              {.domain = Log::Domain::recording});
    QPointer<Model> self(this);
    runDetached([self, sessionId, folder, chunks, transcriber = *transcriber]() -> QCoro::Task<void> {
        const CancellationFlag cancellation = std::make_shared<TranscriptionCancellation>();
        auto started = transcriber.manager->start(transcriber.language);
        const TranscriberManager::StartResult result = co_await std::move(started);
        // A recording started meanwhile: the folder waits, its chunks not heard yet with it, until
        // the model is no longer recording (one transcriber in memory).
        bool paused = false;
        if (result.kind != TranscriberManager::StartResult::Kind::noProvider) {
            // The session may still hand over its last chunk while the first ones are transcribed:
            // the folder is looked at again until it holds none not tried yet.
            QSet<QString> tried;
            QList<RecordingRecovery::Chunk> pending = chunks;
            // The chunk heard last, as stored: the words it left to a next chunk go with it when
            // none follows in this run (the recording's program ended while it was recorded).
            std::optional<std::pair<QString, ChunkTranscript>> last;
            // A chunk right after the one before it is heard with that one's end, as in the session.
            const auto seams = std::make_shared<ChannelSeams>();
            while (self && !pending.isEmpty()) {
                for (const RecordingRecovery::Chunk &chunk : pending) {
                    if (!self || self->m_state == RecordingState::recording) {
                        paused = true;
                        break;
                    }
                    tried.insert(chunk.recordPath);
                    // What a hearing the program's end cut short held before this chunk's audio.
                    const std::optional<ChunkTranscript> unfinished = ChunkTranscripts::readFile(chunk.recordPath);
                    auto task = ChunkTranscripts::transcribeChunk(transcriber.manager, chunk.chunk,
                                                                  transcriber.language, cancellation, seams);
                    ChunkTranscript transcript = co_await std::move(task);
                    const double chunkStart = chunk.chunk.chunkStartOffset;
                    transcript.segments = RecordingRecovery::withWordsOf(
                            transcript.segments,
                            RecordingRecovery::heardBeforeChunk(unfinished, chunkStart, AudioChannel::microphone),
                            RecordingRecovery::heardBeforeChunk(unfinished, chunkStart, AudioChannel::system));
                    // A chunk that went up or was deleted meanwhile keeps no transcript (and what
                    // it went up with may end elsewhere: the next chunk is heard alone).
                    if (!self || !ChunkTranscripts::store(chunk.recordPath, transcript)) {
                        *seams = ChannelSeams();
                        last.reset();
                        continue;
                    }
                    last = std::pair{chunk.recordPath, transcript};
                    if (!sessionId.isEmpty())
                        self->refreshUncreatedTranscript(sessionId);
                }
                if (paused)
                    break;
                pending = RecordingRecovery::untranscribedChunks(folder);
                pending.removeIf([&tried](const RecordingRecovery::Chunk &chunk) { return tried.contains(chunk.recordPath); });
            }
            if (self && last && RecordingRecovery::keepLeftWords(last->first, last->second, *seams)
                && !sessionId.isEmpty())
                self->refreshUncreatedTranscript(sessionId);
        } else {
            Log::warning("No transcription provider for the kept chunks: they go up untranscribed",
                         {.domain = Log::Domain::recording});
        }
        auto stopped = transcriber.manager->stop();
        co_await std::move(stopped);
        if (!self)
            co_return;
        if (!paused) {
            self->endKeptTranscription(folder);
            co_return;
        }
        // The folder stays first; its transcriber is gone. The recording may have ended while it
        // stopped.
        self->m_keptTranscriptionRunning = false;
        FreedMemory::releaseSoon();
        self->startNextKeptTranscription();
    });
}

void Model::endKeptTranscription(const QString &folder)
{
    m_keptTranscriptionOrder.removeFirst();
    m_keptTranscriptionRunning = false;
    // The transcriber of that folder is gone: its pages go back to the system.
    FreedMemory::releaseSoon();
    const QList<std::function<void()>> waiting = m_keptTranscriptions.take(folder);
    for (const std::function<void()> &next : waiting)
        next();
    // What waited may have started the next folder already.
    if (!m_keptTranscriptionRunning)
        startNextKeptTranscription();
}

void Model::resendRescuedChunks(std::shared_ptr<RecordingUploader> uploader, QList<RecordingRecovery::Chunk> chunks,
                                QList<std::pair<QString, QUrl>> targets)
{
    QStringList held;
    for (const auto &target : std::as_const(targets)) {
        if (!held.contains(target.first))
            held.append(target.first);
    }
    holdFullAudioForChunks(held);
    sendNextRescuedChunk(std::move(uploader), std::move(chunks), std::move(targets), held);
}

// One after the other, as the session sends them; a chunk that went up loses its files and record.
void Model::sendNextRescuedChunk(std::shared_ptr<RecordingUploader> uploader, QList<RecordingRecovery::Chunk> chunks,
                                 QList<std::pair<QString, QUrl>> targets, QStringList held)
{
    if (chunks.isEmpty())
        return releaseFullAudioAfterChunks(held);
    const RecordingRecovery::Chunk chunk = chunks.takeFirst();
    const auto [recordingId, link] = targets.takeFirst();
    ChunkUploadRequest request;
    request.recordingId = recordingId;
    request.chunk = chunk.chunk;
    request.chunk.recordingId = recordingId;
    request.totalDuration = std::isfinite(chunk.totalDuration) && chunk.totalDuration > 0
            ? chunk.totalDuration
            : chunk.chunk.duration + chunk.chunk.chunkStartOffset;
    request.uploadMediaLink = link;
    if (chunk.transcript) {
        request.transcriptSegments = chunk.transcript->segments;
        request.transcriptionEngine = chunk.transcript->engine;
        request.transcriptionComplete = chunk.transcript->complete;
    }
    QPointer<Model> self(this);
    uploader->uploadChunk(request,
                          [self, uploader, chunk, chunks, targets, held, recordingId = recordingId,
                           link = link](Result<ServerRecordingResult> result) {
                              if (result) {
                                  for (const auto &file : {chunk.chunk.microphone, chunk.chunk.loopback}) {
                                      if (file)
                                          QFile::remove(file->url.toLocalFile());
                                  }
                                  QFile::remove(chunk.recordPath);
                                  Log::info(Log::message("Interrupted-session recovery sent chunk ", chunk.chunk.index,
                                                         " of ", recordingId),
                                            {.domain = Log::Domain::recording});
                              } else {
                                  Log::warning(Log::message("Interrupted-session recovery could not send chunk ",
                                                            chunk.chunk.index, " of ", recordingId, ": ",
                                                            result.error().what()),
                                               {.domain = Log::Domain::recording});
                                  // The link stored by the run before may lead nowhere now: with the one
                                  // the backend gives now, this chunk and the recording's next ones go again.
                                  const bool stale
                                          = FullAudioUploadChannel::isStaleLinkFailure(makeErrorPtr(result.error()));
                                  DispatchQueue::runOnMain(
                                          0, [self, uploader, chunk, chunks, targets, held, recordingId, link, stale] {
                                              if (!self)
                                                  return;
                                              if (!stale)
                                                  return self->sendNextRescuedChunk(uploader, chunks, targets, held);
                                              self->renewUploadLinks(
                                                      recordingId, link,
                                                      [self, uploader, chunk, chunks, targets, held,
                                                       recordingId](auto links) mutable {
                                                          if (!self)
                                                              return;
                                                          if (links) {
                                                              chunks.prepend(chunk);
                                                              targets.prepend({recordingId, links->first});
                                                              for (auto &target : targets) {
                                                                  if (target.first == recordingId)
                                                                      target.second = links->first;
                                                              }
                                                          }
                                                          // Otherwise kept on disk with its record for the next start:
                                                          // its audio is also in the full file, sent on its own.
                                                          self->sendNextRescuedChunk(uploader, chunks, targets, held);
                                                      });
                                          });
                                  return;
                              }
                              DispatchQueue::runOnMain(0, [self, uploader, chunks, targets, held] {
                                  if (self)
                                      self->sendNextRescuedChunk(uploader, chunks, targets, held);
                              });
                          });
}

void Model::holdFullAudioForChunks(const QStringList &recordingIds)
{
    for (const QString &id : recordingIds)
        ++m_chunksBeforeFullAudio[id];
}

void Model::releaseFullAudioAfterChunks(const QStringList &recordingIds)
{
    bool due = false;
    PendingMediaUploadStore store(PreferencesStore::standard());
    for (const QString &id : recordingIds) {
        const auto held = m_chunksBeforeFullAudio.find(id);
        if (held == m_chunksBeforeFullAudio.end() || --*held > 0)
            continue;
        m_chunksBeforeFullAudio.erase(held);
        due = due || store.record(id).has_value();
    }
    // The stored full audio that waited for them goes now.
    if (due)
        retryPendingMediaUploadIfNeeded();
}

} // namespace murvane::Recordings

