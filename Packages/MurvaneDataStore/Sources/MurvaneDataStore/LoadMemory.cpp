// Huge pages and a readied heap for whole-list loads.
#include "MurvaneDataStore/LoadMemory.h"

#include "MurvaneAPI/APIDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

} // namespace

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
        murvane::detail::populateHugePages(reinterpret_cast<const void *>(begin), end - begin);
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
    ::free(m_list);
    ::free(m_spacer);
}

} // namespace murvane::loadmemory
