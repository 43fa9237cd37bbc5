// Workers for the engine's element-wise loops.
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace murvane::whisper {

namespace {
std::atomic<int> g_threads{static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))};
}

void setEngineThreads(int threads)
{
    g_threads = std::max(1, threads);
}

int threadCount()
{
    return g_threads.load();
}

void parallelFor(int count, const std::function<void(int, int)> &body, int grain)
{
    const int workers = std::clamp(count / std::max(1, grain), 1, threadCount());
    if (workers <= 1) {
        if (count > 0)
            body(0, count);
        return;
    }
    const int piece = (count + workers - 1) / workers;
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (int w = 1; w < workers; ++w) {
        const int begin = w * piece, end = std::min(count, begin + piece);
        if (begin < end)
            threads.emplace_back([&body, begin, end] { body(begin, end); });
    }
    body(0, std::min(count, piece));
    for (std::thread &t : threads)
        t.join();
}

} // namespace murvane::whisper
