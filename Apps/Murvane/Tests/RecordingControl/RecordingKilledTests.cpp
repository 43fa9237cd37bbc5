// A recording killed with SIGKILL and the program started again: a child process (this test program)
// records from the application's controller on the private sound server until it is killed; the
// next start rescues the audio. Both processes keep their preferences in the same preferences
// file, as two runs of the program do.
#include "KeptAudioRecordings.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/RecordingControl/RecordingController.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneRecording/RecordingCreates.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/UploadRecords.h"
#include <MurvaneTestSupport/AudioFiles.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstdio>

using namespace murvane;
using namespace murvane::test;

namespace {

const char *const killedChildVariable = "MURVANE_KILLED_RECORDING_PREFERENCES";
const char *const killedBackendVariable = "MURVANE_KILLED_RECORDING_BACKEND";
const char *const killedStopVariable = "MURVANE_KILLED_RECORDING_STOP";

// The full-session file opens as audio with at least one frame (its first fragment is written).
bool killedFileHasAudio(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    try {
        bool any = false;
        decodeAudioBlocks(path, AudioDecodeOptions{},
                          [&any](const AudioDecodeBlock &block) { any = any || block.frames > 0; });
        return any;
    } catch (const std::exception &) {
        return false;
    }
}

QStringList killedLocalCopies()
{
    return QDir(recordingsLocalFolder()).entryList(QDir::Files);
}

class RecordingKilled : public RecordingsBackendTest
{
public:
    // Every request but the full audio's answers the recording; full-audio uploads answer what
    // `fullAudio` says.
    void serveRecording(std::function<HttpReply()> fullAudio)
    {
        server.setFallback([this, fullAudio](const HttpRequest &request) {
            if (request.method == "PUT")
                return fullAudio();
            if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
                return HttpReply::empty(200);
            return createdRecordingReply(server, QStringLiteral("rec-killed"));
        });
    }

    // Starts the recording child on the preferences file and kills it with SIGKILL once `ready`
    // holds; false when it never got that far.
    bool recordUntilKilled(const QString &preferencesPath, bool stop, const std::function<bool()> &ready)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(killedChildVariable), preferencesPath);
        environment.insert(QString::fromLatin1(killedBackendVariable), server.url(QStringLiteral("/api/")).toString());
        if (stop)
            environment.insert(QString::fromLatin1(killedStopVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RecordingKilled.ChildRecordsUntilKilled")});
        if (!test::waitForStarted(child))
            return false;
        const bool reached = recordingsWaitUntil(ready, 120000);
        ::kill(pid_t(child.processId()), SIGKILL);
        test::waitForFinished(child);
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        return reached;
    }
};

} // namespace

// Runs only inside the child process of the kill test: records until it is killed.
TEST_F(RecordingKilled, ChildRecordsUntilKilled)
{
    const QString path = qEnvironmentVariable(killedChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs inside the kill test only";
    FilePreferencesStore preferences(path);
    ScopedPreferences scoped(preferences);
    // The parent's loopback backend, which outlives this process.
    preferences.setValue(ApiSettings::prodBaseURLKey, qEnvironmentVariable(killedBackendVariable));
    auto model = makeModel();
    auto controller = keptAudioController(model.get(), speakingMicrophoneConfig);
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    if (qEnvironmentVariableIsSet(killedStopVariable)) {
        // Stopped once the full-session file holds audio; killed while its full audio uploads.
        recordingsWaitUntil(
                [] {
                    const auto markers = Recordings::loadInterruptedSessionMarkers();
                    return markers.size() == 1 && killedFileHasAudio(markers.first().fullAudioPath);
                },
                120000);
        controller->stopRecording(QStringLiteral("main"));
    }
    recordingsWaitUntil([] { return false; }, 180000);
    FAIL() << "the parent did not kill the child";
}

TEST_F(RecordingKilled, TheNextStartRescuesTheAudioOnce)
{
    if (!qEnvironmentVariableIsEmpty(killedChildVariable))
        GTEST_SKIP();
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    FilePreferencesStore preferences(path);
    ScopedPreferences scoped(preferences);
    const QStringList copiesBefore = killedLocalCopies();

    serveRecording([] { return HttpReply::empty(200); });
    // The child's marker names its full-session file; once that file holds audio, it is killed.
    ASSERT_TRUE(recordUntilKilled(path, false, [] {
        const QList<Recordings::InterruptedSessionMarker> markers = Recordings::loadInterruptedSessionMarkers();
        return markers.size() == 1 && killedFileHasAudio(markers.first().fullAudioPath);
    })) << "the child never got that far";
    const QList<Recordings::InterruptedSessionMarker> markers = Recordings::loadInterruptedSessionMarkers();
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.first().recordingId, QStringLiteral("rec-killed"));
    EXPECT_FALSE(RecordingDirectories::durableAudioCopy(QStringLiteral("rec-killed")).has_value())
            << "a killed recording never reached its stop";

    // The program started again.
    auto model = makeModel();
    std::optional<QStringList> recovered;
    QObject::connect(model.get(), &Recordings::Model::interruptedSessionsRecovered,
                     [&](const QStringList &ids) { recovered = ids; });
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recovered.has_value(); }));
    EXPECT_EQ(*recovered, QStringList{QStringLiteral("rec-killed")});
    const std::optional<QString> durable = RecordingDirectories::durableAudioCopy(QStringLiteral("rec-killed"));
    ASSERT_TRUE(durable.has_value());
    EXPECT_TRUE(killedFileHasAudio(*durable));
    QStringList added = killedLocalCopies();
    for (const QString &name : copiesBefore)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1) << added.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{6}\\.m4a$")).match(added.first()).hasMatch())
            << added.first().toStdString();
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty()) << "the marker is consumed";
    // The rescued audio goes out before the program (this test) ends.
    EXPECT_TRUE(recordingsWaitUntil([&] { return !model->isSendingRescuedAudio(); }));

    // A second start finds nothing left to rescue.
    recovered.reset();
    model->recoverInterruptedSessionsIfNeeded();
    recordingsDrainEvents();
    EXPECT_FALSE(recovered.has_value() && !recovered->isEmpty());
    EXPECT_EQ(killedLocalCopies().size(), copiesBefore.size() + 1);
}

// Killed while the full audio uploads: the next start retries the stored upload (a server error
// keeps the record, a success clears it), and drops it without a request for local-only audio.
TEST_F(RecordingKilled, TheNextStartRetriesTheFullAudioUpload)
{
    if (!qEnvironmentVariableIsEmpty(killedChildVariable))
        GTEST_SKIP();
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    FilePreferencesStore preferences(path);
    ScopedPreferences scoped(preferences);
    QList<HttpReply> fullAudio{HttpReply::json(500, errorBody(1000, "internal"))};
    int fullAudioPuts = 0;
    serveRecording([&] {
        ++fullAudioPuts;
        return fullAudio.size() > 1 ? fullAudio.takeFirst() : fullAudio.first();
    });
    ASSERT_TRUE(recordUntilKilled(path, true, [&] {
        return fullAudioPuts > 0 && !PendingMediaUploadStore(preferences).records().isEmpty();
    })) << "the child never tried its full-audio upload";
    const QList<PendingMediaUpload> left = PendingMediaUploadStore(preferences).records();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().recordingId, QStringLiteral("rec-killed"));

    // The program started again: 500, then 200.
    fullAudio = {HttpReply::json(500, errorBody(1000, "internal")), HttpReply::empty(200)};
    const int childPuts = fullAudioPuts;
    auto model = makeModel();
    const auto retry = [&] {
        QString outcome;
        auto connection = QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                                           [&](const QString &, const QString &text) { outcome = text; });
        model->retryPendingMediaUploadIfNeeded();
        EXPECT_TRUE(recordingsWaitUntil([&] { return !outcome.isEmpty(); }));
        QObject::disconnect(connection);
        return outcome;
    };
    EXPECT_EQ(retry(), QStringLiteral("will_retry"));
    EXPECT_EQ(PendingMediaUploadStore(preferences).records().size(), 1);
    EXPECT_EQ(retry(), QStringLiteral("completed"));
    EXPECT_TRUE(PendingMediaUploadStore(preferences).records().isEmpty());
    EXPECT_EQ(fullAudioPuts, childPuts + 2);

    // The same record with local-only audio: dropped, nothing sent.
    PendingMediaUploadStore(preferences).save(left.first());
    model->setAudioRetentionProvider([] { return Authorized::AudioRetention::local; });
    EXPECT_EQ(retry(), QStringLiteral("dropped"));
    EXPECT_TRUE(PendingMediaUploadStore(preferences).records().isEmpty());
    recordingsDrainEvents();
    EXPECT_EQ(fullAudioPuts, childPuts + 2);
}

namespace {

// Where the kill falls, and what the backend does until then.
struct KillPoint
{
    const char *name;
    bool answersCreation; // else the create-recording answer never comes before the kill
    bool answersChunks;   // else every chunk upload waits past the kill
    bool stops;           // stopped first; killed while its full audio uploads (and fails)
};

// The audio of a killed recording as it lay on disk: the finished chunks that were never sent
// (their record and a file that decodes) and the seconds the full-session file decodes to.
struct KilledInventory
{
    QSet<int> unsentChunks;
    double fullSeconds = 0;
    // The chunk being recorded at the kill (its file is written only at its end): where it began,
    // in seconds from the first chunk's start.
    std::optional<double> unfinishedFrom;
};

KilledInventory killedInventory(const QString &fullAudioPath)
{
    KilledInventory inventory;
    const QDir folder = QFileInfo(fullAudioPath).dir();
    for (const QString &name : folder.entryList({QStringLiteral("chunk_*.json")}, QDir::Files)) {
        QFile record(folder.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject json = QJsonDocument::fromJson(record.readAll()).object();
        const DecodedAudio audio = decodeAudioFile(folder.filePath(json.value(QStringLiteral("microphone")).toString()));
        if (audio.ok() && audio.frames() > 0)
            inventory.unsentChunks.insert(json.value(QStringLiteral("index")).toInt());
    }
    const DecodedAudio full = decodeAudioFile(fullAudioPath);
    inventory.fullSeconds = full.ok() ? full.seconds() : 0;
    // Chunk files are "mic_<index>_<ms since 1970>.m4a".
    std::optional<qint64> first;
    std::optional<std::pair<int, qint64>> unfinished;
    for (const QString &name : folder.entryList({QStringLiteral("mic_*.m4a")}, QDir::Files)) {
        const QStringList parts = name.chopped(4).split(u'_');
        const int index = parts.value(1).toInt();
        const qint64 stamp = parts.value(2).toLongLong();
        if (index == 0)
            first = stamp;
        const DecodedAudio chunk = decodeAudioFile(folder.filePath(name));
        if (!QFileInfo::exists(folder.filePath(QStringLiteral("chunk_%1.json").arg(index)))
            && !(chunk.ok() && chunk.frames() > 0) && (!unfinished || index < unfinished->first))
            unfinished = std::pair(index, stamp);
    }
    if (unfinished && first)
        inventory.unfinishedFrom = double(unfinished->second - *first) / 1000.0;
    return inventory;
}

class RecordingKilledTable : public RecordingKilled, public ::testing::WithParamInterface<KillPoint>
{
};

} // namespace

// Killed at a point of the table, then started again with the backend answering: what the
// backend finally holds covers every finished chunk and the full file's whole fragments that were
// on disk, and the user hears once what was rescued and where.
TEST_P(RecordingKilledTable, WhatWasOnDiskReachesTheBackendAfterTheNextStart)
{
    if (!qEnvironmentVariableIsEmpty(killedChildVariable))
        GTEST_SKIP();
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const KillPoint &point = GetParam();
    // A recording of its own: the durable copies of the other kill tests stay in the same data folder.
    const QString recordingId = QStringLiteral("rec-table-%1").arg(QString::fromLatin1(point.name).length());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    FilePreferencesStore preferences(path);
    ScopedPreferences scoped(preferences);
    const QStringList copiesBefore = killedLocalCopies();

    bool restarted = false;
    QMap<int, QByteArray> chunks; // the backend keeps one chunk per index
    QList<QByteArray> fullAudio;
    int failedPuts = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "PUT") {
            if (!restarted) {
                ++failedPuts;
                return HttpReply::json(500, errorBody(1000, "internal"));
            }
            fullAudio.append(request.body);
            return HttpReply::empty(200);
        }
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        const bool chunk = request.method == "POST" && request.path == QStringLiteral("/upload/chunk");
        HttpReply reply = createdRecordingReply(server, recordingId);
        // Held past the kill: the child never hears this answer.
        if (!restarted && ((chunk && !point.answersChunks) || (!chunk && !point.answersCreation)))
            return reply.withDelay(600000);
        if (chunk) {
            const QJsonObject json = QJsonDocument::fromJson(
                                             multipartPartsOf(request).value(QStringLiteral("MurvaneJsonBody")))
                                             .object();
            chunks.insert(json.value(QStringLiteral("index")).toInt(-1), request.body);
        }
        return reply;
    });

    const auto marker = []() -> std::optional<Recordings::InterruptedSessionMarker> {
        const QList<Recordings::InterruptedSessionMarker> markers = Recordings::loadInterruptedSessionMarkers();
        return markers.size() == 1 ? std::optional(markers.first()) : std::nullopt;
    };
    const auto chunkRecords = [](const QString &full) {
        return QFileInfo(full).dir().entryList({QStringLiteral("chunk_*.json")}, QDir::Files).size();
    };
    ASSERT_TRUE(recordUntilKilled(path, point.stops, [&] {
        const std::optional<Recordings::InterruptedSessionMarker> m = marker();
        if (!m)
            return false;
        const QString name = QString::fromLatin1(point.name);
        if (name == QLatin1String("before the backend's answer"))
            return m->recordingId.isEmpty() && killedFileHasAudio(m->fullAudioPath);
        if (name == QLatin1String("before the first fragment"))
            return !m->recordingId.isEmpty() && chunkRecords(m->fullAudioPath) > 0
                    && !killedFileHasAudio(m->fullAudioPath);
        if (name == QLatin1String("mid-chunk"))
            return !m->recordingId.isEmpty() && chunkRecords(m->fullAudioPath) > 1
                    && killedFileHasAudio(m->fullAudioPath);
        return failedPuts > 0 && !PendingMediaUploadStore(preferences).records().isEmpty();
    })) << "the child never got that far";

    const std::optional<Recordings::InterruptedSessionMarker> left = marker();
    ASSERT_TRUE(left.has_value()) << "a killed recording keeps its marker";
    const bool hasId = !left->recordingId.isEmpty();
    EXPECT_EQ(hasId, point.answersCreation);
    const KilledInventory onDisk = killedInventory(left->fullAudioPath);
    // The next chunk's file is made a moment after the previous one is cut: a kill in between (a
    // loaded machine, the sanitizers) finds none being recorded, and then nothing is lost to name.
    if (!point.stops && !onDisk.unfinishedFrom)
        std::fprintf(stderr, "no chunk was being recorded at the kill: no lost seconds to name\n");
    // A create on its way at the kill: the moment it went out was stored before it went.
    std::optional<QDateTime> lostCreate;
    if (!point.answersCreation) {
        const QJsonObject unanswered
                = QJsonDocument::fromJson(preferences.value(RecordingCreates::unansweredKey).toByteArray()).object();
        ASSERT_EQ(unanswered.size(), 1) << "the create's moment is stored before it goes";
        EXPECT_EQ(unanswered.begin().key(), *left->sessionId);
        lostCreate = QDateTime::fromMSecsSinceEpoch(qint64(unanswered.begin().value().toDouble()), Qt::UTC);
    }
    const QMap<int, QByteArray> sentBefore = chunks;
    const int toastsBefore = int(toasts->toasts.size());

    // The program started again, with a backend that answers.
    restarted = true;
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create({.model = model.get()});
    bool recoveryRan = false;
    QObject::connect(model.get(), &Recordings::Model::interruptedSessionsRecovered, [&] { recoveryRan = true; });
    model->retryPendingMediaUploadIfNeeded();
    model->recoverInterruptedSessionsIfNeeded();
    // Without an id the next start creates the recording first: everything on disk goes up either way.
    const bool sendsFull = onDisk.fullSeconds > 0;
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                for (int index : onDisk.unsentChunks) {
                    if (!chunks.contains(index))
                        return false;
                }
                return recoveryRan && (!sendsFull || !fullAudio.isEmpty()) && !model->isRetryingPendingMediaUpload();
            },
            60000))
            << "on disk: " << onDisk.unsentChunks.size() << " chunks, " << onDisk.fullSeconds << " s";
    recordingsDrainEvents();

    // The backend holds every chunk it held before and every one that lay on disk.
    for (auto it = sentBefore.cbegin(); it != sentBefore.cend(); ++it)
        EXPECT_TRUE(chunks.contains(it.key())) << it.key();
    for (int index : onDisk.unsentChunks)
        EXPECT_TRUE(chunks.contains(index)) << index;
    if (sendsFull) {
        ASSERT_EQ(fullAudio.size(), 1);
        EXPECT_GE(decodedSecondsOf(fullAudio.first()), onDisk.fullSeconds - 0.05)
                << "the full audio's whole fragments went up";
    }
    EXPECT_TRUE(PendingMediaUploadStore(preferences).records().isEmpty());
    EXPECT_TRUE(PendingRecordingCreateStore(preferences).records().isEmpty());
    QStringList added = killedLocalCopies();
    for (const QString &name : copiesBefore)
        added.removeAll(name);
    const QString localFolder = recordingsLocalFolder();
    if (onDisk.fullSeconds > 0) {
        ASSERT_EQ(added.size(), 1) << added.join(QStringLiteral(", ")).toStdString();
        const DecodedAudio copy = decodeAudioFile(QDir(localFolder).filePath(added.first()));
        ASSERT_TRUE(copy.ok()) << copy.error.toStdString();
        EXPECT_GE(copy.seconds(), onDisk.fullSeconds - 0.05);
    }

    // The full audio sent is told once the sending has gone quiet.
    if (sendsFull || point.stops) {
        ASSERT_TRUE(recordingsWaitUntil(
                [&] {
                    return std::any_of(toasts->toasts.cbegin() + toastsBefore, toasts->toasts.cend(),
                                       [](const auto &toast) {
                                           return toast.title == QStringLiteral("A recording's audio was sent");
                                       });
                },
                60000));
    }
    // Every toast of the start: what was rescued and where, then the full audio sent.
    QStringList seen;
    for (int i = toastsBefore; i < toasts->toasts.size(); ++i)
        seen.append(toasts->toasts[i].title + QStringLiteral(" | ") + toasts->toasts[i].message.value_or(QString()));
    // Where the lost audio begins, within a second: the program measures the full file after its
    // cut, this test before.
    std::optional<int> lostFrom;
    if (onDisk.unfinishedFrom)
        lostFrom = int(std::floor(std::max(*onDisk.unfinishedFrom, onDisk.fullSeconds)));
    static const QRegularExpression position(QStringLiteral("from (\\d+):(\\d\\d) on"));
    for (QString &text : seen) {
        const QRegularExpressionMatch match = position.match(text);
        if (match.hasMatch() && lostFrom
            && std::abs(match.captured(1).toInt() * 60 + match.captured(2).toInt() - *lostFrom) <= 1)
            text.replace(
                    match.capturedStart(), match.capturedLength(),
                    QStringLiteral("from %1:%2 on").arg(*lostFrom / 60).arg(*lostFrom % 60, 2, 10, QLatin1Char('0')));
    }
    QStringList expected;
    const bool rescuedSomething = !point.stops && (onDisk.fullSeconds > 0 || !onDisk.unsentChunks.isEmpty());
    if (rescuedSomething) {
        QStringList body;
        if (onDisk.fullSeconds > 0)
            body.append(QStringLiteral("Saved in %1.").arg(localFolder));
        body.append(QStringLiteral("It is being sent to Murvane."));
        // What no file held: from the start of the chunk being recorded, or the full file's end
        // when it reaches further.
        if (lostFrom)
            body.append(QStringLiteral("Its audio from %1:%2 on was not yet written when Murvane ended and is lost.")
                                .arg(*lostFrom / 60)
                                .arg(*lostFrom % 60, 2, 10, QLatin1Char('0')));
        expected.append(QStringLiteral("Recovered the audio of an interrupted recording | ")
                        + body.join(QLatin1Char(' ')));
    }
    // Nothing left to rescue: the lost seconds are told on their own.
    if (!rescuedSomething && !point.stops && lostFrom)
        expected.append(QStringLiteral("Part of an interrupted recording is lost | Its audio from %1:%2 on was not yet "
                                       "written when Murvane ended and is lost.")
                                .arg(*lostFrom / 60)
                                .arg(*lostFrom % 60, 2, 10, QLatin1Char('0')));
    // The backend made a recording for the create whose answer the kill lost, and cannot say which:
    // the user hears of the empty one, by its moment.
    if (lostCreate)
        expected.append(QStringLiteral("An empty recording may be in your list | Murvane was ended on %1 before its "
                                       "server answered that it had made this recording, so it was made again. An "
                                       "empty recording from that moment may be in your list: your audio is in the "
                                       "new one, and the empty one can be deleted.")
                                .arg(QLocale().toString(lostCreate->toLocalTime(), QLocale::ShortFormat)));
    if (sendsFull || point.stops)
        expected.append(QStringLiteral("A recording's audio was sent | Murvane now processes it."));
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty()) << "the marker is consumed";
    EXPECT_FALSE(preferences.value(RecordingCreates::unansweredKey).isValid()) << "every create was answered";

    // A second start finds nothing left to send or say.
    const int sentChunks = int(chunks.size());
    const int toastsAfter = int(toasts->toasts.size());
    model->retryPendingMediaUploadIfNeeded();
    model->recoverInterruptedSessionsIfNeeded();
    recordingsDrainEvents();
    EXPECT_EQ(chunks.size(), sentChunks);
    EXPECT_EQ(fullAudio.size(), sendsFull || point.stops ? 1 : 0);
    EXPECT_EQ(toasts->toasts.size(), toastsAfter);
}

INSTANTIATE_TEST_SUITE_P(Points, RecordingKilledTable,
                         ::testing::Values(KillPoint{"before the backend's answer", false, false, false},
                                           KillPoint{"before the first fragment", true, false, false},
                                           KillPoint{"mid-chunk", true, false, false},
                                           KillPoint{"after the stop", true, true, true}),
                         [](const ::testing::TestParamInfo<KillPoint> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString();
                         });
