// Giving freed memory back: the requests of one moment make one release, and a request from a
// worker thread (no timer there) releases at once.
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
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

// A freed large block leaves nothing behind in an arena: the next one of its size is a mapping of
// its own again (glibc, left alone, serves it from an arena from then on).
TEST(FreedMemory, LargeBlocksStayMappingsOfTheirOwnAfterOneIsFreed)
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr)
        GTEST_SKIP() << "MALLOC_MMAP_THRESHOLD_ is set";
    FreedMemory::mapLargeBlocks();
    constexpr size_t size = 4 * 1024 * 1024;
    for (int round = 0; round < 3; ++round) {
        const size_t mappedBefore = mallinfo2().hblkhd;
        void *block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        static_cast<volatile char *>(block)[0] = 1;
        EXPECT_GE(mallinfo2().hblkhd, mappedBefore + size) << "round " << round;
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "round " << round;
    }
}
