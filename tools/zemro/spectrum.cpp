#include "spectrum.h"

#include <cstdio>

namespace zemro::tool {

double Spectrum::frequencyAt(std::size_t i) const
{
    if (levels.size() < 2) return startHz;
    const double step = (stopHz - startHz) / static_cast<double>(levels.size() - 1);
    // The last point lands exactly on stopHz, not a rounding step short of it.
    return i + 1 == levels.size() ? stopHz : startHz + step * static_cast<double>(i);
}

std::size_t Spectrum::peakIndex() const
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (levels[i] > levels[best]) best = i;
    return best;
}

std::string spectrumCsv(const Spectrum &spectrum)
{
    std::string text = "frequency_hz,level\n";
    text.reserve(text.size() + spectrum.levels.size() * 32);
    char line[96];
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        std::snprintf(line, sizeof line, "%.12g,%.10g\n", spectrum.frequencyAt(i), spectrum.levels[i]);
        text += line;
    }
    return text;
}

}  // namespace zemro::tool
