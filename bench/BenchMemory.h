// What the benchmarks share for memory figures: this process's resident size, read from /proc.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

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

} // namespace bench
