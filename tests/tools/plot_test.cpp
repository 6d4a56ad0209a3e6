// SPDX-License-Identifier: MIT
// The command's plots, tick layout, peaks and JSON pieces, without the driver.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engineering_units.h"
#include "json_check.h"
#include "json_text.h"
#include "plot.h"
#include "tool_process.h"
#include "xml_check.h"

// Calls the layout, peak, plot and JSON text functions in process and judges what they return by
// reading it back independently. Tick labels are parsed into numbers again, PNG pixels are read
// through cairo, SVG goes through parseXml and JSON through parseJson. Because those two readers
// act as judges, XmlCheck and JsonCheck feed them malformed input to show that they refuse it.
// expectReadableAxis holds the rules that the axis tests share. The two functions with C linkage
// are hooks that LeakSanitizer finds by their exact names, so they must stay outside the
// namespaces.
extern "C" const char *__lsan_default_suppressions() { return ZEMRO_PLOT_LEAK_SUPPRESSIONS; }
// Keeps LeakSanitizer from printing the suppressions it matched.
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

namespace zemro::tool {
namespace {

using zemro::test::parseJson;
using zemro::test::parseXml;

// ---- tick layout ----------------------------------------------------------------

// Every labelled tick's box, over its tick, inside the limits and at
// least the gap away from its neighbours; labels distinct and exact.
void expectReadableAxis(const AxisLayout &layout, const AxisSpace &space, const LabelExtent &extent,
                        TickLabelStyle style, const std::string &what)
{
    // Spans along the axis: a label's width on a horizontal axis, its height on a vertical one, as
    // extent measures it.
    std::vector<std::pair<double, double>> boxes;
    std::set<std::string> labels;
    for (const TickMark &tick : layout.ticks) {
        // A tick may go without a label where there is no room, so only labelled ones are held to
        // the rules.
        if (tick.label.empty()) continue;
        const double half = extent(tick.label) / 2;
        // min and max let the two limits come in either order.
        EXPECT_GE(tick.labelCentre - half, std::min(space.limitLow, space.limitHigh)) << what << ": " << tick.label;
        EXPECT_LE(tick.labelCentre + half, std::max(space.limitLow, space.limitHigh)) << what << ": " << tick.label;
        // A label may be shifted, for instance to stay in the picture, but must still cover the
        // position of its tick.
        EXPECT_LE(std::fabs(tick.labelCentre - tick.position), half) << what << ": the label leaves its tick";
        boxes.emplace_back(tick.labelCentre - half, tick.labelCentre + half);
        EXPECT_TRUE(labels.insert(tick.label).second) << what << ": '" << tick.label << "' twice";
        // Rules out exponent notation such as 1e+09.
        EXPECT_EQ(tick.label.find('e'), std::string::npos) << what << ": " << tick.label;
        std::string number = tick.label;
        if (style == TickLabelStyle::Frequency) {
            ASSERT_GE(number.size(), 2u);
            EXPECT_EQ(number.substr(number.size() - 2), "Hz") << what;
            // Takes off "Hz" and then the spaces, so "2.4 GHz" becomes "2.4G", a form that
            // parseEngineering reads.
            number.resize(number.size() - 2);
            number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
        }
        const std::optional<double> value = parseEngineering(number);
        ASSERT_TRUE(value) << what << ": " << tick.label;
        // The label may round the tick's value by no more than a thousandth of a step, so labels
        // cut to too few digits fail here.
        EXPECT_NEAR(*value, tick.value, layout.step * 1e-3) << what << ": " << tick.label;
    }
    // Positions fall as values rise on a vertical axis, so the boxes are sorted before neighbours
    // are compared.
    std::sort(boxes.begin(), boxes.end());
    for (std::size_t i = 1; i < boxes.size(); ++i)
        EXPECT_GE(boxes[i].first - boxes[i - 1].second, space.minimumGap - 1e-9) << what << ": labels " << i - 1 << " and " << i;
}

std::size_t labelled(const AxisLayout &layout)
{
    return static_cast<std::size_t>(
        std::count_if(layout.ticks.begin(), layout.ticks.end(), [](const TickMark &t) { return !t.label.empty(); }));
}

TEST(TickLayout, FrequencyLabelsNeverOverlapOrLeaveThePicture)
{
    struct AxisCase {
        double startHz, stopHz;
        double widthPx;
        // A lower bound, since a layout without labels would pass the checks in
        // expectReadableAxis.
        std::size_t leastLabels;
    };
    const AxisCase cases[] = {
        {2.395e9, 2.405e9, 960, 5},  // 10 MHz around 2.4 GHz: long labels, close values
        {2.395e9, 2.405e9, 400, 2},
        {0, 26.5e9, 960, 6},
        {999.995e6, 1000.005e6, 960, 3},  // a prefix change inside the span
        {1e9, 1e9 + 10, 960, 3},          // 10 Hz at 1 GHz: many digits
        {2.395e9, 2.405e9, 120, 1},       // too narrow for two labels
    };
    const LabelExtent width = plotLabelWidth(12);
    for (const AxisCase &c : cases) {
        const std::string what = std::to_string(c.startHz) + ".." + std::to_string(c.stopHz) + " in " +
                                 std::to_string(c.widthPx) + " px";
        // The axis runs from pixel 60 over the given width, while labels may use the picture from
        // 0 to 30 pixels beyond the axis's end.
        const AxisSpace space{60, 60 + c.widthPx, 0, 60 + c.widthPx + 30, 12};
        const AxisLayout layout = layoutAxis(c.startHz, c.stopHz, false, space, TickLabelStyle::Frequency, width);
        expectReadableAxis(layout, space, width, TickLabelStyle::Frequency, what);
        EXPECT_GE(labelled(layout), c.leastLabels) << what;
        for (const TickMark &tick : layout.ticks) {
            // A frequency axis is not widened to round ends, so its ticks must lie within the
            // sweep. The small slack is for rounding.
            EXPECT_GE(tick.value, c.startHz - 1e-6) << what;
            EXPECT_LE(tick.value, c.stopHz + 1e-6) << what;
        }
    }
}

// The axis title names the one prefix every tick label is given in.
TEST(TickLayout, TheXAxisTitleNamesTheUnitOfItsTicks)
{
    struct TitleCase {
        double startHz, stopHz;
        // Matters only in the last three cases, where start equals stop and the axis shows time.
        double sweepTimeS;
        double low, high;  // the axis: frequency, or time over the sweep for a zero span
        // What one unit of the title is worth: 1e9 for GHz, 1e-3 for ms. The case ending at 999.5
        // MHz stays in MHz because its stop is still below 1 GHz.
        double factor;
        const char *title;
    };
    const TitleCase cases[] = {
        {0, 26.5e9, 0.01, 0, 26.5e9, 1e9, "Frequency (GHz)"},
        {2.395e9, 2.405e9, 0.01, 2.395e9, 2.405e9, 1e9, "Frequency (GHz)"},
        {100e3, 900e3, 0.01, 100e3, 900e3, 1e3, "Frequency (kHz)"},
        {999e6, 999.5e6, 0.01, 999e6, 999.5e6, 1e6, "Frequency (MHz)"},
        {0, 500, 0.01, 0, 500, 1, "Frequency (Hz)"},
        {1e9, 1e9, 0.05, 0, 0.05, 1e-3, "Time (ms)"},
        {2.4e9, 2.4e9, 2.5, 0, 2.5, 1, "Time (s)"},
        {0, 0, 20e-6, 0, 20e-6, 1e-6, "Time (us)"},
    };
    for (const TitleCase &c : cases) {
        Spectrum spectrum;
        spectrum.startHz = c.startHz;
        spectrum.stopHz = c.stopHz;
        spectrum.sweepTimeS = c.sweepTimeS;
        spectrum.levels.assign(11, -50.0);
        const XAxis axis = xAxisFor(spectrum);
        EXPECT_EQ(axis.title, c.title) << c.startHz << ".." << c.stopHz;
        EXPECT_DOUBLE_EQ(axis.factor, c.factor) << c.startHz << ".." << c.stopHz;
        EXPECT_EQ(axis.low, c.low);
        EXPECT_EQ(axis.high, c.high);
    }
}

TEST(TickLayout, WiderLabelsGiveFewerTicks)
{
    const AxisSpace space{50, 850, 0, 900, 10};
    const auto byCharacters = [](double perCharacter) {
        return LabelExtent([perCharacter](const std::string &label) { return perCharacter * static_cast<double>(label.size()); });
    };
    // The largest possible value, so the first width has nothing to be compared with.
    std::size_t previous = std::numeric_limits<std::size_t>::max();
    for (double perCharacter : {3.0, 7.0, 14.0, 28.0}) {
        const LabelExtent extent = byCharacters(perCharacter);
        const AxisLayout layout = layoutAxis(2.395e9, 2.405e9, false, space, TickLabelStyle::Frequency, extent);
        expectReadableAxis(layout, space, extent, TickLabelStyle::Frequency, std::to_string(perCharacter) + " px a character");
        // Two widths may end up with equally many labels, so a tie is allowed from one to the
        // next.
        EXPECT_LE(labelled(layout), previous) << perCharacter;
        EXPECT_GE(labelled(layout), 1u) << perCharacter;
        previous = labelled(layout);
    }
    // The densest layout keeps the 10-MHz axis readable at 3 px a character.
    EXPECT_LT(previous, layoutAxis(2.395e9, 2.405e9, false, space, TickLabelStyle::Frequency, byCharacters(3)).ticks.size());
}

TEST(TickLayout, ALevelAxisEndsOnTicksWithPlainLabels)
{
    // On a vertical axis the room a label needs is its height, which does not depend on the text.
    const LabelExtent height = [](const std::string &) { return 14.0; };
    struct LevelCase {
        double low, high;
    };
    // The pair of equal levels has no extent of its own; the layout still has to open up a range
    // around it, which the strict check of low against high tests.
    for (const LevelCase c : {LevelCase{-93.2, -12.5}, LevelCase{-20, -20}, LevelCase{-101, 0}, LevelCase{0.001, 0.004}}) {
        // Pixels count downwards, so the low end of the axis is at 440 and the high end at 40.
        const AxisSpace space{440, 40, 33, 447, 11};
        const AxisLayout layout = layoutAxis(c.low, c.high, true, space, TickLabelStyle::Plain, height);
        const std::string what = std::to_string(c.low) + ".." + std::to_string(c.high);
        expectReadableAxis(layout, space, height, TickLabelStyle::Plain, what);
        EXPECT_LE(layout.low, c.low) << what;
        EXPECT_GE(layout.high, c.high) << what;
        EXPECT_LT(layout.low, layout.high) << what;
        // Must come before front() and back(), which are undefined on an empty list.
        ASSERT_GE(layout.ticks.size(), 2u) << what;
        EXPECT_DOUBLE_EQ(layout.ticks.front().position, 440) << what;
        EXPECT_DOUBLE_EQ(layout.ticks.back().position, 40) << what;
    }
}

TEST(TickLayout, NiceTicksAreRoundAndCoverTheRange)
{
    struct TickCase {
        double low, high;
        double step;
    };
    // With 10 as the wanted number of ticks, 3e9 / 10 = 3e8 goes up to a step of 5e8, and 80.7 /
    // 10 = 8.07 goes up to 10. A range of a single value still gets a step, 0.2.
    const TickCase cases[] = {{0, 3e9, 5e8}, {1e9, 3e9, 2e8}, {-93.2, -12.5, 10}, {-20, -20, 0.2}, {0, 0, 0.2}};
    for (const TickCase &c : cases) {
        const AxisTicks ticks = niceTicks(c.low, c.high, 10);
        EXPECT_NEAR(ticks.step, c.step, c.step * 1e-9) << c.low << ".." << c.high;
        EXPECT_LE(ticks.low, c.low);
        EXPECT_GE(ticks.high, c.high);
        // The tolerance grows with the value but has a floor of 1e-9, so an end at 0 can be
        // compared too.
        EXPECT_NEAR(ticks.values.front(), ticks.low, 1e-9 * std::max(1.0, std::fabs(ticks.low)));
        EXPECT_NEAR(ticks.values.back(), ticks.high, 1e-9 * std::max(1.0, std::fabs(ticks.high)));
    }
}

// ---- peaks ------------------------------------------------------------------------

TEST(Peaks, EveryPointThatStandsOutOfTheNoiseStrongestFirst)
{
    Spectrum s;
    s.startHz = 0;
    s.stopHz = 1000;
    // The noise cycles through -90, -89 and -88, which puts the median at -89 and the threshold
    // for a peak at -79.
    for (int i = 0; i < 1001; ++i) s.levels.push_back(-90.0 + (i % 3));
    s.levels[100] = -40;  // a tone two points wide
    // The neighbour at 100 is on the slope of the same tone, so only 101 may be reported.
    s.levels[101] = -35;
    s.levels[500] = -20;
    s.levels[900] = -79;    // 10 dB above a -89 median: just a peak
    s.levels[950] = -79.5;  // not quite
    // A point without a reading must neither count as a peak nor disturb the median.
    s.levels[300] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(s.findPeaks(), (std::vector<std::size_t>{500, 101, 900}));
    // The limit applies after sorting by strength, so it is the weakest peak, 900, that goes.
    EXPECT_EQ(s.findPeaks(2), (std::vector<std::size_t>{500, 101}));

    Spectrum flat = s;
    flat.levels.assign(11, -50.0);
    // No point stands out here and all are equally high, so the first one is taken.
    EXPECT_EQ(flat.findPeaks(), (std::vector<std::size_t>{0}));  // the highest point always counts
    flat.levels[0] = std::numeric_limits<double>::quiet_NaN();
    // With a NaN in front, the choice moves on to the first real level.
    EXPECT_EQ(flat.findPeaks(), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(Spectrum{}.findPeaks().empty());
}

// ---- plot files ---------------------------------------------------------------------

TEST(PlotFiles, FormatByExtension)
{
    struct FormatCase {
        const char *path;
        // Empty when the path names no known format.
        std::optional<PlotFormat> format;
    };
    // Only what follows the last dot of the file name counts, in any letter case. The dot in
    // "a.svg/b" belongs to a directory, and "svg" has none.
    const FormatCase cases[] = {
        {"a.svg", PlotFormat::Svg},
        {"dir.v2/a.PNG", PlotFormat::Png},
        {"a.Pdf", PlotFormat::Pdf},
        {"a.jpg", std::nullopt},
        {"svg", std::nullopt},
        {"a.svg/b", std::nullopt},
        {"a.", std::nullopt},
        {"a.svg.txt", std::nullopt},
    };
    for (const FormatCase &c : cases) EXPECT_EQ(plotFormatForPath(c.path), c.format) << c.path;
}

// Noise between -93 and -87 with one tone at a third of the way, at index 133 for 401 points. Up
// to three points there is no tone. The values are computed, so each run gets the same trace.
Spectrum sampleSpectrum(std::size_t points)
{
    Spectrum s;
    s.startHz = 1e9;
    s.stopHz = 3e9;
    for (std::size_t i = 0; i < points; ++i) s.levels.push_back(-90.0 + 3.0 * std::sin(static_cast<double>(i)));
    if (points > 3) s.levels[points / 3] = -12.5;
    return s;
}

std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    // Moves on by one character, not by the length of the match, so overlapping occurrences count
    // as well.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PlotFiles, PngPdfAndSvgAreValidForAnyTrace)
{
    Spectrum flatZeroSpan;
    // Start equals stop, so this trace is drawn over time.
    flatZeroSpan.startHz = flatZeroSpan.stopHz = 2.4e9;
    flatZeroSpan.levels.assign(11, -30.0);
    Spectrum withNaN = sampleSpectrum(401);
    // A missing reading and one of minus infinity side by side: neither has a place on the level
    // axis, and the plot must still be drawn.
    withNaN.levels[7] = std::numeric_limits<double>::quiet_NaN();
    withNaN.levels[8] = -std::numeric_limits<double>::infinity();
    // From a single point, which has no segment to draw, to 100001 points on a picture only 800
    // pixels wide.
    const Spectrum spectra[] = {sampleSpectrum(1), sampleSpectrum(401), sampleSpectrum(100001), flatZeroSpan, withNaN};

    const std::string dir = test::makeTempDirectory();
    for (const Spectrum &spectrum : spectra) {
        const std::string what = std::to_string(spectrum.levels.size()) + " points";
        PlotOptions options;
        // These characters are markup in XML; written to the SVG unescaped, they would make
        // parseXml refuse it below.
        options.title = "ZOLVEK,ZK9020 <&>";
        options.caption = "start & stop <here>";
        options.hasReferenceLevel = true;
        options.referenceLevel = -10;
        options.peaks = spectrum.findPeaks();
        options.width = 800;
        options.height = 450;

        writeSpectrumPlot(spectrum, options, dir + "/p.png", PlotFormat::Png);
        // cairo returns a surface even when loading fails and reports the error through its
        // status, so that is checked before the surface is used.
        cairo_surface_t *png = cairo_image_surface_create_from_png((dir + "/p.png").c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << what;
        EXPECT_EQ(cairo_image_surface_get_width(png), 800) << what;
        EXPECT_EQ(cairo_image_surface_get_height(png), 450) << what;
        // The trace's blue and a peak marker's red are both drawn.
        cairo_surface_flush(png);
        const unsigned char *data = cairo_image_surface_get_data(png);
        // A row may be longer in memory than its pixels, so rows are found by the stride and not
        // by 800 * 4.
        const int stride = cairo_image_surface_get_stride(png);
        bool blue = false, red = false;
        for (int y = 0; y < 450; ++y)
            for (int x = 0; x < 800; ++x) {
                const unsigned char *p = data + y * stride + x * 4;  // B, G, R, A in memory on little-endian
                blue |= p[0] > 150 && p[2] < 80;
                red |= p[2] > 180 && p[0] < 80 && p[1] < 80;
            }
        EXPECT_TRUE(blue) << what;
        EXPECT_TRUE(red) << what;
        cairo_surface_destroy(png);

        writeSpectrumPlot(spectrum, options, dir + "/p.pdf", PlotFormat::Pdf);
        const std::string pdf = test::readFile(dir + "/p.pdf");
        EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u) << what;
        // The character after "/Page" keeps the "/Type /Pages" node of the page tree out of the
        // count.
        EXPECT_EQ(count(pdf, "/Type /Page\n") + count(pdf, "/Type /Page "), 1u) << what;
        // Searching only the last 16 bytes shows that the file was finished, not cut short.
        EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos) << what;

        writeSpectrumPlot(spectrum, options, dir + "/p.svg", PlotFormat::Svg);
        const auto svg = parseXml(test::readFile(dir + "/p.svg"));
        ASSERT_TRUE(svg.ok) << what << ": " << svg.error;
        EXPECT_EQ(svg.root.name, "svg");
        EXPECT_EQ(svg.root.attributes.at("width"), "800pt") << what;
    }
    // A directory that does not exist has to show as an exception, as the caller would otherwise
    // take the plot as written.
    EXPECT_THROW(writeSpectrumPlot(sampleSpectrum(11), {}, dir + "/missing/p.png", PlotFormat::Png), std::runtime_error);
    EXPECT_THROW(writeSpectrumPlot(sampleSpectrum(11), {}, dir + "/missing/p.pdf", PlotFormat::Pdf), std::runtime_error);
    test::removeTree(dir);
}

TEST(XmlCheck, RefusesWhatIsNotWellFormed)
{
    // Among these are tags left open or crossed, an unquoted and a repeated attribute, an entity
    // that XML does not define, a second root and "--" inside a comment.
    const char *bad[] = {
        "",
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "<a x=1/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=\"<\"/>",
        "<a>&nbsp;</a>",
        "<a>fish & chips</a>",
        "<a>1 < 2</a>",
        "<a/><b/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a><!-- x -- y --></a>",
    };
    for (const char *text : bad) EXPECT_FALSE(parseXml(text).ok) << text;
    // The accepted text covers single quotes, a numeric reference, where &#65; is 'A', and a
    // comment, which must not show up in the element's text.
    const auto good = parseXml("<?xml version=\"1.0\"?>\n<a x='&lt;&amp;&#65;'><b/>t&gt;<!-- c --></a>\n");
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.root.attributes.at("x"), "<&A");
    EXPECT_EQ(good.root.text, "t>");
}

// ---- JSON -------------------------------------------------------------------------------

TEST(JsonText, NumbersReadBackExactlyAndStringsStayValid)
{
    // Includes the smallest subnormal, 5e-324, and the largest finite double. The comparison below
    // is exact, so a number written with too few digits fails.
    const double numbers[] = {0.0, -0.0, 1.0 / 3.0, 2.4e9, 1e-300, 5e-324, 1.7976931348623157e308, -87.123456789012345, 1001};
    for (double v : numbers) {
        const auto doc = parseJson(jsonNumber(v));
        ASSERT_TRUE(doc.ok) << jsonNumber(v) << ": " << doc.error;
        EXPECT_EQ(doc.root.number, v) << jsonNumber(v);
    }
    // JSON has no notation for these three, so they are written as null.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(jsonNumber(v), "null");

    const std::string texts[] = {"ZOLVEK,ZK9020,100042,2.01.05", "quote \" back\\slash", "tab\tline\nfeed\r\x01",
                                 "bytes \xE9\xFF from an instrument"};
    for (const std::string &text : texts) {
        const auto doc = parseJson(jsonString(text));
        ASSERT_TRUE(doc.ok) << jsonString(text) << ": " << doc.error;
        // 0xE9 and 0xFF do not form valid UTF-8, so this text cannot come back unchanged. Taken as
        // Latin-1 they become two bytes each, 0xFF giving C3 BF.
        if (text.find('\xE9') == std::string::npos) EXPECT_EQ(doc.root.text, text);
        else EXPECT_EQ(doc.root.text, "bytes \xC3\xA9\xC3\xBF from an instrument");  // Latin-1 read as such
    }
}

TEST(JsonCheck, RefusesWhatIsNotJson)
{
    // Covers what lenient readers often accept, such as trailing commas, bare names, NaN, leading
    // zeros and raw tabs, besides a lone surrogate, a cut-off UTF-8 sequence and a repeated
    // member.
    const char *bad[] = {
        "",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "NaN",
        "[Infinity]",
        "-",
        "01",
        "1.",
        ".5",
        "1e",
        "\"unterminated",
        "\"tab\there\"",
        "\"\\x\"",
        "\"\\ud800\"",
        "\"\xC3\"",
        "[1] [2]",
        "{\"a\":1,\"a\":2}",
        "nul",
        "'x'",
    };
    for (const char *text : bad) EXPECT_FALSE(parseJson(text).ok) << text;
    const auto good = parseJson(" {\"a\": [1, -2.5e3, true, false, null, \"\\u00e9\\n\"], \"b\": {}} ");
    // Stops here on a refusal, since at() would throw on an empty root.
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.root.at("a").items.size(), 6u);
    EXPECT_EQ(good.root.at("a").items[1].number, -2500.0);
    EXPECT_EQ(good.root.at("a").items[5].text, "\xC3\xA9\n");
}

}  // namespace
}  // namespace zemro::tool
