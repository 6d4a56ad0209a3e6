// SPDX-License-Identifier: MIT
#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zemro::tool {

// Each frequency is computed from startHz rather than by adding steps up, so rounding errors do
// not accumulate. For 0 to 100 Hz in 5 points the step is 25 and point 3 is at 75.
double Spectrum::frequencyAt(std::size_t i) const
{
    // Also keeps size() - 1 below from being zero for one point, or wrapping around for none.
    if (levels.size() < 2) return startHz;
    const double step = (stopHz - startHz) / static_cast<double>(levels.size() - 1);
    // The last point lands exactly on stopHz, not a rounding step short of it.
    return i + 1 == levels.size() ? stopHz : startHz + step * static_cast<double>(i);
}

double Spectrum::timeAt(std::size_t i) const
{
    if (levels.size() < 2) return 0.0;
    return i + 1 == levels.size() ? sweepTimeS
                                  : sweepTimeS * static_cast<double>(i) / static_cast<double>(levels.size() - 1);
}

// The strict comparison keeps the first of equal levels. A NaN held as best gives way to the first
// number found, since no comparison with NaN would ever replace it.
std::size_t Spectrum::peakIndex() const
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (levels[i] > levels[best] || (std::isnan(levels[best]) && !std::isnan(levels[i]))) best = i;
    return best;
}

// Works in two passes: a median over the finite levels sets the threshold, then a scan keeps one
// point per run at or above it.
std::vector<std::size_t> Spectrum::findPeaks(std::size_t most) const
{
    std::vector<double> finite;
    finite.reserve(levels.size());
    for (double level : levels)
        if (std::isfinite(level)) finite.push_back(level);
    std::vector<std::size_t> peaks;
    if (levels.empty()) return peaks;
    if (!finite.empty()) {
        // nth_element reorders its input, hence the copy. An even count takes the upper of the two
        // middle values: for -90, -80, -70, -20 the median is -70 and the threshold -60.
        const auto middle = finite.begin() + static_cast<std::ptrdiff_t>(finite.size() / 2);
        std::nth_element(finite.begin(), middle, finite.end());
        const double threshold = *middle + kPeakHeightDb;
        bool inRun = false;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // Negated so that NaN, which fails the comparison, ends a run too.
            if (!(levels[i] >= threshold)) {
                inRun = false;
                continue;
            }
            if (!inRun) peaks.push_back(i);
            else if (levels[i] > levels[peaks.back()]) peaks.back() = i;
            inRun = true;
        }
    }
    // A flat trace has no point above the threshold, and one without finite levels was never
    // scanned; both still get their highest point here.
    const std::size_t highest = peakIndex();
    if (std::find(peaks.begin(), peaks.end(), highest) == peaks.end()) peaks.push_back(highest);
    // Strongest first; equal levels by frequency, so the order never depends on the sort.
    std::sort(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) {
        return levels[a] != levels[b] ? levels[a] > levels[b] : a < b;
    });
    // A `most` of 0 still leaves one peak.
    if (peaks.size() > most) peaks.resize(std::max<std::size_t>(most, 1));
    return peaks;
}

std::string spectrumCsv(const Spectrum &spectrum)
{
    std::string text = spectrum.zeroSpan() ? "time_s,level\n" : "frequency_hz,level\n";
    text.reserve(text.size() + spectrum.levels.size() * 32);
    char line[96];
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        // Twelve digits resolve 0.01 Hz at 2.4 GHz.
        std::snprintf(line, sizeof line, "%.12g,%.10g\n", spectrum.xAt(i), spectrum.levels[i]);
        text += line;
    }
    return text;
}

}  // namespace zemro::tool
