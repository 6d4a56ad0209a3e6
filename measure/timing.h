// SPDX-License-Identifier: MIT
// Timing an operation and summing the times up: what the benchmarks of
// bench/ and `zemro bench` both report, computed once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace zemro::measure {

using Clock = std::chrono::steady_clock;

// The q quantile (0 <= q <= 1) of the values, interpolated linearly between
// the two nearest ranks (numpy's default, Python's statistics.quantiles with
// method="inclusive"); 0 when there are none.
double quantile(std::vector<double> values, double q);
double median(std::vector<double> values);

// How a set of times spreads: the median and the 10th and 90th percentiles,
// which one slow call on a loaded machine moves far less than a mean.
struct Spread {
    std::size_t count = 0;
    double median = 0, p10 = 0, p90 = 0;
};
Spread spreadOf(const std::vector<double> &values);

double secondsSince(Clock::time_point start);

// Calls `operation` `warmUp` times untimed (connections, caches and the
// instrument's first answer settle), then `count` times, each timed on its
// own; the seconds of each.  Stops at the first call that returns false and
// returns the times so far.
std::vector<double> timeEach(const std::function<bool()> &operation, std::size_t count, std::size_t warmUp = 1);

}  // namespace zemro::measure
