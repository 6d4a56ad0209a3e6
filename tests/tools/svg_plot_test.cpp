/*
 * Renders synthetic spectra to SVG, parses the result with the test XML parser and checks the
 * picture from its elements instead of comparing whole strings. The polyline's points attribute is
 * turned back into numbers, so the tests can check vertex count, bounds, order and peak position.
 * Axis tick selection is tested directly, and the parser has its own test, because the SVG checks
 * mean little if it accepts malformed text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "svg_plot.h"
#include "xml_check.h"

namespace zemro::tool {
namespace {

using zemro::test::findAll;
using zemro::test::parseXml;

// Splits on whitespace, then at the comma: "10,20.5 11,30" gives (10, 20.5) and (11, 30).
// std::stod throws when a field holds no number, which fails the calling test.
std::vector<std::pair<double, double>> polylinePoints(const std::string &points)
{
    std::vector<std::pair<double, double>> out;
    std::istringstream in(points);
    std::string pair;
    while (in >> pair) {
        const std::size_t comma = pair.find(',');
        out.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return out;
}

// The background ripples between -93 and -87, so a peak of -12.5 is the unique maximum. A peakAt
// at or beyond points leaves the ripple without a peak.
Spectrum sampleSpectrum(std::size_t points, std::size_t peakAt)
{
    Spectrum s;
    s.startHz = 1e9;
    s.stopHz = 3e9;
    for (std::size_t i = 0; i < points; ++i) s.levels.push_back(-90.0 + 3.0 * std::sin(static_cast<double>(i)));
    if (peakAt < points) s.levels[peakAt] = -12.5;
    return s;
}

TEST(SvgPlot, IsWellFormedWithOnePolylineVertexPerPointInsideThePicture)
{
    // One point has no interval to divide the frequency span by, and two is the smallest real
    // line. With 10001 points the mean x step is at most width/10000, so coarsely rounded
    // coordinates would break the strict left-to-right check.
    for (std::size_t points : {1u, 2u, 401u, 10001u}) {
        const Spectrum spectrum = sampleSpectrum(points, points / 3);
        PlotOptions options;
        // Holds all five characters that XML reserves, so a missed escape either breaks the parse
        // or changes the text compared below.
        options.caption = "start & stop <here> \"quoted\" 'too'";
        options.title = "ZOLVEK,ZK9020 <&>";
        const std::string svg = renderSpectrumSvg(spectrum, options);
        const auto doc = parseXml(svg);
        ASSERT_TRUE(doc.ok) << doc.error;
        EXPECT_EQ(doc.root.name, "svg");
        const auto polylines = findAll(doc.root, "polyline");
        ASSERT_EQ(polylines.size(), 1u);
        const auto vertices = polylinePoints(polylines[0]->attributes.at("points"));
        ASSERT_EQ(vertices.size(), points);
        for (const auto &[x, y] : vertices) {
            EXPECT_GE(x, 0.0);
            EXPECT_LE(x, options.width);
            EXPECT_GE(y, 0.0);
            EXPECT_LE(y, options.height);
        }
        // The frequency axis runs left to right; the peak is the highest vertex.
        for (std::size_t i = 1; i < vertices.size(); ++i) EXPECT_GT(vertices[i].first, vertices[i - 1].first);
        // SVG y grows downwards, so the highest level has the smallest y. For 401 points the peak
        // is expected at index 133.
        std::size_t top = 0;
        for (std::size_t i = 1; i < vertices.size(); ++i)
            if (vertices[i].second < vertices[top].second) top = i;
        EXPECT_EQ(top, points / 3);
        // Text comes back as it was given.
        bool captionFound = false;
        for (const auto *text : findAll(doc.root, "text")) captionFound |= text->text == options.caption;
        EXPECT_TRUE(captionFound);
        EXPECT_EQ(findAll(doc.root, "title").at(0)->text, options.title);
    }
}

TEST(SvgPlot, MarksThePeakAndLabelsTheAxesInEngineeringUnits)
{
    // 201 points over 1 to 3 GHz are 10 MHz apart, so index 50 lies at 1 GHz + 500 MHz.
    Spectrum spectrum = sampleSpectrum(201, 50);  // 1.5 GHz
    const auto doc = parseXml(renderSpectrumSvg(spectrum, {}));
    ASSERT_TRUE(doc.ok) << doc.error;
    std::vector<std::string> texts;
    for (const auto *text : findAll(doc.root, "text")) texts.push_back(text->text);
    auto has = [&](const std::string &s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_TRUE(has("1.5 GHz, -12.5 dBm"));
    EXPECT_TRUE(has("1 GHz"));
    EXPECT_TRUE(has("2 GHz"));
    EXPECT_TRUE(has("3 GHz"));
    EXPECT_TRUE(has("Level (dBm)"));
    // The level grid is in round steps covering every level.
    EXPECT_TRUE(has("-10"));
    // The lowest level is about -93, so the grid ends at -100 with steps of 10 or at -95 with
    // steps of 5; both are accepted.
    EXPECT_TRUE(has("-100") || has("-95"));
}

TEST(SvgPlot, SurvivesLevelsThatAreNotNumbersAndAFlatOrZeroSpanTrace)
{
    // Index 9 is past the five points, so there is no peak and only the two levels set below are
    // unusual.
    Spectrum spectrum = sampleSpectrum(5, 9);
    spectrum.levels[1] = NAN;
    spectrum.levels[3] = -INFINITY;
    auto doc = parseXml(renderSpectrumSvg(spectrum, {}));
    ASSERT_TRUE(doc.ok) << doc.error;
    auto vertices = polylinePoints(findAll(doc.root, "polyline").at(0)->attributes.at("points"));
    ASSERT_EQ(vertices.size(), 5u);
    // std::stod also reads "nan" and "inf", so parsing alone would not reveal such a coordinate.
    // The count above shows that the bad levels keep their vertices.
    for (const auto &[x, y] : vertices) EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));

    Spectrum flat;
    // Equal start and stop, and equal levels, make both axis ranges zero, where plain scaling
    // would divide by zero.
    flat.startHz = flat.stopHz = 2.4e9;
    flat.levels.assign(11, -30.0);
    doc = parseXml(renderSpectrumSvg(flat, {}));
    ASSERT_TRUE(doc.ok) << doc.error;
    vertices = polylinePoints(findAll(doc.root, "polyline").at(0)->attributes.at("points"));
    ASSERT_EQ(vertices.size(), 11u);
    for (const auto &[x, y] : vertices) EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(SvgPlot, TicksAreRoundAndCoverTheRange)
{
    struct TickCase {
        double low, high;
        double step;
    };
    // The expected steps are a tenth of the range rounded up to 1, 2 or 5 times a power of ten:
    // 3e9 gives 3e8, so 5e8; 80.7 gives 8.07, so 10. The last two cases have an empty range and
    // must still get a positive step.
    const TickCase cases[] = {{0, 3e9, 5e8}, {1e9, 3e9, 2e8}, {-93.2, -12.5, 10}, {-20, -20, 0.2}, {0, 0, 0.2}};
    for (const TickCase &c : cases) {
        const AxisTicks ticks = niceTicks(c.low, c.high, 10);
        EXPECT_NEAR(ticks.step, c.step, c.step * 1e-9) << c.low << ".." << c.high;
        EXPECT_LE(ticks.low, c.low);
        EXPECT_GE(ticks.high, c.high);
        // The tolerance is relative for large values such as 1e9, but never below 1e-9, since a
        // purely relative one would be zero at a tick of 0.
        EXPECT_NEAR(ticks.values.front(), ticks.low, 1e-9 * std::max(1.0, std::fabs(ticks.low)));
        EXPECT_NEAR(ticks.values.back(), ticks.high, 1e-9 * std::max(1.0, std::fabs(ticks.high)));
    }
}

TEST(XmlCheck, RefusesWhatIsNotWellFormed)
{
    // Each entry breaks one rule, among them nesting, quoting, unique attributes, a single root
    // and the space between attributes. &nbsp; is refused because XML predefines only five
    // entities, and "--" may not occur inside a comment.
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
    // The accepted counterpart: a declaration, single quotes, a character reference (&#65; is A),
    // and a child and a comment that add nothing to the parent's text.
    const auto good = parseXml("<?xml version=\"1.0\"?>\n<a x='&lt;&amp;&#65;'><b/>t&gt;<!-- c --></a>\n");
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.root.attributes.at("x"), "<&A");
    EXPECT_EQ(good.root.text, "t>");
}

}  // namespace
}  // namespace zemro::tool
