// OpenBLAS's worker pool ends once the programs open it (the Whisper engine's library, opened on
// first use) unless the person set its size.
#include "MurvaneLibraries/Libraries.h"
#include "MurvaneTestSupport/HangGuard.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The thread count of the OpenBLAS the programs open, once open; -1 when it cannot be asked.
int openedBlasThreadCount()
{
    if (!murvane::libraries::openBlas().open().empty())
        return -1;
    void *handle = dlopen("libopenblas.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    auto *threadCount = reinterpret_cast<int (*)()>(dlsym(handle, "openblas_get_num_threads"));
    const int count = threadCount ? threadCount() : -1;
    dlclose(handle);
    return count;
}

// Run by the test below in a child of this program, with the setting in its environment.
TEST(ProgramStart, KeepsAThreadCountThePersonSet)
{
    const char *expected = std::getenv("MURVANE_EXPECTED_BLAS_THREADS");
    if (expected == nullptr)
        GTEST_SKIP() << "run by ProgramStart.EndsTheBlasPoolUnlessAThreadCountIsSet";
    // OpenBLAS never starts more threads than the process may run on.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(openedBlasThreadCount(), std::min(std::atoi(expected), CPU_COUNT(&allowed)));
    EXPECT_STREQ(std::getenv("OPENBLAS_NUM_THREADS"), expected);
}

TEST(ProgramStart, EndsTheBlasPoolUnlessAThreadCountIsSet)
{
    // This test program opens OpenBLAS as the programs do, on first use.
    const int threads = openedBlasThreadCount();
    ASSERT_NE(threads, -1);
    if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
        EXPECT_EQ(threads, 1);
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
