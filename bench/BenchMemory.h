// What the benchmarks share for memory figures: this process's resident size, read from /proc.
#pragma once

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

} // namespace bench
