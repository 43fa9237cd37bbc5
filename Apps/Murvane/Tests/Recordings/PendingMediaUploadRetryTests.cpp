// The retry of a stored full-audio upload against the loopback backend: a server failure keeps the
// record for the next start, a success clears it, and local-only audio never leaves.
#include "RecordingsTestSupport.h"

#include "MurvaneRecording/UploadRecords.h"

#include <QFile>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

class PendingMediaUploadRetryTest : public RecordingsBackendTest
{
public:
    PendingMediaUpload storeRecord(const QString &file, const QDateTime &createdAt)
    {
        PendingMediaUpload record;
        record.recordingId = QStringLiteral("r1");
        record.uploadMediaLink = server.url(QStringLiteral("/upload/media"));
        record.audioFilePath = file;
        record.duration = 12;
        record.contentType = QStringLiteral("audio/m4a");
        record.createdAt = createdAt;
        PendingMediaUploadStore(store).save(record);
        return record;
    }

    QString retry(Recordings::Model &model)
    {
        QString outcome;
        auto connection = QObject::connect(&model, &Recordings::Model::pendingMediaUploadRetried,
                                           [&](const QString &, const QString &text) { outcome = text; });
        model.retryPendingMediaUploadIfNeeded();
        EXPECT_TRUE(recordingsWaitUntil([&] { return !outcome.isEmpty(); }));
        QObject::disconnect(connection);
        EXPECT_FALSE(model.isRetryingPendingMediaUpload());
        return outcome;
    }
};

TEST_F(PendingMediaUploadRetryTest, AServerFailureKeepsTheRecordAndTheNextSuccessClearsIt)
{
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(20000, 'a'));
    audio.close();
    storeRecord(audio.fileName(), QDateTime::currentDateTimeUtc());
    server.on("PUT", QStringLiteral("/upload/media"),
              QList<HttpReply>{HttpReply::json(500, errorBody(1000, "internal")), HttpReply::empty(200)});
    auto model = makeModel();
    EXPECT_EQ(retry(*model), QStringLiteral("will_retry"));
    EXPECT_EQ(PendingMediaUploadStore(store).records().size(), 1);
    EXPECT_EQ(retry(*model), QStringLiteral("completed"));
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty());
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().last().body.size(), 20000);
    EXPECT_TRUE(QFileInfo::exists(audio.fileName())) << "the upload never deletes the recording's file";
}

TEST_F(PendingMediaUploadRetryTest, LocalOnlyAudioAndStaleRecordsAreDroppedWithoutARequest)
{
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(20000, 'a'));
    audio.close();
    auto model = makeModel();
    model->setAudioRetentionProvider([] { return Authorized::AudioRetention::local; });
    storeRecord(audio.fileName(), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(retry(*model), QStringLiteral("dropped"));
    model->setAudioRetentionProvider({});
    storeRecord(audio.fileName(), QDateTime::currentDateTimeUtc().addSecs(-86401));
    EXPECT_EQ(retry(*model), QStringLiteral("dropped"));
    storeRecord(dir.filePath(QStringLiteral("gone.m4a")), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(retry(*model), QStringLiteral("dropped"));
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty());
    recordingsDrainEvents();
    EXPECT_EQ(server.requestCount(), 0);
}
