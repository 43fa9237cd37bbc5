// What the benchmarks share for their figures: a percentile and the median of a list of timings.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The value at fraction `p` of the sorted list (nearest rank).
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

} // namespace bench
