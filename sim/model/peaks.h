// SPDX-License-Identifier: MIT
// What the analyzer calls a peak of a trace, and where a trace's points lie.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "instrument_model.h"

namespace zemro::sim {

// The frequency of point i of a trace.
double frequencyOf(const StoredTrace &trace, std::size_t i);

// How a peak search tells a signal from noise: a peak rises at least
// `excursionDb` above the lower of the deepest points on either side of it
// (before the trace rises higher or ends), and lies above `thresholdDb`.
struct PeakRule {
    double excursionDb = 6;
    double thresholdDb = -120;
};

// The indices of every peak of `values` by the rule, in ascending order.
std::vector<std::size_t> findPeaks(std::span<const double> values, const PeakRule &rule);

}  // namespace zemro::sim
