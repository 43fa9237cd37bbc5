// A recording killed with SIGKILL and the program started again: a child process (this test program)
// records from the application's controller on the private sound server until it is killed; the
// next start rescues the audio. Both processes keep their preferences in the same preferences
// file, as two runs of the program do.
#include "../Recordings/RecordingsTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/RecordingControl/RecordingController.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/UploadRecords.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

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
    const QDir local(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("Murvane Recordings")));
    return local.entryList(QDir::Files);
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
            Authorized::MurvaneRecording recording
                    = makeServerRecording(QStringLiteral("rec-killed"), QDateTime::currentDateTimeUtc(), 1);
            recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk")).toString();
            recording.uploadFullAudioLink = server.url(QStringLiteral("/upload/full")).toString();
            return HttpReply::json(200, recordingsEnvelope(recording.encode()));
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
    auto controller = Recordings::RecordingController::create(
            {.model = model.get(),
             .user =
                     [] {
                         Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
                         user.settings.audioRecordingRetention = Authorized::AudioRetention::sevenDays;
                         return std::optional(user);
                     },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig =
                     [](RecordingSessionConfig &config) {
                         config.chunkDuration = 4;
                         config.micVoiceProcessing = false;
                         config.loopbackEnabled = false;
                     }});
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
