// The signed-in graph follows processing recordings with the application's own services: a
// recording whose notes arrive is announced through the desktop notifications, titled by its notes,
// and the invitation to record automatically waits until Murvane's window is the active one.
#include "AppTestSupport.h"

#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Main/AutorecordInvitation.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvanePlatform/Fakes/FakeDesktopNotifications.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"

#include <QApplication>

namespace murvane::test {
namespace {

class SignedInFollowUpTest : public AppFixture
{
protected:
    bool runUntil(const std::function<bool()> &condition) { return recordingsRunUntil(scheduler, condition); }
};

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

} // namespace
} // namespace murvane::test
