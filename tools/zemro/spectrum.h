// SPDX-License-Identifier: MIT
// One trace as the command holds it: levels on an evenly spaced frequency axis.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zemro::tool {

struct Spectrum {
    double startHz = 0.0;
    double stopHz = 0.0;
    std::vector<double> levels;  // first point at startHz, last at stopHz
    std::string levelUnit = "dBm";
    // The time one sweep takes, s.  With a zero span (startHz == stopHz) the
    // trace is the level at one frequency over that time, its points evenly
    // spread from 0 to sweepTimeS.
    double sweepTimeS = 0.0;

    bool zeroSpan() const { return stopHz == startHz; }
    // The frequency of point i; a one-point trace sits at startHz.
    double frequencyAt(std::size_t i) const;
    // The time of point i from the start of the sweep, s.
    double timeAt(std::size_t i) const;
    // What the trace runs over: time for a zero span, else frequency.
    double xAt(std::size_t i) const { return zeroSpan() ? timeAt(i) : frequencyAt(i); }
    // The first point of the highest level (NaN below every number); 0 for
    // an empty trace.
    std::size_t peakIndex() const;
    // The points that stand out of the noise: the highest point of each run
    // of points at least kPeakHeightDb above the median level, strongest
    // first, at most `most` of them.  The highest point always counts, so a
    // trace with points has at least one peak.
    std::vector<std::size_t> findPeaks(std::size_t most = 10) const;

    static constexpr double kPeakHeightDb = 10.0;
};

// "frequency_hz,level" ("time_s,level" for a zero span) and one line per point, numbers in the C locale's
// notation with enough digits to tell neighbouring points apart.
std::string spectrumCsv(const Spectrum &spectrum);

}  // namespace zemro::tool
