// Every executable ends OpenBLAS's worker pool at start unless the person set its size.
#include "MurvaneTestSupport/HangGuard.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <sched.h>

#include <algorithm>
#include <cstdlib>

extern "C" {
[[gnu::weak]] int openblas_get_num_threads();
}

namespace {

// Run by the test below in a child of this program, with the setting in its environment.
TEST(ProgramStart, KeepsAThreadCountThePersonSet)
{
    const char *expected = std::getenv("MURVANE_EXPECTED_BLAS_THREADS");
    if (expected == nullptr)
        GTEST_SKIP() << "run by ProgramStart.EndsTheBlasPoolUnlessAThreadCountIsSet";
    ASSERT_NE(openblas_get_num_threads, nullptr);
    // OpenBLAS never starts more threads than the process may run on.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(openblas_get_num_threads(), std::min(std::atoi(expected), CPU_COUNT(&allowed)));
    EXPECT_STREQ(std::getenv("OPENBLAS_NUM_THREADS"), expected);
}

TEST(ProgramStart, EndsTheBlasPoolUnlessAThreadCountIsSet)
{
    // This test program loads OpenBLAS with the speech libraries, as the programs do.
    ASSERT_NE(openblas_get_num_threads, nullptr);
    if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
        EXPECT_EQ(openblas_get_num_threads(), 1);
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QStringLiteral("2"));
    environment.insert(QStringLiteral("MURVANE_EXPECTED_BLAS_THREADS"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProgramStart.KeepsAThreadCountThePersonSet")});
    ASSERT_TRUE(murvane::test::waitForFinished(child));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
