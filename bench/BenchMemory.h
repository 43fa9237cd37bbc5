// What the benchmarks share for memory figures: this process's resident size, read from /proc.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

// Resident memory of this process in KiB (0 when /proc cannot be read).
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// KiB of the heap in use now: unlike the resident size, it falls again when an earlier run's
// objects are freed, so the difference around building a view is what that view holds.
inline double heapInUseKiB()
{
    return double(mallinfo2().uordblks) / 1024.0;
}

// The peak resident memory of another running process in KiB, from /proc (0 once it has ended).
// A spawned child's own ru_maxrss cannot serve: the kernel carries the spawning process's peak
// across the child's exec into it.
inline long peakResidentKiBOf(long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// The largest resident size of this process seen while it lives, sampled on a thread of its own
// every `intervalMs`; `start()` is the size when sampling began.
class MemorySampler
{
public:
    explicit MemorySampler(int intervalMs)
        : m_start(residentKiB())
        , m_peak(m_start)
        , m_thread([this, intervalMs] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), residentKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        })
    {
    }
    MemorySampler(const MemorySampler &) = delete;
    MemorySampler &operator=(const MemorySampler &) = delete;
    ~MemorySampler() { stop(); }
    // Ends the sampling; the peak seen.
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }
    long start() const { return m_start; }
    long peak() const { return m_peak; }

private:
    long m_start;
    std::atomic<long> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace bench
