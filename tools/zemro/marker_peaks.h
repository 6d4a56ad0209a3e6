// SPDX-License-Identifier: MIT
// zemro sweep --peaks N: the highest peaks as the instrument's own markers
// find them (highest peak, then next peak after next peak), so that what the
// command prints is what the analyzer's peak search says, not a second
// opinion computed from the trace.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver_session.h"
#include "spectrum.h"

namespace zemro::tool {

struct MarkerPeak {
    double frequencyHz = 0.0;
    double level = 0.0;
};

// Up to `count` peaks, highest first, read with marker 1.  Fewer when the
// instrument finds no further peak.
std::vector<MarkerPeak> findMarkerPeaks(const DriverSession &session, long long count);

// The trace points nearest to the peaks, for the plot.
std::vector<std::size_t> markerPeakPoints(const Spectrum &spectrum, const std::vector<MarkerPeak> &peaks);

// A small table, one line per peak: number, frequency, level.
std::string markerPeakTable(const std::vector<MarkerPeak> &peaks, const std::string &unit);

// ,\n  "marker_peaks": [{"frequency_hz": ..., "level": ...}, ...]
std::string markerPeaksJson(const std::vector<MarkerPeak> &peaks);

}  // namespace zemro::tool
