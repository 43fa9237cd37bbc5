// The program is built beside the helper, where each finds the other.
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(ProgramLayout, MainProgramIsInTheProgramFolder)
{
    const QByteArray dir = qgetenv("MURVANE_PROGRAM_DIR");
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(QFileInfo(QString::fromLocal8Bit(dir) + QStringLiteral("/murvane")).isExecutable());
}
