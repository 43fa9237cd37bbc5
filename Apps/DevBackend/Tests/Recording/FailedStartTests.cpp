// A start that cannot record, against the development backend: the recordings folder read-only,
// FFmpeg missing (a broken libavcodec first on the library path, in a child of this program), or
// the sound server's library missing or broken (libpulse, the same way). The start made a
// recording on the backend; it is deleted again, so that no empty meeting stands in the person's
// list. A start that finds no sound server to record from creates nothing at all.
#include "DevBackend.h"
#include "Recordings/RecordingsTestSupport.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include "MurvaneUI/Controls/Alert.h"

#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <MurvaneTestSupport/BrokenLibrary.h>
#include <MurvaneTestSupport/HangGuard.h>

#include <QSqlDatabase>
#include <QWidget>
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
    // done with it; the backend then holds as many recordings as before, after `expectedCreates`
    // creates. `failDeletes` deletions are answered with a server error first. The person is told
    // why in a toast, or in an alert over the main window (`alerts`).
    void startAndExpectNoRecordingLeft(int failDeletes = 0, int expectedCreates = 1,
                                       QList<std::shared_ptr<Alert>> *alerts = nullptr)
    {
        ApplicationManager manager;
        ApplicationManager::setShared(&manager);
        const std::shared_ptr<void> unshare(nullptr, [](void *) { ApplicationManager::setShared(nullptr); });
        // The window the alert is asked over.
        QWidget window;
        manager.setMainWindow(&window);
        QList<std::shared_ptr<Alert>> shown;
        manager.alertPresenter = [&shown](const std::shared_ptr<Alert> &alert, QWidget *) { shown.append(alert); };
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
                    return creates() >= expectedCreates && !session->isStartingRecording()
                            && session->state() == RecordingState::idle && !session->hasPendingOperations()
                            && backend.store().documents(QStringLiteral("recording")).size() == before
                            && (!toasts->toasts.isEmpty() || !shown.isEmpty());
                },
                60000))
                << creates() << " creates, " << backend.store().documents(QStringLiteral("recording")).size() - before
                << " recordings left";
        EXPECT_EQ(creates(), expectedCreates);
        // The person heard why nothing was recorded.
        if (alerts)
            *alerts = shown;
        else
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

// The sound server's library cannot be used: the start creates no recording, and the person is
// told the sound server's reason, naming its library, not that a microphone is missing.
TEST_F(DevBackendFailedStart, child_NoRecordingIsCreatedWithoutTheSoundServersLibrary)
{
    if (brokenLibrary().isEmpty())
        GTEST_SKIP() << "run by DevBackendFailedStartWithoutTheSoundServer.aStartCreatesNothingOnTheBackend";
    QList<std::shared_ptr<Alert>> alerts;
    startAndExpectNoRecordingLeft(0, 0, &alerts);
    ASSERT_EQ(alerts.size(), 1) << toasts->toasts.size() << " toasts instead";
    EXPECT_EQ(alerts.first()->title, QStringLiteral("Murvane cannot use the sound server"));
    ASSERT_TRUE(alerts.first()->message.has_value());
    EXPECT_TRUE(alerts.first()->message->contains(brokenLibrary())) << alerts.first()->message->toStdString();
}

TEST(DevBackendFailedStartWithoutTheSoundServer, aStartCreatesNothingOnTheBackend)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    for (const BrokenLibrary kind : allBrokenLibraries) {
        const BrokenLibraryRun run = runWithBrokenLibrary(
                QStringLiteral("libpulse.so.0"), kind,
                QStringLiteral("DevBackendFailedStart.child_NoRecordingIsCreatedWithoutTheSoundServersLibrary"));
        EXPECT_TRUE(run.ended && !run.crashed) << brokenLibraryName(kind) << ": the child did not end by itself\n"
                                               << run.output.toStdString();
        EXPECT_TRUE(run.passed) << brokenLibraryName(kind) << "\n" << run.output.toStdString();
    }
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
