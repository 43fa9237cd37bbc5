// Memory for whole-list loads: lists laid out for huge pages stay ordinary lists, and a first
// load's list and texts fill the memory readied for them, advised for huge pages.
#include "MurvaneDataStore/LoadMemory.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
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

// The stretches of this process's memory advised for huge pages (MADV_HUGEPAGE: "hg" among the
// flags /proc/self/smaps lists for each mapping), or nothing where the kernel has no huge pages to
// advise. The advice is what the program asks; whether a huge page backs it is the kernel's.
std::optional<std::vector<std::pair<uintptr_t, uintptr_t>>> adviseHugePageStretches()
{
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        return std::nullopt;
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::vector<std::pair<uintptr_t, uintptr_t>> advised;
    std::pair<uintptr_t, uintptr_t> mapping{0, 0};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.endsWith(':') && !line.contains(": ")) {
            mapping = {uintptr_t(line.left(dash).toULongLong(nullptr, 16)),
                       uintptr_t(line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16))};
        } else if (line.startsWith("VmFlags:") && line.mid(8).split(' ').contains("hg")) {
            advised.push_back(mapping);
        }
    }
    return advised;
}

bool inStretches(const std::vector<std::pair<uintptr_t, uintptr_t>> &stretches, const void *at)
{
    const auto address = uintptr_t(at);
    return std::any_of(stretches.cbegin(), stretches.cend(),
                       [&](const auto &stretch) { return address >= stretch.first && address < stretch.second; });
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

QString textSample()
{
    return QStringLiteral("The team reviewed the roadmap and split the follow-up tasks. ");
}

// Fills a list as a load does: each entry with a text, in the sizes of titles and summaries (about
// 400 bytes each); every fifth is the sample itself and owns no memory.
void fillWithTexts(QList<LoadMemoryEntry> &list, qsizetype count)
{
    const QString sample = textSample();
    for (qsizetype i = 0; i < count; ++i) {
        auto &entry = list.emplaceBack();
        entry.text = sample.repeated(1 + int(i % 5));
        entry.number = int(i);
    }
}

// A first load as it meets memory: in a process of its own, on a thread of its own, a list of
// `count` entries with their texts. The entries start right after the list's header on a 2 MiB
// boundary, and the list and the texts made after the memory was readied lie in memory advised for
// huge pages (where the kernel has them to advise). How many page faults filling it takes is the
// machine's (bench_load_memory measures it). Exits 0 when all of it holds.
[[noreturn]] void checkAFirstLoadsMemory(qsizetype count)
{
    bool holds = true;
    const auto fail = [&](const char *what, long value) {
        std::fprintf(stderr, "%lld entries: %s %ld\n", qlonglong(count), what, value);
        holds = false;
    };
    std::thread load([&] {
        // A load's thread has allocated before it readies memory (its statement, the row count).
        const QByteArray statement = QByteArray("SELECT count(*) FROM ") + QByteArray::number(count);
        loadmemory::LoadMemory memory(loadmemory::LoadMemory::listBytes<LoadMemoryEntry>(count), size_t(count) * 512);
        auto list = memory.emptyList<LoadMemoryEntry>(count);
        const uintptr_t header = uintptr_t(list.constData()) - sizeof(QArrayData);
        if (header % loadmemory::kHugePageBytes != 0)
            fail("entries off a 2 MiB boundary by", long(header % loadmemory::kHugePageBytes));
        const LoadMemoryEntry *entries = list.constData();
        fillWithTexts(list, count);
        if (list.constData() != entries)
            fail("the list moved while it was filled; capacity", long(list.capacity()));
        const auto advised = adviseHugePageStretches();
        if (!advised)
            return;
        if (!inStretches(*advised, list.constData()) || !inStretches(*advised, &list.constLast()))
            fail("the list's entries lie outside memory advised for huge pages; entries", long(list.size()));
        const QChar *sample = textSample().constData();
        long outside = 0;
        for (const LoadMemoryEntry &entry : std::as_const(list))
            outside += entry.text.constData() == sample || inStretches(*advised, entry.text.constData()) ? 0 : 1;
        if (outside > 0)
            fail("texts made after the memory was readied that lie outside it:", outside);
    });
    load.join();
    std::fflush(stderr);
    std::_Exit(holds ? 0 : 1);
}

} // namespace

// 9,000 entries come from the heap; 40,000 are too many for it and get a mapping of their own.
TEST(LoadMemoryDeathTest, AFirstLoadsListAndTextsFillMemoryReadiedForHugePages)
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
    // allocator with their own (red zones, freed blocks held back), which the texts come from.
    GTEST_SKIP() << "the sanitizer's allocator is not the heap this readies";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const qsizetype count : {qsizetype(9000), qsizetype(40000)}) {
        SCOPED_TRACE(count);
        EXPECT_EXIT(checkAFirstLoadsMemory(count), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace murvane::test
