// The automatic stop's desktop notifications against a notification server on the test's session
// bus: what is shown, what is withdrawn, and that the user's answer keeps the recording going.
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/RecordingControl/AutoStopController.h"
#include "Murvane/RecordingControl/AutoStopNotifier.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace murvane;
using Recordings::AutoStopController;
using Recordings::AutoStopNotifier;

namespace auto_stop_notifier_tests {

// A notification server that keeps what it is asked and can answer as a user would.
class Server : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry for each Notify call in order of arrival. A replacement adds an entry with the old
    // id instead of changing the earlier one.
    struct Shown
    {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    // Ids the client asked to close. The server sends no NotificationClosed in return; a test that
    // needs that signal emits it itself.
    QList<uint> closed;
    // With "body-markup" offered, a client has to escape plain text in the body, which the first
    // test relies on.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // Exported as a D-Bus method by its name and parameter types, so changing either breaks the
    // match with the client's call.
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        // A replacement keeps its id; otherwise the id is the next position, counted from 1
        // because 0 means "replaces nothing". With two entries stored, a new notification gets 3.
        const uint id = replacesId ? replacesId : uint(shown.size() + 1);
        shown.append({id, summary, body, actions});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }
    // Qt sends the three reference parameters as further return values after the returned name.
    QString GetServerInformation(QString &vendor, QString &version, QString &spec)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("auto-stop-test");
    }
};

// Speaks as the server. The signal is built by hand with the server's path and interface, since
// the class declares no signals of its own.
void emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"), name);
    signal.setArguments(arguments);
    QDBusConnection::sessionBus().send(signal);
}

// Puts the server on the session bus under the standard notification name and counts the "keep
// recording" answers in `keeps`.
class AutoStopNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected());
        // The name has one owner at a time. On a desktop with its own server the notifications
        // would go there, so the test is skipped rather than failed.
        if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")))
            GTEST_SKIP() << "a notification server already runs on this bus";
        // The object is registered before the name, so a client that sees the name appear already
        // finds something to call.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // Set only once both registrations have succeeded; after a skip or a failure TearDown
        // leaves the bus alone.
        registered = true;
        observation = NotificationCenter::defaultCenter().addObserver(
                AutoStopNotifier::keepRecordingNotification, nullptr, nullptr, [this](const Notification &) { ++keeps; });
    }
    void TearDown() override
    {
        if (!registered)
            return;
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        // The bus holds a plain pointer to `server`, so the object is taken off before the fixture
        // destroys it.
        QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    Server server;
    bool registered = false;
    int keeps = 0;
    NotificationCenter::Observation observation;
};

} // namespace auto_stop_notifier_tests

using auto_stop_notifier_tests::AutoStopNotifierTest;

TEST_F(AutoStopNotifierTest, TheOfferIsShownAnsweredOnceAndWithdrawn)
{
    AutoStopNotifier notifier;
    // A title from the calendar is text, whatever the server does with markup.
    notifier.sendAutoStopNotification(QStringLiteral("<b>R&D</b> sync"));
    ASSERT_TRUE(test::waitUntil([&] { return server.shown.size() == 1; }, 2000));
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Stopping the recording"));
    EXPECT_TRUE(server.shown[0].body.contains(QStringLiteral("&lt;b&gt;R&amp;D&lt;/b&gt; sync"))) << server.shown[0].body.toStdString();
    // The list holds pairs of key and label. "default" stands for a click on the notification
    // itself, so that click and the button both offer to keep recording.
    EXPECT_EQ(server.shown[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Keep Recording"),
                                                    AutoStopNotifier::keepRecordingAction, QStringLiteral("Keep Recording")}));

    // The user presses "Keep Recording"; the server then closes the notification as dismissed.
    auto_stop_notifier_tests::emitSignal(QStringLiteral("ActionInvoked"),
                                         {server.shown[0].id, AutoStopNotifier::keepRecordingAction});
    // Reason 2 means dismissed by the user, which counts as an answer on its own further down.
    // After the action it must not count a second time.
    auto_stop_notifier_tests::emitSignal(QStringLiteral("NotificationClosed"), {server.shown[0].id, 2u});
    // Waits for at least one, so a double count does not sit out the timeout here but fails the
    // exact check below.
    ASSERT_TRUE(test::waitUntil([&] { return keeps >= 1; }, 2000));
    // A notification of another program with the same number is not ours to answer.
    auto_stop_notifier_tests::emitSignal(QStringLiteral("ActionInvoked"), {99u, QStringLiteral("default")});
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
    // An ignored signal leaves nothing to wait for, so events run for a fixed time before the
    // count is checked.
    test::spinFor(100);
    EXPECT_EQ(keeps, 1);

    // Shown again and dismissed by the user: also an answer. Withdrawn: closed by us, no answer.
    notifier.sendAutoStopNotification(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return server.shown.size() == 2; }, 2000));
    EXPECT_EQ(server.shown[1].body, QStringLiteral("The meeting seems to have ended"));
    // No action comes first this time: the dismissal alone has to raise `keeps` from 1 to 2.
    auto_stop_notifier_tests::emitSignal(QStringLiteral("NotificationClosed"), {server.shown[1].id, 2u});
    ASSERT_TRUE(test::waitUntil([&] { return keeps == 2; }, 2000));
    notifier.sendAutoStopNotification(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return server.shown.size() == 3; }, 2000));
    notifier.withdrawAutoStopNotification();
    // The withdrawal must name the id that the server gave the third notification.
    ASSERT_TRUE(test::waitUntil([&] { return server.closed.contains(server.shown[2].id); }, 2000));
    notifier.sendMaxDurationWarning(2);
    ASSERT_TRUE(test::waitUntil([&] { return server.shown.size() == 4; }, 2000));
    EXPECT_EQ(server.shown[3].summary, QStringLiteral("The recording ends soon"));
    EXPECT_TRUE(server.shown[3].body.contains(QStringLiteral("2 min")));
    // Still 2: neither the withdrawal nor the warning about the maximum duration was taken as an
    // answer.
    EXPECT_EQ(keeps, 2);
}

// The controller takes the notification's answer as "keep recording" only while it watches a meeting.
TEST(AutoStopKeepRecording, TheAnswerCancelsOnlyWhileAMeetingIsWatched)
{
    int hides = 0;
    AutoStopController::Environment environment;
    environment.probe = [] { return Recordings::MeetingAppProbe{true, true, false}; };
    environment.remoteEnabled = [] { return true; };
    environment.userEnabled = [] { return true; };
    environment.hideCountdown = [&] { ++hides; };
    environment.sendAutoStopNotification = [](const std::optional<QString> &) {};
    environment.withdrawAutoStopNotification = [] {};
    const std::shared_ptr<AutoStopController> controller = AutoStopController::create(std::move(environment));
    NotificationCenter::defaultCenter().post(AutoStopNotifier::keepRecordingNotification);
    test::spinFor(50);
    EXPECT_EQ(hides, 0) << "disarmed: ignored";
    // The event ends 600 s from now, far beyond the 2 s waits here, so its scheduled end plays no
    // part.
    controller->recordingStarted(QDateTime::currentDateTimeUtc().addSecs(600), QStringLiteral("Sync"));
    // Arming finishes some time after recordingStarted returns. The watcher is checked only then,
    // because an answer posted without one would be ignored as above.
    ASSERT_TRUE(test::waitUntil([&] { return controller->isArmingComplete(); }, 2000));
    ASSERT_TRUE(controller->hasWatcher());
    NotificationCenter::defaultCenter().post(AutoStopNotifier::keepRecordingNotification);
    EXPECT_TRUE(test::waitUntil([&] { return hides == 1; }, 2000));
    controller->stop();
}

#include "AutoStopNotifierTests.moc"
