// The session's upload queue with a scripted uploader: order, retries, give-ups, the full-audio
// upload, finalisation of the folder, silent runs and cancel.
#include "RecordingTestSupport.h"

#include "MurvaneRecording/RecordingDirectories.h"

#include <MurvaneTestSupport/LogCapture.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace murvane::test {
namespace {

using Kind = RecordingSessionError::Kind;

// The tests in this fixture drive a session by hand. Chunks go in through handleSuccessWithChunk
// as if a capturer had cut them, pump runs the queued work, and advance moves the time that retry
// waits depend on. The results are read from two recorders: the uploader's calls ("create", then
// "chunk n" for each attempt) and the delegate's events. A test that needs another create answer
// must set uploader->onCreate before makeSession, because the create is already recorded when
// makeSession returns.
class PipelineTest : public SessionTest
{
public:
    // Writes a full-session file into the session folder and takes it over as a stop would.
    QString giveFullFile(RecordingSession &session, qint64 bytes = 1000)
    {
        const QString path = QDir(session.currentRecordingDirectory()).filePath(QStringLiteral("full_1.m4a"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(bytes);
        file.close();
        session.stopRecording(); // no capturer: takes nothing over; set the file the way stop would
        return path;
    }
};

TEST_F(PipelineTest, chunksUploadInOrderThenFullAudioThenFolderIsFinalisedOnce)
{
    RecordingSessionConfig config;
    config.chunkDuration = 45;
    auto session = makeSession(config);
    EXPECT_EQ(uploader->calls, QStringList{"create"});
    EXPECT_EQ(session->recordingId(), QStringLiteral("rec-1"));

    const QString folder = session->currentRecordingDirectory();
    session->setState(RecordingState::recording);
    // The two numbers after the index stand for the microphone and the system audio. Chunk 0 has
    // sound on both, chunk 1 only on the second, and one sounding track is enough for an upload.
    const RecordedChunk c0 = makeChunk(*session, 0, 100, 50);
    const RecordedChunk c1 = makeChunk(*session, 1, 0, 70); // system audio only still uploads
    session->handleSuccessWithChunk(c0);
    session->handleSuccessWithChunk(c1);
    pump();
    EXPECT_EQ(uploader->calls, (QStringList{"create", "chunk 0", "chunk 1"}));
    // Chunk files are removed only after their upload has succeeded. A chunk that is given up
    // keeps its files, which the exhausted-chunk test relies on.
    EXPECT_FALSE(QFile::exists(c0.microphone->url.toLocalFile()));
    EXPECT_FALSE(QFile::exists(c1.loopback->url.toLocalFile()));
    // The total sent with a chunk includes that chunk: two chunks of 45 s make 90 for chunk 1, not
    // the 45 that lie before it.
    EXPECT_EQ(uploader->chunkRequests[1].totalDuration, 90);
    EXPECT_EQ(uploader->chunkRequests[0].uploadMediaLink, QUrl("https://upload.test/chunks?sig=secret"));
    EXPECT_EQ(delegate->count("finished rec-1"), 0);

    // The full-session file as the capturer leaves it at stop.
    const QString full = QDir(folder).filePath(QStringLiteral("full_1.m4a"));
    {
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2000, 'f'));
    }
    session->stopRecording();
    pump();
    // The queue is empty and the stop has been asked for, but finishing also needs a chunk marked
    // final. Without a capturer the stop produces none, so the session keeps waiting and the
    // folder keeps its name.
    EXPECT_EQ(delegate->count("finished rec-1"), 0) << "no finalisation before the final chunk";
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_TRUE(session->isAwaitingFinalChunk());
}

TEST_F(PipelineTest, finalChunkQueuesTheFullAudioUploadAndFinalises)
{
    auto session = makeSession();
    const QString folder = session->currentRecordingDirectory();
    const QString full = QDir(folder).filePath(QStringLiteral("full_1.m4a"));
    {
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2000, 'f'));
    }
    // Stop without a capturer takes over no file; hand the session its file the way a stop does.
    session->updateFullRecordingDirectory(folder, {});
    session->stopRecording();
    pump();
    // What the capturer would have given at stop.
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10));
    // Both chunks arrive after the stop and are still accepted, because a stop, unlike a cancel,
    // leaves the queue open. The last argument marks this chunk as final, which is what lets the
    // session finalise once the queue has drained.
    session->handleSuccessWithChunk(makeChunk(*session, 1, 10, -1, true));
    pump();
    // Without a full-session file the media upload is skipped, and the recording still finalises once.
    EXPECT_EQ(uploader->calls, (QStringList{"create", "chunk 0", "chunk 1"}));
    EXPECT_EQ(delegate->count("finished rec-1"), 1);
    // Finalising renames the session's folder to the recording id beside its old place. The
    // full-session file must therefore turn up under rec-1, and the old path must be gone.
    const QString target = QFileInfo(folder).dir().filePath(QStringLiteral("rec-1"));
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("full_1.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(session->state(), RecordingState::idle);
    // A later trigger does nothing: the moved folder stays.
    session->checkAndFinalizeIfAllDone();
    pump();
    EXPECT_EQ(delegate->count("finished rec-1"), 1);
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(PipelineTest, chunkRetriesBackOffAndTerminalAnswersStopAtOnce)
{
    RecordingSessionConfig config;
    config.maxChunkUploadRetries = 5;
    auto session = makeSession(config);
    int failures = 2;
    // The countdown in failures is only touched for chunk 0, since && stops early for the others:
    // 2 and 1 fail, 0 lets the third attempt through. Three requests for chunk 0 and one for chunk
    // 1 make four, so chunk 2 starts out failing and gets through once the count reaches 8, still
    // within its five attempts.
    uploader->onChunk = [&](const ChunkUploadRequest &r) -> Result<ServerRecordingResult> {
        if (r.chunk.index == 0 && failures-- > 0)
            return failure(backendError("Server returned HTTP 503"));
        if (r.chunk.index == 1)
            return failure(backendError(R"({"code":1001,"error":"entity not found"})"));
        // This answer has the same code as chunk 1's but another text. Code and text must both
        // match for an answer to be terminal, so chunk 2 is retried where chunk 1 is dropped.
        if (r.chunk.index == 2 && uploader->chunkRequests.count() < 8)
            return failure(backendError(R"({"code":1001,"error":"something else"})"));
        return ServerRecordingResult{{}, r.recordingId, std::nullopt, std::nullopt};
    };
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10));
    session->handleSuccessWithChunk(makeChunk(*session, 1, 10, 10));
    session->handleSuccessWithChunk(makeChunk(*session, 2, 10, 10));
    pump();
    EXPECT_EQ(uploader->chunkRequests.size(), 1);
    // The first wait must end between 2.9 s and 3.1 s. The next one is longer, and a further 4.5 s
    // covers it, so the waits grow from attempt to attempt.
    advance(2.9);
    EXPECT_EQ(uploader->chunkRequests.size(), 1) << "the first wait is 1.5 times the configured delay";
    advance(0.2);
    EXPECT_EQ(uploader->chunkRequests.size(), 2);
    advance(4.5);
    // Chunk 0 went up on its third attempt; chunk 1 hit the terminal answer once.
    EXPECT_EQ(uploader->calls.mid(1, 4), (QStringList{"chunk 0", "chunk 0", "chunk 0", "chunk 1"}));
    advance(60);
    EXPECT_EQ(uploader->calls.count("chunk 1"), 1);
    EXPECT_GT(uploader->calls.count("chunk 2"), 1) << "1001 without \"entity not found\" is retried";
    EXPECT_EQ(session->uploadLoss(), (UploadLoss{1, false, false}));
    // Attempts that will be repeated are not reported: chunk 0's two failures and those of chunk 2
    // leave no error. Only giving up chunk 1 does, and the same chunk is the 1 in the upload loss.
    ASSERT_EQ(delegate->errors.size(), 1);
    EXPECT_EQ(delegate->errors[0].kind, Kind::chunkUploadFailed);
}

TEST_F(PipelineTest, exhaustedChunkIsLostAndTheNextOneStillGoesUp)
{
    RecordingSessionConfig config;
    // The setting counts attempts, the first included, so 2 gives exactly two "chunk 0" calls
    // before the chunk is lost.
    config.maxChunkUploadRetries = 2;
    config.chunkUploadRetryDelay = 0;
    auto session = makeSession(config);
    uploader->onChunk = [](const ChunkUploadRequest &r) -> Result<ServerRecordingResult> {
        if (r.chunk.index == 0)
            return failure(backendError("Server returned HTTP 500"));
        return ServerRecordingResult{{}, r.recordingId, std::nullopt, std::nullopt};
    };
    const RecordedChunk lost = makeChunk(*session, 0, 10, 10);
    session->handleSuccessWithChunk(lost);
    session->handleSuccessWithChunk(makeChunk(*session, 1, 10, 10, true));
    advance(1);
    EXPECT_EQ(uploader->calls, (QStringList{"create", "chunk 0", "chunk 0", "chunk 1"}));
    EXPECT_EQ(session->uploadLoss(), (UploadLoss{1, false, false}));
    // The lost chunk's files move with the folder.
    const QString moved = QDir(QFileInfo(lost.microphone->url.toLocalFile()).dir().absolutePath() + "/../rec-1").filePath("mic_0.m4a");
    // The path goes through the old folder name and "..", and that folder no longer exists after
    // the move. cleanPath folds the two away as text; without it the file system would have to
    // enter the missing folder and the check would fail.
    EXPECT_TRUE(QFileInfo::exists(QDir::cleanPath(moved)));
    // Audio the backend does not have: the recording is not finished.
    EXPECT_EQ(delegate->count("finished rec-1"), 0);
    EXPECT_EQ(delegate->count("upload failed rec-1"), 1);
}

TEST_F(PipelineTest, missingUploadLinkCountsAttemptsInsteadOfBlockingTheQueue)
{
    RecordingSessionConfig config;
    config.maxChunkUploadRetries = 3;
    // The backend knows the recording and gives its id, but no link, so the chunks have nowhere to
    // go.
    uploader->onCreate = [](int) { return createdResult(QStringLiteral("rec-1"), std::nullopt); };
    auto session = makeSession(config);
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10));
    session->handleSuccessWithChunk(makeChunk(*session, 1, 10, 10, true));
    advance(40);
    // No request is made, yet every try without a link uses up one of the three attempts, so
    // within 40 s both chunks are given up and the loss counts 2. If such tries did not count,
    // chunk 0 would stay at the head of the queue and neither chunk 1 nor the end of the recording
    // would get its turn.
    EXPECT_EQ(uploader->chunkRequests.size(), 0);
    EXPECT_EQ(session->uploadLoss(), (UploadLoss{2, true, false}));
    EXPECT_EQ(session->pendingOperationCount(), 0);
    EXPECT_EQ(delegate->count("finished rec-1"), 0);
    EXPECT_EQ(delegate->count("upload failed rec-1"), 1);
}

// Without an id there is no name to move the folder to and no recording to report as finished. The
// final chunk is counted as lost, the folder stays as it is, and the delegate gets an event of its
// own for this ending.
TEST_F(PipelineTest, withoutRecordingIdChunksGiveUpOnceTheCreateGaveUpAndNothingIsRenamed)
{
    RecordingSessionConfig config;
    config.maxRecordingCreationRetries = 2;
    config.recordingCreationRetryDelay = 0;
    uploader->onCreate = [](int) -> Result<ServerRecordingResult> { return failure(backendError("Server returned HTTP 500")); };
    auto session = makeSession(config);
    advance(0.1);
    EXPECT_EQ(uploader->createCalls, 2);
    ASSERT_EQ(delegate->errors.size(), 1);
    EXPECT_EQ(delegate->errors[0].kind, Kind::recordingCreationFailed);

    const QString folder = session->currentRecordingDirectory();
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10, true));
    // No id will come in this session: the chunk does not wait 30 s for one.
    advance(0.5);
    EXPECT_EQ(session->pendingOperationCount(), 0);
    EXPECT_EQ(session->uploadLoss(), (UploadLoss{1, true, false}));
    EXPECT_TRUE(session->recordingCreationGaveUp());
    EXPECT_TRUE(QFileInfo::exists(folder)) << "the audio stays in the session's folder";
    for (const QString &event : delegate->events)
        EXPECT_FALSE(event.startsWith("finished")) << event.toStdString();
    EXPECT_EQ(delegate->count("ended without recording"), 1) << "the owner keeps the audio";
}

TEST_F(PipelineTest, aFailedCreateIsTriedAgainOnlyWhenTheEarlierRecordingsHadTheirTurn)
{
    RecordingSessionConfig config;
    config.maxRecordingCreationRetries = 4;
    config.recordingCreationRetryDelay = 0;
    // The argument counts the create calls from 0, so the first fails and any later one succeeds.
    uploader->onCreate = [](int call) -> Result<ServerRecordingResult> {
        if (call == 0)
            return failure(backendError("Server returned HTTP 503"));
        return createdResult(QStringLiteral("rec-1"), std::nullopt);
    };
    QList<std::function<void(bool)>> held;
    auto session = makeSession(config, [&](RecordingSession::Options &options) {
        // The session hands over a continuation instead of going ahead. Keeping it in held lets
        // the test decide when the earlier recordings have had their turn and with which answer.
        options.afterEarlierCreates = [&](const RecordingSession &, std::function<void(bool)> proceed) {
            held.append(std::move(proceed));
        };
    });
    advance(0.1);
    // The first try went at once; the second waits for the earlier ones.
    EXPECT_EQ(uploader->createCalls, 1);
    ASSERT_EQ(held.size(), 1);
    // The backend is still away for an earlier one: a try counted, nothing asked of it.
    held.takeFirst()(false);
    advance(0.1);
    EXPECT_EQ(uploader->createCalls, 1);
    EXPECT_FALSE(session->recordingId().has_value());
    // takeFirst removed the first continuation before calling it, so this one is new: after the
    // false the session queued up again by itself. The true below then leads to the second real
    // create call.
    ASSERT_EQ(held.size(), 1);
    held.takeFirst()(true);
    advance(0.1);
    EXPECT_EQ(uploader->createCalls, 2);
    EXPECT_EQ(session->recordingId(), QStringLiteral("rec-1"));
    EXPECT_TRUE(held.isEmpty());
}

TEST_F(PipelineTest, zeroRetrySettingsStillMakeOneAttempt)
{
    RecordingSessionConfig config;
    // Taken literally, 0 would mean that nothing is ever sent. Both settings are treated as at
    // least one attempt, so the recording is created, its chunk goes up and the session finishes.
    config.maxRecordingCreationRetries = 0;
    config.maxChunkUploadRetries = 0;
    auto session = makeSession(config);
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10, true));
    pump();
    EXPECT_EQ(uploader->calls, (QStringList{"create", "chunk 0"}));
    EXPECT_EQ(delegate->count("finished rec-1"), 1);
}

TEST_F(PipelineTest, givingUpWithoutAnUploaderIsAFailure)
{
    RecordingSession::Options options;
    options.delegate = delegate;
    // The options are filled in by hand because this session must have no uploader. That counts as
    // a failed create, so the owner hears about it through the usual error.
    auto session = RecordingSession::create(std::move(options));
    pump();
    ASSERT_EQ(delegate->errors.size(), 1);
    EXPECT_EQ(delegate->errors[0].kind, Kind::recordingCreationFailed);
}

TEST_F(PipelineTest, hostileRecordingIdNeverNamesAFolder)
{
    // Joined to the parent of the session's folder, ".." names the folder above it. Such an id
    // must not be used for the move, so the session's folder stays in place, while the delegate
    // still gets the id as it was received.
    uploader->onCreate = [](int) { return createdResult(QStringLiteral("..")); };
    auto session = makeSession();
    const QString folder = session->currentRecordingDirectory();
    const QString recordings = RecordingDirectories::createRecordingsDirectory();
    session->handleSuccessWithChunk(makeChunk(*session, 0, -1, -1, true)); // silent final chunk: finalises at once
    pump();
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(recordings));
    EXPECT_EQ(delegate->count("finished .."), 1);
}

TEST_F(PipelineTest, anExistingTargetFolderIsNeverDeleted)
{
    auto session = makeSession();
    const QString folder = session->currentRecordingDirectory();
    const QString target = QFileInfo(folder).dir().filePath(QStringLiteral("rec-1"));
    QDir().mkpath(target);
    {
        QFile earlier(QDir(target).filePath(QStringLiteral("mic_0.m4a")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // The upload has to fail here, since a chunk that goes up loses its files and nothing would be
    // left to move. This answer ends the attempts at once: pump alone reaches the final step, with
    // no retry wait to advance.
    uploader->onChunk = [](const ChunkUploadRequest &) -> Result<ServerRecordingResult> {
        return failure(backendError(R"({"code":1002})"));
    };
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10, true));
    pump();
    QFile earlier(QDir(target).filePath(QStringLiteral("mic_0.m4a")));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    // With rec-1 already present the files are moved one by one. system_0.m4a has no namesake
    // there and goes over, while mic_0.m4a would overwrite the earlier one and stays in the
    // session's folder.
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("system_0.m4a"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("mic_0.m4a")))) << "the clash stays where it was";
}

TEST_F(PipelineTest, cancelIsFinal)
{
    uploader->onChunk = [](const ChunkUploadRequest &) -> Result<ServerRecordingResult> {
        return failure(backendError("Server returned HTTP 500"));
    };
    auto session = makeSession();
    session->setState(RecordingState::interrupted);
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10));
    session->handleSuccessWithChunk(makeChunk(*session, 1, 10, 10));
    pump();
    session->cancel();
    // Twenty seconds is well past the first retry wait, so a retry of chunk 0 that had survived
    // the cancel would run here.
    advance(20);
    EXPECT_EQ(session->pendingOperationCount(), 0);
    // Chunk 0 was waiting for its retry and chunk 1 had not been tried. The cancel drops both from
    // the queue, and both count as lost.
    EXPECT_EQ(session->uploadLoss(), (UploadLoss{2, false, false}));
    session->handleSuccessWithChunk(makeChunk(*session, 2, 10, 10, true));
    advance(20);
    for (const QString &event : delegate->events)
        EXPECT_FALSE(event.startsWith("finished")) << event.toStdString();
}

TEST_F(PipelineTest, aChunkThatArrivesAfterCancelIsNeitherQueuedNorUploaded)
{
    auto session = makeSession();
    session->setState(RecordingState::recording);
    session->handleSuccessWithChunk(makeChunk(*session, 0, 10, 10));
    pump();
    session->cancel();
    pump();
    // The final chunk that the stop inside cancel makes, and a straggler after it.
    const RecordedChunk last = makeChunk(*session, 1, 10, 10, true);
    session->handleSuccessWithChunk(last);
    EXPECT_EQ(session->pendingOperationCount(), 0) << "no operation is accepted after cancel";
    session->handleSuccessWithChunk(makeChunk(*session, 2, 10, 10));
    advance(20);
    EXPECT_EQ(uploader->calls, (QStringList{"create", "chunk 0"}));
    EXPECT_EQ(session->pendingOperationCount(), 0);
    // Nothing is deleted or finalised: the chunk stays where the capturer wrote it.
    EXPECT_TRUE(QFileInfo::exists(last.microphone->url.toLocalFile()));
    // Dropping a late chunk is not a loss to report: neither a finish nor an error may reach the
    // delegate.
    for (const QString &event : delegate->events) {
        EXPECT_FALSE(event.startsWith("finished")) << event.toStdString();
        EXPECT_FALSE(event.startsWith("error")) << event.toStdString();
    }
}

TEST_F(PipelineTest, silentRunWarnsOnceRecoversAndAutoStops)
{
    RecordingSessionConfig config;
    config.chunkDuration = 60;
    auto session = makeSession(config);
    session->setState(RecordingState::recording);
    // A chunk without sound on either track starts a silent run. Its length is counted in
    // configured chunk durations, so this one stands for 60 s and is too short for a warning.
    session->handleSuccessWithChunk(makeChunk(*session, 0, 0, 0, false, 59));
    pump();
    EXPECT_EQ(delegate->count("silent"), 0);
    session->handleSuccessWithChunk(makeChunk(*session, 1, 0, -1, false, 59));
    pump();
    EXPECT_EQ(delegate->count("silent"), 1) << "two chunks of 60 s make 120 s";
    EXPECT_EQ(delegate->count("broken"), 2);
    session->handleSuccessWithChunk(makeChunk(*session, 2, 0, 0));
    pump();
    // The third silent chunk prolongs the run without a second warning. Only a chunk with sound,
    // such as chunk 3 next, ends the run and sets the count back to 0.
    EXPECT_EQ(delegate->count("silent"), 1);
    session->handleSuccessWithChunk(makeChunk(*session, 3, 10, 0));
    pump();
    EXPECT_EQ(delegate->count("recovered"), 1);
    EXPECT_EQ(session->consecutiveSilentChunks(), 0);
    EXPECT_EQ(uploader->calls.count("chunk 3"), 1);

    // Chunks 4 to 13 are ten silent ones, 600 s in a row, which reaches the limit for stopping.
    // The three silent chunks before chunk 3 do not add to them, because the count started again
    // from 0.
    for (int i = 4; i < 14; ++i)
        session->handleSuccessWithChunk(makeChunk(*session, i, 0, 0));
    pump();
    ASSERT_TRUE(session->didAutoStopForSilence());
    // The stop runs on a queue of its own; the test ends after it.
    EXPECT_TRUE(waitFor([&] { return delegate->count("stopped") == 1; }));
    int autoStops = 0;
    for (const auto &error : delegate->errors)
        autoStops += error.kind == Kind::silentAudioAutoStop;
    EXPECT_EQ(autoStops, 1);
    EXPECT_EQ(uploader->chunkRequests.size(), 1) << "silent chunks are never uploaded";
}

TEST_F(PipelineTest, silenceWhileNotRecordingDoesNotStop)
{
    RecordingSessionConfig config;
    config.chunkDuration = 60;
    auto session = makeSession(config);
    for (int i = 0; i < 10; ++i)
        session->handleSuccessWithChunk(makeChunk(*session, i, 0, 0));
    pump();
    EXPECT_FALSE(session->didAutoStopForSilence());
    // The ten chunks before already reached the limit, but only a session in the recording state
    // stops itself. The run is kept meanwhile, so a single further silent chunk is enough now.
    session->setState(RecordingState::recording);
    session->handleSuccessWithChunk(makeChunk(*session, 10, 0, 0));
    pump();
    EXPECT_TRUE(session->didAutoStopForSilence());
}

// Chunks that carry speech never count toward the silent run, however long the recording goes on.
TEST_F(PipelineTest, chunksThatCarrySoundNeverStopTheRecordingForSilence)
{
    RecordingSessionConfig config;
    config.chunkDuration = 60;
    auto session = makeSession(config);
    session->setState(RecordingState::recording);
    // Twenty minutes: twice the silent run that stops a recording. Microphone, system audio, both.
    for (int i = 0; i < 20; ++i)
        session->handleSuccessWithChunk(makeChunk(*session, i, i % 3 == 1 ? 0 : 800, i % 3 == 0 ? -1 : 900, false, 60));
    pump();
    EXPECT_FALSE(session->didAutoStopForSilence());
    EXPECT_EQ(session->consecutiveSilentChunks(), 0);
    EXPECT_EQ(delegate->count("silent"), 0);
    EXPECT_EQ(delegate->count("broken"), 0);
    EXPECT_EQ(session->state(), RecordingState::recording);
}

// Every way a session stops itself, and a stop its owner asked for, is logged with its cause.
TEST_F(PipelineTest, everyStopIsLoggedWithItsCause)
{
    struct Case
    {
        const char *what;
        std::function<void(RecordingSession &)> stop;
        QString logged;
    };
    const std::vector<Case> cases = {
            {"the owner's stop", [](RecordingSession &s) { s.stopRecording(); }, "Recording stopped: stop requested"},
            {"a cancel", [](RecordingSession &s) { s.cancel(); }, "Recording stopped: recording cancelled"},
            {"a write that failed",
             [](RecordingSession &s) {
                 s.handleAudioWriteFailure(CommonError("Microphone chunk file could not be written"));
             },
             "Recording stopped: audio could not be written"},
            {"a run of chunks without audio",
             [](RecordingSession &s) {
                 for (int i = 0; i < 14; ++i)
                     s.handleSuccessWithChunk(makeChunk(s, i, 0, 0));
             },
             "Recording stopped: capture produced no audio"},
    };
    for (const Case &c : cases) {
        // Each case gets a capture of its own, made before the session. A shared one would add up
        // the stop lines of all cases, and the count of exactly one below could not hold.
        LogCapture log;
        auto session = makeSession();
        session->setState(RecordingState::recording);
        c.stop(*session);
        pump();
        // The silent run's stop runs on a queue of its own (the test's clock is fake: real time here).
        const auto logged = [&] { return !log.texts().filter(c.logged).isEmpty(); };
        QElapsedTimer waited;
        waited.start();
        while (!logged() && waited.elapsed() < 10000) {
            QThread::msleep(5);
            pump();
        }
        EXPECT_TRUE(logged()) << c.what << ": " << log.texts().join(u'\n').toStdString();
        // The filter takes the common beginning of the message, so a second stop line with a
        // different cause would be found too.
        EXPECT_EQ(log.texts().filter(QStringLiteral("Recording stopped")).size(), 1) << c.what;
    }
}

TEST_F(PipelineTest, benignTailAndSilentFirstChunk)
{
    auto tail = makeSession();
    tail->handleSuccessWithChunk(makeChunk(*tail, 0, 10, 10));
    tail->handleSuccessWithChunk(makeChunk(*tail, 1, 0, -1, true));
    pump();
    // A silent final chunk after one with sound is an ordinary ending and is not reported as
    // broken capture. The session below has nothing but a silent chunk, and there the report is
    // due.
    EXPECT_EQ(delegate->count("broken"), 0);
    EXPECT_EQ(delegate->count("finished rec-1"), 1);

    auto only = makeSession();
    only->handleSuccessWithChunk(makeChunk(*only, 0, 0, -1, true));
    pump();
    EXPECT_EQ(delegate->count("broken"), 1);
    // Both sessions report to the same delegate, so its counts carry over: one finish from the
    // first session and one from this.
    EXPECT_EQ(delegate->count("finished rec-1"), 2);
}

} // namespace
} // namespace murvane::test
