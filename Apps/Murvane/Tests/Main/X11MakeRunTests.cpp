// `make run` as a person meets it: the development backend comes up, the application signs in as
// the sample user through the browser and the desktop's link handler, and its main window shows.
// Screenshots are saved under the build folder.
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "MurvaneDefaults/CodableUserDefault.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

QString programDir()
{
    return QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR"));
}

QString sourceDir()
{
    return QDir(QString::fromLocal8Bit(qgetenv("MURVANE_TEST_DATA")) + QStringLiteral("/../../..")).canonicalPath();
}

QString screenshotPath(const QString &name)
{
    const QString dir = programDir() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

std::optional<WId> findWindow(const QString &title)
{
    QProcess search;
    search.start(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), u'^' + title + u'$'});
    murvane::test::waitForFinished(search);
    const QList<QByteArray> ids = search.readAllStandardOutput().split('\n');
    for (const QByteArray &id : ids) {
        if (!id.trimmed().isEmpty())
            return WId(id.trimmed().toULongLong());
    }
    return std::nullopt;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One `make run` in a profile: its output (the application's log included) is kept for the checks.
class MakeRun
{
public:
    MakeRun(const QString &profile, const QString &webSignIn)
        : m_profile(profile)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MURVANE_RUN_PROFILE"), profile);
        environment.insert(QStringLiteral("MURVANE_DEV_WEB_SIGN_IN"), webSignIn);
        // These tests drive the main window: the profile has been through onboarding.
        environment.insert(QStringLiteral("MURVANE_DEV_ONBOARDING_DONE"), QStringLiteral("1"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("bash"),
                        {sourceDir() + QStringLiteral("/scripts/run-dev"), programDir() + QStringLiteral("/..")});
    }
    ~MakeRun()
    {
        stop();
        murvane::test::endStartedPrograms();
    }

    bool started() { return murvane::test::waitForStarted(m_process); }
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }
    QString backendLog() const { return readAll(m_profile + QStringLiteral("/backend.log")); }
    // Signed in: the account was fetched and the signed-in graph loads its lists.
    bool signedIn() const
    {
        const QString log = backendLog();
        return log.contains(QStringLiteral("GET /api/account"))
                && log.contains(QStringLiteral("GET /api/recording/preview"));
    }
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.terminate();
        const bool finished = murvane::test::waitForFinished(m_process);
        output();
        return finished;
    }

private:
    QString m_profile;
    QProcess m_process;
    QString m_output;
};

void saveShot(const QString &name)
{
    const std::optional<WId> window = findWindow(QStringLiteral("Murvane"));
    if (!window)
        return;
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(*window);
    EXPECT_FALSE(shot.isNull());
    shot.save(screenshotPath(name));
}

int run(const QString &command, const QStringList &arguments, const QString &profile)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
    // The profile's own session bus, where the running application listens.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       readAll(profile + QStringLiteral("/session-bus")).trimmed());
    process.setProcessEnvironment(environment);
    process.start(command, arguments);
    // A program that never started or outlived the hang guard is a failure, not exit code 0.
    if (!murvane::test::waitForFinished(process))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// The web sign-in as a person goes through it: the sign-in pill hands the provider's page to the
// desktop's browser (the profile's, which agrees at once), the page sends it on to the "murvane:"
// link, the desktop hands that to a second start of the program, which passes it to the running one
// over the session bus. The credentials land in the keyring, so the next start signs in without a
// browser. No token reaches any line of output on the way.
TEST(X11MakeRun, WebSignInThroughTheBrowserThenFromTheKeyring)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server (run by the MurvaneApp.X11 test entry)";
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    QString output;
    qsizetype firstAccountFetches = 0;
    {
        MakeRun first(profile.path(), QStringLiteral("google"));
        ASSERT_TRUE(first.started());
        EXPECT_TRUE(murvane::test::waitUntil([&] { return first.signedIn() && findWindow(QStringLiteral("Murvane")); }, 180000))
                << first.output().toStdString();
        EXPECT_TRUE(first.backendLog().contains(QStringLiteral("GET /api/sign-in/oauth2/google")));
        EXPECT_TRUE(readAll(profile.path() + QStringLiteral("/browser.log")).contains(QStringLiteral("sign-in page")));
        // The development run keeps its files in the profile: local copies go to its own Documents.
        {
            const QByteArray config = qgetenv("XDG_CONFIG_HOME");
            qputenv("XDG_CONFIG_HOME", (profile.path() + QStringLiteral("/config")).toLocal8Bit());
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            qputenv("XDG_CONFIG_HOME", config);
            EXPECT_EQ(documents, profile.path() + QStringLiteral("/documents"));
        }
        // The first paint after sign-in may trail the request.
        QTest::qWait(1500);
        saveShot(QStringLiteral("make-run-signed-in.png"));
        EXPECT_TRUE(first.stop());
        {
            // The sample events that begin minutes later do not record by themselves.
            murvane::FilePreferencesStore stored(profile.path() + QStringLiteral("/config/murvane/murvane.json"));
            murvane::ScopedPreferences scoped(stored);
            // Read from the program's file, not the value this process last read or wrote.
            murvane::CodableUserDefaultsCache::shared().setValue(murvane::Notifications::Defaults::Autorecording::key, std::any());
            EXPECT_FALSE(murvane::Notifications::Defaults::Autorecording::stored().enabled);
        }
        firstAccountFetches = first.backendLog().count(QStringLiteral("GET /api/account\n"));
        output += first.output();
    }
    const QString tokenLink = readAll(profile.path() + QStringLiteral("/backend.ready")).section(u'\n', 1, 1);
    const QUrlQuery tokens(QUrl(tokenLink).query());
    const QString accessToken = tokens.queryItemValue(QStringLiteral("access_token"));
    const QString refreshToken = tokens.queryItemValue(QStringLiteral("refresh_token"));
    ASSERT_FALSE(accessToken.isEmpty());
    ASSERT_FALSE(refreshToken.isEmpty());

    {
        // The keyring signs the user in again: no browser this time.
        MakeRun second(profile.path(), QStringLiteral("google"));
        ASSERT_TRUE(second.started());
        // (The restored session signs in without asking for the account; its graph loads the lists
        // and its profile the account, once.)
        EXPECT_TRUE(murvane::test::waitUntil(
                [&] {
                    return second.backendLog().count(QStringLiteral("GET /api/recording/preview")) >= 2
                            && findWindow(QStringLiteral("Murvane"));
                },
                180000))
                << second.output().toStdString();
        EXPECT_EQ(second.backendLog().count(QStringLiteral("sign-in/oauth2")), 1);
        EXPECT_TRUE(murvane::test::waitUntil([&] {
            return second.backendLog().count(QStringLiteral("GET /api/account\n")) == firstAccountFetches + 1;
        })) << second.backendLog().toStdString();
        EXPECT_EQ(second.backendLog().count(QStringLiteral("GET /api/account\n")), firstAccountFetches + 1);
        // The sample's recording still in processing is followed until its notes are there: polled
        // (the first poll 30 s after it was seen), then loaded once it settled.
        EXPECT_TRUE(murvane::test::waitUntil(
                [&] { return second.backendLog().contains(QStringLiteral("GET /api/recording/rec-processing-1\n")); },
                300000))
                << second.backendLog().toStdString();
        EXPECT_TRUE(second.stop());
        output += second.output();
    }

    {
        // Signed out in a fresh profile with no sign-in started: a link from outside is refused.
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        MakeRun third(fresh.path(), QString());
        ASSERT_TRUE(third.started());
        ASSERT_TRUE(murvane::test::waitUntil([&] { return findWindow(QStringLiteral("Murvane")).has_value(); }, 180000))
                << third.output().toStdString();
        const QString link = readAll(fresh.path() + QStringLiteral("/backend.ready")).section(u'\n', 1, 1);
        // The profile's desktop hands "murvane:" links to this build's program.
        EXPECT_EQ(run(QStringLiteral("xdg-open"), {link}, fresh.path()), 0);
        EXPECT_TRUE(murvane::test::waitUntil([&] { return third.output().contains(QStringLiteral("refused 'auth'")); }, 120000))
                << third.output().toStdString();
        saveShot(QStringLiteral("make-run-signed-out.png"));
        EXPECT_FALSE(third.backendLog().contains(QStringLiteral("GET /api/account")));
        EXPECT_TRUE(third.stop());
        output += third.output();
    }

    for (const QString &line : output.split(u'\n')) {
        EXPECT_FALSE(line.contains(accessToken) || line.contains(refreshToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("access_token="))) << line.toStdString();
    }
    EXPECT_FALSE(readAll(profile.path() + QStringLiteral("/backend.log")).contains(QStringLiteral("no endpoint")));
    // Quitting the application stops the backend: nothing listens on its address any more.
    const QString api = readAll(profile.path() + QStringLiteral("/backend.ready")).section(u'\n', 0, 0);
    QProcess probe;
    probe.start(QStringLiteral("curl"),
                {QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("5"), api + QStringLiteral("account")});
    murvane::test::waitForFinished(probe);
    EXPECT_NE(probe.exitCode(), 0);
}
