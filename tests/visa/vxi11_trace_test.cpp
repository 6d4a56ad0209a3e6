// SPDX-License-Identifier: MIT
// The I/O trace of a VXI-11 session: besides the reads and writes, one line
// per RPC, so a log shows what went over the wire in the protocol's terms.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator.h"
#include "test_transport.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"

namespace {

// Run in a child process by the test below: the variable is read once per process.
TEST(Vxi11TraceChild, TracedSession)
{
    if (!std::getenv("ZEMRO_TEST_TRACE_CHILD")) GTEST_SKIP() << "runs only as the child of Vxi11Trace.OneLinePerCall";
    zemro::sim::EmulatorOptions o;
    o.protocol = zemro::sim::Protocol::Vxi11;
    o.bindAddress = zemro::testing::uniqueLoopbackAddress();
    zemro::sim::Emulator sim(o);
    ASSERT_TRUE(sim.start());
    ViSession rm, vi;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    char idn[64];
    ViInt32 n = 64;
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%#s", &n, idn), VI_SUCCESS);
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

// A reply read as the driver reads a trace: its block's header through the
// session's buffer, the block straight into the caller's memory, then the
// rest of the message through its end.
void readBlockReply(std::size_t points)
{
    zemro::sim::EmulatorOptions o;
    o.protocol = zemro::sim::Protocol::Vxi11;
    o.bindAddress = zemro::testing::uniqueLoopbackAddress();
    zemro::sim::Emulator sim(o);
    ASSERT_TRUE(sim.start());
    const std::string data(points * 8, '\x5a');
    const std::string length = std::to_string(data.size());
    sim.overrideReply(zemro::sim::Emulator::normaliseHeader(":TRAC?"),
                      "#" + std::to_string(length.size()) + length + data + "\n", -1);
    ViSession rm, vi;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, ":TRAC? TRACE1\n"), VI_SUCCESS);
    std::vector<ViByte> header(2 + length.size()), block(data.size());
    ViUInt32 got = 0;
    ASSERT_EQ(viRead(vi, header.data(), static_cast<ViUInt32>(header.size()), &got), VI_SUCCESS_MAX_CNT);
    ASSERT_EQ(header[0], '#');
    for (std::size_t done = 0; done < block.size(); done += got)
        ASSERT_GE(viRead(vi, block.data() + done, static_cast<ViUInt32>(block.size() - done), &got), VI_SUCCESS);
    EXPECT_EQ(std::string(block.begin(), block.end()), data);
    EXPECT_EQ(zemro::visa::finishReply(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST(Vxi11TraceChild, LargeReplies)
{
    if (!std::getenv("ZEMRO_TEST_TRACE_CHILD")) GTEST_SKIP() << "runs only as the child of Vxi11Trace.RpcsPerReply";
    readBlockReply(std::atoi(std::getenv("ZEMRO_TEST_TRACE_CHILD")));
}

// Runs `filter` of this program in a child whose I/O trace is returned.
std::string tracedChild(const char *filter, const char *arg = "1")
{
    char path[] = "/tmp/zemro-vxi11-trace-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    char self[4096];
    ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return {};
    self[len] = '\0';
    pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::setenv("ZEMRO_IO_TRACE", path, 1);
        ::setenv("ZEMRO_TEST_TRACE_CHILD", arg, 1);
        std::string option = std::string("--gtest_filter=") + filter;
        ::execl(self, self, option.c_str(), static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    const bool ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    return ok ? ss.str() : "the child failed:\n" + ss.str();
}

std::size_t countOf(const std::string &log, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}

// A reply costs one device_read when it fits the first read (a typical
// one: a 100 001-point trace, 800 kB), two for a million points: the first
// read's rest and the remainder asked for in one go, the block's line feed
// with it.  The second goes out before the first's data is taken, so no
// round trip is waited for between them.
TEST(Vxi11Trace, RpcsPerReply)
{
    struct Case {
        const char *points;
        std::size_t reads;
    };
    for (const Case &c : {Case{"1001", 1}, Case{"100001", 1}, Case{"1000001", 2}}) {
        SCOPED_TRACE(std::string(c.points) + " points");
        const std::string log = tracedChild("Vxi11TraceChild.LargeReplies", c.points);
        ASSERT_EQ(log.rfind("the child failed", 0), std::string::npos) << log;
        EXPECT_EQ(countOf(log, " device_write > "), 1u) << log;
        EXPECT_EQ(countOf(log, " device_read < "), c.reads) << log;
        EXPECT_EQ(countOf(log, " drop "), 0u) << "the line feed is the reply's end, not a dropped tail\n"
                                              << log;
    }
}

TEST(Vxi11Trace, OneLinePerCall)
{
    char path[] = "/tmp/zemro-vxi11-trace-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    char self[4096];
    ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = '\0';
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ZEMRO_IO_TRACE", path, 1);
        ::setenv("ZEMRO_TEST_TRACE_CHILD", "1", 1);
        ::execl(self, self, "--gtest_filter=Vxi11TraceChild.TracedSession", static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string log = ss.str();
    std::remove(path);
    for (const char *line : {" getport - 0 VI_SUCCESS (port ", " create_link > 5 VI_SUCCESS (error 0, lid ",
                             " device_write > 6 VI_SUCCESS (END)", " write > 6 VI_SUCCESS \"*IDN?\\n\"",
                             " device_read < 29 VI_SUCCESS (reason 0x4)", " device_clear - 0 VI_SUCCESS",
                             " device_readstb < 0 VI_SUCCESS (stb 0x00)", " readstb < 0 VI_SUCCESS (stb 0x00)",
                             " destroy_link - 0 VI_SUCCESS"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n"
                                                     << log;
}

}  // namespace
