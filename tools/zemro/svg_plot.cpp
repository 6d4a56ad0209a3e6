/*
 * Builds a complete SVG document as one string, without a drawing library. Rendering first finds
 * the range of the finite levels, has niceTicks round it to an axis, and sets up mappings from
 * frequency, point index and level to drawing coordinates. Everything after that is appended in
 * painting order, so the trace covers the grid and the peak marker covers the trace. Text from the
 * options and the spectrum passes through escapeXml on its way in, and computed coordinates are
 * written by fixed.
 */
#include "svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engineering_units.h"

namespace zemro::tool {

namespace {

// In SVG coordinates y grows downwards, so bottom is the larger number and height() is positive.
struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Two decimals place a point to a hundredth of a drawing unit and keep long traces compact.
std::string fixed(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The smallest round step that needs no more than about `target` intervals. The span must be above
// zero, because its logarithm is taken; niceTicks sees to that. A span of 23 with target 10 gives
// raw 2.3 and power 1, so 2 is too small and the step is 2.5.
double niceStep(double span, int target)
{
    const double raw = span / std::max(1, target);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The small tolerance keeps a raw step that rounding left just above a candidate from jumping
    // to the next one.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * power * (1 + 1e-9)) return m * power;
    return 10.0 * power;
}

}  // namespace

// Quotes are escaped too, so the result fits an attribute value as well as element text. Bytes
// from 0x80 up pass unchanged, which keeps UTF-8 sequences whole; the cast to unsigned char is
// what stops them from looking like control characters.
std::string escapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters other than tab and line feed are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
            else out += c;
        }
    }
    return out;
}

// Levels from -97 to -3 with target 10 give raw 9.4 and step 10, so the axis runs from -100 to 0
// with 11 ticks. The ends may lie outside the range passed in, and a caller wanting exact ends
// must drop the outer ticks.
AxisTicks niceTicks(double low, double high, int target)
{
    if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0.0;
    if (high < low) std::swap(low, high);
    // An empty range would give a zero step, so it is widened by 5 % of its value each way, or by
    // 1 around zero: -30 alone becomes -31.5 to -28.5, with step 0.5.
    if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) {
        const double pad = low == 0.0 ? 1.0 : std::fabs(low) * 0.05;
        low -= pad;
        high += pad;
    }
    AxisTicks ticks;
    ticks.step = niceStep(high - low, target);
    // The 1e-9, a fraction of a step, lets an end that rounding put just past a tick count as on
    // it, instead of adding a whole interval.
    ticks.low = std::floor(low / ticks.step + 1e-9) * ticks.step;
    ticks.high = std::ceil(high / ticks.step - 1e-9) * ticks.step;
    const long count = std::lround((ticks.high - ticks.low) / ticks.step);
    // Multiplying by i instead of adding the step repeatedly keeps rounding errors from growing
    // along the axis.
    for (long i = 0; i <= count; ++i) ticks.values.push_back(ticks.low + ticks.step * static_cast<double>(i));
    return ticks;
}

std::string renderSpectrumSvg(const Spectrum &spectrum, const PlotOptions &options)
{
    const double width = options.width, height = options.height;
    // The margins hold the text: level labels and the rotated axis title on the left, the title
    // above, and tick labels, axis title and caption below. At 960 by 540 the plot area is 848 by
    // 406.
    const Box plot{84.0, 48.0, width - 28.0, height - 86.0};

    // Level axis: every finite level, and the reference level, inside it.
    double lowLevel = INFINITY, highLevel = -INFINITY;
    for (double level : spectrum.levels) {
        if (!std::isfinite(level)) continue;
        lowLevel = std::min(lowLevel, level);
        highLevel = std::max(highLevel, level);
    }
    if (options.hasReferenceLevel && std::isfinite(options.referenceLevel)) {
        lowLevel = std::min(lowLevel, options.referenceLevel);
        highLevel = std::max(highLevel, options.referenceLevel);
    }
    // Still in their starting order when nothing finite was found; niceTicks then makes an axis
    // from -1 to 1.
    if (lowLevel > highLevel) lowLevel = highLevel = 0.0;
    const AxisTicks levelTicks = niceTicks(lowLevel, highLevel, 10);
    const bool hasSpan = spectrum.stopHz > spectrum.startHz;
    const AxisTicks frequencyTicks = niceTicks(spectrum.startHz, spectrum.stopHz, 10);
    // With a span the axis ends exactly at the sweep's limits. Without one those limits would make
    // xOfFrequency divide by zero, so the widened tick range is used.
    const double axisStart = hasSpan ? spectrum.startHz : frequencyTicks.low;
    const double axisStop = hasSpan ? spectrum.stopHz : frequencyTicks.high;

    auto xOfFrequency = [&](double f) { return plot.left + (f - axisStart) / (axisStop - axisStart) * plot.width(); };
    // Points are evenly spaced, so the index alone gives the position and the first and last land
    // on the frame's edges.
    auto xOfPoint = [&](std::size_t i) {
        if (!hasSpan || spectrum.levels.size() < 2) return xOfFrequency(spectrum.frequencyAt(i));
        return plot.left + plot.width() * static_cast<double>(i) / static_cast<double>(spectrum.levels.size() - 1);
    };
    auto yOfLevel = [&](double level) {
        // Positive infinity is drawn at the top edge; negative infinity and NaN, which fails the
        // comparison, at the bottom.
        if (!std::isfinite(level)) level = level > 0 ? levelTicks.high : levelTicks.low;
        return plot.bottom - (level - levelTicks.low) / (levelTicks.high - levelTicks.low) * plot.height();
    };

    std::string svg;
    svg.reserve(4096 + spectrum.levels.size() * 16);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(options.width) + "\" height=\"" +
           std::to_string(options.height) + "\" viewBox=\"0 0 " + std::to_string(options.width) + " " +
           std::to_string(options.height) + "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + escapeXml(options.title) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(options.width) + "\" height=\"" +
           std::to_string(options.height) + "\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + fixed(plot.left) + "\" y=\"30\" font-size=\"16\" font-weight=\"bold\" fill=\"#222222\">" +
           escapeXml(options.title) + "</text>\n";

    // Grid and tick labels.
    svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    for (double f : frequencyTicks.values) {
        // Ticks can start before the sweep does: 0.95 to 2 GHz gives a step of 0.2 GHz and a first
        // tick at 0.8 GHz, which would fall left of the frame. The label loop below needs the same
        // test, so that labels and grid lines match.
        if (f < axisStart - 1e-9 * std::fabs(axisStop) || f > axisStop + 1e-9 * std::fabs(axisStop)) continue;
        const std::string x = fixed(xOfFrequency(f));
        svg += "<line x1=\"" + x + "\" y1=\"" + fixed(plot.top) + "\" x2=\"" + x + "\" y2=\"" + fixed(plot.bottom) + "\"/>\n";
    }
    for (double level : levelTicks.values) {
        const std::string y = fixed(yOfLevel(level));
        svg += "<line x1=\"" + fixed(plot.left) + "\" y1=\"" + y + "\" x2=\"" + fixed(plot.right) + "\" y2=\"" + y + "\"/>\n";
    }
    svg += "</g>\n";
    svg += "<g fill=\"#444444\">\n";
    for (double f : frequencyTicks.values) {
        if (f < axisStart - 1e-9 * std::fabs(axisStop) || f > axisStop + 1e-9 * std::fabs(axisStop)) continue;
        svg += "<text x=\"" + fixed(xOfFrequency(f)) + "\" y=\"" + fixed(plot.bottom + 18) + "\" text-anchor=\"middle\">" +
               escapeXml(formatEngineering(f, "Hz")) + "</text>\n";
    }
    for (double level : levelTicks.values) {
        // The text's y is its baseline; 4 units down roughly centres the label on its grid line.
        svg += "<text x=\"" + fixed(plot.left - 8) + "\" y=\"" + fixed(yOfLevel(level) + 4) + "\" text-anchor=\"end\">" +
               escapeXml(formatNumber(level, 6)) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "<text x=\"" + fixed((plot.left + plot.right) / 2) + "\" y=\"" + fixed(plot.bottom + 40) +
           "\" text-anchor=\"middle\" fill=\"#222222\">Frequency</text>\n";
    svg += "<text x=\"20\" y=\"" + fixed((plot.top + plot.bottom) / 2) + "\" text-anchor=\"middle\" fill=\"#222222\" transform=\"rotate(-90 20 " +
           fixed((plot.top + plot.bottom) / 2) + ")\">" + escapeXml("Level (" + spectrum.levelUnit + ")") + "</text>\n";
    svg += "<rect x=\"" + fixed(plot.left) + "\" y=\"" + fixed(plot.top) + "\" width=\"" + fixed(plot.width()) +
           "\" height=\"" + fixed(plot.height()) + "\" fill=\"none\" stroke=\"#888888\" stroke-width=\"1\"/>\n";

    // The trace: one polyline vertex per trace point, nothing dropped.
    svg += "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.3\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        if (i != 0) svg += ' ';
        svg += fixed(xOfPoint(i));
        svg += ',';
        svg += fixed(yOfLevel(spectrum.levels[i]));
    }
    svg += "\"/>\n";

    // peakIndex gives 0 for an empty trace, which would not be a valid index here.
    if (!spectrum.levels.empty()) {
        const std::size_t peak = spectrum.peakIndex();
        const double x = xOfPoint(peak), y = yOfLevel(spectrum.levels[peak]);
        const std::string label = formatEngineering(spectrum.frequencyAt(peak), "Hz", 6) + ", " +
                                  formatNumber(spectrum.levels[peak], 4) + " " + spectrum.levelUnit;
        // Keep the label inside the plot when the peak is near the right edge.
        const bool leftOfPeak = x > plot.left + plot.width() * 0.7;
        svg += "<g class=\"peak\">\n";
        // A triangle pointing down, its tip 4 units above the peak.
        svg += "<path d=\"M " + fixed(x) + " " + fixed(y - 4) + " l -6 -10 l 12 0 z\" fill=\"#d62728\"/>\n";
        // The lower bound on y keeps the label of a peak near the top from rising over the frame
        // into the title.
        svg += "<text x=\"" + fixed(leftOfPeak ? x - 10 : x + 10) + "\" y=\"" + fixed(std::max(plot.top + 12, y - 8)) +
               "\" text-anchor=\"" + (leftOfPeak ? "end" : "start") + "\" fill=\"#d62728\">" + escapeXml(label) + "</text>\n";
        svg += "</g>\n";
    }

    svg += "<text x=\"" + fixed(plot.left) + "\" y=\"" + fixed(height - 16) + "\" fill=\"#444444\">" +
           escapeXml(options.caption) + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace zemro::tool
