// The retry of a stored full-audio upload against the loopback backend: a server failure keeps the
// record for the next start, a success clears it, and local-only audio never leaves.
#include "RecordingsTestSupport.h"

#include "MurvaneTestSupport/LogCapture.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneRecording/UploadRecords.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <tuple>
#include <utility>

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

    // 20000 bytes of the recording's full audio.
    static bool writeAudio(QFile &audio)
    {
        if (!audio.open(QIODevice::WriteOnly))
            return false;
        audio.write(QByteArray(20000, 'a'));
        audio.close();
        return true;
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
    ASSERT_TRUE(writeAudio(audio));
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

// The kept file written to while the retry sends it (its writer still finishing it): the backend
// holds what was read, not what is kept, so even its success leaves the record for the next try,
// which sends the file as it is kept and only then says "completed".
TEST_F(PendingMediaUploadRetryTest, AFileWrittenToWhileItIsSentIsNotReportedSent)
{
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(writeAudio(audio));
    storeRecord(audio.fileName(), QDateTime::currentDateTimeUtc());
    QList<qsizetype> received;
    server.on("PUT", QStringLiteral("/upload/media"), [&](const HttpRequest &request) {
        received.append(request.body.size());
        if (received.size() == 1) {
            // The rest of the recording reaches the file as its first part has gone up.
            QFile file(audio.fileName());
            EXPECT_TRUE(file.open(QIODevice::Append));
            EXPECT_EQ(file.write(QByteArray(5000, 'b')), 5000);
        }
        return HttpReply::empty(200);
    });
    auto model = makeModel();
    EXPECT_EQ(retry(*model), QStringLiteral("will_retry")) << "a part of the recording was reported sent";
    EXPECT_EQ(PendingMediaUploadStore(store).records().size(), 1) << "the record waits for the next try";
    EXPECT_EQ(retry(*model), QStringLiteral("completed"));
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty());
    EXPECT_EQ(received, (QList<qsizetype>{20000, 25000})) << "the second try sends the file as it is kept";
}
// The kept file is another one by the time the retry comes (written again from its start: its
// header alone, a file that plays nothing): the retry sends nothing and says nothing was sent. The
// record waits, and the file as it was kept goes up once it is back.
TEST_F(PendingMediaUploadRetryTest, AFileThatIsNoLongerTheKeptOneIsNotSent)
{
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(writeAudio(audio));
    PendingMediaUpload record = storeRecord(audio.fileName(), QDateTime::currentDateTimeUtc());
    record.keepFileAsItIs();
    PendingMediaUploadStore(store).save(record);
    ASSERT_EQ(PendingMediaUploadStore(store).record(QStringLiteral("r1"))->audioFileBytes, 20000)
            << "the record keeps the kept file's size";
    QList<qsizetype> received;
    server.on("PUT", QStringLiteral("/upload/media"), [&](const HttpRequest &request) {
        received.append(request.body.size());
        return HttpReply::empty(200);
    });
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly | QIODevice::Truncate));
    audio.write(QByteArray(700, 'h'));
    audio.close();
    auto model = makeModel();
    EXPECT_EQ(retry(*model), QStringLiteral("will_retry")) << "a file the recording was not kept as was reported sent";
    EXPECT_TRUE(received.isEmpty()) << "it went up as the recording's full audio";
    EXPECT_EQ(PendingMediaUploadStore(store).records().size(), 1) << "the record waits for the kept file";
    ASSERT_TRUE(writeAudio(audio));
    EXPECT_EQ(retry(*model), QStringLiteral("completed"));
    EXPECT_EQ(received, QList<qsizetype>{20000});
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty());
}

// Why a record waits for the next start is what happened: a backend that answered (the upload,
// or the question for the recording's links now) was reached, whatever its stored link led to.
TEST_F(PendingMediaUploadRetryTest, ARecordLeftForTheNextStartSaysWhetherTheBackendWasReached)
{
    using Wait = Recordings::Model::PendingUploadWait;
    // The client's own waits before it asks an unreachable backend again pass at once.
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ManualScheduler scheduler(&clock);
    const ScopedClock scopedClock(clock);
    const ScopedScheduler scopedScheduler(scheduler);
    // An address nothing listens on: where a backend that moved used to be.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl gone(QStringLiteral("http://127.0.0.1:%1/upload/media").arg(closed.serverPort()));
    closed.close();
    Authorized::MurvaneRecording withoutLink
            = makeServerRecording(QStringLiteral("r1"), QDateTime::currentDateTimeUtc());
    struct Case
    {
        const char *what;
        bool storedLinkGone;
        bool backendGone;
        std::optional<HttpReply> upload;
        Wait wait;
    };
    const QList<Case> cases{
            {"the backend answers the upload with a server error", false, false,
             HttpReply::json(500, errorBody(1000, "internal")), Wait::refused},
            {"the stored link leads nowhere and the backend gives no new one", true, false, std::nullopt,
             Wait::refused},
            {"the stored link and the backend both lead nowhere", true, true, std::nullopt, Wait::unreachable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        QFile audio(dir.filePath(QStringLiteral("full.m4a")));
        ASSERT_TRUE(writeAudio(audio));
        PendingMediaUpload record = storeRecord(audio.fileName(), QDateTime::currentDateTimeUtc());
        if (c.storedLinkGone) {
            record.uploadMediaLink = gone;
            PendingMediaUploadStore(store).save(record);
        }
        store.setValue(ApiSettings::prodBaseURLKey,
                       c.backendGone ? gone.resolved(QUrl(QStringLiteral("/api/"))).toString()
                                     : server.url(QStringLiteral("/api/")).toString());
        server.on("GET", QStringLiteral("/api/recording/r1"),
                  HttpReply::json(200, recordingsEnvelope(withoutLink.encode())));
        if (c.upload)
            server.on("PUT", QStringLiteral("/upload/media"), *c.upload);
        auto model = makeModel();
        QString outcome;
        QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                         [&](const QString &, const QString &text) { outcome = text; });
        model->retryPendingMediaUploadIfNeeded();
        ASSERT_TRUE(recordingsRunUntil(scheduler, [&] { return !outcome.isEmpty(); }));
        EXPECT_EQ(outcome, QStringLiteral("will_retry"));
        EXPECT_EQ(model->pendingUploadWait(QStringLiteral("r1")), c.wait);
        EXPECT_EQ(PendingMediaUploadStore(store).records().size(), 1) << "the record waits for the next start";
        PendingMediaUploadStore(store).remove(QStringLiteral("r1"));
    }
}

TEST_F(PendingMediaUploadRetryTest, LocalOnlyAudioAndStaleRecordsAreDroppedWithoutARequest)
{
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(writeAudio(audio));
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

// Every stored record is tried at one start, whatever happened to the ones before it: expired,
// file gone, a server failure, a file only in the folder that took the recording id (its session
// folder is gone), a success.
TEST_F(PendingMediaUploadRetryTest, EveryStoredRecordIsTriedAtOneStart)
{
    QTemporaryDir dir;
    const auto write = [](const QString &path, int bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'a'));
    };
    const QString sessionFolder = dir.filePath(QStringLiteral("2026-12-28/SESSION"));
    write(dir.filePath(QStringLiteral("old.m4a")), 100);
    write(dir.filePath(QStringLiteral("fail.m4a")), 200);
    write(dir.filePath(QStringLiteral("2026-12-28/r-moved/full.m4a")), 300);
    write(dir.filePath(QStringLiteral("ok.m4a")), 400);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<std::tuple<QString, QString, QDateTime>> records{
            {QStringLiteral("r-old"), dir.filePath(QStringLiteral("old.m4a")), now.addSecs(-86401)},
            {QStringLiteral("r-gone"), dir.filePath(QStringLiteral("gone.m4a")), now},
            {QStringLiteral("r-fail"), dir.filePath(QStringLiteral("fail.m4a")), now},
            {QStringLiteral("r-moved"), sessionFolder + QStringLiteral("/full.m4a"), now},
            {QStringLiteral("r-ok"), dir.filePath(QStringLiteral("ok.m4a")), now}};
    for (const auto &[id, file, createdAt] : records) {
        PendingMediaUpload record = storeRecord(file, createdAt);
        PendingMediaUploadStore(store).remove(record.recordingId);
        record.recordingId = id;
        record.uploadMediaLink = server.url(QStringLiteral("/upload/") + id);
        PendingMediaUploadStore(store).save(record);
    }
    server.on("PUT", QStringLiteral("/upload/r-fail"), HttpReply::json(500, errorBody(1000, "internal")));
    server.on("PUT", QStringLiteral("/upload/r-moved"), HttpReply::empty(200));
    server.on("PUT", QStringLiteral("/upload/r-ok"), HttpReply::empty(200));

    LogCapture log;
    auto model = makeModel();
    QStringList outcomes;
    QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &outcome) { outcomes.append(id + QLatin1Char(' ') + outcome); });
    model->retryPendingMediaUploadIfNeeded();
    // A wake while the run goes on starts nothing of its own.
    model->retryPendingMediaUploadIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return outcomes.size() == 5 && !model->isRetryingPendingMediaUpload(); }));
    recordingsDrainEvents();
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("r-old dropped"), QStringLiteral("r-gone dropped"),
                                     QStringLiteral("r-fail will_retry"), QStringLiteral("r-moved completed"),
                                     QStringLiteral("r-ok completed")}));
    EXPECT_EQ(model->pendingUploadDrop(QStringLiteral("r-old")), Recordings::Model::PendingUploadDrop::expired);
    EXPECT_EQ(model->pendingUploadDrop(QStringLiteral("r-gone")), Recordings::Model::PendingUploadDrop::fileMissing);
    const QList<PendingMediaUpload> left = PendingMediaUploadStore(store).records();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().recordingId, QStringLiteral("r-fail"));
    QMap<QString, qsizetype> sent;
    for (const HttpRequest &request : server.requests())
        sent.insert(request.path, request.body.size());
    EXPECT_EQ(sent, (QMap<QString, qsizetype>{{QStringLiteral("/upload/r-fail"), 200},
                                              {QStringLiteral("/upload/r-moved"), 300},
                                              {QStringLiteral("/upload/r-ok"), 400}}));
    // Each record tried says so; the one found where its recording's folder is says where; the
    // expired one is a warning in exactly these words.
    const QStringList lines = log.texts();
    for (const char *id : {"r-fail", "r-moved", "r-ok"}) {
        EXPECT_EQ(
                lines.count(
                        QStringLiteral("Found pending media upload for recording %1, retrying").arg(QLatin1String(id))),
                1)
                << id;
    }
    EXPECT_FALSE(lines.contains(QStringLiteral("Found pending media upload for recording r-old, retrying")));
    EXPECT_EQ(lines.count(QStringLiteral("Pending media upload: found file at finalized path full.m4a")), 1);
    qsizetype expired = 0;
    for (const auto &entry : log.entries()) {
        if (!entry.text.startsWith(QLatin1String("Pending media upload exceeded")))
            continue;
        ++expired;
        EXPECT_TRUE(entry.text.startsWith(QStringLiteral("Pending media upload exceeded 24h retry window — giving up")))
                << qPrintable(entry.text);
        EXPECT_FALSE(entry.text.contains(QLatin1String("(r-old)"))) << "the id goes in the metadata";
        EXPECT_EQ(entry.type, SystemLogger::Type::standard) << "a warning, not an error";
    }
    EXPECT_EQ(expired, 1);
}

// Stored creates go oldest first. A backend that is away holds the later ones back, so they reach
// it in order; a refusal of one record alone lets the next ones go on, and keeps the refused one.
TEST_F(PendingMediaUploadRetryTest, ARefusedStoredCreateHoldsBackTheLaterOnesOnlyWhileTheBackendIsAway)
{
    for (const auto &[status, goOn] : {std::pair{422, true}, std::pair{503, false}}) {
        // Copies: a lambda cannot capture a structured binding under clang 14.
        const int firstStatus = status;
        const bool laterOnesGoOn = goOn;
        SCOPED_TRACE(firstStatus);
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Session ids of this round alone: the program remembers the recordings its creates made.
        const QString round = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString firstSession = QStringLiteral("stored-1-") + round;
        for (int i = 1; i <= 2; ++i) {
            const QString folder = dir.filePath(QStringLiteral("session-%1").arg(i));
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile audio(folder + QStringLiteral("/full.m4a"));
            ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
            audio.write(QByteArray(1000, 'a'));
            audio.close();
            Authorized::CalendarMetadata calendar;
            calendar.title = QStringLiteral("stored-meeting-%1").arg(i);
            PendingRecordingCreateStore(store).save(
                    {.sessionId = QStringLiteral("stored-%1-").arg(i) + round,
                     .recordingType = QStringLiteral("general"),
                     .calendarMetadata = QJsonDocument(calendar.encode().toObject()).toJson(QJsonDocument::Compact),
                     .audioFilePath = audio.fileName(),
                     .duration = 30,
                     .contentType = QStringLiteral("audio/mp4"),
                     .startedAt = now.addSecs(-600 + i)});
        }
        QStringList asked;
        server.setFallback([&](const HttpRequest &request) {
            if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
                const bool first = request.body.contains("stored-meeting-1");
                asked.append(first ? QStringLiteral("first") : QStringLiteral("second"));
                // The backend's own refusal of the request, against its own failure.
                if (first)
                    return laterOnesGoOn ? HttpReply::json(firstStatus, errorBody(1002, "invalid request"))
                                         : HttpReply::json(firstStatus, errorBody(1000, "unavailable"));
                Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("rec-second"), now);
                recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk/rec-second")).toString();
                return HttpReply::json(200, recordingsEnvelope(recording.encode()));
            }
            return HttpReply::empty(200);
        });
        auto model = makeModel();
        model->retryPendingMediaUploadIfNeeded();
        ASSERT_TRUE(recordingsWaitUntil([&] {
            return laterOnesGoOn ? PendingRecordingCreateStore(store).records().size() == 1 : !asked.isEmpty();
        })) << "asked: " << asked.join(QStringLiteral(", ")).toStdString();
        recordingsDrainEvents();
        EXPECT_EQ(asked.value(0), QStringLiteral("first")) << "the oldest goes first";
        EXPECT_EQ(asked.contains(QStringLiteral("second")), laterOnesGoOn);
        const QList<PendingRecordingCreate> left = PendingRecordingCreateStore(store).records();
        EXPECT_TRUE(std::any_of(left.cbegin(), left.cend(),
                                [&](const PendingRecordingCreate &r) { return r.sessionId == firstSession; }))
                << "the refused recording stays stored";
        EXPECT_EQ(left.size(), laterOnesGoOn ? 1 : 2);
        model.reset();
        for (const PendingRecordingCreate &record : left)
            PendingRecordingCreateStore(store).remove(record.sessionId);
    }
}

// A stored create the backend refuses (the request, not an outage): the person hears once where
// the audio is and what they can do; it is not offered again until the next start or wake, and a
// day after the recording was made not at all; the recording stays on this computer throughout.
TEST_F(PendingMediaUploadRetryTest, ARefusedStoredCreateIsToldOnceAndTriedOnlyAtAStartOrWakeForADay)
{
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ManualScheduler scheduler(&clock);
    const ScopedClock scopedClock(clock);
    const ScopedScheduler scopedScheduler(scheduler);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("session-refused"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile audio(folder + QStringLiteral("/full.m4a"));
    ASSERT_TRUE(writeAudio(audio));
    PendingRecordingCreateStore(store).save({.sessionId = QStringLiteral("refused-1"),
                                             .recordingType = QStringLiteral("general"),
                                             .audioFilePath = audio.fileName(),
                                             .duration = 30,
                                             .contentType = QStringLiteral("audio/mp4"),
                                             .startedAt = clock.now().addSecs(-600)});
    int asked = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
            ++asked;
            return HttpReply::json(422, errorBody(1002, "invalid request"));
        }
        return HttpReply::empty(200);
    });
    const auto stored = [&] { return PendingRecordingCreateStore(store).record(QStringLiteral("refused-1")); };
    const QString localId = Recordings::Model::uncreatedRecordingId(QStringLiteral("refused-1"));

    auto model = makeModel();
    model->retryPendingMediaUploadIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return asked == 1 && !toasts->toasts.isEmpty(); }));
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("Murvane's server refused a recording"));
    const QString message = toasts->toasts.first().message.value_or(QString());
    EXPECT_TRUE(message.contains(folder)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("import"))) << message.toStdString();
    ASSERT_TRUE(stored().has_value()) << "the refused recording stays stored";
    EXPECT_TRUE(stored()->refusedAt.has_value());
    EXPECT_NE(model->recordingList()->item(localId), nullptr);

    // An hour on in the same run, with the stored creates' timers run and another recording's
    // store asking for a try: the refused one is not offered again.
    for (int minute = 0; minute < 60; ++minute) {
        scheduler.advance(60);
        recordingsDrainEvents();
    }
    model->sendStoredCreatesWhenReachable();
    scheduler.advance(120);
    recordingsDrainEvents();
    EXPECT_EQ(asked, 1);

    // The computer wakes: offered once more, and refused again without a second notice.
    model->allowRefusedCreatesAgain();
    model->retryPendingMediaUploadIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return asked == 2 && !model->isRetryingPendingMediaUpload(); }));
    recordingsDrainEvents();
    EXPECT_EQ(toasts->toasts.size(), 1) << "a refusal is told once";

    // A start more than a day after the recording was made: not offered any more, still listed
    // and kept on this computer.
    model.reset();
    clock.advance(86400);
    model = makeModel();
    model->retryPendingMediaUploadIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->recordingList()->item(localId) != nullptr; }));
    scheduler.advance(600);
    recordingsDrainEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(stored().has_value());
    EXPECT_TRUE(QFileInfo::exists(audio.fileName()));
    EXPECT_EQ(toasts->toasts.size(), 1);
    model.reset();
    PendingRecordingCreateStore(store).remove(QStringLiteral("refused-1"));
}

// Giving up on a stored upload is reported with what it was: the expired one with its age and
// file, the refused one with whether it went direct and the backend's refusal under it.
TEST_F(PendingMediaUploadRetryTest, GivingUpIsReportedWithTheUploadsFacts)
{
    LoopbackErrorReports reports;
    const auto reportOf = [&reports](const char *message) -> std::optional<QJsonObject> {
        for (const HttpRequest &request : reports.server.requests()) {
            const QJsonObject report = QJsonDocument::fromJson(request.body).object();
            if (report[QStringLiteral("message")].toObject()[QStringLiteral("formatted")].toString().startsWith(
                        QString::fromUtf8(message)))
                return report;
        }
        return std::nullopt;
    };
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(writeAudio(audio));
    auto model = makeModel();

    storeRecord(audio.fileName(), Clock::shared().now().addSecs(-(24 * 3600 + 9000)));
    EXPECT_EQ(retry(*model), QStringLiteral("dropped"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return reportOf("Pending media upload exceeded 24h").has_value(); }));
    const QJsonObject expired = (*reportOf("Pending media upload exceeded 24h"))[QStringLiteral("extra")].toObject();
    EXPECT_EQ(expired[QStringLiteral("Recording Id")].toString(), QStringLiteral("r1"));
    EXPECT_EQ(expired[QStringLiteral("Age Hours")].toString(), QStringLiteral("26.5"));
    EXPECT_TRUE(expired.contains(QStringLiteral("Audio File Path")));

    storeRecord(audio.fileName(), Clock::shared().now());
    server.on("PUT", QStringLiteral("/upload/media"), HttpReply::json(401, errorBody(1003, "invalid_jwt", "Expired")));
    EXPECT_EQ(retry(*model), QStringLiteral("gave_up"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return reportOf("Pending media upload cannot succeed").has_value(); }));
    const QJsonObject gaveUp = (*reportOf("Pending media upload cannot succeed"))[QStringLiteral("extra")].toObject();
    EXPECT_EQ(gaveUp[QStringLiteral("Recording Id")].toString(), QStringLiteral("r1"));
    EXPECT_EQ(gaveUp[QStringLiteral("Direct")].toVariant().toString(), QStringLiteral("false"));
    EXPECT_TRUE(QJsonDocument(gaveUp[QStringLiteral("Underlying")].toObject()).toJson().contains("invalid_jwt"))
            << QJsonDocument(gaveUp).toJson().constData();
}
