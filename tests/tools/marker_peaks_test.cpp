// SPDX-License-Identifier: MIT
// zemro sweep --peaks N: the peaks the instrument's marker finds, as a table,
// in the JSON document and on the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulator.h"
#include "json_check.h"
#include "tool_process.h"

namespace zemro::test {
namespace {

constexpr const char *kPeakColour = "fill:rgb(83.921569%,15.294118%,15.686275%)";

TEST(ZemroMarkerPeaks, TheBuiltInEmulatorsTwoTonesComeOutStrongestFirst)
{
    const ToolRun run = runTool({"sweep", "--peaks", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // On the 26.5 MHz points of the whole range the tones sit at the points next to them.
    const std::string table = "marker peaks (2):\n"
                              "   #  frequency          level\n"
                              "   1  1.007 GHz          -20 dBm\n"
                              "   2  2.4115 GHz         -40 dBm\n";
    EXPECT_NE(run.out.find(table), std::string::npos) << run.out;
}

TEST(ZemroMarkerPeaks, TheDocumentCarriesThePeaksStrongestFirst)
{
    sim::EmulatorOptions options;
    options.tones = {{1.2e9, -25.0}, {2.7e9, -45.0}, {1.9e9, -35.0}};
    sim::Emulator emulator(options);
    ASSERT_TRUE(emulator.start());
    const std::string dir = makeTempDirectory();
    const ToolRun run = runTool({"sweep", "--resource", emulator.resource(), "--start", "1G", "--stop", "3G", "--points",
                                 "2001", "--peaks", "3", "--json", "--plot", dir + "/trace.svg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonDocument doc = parseJson(run.out);
    ASSERT_TRUE(doc.ok) << doc.error;
    const JsonValue &peaks = doc.root.at("marker_peaks");
    const double expected[][2] = {{1.2e9, -25.0}, {1.9e9, -35.0}, {2.7e9, -45.0}};
    ASSERT_EQ(peaks.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(peaks.items[i].at("frequency_hz").number, expected[i][0]);
        EXPECT_NEAR(peaks.items[i].at("level").number, expected[i][1], 0.5);
    }
    // Every search was made with marker 1, the first for the highest peak.
    const std::vector<std::string> sent = emulator.messages();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ":CALC:MARK1:MAX\n"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ":CALC:MARK1:MAX:NEXT\n"), 2);
    removeTree(dir);
}

// The plot marks the marker's peaks, not those the command finds itself:
// each is drawn twice in the peak colour, its triangle and its label.
TEST(ZemroMarkerPeaks, ThePlotMarksTheMarkersPeaks)
{
    const std::string dir = makeTempDirectory();
    for (const char *count : {"1", "2"}) {
        const ToolRun run = runTool({"sweep", "--peaks", count, "--plot", dir + "/trace.svg"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string svg = readFile(dir + "/trace.svg");
        std::size_t marks = 0;
        for (std::size_t at = 0; (at = svg.find(kPeakColour, at)) != std::string::npos; ++at) ++marks;
        EXPECT_EQ(marks, 2 * std::stoul(count)) << count;
    }
    removeTree(dir);
}

TEST(ZemroMarkerPeaks, FewerPeaksThanAskedForEndsTheTable)
{
    // One tone in a narrow span of a quiet trace: one peak and then none.
    const ToolRun run = runTool({"sweep", "--tone", "1G:-30", "--start", "999M", "--stop", "1001M", "--points", "11",
                                 "--peaks", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("marker peaks (1):\n   #  frequency          level\n   1  1 GHz"), std::string::npos) << run.out;
}

TEST(ZemroMarkerPeaks, ACountOutsideOneToAHundredIsAWrongCommandLine)
{
    for (const char *count : {"0", "101", "two"}) {
        const ToolRun run = runTool({"sweep", "--peaks", count});
        EXPECT_EQ(run.exitCode, 2) << count;
        EXPECT_NE(run.err.find("--peaks"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace zemro::test
