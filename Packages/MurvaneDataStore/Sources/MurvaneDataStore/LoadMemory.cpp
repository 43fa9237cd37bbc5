// Huge pages and a readied heap for whole-list loads.
#include "MurvaneDataStore/LoadMemory.h"

#include "MurvaneAPI/APIDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

// Older C library headers lack the newer advice value; kernels that lack it refuse it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace murvane::loadmemory {

namespace {

constexpr uintptr_t kHugeBytes = kHugePageBytes;
// The C library's ceiling for the adaptive limit below which its heap serves a request.
constexpr size_t kLargestFromHeap = size_t(32) << 20;

uintptr_t floorToHugePage(uintptr_t address)
{
    return address & ~(kHugeBytes - 1);
}

uintptr_t ceilToHugePage(uintptr_t address)
{
    return (address + kHugeBytes - 1) & ~(kHugeBytes - 1);
}

// The huge pages of the list's block and of the texts' room in the order a load reaches them: it
// writes an entry, then that entry's texts, so both advance through their part at the same pace.
std::vector<uintptr_t> readyingOrder(uintptr_t list, size_t listPages, uintptr_t texts, size_t textPages)
{
    std::vector<uintptr_t> blocks;
    blocks.reserve(listPages + textPages);
    size_t l = 0;
    size_t t = 0;
    while (l < listPages || t < textPages) {
        // The middle of the list's next page against the middle of the texts' next page, as a
        // share of each part.
        if (t == textPages || (l < listPages && (2 * l + 1) * textPages <= (2 * t + 1) * listPages))
            blocks.push_back(list + l++ * kHugeBytes);
        else
            blocks.push_back(texts + t++ * kHugeBytes);
    }
    return blocks;
}

} // namespace

struct LoadMemory::Readying
{
    explicit Readying(std::vector<uintptr_t> order)
        : blocks(std::move(order))
    {
        helpers.reserve(2); // nothing throws once a helper runs
        // Both start only once both are there: a fault-in holds the process's memory map for
        // reading, and making a thread's stack waits for it to write the map.
        for (int i = 0; i < 2 && blocks.size() > size_t(i); ++i) {
            try {
                helpers.emplace_back([this] {
                    started.wait(false);
                    run();
                });
            } catch (const std::system_error &) {
                break; // no thread to be had: the load faults its pages in as it writes them
            }
        }
        started.store(true);
        started.notify_all();
    }
    ~Readying()
    {
        stop.store(true);
        for (std::thread &helper : helpers)
            helper.join();
    }

    // Only ever the kernel's fault-in, which leaves what the load wrote as it is; with a kernel
    // that lacks it the load touches its pages itself.
    void run()
    {
        for (size_t i = next.fetch_add(1); i < blocks.size() && !stop.load(); i = next.fetch_add(1)) {
            if (::madvise(reinterpret_cast<void *>(blocks[i]), kHugeBytes, MADV_POPULATE_WRITE) != 0) {
                stop.store(true);
                return;
            }
        }
    }

    const std::vector<uintptr_t> blocks;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::vector<std::thread> helpers;
};

LoadMemory::LoadMemory(size_t listBytes, size_t textBytes)
{
#if defined(__GLIBC__)
    const size_t list = listBytes > kHugeBytes ? ceilToHugePage(listBytes) : 0;
    size_t texts = textBytes >= kHugeBytes ? textBytes : 0;
    if (list + texts == 0)
        return;
    if (list && list + texts + kHugeBytes > kLargestFromHeap) {
        // Too large for the heap: the list gets a mapping of its own, advised before its first
        // byte is written; the texts alone get the heap, as far as it goes.
        m_list = std::aligned_alloc(kHugeBytes, list);
        if (m_list) {
            m_listBytes = list;
            murvane::detail::adviseHugePages(m_list, list);
        }
        texts = std::min(texts, kLargestFromHeap - 2 * kHugeBytes);
    }
    const bool listFromHeap = list && !m_list;
    const size_t wanted = ceilToHugePage((listFromHeap ? list : 0) + texts);
    if (wanted == 0)
        return;
    // One huge page more than wanted: the block rarely starts on a huge page, and only the whole
    // huge pages wanted from its first one on are readied.
    const size_t block = wanted + kHugeBytes;
    // The C library serves a request above an adaptive limit from a mapping of its own, given back
    // to the system when freed, and raises the limit to the size of such a block once it is freed:
    // requests this large then come from the thread's heap, and what they free stays there.
    void *volatile mapped = ::malloc(block);
    ::free(mapped);
    char *lead = static_cast<char *>(::malloc(block));
    if (!lead)
        return;
    const uintptr_t begin = ceilToHugePage(uintptr_t(lead));
    const uintptr_t end = std::min(floorToHugePage(uintptr_t(lead) + block), begin + wanted);
    if (end > begin) {
        murvane::detail::adviseHugePages(reinterpret_cast<const void *>(begin), end - begin);
        // The helpers start before anything below touches the readied pages: the bookkeeping of
        // the spacer and of the list's block writes into the first page of the list and of the
        // texts, each then faulted in by a helper at once instead of one after the other here.
        // The list's block is to start on the first readied page, the texts after it.
        const size_t pages = (end - begin) / kHugeBytes;
        const size_t listPages = listFromHeap ? std::min(pages, list / kHugeBytes) : 0;
        try {
            m_readying = std::make_unique<Readying>(
                    readyingOrder(begin, listPages, begin + listPages * kHugeBytes, pages - listPages));
        } catch (const std::bad_alloc &) {
            // the load faults its pages in as it writes them
        }
    }
    // The freed block is the heap's free end again; a spacer over its part in front of the first
    // huge page (sized so that the allocator's bookkeeping for it ends just there) makes what
    // follows start on the readied pages: the list's block first, then the texts.
    const size_t gap = begin - uintptr_t(lead);
    ::free(lead);
    if (gap >= 64)
        m_spacer = ::malloc(gap - 8);
    if (listFromHeap) {
        m_list = std::aligned_alloc(kHugeBytes, list);
        if (m_list) {
            m_listBytes = list;
            // Advised already when it lies on the readied pages (advice waits for the helpers).
            const auto at = uintptr_t(m_list);
            if (at < begin || at + list > end)
                murvane::detail::adviseHugePages(m_list, list);
        }
    }
#else
    Q_UNUSED(listBytes);
    Q_UNUSED(textBytes);
#endif
}

LoadMemory::~LoadMemory()
{
    m_readying.reset();
    ::free(m_list);
    ::free(m_spacer);
}

} // namespace murvane::loadmemory
