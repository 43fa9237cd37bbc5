// `make run` as a person meets it: the development backend comes up, the application signs in as
// the sample user and its main window shows. Screenshots are saved under the build folder.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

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
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), u'^' + title + u'$'});
    search.waitForFinished(30000);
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

} // namespace

TEST(X11MakeRun, SignsInAsTheSampleUserAndShowsTheMainWindow)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server (run by the MurvaneApp.X11 test entry)";
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MURVANE_RUN_PROFILE"), profile.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/run-dev"), programDir() + QStringLiteral("/..")});
    ASSERT_TRUE(run.waitForStarted());

    std::optional<WId> window;
    const QString backendLog = profile.path() + QStringLiteral("/backend.log");
    // Signed in: the account was fetched with the link's token and the window is up.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window = findWindow(QStringLiteral("Murvane"));
        return window && readAll(backendLog).contains(QStringLiteral("GET /api/account"));
    }, 120000));
    ASSERT_TRUE(window);
    // The first paint after sign-in may trail the request.
    QTest::qWait(1500);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(*window);
    EXPECT_FALSE(shot.isNull());
    shot.save(screenshotPath(QStringLiteral("make-run-signed-in.png")));

    run.terminate();
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_FALSE(readAll(backendLog).contains(QStringLiteral("no endpoint")));
    // Quitting the application stops the backend: nothing listens on its address any more.
    const QString api = readAll(profile.path() + QStringLiteral("/backend.ready")).section(u'\n', 0, 0);
    QProcess probe;
    probe.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("5"), api + QStringLiteral("account")});
    probe.waitForFinished(30000);
    EXPECT_NE(probe.exitCode(), 0);
}
