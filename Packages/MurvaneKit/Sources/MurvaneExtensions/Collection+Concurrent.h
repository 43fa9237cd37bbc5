// A compact-map that spreads its work over the processor cores in a few large chunks.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QList>
#include <QThread>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

namespace murvane::Collection {

// Elements per chunk: count spread over `parts` chunks (rounded up), at least minimumChunkSize.
inline qsizetype concurrentChunkSize(qsizetype count, qsizetype minimumChunkSize, int parts)
{
    const float perPart = float(count) / float(std::max(parts, 1));
    return std::max<qsizetype>(qsizetype(std::ceil(perPart)), std::max<qsizetype>(minimumChunkSize, 1));
}

namespace detail {

template<typename Element, typename Result>
QCoro::Task<QList<Result>> concurrentCompactMap(std::vector<Element> elements, qsizetype minimumChunkSize,
                                                std::function<std::optional<Result>(const Element &)> transform)
{
    if (elements.empty())
        co_return QList<Result>{};
    const qsizetype count = qsizetype(elements.size());
    const qsizetype size = concurrentChunkSize(count, minimumChunkSize, QThread::idealThreadCount());
    QList<QFuture<QList<Result>>> chunks;
    for (qsizetype start = 0; start < count; start += size) {
        const qsizetype end = std::min(start + size, count);
        // elements and transform live in this frame until every chunk has been awaited.
        chunks.append(QtConcurrent::run([&elements, &transform, start, end] {
            QList<Result> present;
            for (qsizetype i = start; i < end; ++i) {
                if (std::optional<Result> value = transform(elements[std::size_t(i)]))
                    present.append(std::move(*value));
            }
            return present;
        }));
    }
    // Every chunk is awaited before anything leaves this frame: a transform that throws in one chunk
    // must not free the elements the other chunks are still reading. The first failure is rethrown.
    QList<Result> results;
    std::exception_ptr failure;
    for (QFuture<QList<Result>> &chunk : chunks) {
        try {
            QList<Result> present = co_await chunk;
            if (!failure)
                results.append(std::move(present));
        } catch (const QUnhandledException &wrapped) {
            // The thread pool wraps what the transform threw: the caller gets the original.
            if (!failure)
                failure = wrapped.exception() ? wrapped.exception() : std::current_exception();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return results;
}

} // namespace detail

// Applies transform to every element on worker threads, one task per chunk (at most one chunk per
// active core unless the minimum chunk size makes fewer), and returns the present results. Within a
// chunk results keep the input order; chunks are joined in input order. The transform is called
// concurrently and must be safe for that. The elements are copied before this returns, so the
// caller may change its collection afterwards.
template<typename Container, typename Transform>
auto concurrentCompactMap(const Container &elements, qsizetype minimumChunkSize, Transform transform)
{
    using Element = typename Container::value_type;
    using Result = typename std::invoke_result_t<Transform &, const Element &>::value_type;
    return detail::concurrentCompactMap<Element, Result>(std::vector<Element>(std::begin(elements), std::end(elements)),
                                                         minimumChunkSize, std::move(transform));
}

} // namespace murvane::Collection
