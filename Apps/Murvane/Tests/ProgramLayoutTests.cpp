// The program is built beside the helper, where each finds the other; the development run builds both.
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(ProgramLayout, MainProgramIsInTheProgramFolder)
{
    const QByteArray dir = qgetenv("MURVANE_PROGRAM_DIR");
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(QFileInfo(QString::fromLocal8Bit(dir) + QStringLiteral("/murvane")).isExecutable());
}

// `make run` builds the helper too: the application starts it at launch and from its watchdog.
TEST(ProgramLayout, DevelopmentRunBuildsBothPrograms)
{
    const QString source = QDir(qEnvironmentVariable("MURVANE_TEST_DATA") + QStringLiteral("/../../..")).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(source + QStringLiteral("/Makefile")));
    QProcess make;
    make.setWorkingDirectory(source);
    make.start(QStringLiteral("make"), {QStringLiteral("-n"), QStringLiteral("run")});
    ASSERT_TRUE(murvane::test::waitForStarted(make));
    ASSERT_TRUE(murvane::test::waitForFinished(make));
    const QString plan = QString::fromUtf8(make.readAllStandardOutput());
    const QRegularExpression build(QStringLiteral("--target ([^\\n]*)"));
    const QRegularExpressionMatch match = build.match(plan);
    ASSERT_TRUE(match.hasMatch()) << plan.toStdString();
    const QStringList targets = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const char *program : {"murvane", "murvane-menu", "murvane-dev-backend"})
        EXPECT_TRUE(targets.contains(QLatin1String(program))) << program << " in " << match.captured(1).toStdString();
}
