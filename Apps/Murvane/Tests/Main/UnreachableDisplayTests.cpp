// Both programs started on a display that is set but answers nobody (DISPLAY=:55, a DISPLAY left
// by a closed ssh session, another user's under sudo): they say so in their own words and end with
// status 1, where Qt would abort (status 134) telling the person to reinstall the application.
#include "../Support/ProgramProfile.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UnreachableDisplay, BothProgramsTellWhichDisplayDoesNotAnswer)
{
    const struct
    {
        const char *display, *wayland;
        const char *told;
    } cases[] = {
            {":55", "", "DISPLAY=:55: no X server answers there"},
            {"", "wayland-55", "WAYLAND_DISPLAY=wayland-55: no Wayland compositor listens there"},
            {":55", "wayland-55", "DISPLAY=:55: no X server answers there"},
    };
    for (const char *name : {"murvane", "murvane-menu"}) {
        for (const auto &c : cases) {
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            QProcessEnvironment environment = murvane::test::programProfileEnvironment(home);
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
            const QString runtime = home.filePath(QStringLiteral("runtime"));
            ASSERT_TRUE(QDir().mkpath(runtime));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.start(qEnvironmentVariable("MURVANE_PROGRAM_DIR") + QLatin1Char('/') + QLatin1String(name), {});
            ASSERT_TRUE(murvane::test::waitForStarted(program)) << name;
            ASSERT_TRUE(murvane::test::waitForFinished(program)) << name;
            const QString output = QString::fromUtf8(program.readAll());
            const std::string where = std::string(name) + " DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland
                                      + ": " + output.toStdString();
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << where;
            EXPECT_EQ(program.exitCode(), 1) << where;
            EXPECT_TRUE(output.contains(QString::fromLatin1(c.told))) << where;
            EXPECT_FALSE(output.contains(QStringLiteral("Reinstalling"))) << where;
        }
    }
}
