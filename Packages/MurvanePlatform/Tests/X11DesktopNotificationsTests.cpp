// Desktop notifications shown by a real notification server (dunst) and answered through it.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/NotificationServer.h"
#include "MurvanePlatform/DesktopNotifications/DesktopNotifications.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>

using namespace murvane;

namespace {

// Drives the D-Bus notification client against a live server. The fixture starts the server, sends
// requests through the client and records its two signals with spies, while the tests press, click
// and close on the server's side. Since answers come back over the bus, a test waits for a spy or
// a callback before it checks anything. Between them the tests cover actions, close reasons,
// replacement, escaping, delayed requests and signals from a foreign sender.
class X11DesktopNotifications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << qPrintable(server.output());
    }

    // Shows the request and waits for the server's answer.
    DesktopNotificationResult show(const DesktopNotificationRequest &request)
    {
        std::optional<DesktopNotificationResult> result;
        notifications.notify(request, [&](const DesktopNotificationResult &r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 5000));
        // Without an answer in 5 seconds the caller gets an error value, so an ASSERT_TRUE around
        // the call fails instead of reading an empty optional.
        return result.value_or(tl::unexpected(QStringLiteral("no answer")));
    }

    // The order of these members matters: the server is up before the client is built and goes
    // after it, and the spies need a client that already exists.
    test::NotificationServer server;
    DBusDesktopNotifications notifications;
    QSignalSpy actions{&notifications, &DesktopNotifications::actionInvoked};
    QSignalSpy closes{&notifications, &DesktopNotifications::closed};
};

// Builds a request with three actions. The key "default" is the one a click on the body reports;
// the other two stand for buttons.
DesktopNotificationRequest meeting(const QString &identifier, const QString &body = QStringLiteral("Starting now"))
{
    return {.identifier = identifier,
            .title = QStringLiteral("Weekly sync"),
            .body = body,
            .actions = {{QStringLiteral("default"), QStringLiteral("Open")},
                        {QStringLiteral("JOIN_ACTION"), QStringLiteral("Join")},
                        {QStringLiteral("START_ACTION"), QStringLiteral("Start recording")}}};
}

} // namespace

TEST_F(X11DesktopNotifications, ActionsAndBodyClicksReachTheirNotification)
{
    ASSERT_TRUE(show(meeting(QStringLiteral("event-1"))));
    EXPECT_EQ(server.displayed(), 1);

    ASSERT_TRUE(server.pressAction(QStringLiteral("JOIN_ACTION")));
    ASSERT_TRUE(test::waitUntil([&] { return actions.size() == 1; }, 5000));
    // Argument 0 of the signal is the identifier given in the request, not the server's number;
    // argument 1 is the action key.
    EXPECT_EQ(actions.at(0).at(0).toString(), "event-1");
    EXPECT_EQ(actions.at(0).at(1).toString(), "JOIN_ACTION");

    // The notification must still be tied to its identifier after the first action, or this second
    // answer would be lost.
    ASSERT_TRUE(server.clickBody());
    ASSERT_TRUE(test::waitUntil([&] { return actions.size() == 2; }, 5000));
    EXPECT_EQ(actions.at(1).at(0).toString(), "event-1");
    EXPECT_EQ(actions.at(1).at(1).toString(), "default");
}

TEST_F(X11DesktopNotifications, CloseReasonsTellTheUsersDismissalFromExpiryAndWithdrawal)
{
    // Looks up the first recorded close of an identifier and gives nothing while there is none, so
    // it serves both as the condition to wait on and as the value to compare.
    auto reasonOf = [&](const QString &identifier) -> std::optional<DesktopNotificationCloseReason> {
        for (const QList<QVariant> &close : std::as_const(closes))
            if (close.at(0).toString() == identifier)
                return close.at(1).value<DesktopNotificationCloseReason>();
        return std::nullopt;
    };

    ASSERT_TRUE(show(meeting(QStringLiteral("dismissed"))));
    ASSERT_TRUE(server.closeTop());
    ASSERT_TRUE(test::waitUntil([&] { return reasonOf("dismissed").has_value(); }, 5000));
    EXPECT_EQ(reasonOf("dismissed"), DesktopNotificationCloseReason::dismissed);

    DesktopNotificationRequest expiring = meeting(QStringLiteral("expiring"));
    expiring.title = QStringLiteral("Expires soon");
    ASSERT_TRUE(show(expiring));
    // Nobody closes this one: the server has to let it run out, hence the longer limit of 10
    // seconds.
    ASSERT_TRUE(test::waitUntil([&] { return reasonOf("expiring").has_value(); }, 10000));
    EXPECT_EQ(reasonOf("expiring"), DesktopNotificationCloseReason::expired);

    ASSERT_TRUE(show(meeting(QStringLiteral("withdrawn"))));
    // Withdrawal goes by identifier, and the close signal still comes, with a reason that sets it
    // apart from a dismissal by the user.
    notifications.close(QStringLiteral("withdrawn"));
    ASSERT_TRUE(test::waitUntil([&] { return reasonOf("withdrawn").has_value(); }, 5000));
    EXPECT_EQ(reasonOf("withdrawn"), DesktopNotificationCloseReason::closedByCall);
    EXPECT_EQ(server.displayed(), 0);

    // Once closed, the identifier is free: a click on an old id reaches nobody, a new request shows.
    ASSERT_TRUE(show(meeting(QStringLiteral("withdrawn"))));
    EXPECT_EQ(server.displayed(), 1);
}

TEST_F(X11DesktopNotifications, ARequestWithTheSameIdentifierReplacesTheShownOne)
{
    ASSERT_TRUE(show(meeting(QStringLiteral("silent_audio_warning"), QStringLiteral("first"))));
    DesktopNotificationRequest second = meeting(QStringLiteral("silent_audio_warning"), QStringLiteral("second"));
    QTemporaryDir folder;
    const QString icon = folder.filePath(QStringLiteral("icon.png"));
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    // The picture has to be on disk before the request names it, and the temporary folder lives to
    // the end of the test.
    ASSERT_TRUE(picture.save(icon));
    second.imagePath = icon;
    ASSERT_TRUE(show(second));
    // Two requests with one identifier leave one notification on screen; a count of 2 would mean
    // the second was shown beside the first.
    EXPECT_EQ(server.displayed(), 1);
    // The history is read after the close, once the notification has moved into it. Its single
    // entry carries the second body, which shows that the first was overwritten.
    ASSERT_TRUE(server.closeTop());
    ASSERT_TRUE(test::waitUntil([&] { return closes.size() == 1; }, 5000));
    const QList<QJsonObject> history = server.history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).value("body").toString(), "second");
    EXPECT_EQ(history.at(0).value("icon_path").toString(), icon);
    EXPECT_EQ(history.at(0).value("appname").toString(), QGuiApplication::applicationDisplayName());
}

TEST_F(X11DesktopNotifications, TitlesInBodiesStayTextWhenTheServerReadsMarkup)
{
    // dunst lists "body-markup": what an invitation's organiser typed must not become markup.
    const QString title = QStringLiteral("<b>R&D</b> <img src=\"file:///etc/passwd\"> review");
    ASSERT_TRUE(show(meeting(QStringLiteral("markup"), title)));
    ASSERT_TRUE(server.closeTop());
    ASSERT_TRUE(test::waitUntil([&] { return closes.size() == 1; }, 5000));
    const QList<QJsonObject> history = server.history();
    ASSERT_EQ(history.size(), 1);
    // The server receives the escaped form, with the ampersand and the angle brackets as entities,
    // so the bold and image tags are displayed as typed.
    EXPECT_EQ(history.at(0).value("body").toString(), title.toHtmlEscaped());

    // A server that lists "body" without "body-markup" would show entities literally, so there the
    // text goes out unchanged.
    EXPECT_EQ(DBusDesktopNotifications::bodyForServer(title, {QStringLiteral("body")}), title);
}

TEST_F(X11DesktopNotifications, ADelayedRequestWithdrawnBeforeItsTimeNeverShows)
{
    // Delays run on this hand-driven clock while the scope object is alive; real time passing does
    // not bring a delayed request closer.
    ManualScheduler scheduler;
    ScopedScheduler installed(scheduler);
    DesktopNotificationRequest later = meeting(QStringLiteral("recording_finished_r1"));
    later.delaySeconds = 1.0;
    bool completed = false;
    notifications.notify(later, [&](const DesktopNotificationResult &) { completed = true; });
    notifications.close(later.identifier);
    // Going to 2.0 passes the 1.0 second delay, so a request that was still pending would fire
    // here.
    scheduler.advance(2.0);
    // The bus works in real time, so a notification sent by mistake gets 200 ms to appear before
    // the checks.
    test::spinFor(200);
    EXPECT_FALSE(completed);
    EXPECT_EQ(server.displayed(), 0);

    std::optional<DesktopNotificationResult> result;
    notifications.notify(later, [&](const DesktopNotificationResult &r) { result = r; });
    // The same identifier can be used again after the withdrawal. At 0.5 of 1.0 seconds nothing
    // may have happened; the second step of 0.5 reaches the delay and the request goes out.
    scheduler.advance(0.5);
    test::spinFor(100);
    EXPECT_FALSE(result.has_value());
    scheduler.advance(0.5);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(*result);
    EXPECT_EQ(server.displayed(), 1);
}

TEST_F(X11DesktopNotifications, AnswersFromAnotherProgramAreIgnored)
{
    ASSERT_TRUE(show(meeting(QStringLiteral("event-2"))));
    // Another program on the bus claims the user pressed an action of every likely id.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    ASSERT_TRUE(other.isConnected());
    // The client's session is new, so its notification is expected among the low ids, and 1 to 20
    // covers it.
    for (uint id = 1; id <= 20; ++id) {
        QDBusMessage signal = QDBusMessage::createSignal(DBusDesktopNotifications::path,
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // The forged action differs from the "default" of the real click, so the key in the spy
        // tells which of them got through.
        signal << id << QStringLiteral("START_ACTION");
        other.send(signal);
    }
    // A real press after them arrives: the forged ones before it would have arrived first.
    ASSERT_TRUE(server.clickBody());
    ASSERT_TRUE(test::waitUntil([&] { return !actions.isEmpty(); }, 5000));
    // Leaves time for stragglers, so that the count of exactly one also rules out a forged signal
    // delivered late.
    test::spinFor(100);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.at(0).at(1).toString(), "default");
    // Qt keeps a named connection open until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}
