// A chunk whose hearing outlasts its time limit: it goes up with what it has, the chunk after it is
// heard at once (the slow hearing is stopped, not left to take the processor), and it keeps its
// audio and record to be heard again once the recording has ended.
#include "RecordingTestSupport.h"

#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QCoroTimer>
#include <QUuid>

#include <chrono>

namespace murvane::test {
namespace {

// Hears chunk 0's microphone until it is told to stop; every other microphone file at once, one
// word half a second into it.
class SlowFirstChunkProvider final : public ReadyFileHeardProvider
{
public:
    SlowFirstChunkProvider()
        : ReadyFileHeardProvider(QStringLiteral("Slow"))
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel, double start,
                                                              ProgressCallback, CancellationFlag cancellation) override
    {
        if (channel == AudioChannel::system)
            co_return QList<TranscriptSegment>{};
        if (QFileInfo(filePath).fileName().startsWith(QStringLiteral("mic_0"))) {
            ++slowStarted;
            while (!cancellation->isCancelled())
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            ++slowStopped;
            co_return QList<TranscriptSegment>{};
        }
        TranscriptSegment segment;
        segment.text = QStringLiteral("later");
        segment.timestamp = start + 0.5;
        segment.startTime = start + 0.5;
        segment.endTime = start + 1.0;
        segment.duration = 0.5;
        segment.isFinal = true;
        co_return QList<TranscriptSegment>{segment};
    }

    int slowStarted = 0;
    int slowStopped = 0;
};

} // namespace

TEST_F(SessionTest, aTimedOutChunkNeverHoldsUpTheNextAndKeepsItsAudioToBeHeardAgain)
{
    auto provider = std::make_shared<SlowFirstChunkProvider>();
    auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
    manager->registerProvider(provider, TranscriptionTier::system);
    // A recording of its own: its folder takes the recording's name at the end, and another
    // test's folder of that name would hold other chunks.
    const QString recordingId = QStringLiteral("rec-slow-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    uploader->onCreate = [recordingId](int) { return createdResult(recordingId); };
    auto session = makeSession({}, [&](RecordingSession::Options &options) { options.transcriberManager = manager; });
    session->startTranscriberIfNeeded();
    pump();
    const RecordedChunk first = makeChunk(*session, 0, 100, 100);
    const RecordedChunk second = makeChunk(*session, 1, 100, 100, true);
    session->handleSuccessWithChunk(first);
    session->handleSuccessWithChunk(second);

    // The first chunk's 75 s run out: it goes up with nothing heard, marked so.
    ASSERT_TRUE(waitFor(
            [&] {
                advance(1);
                return !uploader->chunkRequests.isEmpty();
            },
            60000));
    const double firstUp = clock.monotonic();
    EXPECT_EQ(uploader->chunkRequests[0].chunk.index, 0);
    EXPECT_EQ(uploader->chunkRequests[0].transcriptionComplete, false);
    EXPECT_TRUE(uploader->chunkRequests[0].transcriptSegments.isEmpty());
    EXPECT_EQ(provider->slowStarted, 1);
    ASSERT_TRUE(waitFor([&] { return provider->slowStopped == 1; })) << "the slow hearing was told to stop";

    // The next chunk is heard at once, with its words at their own times, not after a wait of its own.
    ASSERT_TRUE(waitFor([&] {
        advance(0.25);
        return uploader->chunkRequests.size() == 2;
    }));
    EXPECT_LT(clock.monotonic() - firstUp, 10) << "the second chunk waited behind the first";
    const ChunkUploadRequest &next = uploader->chunkRequests[1];
    EXPECT_EQ(next.transcriptionComplete, true);
    ASSERT_EQ(next.transcriptSegments.size(), 1);
    EXPECT_EQ(next.transcriptSegments.first().text, QStringLiteral("later"));
    EXPECT_DOUBLE_EQ(next.transcriptSegments.first().startTime.value_or(-1), second.chunkStartOffset + 0.5);

    // The first keeps its audio and its record (its transcript marked cut short) in the
    // recording's folder, where it may have moved by now, to be heard again; the second, heard
    // whole, leaves nothing behind.
    const auto there = [&](const std::optional<RecordedChunk::File> &file) {
        return QDir(session->currentRecordingDirectory()).exists(QFileInfo(file->url.toLocalFile()).fileName());
    };
    // Its files go once its upload's answer is in.
    ASSERT_TRUE(waitFor([&] {
        advance(0.25);
        return !there(second.microphone) && !there(second.loopback)
                && !QDir(session->currentRecordingDirectory()).exists(QStringLiteral("chunk_1.json"));
    })) << "the second chunk, heard whole, leaves nothing behind";
    EXPECT_TRUE(there(first.microphone));
    EXPECT_TRUE(there(first.loopback));
    const std::optional<ChunkTranscript> kept = ChunkTranscripts::readFile(
            QDir(session->currentRecordingDirectory()).filePath(QStringLiteral("chunk_0.json")));
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->complete);
}

} // namespace murvane::test
