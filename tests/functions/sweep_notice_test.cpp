// SPDX-License-Identifier: MIT
// Sweeps that say when they end, and service requests, through the driver,
// over each transport: the request where the protocol has one, "*STB?"
// polling over the raw socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "platform/ivi/ivi.h"
#include "platform/visa/visa.h"
#include "test_transport.h"

namespace zemro::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;

std::string name(const ::testing::TestParamInfo<Protocol> &info)
{
    switch (info.param) {
    case Protocol::Socket: return "Socket";
    case Protocol::Vxi11: return "Vxi11";
    case Protocol::Hislip: return "Hislip";
    }
    return "Other";
}

class SweepNotice : public ::testing::TestWithParam<Protocol> {
protected:
    void SetUp() override
    {
        EmulatorOptions o;
        o.protocol = GetParam();
        o.bindAddress = uniqueLoopbackAddress();  // VXI-11's portmapper needs an address of its own
        o.maxSweepDuration = milliseconds(2000);
        sim = std::make_unique<Emulator>(o);
        ASSERT_TRUE(sim->start()) << sim->startFailure();
        std::string resource = sim->resource();
        ASSERT_EQ(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>("QueryInstrStatus=1"), &vi), 0);
    }
    void TearDown() override
    {
        if (vi != VI_NULL) ZEMRO_close(vi);
        sim.reset();
    }
    void sweepTime(double seconds)
    {
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_SWEEP_TIME, seconds), 0);
    }
    std::vector<std::string> messages() const { return sim->messages(); }

    ViSession vi = VI_NULL;
    std::unique_ptr<Emulator> sim;
};

// The wait ends when the sweep has ended, not before; a short wait before
// that says "not yet"; after it the trace is the new sweep's, and a second
// sweep is told as its own.
TEST_P(SweepNotice, TheWaitEndsWithTheSweep)
{
    sweepTime(0.3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t before = sim->sweepCount();
        const auto start = Clock::now();
        ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
        ViBoolean complete = VI_TRUE;
        ASSERT_EQ(ZEMRO_WaitForSweep(vi, 20, &complete), 0);
        EXPECT_EQ(complete, VI_FALSE);
        ASSERT_EQ(ZEMRO_WaitForSweep(vi, 10000, &complete), 0);
        EXPECT_EQ(complete, VI_TRUE);
        EXPECT_GE(Clock::now() - start, milliseconds(250));
        EXPECT_FALSE(sim->sweeping());
        // Told once: the next look says so at once, without asking.
        const auto sent = messages().size();
        ASSERT_EQ(ZEMRO_WaitForSweep(vi, 0, &complete), 0);
        EXPECT_EQ(complete, VI_TRUE);
        EXPECT_EQ(messages().size(), sent);
        std::vector<double> trace(1001);
        ViInt32 points = 0;
        ASSERT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 1001, &points, trace.data()), 0);
        EXPECT_GT(sim->sweepCount(), before);
    }
}

// What goes to the instrument: the request switched on, the registers read
// clear before the sweep, "*OPC" behind it.
TEST_P(SweepNotice, TheSweepIsStartedWithItsRequestSwitchedOn)
{
    sim->clearLog();
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    sim->waitForMessages(4, milliseconds(5000));
    const auto sent = messages();
    std::string all;
    for (const auto &m : sent) all += m;
    const auto enable = all.find("*ESE 1;*SRE 32\n");
    const auto init = all.find(":INIT:IMM;*OPC\n");
    ASSERT_NE(enable, std::string::npos) << all;
    ASSERT_NE(init, std::string::npos) << all;
    EXPECT_NE(all.find("*ESR?\n", enable), std::string::npos);
    EXPECT_LT(enable, init);
    EXPECT_LT(all.find("*ESR?\n", enable), init);
}

// A completion left over from an earlier "*OPC" does not pass for the end
// of the sweep started after it.
TEST_P(SweepNotice, AnEarlierCompletionIsNotThisSweepsEnd)
{
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, "*ESE 1;*SRE 32;*OPC\n"), 0);
    std::this_thread::sleep_for(milliseconds(50));
    sweepTime(0.5);
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    ViBoolean complete = VI_TRUE;
    ASSERT_EQ(ZEMRO_WaitForSweep(vi, 150, &complete), 0);
    EXPECT_EQ(complete, VI_FALSE);
    EXPECT_TRUE(sim->sweeping());
    ASSERT_EQ(ZEMRO_WaitForSweep(vi, 10000, &complete), 0);
    EXPECT_EQ(complete, VI_TRUE);
}

// Other calls go on while one thread waits, their status checks included,
// which read the event status register the wait's end shows in.
TEST_P(SweepNotice, OtherCallsGoOnDuringTheWait)
{
    sweepTime(0.4);
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    std::atomic<int> calls{0};
    std::thread other([&] {
        const auto until = Clock::now() + milliseconds(700);
        while (Clock::now() < until) {
            ViReal64 level = 0;
            // A configure ends with the status check.
            if (ZEMRO_ConfigureLevel(vi, ZEMRO_VAL_AMPLITUDE_UNITS_DBM, 50.0, -10.0 - (calls.load() % 2), 0.0, VI_TRUE, 10.0) == 0 &&
                ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, &level) == 0)
                ++calls;
            std::this_thread::sleep_for(milliseconds(5));
        }
    });
    ViBoolean complete = VI_FALSE;
    const ViStatus s = ZEMRO_WaitForSweep(vi, 10000, &complete);
    other.join();
    EXPECT_EQ(s, 0);
    EXPECT_EQ(complete, VI_TRUE);
    EXPECT_GT(calls.load(), 3);
}

// A close from another thread ends a wait that nothing else would end.
TEST_P(SweepNotice, ACloseEndsTheWait)
{
    sweepTime(5);
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    ViStatus waited = 0;
    ViBoolean complete = VI_TRUE;
    std::thread waiter([&] { waited = ZEMRO_WaitForSweep(vi, -1, &complete); });
    std::this_thread::sleep_for(milliseconds(100));
    const auto start = Clock::now();
    EXPECT_EQ(ZEMRO_close(vi), 0);
    waiter.join();
    vi = VI_NULL;
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_LT(waited, 0);
    EXPECT_EQ(complete, VI_FALSE);
}

// A request that never comes ends at the caller's time-out, as "not yet".
TEST_P(SweepNotice, ARequestThatNeverComesEndsAtTheTimeOut)
{
    sweepTime(0.05);
    sim->setServiceRequestsWithheld(true);
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    ViBoolean complete = VI_TRUE;
    const auto start = Clock::now();
    ASSERT_EQ(ZEMRO_WaitForSweep(vi, 300, &complete), 0);
    const auto took = Clock::now() - start;
    if (GetParam() == Protocol::Socket) {
        // Polling reads the status byte itself: the withheld request shows there.
        EXPECT_EQ(complete, VI_TRUE);
    } else {
        EXPECT_EQ(complete, VI_FALSE);
        EXPECT_GE(took, milliseconds(290));
    }
    EXPECT_LT(took, milliseconds(3000));
}

// The generic wait hands over the status byte of a request the caller set up.
TEST_P(SweepNotice, TheGenericWaitGivesTheStatusByte)
{
    ViInt16 stb = -1;
    EXPECT_EQ(ZEMRO_WaitForServiceRequest(vi, 50, &stb), static_cast<ViStatus>(VI_ERROR_TMO));
    EXPECT_EQ(stb, 0);
    sweepTime(0.05);
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, "*ESE 1;*SRE 32;:INIT:IMM;*OPC\n"), 0);
    ASSERT_EQ(ZEMRO_WaitForServiceRequest(vi, 10000, &stb), 0);
    EXPECT_EQ(stb & 0x60, 0x60);
}

struct Told {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    ViSession vi = VI_NULL;
    std::thread::id thread;
};

void _VI_FUNCH tell(ViSession vi, ViAddr user)
{
    auto &told = *static_cast<Told *>(user);
    std::lock_guard lock(told.mutex);
    ++told.calls;
    told.vi = vi;
    told.thread = std::this_thread::get_id();
    told.cv.notify_all();
}

// The handler hears of the sweep's end on a thread of the library's, and
// the wait still sees it; removed, it hears nothing more.  A raw socket has
// no request to tell of, and says so.
TEST_P(SweepNotice, AHandlerHearsOfTheEnd)
{
    Told told;
    if (GetParam() == Protocol::Socket) {
        EXPECT_EQ(ZEMRO_InstallServiceRequestHandler(vi, tell, &told), static_cast<ViStatus>(VI_ERROR_NSUP_OPER));
        return;
    }
    ASSERT_EQ(ZEMRO_InstallServiceRequestHandler(vi, tell, &told), 0);
    sweepTime(0.1);
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    {
        std::unique_lock lock(told.mutex);
        ASSERT_TRUE(told.cv.wait_for(lock, std::chrono::seconds(10), [&] { return told.calls > 0; }));
        EXPECT_EQ(told.vi, vi);
        EXPECT_NE(told.thread, std::this_thread::get_id());
    }
    ViBoolean complete = VI_FALSE;
    ASSERT_EQ(ZEMRO_WaitForSweep(vi, 5000, &complete), 0);
    EXPECT_EQ(complete, VI_TRUE);
    ASSERT_EQ(ZEMRO_InstallServiceRequestHandler(vi, VI_NULL, VI_NULL), 0);
    const int calls = told.calls;
    ASSERT_EQ(ZEMRO_StartSweep(vi), 0);
    ASSERT_EQ(ZEMRO_WaitForSweep(vi, 5000, &complete), 0);
    std::this_thread::sleep_for(milliseconds(100));
    std::lock_guard lock(told.mutex);
    EXPECT_EQ(told.calls, calls);
}

// A request that came after the handler was installed and before any wait
// is queued for the wait as well: the install is the session's first call
// that takes requests.
TEST_P(SweepNotice, ARequestTheHandlerHeardIsQueuedForTheWait)
{
    if (GetParam() == Protocol::Socket) GTEST_SKIP() << "no handler over a raw socket";
    Told told;
    ASSERT_EQ(ZEMRO_InstallServiceRequestHandler(vi, tell, &told), 0);
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, "*ESE 1;*SRE 32;*OPC\n"), 0);
    {
        std::unique_lock lock(told.mutex);
        ASSERT_TRUE(told.cv.wait_for(lock, std::chrono::seconds(10), [&] { return told.calls > 0; }));
    }
    ViInt16 stb = 0;
    ASSERT_EQ(ZEMRO_WaitForServiceRequest(vi, 0, &stb), 0);
    EXPECT_EQ(stb & 0x60, 0x60);
}

INSTANTIATE_TEST_SUITE_P(Transports, SweepNotice, ::testing::Values(Protocol::Socket, Protocol::Vxi11, Protocol::Hislip),
                         name);

TEST(SweepNoticeCalls, RefuseWhatTheyCannotDo)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("TCPIP::127.0.0.1::1::SOCKET"), VI_FALSE, VI_FALSE,
                                    const_cast<ViChar *>("Simulate=1"), &vi),
              0);
    ViBoolean complete = VI_FALSE;
    ViInt16 stb = 0;
    EXPECT_EQ(ZEMRO_WaitForSweep(vi, 0, nullptr), ZEMRO_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ZEMRO_WaitForServiceRequest(vi, 0, nullptr), ZEMRO_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ZEMRO_StartSweep(vi), static_cast<ViStatus>(VI_ERROR_INV_OBJECT));
    EXPECT_EQ(ZEMRO_WaitForSweep(vi, 0, &complete), static_cast<ViStatus>(VI_ERROR_INV_OBJECT));
    EXPECT_EQ(ZEMRO_WaitForServiceRequest(vi, 0, &stb), static_cast<ViStatus>(VI_ERROR_INV_OBJECT));
    EXPECT_EQ(ZEMRO_close(vi), 0);
}

}  // namespace
}  // namespace zemro::testing
