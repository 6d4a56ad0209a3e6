// SPDX-License-Identifier: MIT
// The built `zemro` program against the emulator, as a user runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <cairo.h>

#include "emulator.h"
#include "json_check.h"
#include "servers/hislip_server.h"
#include "test_certificates.h"
#include "tool_process.h"
#include "xml_check.h"

namespace zemro::test {
namespace {

using namespace std::chrono_literals;

// Runs the zemro and zemro-sim programs as child processes and judges them from outside, by exit
// status, output text and the files they write. Where an instrument is needed, a sim::Emulator
// usually runs inside the test process: its resource string goes to the child, and the emulator is
// then asked which settings and messages arrived. Two fixtures own such an emulator, one with
// fixed tones and one with long sweeps. overrideReply() supplies known answers where computed ones
// would not be exact. Expected statuses are 0 for success, 1 for a failed run, 2 for a refused
// command line and 130 for an interrupt.
constexpr const char *kUnreachable = "TCPIP::127.0.0.1::1::SOCKET";

// One row per index: frequencies[i] and levels[i] belong together. The first column lands in
// frequencies whatever the header says, so for a zero span it holds seconds.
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
        // A line without a comma ends the reading, so a damaged file shows up as too few points;
        // callers check the size before they index. A cell that is not a number makes stod()
        // throw, which fails the test.
        if (comma == std::string::npos) break;
        csv.frequencies.push_back(std::stod(line.substr(0, comma)));
        csv.levels.push_back(std::stod(line.substr(comma + 1)));
    }
    return csv;
}

// Index of the highest level in [from, to). The strict comparison lets the first of equal levels
// win. to is cut to the vector's size but from is not, and an empty range returns from as it came,
// so from must be a valid index if the result is used as one.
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
    // 501 doubles take 4008 bytes, which gives the header "#44008": one digit for the number of
    // length digits, then the length. The values are copied in the host's byte order, which
    // matches the format on a little-endian host.
    const std::string length = std::to_string(levels.size() * sizeof(double));
    std::string block = "#" + std::to_string(length.size()) + length;
    block.append(reinterpret_cast<const char *>(levels.data()), levels.size() * sizeof(double));
    return block + "\n";
}

// Compares whole messages, line end included, so a text passed without its "\n" counts zero. The
// exact spelling matters too: a leading colon or a different case makes it another message.
std::size_t countMessages(const std::vector<std::string> &messages, const std::string &text)
{
    std::size_t n = 0;
    for (const std::string &m : messages) n += m == text;
    return n;
}

// Gives each test an emulator and a temporary directory of its own, so that overridden replies,
// changed settings and written files do not carry over to the next test. The two tones lie 20 dB
// apart and the seed is fixed.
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
    // message is a fragment searched for in stderr, so a row can leave out the parts of the text
    // that it does not care about.
    struct BadCase {
        std::vector<std::string> args;
        const char *message;
    };
    // These rows must be refused from the command line alone. The one with kUnreachable has to
    // fail over its --tone before a connection is tried; otherwise the status would be 1, as in
    // the tests of failed opening.
    const BadCase cases[] = {
        {{}, "usage: zemro"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"sweep", "--start", "1.5X", "--stop", "3G"}, "--start: '1.5X' is not a number"},
        {{"sweep", "--start", "1e400", "--stop", "3G"}, "zemro sweep: --start: '1e400' is out of range"},
        {{"sweep", "--ref-level", "-10dBm"}, "zemro sweep: --ref-level: '-10dBm' is not a number"},
        {{"sweep", "--ref-level", "1e999"}, "zemro sweep: --ref-level: '1e999' is out of range"},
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
        {{"sweep", "--plot", "trace.jpg"}, "--plot: 'trace.jpg' does not end in .svg, .png or .pdf"},
        {{"sweep", "--csv", "/nonexistent-zemro-dir/t.csv"}, "--csv: cannot write '/nonexistent-zemro-dir/t.csv'"},
        {{"sweep", "--plot", "/nonexistent-zemro-dir/t.png"}, "--plot: cannot write"},
        {{"sweep", "--plot", "/tmp/.svg/"}, "does not end in"},
        {{"sweep", "--csv", "/tmp"}, "it is a directory"},
        {{"sweep", "--csv", "t.svg", "--plot", "t.svg"}, "name the same file"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"sim", "--sweep-cap", "-5"}, "--sweep-cap"},
        {{"sim", "--max-clients", "-1"}, "--max-clients"},
        {{"sim", "--advertise", "--no-advertise"}, "--advertise and --no-advertise exclude each other"},
        {{"find", "--timeout", "600001"}, "--timeout"},
        {{"find", "?*", "extra"}, "unexpected argument 'extra'"},
        {{"find", "--resource", "x"}, "unknown option '--resource'"},
        {{"find", "--loopback", "--loopback-only"}, "--loopback and --loopback-only exclude each other"},
        {{"sim", "--tls-cert", "a.pem", "--tls-key", "a.key"}, "the --tls options need --hislip"},
        {{"sim", "--hislip", "0", "--tls-cert", "a.pem"}, "TLS needs both --tls-cert and --tls-key"},
    };
    for (const BadCase &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += " " + a;
        const ToolRun run = runTool(c.args, 30s);
        EXPECT_EQ(run.exitCode, 2) << "zemro" << joined << "\n"
                                   << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << "zemro" << joined << "\nstderr: " << run.err;
        // A subcommand's every message starts with its name.
        const std::vector<std::string> named = {"sweep", "idn", "scpi", "sim", "find", "help"};
        // Empty arguments and an unknown command have no subcommand to name, so the prefix is not
        // asked of them. A new subcommand has to be added to this list to be covered.
        if (!c.args.empty() && std::find(named.begin(), named.end(), c.args[0]) != named.end()) {
            // rfind() with position 0 can match only at the very start, so a result of 0 means
            // "begins with" and npos means it does not. The same test is used throughout this
            // file.
            EXPECT_EQ(run.err.rfind("zemro " + c.args[0] + ": ", 0), 0u) << "zemro" << joined << "\nstderr: " << run.err;
        }
        EXPECT_EQ(run.out, "") << "zemro" << joined;
    }
}

TEST(ZemroArguments, EverySubcommandHasHelp)
{
    // This list and the one in the check of the general help below are separate; a new subcommand
    // goes into both.
    for (const char *command : {"sweep", "idn", "scpi", "sim", "find"}) {
        const ToolRun run = runTool({command, "--help"}, 30s);
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_EQ(run.out.rfind(std::string("usage: zemro ") + command, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "") << command;  // help starts no emulator
        const ToolRun help = runTool({"help", command}, 30s);
        EXPECT_EQ(help.exitCode, 0) << command;
        // Both ways of asking for help must give the same bytes, so the text checked through
        // "--help" needs no second check here.
        EXPECT_EQ(help.out, run.out) << "zemro help " << command;
        EXPECT_EQ(help.err, "") << command;
    }
    const ToolRun top = runTool({"--help"}, 30s);
    EXPECT_EQ(top.exitCode, 0);
    for (const char *command : {"sweep", "idn", "scpi", "sim", "find"}) EXPECT_NE(top.out.find(command), std::string::npos);
}

// Without an Avahi daemon to ask (a bus that does not exist) the find says
// so and still runs its broadcast, on loopback only (nothing may leave the
// host); nothing answers at a documentation address, so nothing is listed
// and the status is 1.  A bad pattern is the
// driver's error.
TEST(ZemroFind, SaysWhatCouldNotRunAndWhatItFound)
{
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zemro-find-test", 1);
    // Only the start of the note, so that the program may add further detail after it.
    const std::string note = "zemro find: mDNS: no Avahi daemon is running";
    // The child inherits the bus address set above, which is why the variable is removed again at
    // the end: later tests would otherwise run with it.
    const ToolRun json = runTool({"find", "--loopback-only", "--timeout", "200", "--json", "TCPIP::192.0.2.1::?*"}, 30s);
    EXPECT_EQ(json.exitCode, 1) << json.err;
    // Compares the opening of the document: an empty resource list is still written, together with
    // the note, although the status is 1.
    EXPECT_EQ(json.out.rfind("{\"resources\": [],\n \"notes\": [\"mDNS: no Avahi daemon is running", 0), 0u) << json.out;
    EXPECT_EQ(json.err.rfind(note, 0), 0u) << json.err;
    EXPECT_NE(json.err.find("zemro find: no instrument found\n"), std::string::npos) << json.err;
    const ToolRun table = runTool({"find", "--loopback-only", "--timeout", "200", "TCPIP::192.0.2.1::?*"}, 30s);
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_EQ(table.out, "");
    // The '[' is never closed. The expected status is 1, not the 2 of a refused command line.
    const ToolRun bad = runTool({"find", "--loopback-only", "--timeout", "200", "TCPIP[::?*"}, 30s);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("zemro find: Invalid expression"), std::string::npos) << bad.err;
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(ZemroArguments, BothProgramsPrintTheProjectsVersionAndListItInTheirHelp)
{
    struct VersionCase {
        std::string program;  // "": zemro itself
        std::string name;
    };
    // zemro has an empty path because runTool() finds it by itself; the other program is started
    // by path through runProgram().
    const VersionCase cases[] = {{"", "zemro"}, {ZEMRO_SIM_BINARY, "zemro-sim"}};
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](const std::string &arg) {
            return c.program.empty() ? runTool({arg}, 30s) : runProgram(c.program, {arg}, 30s);
        };
        const ToolRun version = run("--version");
        EXPECT_EQ(version.exitCode, 0) << version.err;
        // Compares the whole output, so a version command that printed anything besides this one
        // line would fail.
        EXPECT_EQ(version.out, c.name + " " + ZEMRO_EXPECTED_VERSION + "\n");
        EXPECT_EQ(version.err, "");
        const ToolRun help = run("--help");
        // The two help texts mention the option in different forms: zemro quotes the full command,
        // zemro-sim has it as an option line with two leading blanks.
        EXPECT_NE(help.out.find(c.name == "zemro" ? "'zemro --version'" : "  --version "), std::string::npos) << help.out;
    }
}

// The option lines of a help text: those that start with "  --".
std::vector<std::string> optionLines(const std::string &help)
{
    // A line counts only with two blanks directly followed by "--". Continuation lines that are
    // indented further drop out, so a comparison of two results covers the first line of each
    // option.
    std::vector<std::string> lines;
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("  --", 0) == 0) lines.push_back(line);
    return lines;
}

// Checks that both programs offer the same options, by comparing the option lines of their help
// texts, and that zemro-sim refuses a bad tone under its own name.
TEST(ZemroArguments, ZemroSimAndZemroSimCommandShareTheirOptions)
{
    const ToolRun command = runTool({"sim", "--help"}, 30s);
    const ToolRun program = runProgram(ZEMRO_SIM_BINARY, {"--help"}, 30s);
    ASSERT_EQ(command.exitCode, 0);
    ASSERT_EQ(program.exitCode, 0);
    EXPECT_EQ(program.out.rfind("usage: zemro-sim ", 0), 0u) << program.out;
    const auto options = optionLines(command.out);
    // The program's help has one line more: its --version.
    auto programOptions = optionLines(program.out);
    // Must be fatal: back() and pop_back() below are undefined on an empty vector.
    ASSERT_FALSE(programOptions.empty());
    EXPECT_EQ(programOptions.back().rfind("  --version ", 0), 0u) << programOptions.back();
    // The surplus line has to be the last one. Once it is gone, the two lists must agree in order
    // and wording.
    programOptions.pop_back();
    EXPECT_EQ(programOptions, options);
    // Two lists lacking the same option would still be equal, so some names are looked for
    // explicitly.
    for (const char *name : {"--port", "--bind", "--tone", "--seed", "--idn", "--sweep-cap"})
        EXPECT_TRUE(std::any_of(options.begin(), options.end(), [&](const std::string &l) { return l.find(name) != std::string::npos; }))
            << name;
    // The same parser refuses the same way.
    const ToolRun bad = runProgram(ZEMRO_SIM_BINARY, {"--tone", "1G"}, 30s);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("zemro-sim: --tone: '1G' is not HZ:DBM"), std::string::npos) << bad.err;
}

TEST(ZemroArguments, OutputFilesAreCheckedBeforeTheInstrumentIsTouched)
{
    sim::Emulator emulator;
    ASSERT_TRUE(emulator.start());
    const std::string dir = makeTempDirectory();
    // Three reasons to refuse an output file: its directory does not exist, its extension is not a
    // known plot format, or the path is itself a directory.
    const std::vector<std::vector<std::string>> cases = {
        {"--csv", dir + "/missing/t.csv"},
        {"--plot", dir + "/missing/t.png"},
        {"--plot", dir + "/t.gif"},
        {"--csv", dir},
    };
    for (const auto &options : cases) {
        // The resource is a running emulator on purpose. A run that connected first and checked
        // its files afterwards would leave bytes behind for the check after the loop.
        std::vector<std::string> args = {"sweep", "--resource", emulator.resource()};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = runTool(args, 30s);
        EXPECT_EQ(run.exitCode, 2) << options[0] << " " << options[1] << "\n"
                                   << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(emulator.received(), "");  // not even a connection's worth of bytes
    removeTree(dir);
}

TEST(ZemroFailures, AnInstrumentThatCannotBeOpenedGivesTheDriversErrorText)
{
    // The first three rows aim each subcommand at loopback port 1, where no listener is expected;
    // the last has a resource string that cannot be parsed. Keep the resource as the third
    // argument in new rows, because the checks below take it from args[2].
    const std::vector<std::vector<std::string>> commands = {
        {"idn", "--resource", kUnreachable},
        {"sweep", "--resource", kUnreachable, "--csv", "never.csv"},
        {"scpi", "--resource", kUnreachable, "*IDN?"},
        {"idn", "--resource", "NOT A RESOURCE"},
    };
    for (const auto &args : commands) {
        const ToolRun run = runTool(args, 60s);
        EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[2] << "\n"
                                   << run.err;
        // The text is matched up to "(0x", so the status code itself may differ between the rows.
        EXPECT_NE(run.err.find("opening " + args[2] + " failed (0x"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Primary Error: (Hex 0x"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ZemroCommand, IdnPrintsIdentificationAndRevisions)
{
    const ToolRun run = runTool({"idn", "--resource", resource});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The identification is compared in full because the emulator determines it. Of the two
    // revisions only the labels are compared.
    EXPECT_NE(run.out.find("identification:    ZOLVEK,ZK9020,100042,2.01.05\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("driver revision:   "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("firmware revision: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("connection:        not encrypted\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

// Over HiSLIP with TLS idn says how the connection is secured; over the
// socket that it is not.  An emulator whose certificate cannot be loaded
// does not start, and says why.
TEST(ZemroSecure, IdnPrintsTheConnectionsSecurity)
{
    zemro::test::TestCertificates pki;
    const auto server = pki.issue("server");
    sim::EmulatorOptions options;
    options.protocol = sim::Protocol::Hislip;
    options.hislipTls.certFile = server.cert;
    options.hislipTls.keyFile = server.key;
    sim::Emulator emulator(options);
    ASSERT_TRUE(emulator.start()) << emulator.startFailure();
    // TlsCaFile names the test's own certificate authority, without which the server certificate
    // cannot be verified.
    const ToolRun run = runTool({"idn", "--resource", emulator.resource(), "--tls", "TlsCaFile=" + pki.caFile()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Protocol version and cipher suite are part of the expected text, so a change in what the two
    // ends negotiate fails here.
    EXPECT_NE(run.out.find("connection:        encrypted, TLSv1.3 TLS_AES_128_GCM_SHA256\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("certificate:       CN=zemro test instrument,O=zemro tests\n"), std::string::npos) << run.out;

    // The same server without TlsCaFile: the test's authority is unknown, so the connection must
    // be refused. This shows that the certificate is verified without being asked for.
    const ToolRun refused = runTool({"idn", "--resource", emulator.resource()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("certificate not trusted: unable to get local issuer certificate"), std::string::npos)
        << refused.err;

    // The same emulator again, with encryption turned off by the client; idn must then report the
    // plain connection and not what the server could offer.
    const ToolRun plain = runTool({"idn", "--resource", emulator.resource(), "--tls", "Encrypt=0"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("connection:        not encrypted\n"), std::string::npos) << plain.out;
    // A SHA-256 fingerprint is 32 bytes, 64 hexadecimal digits, so "abc" cannot be one. The error
    // comes from opening the session, hence status 1.
    const ToolRun badPin = runTool({"idn", "--resource", emulator.resource(), "--tls", "TlsPin=abc"});
    EXPECT_EQ(badPin.exitCode, 1);
    EXPECT_NE(badPin.err.find("option TlsPin takes a SHA-256 fingerprint"), std::string::npos) << badPin.err;

    // The key is a real one and the certificate path does not exist, so the message can only be
    // about the certificate.
    const ToolRun broken = runProgram(ZEMRO_SIM_BINARY, {"--hislip", "0", "--tls-cert", pki.caFile() + ".missing", "--tls-key", server.key}, 30s);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("cannot serve HiSLIP with TLS: cannot load the certificate"), std::string::npos)
        << broken.err;
}

TEST_F(ZemroCommand, IdnSaysWhichIoImplementationTalksAndTheTraceDoesToo)
{
    // The process number keeps test processes that run at the same time from writing to one trace
    // file.
    const std::string trace = ::testing::TempDir() + "zemro-idn-backend-" + std::to_string(::getpid()) + ".log";
    ::setenv("ZEMRO_VISA_LIBRARY", ZEMRO_FAKE_VISA, 1);
    // One row for each way of talking to the instrument. open is tested only for being null or
    // not.
    struct Case {
        const char *backend;
        std::string line;  // of the output
        const char *open;  // in the trace's open line, nullptr: not there
    } cases[] = {
        {"own", "i/o:               zemro's own transport\n", nullptr},
        {"system", std::string("i/o:               system VISA library ") + ZEMRO_FAKE_VISA + "\n", "(system VISA "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.backend);
        // Clears what the previous backend left, so that the first line read below comes from this
        // run.
        std::remove(trace.c_str());
        ::setenv("ZEMRO_IO_TRACE", trace.c_str(), 1);
        // The trace variable is set only around this run; the library variable stays set for the
        // whole test, so the "own" row also shows that a configured library is not used unasked.
        const ToolRun run = runTool({"idn", "--resource", resource, "--backend", c.backend});
        ::unsetenv("ZEMRO_IO_TRACE");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("identification:    ZOLVEK,ZK9020,100042,2.01.05\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        std::ifstream in(trace);
        std::string first;
        std::getline(in, first);
        EXPECT_NE(first.find(" open "), std::string::npos) << first;
        // Compares two truth values: the mark must be present exactly when the row has an open
        // text. For "own" both sides are false, for "system" both are true.
        EXPECT_EQ(first.find("(system VISA ") != std::string::npos, c.open != nullptr) << first;
    }
    std::remove(trace.c_str());
    // An unknown backend is an error of the command line, so the status is 2 although the
    // instrument is reachable.
    const ToolRun wrong = runTool({"idn", "--resource", resource, "--backend", "vendor"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("--backend takes own, system or auto, not 'vendor'"), std::string::npos) << wrong.err;
    ::unsetenv("ZEMRO_VISA_LIBRARY");
}

TEST_F(ZemroCommand, ScpiSendsEachCommandAndPrintsOnlyTheReplies)
{
    // Four arguments but three output lines: the first is a setting and has no reply, and
    // "*CLS;*OPC?" is sent as one message with the single reply "1".
    const ToolRun run = runTool({"scpi", "--resource", resource, "SENS:FREQ:STAR 5e6", "SENS:FREQ:STAR?", "*IDN?",
                                 "*CLS;*OPC?"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "5000000\nZOLVEK,ZK9020,100042,2.01.05\n1\n");
    // Asks the emulator itself, so the setting is proved apart from the query's answer.
    EXPECT_EQ(emulator->setting("SENS:FREQ:STAR"), "5000000");
}

TEST_F(ZemroCommand, ScpiReadsABlockReplyWholeAndSummarisesIt)
{
    // Line-feed bytes inside the doubles must not end the reply early, or the
    // reply to the next query would be the rest of the block.
    std::vector<double> levels(100, 0.0);
    // Fills each byte with the line feed's value, so a reader that stopped at a line feed would
    // stop at the first data byte. 100 doubles of 8 bytes make the 800 in the expected text.
    std::memset(levels.data(), '\n', levels.size() * sizeof(double));
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(levels), 1);
    const ToolRun run = runTool({"scpi", "--resource", resource, ":TRAC? TRACE1", "*OPC?"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The final "1" answers *OPC?. It can only appear here if the block and its own line end were
    // consumed completely.
    EXPECT_EQ(run.out, "(definite-length block of 800 data bytes)\n1\n");
}

TEST_F(ZemroCommand, ScpiStopsAtTheFirstFailureWithTheDriversText)
{
    // The emulator drops the connection when this query arrives, so the failure falls on the
    // second of three commands.
    emulator->closeOnQuery(sim::Emulator::normaliseHeader("SENS:FREQ:STAR?"));
    const ToolRun run = runTool({"scpi", "--resource", resource, "*IDN?", "SENS:FREQ:STAR?", "*OPC?"});
    EXPECT_EQ(run.exitCode, 1);
    // The reply printed before the failure stays, and no "1" follows it, which shows that *OPC?
    // gave no output.
    EXPECT_EQ(run.out, "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_NE(run.err.find("reading the reply to 'SENS:FREQ:STAR?' failed (0x"), std::string::npos) << run.err;
}

TEST_F(ZemroCommand, SweepSendsTheSettingsAndWritesTheTraceItReadsBack)
{
    // A trace of known values, whatever the emulator would compute.
    std::vector<double> levels(501);
    // A background between -80 and -86 dBm with a single point far above it, so the peak is
    // unambiguous.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = -80.0 - static_cast<double>(i % 7);
    levels[123] = -17.25;
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(levels));

    const std::string csvPath = dir + "/trace.csv", svgPath = dir + "/trace.svg";
    const ToolRun run = runTool({"sweep", "--resource", resource, "--center", "2G", "--span", "100M", "--rbw", "300k",
                                 "--points", "501", "--ref-level", "-10", "--sweeps", "3", "--mode", "maxhold",
                                 "--csv", csvPath, "--plot", svgPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no built-in emulator, no terminal: nothing on stderr

    // The centre and span are turned into edges before they are sent: 2 GHz less and plus half of
    // 100 MHz.
    EXPECT_EQ(emulator->setting("SENS:FREQ:STAR"), "1950000000");
    EXPECT_EQ(emulator->setting("SENS:FREQ:STOP"), "2050000000");
    EXPECT_EQ(emulator->setting("SENS:BAND:RES"), "300000");
    EXPECT_EQ(emulator->setting("SENS:SWE:POIN"), "501");
    EXPECT_EQ(emulator->setting("DISP:WIND:TRAC:Y:SCAL:RLEV"), "-10");
    const auto messages = emulator->messages();
    // One message for the mode although three sweeps run, in contrast to the counts of three
    // below.
    EXPECT_EQ(countMessages(messages, ":TRAC:MODE MAXHold\n"), 1u);
    // Each sweep says when it ends ("*OPC" behind it, the request switched on);
    // the trace is read once, after the last.
    EXPECT_EQ(countMessages(messages, ":INIT:IMM;*OPC\n"), 3u);
    EXPECT_EQ(countMessages(messages, "*ESE 1;*SRE 32\n"), 3u);
    EXPECT_EQ(countMessages(messages, ":TRAC? TRACE1\n"), 1u);
    EXPECT_EQ(countMessages(messages, ":INIT:CONT 0\n"), 1u);

    // 501 points have 500 intervals, so the step is 200 kHz. Point 123 then lies at 1.95 GHz + 123
    // * 200 kHz = 1.9746 GHz, the peak in the summary.
    const double step = 100e6 / 500;
    EXPECT_NE(run.out.find("range:      1.95 GHz to 2.05 GHz (span 100 MHz)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("points:     501\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("peak:       1.9746 GHz at -17.25 dBm\n"), std::string::npos) << run.out;

    const CsvTrace csv = parseCsv(readFile(csvPath));
    EXPECT_EQ(csv.header, "frequency_hz,level");
    // Fatal, because the loop indexes the CSV by the size of levels.
    ASSERT_EQ(csv.levels.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so the file has
        // to carry nearly the full precision of a double.
        EXPECT_DOUBLE_EQ(csv.levels[i], levels[i]) << i;
        EXPECT_NEAR(csv.frequencies[i], 1.95e9 + step * static_cast<double>(i), 1e-3) << i;
    }

    const XmlDocument svg = parseXml(readFile(svgPath));
    ASSERT_TRUE(svg.ok) << svg.error;
    EXPECT_EQ(svg.root.name, "svg");
}

TEST_F(ZemroCommand, FrequenciesTakeTheirUnitWord)
{
    // The eleven levels match --points 11 below. A block longer than the points asked for makes
    // the sweep fail, as another test here shows.
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(std::vector<double>(11, -50.0)));
    // Three spellings in one run: a blank before the unit, lower case, and the unit joined to the
    // number.
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "100 MHz", "--stop", "1.2ghz", "--rbw",
                                 "300kHz", "--points", "11"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(emulator->setting("SENS:FREQ:STAR"), "100000000");
    EXPECT_EQ(emulator->setting("SENS:FREQ:STOP"), "1200000000");
    EXPECT_EQ(emulator->setting("SENS:BAND:RES"), "300000");
}

// A zero span is the level at one frequency over the sweep time: the CSV
// and the JSON run over time, from 0 to the sweep time the instrument reports.
TEST_F(ZemroCommand, AZeroSpanRunsOverTheSweepTime)
{
    // Eleven points over 0.05 s have ten intervals of 0.005 s, so the peak at index 4 lies at 0.02
    // s. The CSV, the JSON and the summary are all checked against these numbers.
    emulator->overrideReply(sim::Emulator::normaliseHeader(":SENS:SWE:TIME?"), "0.05\n");
    std::vector<double> levels(11, -50.0);
    levels[4] = -20.0;
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(levels));
    // The two ways to ask for a zero span: equal edges, or a span of 0 around a centre. Both must
    // give the same output.
    const std::vector<std::vector<std::string>> ranges = {{"--start", "1G", "--stop", "1G"},
                                                          {"--center", "1G", "--span", "0"}};
    for (const auto &range : ranges) {
        SCOPED_TRACE(range[0]);
        std::vector<std::string> args = {"sweep", "--resource", resource, "--points", "11", "--csv", dir + "/t.csv"};
        args.insert(args.end(), range.begin(), range.end());
        args.push_back("--json");
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const CsvTrace csv = parseCsv(readFile(dir + "/t.csv"));
        EXPECT_EQ(csv.header, "time_s,level");
        ASSERT_EQ(csv.frequencies.size(), 11u);
        for (std::size_t i = 0; i < 11; ++i) EXPECT_NEAR(csv.frequencies[i], 0.005 * static_cast<double>(i), 1e-12) << i;
        const JsonDocument doc = parseJson(run.out);
        ASSERT_TRUE(doc.ok) << doc.error;
        // Exact equality is meant: both sides come from the decimal 0.05, which parses to one and
        // the same double.
        EXPECT_EQ(doc.root.at("sweep_time_s").number, 0.05);
        const auto &trace = doc.root.at("trace");
        // The frequency list must be absent and not merely empty, so that a reader can tell the
        // two kinds of trace apart by the member name.
        EXPECT_EQ(trace.members.count("frequency_hz"), 0u);
        ASSERT_EQ(trace.at("time_s").items.size(), 11u);
        EXPECT_EQ(trace.at("time_s").items.back().number, 0.05);
        EXPECT_EQ(doc.root.at("peaks").items.at(0).at("time_s").number, 0.02);
    }
    // The same sweep without --json; the summary scales the times to milliseconds.
    const ToolRun summary = runTool({"sweep", "--resource", resource, "--points", "11", "--span", "0", "--center", "1G"});
    EXPECT_NE(summary.out.find("sweep time: 50 ms\n"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("peak:       20 ms at -20 dBm\n"), std::string::npos) << summary.out;
}

TEST_F(ZemroCommand, AveragingSetsTheAverageCountToTheNumberOfSweeps)
{
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(std::vector<double>(11, -50.0)));
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "0", "--stop", "10M", "--points", "11",
                                 "--sweeps", "4", "--mode", "average", "--rbw", "auto"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto messages = emulator->messages();
    // In average mode the instrument has to be told the count as well as being started that many
    // times, so the 4 shows up twice below: in the COUN message and as the number of INIT
    // messages.
    EXPECT_EQ(countMessages(messages, ":TRAC:MODE AVERage\n"), 1u);
    // Has no leading colon, unlike its neighbours. countMessages() compares exactly, so the text
    // must stay as it is sent.
    EXPECT_EQ(countMessages(messages, "SENS:AVER:COUN 4\n"), 1u);
    EXPECT_EQ(countMessages(messages, ":INIT:IMM;*OPC\n"), 4u);
    EXPECT_EQ(countMessages(messages, ":SENS:BAND:RES:AUTO 1\n"), 1u);
}

TEST_F(ZemroCommand, ATraceLongerThanAskedForFailsWithTheDriversText)
{
    // Twenty levels where eleven were asked for. The surplus must end in an error and not in a
    // trace that was silently cut.
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(std::vector<double>(20, -50.0)));
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "0", "--stop", "10M", "--points", "11"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Primary Error: (Hex 0x"), std::string::npos) << run.err;
}

// The emulator's own spectrum: its tones come back at their frequency (within
// one point) and level (within its noise, a few tenths of a dB this far above
// the floor).
constexpr double kLevelTolerance = 2.0;

// Finds the highest level within searchWidth points on either side of the place where the tone
// should be, then checks its frequency and level. searchWidth has to stay smaller than the
// distance to a stronger tone, which would be found instead.
void expectTone(const CsvTrace &csv, double frequencyHz, double levelDbm, std::size_t searchWidth)
{
    // Protects the step computed from the first two points. A fatal failure leaves only this
    // function; the calling test goes on.
    ASSERT_GE(csv.frequencies.size(), 2u);
    const double step = csv.frequencies[1] - csv.frequencies[0];
    // With 401 points from 1 to 3 GHz the step is 5 MHz, so a tone at 1.2 GHz belongs to index 200
    // / 5 = 40. Rounding picks the nearest point for a tone that lies between two.
    const auto nominal = static_cast<std::size_t>(std::lround((frequencyHz - csv.frequencies[0]) / step));
    // The subtraction is unsigned and would wrap to a huge index for a tone near the left edge, so
    // the window starts at 0 there.
    const std::size_t from = nominal > searchWidth ? nominal - searchWidth : 0;
    // One is added because peakIndex() leaves out its upper bound, which it also cuts to the end
    // of the trace.
    const std::size_t peak = peakIndex(csv.levels, from, nominal + searchWidth + 1);
    // Allows one step, plus a little for rounding in the step itself.
    EXPECT_LE(std::fabs(csv.frequencies[peak] - frequencyHz), step * 1.0001)
        << "tone at " << frequencyHz << " found at " << csv.frequencies[peak];
    EXPECT_NEAR(csv.levels[peak], levelDbm, kLevelTolerance) << "tone at " << frequencyHz;
}

// Takes the values by copy because nth_element() reorders them. They must not be empty; for an
// even count the upper of the two middle values is returned.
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
    // Both ends of the range must be points of the trace: 401 points are 400 steps of 5 MHz, and
    // the last one falls on 3 GHz.
    EXPECT_DOUBLE_EQ(csv.frequencies.front(), 1e9);
    EXPECT_DOUBLE_EQ(csv.frequencies.back(), 3e9);
    expectTone(csv, 1.2e9, -25.0, 20);
    expectTone(csv, 2.7e9, -45.0, 20);
    EXPECT_LT(median(csv.levels), -70.0);  // the rest is noise, far below both tones
    // The level is matched only as far as "-2", since noise moves it around -25 dBm; within the 2
    // dB tolerance the text still begins like this.
    EXPECT_NE(run.out.find("peak:       1.2 GHz at -2"), std::string::npos) << run.out;
}

TEST(ZemroBuiltInEmulator, SweepsWithoutAResourceAndSaysSoInOneLine)
{
    // options is added to a sweep without --resource; tones and points are what its CSV must then
    // show.
    struct BuiltInCase {
        std::vector<std::string> options;
        std::vector<sim::Tone> tones;  // what the plot must show
        std::size_t points;
    };
    const BuiltInCase cases[] = {
        {{}, {{1e9, -20.0}, {2.4e9, -40.0}}, 1001},  // the defaults: the emulator's whole range
        {{"--tone", "700M:-33", "--tone", "250M:-50", "--start", "0", "--stop", "1G", "--points", "201"},
         {{700e6, -33.0}, {250e6, -50.0}},
         201},
    };
    for (const BuiltInCase &c : cases) {
        const std::string dir = makeTempDirectory();
        std::vector<std::string> args = {"sweep", "--csv", dir + "/trace.csv", "--plot", dir + "/trace.svg"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Counts line ends: exactly one line on stderr, so neither a progress display nor a second
        // notice may slip in.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Stops before the port number, which is not fixed.
        EXPECT_EQ(run.err.rfind("zemro sweep: no --resource given: using the built-in emulator at TCPIP::127.0.0.1::", 0), 0u)
            << run.err;
        const CsvTrace csv = parseCsv(readFile(dir + "/trace.csv"));
        ASSERT_EQ(csv.levels.size(), c.points);
        // The tolerance of one step matters here, since a tone need not fall on a point of the
        // default range.
        for (const sim::Tone &tone : c.tones) expectTone(csv, tone.frequencyHz, tone.levelDbm, 10);
        const XmlDocument svg = parseXml(readFile(dir + "/trace.svg"));
        ASSERT_TRUE(svg.ok) << svg.error;
        removeTree(dir);
    }
}

TEST(ZemroSim, ServesInTheForegroundUntilTerminated)
{
    // Port 0 lets the system choose a free port, so the address has to be learnt from the first
    // line the program prints. That line also tells the test that the program got as far as
    // announcing its resource.
    BackgroundTool sim({"sim", "--port", "0", "--tone", "1.5G:-30", "--seed", "3"});
    const std::string resource = sim.firstLine(20s);
    ASSERT_EQ(resource.rfind("TCPIP::127.0.0.1::", 0), 0u) << resource;
    const std::string dir = makeTempDirectory();
    const ToolRun run = runTool({"sweep", "--resource", resource, "--center", "1.5G", "--span", "200M", "--points",
                                 "201", "--csv", dir + "/trace.csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectTone(parseCsv(readFile(dir + "/trace.csv")), 1.5e9, -30.0, 10);
    removeTree(dir);
    // The server is ended only after the sweep has used it. A requested end counts as success,
    // hence 0.
    EXPECT_EQ(sim.terminate(20s), 0);
}

TEST(ZemroSim, ServesHislipOnTheChosenPort)
{
    BackgroundTool sim({"sim", "--hislip", "0", "--idn", "ZOLVEK,ZK9020,77,2.01.05"});
    const std::string resource = sim.firstLine(20s);
    ASSERT_EQ(resource.rfind("TCPIP::127.0.0.1::hislip0,", 0), 0u) << resource;
    // "::INSTR" has 7 characters. The prefix check above is fatal, so the string is long enough
    // here for the subtraction not to wrap.
    ASSERT_EQ(resource.substr(resource.size() - 7), "::INSTR") << resource;
    const ToolRun run = runTool({"idn", "--resource", resource});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("ZOLVEK,ZK9020,77,2.01.05"), std::string::npos) << run.out;
    // 70000 is above 65535, the highest TCP port, so this is refused as a wrong command line with
    // status 2.
    const ToolRun bad = runTool({"sim", "--hislip", "70000"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--hislip"), std::string::npos) << bad.err;
    EXPECT_EQ(sim.terminate(20s), 0);
}

// A loopback address of this test's own: VXI-11 answers on port 111 of it.
std::string ownLoopbackAddress()
{
    return "127.250." + std::to_string((getpid() >> 8) & 0xff) + "." + std::to_string(1 + getpid() % 250);
}

TEST(ZemroSim, ServesEveryTransportAskedForAndPrintsEachResource)
{
    if (geteuid() != 0) GTEST_SKIP() << "VXI-11's portmapper port needs root";
    const std::string address = ownLoopbackAddress();
    BackgroundTool sim({"sim", "--bind", address, "--hislip", "0", "--vxi11", "--idn", "ZOLVEK,ZK9020,78,2.01.05"});
    // Waits for three lines, one for each transport. Their order is part of the check: HiSLIP,
    // VXI-11, then the raw socket, which is served although no option here asks for it.
    const std::vector<std::string> resources = sim.lines(3, 20s);
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].rfind("TCPIP::" + address + "::hislip0,", 0), 0u) << resources[0];
    // Compared whole, because this resource string carries no port number; the other two do, so
    // only their beginnings and endings can be fixed.
    EXPECT_EQ(resources[1], "TCPIP::" + address + "::inst0::INSTR");
    EXPECT_EQ(resources[2].rfind("TCPIP::" + address + "::", 0), 0u) << resources[2];
    EXPECT_EQ(resources[2].substr(resources[2].size() - 8), "::SOCKET") << resources[2];
    for (const std::string &resource : resources) {
        const ToolRun run = runTool({"idn", "--resource", resource});
        EXPECT_EQ(run.exitCode, 0) << resource << ": " << run.err;
        EXPECT_NE(run.out.find("ZOLVEK,ZK9020,78,2.01.05"), std::string::npos) << resource << ": " << run.out;
    }
    EXPECT_EQ(sim.terminate(20s), 0);
}

// A TCP listener on address:port, held by this process (port 0: any).
struct HeldPort {
    // Leaves fd at -1 when the port cannot be held, so the caller has to check fd before it relies
    // on the port being taken.
    explicit HeldPort(const std::string &address, std::uint16_t want = 0)
    {
        // Close-on-exec keeps the programs started by the test from inheriting the listener.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(want);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        socklen_t len = sizeof a;
        // getsockname() writes the bound address back into a, which is how the number chosen by
        // the system for port 0 becomes known.
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            close(fd);
            // Tells the destructor that the descriptor has already been closed.
            fd = -1;
        }
        port = ntohs(a.sin_port);
    }
    ~HeldPort()
    {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    std::uint16_t port = 0;
};

TEST(ZemroSim, ACrowdedPortIsNamedWithItsAddressAndCause)
{
    const std::string address = ownLoopbackAddress();
    // held is the port to occupy. With 0 the system picks one, and its number completes the
    // trailing option; a fixed port belongs to an option without a number.
    struct Case {
        const char *name;
        std::uint16_t held;                // 0: an ephemeral one
        std::vector<std::string> options;  // the port's number is appended to a trailing "--port"/"--hislip"
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"the raw socket's port", 0, {"--port"}, false},
        {"the HiSLIP port", 0, {"--hislip"}, false},
        {"the portmapper's port", 111, {"--vxi11"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Skips this row and not the whole test, so the rows that need no root still run.
        if (c.needsRoot && geteuid() != 0) continue;
        // Lives until the end of the loop body, so the port stays occupied during both runs.
        const HeldPort held(address, c.held);
        ASSERT_GE(held.fd, 0);
        std::vector<std::string> args = {"--bind", address};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // --vxi11 takes no number, as its portmapper port is always 111, so nothing is appended
        // there.
        if (c.held == 0) args.push_back(std::to_string(held.port));
        const std::string expected =
            "cannot listen on " + address + " port " + std::to_string(held.port) + ": Address already in use";
        const ToolRun program = runProgram(ZEMRO_SIM_BINARY, args, 30s);
        EXPECT_EQ(program.exitCode, 1) << program.err;
        // The whole of stderr is compared: one line with address, port and cause.
        EXPECT_EQ(program.err, "zemro-sim: " + expected + "\n");
        EXPECT_EQ(program.out, "");
        // The same arguments behind the subcommand name. The messages differ only in their prefix,
        // "zemro sim: " against "zemro-sim: ".
        args.insert(args.begin(), "sim");
        const ToolRun command = runTool(args, 30s);
        EXPECT_EQ(command.exitCode, 1) << command.err;
        EXPECT_EQ(command.err, "zemro sim: " + expected + "\n");
    }
}

TEST(ZemroRefusedSettings, ExitOneWithTheInstrumentsOwnTextAndPrintNothing)
{
    // The built-in emulator takes 0 to 26.5 GHz, reference levels of -130 to
    // 30 dBm and bandwidths of 1 Hz to 50 MHz, and refuses anything else.
    const std::vector<std::vector<std::string>> cases = {
        {"--start", "30G", "--stop", "40G"},
        {"--ref-level", "500"},
        {"--rbw", "100G"},
        {"--points", "101", "--center", "1G", "--span", "60G"},
    };
    for (const auto &options : cases) {
        const std::string dir = makeTempDirectory();
        std::vector<std::string> args = {"sweep", "--csv", dir + "/t.csv", "--plot", dir + "/t.png"};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = runTool(args);
        // The values are well formed, so the command line accepts them and the instrument does the
        // refusing: status 1 and not 2. The last row asks for -29 to 31 GHz, outside at both ends.
        EXPECT_EQ(run.exitCode, 1) << options[0] << "\n"
                                   << run.err;
        // The instrument's own error line is expected under the heading, indented by two blanks.
        EXPECT_NE(run.err.find("reported:\n  -222,\"Data out of range\""), std::string::npos)
            << options[0] << "\n"
            << run.err;
        EXPECT_EQ(run.out, "") << options[0];
        EXPECT_EQ(readFile(dir + "/t.csv"), "") << options[0];  // nothing written either
        EXPECT_EQ(readFile(dir + "/t.png"), "") << options[0];
        removeTree(dir);
    }
}

TEST_F(ZemroCommand, TheSummaryShowsWhatTheInstrumentReportsNotWhatWasAsked)
{
    // An instrument that takes a setting but puts a different value in force
    // (rounded to its own steps, or coupled to another setting).
    emulator->overrideReply(sim::Emulator::normaliseHeader(":SENS:BAND:RES?"), "1000000\n");
    emulator->overrideReply(sim::Emulator::normaliseHeader(":DISP:WIND:TRAC:Y:SCAL:RLEV?"), "-12.5\n");
    // The stop sent is 1.2 GHz, the stop reported is 1.1 GHz. The summary must therefore show a
    // span of 100 MHz, worked out from the reported edges.
    emulator->overrideReply(sim::Emulator::normaliseHeader(":SENSe:FREQuency:STOP?"), "1100000000\n");
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "1G", "--stop", "1.2G", "--rbw", "300k",
                                 "--ref-level", "-10", "--points", "201"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("range:      1 GHz to 1.1 GHz (span 100 MHz)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("rbw:        1 MHz\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ref level:  -12.5 dBm\n"), std::string::npos) << run.out;
    // The bandwidth asked for must not appear anywhere, not even beside the reported one.
    EXPECT_EQ(run.out.find("300 kHz"), std::string::npos) << run.out;
}

TEST_F(ZemroCommand, JsonHoldsTheSummaryAndTheTraceExactly)
{
    std::vector<double> levels(301);
    // Thirds and a long fraction have no short decimal form, so output that rounded them would
    // fail the exact comparison below.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = -80.123456789012345 - static_cast<double>(i % 5) / 3.0;
    levels[40] = -17.25;
    levels[250] = -31.0 / 3.0 - 20;
    // JSON has no number for NaN, so this point must come out as null while its neighbours keep
    // their places.
    levels[7] = std::numeric_limits<double>::quiet_NaN();
    emulator->overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), traceBlock(levels));
    // 301 points over 300 MHz are 1 MHz apart, so index 40 lies at 1.04 GHz and index 250 at 1.25
    // GHz.
    const ToolRun run = runTool({"sweep", "--resource", resource, "--start", "1G", "--stop", "1.3G", "--points", "301",
                                 "--json", "--csv", dir + "/t.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonDocument doc = parseJson(run.out);
    ASSERT_TRUE(doc.ok) << doc.error << "\n"
                        << run.out.substr(0, 400);
    const JsonValue &root = doc.root;
    EXPECT_EQ(root.at("instrument").text, "ZOLVEK,ZK9020,100042,2.01.05");
    EXPECT_EQ(root.at("start_hz").number, 1e9);
    EXPECT_EQ(root.at("stop_hz").number, 1.3e9);
    EXPECT_EQ(root.at("points").number, 301);
    EXPECT_EQ(root.at("level_unit").text, "dBm");
    EXPECT_EQ(root.at("mode").text, "write");
    EXPECT_EQ(root.at("csv").text, dir + "/t.csv");
    // The settings that made the trace, as the instrument reports them.
    for (const char *setting : {"sweep_time_s", "rbw_hz", "vbw_hz", "reference_level", "attenuation_db"})
        EXPECT_EQ(root.at(setting).kind, JsonValue::Kind::Number) << setting;
    // No option sets this value, so the expected number is taken from the emulator and not written
    // into the test.
    EXPECT_EQ(root.at("vbw_hz").number, std::stod(emulator->value("SENS:BAND:VID")));
    EXPECT_EQ(root.at("attenuation_db").number, std::stod(emulator->value("INP:ATT")));
    EXPECT_EQ(root.at("detector").text, "positive_peak");
    const auto &trace = root.at("trace");
    ASSERT_EQ(trace.at("level").items.size(), levels.size());
    ASSERT_EQ(trace.at("frequency_hz").items.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // NaN is unequal to itself, so this index cannot go through the comparison below.
        if (i == 7) {
            EXPECT_EQ(trace.at("level").items[i].kind, JsonValue::Kind::Null);
            continue;
        }
        EXPECT_EQ(trace.at("level").items[i].number, levels[i]) << i;  // bit for bit
        // These frequencies are whole numbers of hertz, which a double holds exactly, so equality
        // is a fair demand.
        EXPECT_EQ(trace.at("frequency_hz").items[i].number, 1e9 + 1e6 * static_cast<double>(i)) << i;
    }
    const auto &peaks = root.at("peaks").items;
    // The background moves by up to 4/3 dB from point to point and has many small maxima. None of
    // them may be listed, only the two points set above it.
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].at("frequency_hz").number, 1.04e9);
    EXPECT_EQ(peaks[0].at("level").number, -17.25);
    EXPECT_EQ(peaks[1].at("frequency_hz").number, 1.25e9);
}

// The columns of a band of rows that hold ink, as runs separated by at
// least `gap` blank columns.
std::vector<std::pair<int, int>> inkRuns(cairo_surface_t *image, int fromRow, int toRow, int gap)
{
    const int width = cairo_image_surface_get_width(image), stride = cairo_image_surface_get_stride(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    std::vector<std::pair<int, int>> runs;
    // Starts as if a full gap lay to the left of the image.
    int blank = gap;
    for (int x = 0; x < width; ++x) {
        bool ink = false;
        // A pixel takes four bytes, with green as the second on a little-endian host. Rows are
        // stride bytes apart, which may be more than four times the width. Values below 160 count
        // as ink, so softened edges of dark text are included.
        for (int y = fromRow; y < toRow && !ink; ++y) ink = data[y * stride + x * 4 + 1] < 160;  // green channel
        if (!ink) {
            ++blank;
            continue;
        }
        // With a gap of 8, ink in columns 10 to 12, 15 and 30 gives (10, 15) and (30, 30): two
        // blank columns join, fourteen separate. Both ends of a run are columns with ink.
        if (blank >= gap || runs.empty()) runs.emplace_back(x, x);
        else runs.back().second = x;
        blank = 0;
    }
    return runs;
}

// Bands of consecutive rows with ink anywhere, from the bottom up.
std::vector<std::pair<int, int>> inkBandsFromBottom(cairo_surface_t *image)
{
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = height - 1; y >= 0; --y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x) ink = data[y * stride + x * 4 + 1] < 160;
        // Rows are visited upwards, so a band opens at its lowest row. Ink in rows 530 up to 525
        // opens (530, 531) and ends as (525, 531): first moves up, second stays. Unlike a run of
        // columns, a band leaves out its second value, which suits the toRow of inkRuns().
        if (ink && !inBand) bands.emplace_back(y, y + 1);
        if (ink) bands.back().first = y;
        inBand = ink;
    }
    return bands;
}

TEST_F(ZemroCommand, PlotsArePngOrPdfByExtensionWithReadableFrequencyLabels)
{
    // The upper-case extension checks that the format is chosen without regard to case.
    const std::string png = dir + "/t.png", pdf = dir + "/t.PDF";
    for (const std::string &path : {png, pdf}) {
        const ToolRun run = runTool({"sweep", "--resource", resource, "--center", "2.4G", "--span", "10M", "--plot", path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("plot:       " + path + "\n"), std::string::npos) << run.out;
    }
    const std::string pdfText = readFile(pdf);
    EXPECT_EQ(pdfText.rfind("%PDF-1.", 0), 0u);
    EXPECT_NE(pdfText.find("/Count 1"), std::string::npos);

    // cairo returns a surface in an error state when the file cannot be read, not a null pointer,
    // so the status has to be checked before the surface is used.
    cairo_surface_t *image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 960);
    EXPECT_EQ(cairo_image_surface_get_height(image), 540);
    // cairo requires a flush before the pixel data is read directly.
    cairo_surface_flush(image);
    // From the bottom: the caption, the axis title, then the frequency labels.
    const auto bands = inkBandsFromBottom(image);
    // Fatal, because the third band from the bottom is used next.
    ASSERT_GE(bands.size(), 3u);
    // The gap of 8 columns must be wider than the blanks inside a label and narrower than those
    // between two labels, or the runs would not be one label each.
    const auto labels = inkRuns(image, bands[2].first, bands[2].second, 8);
    EXPECT_GE(labels.size(), 5u);
    for (const auto &[from, to] : labels) {
        EXPECT_GT(from, 0) << "a label touches the left edge";
        EXPECT_LT(to, 959) << "a label touches the right edge";
        EXPECT_LT(to - from, 90) << "labels run into each other at " << from;  // one "2.395 GHz" is about 60 px
    }
    cairo_surface_destroy(image);
}

TEST_F(ZemroCommand, ScpiReportsWhatTheInstrumentPutInItsErrorQueue)
{
    // The middle command has no reply that could fail to arrive, so the error shows only because
    // the instrument's queue is asked before the next command goes out.
    const ToolRun run = runTool({"scpi", "--resource", resource, "*IDN?", "SENS:FREQ:STOP 40e9", "*OPC?"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_NE(run.err.find("'SENS:FREQ:STOP 40e9' failed: the instrument reported:\n  -222,\"Data out of range\""),
              std::string::npos)
        << run.err;
    EXPECT_EQ(countMessages(emulator->messages(), "*OPC?\n"), 0u);  // it stops there
}

TEST_F(ZemroCommand, AQueryWithoutAReplySaysWhatTheInstrumentReported)
{
    // An unknown header gets no reply, so the read fails first; the reason then has to come from
    // the error queue. Both must be in the message, since the failed read alone does not name the
    // cause.
    const ToolRun run = runTool({"scpi", "--resource", resource, "FREQ:BOGUS?"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("reading the reply to 'FREQ:BOGUS?' failed (0xBFFF0015)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("The instrument reported:\n  -113,\"Undefined header\""), std::string::npos) << run.err;
}

// The driver's own reply time-out is 10 s; --timeout cuts every wait shorter.
TEST_F(ZemroCommand, TheTimeoutBoundsEveryWait)
{
    struct WaitCase {
        const char *name;
        bool silent;  // the emulator connects but never answers, *IDN? included
        std::vector<std::string> args;
        std::string message;
    };
    const WaitCase cases[] = {
        {"opening", true, {"idn", "--resource", resource, "--timeout", "300"}, "zemro idn: opening " + resource + " failed: no answer within 300 ms (--timeout)\n"},
        {"a reply", false, {"scpi", "--resource", resource, "--timeout", "1000", "FREQ:BOGUS?"}, "zemro scpi: reading the reply to 'FREQ:BOGUS?' failed: no answer within 1000 ms (--timeout)\n"},
    };
    for (const WaitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each row, so the silence of the first does not last into the second, which needs
        // an instrument that opens normally.
        emulator->setSilent(c.silent);
        const auto started = std::chrono::steady_clock::now();
        const ToolRun run = runTool(c.args, 30s);
        // Below the 10 s the driver would wait by itself, so passing shows that --timeout was
        // applied, and far enough above 1000 ms for starting the program.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_EQ(run.exitCode, 1);
        // The whole of stderr is compared, so a run cut off by --timeout must print this one line
        // and nothing else.
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

// A sweep that lasts: the emulator sweeps for as long as its sweep time says.
class ZemroLongSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::EmulatorOptions options;
        // Above the 30 s set below, so that sweeps of that length fit.
        options.maxSweepDuration = 60s;
        emulator = std::make_unique<sim::Emulator>(options);
        ASSERT_TRUE(emulator->start());
        resource = emulator->resource();
        // A separate run sets the sweep time. The emulator keeps it after that session ends, and
        // the sweeps under test are given no sweep time of their own.
        const ToolRun set = runTool({"scpi", "--resource", resource, ":SENS:SWE:TIME 30"});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }
    // Until the command's sweep is under way.
    bool sweepStarts()
    {
        // Gives up after 20 s, so a command that never starts its sweep fails the test instead of
        // blocking it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!emulator->sweeping() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        return emulator->sweeping();
    }

    std::unique_ptr<sim::Emulator> emulator;
    std::string resource;
};

// Ctrl-C ends the wait for the sweep at once: the sweep is aborted, the
// session closed, and the command ends with 130 and says so.  --progress
// shows the elapsed time against the sweep time meanwhile.
TEST_F(ZemroLongSweep, CtrlCAbortsTheSweepAndEndsWith130)
{
    // stderr is collected along with the output because the progress display and the interrupt
    // message are looked for in the same text below.
    BackgroundTool tool({"sweep", "--resource", resource, "--progress"}, BackgroundTool::Stderr::WithOutput);
    ASSERT_TRUE(sweepStarts());
    std::this_thread::sleep_for(400ms);  // a progress line or two
    const auto sent = std::chrono::steady_clock::now();
    // SIGINT is what a terminal sends for Ctrl-C. 130 is the shell's convention for it, 128 plus
    // signal number 2.
    const int code = tool.stop(SIGINT, 10s);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(code, 130);
    EXPECT_LT(took, 3s);  // against a 30 s sweep: at once, with room for a loaded machine
    EXPECT_FALSE(emulator->sweeping());
    // Exactly one abort: the sweep must not be left running in the instrument, nor be aborted a
    // second time while the session closes.
    EXPECT_EQ(countMessages(emulator->messages(), ":ABORt\n"), 1u);
    const std::string output = tool.output(5s);
    // The carriage return lets each progress line overwrite the one before. Only the whole second
    // is fixed, as the exact tenth depends on timing.
    EXPECT_NE(output.find("\rzemro sweep: 0."), std::string::npos) << output;  // the first look, at once or nearly
    EXPECT_NE(output.find(" s of 30.0 s"), std::string::npos) << output;
    EXPECT_NE(output.find("zemro sweep: interrupted: the sweep was aborted and the session closed\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("instrument:"), std::string::npos) << output;  // no summary of a sweep that did not end
}

// --timeout bounds the wait for a sweep too; the sweep is aborted then.
TEST_F(ZemroLongSweep, TheTimeoutBoundsTheWaitForTheSweep)
{
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = runTool({"sweep", "--resource", resource, "--timeout", "2000"}, 30s);
    // Well above the 2 s limit and well below the 30 s sweep, so only a wait that was really cut
    // short passes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zemro sweep: waiting for sweep 1 failed: it did not end within 2000 ms (--timeout); the sweep was aborted\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(emulator->sweeping());
}

// Neither run names a resource, so each uses a built-in emulator. The centre and span from scpi
// must describe the same range as the edges that sweep reports.
TEST(ZemroBuiltInEmulator, SweepAndScpiSeeTheSameDefaultRange)
{
    const ToolRun centre = runTool({"scpi", ":SENS:FREQ:CENT?", ":SENS:FREQ:SPAN?"});
    ASSERT_EQ(centre.exitCode, 0) << centre.err;
    const ToolRun sweep = runTool({"sweep", "--json"});
    ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
    const JsonDocument doc = parseJson(sweep.out);
    ASSERT_TRUE(doc.ok) << doc.error;
    const double start = doc.root.at("start_hz").number, stop = doc.root.at("stop_hz").number;
    // The two replies stand on lines of their own, and >> skips the line end between them.
    std::istringstream replies(centre.out);
    double center = 0, span = 0;
    replies >> center >> span;
    EXPECT_EQ((start + stop) / 2, center);
    EXPECT_EQ(stop - start, span);
    // A failed read would leave the span at 0, and a zero range would satisfy both equalities
    // above; this rules that out.
    EXPECT_GT(span, 0);
}

}  // namespace
}  // namespace zemro::test
