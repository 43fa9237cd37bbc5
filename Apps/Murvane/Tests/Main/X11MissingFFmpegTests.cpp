// The real program after `make run` on a machine whose FFmpeg is broken (a libavcodec cut short
// first on the library path): it signs in and runs on past the record chime's preparation after
// the first frame, and a recording started from the toolbar stops at once, keeps and sends no audio,
// leaves no recording on the backend, leaves the program running and its main window on screen. A
// screenshot of the window after the try is saved.
#include "MurvaneTestSupport/HangGuard.h"
#include "Support/X11Recording.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

extern "C" {
#include <libavcodec/version_major.h>
}

class X11MissingFFmpeg : public x11record::ProgramTest
{
};

TEST_F(X11MissingFFmpeg, TheProgramRunsOnAndARecordingStopsWithoutKeepingAnything)
{
    using namespace x11record;
    const QString soname = QStringLiteral("libavcodec.so.%1").arg(LIBAVCODEC_VERSION_MAJOR);
    QTemporaryDir libraries;
    {
        QFile real(QStringLiteral("/usr/lib/x86_64-linux-gnu/") + soname);
        QFile broken(libraries.filePath(soname));
        if (!real.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "no " << soname.toStdString() << " to cut short here";
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(real.read(4096));
    }
    // The programs run-dev starts take the library path of this moment.
    const QByteArray previous = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(libraries.path()));
    DevProgram program(profile.path());
    const bool started = program.started();
    qputenv("LD_LIBRARY_PATH", previous);
    ASSERT_TRUE(started);
    const QString backendLog = this->backendLog();

    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitForRecordButton(backendLog, id, dot)) << readText(backendLog).toStdString();
    const std::optional<qint64> pid = program.programPid();
    ASSERT_TRUE(pid);
    const auto recordings = [&] {
        return run(QStringLiteral("sqlite3"), {profile.path() + QStringLiteral("/backend.sqlite"),
                                               QStringLiteral("SELECT count(*) FROM documents WHERE kind = 'recording'")})
                .trimmed();
    };
    const QString before = recordings();
    bool counted = false;
    before.toInt(&counted);
    ASSERT_TRUE(counted) << "the backend's recordings could not be counted: " << before.toStdString();

    click(*id, *dot);
    // The start reached the backend and failed: the main window the start put away is on screen
    // again, its button at rest, where the person reads why.
    ASSERT_TRUE(murvane::test::waitUntil(
            [&] {
                if (!readText(backendLog).contains(QStringLiteral("POST /api/recording/new"))
                    || window(QStringLiteral("Murvane")) != id)
                    return false;
                const QImage image = grab(*id);
                const std::optional<QPoint> now = recordDot(image);
                return now && !showsRecording(image, *now);
            },
            120000))
            << (window(QStringLiteral("Murvane")) ? "the button never came back to rest"
                                                  : "no main window on screen after the failed start")
            << "\n"
            << readText(backendLog).toStdString();
    const QString shots = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    grab(*id).save(shots + QStringLiteral("/missing-ffmpeg-after-record.png"));

    // The recording the start made on the backend is deleted again: no empty meeting is left.
    EXPECT_TRUE(murvane::test::waitUntil([&] { return recordings() == before; }, 60000))
            << recordings().toStdString() << " recordings, " << before.toStdString() << " before the start";
    EXPECT_EQ(::kill(pid_t(*pid), 0), 0) << "the program ended";
    EXPECT_EQ(program.programPid(), pid);
    for (const QString &line : uploads(profile.path()))
        EXPECT_FALSE(line.startsWith(QStringLiteral("POST media/")) || line.startsWith(QStringLiteral("PUT media/")))
                << line.toStdString();
}
