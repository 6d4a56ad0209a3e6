// SPDX-License-Identifier: MIT
// A session recorded against the live emulator (ZEMRO_IO_TRACE with
// ZEMRO_IO_TRACE_FULL=1) and replayed by `zemro sim --replay`, as a test
// engineer's CI runs it: the same program gives the same bytes, an edited
// reply changes the result where it should, and what the recording does not
// hold is refused and listed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "json_check.h"
#include "tool_process.h"

namespace zemro::test {
namespace {

using namespace std::chrono_literals;

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A sweep with a marker search and a limit test: every kind of reply the
// command reads (numbers, keywords, a binary block, a verdict).
std::vector<std::string> sweepArguments(const std::string &resource, const std::string &dir)
{
    return {"sweep", "--resource", resource, "--start", "0", "--stop", "3G", "--points", "401", "--json",
            "--peaks", "3", "--limit", dir + "/mask.csv", "--timeout", "5000"};
}

// One recording for the whole suite: the live emulator, swept once.
class ZemroReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = makeTempDirectory();
        writeFile(dir_ + "/mask.csv", "frequency_hz,level\n0,-10\n3e9,-10\n");
        // Not the replaying emulator's defaults, so that no answer of its
        // own model could pass for a recorded one.
        BackgroundTool live({"sim", "--port", "0", "--tone", "1.5G:-25", "--seed", "9", "--idn", "ZOLVEK,ZK9020,424242,2.01.05"});
        const std::string resource = live.firstLine(20s);
        for (const bool full : {true, false}) {
            const std::string trace = dir_ + (full ? "/trace.log" : "/short.log");
            setenv("ZEMRO_IO_TRACE", trace.c_str(), 1);
            if (full) setenv("ZEMRO_IO_TRACE_FULL", "1", 1);
            const ToolRun run = runTool(sweepArguments(resource, dir_));
            unsetenv("ZEMRO_IO_TRACE");
            unsetenv("ZEMRO_IO_TRACE_FULL");
            if (full) recorded_ = run;
        }
        live.terminate(20s);
    }
    static void TearDownTestSuite() { removeTree(dir_); }

    // The recorded run's dialogue with one reply changed: the first reply
    // to `message`, which must be `from`, becomes `to`.
    static std::string editedDialogue(const std::string &message, const std::string &from, const std::string &to)
    {
        const ToolRun extract = runTool({"replay-extract", dir_ + "/trace.log"});
        EXPECT_EQ(extract.exitCode, 0) << extract.err;
        std::string text = extract.out;
        const std::string was = "> " + message + "\n< " + from + "\n";
        const std::size_t at = text.find(was);
        EXPECT_NE(at, std::string::npos) << "no '" << message << "' answered '" << from << "'";
        if (at != std::string::npos) text.replace(at, was.size(), "> " + message + "\n< " + to + "\n");
        const std::string path = dir_ + "/edited.txt";
        writeFile(path, text);
        return path;
    }

    static std::string dir_;
    static ToolRun recorded_;
};

std::string ZemroReplay::dir_;
ToolRun ZemroReplay::recorded_;

// A loopback address of this test's own: VXI-11 answers on port 111 of it.
std::string ownLoopbackAddress()
{
    return "127.251." + std::to_string((getpid() >> 8) & 0xff) + "." + std::to_string(1 + getpid() % 250);
}

TEST_F(ZemroReplay, TheRecordedSweepReplaysByteForByteOverEveryTransportFromEitherForm)
{
    ASSERT_EQ(recorded_.exitCode, 0) << recorded_.err;
    ASSERT_TRUE(parseJson(recorded_.out).ok);
    const ToolRun extract = runTool({"replay-extract", dir_ + "/trace.log"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    writeFile(dir_ + "/dialogue.txt", extract.out);
    for (const std::string form : {"/trace.log", "/dialogue.txt"}) {
        std::vector<std::string> args = {"sim", "--replay", dir_ + form, "--replay-end", "cycle", "--hislip", "0"};
        if (geteuid() == 0) args.insert(args.end(), {"--vxi11", "--bind", ownLoopbackAddress()});
        BackgroundTool replay(args);
        const std::vector<std::string> resources = replay.lines(geteuid() == 0 ? 3 : 2, 20s);
        ASSERT_EQ(resources.size(), geteuid() == 0 ? 3u : 2u);
        for (const std::string &resource : resources) {
            const ToolRun run = runTool(sweepArguments(resource, dir_));
            EXPECT_EQ(run.exitCode, 0) << form << " " << resource << ": " << run.err;
            EXPECT_TRUE(run.out == recorded_.out) << form << " " << resource << " gave another result";
        }
        EXPECT_EQ(replay.terminate(20s), 0) << form;
    }
}

TEST_F(ZemroReplay, AnEditedReplyMakesTheReplayedRunFailWhereItWasEdited)
{
    {
        BackgroundTool replay({"sim", "--replay", editedDialogue(":CALC:LLIN1:FAIL?", "0\\n", "1\\n")});
        const ToolRun run = runTool(sweepArguments(replay.firstLine(20s), dir_));
        EXPECT_EQ(run.exitCode, 3) << run.err;
        const JsonDocument json = parseJson(run.out);
        ASSERT_TRUE(json.ok) << run.out;
        EXPECT_EQ(json.root.at("limit").at("verdict").text, "FAIL");
        EXPECT_EQ(replay.terminate(20s), 0);
    }
    {
        const JsonDocument recorded = parseJson(recorded_.out);
        ASSERT_TRUE(recorded.ok);
        const double level = recorded.root.at("marker_peaks").items.at(0).at("level").number;
        char was[64];
        std::snprintf(was, sizeof was, "%.12g\\n", level);
        BackgroundTool replay({"sim", "--replay", editedDialogue(":CALC:MARK:Y?", was, "-55.5\\n")});
        const ToolRun run = runTool(sweepArguments(replay.firstLine(20s), dir_));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const JsonDocument json = parseJson(run.out);
        ASSERT_TRUE(json.ok) << run.out;
        EXPECT_EQ(json.root.at("marker_peaks").items.at(0).at("level").number, -55.5);
        EXPECT_EQ(json.root.at("marker_peaks").items.at(1).at("level").number, recorded.root.at("marker_peaks").items.at(1).at("level").number);
        EXPECT_EQ(json.root.at("limit").at("verdict").text, "PASS");
        EXPECT_EQ(replay.terminate(20s), 0);
    }
}

// A query gets no reply, as from an instrument (tests/sim/replay_test.cpp
// shows it); a command's -113 the command reads at once from the queue.
TEST_F(ZemroReplay, AnUnrecordedMessageGetsMinus113AndIsListedAtExit)
{
    const std::string errors = dir_ + "/replay.err";
    BackgroundTool replay({"sim", "--replay", dir_ + "/trace.log"}, errors);
    const std::string resource = replay.firstLine(20s);
    const ToolRun run = runTool({"scpi", "--resource", resource, "--timeout", "5000", ":SENS:FREQ:BOGUS 1"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("-113,\"Undefined header\""), std::string::npos) << run.err;
    EXPECT_EQ(replay.terminate(20s), 3);
    const std::string listed = readFile(errors);
    EXPECT_NE(listed.find("not recorded: \":SENS:FREQ:BOGUS 1\" (asked 1 time)"), std::string::npos) << listed;
    // The session's opening was recorded: only the drift is listed.
    EXPECT_EQ(listed.find("*IDN?"), std::string::npos) << listed;
}

TEST_F(ZemroReplay, ATraceThatAbbreviatesItsPayloadsIsRefused)
{
    for (const char *command : {"sim", "replay-extract"}) {
        const ToolRun run = std::string(command) == "sim" ? runTool({"sim", "--replay", dir_ + "/short.log"})
                                                          : runTool({"replay-extract", dir_ + "/short.log"});
        EXPECT_EQ(run.exitCode, 2) << command;
        EXPECT_NE(run.err.find("record the trace with ZEMRO_IO_TRACE_FULL=1"), std::string::npos) << command << ": " << run.err;
    }
}

}  // namespace
}  // namespace zemro::test
