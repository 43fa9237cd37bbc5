// The journal-backed system log and its standard-error fallback.
#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdio>
#include <unistd.h>

using namespace murvane;

// Exercises two logs through the loggers they hand out. The first test points file descriptor 2 at
// a temporary file, writes two entries and compares the lines found there, and it skips itself
// where a journal socket exists. The second keeps a logger beyond the life of its fake log and
// expects it to report itself disabled and to take further writes without effect.
TEST(JournalSystemLogTest, WithoutAJournalEntriesGoToStandardError)
{
    if (QFileInfo::exists("/run/systemd/journal/socket"))
        GTEST_SKIP() << "a journal is reachable here";
    JournalSystemLog log;

    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Text still buffered must leave before the switch, or it would land in the capture and upset
    // the line count.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    auto logger = log.makeLogger("ai.murvane.tests", "accounts");
    EXPECT_TRUE(logger->isEnabled(SystemLogger::Type::standard));
    logger->write(SystemLogger::Type::standard, "signed in\n\t\tUser: ____");
    logger->write(SystemLogger::Type::error, "sign-in failed");
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    QFile file(capture.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Two entries give three lines, because the first message holds a line break and its second
    // half is written without a prefix.
    ASSERT_EQ(lines.size(), 3);
    // Named by the program, as the journal names it, not by the subsystem.
    const QString program = QString::fromLocal8Bit(program_invocation_short_name);
    EXPECT_TRUE(lines[0].endsWith(u' ' + program + QStringLiteral("[accounts] signed in"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "\t\tUser: ____");
    EXPECT_TRUE(lines[2].endsWith(u' ' + program + QStringLiteral("[accounts] error: sign-in failed"))) << lines[2].toStdString();
}

// A background thread can take a logger just before a test's log goes and write after it.
TEST(FakeSystemLogTest, ALoggerThatOutlivesItsLogWritesNothing)
{
    // Declared outside the block so that it is still held when the log is destroyed at the closing
    // brace.
    std::shared_ptr<SystemLogger> logger;
    {
        FakeSystemLog log;
        logger = log.makeLogger(QStringLiteral("tests"), QStringLiteral("general"));
        logger->write(SystemLogger::Type::standard, QStringLiteral("kept"));
        ASSERT_EQ(log.entries().size(), 1u);
    }
    EXPECT_FALSE(logger->isEnabled(SystemLogger::Type::standard));
    for (int i = 0; i < 1000; ++i)
        logger->write(SystemLogger::Type::standard, QStringLiteral("dropped"));
    EXPECT_FALSE(logger->signpostsEnabled());
}
