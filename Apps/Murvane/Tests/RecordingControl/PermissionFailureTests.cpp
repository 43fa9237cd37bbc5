// A start without a usable microphone: the banner, the window shake, the log line and the alert
// over the main window (rendered light and dark), and the start again once access is there.
#include "../Main/AppTestSupport.h"

#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/UIKit/Buttons.h"

#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/ThemeManager.h"
#include "Support/WindowTestFixture.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

using namespace murvane;
using namespace murvane::test;

namespace {

class PermissionFailureTest : public AppFixture
{
protected:
    PermissionFailureTest()
    {
        manager->alertPresenter = [this](const std::shared_ptr<Alert> &alert, QWidget *) { shown.append(alert); };
        shakes = NotificationCenter::defaultCenter().addObserver(shakeWindowNotification, nullptr, nullptr,
                                                                 [this](const Notification &) { ++shakeCount; });
        workspace.setExecutables({QStringLiteral("gnome-control-center")});
        previous = {model->microphonePermission().granted(), model->microphonePermission().showBanner()};
    }
    ~PermissionFailureTest() override { model->microphonePermission().set(previous.first, previous.second); }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            scheduler.runPending();
            QCoreApplication::processEvents();
        }
    }

    // Turns the event loop until the condition holds; the cap only stops a broken test.
    bool waitUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 20000)
                return false;
            settle();
            QThread::msleep(5);
        }
        return true;
    }

    Recordings::Model recordings{{}};
    std::shared_ptr<Recordings::RecordingController> controller
            = Recordings::RecordingController::create({.model = &recordings});
    QList<std::shared_ptr<Alert>> shown;
    int shakeCount = 0;
    NotificationCenter::Observation shakes;
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace{workspace};
    std::pair<bool, bool> previous;
    LogCapture logs;
};

} // namespace

// A start from the recording link hides the main window before it asks for the microphone; a
// refused start brings the window back with the alert over it, instead of asking over a window
// nobody sees (the person saw the window vanish and heard a beep).
TEST_F(PermissionFailureTest, ARefusedStartFromTheRecordingLinkAsksOverTheMainWindowShownAgain)
{
    showMainWindow();
    window->hide();
    controller->handlePermissionFailure({MicrophoneService::AuthorizationStatus::denied});
    settle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PermissionFailureTest, AFailureShowsTheBannerShakesLogsAndAsksOverTheMainWindowOnly)
{
    for (const bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow ? "main window" : "no main window");
        shown.clear();
        shakeCount = 0;
        model->microphonePermission().set(true, false);
        if (withWindow)
            showMainWindow();
        controller->handlePermissionFailure({MicrophoneService::AuthorizationStatus::denied});
        // The banner and the shake come at once, the alert only after the current event.
        EXPECT_FALSE(model->microphonePermission().granted());
        EXPECT_TRUE(model->microphonePermission().showBanner());
        EXPECT_EQ(shakeCount, 1);
        EXPECT_TRUE(shown.isEmpty());
        settle();
        ASSERT_EQ(shown.size(), withWindow ? 1 : 0);
    }
    EXPECT_TRUE(logs.texts().filter(QStringLiteral("Permission hasn't been granted No usable microphone")).size() == 2)
            << logs.texts().join(u'\n').toStdString();

    const std::shared_ptr<Alert> &alert = shown.constFirst();
    EXPECT_EQ(alert->title, QStringLiteral("Microphone access is needed"));
    EXPECT_TRUE(alert->icon.has_value());
    EXPECT_FALSE(alert->showsCloseButton);
    ASSERT_TRUE(alert->primaryAction && alert->dismissAction);
    EXPECT_EQ(alert->primaryAction->title, QStringLiteral("Open Settings"));
    ASSERT_TRUE(alert->primaryAction->shortcuts.has_value());
    EXPECT_TRUE(alert->primaryAction->shortcuts->contains(KeyCombination::returnKey()));
    EXPECT_EQ(alert->dismissAction->title, QStringLiteral("Cancel"));

    alert->dismissAction->handler();
    settle();
    EXPECT_TRUE(workspace.started().isEmpty());
    alert->primaryAction->handler();
    ASSERT_TRUE(waitUntil([&] { return !workspace.started().isEmpty(); }));
    EXPECT_EQ(workspace.started().constFirst(),
              (QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("microphone")}));
}

TEST_F(PermissionFailureTest, TheAnswerToTheMicrophoneRequestStartsAgainOrFails)
{
    showMainWindow();
    // Access given: the permission is marked and the start runs again (here it meets a recording
    // already under way, so it starts nothing new).
    model->microphonePermission().set(false, true);
    recordings.setState(RecordingState::recording);
    controller->startRecordingAfterMicrophoneRequest(MicrophoneService::AuthorizationStatus::authorized,
                                                     Authorized::RecordingType::general, {});
    EXPECT_TRUE(model->microphonePermission().granted());
    EXPECT_FALSE(model->microphonePermission().showBanner());
    EXPECT_TRUE(recordings.recordingSessions().isEmpty());
    settle();
    EXPECT_TRUE(shown.isEmpty());

    controller->startRecordingAfterMicrophoneRequest(
            tl::make_unexpected(MicrophoneService::PermissionError{MicrophoneService::AuthorizationStatus::denied}),
            Authorized::RecordingType::general, {});
    EXPECT_FALSE(model->microphonePermission().granted());
    EXPECT_TRUE(model->microphonePermission().showBanner());
    settle();
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(PermissionFailureTest, RenderedAlert)
{
    FakeAppearanceService appearance;
    ScopedAppearance scopedAppearance(appearance);
    showMainWindow();
    QColor backgrounds[2];
    for (const bool dark : {false, true}) {
        resetWindowThemeWorld();
        appearance.setDark(dark);
        ThemeManager::applyStoredAppearance();
        controller->handlePermissionFailure({MicrophoneService::AuthorizationStatus::denied});
        settle();
        ASSERT_EQ(shown.size(), dark ? 2 : 1);
        AlertViewController card(shown.last());
        card.adjustSize();
        card.show();
        QCoreApplication::processEvents();
        const QImage image
                = renderWidget(card, QStringLiteral("microphone-permission-alert-") + (dark ? "dark" : "light"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(card.titleLabel()->stringValue(), u"Microphone access is needed");
        backgrounds[dark] = image.pixelColor(image.width() / 2, image.height() - 4);
    }
    EXPECT_LT(backgrounds[1].lightness(), backgrounds[0].lightness()) << "the dark card is darker";
    resetWindowThemeWorld();
}

// The sound server could not be asked (its client library missing or broken): the alert says so
// with the library's reason, and sends the person to no microphone settings.
TEST_F(PermissionFailureTest, ASoundServerThatCannotBeAskedIsToldWithItsReasonNotAsAMicrophone)
{
    showMainWindow();
    const QString reason = QStringLiteral("PulseAudio's library libpulse.so.0 cannot be opened: libpulse.so.0: "
                                          "cannot open shared object file: No such file or directory");
    controller->handlePermissionFailure({MicrophoneService::AuthorizationStatus::denied, reason});
    settle();
    ASSERT_EQ(shown.size(), 1);
    const std::shared_ptr<Alert> &alert = shown.constFirst();
    EXPECT_EQ(alert->title, QStringLiteral("Murvane cannot use the sound server"));
    ASSERT_TRUE(alert->message.has_value());
    EXPECT_TRUE(alert->message->contains(reason)) << alert->message->toStdString();
    EXPECT_FALSE(alert->message->contains(QStringLiteral("microphone is connected")));
    EXPECT_FALSE(alert->primaryAction) << "nothing in the settings mends it";
    ASSERT_TRUE(alert->dismissAction);
    EXPECT_EQ(alert->dismissAction->title, QStringLiteral("OK"));
    alert->dismissAction->handler();
    settle();
    EXPECT_TRUE(workspace.started().isEmpty()) << "no settings were opened";
    AlertViewController card(alert);
    card.adjustSize();
    card.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(renderWidget(card, QStringLiteral("sound-server-unavailable-alert")).isNull());
}

// A start without the system-audio capture records the microphone alone and says so: the first
// time it only looks at the capture again, from then on the settings alert tells the person;
// with the capture nothing is said.
TEST_F(PermissionFailureTest, AStartWithoutTheSystemAudioCaptureGoesOnWithTheMicrophoneAndSaysSo)
{
    showMainWindow();
    const QString missing = QStringLiteral("System Audio Tap permission missing; continuing with mic-only recording");
    const QString denied = QStringLiteral("System Audio Tap permission denied; showing settings alert");
    RecordingPreferences::systemAudioTapPermission().setValue(false);
    RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().setValue(false);
    const auto restore = qScopeGuard([] {
        RecordingPreferences::systemAudioTapPermission().setValue(false);
        RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().setValue(false);
    });

    controller->ensureSystemAudioPermission();
    settle();
    EXPECT_TRUE(RecordingPreferences::systemAudioPermissionFirstAttemptOccurred().value());
    EXPECT_EQ(logs.texts().count(missing), 1);
    EXPECT_EQ(logs.texts().count(denied), 0);
    EXPECT_TRUE(shown.isEmpty()) << "the first start shows no alert";
    // The capture is looked at again on the sound server's queue; the answer is stored.
    ASSERT_TRUE(AudioInput::halQueue().waitForDone(20000));
    settle();

    RecordingPreferences::systemAudioTapPermission().setValue(false);
    controller->ensureSystemAudioPermission();
    settle();
    EXPECT_EQ(logs.texts().count(missing), 2);
    EXPECT_EQ(logs.texts().count(denied), 1);
    ASSERT_EQ(shown.size(), 1);
    const std::shared_ptr<Alert> &alert = shown.constFirst();
    EXPECT_EQ(alert->title, localized(QStringLiteral("recording.permission.info.title")));
    ASSERT_TRUE(alert->link.has_value());
    ASSERT_TRUE(alert->primaryAction && alert->dismissAction);
    EXPECT_EQ(alert->primaryAction->title, QStringLiteral("Open Settings"));
    EXPECT_EQ(alert->dismissAction->title, QStringLiteral("Cancel"));

    RecordingPreferences::systemAudioTapPermission().setValue(true);
    controller->ensureSystemAudioPermission();
    settle();
    EXPECT_EQ(logs.texts().count(missing), 2) << "with the capture nothing is said";
    EXPECT_EQ(shown.size(), 1);
}
