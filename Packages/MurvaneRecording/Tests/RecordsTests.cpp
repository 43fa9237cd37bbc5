// Value rules of the pipeline: retry policy, full-audio channel, pending-upload records and their
// store, the chunk audit, the start report and the tallies.
#include "MurvaneRecording/FullAudioUploadChannel.h"
#include "MurvaneRecording/RecordedChunkAudit.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneRecording/RecordingTallies.h"
#include "MurvaneRecording/UploadRecords.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <MurvaneTestSupport/Printers.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace murvane {
namespace {

// Checks the small decisions around uploading a recording, largely as tables of input and expected
// value: retry delays, state names, the channel for the full audio and how failures are judged.
// The failure tests build chains of errors through underlyingError, because the judgements look
// below the outermost error. The record tests then save from two threads and from two processes at
// once, where a lost read-modify-write shows as a count under 100. For the second process this
// executable starts itself with a filter and an environment variable, and two marker files line up
// the start. The last tests cover silent runs, the microphone start report and the tallies.
TEST(RetryPolicyTest, clampsRemoteSettingsAndGrowsDelayToFifteenSeconds)
{
    auto policy = RecordingSession::RetryPolicy::make(2.0, 50);
    QList<double> waits;
    for (int i = 0; i < 6; ++i)
        waits.append(policy.backOff());
    // The delay grows by half before it is returned, so a setting of 2 first waits 2 * 1.5 = 3.
    // After 10.125 the next would be 15.1875, which is cut to 15 and stays there.
    EXPECT_EQ(waits, (QList<double>{3, 4.5, 6.75, 10.125, 15, 15}));
    // Retries go on being counted after the delay has stopped growing.
    EXPECT_EQ(policy.currentRetry, 6);

    EXPECT_EQ(RecordingSession::RetryPolicy::make(20, 3).backOff(), 15);
    // Zero times 1.5 stays zero, so this setting retries without a wait.
    EXPECT_EQ(RecordingSession::RetryPolicy::make(0, 3).backOff(), 0);
    // A give-up needs at least one attempt to be a failure; delays are never negative.
    EXPECT_EQ(RecordingSession::RetryPolicy::make(2, 0).maxRetries, 1);
    EXPECT_EQ(RecordingSession::RetryPolicy::make(2, -4).maxRetries, 1);
    EXPECT_EQ(RecordingSession::RetryPolicy::make(-3, 1).currentDelay, 0);
    // NaN compares false with everything, so a plain range check can let it through; here it has
    // to end as 0.
    EXPECT_EQ(RecordingSession::RetryPolicy::make(std::nan(""), 1).currentDelay, 0);
}

TEST(RecordingStateTest, rawValuesAndMaximumMinutes)
{
    EXPECT_EQ(recordingStateFromRaw(QStringLiteral("interrupted")), RecordingState::interrupted);
    // Names match by exact case, and an unknown name gives no state instead of a default one.
    EXPECT_FALSE(recordingStateFromRaw(QStringLiteral("Recording")));
    EXPECT_FALSE(recordingStateFromRaw(QStringLiteral("paused")));
    EXPECT_EQ(rawValue(RecordingState::failed), QStringLiteral("failed"));
    EXPECT_EQ(maxDurationMinutes(7200), 120);
    // Minutes are cut, not rounded: 5459.9 / 60 is 90.99 and gives 90, and 5399.9 / 60 is 89.99
    // and gives 89.
    EXPECT_EQ(maxDurationMinutes(5459.9), 90);
    EXPECT_EQ(maxDurationMinutes(5399.9), 89);
    // Converting NaN to an integer is undefined in C++, so it must be caught before the
    // conversion.
    EXPECT_EQ(maxDurationMinutes(std::nan("")), 0);
}

class ChannelTest : public ::testing::Test
{
public:
    // resize gives the file its exact length without writing the content, which keeps files around
    // the cap cheap. The size is part of the name, so different sizes do not collide.
    QString fileOf(qint64 size)
    {
        const QString path = dir.filePath(QStringLiteral("full_%1.m4a").arg(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ChannelTest, gatewayUpToTheCapThenDirectOrNothing)
{
    // Taken from the code under test, so the boundary cases follow if the cap changes.
    const qint64 cap = FullAudioUploadChannel::defaultGatewayMaxBytes;
    const QUrl link(QStringLiteral("https://storage.test/put"));
    // The cap itself still fits: a file of exactly that size takes the gateway even though a
    // direct link is at hand.
    EXPECT_EQ(FullAudioUploadChannel::choose(fileOf(cap), link, cap), FullAudioUploadChannel::gateway());
    EXPECT_EQ(FullAudioUploadChannel::choose(fileOf(cap + 1), link, cap), FullAudioUploadChannel::direct(link));
    // One byte over the cap and no link leaves no channel at all.
    EXPECT_EQ(FullAudioUploadChannel::choose(fileOf(cap + 1), std::nullopt, cap), FullAudioUploadChannel::overCap());
    EXPECT_EQ(FullAudioUploadChannel::choose(fileOf(10), link, cap), FullAudioUploadChannel::gateway());
    // With a cap of 0 any content would be too big, yet a missing file still goes to the gateway,
    // so an unreadable size does not count as over the cap.
    EXPECT_EQ(FullAudioUploadChannel::choose(dir.filePath(QStringLiteral("missing")), link, 0),
              FullAudioUploadChannel::gateway());
    // Equality covers the link as well as the kind of channel.
    EXPECT_FALSE(FullAudioUploadChannel::direct(link) == FullAudioUploadChannel::direct(QUrl(QStringLiteral("https://x.test"))));
}

TEST(FailureJudgementTest, gatewayRefusalsInTheirOrder)
{
    const ErrorPtr timeout = makeErrorPtr(PlatformError(PlatformError::urlErrorDomain, -1001));
    // Carries two reasons at once, a 413 in its text and a timeout below it, to show that the
    // timeout is looked for first.
    const ErrorPtr timedOut413 = makeErrorPtr(CommonError("Server returned HTTP 413", {.underlyingError = timeout}));
    EXPECT_EQ(FullAudioUploadChannel::gatewayRefusal(timedOut413), FullAudioUploadChannel::GatewayRefusal::timeout);
    EXPECT_EQ(FullAudioUploadChannel::gatewayRefusal(makeErrorPtr(CommonError("Server returned HTTP 413"))),
              FullAudioUploadChannel::GatewayRefusal::tooLarge);
    // A status carried by something other than our error is no refusal.
    EXPECT_FALSE(FullAudioUploadChannel::gatewayRefusal(makeErrorPtr(std::runtime_error("Server returned HTTP 413"))));
    const ErrorPtr decoding = makeErrorPtr(json::DecodingError(json::DecodingError::Kind::keyNotFound, {}, QStringLiteral("x")));
    // The decoding error sits one level down and the outer text has no status, so the cause has to
    // be found through the chain.
    EXPECT_EQ(FullAudioUploadChannel::gatewayRefusal(makeErrorPtr(CommonError("bad", {.underlyingError = decoding}))),
              FullAudioUploadChannel::GatewayRefusal::undecodableResponse);
    EXPECT_FALSE(FullAudioUploadChannel::gatewayRefusal(makeErrorPtr(CommonError("Server returned HTTP 500"))));
}

TEST(FailureJudgementTest, permanentDirectFailures)
{
    const auto status = [](int code) {
        return FullAudioUploadChannel::isPermanentDirectUploadFailure(
                makeErrorPtr(CommonError(Log::message("Server returned HTTP ", code))));
    };
    EXPECT_TRUE(status(404));
    EXPECT_TRUE(status(403));
    // 408 and 429 are in the 4xx range but can pass with time, so they are worth another try, like
    // a 5xx or an error without a status.
    EXPECT_FALSE(status(408));
    EXPECT_FALSE(status(429));
    EXPECT_FALSE(status(503));
    EXPECT_FALSE(FullAudioUploadChannel::isPermanentDirectUploadFailure(makeErrorPtr(CommonError("no status"))));
}

// A link that may lead nowhere now is asked for again: its host gone or refusing, or the link
// refused or expired; a server that is there and fails says nothing of the link.
TEST(FailureJudgementTest, failuresOfALinkThatMayBeStale)
{
    // Puts the network error one level down, so the judgement has to read the cause and not the
    // text "upload".
    const auto url = [](qint64 code) {
        return makeErrorPtr(CommonError(
                "upload", {.underlyingError = makeErrorPtr(PlatformError(PlatformError::urlErrorDomain, code))}));
    };
    const auto status = [](int code) { return makeErrorPtr(CommonError(Log::message("Server returned HTTP ", code))); };
    // Has no HTTP status anywhere in its text; the backend's error object below is what marks the
    // link as expired.
    const ErrorPtr expired = makeErrorPtr(CommonError(
            "upload",
            {.underlyingError = makeErrorPtr(ServerError::ErrorObject(
                     ServerError::ErrorObject::ApiErrorCode::invalid_request, QStringLiteral("invalid_jwt")))}));
    // 403 and 404 count as stale here and as permanent in the test above. The two do not conflict:
    // sending to the same link again is pointless, but a new link may work.
    struct Case
    {
        const char *what;
        ErrorPtr error;
        bool stale;
    } cases[] = {
            {"connection refused", url(-1004), true},
            {"host not found", url(-1003), true},
            {"timed out", url(-1001), false},
            {"offline", url(-1009), false},
            {"401", status(401), true},
            {"403", status(403), true},
            {"404", status(404), true},
            {"410", status(410), true},
            {"413", status(413), false},
            {"500", status(500), false},
            {"invalid_jwt", expired, true},
            {"no status", makeErrorPtr(CommonError("no status")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FullAudioUploadChannel::isStaleLinkFailure(c.error), c.stale) << c.what;
}

TEST(FailureJudgementTest, confirmationClassesFromTheBackendErrorObject)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    // Builds three levels, with the backend's object at the bottom, so classify must look further
    // than the first cause. Without a code the innermost pointer stays null and the chain ends at
    // "api".
    const auto classify = [](std::optional<Code> code) {
        ErrorPtr underlying;
        if (code)
            underlying = makeErrorPtr(ServerError::ErrorObject(*code, QStringLiteral("x")));
        return FullAudioConfirmFailure::classify(
                       makeErrorPtr(CommonError("Failed to confirm", {.underlyingError = makeErrorPtr(
                                                                              CommonError("api", {.underlyingError = underlying}))})))
                .kind();
    };
    // A missing storage object has a kind of its own, while a missing entity below is a plain
    // rejection.
    EXPECT_EQ(classify(Code::storage_object_not_found), FullAudioConfirmFailure::Kind::objectMissing);
    EXPECT_EQ(classify(Code::entity_not_found), FullAudioConfirmFailure::Kind::rejected);
    EXPECT_EQ(classify(Code::invalid_request), FullAudioConfirmFailure::Kind::rejected);
    EXPECT_EQ(classify(Code::internal_server_error), FullAudioConfirmFailure::Kind::transient);
    // With no backend object to judge by, the failure counts as transient and not as a refusal.
    EXPECT_EQ(classify(std::nullopt), FullAudioConfirmFailure::Kind::transient);
}

// The date is one minute after the start of 2001 in UTC, which makes the stored form easy to
// check. The nullopt in third place is the direct link.
PendingMediaUpload sampleRecord(const QString &id = QStringLiteral("rec-1"))
{
    return {id,
            QUrl(QStringLiteral("https://upload.test/media?sig=1")),
            std::nullopt,
            QStringLiteral("/data/Recordings/full_1.m4a"),
            61.5,
            QStringLiteral("audio/m4a"),
            QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)};
}

TEST(PendingMediaUploadTest, storedFormAndExpiry)
{
    const PendingMediaUpload record = sampleRecord();
    const QJsonObject object = record.encode()->toObject();
    // An absent link is left out of the object and not written as null.
    EXPECT_FALSE(object.contains("directUploadLink"));
    // Stored as seconds since the start of 2001 UTC, not since 1970, so 00:01 gives 60.
    EXPECT_EQ(object.value("createdAt").toDouble(), 60.0);
    // QJsonObject keeps its keys sorted, so this list is alphabetical whatever order the fields
    // are written in.
    EXPECT_EQ(object.keys(), (QStringList{"audioFilePath", "contentType", "createdAt", "duration", "recordingId",
                                          "uploadMediaLink"}));
    const QByteArray bytes = QJsonDocument(object).toJson();
    EXPECT_EQ(json::Decoder::parse(bytes).decode<PendingMediaUpload>(), record);

    QJsonObject withNull = object;
    // Null has to read the same as a missing key, even though encode does not write it.
    withNull.insert("directUploadLink", QJsonValue::Null);
    EXPECT_FALSE(json::Decoder::parse(QJsonDocument(withNull).toJson()).decode<PendingMediaUpload>().directUploadLink);

    // The limit itself is still in time: an age of 86400 s is kept and 86401 s is expired. A
    // negative age, as after the clock was set back, does not expire the record.
    EXPECT_FALSE(record.isExpired(record.createdAt.addSecs(86400), 86400));
    EXPECT_TRUE(record.isExpired(record.createdAt.addSecs(86401), 86400));
    EXPECT_FALSE(record.isExpired(record.createdAt.addSecs(-100), 86400));

    PendingMediaUpload infinite = record;
    // JSON has no infinity, so encoding yields nothing instead of a record that could not be read
    // back.
    infinite.duration = INFINITY;
    EXPECT_FALSE(infinite.encode());
}

TEST(PendingMediaUploadTest, storeKeepsOneRecordPerRecording)
{
    MemoryPreferencesStore store;
    PendingMediaUploadStore pending(store);
    pending.save(sampleRecord(QStringLiteral("a")));
    pending.save(sampleRecord(QStringLiteral("b")));
    PendingMediaUpload replaced = sampleRecord(QStringLiteral("a"));
    replaced.duration = 5;
    pending.save(replaced);
    // Three saves leave two records, because the second "a" replaces the first. This is an ASSERT
    // since the next line reads through the result.
    ASSERT_EQ(pending.records().size(), 2);
    EXPECT_EQ(pending.record(QStringLiteral("a"))->duration, 5);
    EXPECT_TRUE(pending.record(QStringLiteral("b")));

    pending.remove(QStringLiteral("a"));
    EXPECT_FALSE(pending.record(QStringLiteral("a")));
    EXPECT_TRUE(pending.record(QStringLiteral("b")));
    pending.remove(QStringLiteral("b"));
    // Removing the last record removes the key too, so no empty list stays behind.
    EXPECT_FALSE(store.value(PendingMediaUploadStore::key).isValid());

    // A record in the older one-object form is read; garbage reads as none.
    store.setValue(PendingMediaUploadStore::key, QJsonDocument(sampleRecord(QStringLiteral("old")).encode()->toObject()).toJson());
    EXPECT_TRUE(pending.record(QStringLiteral("old")));
    store.setValue(PendingMediaUploadStore::key, QByteArray("{not json"));
    EXPECT_TRUE(pending.records().isEmpty());
}

// Saves `count` records named "<tag>-<i>" one at a time, each its own read-modify-write.
void savePendingRecords(PreferencesStore &store, const QString &tag, int count)
{
    // Made afresh for each call, so concurrent callers share nothing but the preferences behind
    // it. Whatever keeps their updates apart must therefore reach beyond one
    // PendingMediaUploadStore.
    PendingMediaUploadStore pending(store);
    for (int i = 0; i < count; ++i)
        pending.save(sampleRecord(QStringLiteral("%1-%2").arg(tag).arg(i)));
}

TEST(PendingMediaUploadTest, twoThreadsSavingAtOnceKeepEveryRecord)
{
    QTemporaryDir dir;
    MemoryPreferencesStore memory;
    FilePreferencesStore file(dir.filePath(QStringLiteral("prefs.json")));
    // The same race runs on the memory store and the file store; 50 + 50 records must give 100,
    // and a save built on an outdated list would drop some.
    for (PreferencesStore *store : {static_cast<PreferencesStore *>(&memory), static_cast<PreferencesStore *>(&file)}) {
        // Capturing by reference works because both threads are joined before the loop moves on to
        // the next store.
        std::thread first([&] { savePendingRecords(*store, QStringLiteral("first"), 50); });
        std::thread second([&] { savePendingRecords(*store, QStringLiteral("second"), 50); });
        first.join();
        second.join();
        EXPECT_EQ(PendingMediaUploadStore(*store).records().size(), 100) << store->metaObject()->className();
    }
    // A new store on the same path shows what reached the disk, not what the writer holds in
    // memory.
    FilePreferencesStore reader(dir.filePath(QStringLiteral("prefs.json")));
    EXPECT_EQ(PendingMediaUploadStore(reader).records().size(), 100);
}

// Both halves read the name from here: the parent sets it to the file's path, and the child takes
// its presence as the sign to run.
const char *const kPendingChildVariable = "MURVANE_PENDING_RECORDS_CHILD";

// Runs only as the second process of the next test.
TEST(PendingMediaUploadChild, savesFiftyRecords)
{
    const QString path = qEnvironmentVariable(kPendingChildVariable);
    // In an ordinary run of the whole suite the variable is not set, and this test skips.
    if (path.isEmpty())
        GTEST_SKIP() << "child half of a two-process test";
    FilePreferencesStore store(path);
    // Starts together with the parent: says it is ready, then waits for the go.
    QFile(path + QStringLiteral(".ready")).open(QIODevice::WriteOnly);
    QElapsedTimer waited;
    waited.start();
    // The wait is bounded, so a child whose parent died ends instead of hanging; after 60 s it
    // saves anyway.
    while (!QFile::exists(path + QStringLiteral(".go")) && waited.elapsed() < 60000)
        QThread::msleep(1);
    savePendingRecords(store, QStringLiteral("child"), 50);
}

TEST(PendingMediaUploadTest, twoProcessesSavingAtOnceKeepEveryRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    FilePreferencesStore store(path);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPendingChildVariable), path);
    child.setProcessEnvironment(environment);
    // Lets the child's error output appear with the parent's, where a failure in it can be read.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable with just the child suite selected, so the parent test does not
    // start itself again.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PendingMediaUploadChild.*")});
    ASSERT_TRUE(test::waitForStarted(child));
    QElapsedTimer waited;
    waited.start();
    // Process start-up is slow next to 50 saves. Without this wait the parent could be done before
    // the child began, and nothing would overlap.
    while (!QFile::exists(path + QStringLiteral(".ready")) && waited.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_TRUE(QFile(path + QStringLiteral(".go")).open(QIODevice::WriteOnly));
    savePendingRecords(store, QStringLiteral("parent"), 50);
    // The child must have ended before the file is read, or its last records could still be on
    // their way.
    ASSERT_TRUE(test::waitForFinished(child));
    // Googletest exits with a non-zero code on a failed test. A skipped child would exit with 0,
    // which the count of 100 below catches.
    ASSERT_EQ(child.exitCode(), 0);

    FilePreferencesStore reader(path);
    const QList<PendingMediaUpload> records = PendingMediaUploadStore(reader).records();
    EXPECT_EQ(records.size(), 100);
    // The last record of each side shows that both ran to their end.
    EXPECT_TRUE(PendingMediaUploadStore(reader).record(QStringLiteral("child-49")));
    EXPECT_TRUE(PendingMediaUploadStore(reader).record(QStringLiteral("parent-49")));
}

TEST(ChunkAuditTest, silentRunActions)
{
    using A = RecordedChunkAudit::SilentRunAction;
    // The lengths need not be reached to the second: 2 chunks with 119 s at 60 s each already
    // notify, and 10 chunks with 590 s already stop.
    struct Case
    {
        int chunks;
        // Once notified, a run that would notify again just reports, as with 2 chunks and 120 s,
        // but the flag does not hold back a stop at 600 s.
        bool notified;
        // Long silence stops the recording even in few chunks: 2 chunks with 700 s stop, while 2
        // with 130 s notify. A negative total merely reports.
        double seconds;
        // Zero stands in the table because the rule must also give an answer when no usable chunk
        // length is known.
        double chunkDuration;
        A expected;
    } cases[] = {
            {1, false, 60, 60, A::report},  {2, false, 119, 60, A::notify}, {10, false, 590, 60, A::autoStop},
            {2, true, 120, 60, A::report},  {2, false, 130, 0, A::notify},  {2, false, -5, 0, A::report},
            {2, false, 700, 30, A::autoStop}, {10, true, 600, 60, A::autoStop},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RecordedChunkAudit::action(c.chunks, c.notified, c.seconds, c.chunkDuration), c.expected)
                << c.chunks << " " << c.seconds << " " << c.chunkDuration;
    }
    // One positive size is enough to carry audio; 0 together with -1 is none.
    EXPECT_FALSE(RecordedChunkAudit::carriesNoAudio(0, 1));
    EXPECT_TRUE(RecordedChunkAudit::carriesNoAudio(0, -1));
    EXPECT_TRUE(RecordedChunkAudit::isBenignStopRaceTail(true, 3));
    EXPECT_FALSE(RecordedChunkAudit::isBenignStopRaceTail(true, 0));
}

TEST(MicEngineStartReportTest, handsOutOneEventOnce)
{
    MicEngineStartReport report;
    // Nothing has started yet, so even a forced take has no event to give.
    EXPECT_FALSE(report.takeEvent(std::nullopt, true));
    EXPECT_FALSE(report.recordStart(MicEngine::voiceProcessing, AudioOutputRoute::headphones, std::nullopt));
    // The start is known but the recording id is not, so the event is held back until an id comes
    // or the take is forced.
    EXPECT_FALSE(report.takeEvent(std::nullopt, false));
    const auto event = report.takeEvent(QStringLiteral("r"), false);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, (MicEngineStartReport::Event{MicEngine::voiceProcessing, AudioOutputRoute::headphones, QStringLiteral("r")}));
    // The event has been handed out, so a second start yields none even though it brings an id.
    // The report still notes the new engine, as the next line shows.
    EXPECT_FALSE(report.recordStart(MicEngine::captureSession, AudioOutputRoute::unknown, QStringLiteral("r")));
    EXPECT_EQ(report.started->micEngine, MicEngine::captureSession);

    MicEngineStartReport never;
    never.recordStart(MicEngine::captureSession, AudioOutputRoute::builtInSpeakers, std::nullopt);
    // Forcing lets the event out without an id, so a start is still reported when no recording was
    // ever made.
    const auto forced = never.takeEvent(std::nullopt, true);
    ASSERT_TRUE(forced);
    EXPECT_FALSE(forced->recordingId);
}

TEST(TalliesTest, uploadLossSnapshots)
{
    UploadLossTally tally;
    // Without a loss there is no snapshot at all, as opposed to one filled with zeros.
    EXPECT_FALSE(tally.snapshot());
    EXPECT_FALSE(tally.lastError());
    tally.recordMedia(makeErrorPtr(CommonError("media")));
    // A media failure sets its own flag and leaves the chunk count at 0.
    EXPECT_EQ(tally.snapshot(), (UploadLoss{0, false, true}));

    UploadLossTally chunks;
    chunks.record(false, makeErrorPtr(CommonError("one")));
    // One true among the three is enough: the flag stays set after the false that follows.
    chunks.record(true, makeErrorPtr(CommonError("two")));
    chunks.record(false, makeErrorPtr(CommonError("three")));
    const ErrorPtr media = makeErrorPtr(CommonError("media"));
    chunks.recordMedia(media);
    // Three chunks are counted; the media failure is not a fourth.
    EXPECT_EQ(chunks.snapshot(), (UploadLoss{3, true, true}));
    EXPECT_EQ(chunks.lastError(), media);

    SilentChunkTally silent;
    // Returns how many silent chunks came before this one, so the first gives 0 and the second 1.
    // read() then gives the totals, 2 chunks and 2.5 + 1.5 = 4 s.
    EXPECT_EQ(silent.record(2.5), 0);
    EXPECT_EQ(silent.record(1.5), 1);
    EXPECT_EQ(silent.read(), (std::pair<int, double>(2, 4.0)));
}

} // namespace
} // namespace murvane
