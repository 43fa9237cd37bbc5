// The session's use of on-device transcription against a fake provider: the engine it records,
// the start and swap reports, and each chunk's transcript taken once within its time limit.
#include "RecordingTestSupport.h"

#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneTestSupport/FileHeardProvider.h"

#include <QJsonObject>

#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/TranscriptionProvider.h"

#include <coroutine>

namespace murvane::test {
namespace {

// Never resumes: a provider that hangs.
struct Forever
{
    // Returning false forces the suspension, and await_suspend drops the handle it is given, so
    // nothing is left that could resume the waiting coroutine.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Each file is answered with a single segment built from the call itself: the text is the file's
// base name, and the channel and start time are the ones passed in. A test can therefore trace a
// segment back to the file it came from, and `files` shows the order and number of calls.
class FakeTranscriptionProvider final : public FileHeardProvider
{
public:
    explicit FakeTranscriptionProvider(std::optional<QString> identifier)
        : m_identifier(std::move(identifier))
    {
    }
    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("Fake"); }
    std::optional<QString> engineIdentifier() const override { return m_identifier; }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel, double start,
                                                              ProgressCallback, CancellationFlag) override
    {
        // Recorded before the hang check, so a call that never finishes still shows up in `files`.
        files.append(QFileInfo(filePath).fileName());
        if (hang)
            co_await Forever{};
        TranscriptSegment segment;
        // For "mic_2.m4a" the text becomes "mic_2", which tells the microphone's segment from the
        // system one in the same chunk.
        segment.text = QFileInfo(filePath).baseName();
        segment.channel = channel;
        segment.startTime = start;
        co_return QList<TranscriptSegment>{segment};
    }

    bool hang = false;
    int stops = 0;
    QStringList files;

private:
    std::optional<QString> m_identifier;
};

class TranscriptionTest : public SessionTest
{
public:
    // Each call replaces `provider` and `manager`, so after several calls these fields belong to
    // the latest session only. With `withProvider` false the fake is still built but not
    // registered with the manager; `serverEngine` is passed on independently of that.
    std::shared_ptr<RecordingSession> sessionWith(std::optional<QString> identifier,
                                                  std::optional<ClientTranscriptionEngine> serverEngine = {},
                                                  bool withProvider = true, RecordingSessionConfig config = {})
    {
        provider = std::make_shared<FakeTranscriptionProvider>(identifier);
        manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
        if (withProvider)
            manager->registerProvider(provider, TranscriptionTier::system);
        return makeSession(config, [&](RecordingSession::Options &options) {
            options.transcriberManager = manager;
            options.transcriptionEngine = serverEngine;
        });
    }

    QStringList transcriptionEvents() const { return delegate->events.filter(QStringLiteral("transcription")); }

    std::shared_ptr<FakeTranscriptionProvider> provider;
    std::shared_ptr<TranscriberManager> manager;
};

TEST_F(TranscriptionTest, recordsTheEngineThatStarted)
{
    // The rows fix the precedence: a server engine wins over a registered provider, as with
    // "whisper_base" plus mistral giving mistral. A provider's identifier that is no raw value,
    // such as "pocketsphinx", is recorded as `unknown`, whereas having neither provider nor server
    // engine leaves the engine empty.
    struct Case
    {
        std::optional<QString> identifier;
        std::optional<ClientTranscriptionEngine> server;
        bool withProvider;
        std::optional<ClientTranscriptionEngine> expected;
    } cases[] = {
            {QStringLiteral("whisper_base"), {}, true, ClientTranscriptionEngine::whisperBase},
            {QStringLiteral("pocketsphinx"), {}, true, ClientTranscriptionEngine::unknown},
            {QStringLiteral("whisper_base"), ClientTranscriptionEngine::mistral, true,
             ClientTranscriptionEngine::mistral},
            {{}, ClientTranscriptionEngine::mistral, false, ClientTranscriptionEngine::mistral},
            {{}, {}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        auto session = sessionWith(c.identifier, c.server, c.withProvider);
        session->startTranscriberIfNeeded();
        pump();
        EXPECT_EQ(session->transcriptionEngine(), c.expected) << c.identifier.value_or("none").toStdString();
    }
}

// Both reports go into one list, so a test can check their order and also that nothing else was
// reported. A start without an engine name would read "start -".
class TranscriptionDelegate final : public RecordingSessionDelegate
{
public:
    void sessionDidStartTranscription(RecordingSession &, const std::optional<QString> &engine) override
    {
        events.append(QStringLiteral("start ") + engine.value_or(QStringLiteral("-")));
    }
    void sessionDidFailToStartTranscription(RecordingSession &) override { events.append(QStringLiteral("failed")); }
    QStringList events;
};

// Three sessions share one listener, yet two events are expected. The third has a server engine
// and no provider, which counts neither as a start nor as a failure, while its effective engine is
// still the server's.
TEST_F(TranscriptionTest, startAndNoProviderReports)
{
    auto listener = std::make_shared<TranscriptionDelegate>();
    auto started = sessionWith(QStringLiteral("whisper_base"));
    started->setDelegate(listener);
    started->startTranscriberIfNeeded();
    pump();
    auto none = sessionWith({}, {}, false);
    none->setDelegate(listener);
    none->startTranscriberIfNeeded();
    pump();
    auto server = sessionWith({}, ClientTranscriptionEngine::openai, false);
    server->setDelegate(listener);
    server->startTranscriberIfNeeded();
    pump();
    EXPECT_EQ(listener->events, (QStringList{"start whisper_base", "failed"}));
    EXPECT_EQ(server->effectiveTranscriptionEngine(), ClientTranscriptionEngine::openai);
}

TEST_F(TranscriptionTest, eachChunkIsTranscribedOnceMicrophoneFirstAndRetriesReuseIt)
{
    auto session = sessionWith(QStringLiteral("whisper_base"));
    session->startTranscriberIfNeeded();
    pump();
    // Counts down inside the callback: the first upload sees 1 and fails, the second sees 0 and
    // succeeds. This forces exactly one retry of the same chunk.
    int failures = 1;
    uploader->onChunk = [&](const ChunkUploadRequest &r) -> Result<ServerRecordingResult> {
        if (failures-- > 0)
            return failure(backendError("Server returned HTTP 503"));
        return ServerRecordingResult{{}, r.recordingId, std::nullopt, std::nullopt};
    };
    RecordedChunk chunk = makeChunk(*session, 2, 10, 10, false, 30);
    session->handleSuccessWithChunk(chunk);
    // Each file is read on a worker before it is heard.
    ASSERT_TRUE(waitFor([&] {
        // Time is moved on inside the polled condition, so that the worker's file read and the
        // delay before the retry can both complete while waiting.
        advance(0.25);
        return uploader->chunkRequests.size() >= 2;
    }));
    // Gives a surplus third upload time to appear before the exact count is checked; the wait
    // above would accept two or more.
    advance(5);
    ASSERT_EQ(uploader->chunkRequests.size(), 2);
    // Two uploads but only two files heard: the retry reused the transcript, otherwise four names
    // would be listed. The microphone file comes first.
    EXPECT_EQ(provider->files, (QStringList{"mic_2.m4a", "system_2.m4a"}));
    for (const ChunkUploadRequest &request : uploader->chunkRequests) {
        ASSERT_EQ(request.transcriptSegments.size(), 2);
        EXPECT_EQ(request.transcriptSegments[0].channel, AudioChannel::microphone);
        // Segment times count from the start of the recording, not of the chunk: chunk 2 with 30
        // seconds per chunk starts at 2 * 30 = 60.
        EXPECT_EQ(request.transcriptSegments[1].startTime, 60);
        EXPECT_EQ(request.transcriptionEngine, ClientTranscriptionEngine::whisperBase);
        EXPECT_EQ(request.transcriptionComplete, true);
    }
    ASSERT_TRUE(session->transcriptAccumulator());
    // Two segments rather than four, so the retry did not add the chunk's transcript to the
    // session a second time.
    EXPECT_EQ(session->transcriptAccumulator()->segments().size(), 2);
}

TEST_F(TranscriptionTest, aHangingProviderDelaysAChunkByItsTimeLimitOnly)
{
    auto session = sessionWith(QStringLiteral("whisper_base"));
    session->startTranscriberIfNeeded();
    pump();
    // Must be set before the chunk is handed over, because the fake reads the flag once, at the
    // start of each file.
    provider->hang = true;
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, -1, false, 200));
    // Brackets the time limit: nothing may be uploaded after 149 seconds, and the chunk must have
    // gone up by 150.5.
    advance(149);
    EXPECT_TRUE(uploader->chunkRequests.isEmpty());
    advance(1.5);
    ASSERT_EQ(uploader->chunkRequests.size(), 1);
    // The audio is not held back for good. It goes up with no segments and is marked incomplete,
    // so an interrupted transcription can be told from silence.
    EXPECT_EQ(uploader->chunkRequests[0].transcriptionComplete, false);
    EXPECT_TRUE(uploader->chunkRequests[0].transcriptSegments.isEmpty());
}

TEST(TranscriptAccumulatorTest, flushHandsOutOnlyNewSegments)
{
    TranscriptAccumulator accumulator;
    // With nothing to hand out the flush returns no value at all, not an empty JSON array. The
    // same holds further down once everything has been flushed.
    EXPECT_FALSE(accumulator.flushForChunkJSON(false));
    TranscriptSegment segment;
    segment.text = QStringLiteral("a");
    // Three equal segments must all survive, so the accumulator may not drop duplicates.
    accumulator.append({segment, segment, segment});
    EXPECT_EQ(QJsonDocument::fromJson(*accumulator.flushForChunkJSON(false)).array().size(), 3);
    accumulator.append({segment, segment});
    EXPECT_EQ(QJsonDocument::fromJson(*accumulator.flushForChunkJSON(true)).array().size(), 2);
    EXPECT_FALSE(accumulator.flushForChunkJSON(true));
    // Flushing moves a position on but removes nothing: 3 and 2 segments were handed out, and all
    // 5 are still there.
    EXPECT_EQ(QJsonDocument::fromJson(*accumulator.allSegmentsJSON()).array().size(), 5);
    // The reset has to rewind the flush position along with the segments. If it stayed at 5, the
    // single segment appended next would never be handed out.
    accumulator.reset();
    accumulator.append({segment});
    EXPECT_EQ(QJsonDocument::fromJson(*accumulator.flushForChunkJSON(false)).array().size(), 1);
}

TEST_F(TranscriptionTest, aChunkOfARecordingTheBackendNeverCreatedIsTranscribedAndKeepsItsTranscript)
{
    RecordingSessionConfig config;
    // Few retries without a delay let the session give up on creating the recording within the 0.1
    // seconds advanced below.
    config.maxRecordingCreationRetries = 2;
    config.recordingCreationRetryDelay = 0;
    uploader->onCreate
            = [](int) -> Result<ServerRecordingResult> { return failure(backendError("Server returned HTTP 500")); };
    auto session = sessionWith(QStringLiteral("whisper_base"), {}, true, config);
    session->startTranscriberIfNeeded();
    advance(0.1);
    ASSERT_TRUE(session->recordingCreationGaveUp());

    const RecordedChunk chunk = makeChunk(*session, 3, 10, 10, true, 20);
    session->handleSuccessWithChunk(chunk);
    ASSERT_TRUE(waitFor([&] {
        advance(0.25);
        // No upload will come that could be waited for, so the end of the pending work is the
        // signal that the transcription is done.
        return session->pendingOperationCount() == 0;
    }));
    EXPECT_TRUE(uploader->chunkRequests.isEmpty());
    // What the user reads meanwhile, and what goes up with the chunk once the recording exists.
    EXPECT_EQ(provider->files, (QStringList{"mic_3.m4a", "system_3.m4a"}));
    // Read back from the chunk's record on disk, not from the session's memory, as this is the
    // copy a later upload depends on.
    const std::optional<ChunkTranscript> kept = ChunkTranscripts::readFile(RecordingSession::chunkRecordPath(chunk));
    ASSERT_TRUE(kept.has_value()) << "the chunk's record keeps its transcript";
    ASSERT_EQ(kept->segments.size(), 2);
    EXPECT_EQ(kept->segments[0].text, QStringLiteral("mic_3"));
    EXPECT_EQ(kept->segments[1].channel, AudioChannel::system);
    // Chunk 3 with 20 seconds per chunk starts at 3 * 20 = 60.
    EXPECT_EQ(kept->segments[1].startTime, 60);
    EXPECT_EQ(kept->engine, ClientTranscriptionEngine::whisperBase);
    EXPECT_TRUE(kept->complete);
    ASSERT_TRUE(session->transcriptAccumulator());
    EXPECT_EQ(session->transcriptAccumulator()->segments().size(), 2);
}

TEST(ChunkTranscriptsTest, aRecordKeepsItsAudioFactsAndAGoneRecordTakesNoTranscript)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chunk_0.json"));
    TranscriptSegment segment;
    // Quotes, a dash and Japanese characters check that escaping and encoding survive the round
    // trip through the file.
    segment.text = QStringLiteral("Budget review \"Q3\" — 予算");
    segment.channel = AudioChannel::microphone;
    segment.startTime = 1.5;
    const ChunkTranscript transcript{{segment}, ClientTranscriptionEngine::whisperBase, false};
    // Storing may only update an existing record. Creating one here would bring back the record of
    // a chunk that is already gone.
    EXPECT_FALSE(ChunkTranscripts::store(path, transcript)) << "no record: the chunk went up meanwhile";
    EXPECT_FALSE(QFileInfo::exists(path));
    {
        // The inner scope closes the file, and so flushes it, before the record is read and
        // rewritten through its path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"index":0,"duration":12.5,"microphone":"mic_0.m4a","isFinal":true})");
    }
    EXPECT_FALSE(ChunkTranscripts::readFile(path).has_value()) << "not transcribed yet";
    ASSERT_TRUE(ChunkTranscripts::store(path, transcript));
    EXPECT_EQ(ChunkTranscripts::readFile(path), std::optional(transcript));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsed as plain JSON to show that storing merged the transcript into the record and left the
    // duration and file name as they were.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(record.value(QStringLiteral("duration")).toDouble(), 12.5);
    EXPECT_EQ(record.value(QStringLiteral("microphone")).toString(), QStringLiteral("mic_0.m4a"));
    // A damaged segment is left out; the others still say what was said.
    QJsonObject damaged = record;
    QJsonArray segments = damaged.value(QStringLiteral("transcriptSegments")).toArray();
    // A number where the text should be a string makes this segment unreadable. Being first, it
    // also shows that reading carries on past a bad entry instead of stopping there.
    segments.prepend(QJsonObject{{QStringLiteral("text"), 3}});
    damaged.insert(QStringLiteral("transcriptSegments"), segments);
    EXPECT_EQ(ChunkTranscripts::read(damaged)->segments, transcript.segments);
}

} // namespace
} // namespace murvane::test
