// Readying memory for a whole-list load: a list of ten thousand entries and their texts are
// megabytes that a process touches for the first time, and on a virtual machine each first touch
// of a 4 KiB page costs tens of microseconds, while a 2 MiB page costs about as much as ten of
// them. Everything here is about where memory comes from, never what it holds: where the kernel or
// the C library does not follow the advice, the pages are simply the usual ones.
#pragma once

#include <QList>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace murvane::loadmemory {

constexpr size_t kHugePageBytes = size_t(2) << 20;

// The memory one whole-list load works in, for as long as the load runs: a block for the list on a
// 2 MiB boundary, whole huge pages long, and after it room for about `textBytes` of small
// allocations (the entries' texts), both taken from this thread's part of the C library's heap at
// once, on huge pages where the kernel has them. Two helper threads fault the huge pages in while
// the load goes on, each taking the next page in the order the load reaches them (list and texts
// side by side); the load faults in itself a page they have not reached yet, and waits for them
// when it ends. The heap keeps what the load frees for the next one, whose pages are then in place
// already. A list or texts under a huge page get nothing.
class LoadMemory
{
public:
    LoadMemory(size_t listBytes, size_t textBytes);
    ~LoadMemory();
    LoadMemory(const LoadMemory &) = delete;
    LoadMemory &operator=(const LoadMemory &) = delete;

    // The bytes a list of `count` entries of T takes with its header.
    template<typename T>
    static size_t listBytes(qsizetype count)
    {
        return listOffset<T>() + size_t(std::max<qsizetype>(count, 0)) * sizeof(T);
    }

    // An empty list with room for at least `count` entries: in the readied block when it was made
    // for them, a plain reservation otherwise. Call it once, before the texts are made.
    template<typename T>
    QList<T> emptyList(qsizetype count)
    {
        using Data = QTypedArrayData<T>;
        QList<T> list;
        if (count <= 0)
            return list;
        if (!m_list || listBytes<T>(count) > m_listBytes) {
            list.reserve(count);
            return list;
        }
        // The header the list's own allocation writes; the list frees (or grows) the block with
        // the C library as it does its own.
        auto *header = ::new (m_list) Data;
        header->ref_.storeRelaxed(1);
        header->flags = QArrayData::CapacityReserved;
        header->alloc = qsizetype((m_listBytes - listOffset<T>()) / sizeof(T));
        m_list = nullptr;
        list = QList<T>(QArrayDataPointer<T>(header, Data::dataStart(header, listAlignment<T>()), 0));
        return list;
    }

private:
    template<typename T>
    static constexpr size_t listAlignment()
    {
        return alignof(typename QTypedArrayData<T>::AlignmentDummy);
    }
    // Where the entries start after the list's header, as the list's own allocation places them.
    template<typename T>
    static constexpr size_t listOffset()
    {
        return (sizeof(QArrayData) + listAlignment<T>() - 1) & ~(listAlignment<T>() - 1);
    }

    // The helpers faulting the readied pages in; stopped and waited for first when the load ends.
    struct Readying;
    std::unique_ptr<Readying> m_readying;
    void *m_list = nullptr;
    size_t m_listBytes = 0;
    // Holds the heap's memory in front of the first huge page, so what follows starts on it.
    void *m_spacer = nullptr;
};

} // namespace murvane::loadmemory
