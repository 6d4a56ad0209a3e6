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

#include "emulator.h"
#include "test_transport.h"
#include "visa.h"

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
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
