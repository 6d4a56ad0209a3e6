// The emulated analyzer's markers: twelve markers on the traces of the last
// sweep, their peak searches, delta readings and the frequency counter.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "model/instrument_model.h"

namespace zemro::sim {

// The marker commands (markers.cpp), looked up with the analyzer's own.
std::span<const CommandRow> markerCommands();

// Settings one peak search and one counter serve for all markers (the
// marker number of the command is dropped from the key).
void onInstrumentWide(Invocation &inv);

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
