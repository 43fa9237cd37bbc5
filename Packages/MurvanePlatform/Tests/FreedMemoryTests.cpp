// Giving freed memory back: the requests of one moment make one release, and a request from a
// worker thread (no timer there) releases at once.
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <gtest/gtest.h>

#include <thread>

using namespace murvane;

TEST(FreedMemory, TheRequestsOfOneMomentMakeOneReleaseAndALaterRequestAnother)
{
    const int before = FreedMemory::releaseCount();
    for (int i = 0; i < 5; ++i)
        FreedMemory::releaseSoon();
    // Later: the owners on other threads let go first.
    EXPECT_EQ(FreedMemory::releaseCount(), before);
    ASSERT_TRUE(test::waitUntil([&] { return FreedMemory::releaseCount() > before; }));
    EXPECT_EQ(FreedMemory::releaseCount(), before + 1);
    FreedMemory::releaseSoon();
    ASSERT_TRUE(test::waitUntil([&] { return FreedMemory::releaseCount() > before + 1; }));
    EXPECT_EQ(FreedMemory::releaseCount(), before + 2);
}

TEST(FreedMemory, ARequestFromAWorkerThreadReleasesAtOnce)
{
    const int before = FreedMemory::releaseCount();
    std::thread worker([] { FreedMemory::releaseSoon(); });
    worker.join();
    EXPECT_EQ(FreedMemory::releaseCount(), before + 1);
}
