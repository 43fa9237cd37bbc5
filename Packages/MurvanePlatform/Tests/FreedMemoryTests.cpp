// Giving freed memory back: the requests of one moment make one release, and a request from a
// worker thread (no timer there) releases at once.
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <dlfcn.h>
#include <malloc.h>

using namespace murvane;

namespace {
std::atomic<int> trims{0};

int trimCount()
{
    return trims.load();
}
} // namespace

// The C library's call that gives the free pages back, counted on its way there.
extern "C" int malloc_trim(size_t pad) noexcept
{
    using Trim = int (*)(size_t);
    static const auto real = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    ++trims;
    return real ? real(pad) : 0;
}

TEST(FreedMemory, TheRequestsOfOneMomentMakeOneReleaseAndALaterRequestAnother)
{
    const int before = trimCount();
    for (int i = 0; i < 5; ++i)
        FreedMemory::releaseSoon();
    // Later: the owners on other threads let go first.
    EXPECT_EQ(trimCount(), before);
    ASSERT_TRUE(test::waitUntil([&] { return trimCount() > before; }));
    EXPECT_EQ(trimCount(), before + 1);
    FreedMemory::releaseSoon();
    ASSERT_TRUE(test::waitUntil([&] { return trimCount() > before + 1; }));
    EXPECT_EQ(trimCount(), before + 2);
}

TEST(FreedMemory, ARequestFromAWorkerThreadReleasesAtOnce)
{
    const int before = trimCount();
    std::thread worker([] { FreedMemory::releaseSoon(); });
    worker.join();
    EXPECT_EQ(trimCount(), before + 1);
}
