// Memory for whole-list loads: lists laid out for huge pages stay ordinary lists, and a primed
// heap spares the texts that follow their page faults.
#include "MurvaneDataStore/LoadMemory.h"

#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <cstdint>
#include <thread>
#include <vector>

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

// Runs `work` on a thread of its own (which gets its own part of the heap) and returns the page
// faults it took.
template<typename Work>
long faultsOnFreshThread(Work work)
{
    long faults = 0;
    std::thread thread([&] {
        const long before = threadPageFaults();
        work();
        faults = threadPageFaults() - before;
    });
    thread.join();
    return faults;
}

// Texts of about `bytes` in all, in the sizes a list's titles and summaries have.
std::vector<QString> makeTexts(size_t bytes)
{
    std::vector<QString> texts;
    const QString sample = QStringLiteral("The team reviewed the roadmap and split the follow-up tasks. ");
    for (size_t made = 0; made < bytes;) {
        texts.push_back(sample.repeated(1 + int(texts.size() % 5)));
        made += size_t(texts.back().size()) * 2 + 48;
    }
    return texts;
}

} // namespace

TEST(LoadMemoryTest, ListsOfEverySizeHoldTheirEntriesGrowAndCopyApart)
{
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(1500), qsizetype(2500), qsizetype(9000)}) {
        SCOPED_TRACE(count);
        auto list = loadmemory::emptyListOnHugePages<LoadMemoryEntry>(count);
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

// A list of more than one huge page starts right after its header on a 2 MiB boundary and, where
// the kernel gives huge pages, filling it takes a fault per 2 MiB instead of one per 4 KiB.
TEST(LoadMemoryTest, ALargeListFillsOnHugePages)
{
    constexpr qsizetype count = 9000; // about 9 MiB
    auto list = loadmemory::emptyListOnHugePages<LoadMemoryEntry>(count);
    const uintptr_t header = uintptr_t(list.constData()) - sizeof(QArrayData);
    EXPECT_EQ(header % loadmemory::kHugePageBytes, 0u);
    const long fallbacksBefore = hugePageFallbacks();
    const long before = threadPageFaults();
    for (qsizetype i = 0; i < count; ++i)
        list.emplaceBack().number = int(i);
    const long faults = threadPageFaults() - before;
    if (!kernelGivesHugePages())
        GTEST_SKIP() << "transparent huge pages are off";
    if (hugePageFallbacks() != fallbacksBefore)
        GTEST_SKIP() << "the kernel had no huge page free for a while (memory is fragmented)";
    // 9 MiB in 4 KiB pages would be over 2,300 faults.
    EXPECT_LT(faults, 200);
}

// Texts made after priming the heap for them take almost no page faults; the same texts on a
// thread without it take one per 4 KiB page (the control shows that the count sees them).
TEST(LoadMemoryTest, TextsAfterPrimingTheHeapTakeAlmostNoPageFaults)
{
    constexpr size_t bytes = size_t(8) << 20;
    // The control first: a thread that ends hands its part of the heap to the next one.
    std::vector<QString> control;
    const long unprimed = faultsOnFreshThread([&] { control = makeTexts(bytes); });
    std::vector<QString> kept;
    long primed = 0;
    std::thread thread([&] {
        loadmemory::PrimedHeap heap(bytes);
        const long before = threadPageFaults();
        kept = makeTexts(bytes);
        primed = threadPageFaults() - before;
    });
    thread.join();
    EXPECT_GT(unprimed, 1000);
    EXPECT_LT(primed, 100);
    ASSERT_EQ(kept.size(), control.size());
    EXPECT_EQ(kept.back(), control.back());
}

} // namespace murvane::test
