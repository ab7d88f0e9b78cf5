// The figure the benchmarks report for a set of runs: the middle one, which one slow run on a
// shared machine does not move.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The median of `values`; 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
