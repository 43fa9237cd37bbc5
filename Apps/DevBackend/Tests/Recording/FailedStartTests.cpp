// A start that cannot record, against the development backend: the recordings folder read-only,
// or FFmpeg missing (a broken libavcodec first on the library path, in a child of this program).
// The start made a recording on the backend; it is deleted again, so that no empty meeting stands
// in the person's list.
#include "DevBackend.h"
#include "Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <MurvaneTestSupport/BrokenLibrary.h>
#include <MurvaneTestSupport/HangGuard.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <unistd.h>

extern "C" {
#include <libavcodec/version_major.h>
}

using namespace murvane;
using namespace murvane::test;

namespace {

class DevBackendFailedStart : public RecordingsBackendTest
{
protected:
    // Starts one recording through the application's controller and waits until the session is
    // done with it; the backend then holds as many recordings as before. `failDeletes` deletions
    // are answered with a server error first.
    void startAndExpectNoRecordingLeft(int failDeletes = 0)
    {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("backend.sqlite"));
        dev::DevBackend backend;
        QString error;
        ASSERT_TRUE(backend.open(database, &error) && backend.listen(&error)) << error.toStdString();
        if (failDeletes > 0)
            backend.addFailure(*dev::Knob::parse(QStringLiteral("DELETE:recording/=%1").arg(failDeletes)));
        store.setValue(ApiSettings::prodBaseURLKey, backend.apiBaseURL().toString());
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        Authorized::Client devClient(UserCredentials{{backend.accessToken(), expiry},
                                                     {backend.refreshToken(), expiry},
                                                     Authorized::MurvaneUser::mockUser()},
                                     nullptr);
        Recordings::Model model(Recordings::Model::Options{.api = &devClient, .toasts = toasts});
        SleepPreventer::shared().end();
        const Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
        auto controller = Recordings::RecordingController::create(
                {.model = &model,
                 .user = [user] { return std::optional(user); },
                 .makeTranscriberManager
                 = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
                 .adjustConfig =
                         [](RecordingSessionConfig &config) {
                             speakingMicrophoneConfig(config);
                             config.recordingCreationRetryDelay = 0.2;
                         },
                 .recordChime = RecordChimePlayer::create(std::nullopt)});
        const qsizetype before = backend.store().documents(QStringLiteral("recording")).size();
        // The creates the backend answered, read beside the backend's own connection.
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("failed-start"));
        reader.setDatabaseName(database);
        ASSERT_TRUE(reader.open());
        const auto creates = [&] {
            QSqlQuery query(reader);
            query.exec(QStringLiteral("SELECT count(*) FROM uploads WHERE method = 'POST' AND path = 'recording/new'"));
            return query.next() ? query.value(0).toInt() : -1;
        };

        controller->startRecording(Authorized::RecordingType::general, {.placement = QStringLiteral("main")},
                                   std::nullopt, false);
        ASSERT_EQ(model.recordingSessions().size(), 1);
        const std::shared_ptr<RecordingSession> session = model.recordingSessions().first();
        ASSERT_TRUE(recordingsWaitUntil(
                [&] {
                    return creates() >= 1 && !session->isStartingRecording() && session->state() == RecordingState::idle
                            && !session->hasPendingOperations()
                            && backend.store().documents(QStringLiteral("recording")).size() == before;
                },
                60000))
                << creates() << " creates, " << backend.store().documents(QStringLiteral("recording")).size() - before
                << " recordings left";
        EXPECT_EQ(creates(), 1);
        // The person heard why nothing was recorded.
        EXPECT_FALSE(toasts->toasts.isEmpty());
        controller.reset();
        reader.close();
        reader = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("failed-start"));
    }
};

TEST_F(DevBackendFailedStart, aReadOnlyRecordingsFolderLeavesNoRecordingOnTheBackend)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a read-only filesystem needs root (CI runs the suite as root)";
    const QString folder = RecordingDirectories::createRecordingsDirectory();
    QDir().mkpath(folder);
    ASSERT_EQ(test::runProgram(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", folder}), 0);
    // Unmounted however the test ends.
    const std::shared_ptr<void> unmount(nullptr, [folder](void *) {
        test::runProgram(QStringLiteral("umount"), {"-l", folder});
    });
    startAndExpectNoRecordingLeft();
}

// The backend fails the deletion of the empty recording (a 500, then another): it is sent again
// until the backend takes it.
TEST_F(DevBackendFailedStart, aDeletionTheBackendFailsIsSentAgainUntilNoRecordingIsLeft)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a read-only filesystem needs root (CI runs the suite as root)";
    const QString folder = RecordingDirectories::createRecordingsDirectory();
    QDir().mkpath(folder);
    ASSERT_EQ(test::runProgram(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", folder}), 0);
    const std::shared_ptr<void> unmount(nullptr, [folder](void *) {
        test::runProgram(QStringLiteral("umount"), {"-l", folder});
    });
    startAndExpectNoRecordingLeft(2);
}

TEST_F(DevBackendFailedStart, child_NoRecordingIsLeftWithoutFFmpeg)
{
    if (brokenLibrary().isEmpty())
        GTEST_SKIP() << "run by DevBackendFailedStart.aStartWithoutFFmpegLeavesNoRecordingOnTheBackend";
    startAndExpectNoRecordingLeft();
}

TEST(DevBackendFailedStartWithoutFFmpeg, aStartWithoutFFmpegLeavesNoRecordingOnTheBackend)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const QString soname = QStringLiteral("libavcodec.so.%1").arg(LIBAVCODEC_VERSION_MAJOR);
    for (const BrokenLibrary kind : allBrokenLibraries) {
        const BrokenLibraryRun run = runWithBrokenLibrary(
                soname, kind, QStringLiteral("DevBackendFailedStart.child_NoRecordingIsLeftWithoutFFmpeg"));
        EXPECT_TRUE(run.ended && !run.crashed) << brokenLibraryName(kind) << ": the child did not end by itself\n"
                                               << run.output.toStdString();
        EXPECT_TRUE(run.passed) << brokenLibraryName(kind) << "\n" << run.output.toStdString();
    }
}

} // namespace
