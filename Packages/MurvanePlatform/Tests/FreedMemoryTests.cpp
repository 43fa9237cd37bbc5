// Giving freed memory back: the requests of one moment make one release, and a request from a
// worker thread (no timer there) releases at once.
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/MallocTrims.h"

#include <gtest/gtest.h>

#include <thread>

using namespace murvane;

TEST(FreedMemory, TheRequestsOfOneMomentMakeOneReleaseAndALaterRequestAnother)
{
    const int before = test::mallocTrims();
    for (int i = 0; i < 5; ++i)
        FreedMemory::releaseSoon();
    // Later: the owners on other threads let go first.
    EXPECT_EQ(test::mallocTrims(), before);
    ASSERT_TRUE(test::waitUntil([&] { return test::mallocTrims() > before; }));
    EXPECT_EQ(test::mallocTrims(), before + 1);
    FreedMemory::releaseSoon();
    ASSERT_TRUE(test::waitUntil([&] { return test::mallocTrims() > before + 1; }));
    EXPECT_EQ(test::mallocTrims(), before + 2);
}

TEST(FreedMemory, ARequestFromAWorkerThreadReleasesAtOnce)
{
    const int before = test::mallocTrims();
    std::thread worker([] { FreedMemory::releaseSoon(); });
    worker.join();
    EXPECT_EQ(test::mallocTrims(), before + 1);
}
