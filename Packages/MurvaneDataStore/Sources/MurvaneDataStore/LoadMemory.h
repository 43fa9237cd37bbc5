// Readying memory for a whole-list load: a list of ten thousand entries and their texts are
// megabytes that a process touches for the first time, and on a virtual machine each first touch
// of a 4 KiB page costs tens of microseconds, while a 2 MiB page costs about as much as one of them.
// Everything here is advice about where memory comes from: what the memory holds never changes,
// and where the kernel or the C library does not follow it the pages are simply the usual ones.
#pragma once

#include <QList>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace murvane::loadmemory {

constexpr size_t kHugePageBytes = size_t(2) << 20;

// Asks for huge pages under the whole 2 MiB blocks of the range (before anything touches them:
// a block that holds a 4 KiB page already stays in 4 KiB pages).
void adviseHugePages(void *data, size_t bytes);

// An empty list with room for at least `count` entries. A list of more than one huge page gets a
// block of its own on a 2 MiB boundary, whole huge pages long, advised before its first byte is
// written, so that every page under it can be a huge one; a smaller one is a plain reservation.
template<typename T>
QList<T> emptyListOnHugePages(qsizetype count)
{
    using Data = QTypedArrayData<T>;
    constexpr size_t alignment = alignof(typename Data::AlignmentDummy);
    // Where the entries start after the list's header, as the list's own allocation places them.
    constexpr size_t offset = (sizeof(QArrayData) + alignment - 1) & ~(alignment - 1);
    QList<T> list;
    if (count <= 0)
        return list;
    const size_t needed = offset + size_t(count) * sizeof(T);
    if (needed <= kHugePageBytes) {
        list.reserve(count);
        return list;
    }
    const size_t bytes = (needed + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void *memory = std::aligned_alloc(kHugePageBytes, bytes);
    if (!memory) {
        list.reserve(count);
        return list;
    }
    adviseHugePages(memory, bytes);
    // The header the list's own allocation writes; the list frees (or grows) the block with the
    // C library as it does its own.
    auto *header = ::new (memory) Data;
    header->ref_.storeRelaxed(1);
    header->flags = QArrayData::CapacityReserved;
    header->alloc = qsizetype((bytes - offset) / sizeof(T));
    list = QList<T>(QArrayDataPointer<T>(header, Data::dataStart(header, alignment), 0));
    return list;
}

// Readies this thread's part of the C library's heap, while it lives, for about `bytes` of small
// allocations that come next (the texts of a whole list): the memory is taken from the system at
// once, on huge pages where the kernel has them, and handed back to the heap unused, so the
// allocations that follow find it there instead of faulting in each page on its first touch.
class PrimedHeap
{
public:
    explicit PrimedHeap(size_t bytes);
    ~PrimedHeap();
    PrimedHeap(const PrimedHeap &) = delete;
    PrimedHeap &operator=(const PrimedHeap &) = delete;

private:
    // Holds the heap's memory in front of the first huge page, so the allocations start on it.
    void *m_spacer = nullptr;
};

} // namespace murvane::loadmemory
