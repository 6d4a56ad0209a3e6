// SPDX-License-Identifier: MIT
// zemro sweep --limit: the limit-line file, the worst point against it, and
// the verdict the built-in emulator gives a sweep of its tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "arguments.h"
#include "json_check.h"
#include "limit_line.h"
#include "tool_process.h"
#include "xml_check.h"

namespace zemro::test {
namespace {

using namespace std::chrono_literals;
using tool::LimitLine;
using tool::UsageError;

// Checks limit lines at two levels. The LimitLineFile tests call the parser and the two point
// searches directly, on data small enough to work out by hand. The ZemroLimit tests run the
// command on line files written to the fixture's temporary directory, then read back its exit
// status, text, JSON and SVG. In those runs status 0 goes with a pass, 3 with a failed limit and 2
// with a command line or line file that is refused. For the plot, svgPaths recovers the drawn
// shapes by their style and crosses tests the limit line against the label boxes.
TEST(LimitLineFile, ReadsPointsAndRefusesWhatIsNoLine)
{
    // One text mixes a header, a comment, an empty line, a CRLF line end and padded fields; only
    // the two data lines may become points.
    const LimitLine line = tool::parseLimitLineCsv("frequency_hz,level\n# a comment\n\n1e9,-30\r\n 2e9 , -40\n", "f");
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.points[1].frequencyHz, 2e9);
    EXPECT_EQ(line.points[1].level, -40);

    const struct {
        const char *text;
        // A part of the expected message, so a case need not spell out the whole of it. The "f" in
        // some of them is the name passed to the parser.
        const char *message;
    } bad[] = {
        {"1e9,-30\n", "at least two points"},
        {"", "at least two points"},
        {"1e9,-30\nGHz,-20\n", "f line 2: 'GHz,-20' is not frequency_hz,level"},
        {"2e9,-30\n1e9,-20\n", "f line 2: the frequencies must ascend"},
        {"-1,-30\n1e9,-20\n", "f line 1: the frequency is negative"},
        {"1e9,-30\n2e9,nan\n", "not frequency_hz,level"},
        // A first line with a number in front is data gone wrong, not a header.
        {"0,abc\n1e9,-30\n2e9,-40\n", "f line 1: '0,abc' is not frequency_hz,level"},
        {"5\n1e9,-30\n2e9,-40\n", "f line 1: '5' is not frequency_hz,level"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.text);
        try {
            tool::parseLimitLineCsv(c.text, "f");
            // Reached only when nothing was thrown. An exception of another type leaves the test
            // body, and GoogleTest reports that as a failure too.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    std::string many;
    // The bound is inclusive, so this makes 201 points. They ascend and are well formed, which
    // leaves their number as the reason to refuse them.
    for (int i = 0; i <= 200; ++i) many += std::to_string(i) + ",0\n";
    EXPECT_THROW(tool::parseLimitLineCsv(many, "f"), UsageError);
}

// The worst point is the one furthest towards failing, on either side of
// the line, and only points within the line's frequencies count.
TEST(LimitLineFile, TheWorstPointIsTheNearestToFailing)
{
    tool::Spectrum spectrum;
    spectrum.startHz = 0;
    spectrum.stopHz = 400;
    // The 50s at both ends lie far above the line but outside its 100 to 300 Hz; if they were
    // counted, one of them would be the worst point.
    spectrum.levels = {50, -10, -22, -15, 50};  // at 0, 100, 200, 300, 400 Hz
    LimitLine line;
    line.points = {{100, -20}, {300, -10}};  // -15 at 200 Hz
    auto worst = tool::worstPoint(spectrum, line);
    ASSERT_TRUE(worst);
    // Level minus line gives 10, -7 and -5 dB at 100, 200 and 300 Hz, so index 1 is worst for an
    // upper line.
    EXPECT_EQ(worst->index, 1u);
    EXPECT_DOUBLE_EQ(worst->excessDb, 10.0);  // -10 against -20
    line.lower = true;
    worst = tool::worstPoint(spectrum, line);
    ASSERT_TRUE(worst);
    // For a lower line the sign turns round: -10, 7 and 5 dB, so the worst point moves to index 2.
    EXPECT_EQ(worst->index, 2u);
    EXPECT_DOUBLE_EQ(worst->excessDb, 7.0);  // -22 against -15
    // This line starts above the sweep's 400 Hz stop, so no point can be judged and the result is
    // empty.
    line.points = {{500, 0}, {600, 0}};
    EXPECT_FALSE(tool::worstPoint(spectrum, line));
}

// Points on the line pass; the first failing one is the lowest in frequency.
TEST(LimitLineFile, FailingPointsAreThoseBeyondTheLine)
{
    tool::Spectrum spectrum;
    spectrum.startHz = 0;
    spectrum.stopHz = 400;
    spectrum.levels = {50, -10, -20, -15, 50};  // at 0, 100, 200, 300, 400 Hz
    LimitLine line;
    line.points = {{100, -20}, {300, -20}};
    tool::LimitFailures failures = tool::failingPoints(spectrum, line);
    EXPECT_EQ(failures.count, 2u);  // 100 and 300 Hz; 200 Hz sits on the line, 0 and 400 Hz outside it
    // Counts from the start of the sweep, not of the line: index 1 is 100 Hz.
    EXPECT_EQ(failures.first, 1u);
    line.lower = true;
    failures = tool::failingPoints(spectrum, line);
    // Now only a level under -20 would fail. The three points in range have -10, -20 and -15, so
    // nothing does and first holds no index.
    EXPECT_EQ(failures.count, 0u);
    EXPECT_FALSE(failures.first);
}

// GoogleTest makes a new fixture for each test, so every test has its own directory and files of
// the same name do not meet. TearDown also runs when an ASSERT ends the test body early.
class ZemroLimit : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDirectory(); }
    void TearDown() override { removeTree(dir); }
    // Replaces a file of the same name, which lets the loops below reuse line.csv for case after
    // case. SetUp must have set dir. The check on f is an EXPECT because ASSERT works only in
    // functions that return void; after a failed open the path is still returned.
    std::string file(const std::string &name, const std::string &text)
    {
        const std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        return path;
    }
    std::string dir;
};

// The built-in emulator's tones: 1 GHz at -20 dBm and 2.4 GHz at -40 dBm.
TEST_F(ZemroLimit, TheVerdictOfTheBuiltInEmulatorSetsTheExitStatus)
{
    // The first line has two points at 2 GHz, which form a step from -10 down to -45. The 1 GHz
    // tone at -20 stays under the high part, while the 2.4 GHz tone at -40 stands over the low
    // part and fails.
    const struct {
        const char *name;
        const char *points;
        bool lower;
        int exitCode;
        const char *verdict;
    } cases[] = {
        {"below the weaker tone", "frequency_hz,level\n0.5e9,-10\n2e9,-10\n2e9,-45\n3e9,-45\n", false, 3,
         "limit:      FAIL (upper line from "},
        {"above both tones", "0.5e9,-10\n3e9,-10\n", false, 0, "limit:      PASS (upper line from "},
        {"lower line under the noise", "0.5e9,-150\n3e9,-150\n", true, 0, "limit:      PASS (lower line from "},
        {"lower line over the noise", "0.5e9,-60\n3e9,-60\n", true, 3, "limit:      FAIL (lower line from "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("line.csv", c.points);
        std::vector<std::string> args = {"sweep", "--start", "0.5G", "--stop", "3G", "--limit", path,
                                         "--plot", dir + "/plot.svg"};
        if (c.lower) args.push_back("--limit-lower");
        const ToolRun run = runTool(args, 60s);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // The verdict text ends in "from ", so this also checks that the file's path follows
        // directly.
        EXPECT_NE(run.out.find(std::string(c.verdict) + path), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("worst point "), std::string::npos) << run.out;
        // Compares two truth values: the "failing:" line has to be there when the status is 3 and
        // absent when it is 0.
        EXPECT_EQ(run.out.find("failing:    ") != std::string::npos, c.exitCode == 3) << run.out;
    }
    // The failing upper line's worst point is the weaker tone, 5 dB over it.
    const std::string path = file("line.csv", cases[0].points);
    const ToolRun run = runTool({"sweep", "--start", "0.5G", "--stop", "3G", "--limit", path}, 60s);
    EXPECT_NE(run.out.find("worst point 2.4 GHz at -40 dBm, 5 dB above the line"), std::string::npos) << run.out;
    // Where it fails: a few points around the tone, the first just below it.
    const ToolRun json = runTool({"sweep", "--start", "0.5G", "--stop", "3G", "--limit", path, "--json"}, 60s);
    const JsonDocument doc = parseJson(json.out);
    // An ASSERT, because at() throws for a missing member and an unparsed document has none.
    ASSERT_TRUE(doc.ok) << doc.error;
    const JsonValue &limit = doc.root.at("limit");
    EXPECT_GE(limit.at("failing_points").number, 1);
    // The upper bound shows that only the surroundings of the tone fail, not the noise along the
    // whole -45 dBm stretch.
    EXPECT_LT(limit.at("failing_points").number, 20);
    EXPECT_NEAR(limit.at("first_failing_frequency_hz").number, 2.4e9, 20e6);
    EXPECT_LE(limit.at("first_failing_frequency_hz").number, 2.4e9);
}

// The paths of an SVG the plot wrote, by a part of their style.
std::vector<std::vector<std::pair<double, double>>> svgPaths(const XmlDocument &svg, const std::string &style)
{
    std::vector<std::vector<std::pair<double, double>>> paths;
    for (const XmlElement *path : findAll(svg.root, "path")) {
        const auto styleAt = path->attributes.find("style");
        const auto d = path->attributes.find("d");
        // A path without a style or without data cannot be told apart or measured, so it is passed
        // over.
        if (styleAt == path->attributes.end() || d == path->attributes.end()) continue;
        if (styleAt->second.find(style) == std::string::npos) continue;
        std::istringstream in(d->second);
        std::vector<std::pair<double, double>> points;
        std::string word;
        while (in >> word) {
            // Relies on white space between all tokens and on straight paths: "M 10 20 L 30 40 Z"
            // gives (10, 20) and (30, 40). A curve's letter would reach std::stod, which throws on
            // it.
            if (word == "M" || word == "L" || word == "Z") continue;
            double y = 0;
            in >> y;
            points.emplace_back(std::stod(word), y);
        }
        paths.push_back(points);
    }
    return paths;
}

// Whether a segment passes through a box, by walking it in steps far below a pixel.
bool crosses(std::pair<double, double> a, std::pair<double, double> b, double left, double top, double right,
             double bottom)
{
    // Takes 4001 samples including both ends, so a segment 800 units long is tested every 0.2
    // units.
    for (int i = 0; i <= 4000; ++i) {
        const double t = i / 4000.0;
        const double x = a.first + (b.first - a.first) * t, y = a.second + (b.second - a.second) * t;
        // The comparisons are strict, so a line that just touches the edge of a box does not cross
        // it.
        if (x > left && x < right && y > top && y < bottom) return true;
    }
    return false;
}

// A line may pass where a label would like to be, but then the label has to give way. The cases
// force this at either tone or both, and the last one leaves the labels undisturbed.
TEST_F(ZemroLimit, ThePlotShowsTheVerdictAndTheLineNeverCrossesAPeakLabel)
{
    // Lines through where the labels of the built-in emulator's tones (1 GHz
    // at -20 dBm, 2.4 GHz at -40 dBm) would go first: beside and just below
    // each marker.
    const struct {
        const char *name;
        const char *points;
        // For the line from -19 to -35, 1 GHz is a fifth of the way along, so the limit there is
        // -19 - 0.2 * 16 = -22.2 and the tone at -20 fails.
        bool fails;
    } cases[] = {
        {"through the strong tone's label", "0.5e9,-17\n3e9,-17\n", false},
        {"through the weak tone's label", "0.5e9,-10\n2e9,-10\n2e9,-37\n3e9,-37\n", false},
        {"through both, failing", "0.5e9,-17\n2e9,-17\n2e9,-42\n3e9,-42\n", true},
        {"rising through both", "0.5e9,-19\n3e9,-35\n", true},
        {"above everything", "0.5e9,-5\n3e9,-5\n", false},
    };
    const char *labelBox = "fill-opacity:0.85";
    // Colours appear in the SVG as percentages and are matched as text, digit for digit:
    // 49.803922% is 127 of 255.
    const char *limitStroke = "stroke:rgb(100%,49.803922%,5.490196%)";
    const char *passFill = "fill:rgb(10.196078%,49.803922%,21.568627%)";
    const char *failFill = "fill:rgb(75.294118%,10.980392%,15.686275%)";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("line.csv", c.points);
        const ToolRun run = runTool({"sweep", "--start", "0.5G", "--stop", "3G", "--limit", path, "--plot",
                                     dir + "/limit.svg"},
                                    60s);
        EXPECT_EQ(run.exitCode, c.fails ? 3 : 0) << run.err;
        const XmlDocument svg = parseXml(readFile(dir + "/limit.svg"));
        ASSERT_TRUE(svg.ok) << svg.error;
        EXPECT_EQ(svgPaths(svg, passFill).size(), c.fails ? 0u : 1u);
        EXPECT_EQ(svgPaths(svg, failFill).size(), c.fails ? 1u : 0u);
        const auto boxes = svgPaths(svg, labelBox);
        // Without a box the loop below would check nothing and pass.
        EXPECT_GE(boxes.size(), 1u);
        const auto lines = svgPaths(svg, limitStroke);
        ASSERT_EQ(lines.size(), 1u);
        for (const auto &box : boxes) {
            ASSERT_GE(box.size(), 4u);
            // Corners 0 and 2 of a rectangle are opposite each other; min and max make the result
            // independent of the corner the path starts from.
            const double left = std::min(box[0].first, box[2].first), right = std::max(box[0].first, box[2].first);
            const double top = std::min(box[0].second, box[2].second), bottom = std::max(box[0].second, box[2].second);
            for (std::size_t i = 1; i < lines[0].size(); ++i)
                EXPECT_FALSE(crosses(lines[0][i - 1], lines[0][i], left, top, right, bottom))
                    << "the line crosses the label box at " << left << "," << top;
        }
    }
}

TEST_F(ZemroLimit, TheLineIsDrawnOnThePlot)
{
    const std::string path = file("line.csv", "0.5e9,-10\n3e9,-10\n");
    // The plot without a limit is the control: it shows that the stroke colour searched for below
    // comes from the line and from nothing else.
    ASSERT_EQ(runTool({"sweep", "--start", "0.5G", "--stop", "3G", "--plot", dir + "/plain.svg"}, 60s).exitCode, 0);
    ASSERT_EQ(runTool({"sweep", "--start", "0.5G", "--stop", "3G", "--limit", path, "--plot", dir + "/limit.svg"}, 60s)
                  .exitCode,
              0);
    const char *limitStroke = "stroke:rgb(100%,49.803922%,5.490196%)";
    EXPECT_EQ(readFile(dir + "/plain.svg").find(limitStroke), std::string::npos);
    EXPECT_NE(readFile(dir + "/limit.svg").find(limitStroke), std::string::npos);
}

TEST_F(ZemroLimit, ABadLineFileIsAWrongCommandLine)
{
    // One point does not make a line, so the file can be read but is refused.
    const std::string path = file("bad.csv", "1e9,-10\n");
    // Two cases also name an instrument, yet the error has to be about --limit, so the file must
    // be judged before a failed connection can become the error. The last case gives --limit-lower
    // without a line.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"sweep", "--resource", "TCPIP::127.0.0.1::1::SOCKET", "--limit", path},
             {"sweep", "--resource", "TCPIP::127.0.0.1::1::SOCKET", "--limit", dir + "/missing.csv"},
             {"sweep", "--limit-lower"}}) {
        const ToolRun run = runTool(args, 30s);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // rfind with position 0 tests for a prefix. "--limit" also begins "--limit-lower", so one
        // check serves all three cases.
        EXPECT_EQ(run.err.rfind("zemro sweep: --limit", 0), 0u) << run.err;
    }
}

}  // namespace
}  // namespace zemro::test
