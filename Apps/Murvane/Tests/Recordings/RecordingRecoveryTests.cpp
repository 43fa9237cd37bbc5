// Rescuing interrupted recordings: durable and local copies of readable audio, markers of running
// recordings kept, every other marker consumed once.
#include "RecordingsTestSupport.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/Preferences/FileLock.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTestSupport/HeardSegments.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

using namespace murvane;
using namespace murvane::test;

namespace {

// One second of a 440 Hz tone as 16-bit mono PCM in a WAV file.
void recoveryWriteTone(const QString &path)
{
    const int rate = 16000;
    QByteArray pcm;
    QDataStream samples(&pcm, QIODevice::WriteOnly);
    samples.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < rate; ++i)
        samples << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
}

// What a writer killed before its first fragment leaves: the file's type box and nothing after.
void recoveryWriteHeaderOnly(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\0\0\0\x18" "ftypM4A \0\0\0\0M4A isom", 24));
}

} // namespace

class RecordingRecoveryTest : public RecordingsBackendTest
{
};

TEST_F(RecordingRecoveryTest, RescuesReadableAudioOnceAndKeepsMarkersOfRunningRecordings)
{
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("full_good.wav"));
    recoveryWriteTone(tone);
    const QString empty = dir.filePath(QStringLiteral("full_empty.m4a"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QDateTime started(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
    Recordings::saveInterruptedSessionMarkers({{QStringLiteral("deleted"), tone, started},
                                               {QStringLiteral("live"), tone, started},
                                               {QStringLiteral("good"), tone, started},
                                               {QStringLiteral("empty"), empty, started},
                                               {QStringLiteral("../escape"), tone, started}});
    auto model = makeModel();
    model->insertId(Recordings::Model::IdSet::recordingsToRemove, QStringLiteral("deleted"));
    RecordingSession::Options options;
    options.uploader = std::make_shared<QuietRecordingUploader>();
    std::shared_ptr<RecordingSession> live = RecordingSession::create(std::move(options));
    live->adoptRecordingId(QStringLiteral("live"));
    model->addRecordingSession(live);

    std::optional<QStringList> recovered;
    QObject::connect(model.get(), &Recordings::Model::interruptedSessionsRecovered,
                     [&](const QStringList &ids) { recovered = ids; });
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
    EXPECT_EQ(*recovered, QStringList{QStringLiteral("good")});
    EXPECT_TRUE(RecordingDirectories::durableAudioCopy(QStringLiteral("good")).has_value());
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("empty")).has_value());
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("deleted")).has_value());
    // The local copy follows the folder's naming rules.
    const QDir local(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("Murvane Recordings")));
    const QStringList copies = local.entryList({QStringLiteral("*.wav")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{6}\\.wav$")).match(copies.first()).hasMatch())
            << copies.first().toStdString();
    // Only the running recording's marker stays; a second run rescues nothing more.
    const QList<Recordings::InterruptedSessionMarker> left = Recordings::loadInterruptedSessionMarkers();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().recordingId, QStringLiteral("live"));
    recovered.reset();
    model->removeRecordingSession(*live);
    live->cancel();
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
    EXPECT_EQ(*recovered, QStringList{QStringLiteral("live")});
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(tone)) << "the session's file itself is left in place";
}

// Another copy of the program (a second login of the same user) records into the folder: recovery
// here leaves its marker and its audio alone, and rescues only what is truly interrupted.
TEST_F(RecordingRecoveryTest, LeavesARecordingWhoseOwnerStillLivesAlone)
{
    QTemporaryDir owned;
    QTemporaryDir interrupted;
    const QString ownedTone = owned.filePath(QStringLiteral("full.wav"));
    const QString interruptedTone = interrupted.filePath(QStringLiteral("full.wav"));
    recoveryWriteTone(ownedTone);
    recoveryWriteTone(interruptedTone);
    const QDateTime started(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
    Recordings::saveInterruptedSessionMarkers(
            {{QStringLiteral("owned"), ownedTone, started}, {QStringLiteral("interrupted"), interruptedTone, started}});
    // The other copy's hold on its folder, as its controller takes it.
    std::optional<FileLock> owner = FileLock::tryTake(Recordings::recordingOwnerLockPath(ownedTone));
    ASSERT_TRUE(owner.has_value());
    auto model = makeModel();
    std::optional<QStringList> recovered;
    QObject::connect(model.get(), &Recordings::Model::interruptedSessionsRecovered,
                     [&](const QStringList &ids) { recovered = ids; });
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
    EXPECT_EQ(*recovered, QStringList{QStringLiteral("interrupted")});
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("owned")).has_value());
    const QList<Recordings::InterruptedSessionMarker> left = Recordings::loadInterruptedSessionMarkers();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().recordingId, QStringLiteral("owned"));
    // Once that copy has gone (however it ended), the next run rescues it.
    owner.reset();
    recovered.reset();
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
    EXPECT_EQ(*recovered, QStringList{QStringLiteral("owned")});
}

// A rescued copy is named as the user chose; under the "date, time and title" naming it is named
// by its date first and takes the meeting's title once, when the backend has processed the
// recording and the model loads it.
TEST_F(RecordingRecoveryTest, ARescuedCopyFollowsTheChosenNamingAndTakesItsTitleOnceProcessed)
{
    const QDir local(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("Murvane Recordings")));
    const auto rescue = [&](const QString &format, const QString &recordingId) {
        store.setValue(QStringLiteral("recordings_localRecordingNameFormat"), format);
        QTemporaryDir dir;
        const QString tone = dir.filePath(QStringLiteral("full_session.wav"));
        recoveryWriteTone(tone);
        const QStringList before = local.entryList({QStringLiteral("*.wav")}, QDir::Files);
        Recordings::saveInterruptedSessionMarkers(
                {{recordingId, tone, QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC)}});
        auto model = makeModel();
        std::optional<QStringList> recovered;
        QObject::connect(model.get(), &Recordings::Model::interruptedSessionsRecovered,
                         [&](const QStringList &ids) { recovered = ids; });
        model->recoverInterruptedSessionsIfNeeded();
        EXPECT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
        QStringList added = local.entryList({QStringLiteral("*.wav")}, QDir::Files);
        for (const QString &name : before)
            added.removeAll(name);
        return std::pair(std::move(model), added);
    };

    // The legacy naming keeps the session file's own name.
    const auto legacy = rescue(QStringLiteral("legacy"), QStringLiteral("rescued-legacy"));
    EXPECT_EQ(legacy.second, QStringList{QStringLiteral("full_session.wav")});

    const auto [model, added] = rescue(QStringLiteral("dateTimeTitle"), QStringLiteral("rescued-title"));
    ASSERT_EQ(added.size(), 1);
    const QRegularExpression dated(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{6})\\.wav$"));
    const QRegularExpressionMatch match = dated.match(added.first());
    ASSERT_TRUE(match.hasMatch()) << added.first().toStdString();

    // The backend has processed the meeting: loading it names the copy.
    Authorized::MurvaneRecording processed
            = makeServerRecording(QStringLiteral("rescued-title"), QDateTime::currentDateTimeUtc(), 3);
    processed.title = QStringLiteral("Budget: Q3/Q4 review");
    server.on("GET", QStringLiteral("/api/recording/rescued-title"),
              HttpReply::json(200, recordingsEnvelope(processed.encode())));
    bool loaded = false;
    model->getRecording(QStringLiteral("rescued-title"), Authorized::GetRecordingSource::details, false,
                        [&](Result<MurvaneModelsUI::Recording *>) { loaded = true; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return loaded; }));
    const QString titled = match.captured(1) + QStringLiteral(" Budget  Q3 Q4 review.wav");
    EXPECT_TRUE(local.exists(titled)) << local.entryList(QDir::Files).join(u'|').toStdString();
    EXPECT_FALSE(local.exists(added.first()));
}

// Killed between two chunks: the chunks before reached the backend (their files went with them),
// the chunk being recorded and the full-session file hold only their headers. Nothing is left to
// rescue, and the lost seconds are told all the same, from where that chunk began.
TEST_F(RecordingRecoveryTest, ALossIsToldWhenNothingWasLeftToRescue)
{
    QTemporaryDir dir;
    const QDateTime started(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
    const QString full = dir.filePath(QStringLiteral("full_session.m4a"));
    recoveryWriteHeaderOnly(full);
    const qint64 chunkStart = started.toMSecsSinceEpoch() + 4980;
    recoveryWriteHeaderOnly(dir.filePath(QStringLiteral("mic_2_%1.m4a").arg(chunkStart)));
    recoveryWriteHeaderOnly(dir.filePath(QStringLiteral("system_2_%1.m4a").arg(chunkStart)));
    Recordings::saveInterruptedSessionMarkers({{QStringLiteral("killed-between"), full, started, QStringLiteral("session"),
                                                QUrl(QStringLiteral("http://127.0.0.1:1/upload"))}});
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create({.model = model.get()});
    std::optional<QStringList> recovered;
    QObject::connect(model.get(), &Recordings::Model::interruptedSessionsRecovered,
                     [&](const QStringList &ids) { recovered = ids; });
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
    recordingsDrainEvents();
    EXPECT_TRUE(recovered->isEmpty()) << "nothing was rescued";
    EXPECT_EQ(model->lastRecoveryLostOnly(), QStringList{QStringLiteral("killed-between")});
    ASSERT_EQ(model->lastRecoveryLostFrom().size(), 1);
    EXPECT_NEAR(model->lastRecoveryLostFrom().first(), 4.98, 0.01);
    ASSERT_EQ(toasts->toasts.size(), 1) << "the loss is told once";
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("Part of an interrupted recording is lost"));
    EXPECT_EQ(toasts->toasts.first().message.value_or(QString()),
              QStringLiteral("Its audio from 0:04 on was not yet written when Murvane ended and is lost."));
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty()) << "the marker is consumed";

    // A second start has nothing more to say.
    recovered.reset();
    model->recoverInterruptedSessionsIfNeeded();
    recordingsDrainEvents();
    EXPECT_EQ(toasts->toasts.size(), 1);
}

namespace {

// Hears in every microphone file the segment `hear` makes of the file's start on the recording's clock.
class HeardFromStart final : public ReadyFileHeardProvider
{
public:
    explicit HeardFromStart(std::function<TranscriptSegment(double start)> hear)
        : ReadyFileHeardProvider(QStringLiteral("Heard"))
        , m_hear(std::move(hear))
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString, AudioChannel channel, double start,
                                                              ProgressCallback, CancellationFlag) override
    {
        TranscriptSegment segment = m_hear(start);
        segment.channel = channel;
        segment.isFinal = true;
        co_return QList<TranscriptSegment>{segment};
    }

private:
    std::function<TranscriptSegment(double)> m_hear;
};

// The record of a kept chunk of one second, `offset` seconds into its recording, with its microphone file.
void writeKeptChunkRecord(const QString &path, int index, double offset, bool isFinal, const QString &microphone)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("index"), index},
                                         {QStringLiteral("duration"), 1.0},
                                         {QStringLiteral("isFinal"), isFinal},
                                         {QStringLiteral("timestamp"), 1.7e12},
                                         {QStringLiteral("chunkStartOffset"), offset},
                                         {QStringLiteral("totalDuration"), offset + 1},
                                         {QStringLiteral("microphone"), microphone}})
                       .toJson());
}

// The backend keeps the bodies of the chunks sent up and answers with the recording `id`.
void keepSentChunks(HttpServer &server, QList<QJsonObject> &sent, const QString &id)
{
    server.setFallback([&server, &sent, id](const HttpRequest &request) {
        if (request.method == "POST" && request.path == QStringLiteral("/upload/chunk"))
            sent.append(QJsonDocument::fromJson(multipartPartsOf(request).value(QStringLiteral("MurvaneJsonBody")))
                                .object());
        return createdRecordingReply(server, id);
    });
}

// The texts of the segments a chunk went up with, one after the other.
QString sentWords(const QJsonObject &chunk)
{
    QStringList texts;
    const QJsonObject transcript = chunk.value(QStringLiteral("ondeviceTranscript")).toObject();
    for (const QJsonValue &segment : transcript.value(QStringLiteral("segments")).toArray())
        texts << segment.toObject().value(QStringLiteral("text")).toString();
    return texts.join(u' ');
}

// The model hears its kept chunks with `hear`.
void hearKeptChunksWith(Recordings::Model &model, std::function<TranscriptSegment(double start)> hear)
{
    model.setChunkTranscriberFactory([hear]() -> std::optional<Recordings::Model::ChunkTranscriber> {
        auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
        manager->registerProvider(std::make_shared<HeardFromStart>(hear), TranscriptionTier::system);
        return Recordings::Model::ChunkTranscriber{manager, QStringLiteral("en")};
    });
}

} // namespace

// A chunk whose hearing ran out of time went up with what it had and kept its audio: once nothing
// records it is heard again from that audio, and goes up again with its words at the times they
// were said on the recording's clock; then its files go.
TEST_F(RecordingRecoveryTest, AChunkCutShortIsHeardAgainFromItsAudioAndSentWithItsWordsAtTheirTimes)
{
    QTemporaryDir dir;
    recoveryWriteTone(dir.filePath(QStringLiteral("mic_1_1700000045000.wav")));
    const QString record = dir.filePath(QStringLiteral("chunk_1.json"));
    ASSERT_NO_FATAL_FAILURE(writeKeptChunkRecord(record, 1, 45.0, false, QStringLiteral("mic_1_1700000045000.wav")));
    ASSERT_TRUE(ChunkTranscripts::store(record, {{}, ClientTranscriptionEngine::whisperBase, false}));
    QList<QJsonObject> sent;
    keepSentChunks(server, sent, QStringLiteral("rec-late"));
    auto model = makeModel();
    // One word a quarter of a second into the file.
    hearKeptChunksWith(*model, [](double start) {
        TranscriptSegment segment;
        segment.text = QStringLiteral("budget");
        segment.timestamp = start + 0.25;
        segment.duration = 0.5;
        segment.startTime = start + 0.25;
        segment.endTime = start + 0.75;
        return segment;
    });
    model->resendKeptChunks(dir.path(), QStringLiteral("rec-late"), server.url(QStringLiteral("/upload/chunk")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !sent.isEmpty() && !QFileInfo::exists(record); }, 60000));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(QStringLiteral("index")).toInt(), 1);
    const QJsonObject transcript = sent.first().value(QStringLiteral("ondeviceTranscript")).toObject();
    EXPECT_TRUE(transcript.value(QStringLiteral("transcriptionComplete")).toBool()) << "heard whole this time";
    const QJsonArray segments = transcript.value(QStringLiteral("segments")).toArray();
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments.first().toObject().value(QStringLiteral("text")).toString(), QStringLiteral("budget"));
    EXPECT_DOUBLE_EQ(segments.first().toObject().value(QStringLiteral("startTime")).toDouble(), 45.25);
    EXPECT_DOUBLE_EQ(segments.first().toObject().value(QStringLiteral("endTime")).toDouble(), 45.75);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("mic_1_1700000045000.wav"))));
}

// The last chunk a recording kept, heard after a restart: no chunk comes after it, so the words at
// its end (those a cut may go through, which a chunk leaves to the next one) go up with it, whether
// its record says it was the recording's last or the program ended while it was being recorded.
TEST_F(RecordingRecoveryTest, TheLastKeptChunkGoesUpWithTheWordsAtItsEnd)
{
    QList<QJsonObject> sent;
    keepSentChunks(server, sent, QStringLiteral("rec-kept"));
    for (const bool isFinal : {true, false}) {
        SCOPED_TRACE(isFinal ? "the recording's last chunk" : "a chunk cut by the program's end");
        QTemporaryDir dir;
        recoveryWriteTone(dir.filePath(QStringLiteral("mic_0_1700000000000.wav")));
        const QString record = dir.filePath(QStringLiteral("chunk_0.json"));
        ASSERT_NO_FATAL_FAILURE(
                writeKeptChunkRecord(record, 0, 0.0, isFinal, QStringLiteral("mic_0_1700000000000.wav")));
        sent.clear();
        auto model = makeModel();
        // Its last word ends at the file's end.
        hearKeptChunksWith(*model, [](double start) {
            return heardSegment({{" We", start + 0.1, start + 0.3},
                                 {" meet", start + 0.35, start + 0.6},
                                 {" Friday.", start + 0.7, start + 0.98}});
        });
        model->resendKeptChunks(dir.path(), QStringLiteral("rec-kept"), server.url(QStringLiteral("/upload/chunk")));
        ASSERT_TRUE(recordingsWaitUntil([&] { return !sent.isEmpty() && !QFileInfo::exists(record); }, 60000));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sentWords(sent.first()), QStringLiteral("We meet Friday."))
                << "the words at the chunk's end were lost";
    }
}

// The program ended while a chunk was being heard: its record kept what it had, the words the chunk
// before left to it (said before its own audio, gone up with neither). Heard again whole from its
// audio after the restart, it goes up with those words too.
TEST_F(RecordingRecoveryTest, AChunkHeardAgainKeepsTheWordsTheChunkBeforeLeftIt)
{
    QTemporaryDir dir;
    recoveryWriteTone(dir.filePath(QStringLiteral("mic_1_1700000045000.wav")));
    const QString record = dir.filePath(QStringLiteral("chunk_1.json"));
    ASSERT_NO_FATAL_FAILURE(writeKeptChunkRecord(record, 1, 45.0, true, QStringLiteral("mic_1_1700000045000.wav")));
    TranscriptSegment handedOn = heardSegment({{" by", 44.2, 44.4}, {" Friday.", 44.45, 44.9}});
    handedOn.channel = AudioChannel::microphone;
    ASSERT_TRUE(ChunkTranscripts::store(record, {{handedOn}, ClientTranscriptionEngine::whisperBase, false}));
    QList<QJsonObject> sent;
    keepSentChunks(server, sent, QStringLiteral("rec-late"));
    auto model = makeModel();
    hearKeptChunksWith(*model, [](double start) {
        return heardSegment({{" The", start + 0.1, start + 0.2}, {" budget", start + 0.25, start + 0.6}});
    });
    model->resendKeptChunks(dir.path(), QStringLiteral("rec-late"), server.url(QStringLiteral("/upload/chunk")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !sent.isEmpty() && !QFileInfo::exists(record); }, 60000));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sentWords(sent.first()), QStringLiteral("by Friday. The budget"))
            << "the words the chunk before left to it were lost";
}
