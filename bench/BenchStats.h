// What the benchmarks share for their figures: a percentile and the median of a list of timings, and
// the median of one figure over a benchmark's runs.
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

// The median over the runs of the figure `field` (a member of the run's type).
template<typename Run, typename Field>
double medianOf(const std::vector<Run> &runs, Field Run::*field)
{
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(double(run.*field));
    return median(std::move(values));
}

} // namespace bench
