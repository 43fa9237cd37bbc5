// Memory for whole-list loads: lists laid out for huge pages stay ordinary lists, and a first
// load's list and texts fill memory readied on huge pages without a page fault per 4 KiB.
#include "MurvaneDataStore/LoadMemory.h"

#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

namespace murvane::test {

namespace {

// An entry about as large as a recording preview, with a text that owns memory of its own.
struct LoadMemoryEntry
{
    QString text;
    char payload[1000] = {};
    int number = 0;
};

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

bool kernelGivesHugePages()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return setting.open(QIODevice::ReadOnly) && !setting.readAll().contains("[never]");
}

// How often the kernel, machine-wide, had no huge page free for a fault that asked for one.
long hugePageFallbacks()
{
    QFile counters(QStringLiteral("/proc/vmstat"));
    if (!counters.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : counters.readAll().split('\n')) {
        if (line.startsWith("thp_fault_fallback "))
            return line.mid(int(qstrlen("thp_fault_fallback "))).toLong();
    }
    return -1;
}

} // namespace

TEST(LoadMemoryTest, ListsOfEverySizeHoldTheirEntriesGrowAndCopyApart)
{
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(1500), qsizetype(2500), qsizetype(9000)}) {
        SCOPED_TRACE(count);
        loadmemory::LoadMemory memory(loadmemory::LoadMemory::listBytes<LoadMemoryEntry>(count), 0);
        auto list = memory.emptyList<LoadMemoryEntry>(count);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_GE(list.capacity(), count);
        const qsizetype room = list.capacity();
        const LoadMemoryEntry *start = list.constData();
        for (qsizetype i = 0; i < room; ++i) {
            auto &entry = list.emplaceBack();
            entry.text = QString::number(i);
            entry.number = int(i);
        }
        if (room > 0) {
            EXPECT_EQ(list.constData(), start); // filled without moving
        }
        list.append(LoadMemoryEntry{QStringLiteral("beyond"), {}, -1});
        const auto copy = list;
        list.first().text = QStringLiteral("changed");
        ASSERT_EQ(copy.size(), room + 1);
        for (qsizetype i = 0; i < room; ++i)
            ASSERT_EQ(copy.at(i).number, int(i));
        EXPECT_EQ(copy.last().text, QStringLiteral("beyond"));
        if (room > 0) {
            EXPECT_EQ(copy.first().text, QStringLiteral("0"));
        }
    }
}

namespace {

// Fills a list as a load does: each entry with a text of its own, in the sizes of titles and
// summaries (about 400 bytes each).
void fillWithTexts(QList<LoadMemoryEntry> &list, qsizetype count)
{
    const QString sample = QStringLiteral("The team reviewed the roadmap and split the follow-up tasks. ");
    for (qsizetype i = 0; i < count; ++i) {
        auto &entry = list.emplaceBack();
        entry.text = sample.repeated(1 + int(i % 5));
        entry.number = int(i);
    }
}

// A first load as it meets memory: in a process of its own, on a thread of its own, a list of
// `count` entries with their texts. The entries start right after the list's header on a 2 MiB
// boundary; the texts made after the memory was readied take almost no page faults, while the same
// work on a thread without it takes one per 4 KiB page (the control shows that the count sees
// them); and where the kernel gives huge pages, readying and filling take a fault per 2 MiB, not
// one per 4 KiB (nothing touched a block before it was advised). Exits 0 when all of it holds.
[[noreturn]] void checkAFirstLoadsMemory(qsizetype count)
{
    bool holds = true;
    const auto fail = [&](const char *what, long value) {
        std::fprintf(stderr, "%lld entries: %s %ld\n", qlonglong(count), what, value);
        holds = false;
    };
    long fillFaults = 0;
    long allFaults = 0;
    bool fellBack = false;
    std::latch measured(1);
    std::latch released(1);
    // Kept alive while the control runs, so that the control's thread gets a part of the heap of
    // its own instead of this one's.
    std::thread readied([&] {
        const long fallbacksBefore = hugePageFallbacks();
        const long before = threadPageFaults();
        {
            loadmemory::LoadMemory memory(loadmemory::LoadMemory::listBytes<LoadMemoryEntry>(count),
                                          size_t(count) * 512);
            auto list = memory.emptyList<LoadMemoryEntry>(count);
            const uintptr_t header = uintptr_t(list.constData()) - sizeof(QArrayData);
            if (header % loadmemory::kHugePageBytes != 0)
                fail("entries off a 2 MiB boundary by", long(header % loadmemory::kHugePageBytes));
            const long filling = threadPageFaults();
            fillWithTexts(list, count);
            fillFaults = threadPageFaults() - filling;
            allFaults = threadPageFaults() - before;
            fellBack = hugePageFallbacks() != fallbacksBefore;
            measured.count_down();
            released.wait();
        }
    });
    measured.wait();
    long controlFaults = 0;
    std::thread control([&] {
        const long before = threadPageFaults();
        QList<LoadMemoryEntry> list;
        list.reserve(count);
        fillWithTexts(list, count);
        controlFaults = threadPageFaults() - before;
    });
    control.join();
    released.count_down();
    readied.join();
    if (controlFaults < 1500)
        fail("page faults without readied memory (too few to tell):", controlFaults);
    if (fillFaults >= 100)
        fail("page faults filling the readied memory:", fillFaults);
    // In 4 KiB pages: about 4,000 faults for 9,000 entries.
    if (kernelGivesHugePages() && !fellBack && allFaults >= 300)
        fail("page faults readying and filling on huge pages:", allFaults);
    std::fflush(stderr);
    std::_Exit(holds ? 0 : 1);
}

} // namespace

// 9,000 entries come from the heap; 40,000 are too many for it and get a mapping of their own.
TEST(LoadMemoryDeathTest, AFirstLoadsListAndTextsFillReadiedMemoryOnHugePages)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MURVANE_TEST_SANITIZER_ALLOCATOR
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURVANE_TEST_SANITIZER_ALLOCATOR
#endif
#ifdef MURVANE_TEST_SANITIZER_ALLOCATOR
    // The readied memory is the C library heap's; the address and thread sanitizers replace that
    // allocator with their own (red zones, freed blocks held back), and every write also faults in
    // their shadow.
    GTEST_SKIP() << "the sanitizer's allocator is not the heap this readies";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const qsizetype count : {qsizetype(9000), qsizetype(40000)}) {
        SCOPED_TRACE(count);
        EXPECT_EXIT(checkAFirstLoadsMemory(count), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace murvane::test
