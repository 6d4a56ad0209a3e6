// SPDX-License-Identifier: MIT
#include "timing.h"

#include <algorithm>
#include <cmath>

namespace zemro::measure {

// Times an operation on the steady clock and sums up such times by interpolated quantiles. What
// timeEach returns can go straight to spreadOf; each quantile call sorts its own copy, so the
// caller's order stays.
double quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For four values and q = 0.9, at is 2.7: the result lies 0.7 of the way from values[2] to
    // values[3].
    const double at = std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(at));
    // At q = 1 low is already the last index, so high must stop there.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

double median(std::vector<double> values) { return quantile(std::move(values), 0.5); }

Spread spreadOf(const std::vector<double> &values)
{
    return {values.size(), quantile(values, 0.5), quantile(values, 0.1), quantile(values, 0.9)};
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<double> timeEach(const std::function<bool()> &operation, std::size_t count, std::size_t warmUp)
{
    for (std::size_t i = 0; i < warmUp; ++i)
        if (!operation()) return {};
    std::vector<double> seconds;
    seconds.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        if (!operation()) break;
        seconds.push_back(secondsSince(start));
    }
    return seconds;
}

}  // namespace zemro::measure
