// SPDX-License-Identifier: MIT
#include "plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "engineering_units.h"

namespace zemro::tool {

namespace {

constexpr const char *kFont = "DejaVu Sans";
constexpr double kTickFont = 12.0;
constexpr double kTitleFont = 16.0;
constexpr double kPad = 12.0;
constexpr int kMostTicks = 16;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBackground{1, 1, 1};
constexpr Rgb kGrid{0xdd / 255.0, 0xdd / 255.0, 0xdd / 255.0};
constexpr Rgb kFrame{0x88 / 255.0, 0x88 / 255.0, 0x88 / 255.0};
constexpr Rgb kText{0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0};
constexpr Rgb kTickText{0x44 / 255.0, 0x44 / 255.0, 0x44 / 255.0};
constexpr Rgb kTrace{0x1f / 255.0, 0x5f / 255.0, 0xbf / 255.0};
constexpr Rgb kPeak{0xd6 / 255.0, 0x27 / 255.0, 0x28 / 255.0};
constexpr Rgb kReference{0x2c / 255.0, 0xa0 / 255.0, 0x2c / 255.0};
constexpr Rgb kLimit{0xff / 255.0, 0x7f / 255.0, 0x0e / 255.0};  // the limit line
constexpr Rgb kPass{0x1a / 255.0, 0x7f / 255.0, 0x37 / 255.0};   // the verdict's box
constexpr Rgb kFail{0xc0 / 255.0, 0x1c / 255.0, 0x28 / 255.0};
// A peak label's box: the picture's white, a little see-through so that the
// trace behind it still shows.
constexpr double kLabelBoxOpacity = 0.85;

double niceStep(double span, int target)
{
    const double raw = span / std::max(1, target);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * power * (1 + 1e-9)) return m * power;
    return 10.0 * power;
}

// The same label with `digits` significant digits, and whether it reads back
// as its value to well within a step.
std::string formatTick(double value, TickLabelStyle style, int digits)
{
    return style == TickLabelStyle::Frequency ? formatEngineering(value, "Hz", digits) : formatNumber(value, digits);
}

bool readsBack(const std::string &label, double value, double step, TickLabelStyle style)
{
    std::string number = label;
    if (style == TickLabelStyle::Frequency) {
        // "2.395 GHz" -> "2.395G": the notation the command's options take.
        number = label.substr(0, label.size() - 2);
        number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    }
    // "%g" falls back to an exponent when the digits are too few: "-1e+01".
    if (number.find('e') != std::string::npos) return false;
    const std::optional<double> parsed = parseEngineering(number);
    return parsed && std::fabs(*parsed - value) <= step * 1e-3;
}

std::vector<std::string> tickLabels(const std::vector<double> &values, double step, TickLabelStyle style)
{
    for (int digits = 1; digits < 17; ++digits) {
        std::vector<std::string> labels;
        bool exact = true;
        for (double v : values) {
            labels.push_back(formatTick(v, style, digits));
            exact = exact && readsBack(labels.back(), v, step, style);
        }
        if (exact) return labels;
    }
    std::vector<std::string> labels;
    for (double v : values) labels.push_back(formatTick(v, style, 17));
    return labels;
}

// Centres each label on its tick, moved inwards just enough to stay within
// the limits (an end label next to the picture's edge); false when a label
// cannot stay within them or comes closer than the gap to its neighbour.
bool placeLabels(std::vector<TickMark> &ticks, const AxisSpace &space, const LabelExtent &extent)
{
    const double limitLow = std::min(space.limitLow, space.limitHigh);
    const double limitHigh = std::max(space.limitLow, space.limitHigh);
    std::vector<std::pair<double, double>> boxes;
    for (TickMark &tick : ticks) {
        tick.labelCentre = tick.position;
        if (tick.label.empty()) continue;
        const double half = extent(tick.label) / 2;
        if (2 * half > limitHigh - limitLow) return false;
        tick.labelCentre = std::clamp(tick.position, limitLow + half, limitHigh - half);
        boxes.emplace_back(tick.labelCentre - half, tick.labelCentre + half);
    }
    std::sort(boxes.begin(), boxes.end());
    for (std::size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].first - boxes[i - 1].second < space.minimumGap) return false;
    return true;
}

AxisLayout layoutFor(double low, double high, bool extendToTicks, const AxisSpace &space, TickLabelStyle style,
                     int target)
{
    const AxisTicks nice = niceTicks(low, high, target);
    AxisLayout layout;
    layout.step = nice.step;
    layout.low = extendToTicks ? nice.low : low;
    layout.high = extendToTicks ? nice.high : high;
    const double tolerance = 1e-9 * std::max(std::fabs(layout.low), std::fabs(layout.high));
    std::vector<double> values;
    for (double v : nice.values)
        if (v >= layout.low - tolerance && v <= layout.high + tolerance) values.push_back(std::fabs(v) < 1e-12 * nice.step ? 0.0 : v);
    const std::vector<std::string> labels = tickLabels(values, nice.step, style);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double fraction = (values[i] - layout.low) / (layout.high - layout.low);
        const double position = space.lowPosition + fraction * (space.highPosition - space.lowPosition);
        layout.ticks.push_back({values[i], position, labels[i], position});
    }
    return layout;
}

// ---- drawing ------------------------------------------------------------------
void setColour(cairo_t *cr, const Rgb &c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void setFont(cairo_t *cr, double size, bool bold = false)
{
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double textWidth(cairo_t *cr, const std::string &text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return std::max(extents.x_advance, extents.x_bearing + extents.width);
}

enum class Anchor { Start,
                    Middle,
                    End };

// Text with its baseline at y.
void drawText(cairo_t *cr, const std::string &text, double x, double y, Anchor anchor)
{
    const double width = textWidth(cr, text);
    if (anchor == Anchor::Middle) x -= width / 2;
    if (anchor == Anchor::End) x -= width;
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool overlaps(const Box &o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The lowest and highest level the level axis must show: every finite level
// of the trace, the reference level and the limit line's levels.
std::pair<double, double> levelRange(const Spectrum &spectrum, const PlotOptions &options)
{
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
    for (const auto &[frequency, level] : options.limitLine) {  // the limit line
        if (!std::isfinite(level)) continue;
        lowLevel = std::min(lowLevel, level);
        highLevel = std::max(highLevel, level);
    }
    if (lowLevel > highLevel) lowLevel = highLevel = 0.0;
    // Room below the lowest level, so that a flat trace (a zero span on a
    // tone) is not drawn on the plot's frame.
    lowLevel -= std::max(1.0, 0.05 * (highLevel - lowLevel));
    return {lowLevel, highLevel};
}

// Where everything goes, worked out before anything is drawn: the plot's
// box, both axes with their ticks, and the tick font's measures.
struct PlotLayout {
    const Spectrum &spectrum;
    cairo_font_extents_t font;
    double lineHeight;
    double titleBaseline;
    Box plot;
    AxisLayout levels;
    AxisLayout frequencies;
    std::string xTitle;

    // The position of a value of the x axis: a frequency, or for a zero span a time.
    double xOfFrequency(double f) const
    {
        return plot.left + (f - frequencies.low) / (frequencies.high - frequencies.low) * plot.width();
    }
    // A zero-span trace is a level over time: its points still run across.
    double xOfPoint(std::size_t i) const
    {
        if (spectrum.levels.size() < 2) return xOfFrequency(spectrum.frequencyAt(i));
        return plot.left + plot.width() * static_cast<double>(i) / static_cast<double>(spectrum.levels.size() - 1);
    }
    double yOfLevel(double level) const
    {
        if (std::isnan(level)) level = levels.low;
        level = std::clamp(level, levels.low, levels.high);
        return plot.bottom - (level - levels.low) / (levels.high - levels.low) * plot.height();
    }
    // The baseline that centres a line of tick-font text on y.
    double centredOn(double y) const { return y + (font.ascent - font.descent) / 2; }
};

// Leaves the tick font selected.
PlotLayout layOut(cairo_t *cr, const Spectrum &spectrum, const PlotOptions &options)
{
    const double width = options.width, height = options.height;
    setFont(cr, kTickFont);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double lineHeight = font.ascent + font.descent;
    const LabelExtent labelWidth = [cr](const std::string &label) { return textWidth(cr, label); };
    const LabelExtent labelHeight = [lineHeight](const std::string &) { return lineHeight; };

    const auto [lowLevel, highLevel] = levelRange(spectrum, options);
    const double titleBaseline = kPad + kTitleFont;
    const double top = titleBaseline + kPad + lineHeight / 2;
    // Below the plot: tick labels, the axis title, the caption.
    const double bottom = height - kPad - lineHeight - kPad / 2 - lineHeight - kPad / 2 - lineHeight - 6;
    const AxisSpace levelSpace{bottom, top, top - lineHeight / 2, bottom + lineHeight / 2, lineHeight * 0.8};
    AxisLayout levels = layoutAxis(lowLevel, highLevel, true, levelSpace, TickLabelStyle::Plain, labelHeight);
    double widestLevel = 0.0;
    for (const TickMark &tick : levels.ticks) widestLevel = std::max(widestLevel, labelWidth(tick.label));
    const Box plot{kPad + lineHeight + kPad + widestLevel + 8, top, width - kPad - 40, bottom};

    const XAxis x = xAxisFor(spectrum);
    const bool hasSpan = x.high > x.low;
    const AxisSpace frequencySpace{plot.left, plot.right, 1.0, width - 1.0, 12.0};
    // Laid out in the unit the labels show, then taken back to the axis's own.
    AxisLayout frequencies =
        layoutAxis(x.low / x.factor, x.high / x.factor, !hasSpan, frequencySpace, TickLabelStyle::Plain, labelWidth);
    frequencies.low *= x.factor;
    frequencies.high *= x.factor;
    frequencies.step *= x.factor;
    for (TickMark &tick : frequencies.ticks) tick.value *= x.factor;
    return {spectrum, font, lineHeight, titleBaseline, plot, std::move(levels), std::move(frequencies), x.title};
}

void drawTitle(cairo_t *cr, const PlotLayout &layout, const PlotOptions &options)
{
    setFont(cr, kTitleFont, true);
    setColour(cr, kText);
    drawText(cr, options.title, layout.plot.left, layout.titleBaseline, Anchor::Start);
}

void drawGrid(cairo_t *cr, const PlotLayout &layout)
{
    const Box &plot = layout.plot;
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kGrid);
    for (const TickMark &tick : layout.frequencies.ticks) {
        cairo_move_to(cr, tick.position, plot.top);
        cairo_line_to(cr, tick.position, plot.bottom);
    }
    for (const TickMark &tick : layout.levels.ticks) {
        cairo_move_to(cr, plot.left, tick.position);
        cairo_line_to(cr, plot.right, tick.position);
    }
    cairo_stroke(cr);
}

// Tick labels and axis titles; leaves the tick font selected.
void drawAxisLabels(cairo_t *cr, const PlotLayout &layout)
{
    const Box &plot = layout.plot;
    const cairo_font_extents_t &font = layout.font;
    setFont(cr, kTickFont);
    setColour(cr, kTickText);
    const double frequencyLabelBaseline = plot.bottom + 6 + font.ascent;
    for (const TickMark &tick : layout.frequencies.ticks) drawText(cr, tick.label, tick.labelCentre, frequencyLabelBaseline, Anchor::Middle);
    for (const TickMark &tick : layout.levels.ticks)
        drawText(cr, tick.label, plot.left - 8, layout.centredOn(tick.labelCentre), Anchor::End);
    setColour(cr, kText);
    drawText(cr, layout.xTitle, (plot.left + plot.right) / 2, frequencyLabelBaseline + kPad / 2 + layout.lineHeight, Anchor::Middle);
    cairo_save(cr);
    cairo_translate(cr, kPad + font.ascent, (plot.top + plot.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    const std::string &unit = layout.spectrum.levelUnit;
    drawText(cr, "Level (" + (unit.empty() ? std::string("?") : unit) + ")", 0, 0, Anchor::Middle);
    cairo_restore(cr);
}

void drawFrame(cairo_t *cr, const PlotLayout &layout)
{
    setColour(cr, kFrame);
    cairo_rectangle(cr, layout.plot.left, layout.plot.top, layout.plot.width(), layout.plot.height());
    cairo_stroke(cr);
}

void drawReferenceLevel(cairo_t *cr, const PlotLayout &layout, const PlotOptions &options)
{
    if (!options.hasReferenceLevel || !std::isfinite(options.referenceLevel)) return;
    const double y = layout.yOfLevel(options.referenceLevel);
    const double dash[] = {6.0, 4.0};
    cairo_save(cr);
    cairo_set_dash(cr, dash, 2, 0);
    setColour(cr, kReference);
    cairo_move_to(cr, layout.plot.left, y);
    cairo_line_to(cr, layout.plot.right, y);
    cairo_stroke(cr);
    cairo_restore(cr);
    setColour(cr, kReference);
    drawText(cr, "ref", layout.plot.right + 4, layout.centredOn(y), Anchor::Start);
}

// Later drawing stays inside the frame until the matching cairo_restore.
void clipToPlot(cairo_t *cr, const Box &plot)
{
    cairo_save(cr);
    cairo_rectangle(cr, plot.left, plot.top, plot.width(), plot.height());
    cairo_clip(cr);
}

// A limit line's level at a frequency, linear between its points; none
// outside them.
std::optional<double> levelAt(const std::vector<std::pair<double, double>> &line, double frequency)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        const auto &[f0, l0] = line[i - 1];
        const auto &[f1, l1] = line[i];
        if (frequency < f0 || frequency > f1) continue;
        return f1 > f0 ? l0 + (l1 - l0) * (frequency - f0) / (f1 - f0) : std::min(l0, l1);
    }
    return std::nullopt;
}

// The limit line as drawn, in drawing units; empty when there is none.
std::vector<std::pair<double, double>> limitPolyline(const PlotLayout &layout, const PlotOptions &options)
{
    std::vector<std::pair<double, double>> points;
    if (options.limitLine.size() < 2) return points;
    std::vector<std::pair<double, double>> line = options.limitLine;
    if (layout.spectrum.zeroSpan()) {
        // Over time the line is its level at the one frequency, all along.
        const std::optional<double> level = levelAt(options.limitLine, layout.spectrum.startHz);
        if (!level) return points;
        line = {{layout.frequencies.low, *level}, {layout.frequencies.high, *level}};
    }
    for (const auto &[x, level] : line) points.emplace_back(layout.xOfFrequency(x), layout.yOfLevel(level));
    return points;
}

// Whether the segment from a to b passes through the box (Liang-Barsky:
// what is left of the segment after clipping it to the box).
bool segmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b, const Box &box)
{
    double from = 0.0, to = 1.0;
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.first - box.left, box.right - a.first, a.second - box.top, box.bottom - a.second};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) from = std::max(from, t);
        else to = std::min(to, t);
        if (from > to) return false;
    }
    return true;
}

bool polylineMeetsBox(const std::vector<std::pair<double, double>> &line, const Box &box)
{
    for (std::size_t i = 1; i < line.size(); ++i)
        if (segmentMeetsBox(line[i - 1], line[i], box)) return true;
    return false;
}

// The limit line, inside the frame, labelled where it leaves the plot's
// right edge or ends.
void drawLimitLine(cairo_t *cr, const PlotLayout &layout, const PlotOptions &options)
{
    const std::vector<std::pair<double, double>> line = limitPolyline(layout, options);
    if (line.empty()) return;
    clipToPlot(cr, layout.plot);
    setColour(cr, kLimit);
    cairo_set_line_width(cr, 1.6);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == 0) cairo_move_to(cr, line[i].first, line[i].second);
        else cairo_line_to(cr, line[i].first, line[i].second);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    setColour(cr, kLimit);
    const auto &last = line.back();
    drawText(cr, "limit", std::min(last.first, layout.plot.right) + 4,
             layout.centredOn(std::clamp(last.second, layout.plot.top, layout.plot.bottom)), Anchor::Start);
}

// Where the verdict goes: a box at the plot's top right, none without one.
std::optional<Box> verdictBox(cairo_t *cr, const PlotLayout &layout, const PlotOptions &options)
{
    if (options.verdict.empty()) return std::nullopt;
    setFont(cr, kTickFont, true);
    const double w = textWidth(cr, options.verdict);
    setFont(cr, kTickFont);
    const double right = layout.plot.right - 4, top = layout.plot.top + 4;
    return Box{right - w - 8, top, right, top + layout.lineHeight + 4};
}

// The verdict, white on green or red.
void drawVerdict(cairo_t *cr, const PlotLayout &layout, const PlotOptions &options, const std::optional<Box> &box)
{
    if (!box) return;
    setColour(cr, options.verdictFailed ? kFail : kPass);
    cairo_rectangle(cr, box->left, box->top, box->width(), box->height());
    cairo_fill(cr);
    setFont(cr, kTickFont, true);
    setColour(cr, kBackground);
    drawText(cr, options.verdict, box->right - 4, box->top + 2 + layout.font.ascent, Anchor::End);
    setFont(cr, kTickFont);
}

// A trace with more points than the plot has pixel columns is drawn as the
// low and high of each column, which looks the same and keeps the vector
// files small.
void traceColumns(cairo_t *cr, const PlotLayout &layout, std::size_t columns)
{
    const Box &plot = layout.plot;
    const std::vector<double> &levels = layout.spectrum.levels;
    const std::size_t n = levels.size();
    std::size_t i = 0;
    for (std::size_t column = 0; column < columns && i < n; ++column) {
        const std::size_t end = std::max(i + 1, (column + 1) * n / columns);
        double low = INFINITY, high = -INFINITY;
        for (; i < end && i < n; ++i) {
            low = std::min(low, layout.yOfLevel(levels[i]));
            high = std::max(high, layout.yOfLevel(levels[i]));
        }
        const double x = plot.left + plot.width() * (static_cast<double>(column) + 0.5) / static_cast<double>(columns);
        if (column == 0) cairo_move_to(cr, x, low);
        else cairo_line_to(cr, x, low);
        cairo_line_to(cr, x, high);
    }
}

// The trace, inside the frame.
void drawTrace(cairo_t *cr, const PlotLayout &layout)
{
    const std::vector<double> &levels = layout.spectrum.levels;
    clipToPlot(cr, layout.plot);
    setColour(cr, kTrace);
    cairo_set_line_width(cr, 1.3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const std::size_t n = levels.size();
    const std::size_t columns = static_cast<std::size_t>(std::max(1.0, layout.plot.width()));
    if (n > 4 * columns) {
        traceColumns(cr, layout, columns);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if (i == 0) cairo_move_to(cr, layout.xOfPoint(i), layout.yOfLevel(levels[i]));
            else cairo_line_to(cr, layout.xOfPoint(i), layout.yOfLevel(levels[i]));
        }
    }
    cairo_stroke(cr);
    if (n == 1) {
        cairo_arc(cr, layout.xOfPoint(0), layout.yOfLevel(levels[0]), 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// A peak's frequency and level beside its marker, on a box of its own, on
// the first of a few rows below it (then above it) where the box meets no
// box already placed nor the limit line and stays inside the plot; no label
// when there is no such row.
void labelPeak(cairo_t *cr, const PlotLayout &layout, std::size_t peak, double x, double y, std::vector<Box> &placed,
               const std::vector<std::pair<double, double>> &limit)
{
    const Spectrum &spectrum = layout.spectrum;
    const Box &plot = layout.plot;
    const cairo_font_extents_t &font = layout.font;
    const std::string label = (spectrum.zeroSpan() ? formatEngineering(spectrum.timeAt(peak), "s", 6)
                                                   : formatEngineering(spectrum.frequencyAt(peak), "Hz", 6)) +
                              ", " +
                              formatNumber(spectrum.levels[peak], 4) + " " + spectrum.levelUnit;
    const double w = textWidth(cr, label);
    const bool leftOfPeak = x + 10 + w > plot.right - 4;
    const double left = leftOfPeak ? x - 10 - w : x + 10;
    constexpr double kMargin = 2.0;  // of the box around the text
    const double first = std::max(plot.top + 4 + font.ascent, y - 8);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Eight rows going down from the marker, then eight going up from above it.
        const bool below = attempt < 8;
        const double row = attempt % 8;
        const double baseline = below ? first + row * layout.lineHeight : y - 16 - font.descent - row * layout.lineHeight;
        const Box box{left - kMargin, baseline - font.ascent - kMargin, left + w + kMargin,
                      baseline + font.descent + kMargin};
        if (box.left < plot.left + 1 || box.right > plot.right - 1 || box.top < plot.top + 1 ||
            box.bottom > plot.bottom - 1)
            continue;
        if (std::any_of(placed.begin(), placed.end(), [&](const Box &b) { return b.overlaps(box); })) continue;
        if (polylineMeetsBox(limit, box)) continue;
        placed.push_back(box);
        cairo_set_source_rgba(cr, kBackground.r, kBackground.g, kBackground.b, kLabelBoxOpacity);
        cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
        cairo_fill(cr);
        setColour(cr, kPeak);
        drawText(cr, label, left, baseline, Anchor::Start);
        break;
    }
}

// Peaks: a marker on each, and its label where there is room for it.  The
// labels are measured in the tick font, which the caller has selected.
void drawPeaks(cairo_t *cr, const PlotLayout &layout, const PlotOptions &options, std::vector<Box> placed)
{
    const std::vector<double> &levels = layout.spectrum.levels;
    const std::vector<std::pair<double, double>> limit = limitPolyline(layout, options);
    for (std::size_t peak : options.peaks) {
        if (peak >= levels.size()) continue;
        const double x = layout.xOfPoint(peak), y = layout.yOfLevel(levels[peak]);
        setColour(cr, kPeak);
        cairo_move_to(cr, x, y - 3);
        cairo_rel_line_to(cr, -6, -10);
        cairo_rel_line_to(cr, 12, 0);
        cairo_close_path(cr);
        cairo_fill(cr);
        labelPeak(cr, layout, peak, x, y, placed, limit);
    }
}

void drawSpectrum(cairo_t *cr, const Spectrum &spectrum, const PlotOptions &options)
{
    setColour(cr, kBackground);
    cairo_paint(cr);
    const PlotLayout layout = layOut(cr, spectrum, options);
    drawTitle(cr, layout, options);
    drawGrid(cr, layout);
    drawAxisLabels(cr, layout);
    drawFrame(cr, layout);
    drawReferenceLevel(cr, layout, options);
    drawLimitLine(cr, layout, options);
    drawTrace(cr, layout);
    // The verdict's place is kept clear of the peaks' labels.
    const std::optional<Box> verdict = verdictBox(cr, layout, options);
    drawPeaks(cr, layout, options, verdict ? std::vector<Box>{*verdict} : std::vector<Box>{});
    drawVerdict(cr, layout, options, verdict);
    setColour(cr, kTickText);
    drawText(cr, options.caption, layout.plot.left, options.height - kPad, Anchor::Start);
}

struct SurfaceCloser {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;

void checkCairo(cairo_status_t status, const std::string &path)
{
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
}

}  // namespace

std::optional<PlotFormat> plotFormatForPath(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
    std::string extension(path.substr(dot + 1));
    for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "svg") return PlotFormat::Svg;
    if (extension == "png") return PlotFormat::Png;
    if (extension == "pdf") return PlotFormat::Pdf;
    return std::nullopt;
}

XAxis xAxisFor(const Spectrum &spectrum)
{
    XAxis axis;
    // A zero span is a level over time: the axis is the sweep's time, not a
    // frequency range made up around the one frequency.
    const bool time = spectrum.zeroSpan();
    const char *unitName = time ? "s" : "Hz";
    axis.low = time ? 0.0 : spectrum.startHz;
    axis.high = time ? spectrum.sweepTimeS : spectrum.stopHz;
    // The prefix of the end furthest from zero, as formatEngineering would
    // choose it; a zero-width axis is widened by 5% either side in layoutAxis.
    const double magnitude = std::max(std::fabs(axis.low), std::fabs(axis.high));
    const std::string shown = formatEngineering(magnitude, unitName);
    const std::string unit = shown.substr(shown.find(' ') + 1);
    const std::optional<double> factor =
        parseEngineering("1" + unit.substr(0, unit.size() - std::char_traits<char>::length(unitName)));
    axis.factor = factor ? *factor : 1.0;
    axis.title = std::string(time ? "Time (" : "Frequency (") + unit + ")";
    return axis;
}

AxisTicks niceTicks(double low, double high, int target)
{
    if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0.0;
    if (high < low) std::swap(low, high);
    if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) {
        const double pad = low == 0.0 ? 1.0 : std::fabs(low) * 0.05;
        low -= pad;
        high += pad;
    }
    AxisTicks ticks;
    ticks.step = niceStep(high - low, target);
    ticks.low = std::floor(low / ticks.step + 1e-9) * ticks.step;
    ticks.high = std::ceil(high / ticks.step - 1e-9) * ticks.step;
    const long count = std::lround((ticks.high - ticks.low) / ticks.step);
    for (long i = 0; i <= count; ++i) ticks.values.push_back(ticks.low + ticks.step * static_cast<double>(i));
    return ticks;
}

AxisLayout layoutAxis(double low, double high, bool extendToTicks, const AxisSpace &space, TickLabelStyle style,
                      const LabelExtent &extent)
{
    if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0.0;
    if (high < low) std::swap(low, high);
    if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) extendToTicks = true;
    AxisLayout fewest;
    double lastStep = 0.0;
    for (int target = kMostTicks; target >= 1; --target) {
        AxisLayout layout = layoutFor(low, high, extendToTicks, space, style, target);
        if (layout.step == lastStep) continue;
        lastStep = layout.step;
        if (placeLabels(layout.ticks, space, extent)) return layout;
        fewest = std::move(layout);
    }
    // Not even the widest step fits (a very short axis): keep the ticks and
    // only the labels that do fit, one by one.
    std::vector<TickMark> kept;
    for (TickMark &tick : fewest.ticks) {
        kept.push_back(tick);
        if (!placeLabels(kept, space, extent)) kept.back().label.clear();
    }
    placeLabels(kept, space, extent);
    fewest.ticks = std::move(kept);
    return fewest;
}

LabelExtent plotLabelWidth(double fontSize)
{
    // A shared scratch context: measuring needs no surface of the picture's own.
    auto surface = std::shared_ptr<cairo_surface_t>(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), SurfaceCloser{});
    auto cr = std::shared_ptr<cairo_t>(cairo_create(surface.get()), ContextCloser{});
    setFont(cr.get(), fontSize);
    return [surface, cr](const std::string &label) { return textWidth(cr.get(), label); };
}

void writeSpectrumPlot(const Spectrum &spectrum, const PlotOptions &options, const std::string &path, PlotFormat format)
{
    Surface surface;
    switch (format) {
    case PlotFormat::Svg: surface.reset(cairo_svg_surface_create(path.c_str(), options.width, options.height)); break;
    case PlotFormat::Pdf: surface.reset(cairo_pdf_surface_create(path.c_str(), options.width, options.height)); break;
    case PlotFormat::Png: surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, options.height)); break;
    }
    checkCairo(cairo_surface_status(surface.get()), path);
    {
        const Context cr(cairo_create(surface.get()));
        drawSpectrum(cr.get(), spectrum, options);
        checkCairo(cairo_status(cr.get()), path);
    }
    if (format == PlotFormat::Png) checkCairo(cairo_surface_write_to_png(surface.get(), path.c_str()), path);
    cairo_surface_finish(surface.get());
    checkCairo(cairo_surface_status(surface.get()), path);
}

}  // namespace zemro::tool
