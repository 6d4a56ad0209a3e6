// SPDX-License-Identifier: MIT
// zemro bench against the emulator, and the timing statistics it shares
// with the benchmarks.
#include <gtest/gtest.h>

#include <cmath>

#include "json_check.h"
#include "timing.h"
#include "tool_process.h"

namespace zemro::test {
namespace {

using namespace std::chrono_literals;

// Checks the timing helpers on fixed values and then the bench command through its exit code and
// output. Measured times differ from run to run, so the command tests compare them only with each
// other: the order of the quantiles, and the rate worked out again from bytes and median. The exit
// codes expected are 0 for a full run, 1 when the instrument refuses a size and 2 for a wrong
// command line.
TEST(Timing, QuantilesInterpolateBetweenTheNearestRanks)
{
    struct Case {
        std::vector<double> values;
        double q, expected;
    };
    // The expected values lie at position q * (n - 1) of the sorted list, counted from 0. For 1,
    // 2, 3, 4 and q = 0.1 that is 0.3, hence 1.3; for q = 0.9 it is 2.7, hence 3.7. An empty list
    // gives 0.
    const Case cases[] = {
        {{4, 1, 3, 2}, 0.5, 2.5},  // unsorted, even count: between the middle two
        {{4, 1, 3, 2}, 0.1, 1.3},
        {{4, 1, 3, 2}, 0.9, 3.7},
        {{5, 1, 3}, 0.5, 3},
        {{7}, 0.9, 7},
        {{}, 0.5, 0},
        {{1, 2}, 1.0, 2},
        {{1, 2}, 0.0, 1},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(measure::quantile(c.values, c.q), c.expected) << c.q;
    // With five values p10 lies at position 0.4, so 10 + 0.4 * 10 = 14, and p90 at 3.6, so 40 +
    // 0.6 * 10 = 46.
    const measure::Spread s = measure::spreadOf({10, 30, 20, 40, 50});
    EXPECT_EQ(s.count, 5u);
    EXPECT_DOUBLE_EQ(s.median, 30);
    EXPECT_DOUBLE_EQ(s.p10, 14);
    EXPECT_DOUBLE_EQ(s.p90, 46);
}

TEST(Timing, EachCallIsTimedAfterTheWarmUpUntilOneFails)
{
    int calls = 0;
    // Two warm-up calls and five timed ones make seven calls but only five times.
    EXPECT_EQ(measure::timeEach([&] { return ++calls > 0; }, 5, 2).size(), 5u);
    EXPECT_EQ(calls, 7);
    calls = 0;
    // Call 1 is the warm-up, calls 2 to 4 are timed, and call 5 fails and leaves no time, so three
    // remain of the ten asked for.
    EXPECT_EQ(measure::timeEach([&] { return ++calls <= 4; }, 10, 1).size(), 3u);
    EXPECT_TRUE(measure::timeEach([] { return false; }, 10, 1).empty());
}

TEST(ZemroBench, JsonHoldsEachSizesSpreadAndRate)
{
    const ToolRun run = runTool({"bench", "--json", "--points", "101", "--points", "2k", "--count", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonDocument json = parseJson(run.out);
    ASSERT_TRUE(json.ok) << json.error << "\n"
                         << run.out;
    EXPECT_EQ(json.root.at("count").number, 3);
    EXPECT_EQ(json.root.at("instrument").text, "ZOLVEK,ZK9020,100042,2.01.05");
    EXPECT_EQ(json.root.at("query").at("command").text, "*IDN?");
    const std::vector<JsonValue> &traces = json.root.at("traces").items;
    ASSERT_EQ(traces.size(), 2u);
    // The size given as "2k" has to come back as the plain number 2000.
    const double points[] = {101, 2000};
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const JsonValue &t = traces[i];
        EXPECT_EQ(t.at("points").number, points[i]);
        // Eight bytes for each point, so 2000 points are 16000 bytes.
        EXPECT_EQ(t.at("bytes").number, points[i] * 8);
        const double median = t.at("median_s").number;
        EXPECT_GT(median, 0);
        EXPECT_LE(t.at("p10_s").number, median);
        EXPECT_GE(t.at("p90_s").number, median);
        // The rate is in millions of bytes per second: 16000 bytes with a median of 0.001 s are
        // 16. The tolerance scales with the rate, as its size depends on the machine.
        EXPECT_NEAR(t.at("mb_per_s").number, points[i] * 8 / median / 1e6, 1e-9 * t.at("mb_per_s").number);
    }
    const JsonValue &q = json.root.at("query");
    EXPECT_GT(q.at("median_s").number, 0);
    EXPECT_LE(q.at("p10_s").number, q.at("median_s").number);
}

TEST(ZemroBench, TheTableNamesEverySizeAndARefusedOneEndsWithOneAndTheSettingsComeBack)
{
    // One simulator outlives the separate tool runs, so a setting made by one can be read back by
    // a later one.
    BackgroundTool sim({"sim", "--port", "0"});
    const std::string resource = sim.firstLine(20s);
    // Basic I/Q sweeps at most 100001 points on this instrument.
    ASSERT_EQ(runTool({"scpi", "--resource", resource, "INST:SEL BASIC", ":SENS:SWE:POIN 501"}).exitCode, 0);
    // The first size is within the limit and the second above it, so the output must hold a
    // measured row as well as a refusal.
    const ToolRun run = runTool({"bench", "--resource", resource, "--points", "1001", "--points", "200001", "--count", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.out.find("resource:   " + resource), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("query *IDN?"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("trace 1001 points"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("trace 200001 points    refused: -222,\"Data out of range\""), std::string::npos) << run.out;
    // 501 was set before the bench, which asked for other sizes, so reading it here shows that it
    // was put back.
    const ToolRun after = runTool({"scpi", "--resource", resource, ":SENS:SWE:POIN?", ":INIT:CONT?"});
    EXPECT_EQ(after.out, "501\n1\n") << after.err;
    EXPECT_EQ(sim.terminate(20s), 0);
}

TEST(ZemroBench, WrongCountsAndSizesAreAWrongCommandLine)
{
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare braces after it could not supply one.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"bench", "--points", "0"}, {"bench", "--points", "1000002"}, {"bench", "--count", "0"}, {"bench", "extra"}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 2) << args[1];
        // rfind from position 0 can match only at the start, so 0 means the message begins with
        // the prefix.
        EXPECT_EQ(run.err.rfind("zemro bench: ", 0), 0u) << run.err;
    }
}

}  // namespace
}  // namespace zemro::test
