// SPDX-License-Identifier: MIT
// Peaks as an analyzer finds them on a trace, for the marker searches.
#include "peaks.h"

#include <algorithm>
#include <limits>

namespace zemro::sim {

double frequencyOf(const StoredTrace &t, std::size_t i)
{
    const std::size_t n = t.values().size();
    return n > 1 ? t.startHz + (t.stopHz - t.startHz) * static_cast<double>(i) / static_cast<double>(n - 1) : t.startHz;
}

namespace {

constexpr double kNoPoint = std::numeric_limits<double>::infinity();

// The lowest point met walking out from each point, in the direction of
// `step`, until the trace rises above it or ends (kNoPoint when the walk
// meets no point at all).  One pass with a stack of the points not yet
// risen above, each with the lowest point since the one below it in the
// stack, instead of one walk per point: a million-point trace with a few
// tall tones costs a pass, not the length of the walks down their skirts.
template <class Visit>
void lowestOnTheWay(std::span<const double> v, bool forward, Visit visit)
{
    struct Entry {
        double value, lowest;
    };
    std::vector<Entry> stack;
    const std::size_t n = v.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = forward ? k : n - 1 - k;
        double lowest = kNoPoint;
        while (!stack.empty() && stack.back().value <= v[i]) {
            lowest = std::min(lowest, stack.back().lowest);
            stack.pop_back();
        }
        visit(i, lowest);
        stack.push_back({v[i], std::min(lowest, v[i])});
    }
}

}  // namespace

// A point's base is the higher of the lowest points on its two sides before
// the trace rises above it or ends.  A side that is empty (a peak at the
// edge of the trace) does not count; a trace with nothing lower has no peak.
// A plateau is one peak, at its first point.
std::vector<std::size_t> findPeaks(std::span<const double> v, const PeakRule &rule)
{
    const std::size_t n = v.size();
    std::vector<double> right(n);
    lowestOnTheWay(v, false, [&](std::size_t i, double lowest) { right[i] = lowest; });
    std::vector<double> left(n);
    lowestOnTheWay(v, true, [&](std::size_t i, double lowest) { left[i] = lowest; });
    std::vector<std::size_t> peaks;
    for (std::size_t i = 0; i < n;) {
        std::size_t last = i;
        while (last + 1 < n && v[last + 1] == v[i]) ++last;
        const bool rises = i == 0 || v[i - 1] < v[i];
        const bool falls = last + 1 == n || v[last + 1] < v[i];
        if (rises && falls && v[i] > rule.thresholdDb) {
            const double l = left[i], r = right[last];
            const double base = l == kNoPoint ? r : r == kNoPoint ? l
                                                                  : std::max(l, r);
            if (base != kNoPoint && v[i] - base >= rule.excursionDb) peaks.push_back(i);
        }
        i = last + 1;
    }
    return peaks;
}

}  // namespace zemro::sim
