// The upload-media operation on its own queue: the gateway and direct channels, their refusals,
// confirmation classes and the shared retry budget.
#include "RecordingTestSupport.h"

#include "MurvaneRecording/RecordingOperations.h"

namespace murvane::test {
namespace {

using Confirm = tl::expected<void, FullAudioConfirmFailure>;

// The fixture gives each test a session and a 5000-byte file to upload. The cap passed to run()
// picks the road: a cap of 100 is below the file's size and rules the gateway out, leaving the
// direct link or, without one, a failure.
class MediaOperationTest : public SessionTest
{
public:
    MediaOperationTest()
    {
        // The session comes first because the file lies in the directory it chooses.
        session = makeSession();
        path = QDir(session->currentRecordingDirectory()).filePath(QStringLiteral("full_1.m4a"));
        QFile file(path);
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'f'));
    }

    // Runs one operation to its end; answers its last error.
    ErrorPtr run(qint64 cap, std::optional<QUrl> direct, int maxRetries = 5, double settle = 120)
    {
        // A fresh queue and retry policy for each run, so neither a cancellation nor spent retries
        // carry over between runs on the same session.
        auto queue = std::make_shared<RecordingOperationQueue>();
        auto operation = std::make_shared<RecordingSession::UploadMediaOperation>(
                session, RecordingSession::UploadMediaOperation::Parameters{path, gateway, direct, cap},
                RecordingSession::RetryPolicy::make(2, maxRetries));
        bool done = false;
        ErrorPtr error;
        // The lambda holds references to locals of run(), so the operation has to complete within
        // the settle time; that time must also cover the waits between retries.
        operation->completion = [&](RecordingOperation &op) {
            done = true;
            error = op.retryPolicy.lastError;
        };
        queue->add(operation);
        advance(settle);
        EXPECT_TRUE(done);
        return error;
    }

    // The text is the same for every kind, so a difference in outcome comes from the kind alone.
    static Confirm confirmFailure(FullAudioConfirmFailure::Kind kind)
    {
        return tl::unexpected(FullAudioConfirmFailure(kind, makeErrorPtr(backendError("confirm failed"))));
    }

    std::shared_ptr<RecordingSession> session;
    QString path;
    const QUrl gateway{QStringLiteral("https://upload.test/chunks?sig=secret")};
    const QUrl storage{QStringLiteral("https://storage.test/obj?X-Signature=abc")};
};

TEST_F(MediaOperationTest, aCancelledQueueAcceptsNoFurtherOperation)
{
    // What a chunk upload that succeeds after cancel would add: the full-audio upload.
    auto queue = std::make_shared<RecordingOperationQueue>();
    queue->cancelAll();
    // The cap of 1 << 20 is 1048576 bytes, well over the 5000 of the file, so size is not what
    // keeps this upload back.
    auto operation = std::make_shared<RecordingSession::UploadMediaOperation>(
            session, RecordingSession::UploadMediaOperation::Parameters{path, gateway, std::nullopt, 1 << 20},
            RecordingSession::RetryPolicy::make(2, 5));
    bool completed = false;
    operation->completion = [&](RecordingOperation &) { completed = true; };
    EXPECT_FALSE(queue->add(operation));
    EXPECT_EQ(queue->count(), 0);
    // Gives an operation that was started in spite of the refusal time to show itself. A refused
    // one never calls its completion, so a caller has to go by what add() answers.
    advance(30);
    EXPECT_TRUE(uploader->mediaCalls.isEmpty());
    EXPECT_FALSE(completed);
}

TEST_F(MediaOperationTest, gatewayUploadTellsThePendingRecordFirstAndTheCompletionLast)
{
    // The first call sees 1 and fails with 502, the second sees 0 and succeeds: two media calls.
    // The run must then end with no last error, although one attempt failed.
    int failures = 1;
    uploader->onMedia = [&](int) -> Result<ServerRecordingResult> {
        if (failures-- > 0)
            return failure(backendError("Server returned HTTP 502"));
        return ServerRecordingResult{};
    };
    EXPECT_FALSE(run(FullAudioUploadChannel::defaultGatewayMaxBytes, storage));
    // Skips the "create" entry that the fixture's session leaves at the front.
    EXPECT_EQ(uploader->calls.mid(1), (QStringList{"media", "media"}));
    // One record for the whole operation, not one for each attempt.
    ASSERT_EQ(delegate->pendingUploads.size(), 1);
    const PendingMediaUpload &record = delegate->pendingUploads.first();
    EXPECT_EQ(record.recordingId, QStringLiteral("rec-1"));
    EXPECT_EQ(record.audioFilePath, path);
    EXPECT_EQ(record.directUploadLink, storage);
    EXPECT_EQ(record.contentType, QStringLiteral("audio/m4a"));
    // Not an audio file, no capturer: the duration falls back to 0.
    EXPECT_EQ(record.duration, 0);
    // indexOf answers -1 for an event that is not there, so a missing completion fails this too.
    EXPECT_LT(delegate->events.indexOf("pending"), delegate->events.indexOf("media done rec-1"));
}

TEST_F(MediaOperationTest, gatewayRefusalsEndWithoutRetry)
{
    // Unlike the 502 above, a 413 is final: one call, an error and no completion told to the
    // delegate.
    uploader->onMedia = [](int) -> Result<ServerRecordingResult> { return failure(backendError("Server returned HTTP 413")); };
    EXPECT_TRUE(run(FullAudioUploadChannel::defaultGatewayMaxBytes, std::nullopt));
    EXPECT_EQ(uploader->mediaCalls.size(), 1);
    EXPECT_EQ(delegate->count("media done rec-1"), 0);
}

TEST_F(MediaOperationTest, overCapWithoutDirectLinkUploadsNothingAndFails)
{
    const ErrorPtr error = run(100, std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Full audio is over the upload size cap");
    EXPECT_EQ(uploader->calls, QStringList{"create"});
}

TEST_F(MediaOperationTest, directChannelRetriesByConfirmationClass)
{
    struct Case
    {
        const char *name;
        std::function<Result<void>(int)> put;
        std::function<Confirm(int)> confirm;
        int maxRetries;
        QStringList calls;
        bool fails;
    };
    using K = FullAudioConfirmFailure::Kind;
    // After a transient confirmation failure the stored object stands and only the confirmation is
    // repeated; a missing object needs the put again. The last case allows 2: the 500 spends one,
    // the transient confirmation the other, and the run ends. Separate budgets would have
    // confirmed once more.
    const Case cases[] = {
            {"transient confirms again", [](int) { return Result<void>(); },
             [](int n) { return n == 0 ? confirmFailure(K::transient) : Confirm(); }, 5,
             {"put", "confirm", "confirm"}, false},
            {"missing object puts again", [](int) { return Result<void>(); },
             [](int n) { return n == 0 ? confirmFailure(K::objectMissing) : Confirm(); }, 5,
             {"put", "confirm", "put", "confirm"}, false},
            {"rejected ends", [](int) { return Result<void>(); }, [](int) { return confirmFailure(K::rejected); }, 5,
             {"put", "confirm"}, true},
            {"403 ends", [](int) -> Result<void> { return failure(backendError("Server returned HTTP 403")); },
             [](int) { return Confirm(); }, 5, {"put"}, true},
            {"429 retries", [](int n) -> Result<void> {
                 if (n == 0)
                     return failure(backendError("Server returned HTTP 429"));
                 return {};
             },
             [](int) { return Confirm(); }, 5, {"put", "put", "confirm"}, false},
            {"one budget for put and confirm", [](int n) -> Result<void> {
                 if (n == 0)
                     return failure(backendError("Server returned HTTP 500"));
                 return {};
             },
             [](int) { return confirmFailure(K::transient); }, 2, {"put", "put", "confirm"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Also drops the session's "create", so the lists compare whole. The handlers count on n
        // being 0 at the first call of their own case.
        uploader->calls.clear();
        uploader->directCalls.clear();
        uploader->confirmCalls.clear();
        uploader->onDirect = c.put;
        uploader->onConfirm = c.confirm;
        const ErrorPtr error = run(100, storage, c.maxRetries);
        EXPECT_EQ(uploader->calls, c.calls);
        EXPECT_EQ(bool(error), c.fails);
    }
    // The lists are cleared for each case, so this looks at the first put of the last one.
    EXPECT_EQ(uploader->directCalls.value(0), storage);
}

} // namespace
} // namespace murvane::test
