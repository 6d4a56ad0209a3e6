// The built `zemro` program against the emulator, as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "emulator.h"
#include "tool_process.h"
#include "xml_check.h"

namespace zemro::test {
namespace {

using namespace std::chrono_literals;

constexpr const char *kUnreachable = "TCPIP::127.0.0.1::1::SOCKET";

struct CsvTrace {
    std::string header;
    std::vector<double> frequencies, levels;
};

CsvTrace parseCsv(const std::string &text)
{
    CsvTrace csv;
    std::istringstream in(text);
    std::getline(in, csv.header);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) break;
        csv.frequencies.push_back(std::stod(line.substr(0, comma)));
        csv.levels.push_back(std::stod(line.substr(comma + 1)));
    }
    return csv;
}

std::size_t peakIndex(const std::vector<double> &levels, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, levels.size());
    std::size_t best = from;
    for (std::size_t i = from; i < to; ++i)
        if (levels[i] > levels[best]) best = i;
    return best;
}

// "#<n><length><little-endian doubles>\n", as the instrument answers ":TRAC?".
std::string traceBlock(const std::vector<double> &levels)
{
    const std::string length = std::to_string(levels.size() * sizeof(double));
    std::string block = "#" + std::to_string(length.size()) + length;
    block.append(reinterpret_cast<const char *>(levels.data()), levels.size() * sizeof(double));
    return block + "\n";
}

std::size_t countMessages(const std::vector<std::string> &messages, const std::string &text)
{
    std::size_t n = 0;
    for (const std::string &m : messages) n += m == text;
    return n;
}

class ZemroCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::EmulatorOptions options;
        options.tones = {{1.2e9, -25.0}, {2.7e9, -45.0}};
        options.seed = 7;
        emulator = std::make_unique<sim::Emulator>(options);
        ASSERT_TRUE(emulator->start());
        resource = emulator->resource();
        dir = makeTempDirectory();
    }
    void TearDown() override
    {
        emulator.reset();
        removeTree(dir);
    }

    std::unique_ptr<sim::Emulator> emulator;
    std::string resource;
    std::string dir;
};

TEST(ZemroArguments, WrongCommandLinesExitTwoWithAMessage)
{
    struct BadCase {
        std::vector<std::string> args;
        const char *message;
    };
    const BadCase cases[] = {
        {{}, "usage: zemro"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"sweep", "--start", "1.5X", "--stop", "3G"}, "--start: '1.5X' is not a number"},
        {{"sweep", "--start", "1G"}, "--start and --stop go together"},
        {{"sweep", "--span", "10M"}, "--center and --span go together"},
        {{"sweep", "--start", "3G", "--stop", "1G"}, "--stop is below --start"},
        {{"sweep", "--center", "1G", "--span", "1M", "--start", "0", "--stop", "1"}, "not both"},
        {{"sweep", "--center", "1G", "--span", "-1M"}, "--span is negative"},
        {{"sweep", "--points", "0"}, "--points: '0' is not a whole number"},
        {{"sweep", "--points", "2.5"}, "--points: '2.5' is not a whole number"},
        {{"sweep", "--sweeps", "0"}, "--sweeps"},
        {{"sweep", "--mode", "peak"}, "--mode: 'peak'"},
        {{"sweep", "--rbw", "-1k"}, "--rbw must be above 0"},
        {{"sweep", "--timeout", "soon"}, "--timeout"},
        {{"sweep", "--bogus"}, "unknown option '--bogus'"},
        {{"sweep", "--csv"}, "'--csv' needs a value"},
        {{"sweep", "--csv="}, "--csv needs a file name"},
        {{"sweep", "--span=1M", "--center=1G", "--span=2M"}, "'--span' given twice"},
        {{"sweep", "extra"}, "unexpected argument 'extra'"},
        {{"sweep", "--resource", kUnreachable, "--tone", "1G:-20"}, "--tone is for the built-in emulator"},
        {{"idn", "--tone", "1G"}, "--tone: '1G' is not HZ:DBM"},
        {{"scpi"}, "no COMMAND given"},
        {{"sim", "--port", "70000"}, "--port: '70000'"},
        {{"sim", "--help=yes"}, "'--help' takes no value"},
    };
    for (const BadCase &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += " " + a;
        const ToolRun run = runTool(c.args, 30s);
        EXPECT_EQ(run.exitCode, 2) << "zemro" << joined << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << "zemro" << joined << "\nstderr: " << run.err;
        EXPECT_EQ(run.out, "") << "zemro" << joined;
    }
}

TEST(ZemroArguments, EverySubcommandHasHelp)
{
    for (const char *command : {"sweep", "idn", "scpi", "sim"}) {
        const ToolRun run = runTool({command, "--help"}, 30s);
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_EQ(run.out.rfind(std::string("usage: zemro ") + command, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "") << command;  // help starts no emulator
    }
    const ToolRun top = runTool({"--help"}, 30s);
    EXPECT_EQ(top.exitCode, 0);
    for (const char *command : {"sweep", "idn", "scpi", "sim"}) EXPECT_NE(top.out.find(command), std::string::npos);
}

TEST(ZemroFailures, AnInstrumentThatCannotBeOpenedGivesTheDriversErrorText)
{
    const std::vector<std::vector<std::string>> commands = {
        {"idn", "--resource", kUnreachable},
        {"sweep", "--resource", kUnreachable, "--csv", "never.csv"},
        {"scpi", "--resource", kUnreachable, "*IDN?"},
        {"idn", "--resource", "NOT A RESOURCE"},
    };
    for (const auto &args : commands) {
        const ToolRun run = runTool(args, 60s);
        EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[2] << "\n" << run.err;
        EXPECT_NE(run.err.find("opening " + args[2] + " failed (0x"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Primary Error: (Hex 0x"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ZemroCommand, IdnPrintsIdentificationAndRevisions)
{
    const ToolRun run = runTool({"idn", "--resource", resource});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("identification:    ZOLVEK,ZK9020,100042,2.01.05\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("driver revision:   "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("firmware revision: "), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(ZemroCommand, ScpiSendsEachCommandAndPrintsOnlyTheReplies)
{
    const ToolRun run = runTool({"scpi", "--resource", resource, "SENS:FREQ:STAR 5e6", "SENS:FREQ:STAR?", "*IDN?",
                                 "*CLS;*OPC?"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "5000000\nZOLVEK,ZK9020,100042,2.01.05\n1\n");
    EXPECT_EQ(emulator->setting("SENS:FREQ:STAR"), "5000000");
}

TEST_F(ZemroCommand, ScpiReadsABlockReplyWholeAndSummarisesIt)
{
    // Line-feed bytes inside the doubles must not end the reply early, or the
    // reply to the next query would be the rest of the block.
    std::vector<double> levels(100, 0.0);
    std::memset(levels.data(), '\n', levels.size() * sizeof(double));
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(levels), 1);
    const ToolRun run = runTool({"scpi", "--resource", resource, ":TRAC? TRACE1", "*OPC?"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "(definite-length block of 800 data bytes)\n1\n");
}

TEST_F(ZemroCommand, ScpiStopsAtTheFirstFailureWithTheDriversText)
{
    emulator->closeOnQuery(sim::Emulator::normaliseHeader("SENS:FREQ:STAR?"));
    const ToolRun run = runTool({"scpi", "--resource", resource, "*IDN?", "SENS:FREQ:STAR?", "*OPC?"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_NE(run.err.find("reading the reply to 'SENS:FREQ:STAR?' failed (0x"), std::string::npos) << run.err;
}

TEST_F(ZemroCommand, SweepSendsTheSettingsAndWritesTheTraceItReadsBack)
{
    // A trace of known values, whatever the emulator would compute.
    std::vector<double> levels(501);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = -80.0 - static_cast<double>(i % 7);
    levels[123] = -17.25;
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(levels));

    const std::string csvPath = dir + "/trace.csv", svgPath = dir + "/trace.svg";
    const ToolRun run = runTool({"sweep", "--resource", resource, "--center", "2G", "--span", "100M", "--rbw", "300k",
                                 "--points", "501", "--ref-level", "-10", "--sweeps", "3", "--mode", "maxhold",
                                 "--csv", csvPath, "--plot", svgPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no built-in emulator, no terminal: nothing on stderr

    EXPECT_EQ(emulator->setting("SENS:FREQ:STAR"), "1950000000");
    EXPECT_EQ(emulator->setting("SENS:FREQ:STOP"), "2050000000");
    EXPECT_EQ(emulator->setting("SENS:BAND:RES"), "300000");
    EXPECT_EQ(emulator->setting("SENS:SWE:POIN"), "501");
    EXPECT_EQ(emulator->setting("DISP:WIND:TRAC:Y:SCAL:RLEV"), "-10");
    const auto messages = emulator->messages();
    EXPECT_EQ(countMessages(messages, ":TRAC:MODE MAXHold\n"), 1u);
    EXPECT_EQ(countMessages(messages, ":INIT:IMM\n"), 3u);
    EXPECT_EQ(countMessages(messages, ":INIT:CONT 0\n"), 1u);

    const double step = 100e6 / 500;
    EXPECT_NE(run.out.find("range:      1.95 GHz to 2.05 GHz (span 100 MHz)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("points:     501\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("peak:       1.9746 GHz at -17.25 dBm\n"), std::string::npos) << run.out;

    const CsvTrace csv = parseCsv(readFile(csvPath));
    EXPECT_EQ(csv.header, "frequency_hz,level");
    ASSERT_EQ(csv.levels.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_DOUBLE_EQ(csv.levels[i], levels[i]) << i;
        EXPECT_NEAR(csv.frequencies[i], 1.95e9 + step * static_cast<double>(i), 1e-3) << i;
    }

    const XmlDocument svg = parseXml(readFile(svgPath));
    ASSERT_TRUE(svg.ok) << svg.error;
    EXPECT_EQ(svg.root.name, "svg");
}

TEST_F(ZemroCommand, AveragingSetsTheAverageCountToTheNumberOfSweeps)
{
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(std::vector<double>(11, -50.0)));
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "0", "--stop", "10M", "--points", "11",
                                 "--sweeps", "4", "--mode", "average", "--rbw", "auto"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto messages = emulator->messages();
    EXPECT_EQ(countMessages(messages, ":TRAC:MODE AVERage\n"), 1u);
    EXPECT_EQ(countMessages(messages, "SENS:AVER:COUN 4\n"), 1u);
    EXPECT_EQ(countMessages(messages, ":INIT:IMM\n"), 4u);
    EXPECT_EQ(countMessages(messages, ":SENS:BAND:RES:AUTO 1\n"), 1u);
}

TEST_F(ZemroCommand, ATraceLongerThanAskedForFailsWithTheDriversText)
{
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(std::vector<double>(20, -50.0)));
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "0", "--stop", "10M", "--points", "11"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Primary Error: (Hex 0x"), std::string::npos) << run.err;
}

// The emulator's own spectrum: its tones come back at their frequency (within
// one point) and level (within its noise, a few tenths of a dB this far above
// the floor).
constexpr double kLevelTolerance = 2.0;

void expectTone(const CsvTrace &csv, double frequencyHz, double levelDbm, std::size_t searchWidth)
{
    ASSERT_GE(csv.frequencies.size(), 2u);
    const double step = csv.frequencies[1] - csv.frequencies[0];
    const auto nominal = static_cast<std::size_t>(std::lround((frequencyHz - csv.frequencies[0]) / step));
    const std::size_t from = nominal > searchWidth ? nominal - searchWidth : 0;
    const std::size_t peak = peakIndex(csv.levels, from, nominal + searchWidth + 1);
    EXPECT_LE(std::fabs(csv.frequencies[peak] - frequencyHz), step * 1.0001)
        << "tone at " << frequencyHz << " found at " << csv.frequencies[peak];
    EXPECT_NEAR(csv.levels[peak], levelDbm, kLevelTolerance) << "tone at " << frequencyHz;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

TEST_F(ZemroCommand, ASweepsCsvHoldsTheEmulatorsTones)
{
    const std::string csvPath = dir + "/trace.csv";
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "1G", "--stop", "3G", "--points", "401",
                                 "--rbw", "1M", "--csv", csvPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const CsvTrace csv = parseCsv(readFile(csvPath));
    ASSERT_EQ(csv.levels.size(), 401u);
    EXPECT_DOUBLE_EQ(csv.frequencies.front(), 1e9);
    EXPECT_DOUBLE_EQ(csv.frequencies.back(), 3e9);
    expectTone(csv, 1.2e9, -25.0, 20);
    expectTone(csv, 2.7e9, -45.0, 20);
    EXPECT_LT(median(csv.levels), -70.0);  // the rest is noise, far below both tones
    EXPECT_NE(run.out.find("peak:       1.2 GHz at -2"), std::string::npos) << run.out;
}

TEST(ZemroBuiltInEmulator, SweepsWithoutAResourceAndSaysSoInOneLine)
{
    struct BuiltInCase {
        std::vector<std::string> options;
        std::vector<sim::Tone> tones;  // what the plot must show
        std::size_t points;
    };
    const BuiltInCase cases[] = {
        {{}, {{1e9, -20.0}, {2.4e9, -40.0}}, 1001},  // the defaults: the emulator's whole range
        {{"--tone", "700M:-33", "--tone", "250M:-50", "--start", "0", "--stop", "1G", "--points", "201"},
         {{700e6, -33.0}, {250e6, -50.0}}, 201},
    };
    for (const BuiltInCase &c : cases) {
        const std::string dir = makeTempDirectory();
        std::vector<std::string> args = {"sweep", "--csv", dir + "/trace.csv", "--plot", dir + "/trace.svg"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("built-in emulator at TCPIP::127.0.0.1::"), std::string::npos) << run.err;
        const CsvTrace csv = parseCsv(readFile(dir + "/trace.csv"));
        ASSERT_EQ(csv.levels.size(), c.points);
        for (const sim::Tone &tone : c.tones) expectTone(csv, tone.frequencyHz, tone.levelDbm, 10);
        const XmlDocument svg = parseXml(readFile(dir + "/trace.svg"));
        ASSERT_TRUE(svg.ok) << svg.error;
        removeTree(dir);
    }
}

TEST(ZemroSim, ServesInTheForegroundUntilTerminated)
{
    BackgroundTool sim({"sim", "--port", "0", "--tone", "1.5G:-30", "--seed", "3"});
    const std::string resource = sim.firstLine(20s);
    ASSERT_EQ(resource.rfind("TCPIP::127.0.0.1::", 0), 0u) << resource;
    const std::string dir = makeTempDirectory();
    const ToolRun run = runTool({"sweep", "--resource", resource, "--center", "1.5G", "--span", "200M", "--points",
                                 "201", "--csv", dir + "/trace.csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectTone(parseCsv(readFile(dir + "/trace.csv")), 1.5e9, -30.0, 10);
    removeTree(dir);
    EXPECT_EQ(sim.terminate(20s), 0);
}

}  // namespace
}  // namespace zemro::test
