// The engine's worker pool. Workers spin briefly after a job (the next one usually follows within
// microseconds: a decoder step is a few dozen of them), then sleep on a futex.
#include "Parallel.h"

#include "UsableCores.h"
#include "WhisperError.h"

#include "MurvaneLibraries/Libraries.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MURVANE_CPU_RELAX() _mm_pause()
#else
#define MURVANE_CPU_RELAX() std::this_thread::yield()
#endif

extern "C" void openblas_set_num_threads(int);

namespace murvane::whisper {

namespace {

constexpr int kSpinRounds = 4000;
thread_local bool t_inPool = false;

// A job's pieces are claimed from one word that holds the job's number, the next piece and the
// piece count, so a worker that wakes late for a finished job claims nothing and never touches
// it; the caller waits only for the pieces, never for a worker the system has not run yet.
class WorkerPool
{
public:
    explicit WorkerPool(int threads)
    {
        for (int i = 1; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~WorkerPool()
    {
        m_stop = true;
        m_generation.fetch_add(1, std::memory_order_release);
        m_generation.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    int size() const { return static_cast<int>(m_threads.size()) + 1; }

    // Runs task(i) for every i in [0, pieces) (pieces < 65536) and returns when all are done.
    void run(int pieces, const std::function<void(int)> &task)
    {
        const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
        m_task = &task;
        m_completed.store(0, std::memory_order_relaxed);
        m_claims.store(pack(generation, 0, pieces), std::memory_order_release);
        m_generation.store(generation, std::memory_order_release);
        m_generation.notify_all();
        t_inPool = true;
        const int done = drain(generation);
        t_inPool = false;
        if (done < pieces) {
            m_completed.fetch_add(done, std::memory_order_acq_rel);
            for (int spins = 0; m_completed.load(std::memory_order_acquire) != pieces; ++spins) {
                if (spins < kSpinRounds)
                    MURVANE_CPU_RELAX();
                else
                    std::this_thread::yield();
            }
        }
    }

private:
    static uint64_t pack(uint32_t generation, uint32_t next, uint32_t pieces)
    {
        return static_cast<uint64_t>(generation) << 32 | next << 16 | pieces;
    }

    // Claims and runs pieces of job `generation`; returns how many it ran.
    int drain(uint32_t generation)
    {
        int ran = 0;
        uint64_t claims = m_claims.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t next = (claims >> 16) & 0xffff, pieces = claims & 0xffff;
            if (claims >> 32 != generation || next >= pieces)
                return ran;
            if (!m_claims.compare_exchange_weak(claims, claims + (1u << 16), std::memory_order_acq_rel))
                continue;
            (*m_task)(static_cast<int>(next));
            ++ran;
            claims = m_claims.load(std::memory_order_acquire);
        }
    }

    void work()
    {
        t_inPool = true;
        uint32_t seen = 0;
        for (;;) {
            for (int spins = 0; spins < kSpinRounds && m_generation.load(std::memory_order_acquire) == seen; ++spins)
                MURVANE_CPU_RELAX();
            m_generation.wait(seen, std::memory_order_acquire);
            seen = m_generation.load(std::memory_order_acquire);
            if (m_stop)
                return;
            if (const int ran = drain(seen))
                m_completed.fetch_add(ran, std::memory_order_release);
        }
    }

    std::vector<std::thread> m_threads;
    const std::function<void(int)> *m_task = nullptr;
    std::atomic<uint64_t> m_claims{0};
    std::atomic<int> m_completed{0};
    std::atomic<uint32_t> m_generation{0};
    std::atomic<bool> m_stop{false};
};

std::mutex g_poolMutex; // held by the thread using the pool, and while it is replaced
std::unique_ptr<WorkerPool> g_pool;
// 0 until set: the cores the process may use, not those the machine has (on two allowed cores of
// fifteen, fifteen workers took turns on two).
std::atomic<int> g_threads{0};

} // namespace

void setEngineThreads(int threads)
{
    threads = std::max(1, threads);
    std::lock_guard lock(g_poolMutex);
    g_threads = threads;
    if (g_pool && g_pool->size() != threads)
        g_pool.reset();
}

int threadCount()
{
    if (const int threads = g_threads.load())
        return threads;
    static const int usable = UsableCores::usableCores();
    return usable;
}

void parallelFor(int count, const std::function<void(int, int)> &body, int grain)
{
    if (count <= 0)
        return;
    grain = std::max(1, grain);
    const int threads = threadCount();
    // A few pieces per worker, so a worker the system preempts does not hold the others up.
    const int pieces = std::clamp(count / grain, 1, threads == 1 ? 1 : std::min(threads * 4, 0xffff));
    std::unique_lock lock(g_poolMutex, std::defer_lock);
    if (pieces <= 1 || t_inPool || !lock.try_lock()) {
        body(0, count);
        return;
    }
    if (!g_pool) {
        // The matrix library runs inside the pieces, on one thread each.
        requireMatrixLibrary();
        openblas_set_num_threads(1);
        g_pool = std::make_unique<WorkerPool>(threads);
    }
    const int piece = (count + pieces - 1) / pieces;
    const std::function<void(int)> task = [&](int i) {
        const int begin = i * piece, end = std::min(count, begin + piece);
        if (begin < end)
            body(begin, end);
    };
    g_pool->run((count + piece - 1) / piece, task);
}

OnCallingThreadOnly::OnCallingThreadOnly()
    : m_before(t_inPool)
{
    t_inPool = true;
}

OnCallingThreadOnly::~OnCallingThreadOnly()
{
    t_inPool = m_before;
}

void requireMatrixLibrary()
{
    if (const std::string &missing = libraries::openBlas().open(); !missing.empty())
        fail(QString::fromStdString(missing));
}

} // namespace murvane::whisper
