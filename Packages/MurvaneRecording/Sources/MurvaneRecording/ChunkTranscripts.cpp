#include "ChunkTranscripts.h"

#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTranscription/BackgroundWork.h"

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>
#include <MurvanePlatform/AudioPlayback/AudioPlayer.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace murvane::ChunkTranscripts {

namespace {

const QString segmentsKey = QStringLiteral("transcriptSegments");
const QString engineKey = QStringLiteral("transcriptionEngine");
const QString completeKey = QStringLiteral("transcriptionComplete");
// A record is a few hundred bytes of audio facts plus its transcript: an hour-long chunk of dense
// speech stays far below this.
constexpr qint64 maxRecordBytes = 8 * 1024 * 1024;

Log::Options recLog()
{
    return {.domain = Log::Domain::recording};
}

QString channelName(AudioChannel channel)
{
    return channel == AudioChannel::microphone ? QStringLiteral("microphone") : QStringLiteral("system");
}

std::optional<QJsonObject> readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxRecordBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The chunk's audio as it is heard; nothing when it cannot be read (the provider then says why,
// reading the file itself).
std::optional<std::vector<float>> chunkAudio(const QString &path)
{
    try {
        return readMonoAudioFile(path, ChunkSeams::sampleRate).samples;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The system audio records this program's own sounds too (the record chime at a start), which are
// not speech: they are silenced in what is heard (the file keeps them). The file's samples came one
// after the other up to its hand-over at `handOverMs`, so a play lies that far before its end. The
// capture hears a play from a little after it began; the hand-over comes a little after the file's
// last sample, which puts the play later in the file than reckoned: the stretch is widened after it.
void silenceOwnSounds(std::vector<float> &samples, double handOverMs)
{
    const double rate = ChunkSeams::sampleRate;
    const double fileStartMs = handOverMs - static_cast<double>(samples.size()) / rate * 1000;
    const auto at = [&](double seconds) {
        return static_cast<size_t>(std::clamp(seconds * rate, 0.0, static_cast<double>(samples.size())));
    };
    for (const AudioPlayer::Play &play : AudioPlayer::recentPlays()) {
        const size_t from = at((play.startMs - fileStartMs) / 1000 - 0.1);
        const size_t to = at((play.endMs - fileStartMs) / 1000 + 0.5);
        if (from < to)
            std::fill(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to), 0.0f);
    }
}

} // namespace

std::optional<ChunkTranscript> read(const QJsonObject &record)
{
    if (!record.value(segmentsKey).isArray())
        return std::nullopt;
    ChunkTranscript transcript;
    for (const QJsonValue &value : record.value(segmentsKey).toArray()) {
        try {
            transcript.segments.append(
                    json::Decoder::parse(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                            .decode<TranscriptSegment>());
        } catch (const std::exception &) {
            // A segment that does not decode is left out; the others still say what was said.
        }
    }
    if (const QString engine = record.value(engineKey).toString(); !engine.isEmpty())
        transcript.engine = fromRaw<ClientTranscriptionEngine>(engine);
    transcript.complete = record.value(completeKey).toBool();
    return transcript;
}

std::optional<ChunkTranscript> readFile(const QString &recordPath)
{
    const std::optional<QJsonObject> record = readRecord(recordPath);
    return record ? read(*record) : std::nullopt;
}

bool store(const QString &recordPath, const ChunkTranscript &transcript)
{
    std::optional<QJsonObject> record = readRecord(recordPath);
    if (!record)
        return false;
    QJsonArray segments;
    for (const TranscriptSegment &segment : transcript.segments)
        segments.append(segment.encode());
    record->insert(segmentsKey, segments);
    if (transcript.engine)
        record->insert(engineKey, rawValue(*transcript.engine));
    else
        record->remove(engineKey);
    record->insert(completeKey, transcript.complete);
    QSaveFile file(recordPath);
    if (!file.open(QIODevice::WriteOnly)
        || !FileManager::writeAll(file, QJsonDocument(*record).toJson(QJsonDocument::Compact))
        || !FileManager::commitAll(file)) {
        Log::warning(Log::message("Failed to keep the transcript in the chunk record: ",
                                  FileManager::writeFailureText(file)),
                     recLog());
        file.cancelWriting();
        return false;
    }
    return true;
}

QCoro::Task<ChannelTranscript> transcribeChannel(std::shared_ptr<TranscriberManager> manager, QString path,
                                                 AudioChannel channel, double startTime,
                                                 std::optional<QString> language, int index,
                                                 CancellationFlag cancellation, std::optional<ChannelSeam> previous,
                                                 bool followed, double chunkSeconds, double handOverMs)
{
    const double deadline = Clock::shared().monotonic() + 60;
    // Decoded once: the provider hears these samples, and the seam keeps their end.
    std::function<std::optional<std::vector<float>>()> reading = [path, channel, handOverMs] {
        std::optional<std::vector<float>> audio = chunkAudio(path);
        if (audio && channel == AudioChannel::system && handOverMs > 0)
            silenceOwnSounds(*audio, handOverMs);
        return audio;
    };
    QCoro::Task<std::optional<std::vector<float>>> read = runInBackground(std::move(reading));
    const std::optional<std::vector<float>> samples = co_await std::move(read);
    // The words the chunk before left to this one: kept here unless this chunk takes them, also
    // when its audio cannot be heard after that chunk's end.
    const QList<TranscriptSegment> handedOn
            = previous && previous->chunkIndex + 1 == index ? previous->leftWords : QList<TranscriptSegment>();
    // Heard after the end of the chunk before, when there is one.
    if (!samples || samples->empty() || !ChunkSeams::joins(previous, index))
        previous.reset();
    const std::vector<float> joined = previous ? ChunkSeams::heardWith(*previous, *samples) : std::vector<float>();
    const std::vector<float> &heard = previous || !samples ? joined : *samples;
    // After a seam the file goes on from the chunk before's cut; alone, it ends at its own cut.
    // A chunk of no known length (its record never gave one) is placed by its start.
    const double chunkLength = std::isfinite(chunkSeconds) ? chunkSeconds : 0.0;
    const double fileSeconds
            = samples && !samples->empty() ? double(samples->size()) / ChunkSeams::sampleRate : chunkLength;
    const double heardStart = previous ? startTime - previous->seconds()
                                       : startTime + std::max(0.0, chunkLength - fileSeconds);
    const auto transcript = [&](QList<TranscriptSegment> segments) {
        ChunkSeams::TakenWords taken
                = ChunkSeams::take(index, std::move(segments), heard, heardStart, previous, handedOn, followed);
        ChannelTranscript result;
        result.segments = std::move(taken.segments);
        result.seam = std::move(taken.seam);
        return result;
    };
    while (true) {
        QString failure;
        bool warmingUp = false;
        try {
            // Awaited as a named task: g++ 12 corrupts temporaries held inside a co_await expression.
            // A chunk that does not decode here goes to the provider as a file, to be told why.
            auto task = samples ? manager->transcribeAudioSamples(heard, path, channel, heardStart, cancellation)
                                : manager->transcribeAudioFile(path, channel, heardStart, cancellation);
            QList<TranscriptSegment> segments = co_await std::move(task);
            co_return transcript(std::move(segments));
        } catch (const TranscriberError &error) {
            warmingUp = error.kind() == TranscriberError::Kind::providerWarmingUp;
            failure = error.localizedDescription();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!warmingUp || Clock::shared().monotonic() >= deadline || cancellation->isCancelled()) {
            Log::warning(Log::message("Chunk ", index, " ", channelName(channel), " transcription failed: ", failure),
                         recLog());
            // Nothing was taken from this chunk: the next one hears its end again.
            co_return transcript({});
        }
        if (!co_await manager->ensureActiveProvider(language))
            co_await SchedulerSleep{0.5};
    }
}

QCoro::Task<ChunkTranscript> transcribeChunk(std::shared_ptr<TranscriberManager> manager, RecordedChunk chunk,
                                             std::optional<QString> language, CancellationFlag cancellation,
                                             std::shared_ptr<ChannelSeams> seams)
{
    ChunkTranscript transcript;
    ChannelSeams left;
    for (const auto &[file, channel] : {std::pair{chunk.microphone, AudioChannel::microphone},
                                        std::pair{chunk.loopback, AudioChannel::system}}) {
        if (!file || cancellation->isCancelled())
            continue;
        auto task = transcribeChannel(manager, file->url.toLocalFile(), channel, chunk.chunkStartOffset, language,
                                      chunk.index, cancellation, seams ? seams->of(channel) : std::nullopt,
                                      seams && !chunk.isFinal, chunk.duration, chunk.timestamp);
        ChannelTranscript heard = co_await std::move(task);
        transcript.segments.append(heard.segments);
        left.of(channel) = std::move(heard.seam);
    }
    transcript.engine = manager->activeEngine();
    transcript.complete = !cancellation->isCancelled();
    if (seams)
        *seams = transcript.complete ? std::move(left) : ChannelSeams();
    co_return transcript;
}

} // namespace murvane::ChunkTranscripts
