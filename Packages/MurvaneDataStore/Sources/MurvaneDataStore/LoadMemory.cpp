// Huge pages and a primed heap for whole-list loads.
#include "MurvaneDataStore/LoadMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

// Older C library headers lack the newer advice value; kernels that lack it refuse it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace murvane::loadmemory {

namespace {

constexpr uintptr_t kHugeBytes = kHugePageBytes;

uintptr_t floorToHugePage(uintptr_t address)
{
    return address & ~(kHugeBytes - 1);
}

uintptr_t ceilToHugePage(uintptr_t address)
{
    return (address + kHugeBytes - 1) & ~(kHugeBytes - 1);
}

} // namespace

void adviseHugePages(void *data, size_t bytes)
{
    const uintptr_t begin = ceilToHugePage(uintptr_t(data));
    const uintptr_t end = floorToHugePage(uintptr_t(data) + bytes);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

PrimedHeap::PrimedHeap(size_t bytes)
{
#if defined(__GLIBC__)
    // The C library serves a request above an adaptive limit from a mapping of its own and, once
    // such a block is freed, raises the limit to its size (up to 32 MiB): the same request then
    // comes from the thread's heap and, freed, stays there for the allocations that follow.
    constexpr size_t kLargest = size_t(32) << 20;
    if (bytes < kHugeBytes)
        return;
    // One huge page more than asked: the block rarely starts on a huge page, and only the whole
    // huge pages in it are readied.
    const size_t block = std::min(ceilToHugePage(bytes) + kHugeBytes, kLargest) - 64;
    void *volatile mapped = ::malloc(block);
    ::free(mapped);
    char *lead = static_cast<char *>(::malloc(block));
    if (!lead)
        return;
    const uintptr_t begin = ceilToHugePage(uintptr_t(lead));
    const uintptr_t end = floorToHugePage(uintptr_t(lead) + block);
    if (end <= begin) {
        ::free(lead);
        return;
    }
    adviseHugePages(reinterpret_cast<void *>(begin), end - begin);
    // One call instead of a fault per page; touched page by page where the kernel lacks it.
    if (::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0) {
        const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
        for (uintptr_t at = begin; at < end; at += page)
            *reinterpret_cast<volatile char *>(at) = 0;
    }
    // The freed block is the heap's free end again; a spacer over its part in front of the first
    // huge page (sized so that the allocator's bookkeeping for it ends just there) lets the
    // allocations that follow start on the readied pages.
    const size_t gap = begin - uintptr_t(lead);
    ::free(lead);
    if (gap >= 64)
        m_spacer = ::malloc(gap - 8);
#else
    Q_UNUSED(bytes);
#endif
}

PrimedHeap::~PrimedHeap()
{
    ::free(m_spacer);
}

} // namespace murvane::loadmemory
