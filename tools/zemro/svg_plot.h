// A spectrum as a stand-alone SVG picture: frequency axis in engineering
// units, level grid, the trace as one polyline, the highest point marked and
// the settings in a caption.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spectrum.h"

namespace zemro::tool {

struct PlotOptions {
    std::string title = "ZK9020 spectrum";
    std::string caption;          // one line, e.g. the sweep settings
    bool hasReferenceLevel = false;
    double referenceLevel = 0.0;  // kept inside the level axis when given
    int width = 960;
    int height = 540;
};

std::string renderSpectrumSvg(const Spectrum &spectrum, const PlotOptions &options);

// Text made safe for XML character data and quoted attribute values.
std::string escapeXml(std::string_view text);

struct AxisTicks {
    double low = 0.0;   // the axis ends, on tick positions
    double high = 0.0;
    double step = 0.0;
    std::vector<double> values;
};
// Round-numbered ticks (steps of 1, 2, 2.5 or 5 times a power of ten), about
// `target` intervals, covering [low, high].
AxisTicks niceTicks(double low, double high, int target);

}  // namespace zemro::tool
