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

    // The frequency of point i; a one-point trace sits at startHz.
    double frequencyAt(std::size_t i) const;
    // The first point of the highest level; 0 for an empty trace.
    std::size_t peakIndex() const;
};

// "frequency_hz,level" and one line per point, numbers in the C locale's
// notation with enough digits to tell neighbouring points apart.
std::string spectrumCsv(const Spectrum &spectrum);

}  // namespace zemro::tool
