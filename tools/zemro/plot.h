// SPDX-License-Identifier: MIT
// A spectrum as a picture, drawn once with cairo and written as SVG, PNG or
// PDF: frequency and level axes with units, ticks whose labels never overlap
// or leave the picture, the trace, every peak marked and the settings in a
// caption; with a limit line, its verdict, and peak labels on a box of their
// own that the line never crosses.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spectrum.h"

namespace zemro::tool {

enum class PlotFormat { Svg,
                        Png,
                        Pdf };

// By the file name's extension (.svg, .png, .pdf, in any case).
std::optional<PlotFormat> plotFormatForPath(std::string_view path);

struct PlotOptions {
    std::string title = "ZK9020 spectrum";
    std::string caption;  // one line, e.g. the sweep settings
    bool hasReferenceLevel = false;
    double referenceLevel = 0.0;     // drawn as a dashed line, kept inside the level axis
    std::vector<std::size_t> peaks;  // trace points to mark, each with its frequency and level
    // A limit line, (frequency, level) points drawn joined and labelled
    // "limit"; none when empty.  Its levels are kept inside the level axis.
    std::vector<std::pair<double, double>> limitLine;
    // The limit test's verdict ("limit FAIL: 3 points, the first at 2.4 GHz"),
    // shown in a green (pass) or red (fail) box at the top right; none when empty.
    std::string verdict;
    bool verdictFailed = false;
    int width = 960;  // pixels for PNG, points for SVG and PDF
    int height = 540;
};

// Draws and writes the file; throws std::runtime_error naming the file and
// cairo's reason when it cannot be written.
void writeSpectrumPlot(const Spectrum &spectrum, const PlotOptions &options, const std::string &path,
                       PlotFormat format);

struct AxisTicks {
    double low = 0.0;  // the axis ends, on tick positions
    double high = 0.0;
    double step = 0.0;
    std::vector<double> values;
};
// Round-numbered ticks (steps of 1, 2, 2.5 or 5 times a power of ten), about
// `target` intervals, covering [low, high].
AxisTicks niceTicks(double low, double high, int target);

// The horizontal axis of a spectrum's plot: its ends in the axis's own unit
// (Hz), and the one prefix every tick label is given in, which the axis
// title names: "Frequency (GHz)" beside ticks of 0.5, 1, 1.5.
struct XAxis {
    double low = 0.0, high = 0.0;  // Hz
    double factor = 1.0;           // a tick's label is its value / factor
    std::string title;
};
XAxis xAxisFor(const Spectrum &spectrum);

// ---- tick layout ------------------------------------------------------------
enum class TickLabelStyle {
    Frequency,  // engineering prefixes: "2.395 GHz"
    Plain,      // "-20"
};

// Where an axis lies and where its labels may go, in drawing units along the
// axis.  Each label is centred on its tick, or moved inwards as far as
// needed to stay within the limits.
struct AxisSpace {
    double lowPosition = 0.0;   // where the axis's low end is drawn
    double highPosition = 0.0;  // where its high end is (below lowPosition on a vertical axis)
    double limitLow = 0.0;      // no part of a label beyond these
    double limitHigh = 0.0;
    double minimumGap = 8.0;  // between neighbouring labels
};

struct TickMark {
    double value;
    double position;
    std::string label;   // empty: a tick without a label
    double labelCentre;  // the tick's position, or moved inwards to keep the label inside
};

struct AxisLayout {
    double low = 0.0, high = 0.0;  // the values at the axis ends
    double step = 0.0;
    std::vector<TickMark> ticks;
};

// The extent of a label along the axis: its width on a horizontal axis, its
// height on a vertical one.
using LabelExtent = std::function<double(const std::string &)>;

// The most ticks whose labels, measured with `extent`, keep the gap between
// neighbours and stay within the limits.  `extendToTicks` widens [low, high]
// to the outer ticks (a level axis); otherwise the axis is exactly
// [low, high] and only ticks inside it are kept (a frequency axis).  Labels
// carry as many digits as the step needs to tell neighbours apart.
AxisLayout layoutAxis(double low, double high, bool extendToTicks, const AxisSpace &space, TickLabelStyle style,
                      const LabelExtent &extent);

// The width a label has in the plot's tick-label font (`fontSize` in drawing
// units), as cairo measures it.
LabelExtent plotLabelWidth(double fontSize);

}  // namespace zemro::tool

// Fontconfig, which cairo's text goes through, keeps allocations for the
// life of the process that LeakSanitizer reports as lost; a program that
// draws plots names them with this in its __lsan_default_suppressions()
// (and keeps the report of their use off its standard error).
#define ZEMRO_PLOT_LEAK_SUPPRESSIONS "leak:libfontconfig.so\n"
