// Both real programs on the profile's own bus, the way `make run` starts them: the helper's menu,
// read and clicked through dbusmenu as a desktop's tray host does, starts a recording in the main
// application, shows it while it runs and stops it again.
#include "MurvaneTestSupport/HangGuard.h"
#include "Support/X11Recording.h"

#include "HelperTrayClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace murvane::menutest;
using namespace x11record;

namespace {

class X11HelperRoundTrip : public ProgramTest
{
};

} // namespace

TEST_F(X11HelperRoundTrip, TheHelpersStartAndStopRowsDriveTheMainApplicationsRecording)
{
    const QString backendLog = this->backendLog();
    // `make run`'s fresh profile: nothing stored about onboarding, and no onboarding flow to show, so
    // the helper offers the recording commands as the main window does.
    DevProgram program(profile.path());
    ASSERT_TRUE(program.started());
    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitForRecordButton(backendLog, id, dot)) << readText(backendLog).toStdString();

    // The profile's bus, which the test joins as the desktop's tray host.
    QString address;
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                address = readText(profile.path() + QStringLiteral("/session-bus")).trimmed();
                return !address.isEmpty();
            },
            60000));
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("x11-helper-round-trip"));
    // A named connection outlives the test: a repeat would get this one back, to a bus long gone.
    const auto leaveBus = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("x11-helper-round-trip")); });
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    // The bus runs in the session of the programs that speak through it: a daemon in a session of
    // its own can be left unrun for minutes beside busy CPUs (the kernel's autogroup scheduling),
    // and every call below with it.
    const QDBusReply<uint> busPid = bus.interface()->servicePid(QStringLiteral("org.freedesktop.DBus"));
    ASSERT_TRUE(busPid.isValid()) << busPid.error().message().toStdString();
    const std::optional<qint64> mainPid = program.programPid();
    ASSERT_TRUE(mainPid.has_value());
    EXPECT_EQ(::getsid(pid_t(busPid.value())), ::getsid(pid_t(*mainPid)));

    // The main application started its helper before any tray host was there, so its status item
    // went to the X11 tray: that helper leaves, and the same program is started again, with the same
    // environment, once the host is on the bus.
    std::optional<qint64> helperPid;
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                helperPid = program.programPid(QStringLiteral("murvane-menu"));
                return helperPid.has_value();
            },
            120000))
            << "the main application never started its helper";
    const QProcessEnvironment helperEnvironment = roundTripEnvironment(*helperPid);
    ASSERT_TRUE(helperEnvironment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
    ASSERT_EQ(::kill(pid_t(*helperPid), SIGTERM), 0);
    ASSERT_TRUE(murvane::test::waitUntil([&] { return !QDir(QStringLiteral("/proc/%1").arg(*helperPid)).exists(); }, 60000));

    StatusNotifierWatcherFixture watcher;
    ASSERT_TRUE(watcher.start(bus));
    QProcess helper;
    helper.setProcessEnvironment(helperEnvironment);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/murvane-menu"), {});
    ASSERT_TRUE(murvane::test::waitForStarted(helper));
    const auto stopHelper = qScopeGuard([&] {
        helper.terminate();
        if (!murvane::test::waitForFinished(helper))
            helper.kill();
    });
    // The main application looks for its helper once more shortly after its start: a helper it
    // starts then would keep the bus name, so it leaves too, and this one starts again. The item to
    // drive is the one this helper registered: an instance that registered and left since (one the
    // main application started, or a start of this one that gave way) leaves a name nobody answers on.
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                if (const std::optional<qint64> other = program.programPid(QStringLiteral("murvane-menu"), helper.processId()))
                    ::kill(pid_t(*other), SIGTERM);
                if (helper.state() == QProcess::NotRunning)
                    helper.start();
                if (watcher.itemService().isEmpty() || helper.state() != QProcess::Running)
                    return false;
                const QDBusReply<uint> owner = bus.interface()->servicePid(watcher.itemService());
                return owner.isValid() && qint64(owner.value()) == helper.processId();
            },
            120000))
            << "the helper's status item never registered with the tray host";
    const RoundTripTray tray(bus, watcher.itemService(), watcher.itemPath());
    ASSERT_TRUE(murvane::test::waitUntil([&] { return tray.shows(QStringLiteral("Start Recording")); }, 120000))
            << "the helper's menu has no start row";

    // Start from the helper: the main application records and creates the recording, and the
    // helper's menu follows the state it publishes.
    ASSERT_TRUE(murvane::test::waitUntil([&] { return tray.click(QStringLiteral("Start Recording")); }, 60000));
    QElapsedTimer sinceStart;
    sinceStart.start();
    microphone->speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today."));
    EXPECT_TRUE(murvane::test::waitUntil(
            [&] { return readText(backendLog).contains(QStringLiteral("POST /api/recording/new")); }, 120000))
            << readText(backendLog).toStdString();
    ASSERT_TRUE(murvane::test::waitUntil([&] { return tray.shows(QStringLiteral("Stop Recording")); }, 120000))
            << "the helper's menu never showed the recording; it shows: " << tray.labels().toStdString();
    EXPECT_FALSE(tray.shows(QStringLiteral("Start Recording")));
    // What a person sees meanwhile. The start link puts the main window away (the live window that
    // would take its place is not part of this program yet), so the screen shows only the desktop;
    // "Show Recordings" brings the window back, its record button showing the recording.
    const QString shots = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(murvane::test::waitUntil([&] { return !window(QStringLiteral("Murvane")); }, 60000))
            << "the start link leaves the main window on screen";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            shots + QStringLiteral("/helper-round-trip-recording.png")));
    ASSERT_TRUE(murvane::test::waitUntil([&] { return tray.click(QStringLiteral("Show Recordings")); }, 60000));
    QImage shown;
    EXPECT_TRUE(murvane::test::waitUntil(
            [&] {
                id = window(QStringLiteral("Murvane"));
                shown = id ? grab(*id) : QImage();
                dot = recordDot(shown);
                return dot && showsRecording(shown, *dot);
            },
            120000))
            << "the main window does not show the helper's recording";
    EXPECT_TRUE(shown.save(shots + QStringLiteral("/helper-round-trip-recording-window.png")));
    ASSERT_TRUE(murvane::test::waitUntil([&] { return !microphone->isSpeaking(); }, 120000));

    // Stop from the helper: the last chunk reaches the backend and the menu offers a start again. A
    // recording under 30 s asks first in the copilot, so this one runs past that.
    ASSERT_TRUE(murvane::test::waitUntil([&] { return sinceStart.elapsed() > 33000; }, 120000));
    ASSERT_TRUE(murvane::test::waitUntil([&] { return tray.click(QStringLiteral("Stop Recording")); }, 60000))
            << tray.labels().toStdString();
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                const QStringList received = uploads(profile.path());
                return std::any_of(received.cbegin(), received.cend(), [](const QString &line) {
                    return line.startsWith(QStringLiteral("POST media/")) && line.endsWith(QStringLiteral(" 1"));
                });
            },
            180000))
            << uploads(profile.path()).join(u'\n').toStdString();
    EXPECT_TRUE(murvane::test::waitUntil([&] { return tray.shows(QStringLiteral("Start Recording")); }, 120000))
            << "the helper's menu still shows the recording after the stop";

    program.process().terminate();
    EXPECT_TRUE(murvane::test::waitForFinished(program.process()));
}

// A meeting application started on the desktop while both programs run as `make run` starts them:
// a window of the class "zoom" in front, its process holding the microphone on the sound server.
// The helper, which does the detecting, learns the backend's detection rules from the main
// application, prompts on its island, and the prompt's Record starts the recording in the main
// application.
TEST_F(X11HelperRoundTrip, AMeetingApplicationOnTheDesktopIsPromptedByTheHelperAndRecorded)
{
    const QString backendLog = this->backendLog();
    DevProgram program(profile.path());
    ASSERT_TRUE(program.started());
    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitForRecordButton(backendLog, id, dot)) << readText(backendLog).toStdString();
    std::optional<qint64> helperPid;
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                helperPid = program.programPid(QStringLiteral("murvane-menu"));
                return helperPid.has_value();
            },
            120000))
            << "the main application never started its helper";

    // The meeting application: a program of its own (this one, run as the stand-in below) with a
    // window of Zoom's class, holding the microphone.
    QProcess meeting;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MURVANE_TEST_MEETING_WINDOW"), QStringLiteral("1"));
    environment.insert(QStringLiteral("RESOURCE_NAME"), QStringLiteral("zoom"));
    meeting.setProcessEnvironment(environment);
    meeting.setProcessChannelMode(QProcess::ForwardedChannels);
    meeting.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=MeetingApplicationStandIn.*"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(murvane::test::waitForStarted(meeting));
    const auto endMeeting = qScopeGuard([&] {
        meeting.terminate();
        if (!murvane::test::waitForFinished(meeting))
            meeting.kill();
    });
    std::optional<WId> meetingWindow;
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] { return (meetingWindow = window(QStringLiteral("Zoom Meeting"))).has_value(); }, 60000));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("set_window"), QStringLiteral("--classname"), QStringLiteral("zoom"), QStringLiteral("--class"),
         QStringLiteral("zoom"), QString::number(*meetingWindow)});
    // The helper's record of the reminder it showed, in the profile's exchange.
    const auto detectionReminderShown = [&] {
        const QStringList suites = QDir(profile.path() + QStringLiteral("/state/murvane/app-groups"))
                                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &group : suites) {
            const QJsonObject values
                    = QJsonDocument::fromJson(
                              readText(profile.path()
                                       + QStringLiteral("/state/murvane/app-groups/%1/Preferences/%1.json").arg(group))
                                      .toUtf8())
                              .object();
            const QByteArray record
                    = QByteArray::fromBase64(values.value(QStringLiteral("menu.exchange.lastHelperReminder"))
                                                     .toObject()
                                                     .value(QStringLiteral("data"))
                                                     .toString()
                                                     .toLatin1());
            const QJsonObject shown = QJsonDocument::fromJson(record).object();
            if (shown.value(QStringLiteral("kind")).toString() == QLatin1String("detection")
                && shown.value(QStringLiteral("detectedAppKey")).toString() == QLatin1String("Zoom"))
                return true;
        }
        return false;
    };
    // The helper's prompt: a window of its own whose top rows hold the red Record pill. The
    // meeting's window is brought to the front until then (the main window raises itself as it
    // loads, and the helper looks at the front window when it changes and every 15 s).
    const auto recordButton = [&]() -> std::optional<QPoint> {
        const QStringList ids = run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(*helperPid)})
                                        .split(u'\n', Qt::SkipEmptyParts);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (const QString &helperWindow : ids) {
            QRect panel;
            const QStringList geometry
                    = run(QStringLiteral("xdotool"),
                          {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), helperWindow.trimmed()})
                              .split(u'\n', Qt::SkipEmptyParts);
            for (const QString &line : geometry) {
                const int value = line.section(u'=', 1).toInt();
                if (line.startsWith(QLatin1String("X=")))
                    panel.moveLeft(value);
                else if (line.startsWith(QLatin1String("Y=")))
                    panel.moveTop(value);
                else if (line.startsWith(QLatin1String("WIDTH=")))
                    panel.setWidth(value);
            }
            panel.setHeight(120);
            panel = panel.intersected(screen.rect());
            QRect red;
            for (int y = panel.top(); y <= panel.bottom(); ++y) {
                for (int x = panel.left(); x <= panel.right(); ++x) {
                    const QColor pixel = screen.pixelColor(x, y);
                    if (pixel.red() > 170 && pixel.green() < 90 && pixel.blue() < 90)
                        red = red.isNull() ? QRect(x, y, 1, 1) : red.united(QRect(x, y, 1, 1));
                }
            }
            if (red.width() > 40)
                return red.center();
        }
        return std::nullopt;
    };
    std::optional<QPoint> record;
    QElapsedTimer sinceLook;
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                // A look runs a few tools and grabs the screen: twice a second is enough.
                if (sinceLook.isValid() && sinceLook.elapsed() < 500)
                    return false;
                sinceLook.start();
                run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(*meetingWindow)});
                return detectionReminderShown() && (record = recordButton()).has_value();
            },
            120000))
            << "the helper never prompted for the meeting application";
    const QString shots = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    // The island slides down before its buttons take clicks.
    murvane::test::spinFor(1500);
    record = recordButton();
    ASSERT_TRUE(record);
    EXPECT_TRUE(
            QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/helper-meeting-prompt.png")));
    // The island takes the pointer once it rests over it (it looks ten times a second).
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(record->x()), QString::number(record->y())});
    murvane::test::spinFor(700);
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(murvane::test::waitUntil(
            [&] { return readText(backendLog).contains(QStringLiteral("POST /api/recording/new")); }, 120000))
            << "the prompt's Record started no recording";

    program.process().terminate();
    EXPECT_TRUE(murvane::test::waitForFinished(program.process()));
}

// Run by the test above in a process of its own: a meeting application's stand-in, its window in
// front and the microphone held (a recording of it, started by this process), until it is ended.
TEST(MeetingApplicationStandIn, ShowsItsWindowAndHoldsTheMicrophone)
{
    if (qEnvironmentVariable("MURVANE_TEST_MEETING_WINDOW").isEmpty())
        GTEST_SKIP() << "runs inside the helper's meeting-prompt test only";
    QWidget meeting;
    meeting.setWindowTitle(QStringLiteral("Zoom Meeting"));
    meeting.setGeometry(320, 200, 640, 400);
    meeting.show();
    QProcess microphoneUse;
    // The recording ends with this process, however it is ended.
    microphoneUse.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    microphoneUse.start(QStringLiteral("parecord"), {QStringLiteral("/dev/null")});
    ASSERT_TRUE(murvane::test::waitForStarted(microphoneUse));
    const pid_t parent = ::getppid();
    while (::getppid() == parent)
        murvane::test::spinFor(500);
    microphoneUse.terminate();
    murvane::test::waitForFinished(microphoneUse);
}
