// The signed-in graph follows processing recordings with the application's own services: a
// recording whose notes arrive is announced through the desktop notifications, titled by its notes,
// and the invitation to record automatically waits until Murvane's window is the active one.
#include "AppTestSupport.h"

#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Main/AutorecordInvitation.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Fakes/FakeDesktopNotifications.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"
#include <MurvaneTestSupport/RunTask.h>

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace murvane::test {
namespace {

class SignedInFollowUpTest : public AppFixture
{
protected:
    bool runUntil(const std::function<bool()> &condition) { return recordingsRunUntil(scheduler, condition); }
};

// Signing in loads the list's first page once, and its answer counts as the list view model's first
// load: Home's setup sees the user's recordings (before, only a press of the refresh button marked
// the list loaded, and "Record your first meeting" stayed open for a user with hundreds of them).
TEST_F(SignedInFollowUpTest, SigningInLoadsTheFirstPageOnceAndHomeSeesTheRecordings)
{
    backend.on("GET", QStringLiteral("/api/recording/preview"),
               HttpReply::json(200, recordingsEnvelope(QJsonArray{previewJson(QStringLiteral("r1"), clock.now().addDays(-1)),
                                                                  previewJson(QStringLiteral("r2"), clock.now().addDays(-2))})));
    signIn();
    AuthorizedViewModel *graph = model->authorizedViewModel();
    Recordings::ViewModel *list = graph->recordingsViewModel();
    ASSERT_TRUE(runUntil([&] { return list->isLoadedRecordings(); }));
    EXPECT_FALSE(list->loadingRecordingsError());
    QStringList ids;
    for (const Recordings::Preview *preview : list->previews()->recordings())
        ids << preview->id();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
    // A cached list arriving now is older: it changes nothing shown.
    {
        QList<Authorized::RecordingPreview> stale;
        for (const QJsonObject &entry : {previewJson(QStringLiteral("stale"), clock.now().addDays(-3)),
                                         previewJson(QStringLiteral("r1"), clock.now().addDays(-1))})
            stale.append(json::decode<Authorized::RecordingPreview>(QJsonDocument(entry).toJson()));
        runTask(graph->dataStore().saveRecordingPreviews(stale));
        graph->recordingModel()->restoreCachedPreviews();
        // The store answers in order: once this read is back, the restore's read was answered too.
        const QList<Authorized::RecordingPreview> cached = runTask(graph->dataStore().loadRecordingPreviews());
        ASSERT_TRUE(std::any_of(cached.cbegin(), cached.cend(), [](const Authorized::RecordingPreview &p) {
            return p.id == u"stale";
        })) << "the cache holds the older list";
        QCoreApplication::processEvents();
        QStringList after;
        for (const Recordings::Preview *preview : list->previews()->recordings())
            after << preview->id();
        EXPECT_EQ(after, ids) << "a cached list arriving after the backend's is dropped";
    }
    ASSERT_TRUE(runUntil([&] { return graph->homeSetupModel()->completed().contains(HomeSetupStep::firstRecording); }));
    const QList<HttpRequest> requests = backend.requests();
    EXPECT_EQ(std::count_if(requests.cbegin(), requests.cend(),
                            [](const HttpRequest &r) { return r.path == QStringLiteral("/api/recording/preview"); }),
              1);
}

TEST_F(SignedInFollowUpTest, ARecordingWhoseNotesArriveIsAnnouncedByTheDesktopTitledByItsNotes)
{
    FakeDesktopNotifications desktop;
    ScopedDesktopNotifications scopedDesktop(desktop);
    Notifications::Service service;
    Notifications::Service::setShared(&service);

    Authorized::MurvaneRecording recording = recordingWithNoteBlock(QStringLiteral("r1"), clock.now().addSecs(-600));
    recording.title = QStringLiteral("Budget review");
    backend.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingsEnvelope(recording.encode())));
    signIn();
    Recordings::Model *recordings = model->authorizedViewModel()->recordingModel();
    // The application waits for this recording (its uploads finished), and its notes come in.
    recordings->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
    recordings->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false);
    ASSERT_TRUE(runUntil([&] { return !desktop.requests().isEmpty(); }));
    const DesktopNotificationRequest shown = desktop.requests().first();
    EXPECT_EQ(shown.identifier, QStringLiteral("recording_finished_r1"));
    EXPECT_EQ(shown.title, QStringLiteral("Budget review"));
    EXPECT_FALSE(recordings->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
    Notifications::Service::setShared(nullptr);
}

// A finished import opens its recording in the window through the router, and the person looks at
// it there while its notes come in: no desktop notice then (on a screen that the window fills, the
// notice came over the toolbar's Import and took the next click on it). With the window away, the
// notice comes.
TEST_F(SignedInFollowUpTest, ARecordingOpenInTheVisibleWindowIsNotAnnouncedWhenItsNotesArrive)
{
    FakeDesktopNotifications desktop;
    ScopedDesktopNotifications scopedDesktop(desktop);
    Notifications::Service service;
    Notifications::Service::setShared(&service);
    const auto unshare = qScopeGuard([] {
        Notifications::Service::setShared(nullptr);
        ApplicationManager::shared().setIsMainWindowVisible(true);
    });
    Authorized::MurvaneRecording recording = recordingWithNoteBlock(QStringLiteral("r1"), clock.now().addSecs(-600));
    recording.title = QStringLiteral("Team sync");
    backend.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingsEnvelope(recording.encode())));
    signIn();
    Recordings::Model *recordings = model->authorizedViewModel()->recordingModel();
    // As the import's end opens it: the notes, with the recording selected.
    model->router().setSelectedSidebarSection(SidebarSection::notes);
    model->router().selectRecording(QStringLiteral("r1"), false);
    ASSERT_EQ(recordings->selectedRecordingId(), std::nullopt) << "the case this checks: opened through the router only";

    struct Case
    {
        const char *name;
        bool windowVisible;
        bool announced;
    };
    for (const Case &c : {Case{"window on screen", true, false}, Case{"window away", false, true}}) {
        SCOPED_TRACE(c.name);
        const qsizetype before = desktop.requests().size();
        ApplicationManager::shared().setIsMainWindowVisible(c.windowVisible);
        recordings->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
        recordings->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false);
        ASSERT_TRUE(runUntil([&] { return !recordings->recentlyUploadedRecordings().contains(QStringLiteral("r1")); }));
        // Past the notice's own delay.
        for (int i = 0; i < 30; ++i) {
            scheduler.advance(0.1);
            QCoreApplication::processEvents();
        }
        QStringList shown;
        for (const DesktopNotificationRequest &request : desktop.requests().mid(before))
            shown << request.identifier;
        EXPECT_EQ(shown, c.announced ? QStringList{QStringLiteral("recording_finished_r1")} : QStringList{});
    }
}

TEST_F(SignedInFollowUpTest, TheInvitationWaitsUntilMurvanesWindowIsActive)
{
    QList<std::shared_ptr<Alert>> shown;
    manager->alertPresenter = [&](const std::shared_ptr<Alert> &alert, QWidget *) { shown.append(alert); };
    showMainWindow();
    QWidget other;
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));

    QList<bool> answers;
    presentAutorecordInvitation(window.get(), [&](bool accepted) { answers.append(accepted); });
    test::spinFor(100);
    EXPECT_TRUE(shown.isEmpty()) << "never raised over the window the user works in";

    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->title, QStringLiteral("Switch on automatic recording?"));
    shown.first()->primaryAction->handler();
    shown.first()->dismissAction->handler();
    EXPECT_EQ(answers, QList<bool>{true}) << "one answer";

    // Coming back again shows nothing more.
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    EXPECT_EQ(shown.size(), 1);
}

// The invitation comes by itself: while the user is clicking in the window it waits for a moment
// of stillness, so a click meant for the window (Start Recording) reaches the window, not the
// invitation raised under it.
TEST_F(SignedInFollowUpTest, TheInvitationWaitsUntilTheUserIsStill)
{
    QList<std::shared_ptr<Alert>> shown;
    manager->alertPresenter = [&](const std::shared_ptr<Alert> &alert, QWidget *) { shown.append(alert); };
    QWidget front;
    front.resize(300, 200);
    auto *start = new QPushButton(QStringLiteral("Start Recording"), &front);
    int starts = 0;
    QObject::connect(start, &QPushButton::clicked, [&] { ++starts; });
    front.show();
    front.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &front; }));

    QList<bool> answers;
    presentAutorecordInvitation(&front, [&](bool accepted) { answers.append(accepted); });
    for (int click = 0; click < 6; ++click) {
        QTest::mouseClick(start, Qt::LeftButton);
        test::spinFor(300);
        EXPECT_TRUE(shown.isEmpty()) << "raised while the user clicks, after " << click + 1 << " clicks";
    }
    EXPECT_EQ(starts, 6) << "every click reached its button";
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); })) << "shown once the user is still";
    EXPECT_EQ(shown.size(), 1);
    shown.first()->dismissAction->handler();
    EXPECT_EQ(answers, QList<bool>{false});
}

// Signing in builds the copilot and its island with the microphone menu, and Home's setup: the
// signed-in window shows without the sound server being asked (the start holds its own checks
// until the first frame, as here); the menu asks once it is opened.
TEST_F(SignedInFollowUpTest, SigningInAsksTheSoundServerNothing)
{
    if (!hasTestSoundServer())
        GTEST_SKIP() << "no private sound server (run through scripts/run-tests)";
    // The sealed environment's server, through a connection of the test's own that nothing made yet.
    PulseAudioSystem server;
    AudioSystem::setShared(&server);
    PermissionState::holdMicrophoneCheck();
    LaunchHold::hold();
    const auto restore = qScopeGuard([] {
        AudioSystem::setShared(nullptr);
        PermissionState::releaseMicrophoneCheck();
        LaunchHold::release();
    });
    // The suite's entries share one sound server: a sink another entry makes is a device change that
    // a microphone list built by an earlier test hears and reads again, through the shared server.
    // That read is the change's, not the sign-in's.
    bool devicesChanged = false;
    QObject context;
    const auto changes = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(audioInputChangedNotification), nullptr, &context,
            [&](const Notification &) { devicesChanged = true; });
    signIn();
    AuthorizedViewModel *graph = model->authorizedViewModel();
    ASSERT_TRUE(graph->copilot());
    // What the sign-in queued, on the main thread and on the sound server's queue, has run.
    QCoreApplication::processEvents();
    AudioInput::halQueue().waitForDone();
    QCoreApplication::processEvents();
    if (!devicesChanged) {
        EXPECT_FALSE(server.isConnected()) << "the sound server was asked at sign-in";
    }
    EXPECT_TRUE(graph->copilot()->notchHost().model().microphones().isEmpty())
            << "the island lists microphones before its menu opened";
    // It answers whoever asks.
    EXPECT_TRUE(server.connect().has_value());
}

// Signing in makes the record chime, whose sound loads on the chime's own queue (mapping the media
// libraries): at the program's start that waits until the first frame is on the screen.
TEST_F(SignedInFollowUpTest, TheRecordChimeLoadsOnceTheStartsFirstFrameIsShown)
{
    LaunchHold::hold();
    const auto release = qScopeGuard([] { LaunchHold::release(); });
    signIn();
    const std::shared_ptr<RecordChimePlayer> chime = model->authorizedViewModel()->recordingController()->recordChime();
    ASSERT_TRUE(chime && chime->url());
    drainChimeQueue();
    EXPECT_FALSE(chime->isLoaded()) << "loaded before the first frame";
    LaunchHold::release();
    drainChimeQueue();
    EXPECT_TRUE(chime->isLoaded());
}

} // namespace
} // namespace murvane::test
