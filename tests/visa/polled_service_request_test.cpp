// SPDX-License-Identifier: MIT
// Service requests on a raw socket, which has no channel to be told on: the
// session polls "*STB?" between exchanges.  The end of an *OPC sweep
// reaches a wait and a handler, the polls never come between a command and
// its reply or into a command half sent, a close or a lost connection ends
// a wait at once, and a disable stops the polls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "emulator.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"
#include "traced_child.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;

std::size_t statusQueries(const Emulator &sim)
{
    std::size_t n = 0;
    for (const std::string &m : sim.messages()) n += m == "*STB?\n";
    return n;
}

// Closes the session when a test's locals go, before what its handler
// writes to: a request standing at the last enable may still be told.
struct CloseFirst {
    ViSession &vi;
    ~CloseFirst()
    {
        if (vi != VI_NULL) viClose(vi);
        vi = VI_NULL;
    }
};

class PolledServiceRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmulatorOptions o;
        o.maxSweepDuration = milliseconds(500);
        sim = std::make_unique<Emulator>(o);
        ASSERT_TRUE(sim->start()) << sim->startFailure();
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, sim->socketResource().c_str(), VI_NULL, 2000, &vi), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(viPrintf(vi, "*CLS;*SRE 32;*ESE 1;SENS:SWE:TIME 0.05\n"), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (rm != VI_NULL) viClose(rm);
        sim.reset();
    }

    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    std::unique_ptr<Emulator> sim;
};

TEST_F(PolledServiceRequests, TheSessionSaysItPollsAndHowOften)
{
    ViBoolean polled = VI_FALSE;
    ASSERT_EQ(viGetAttribute(vi, ZEMRO_ATTR_SRQ_POLLED, &polled), VI_SUCCESS);
    EXPECT_EQ(polled, VI_TRUE);
    EXPECT_EQ(viSetAttribute(vi, ZEMRO_ATTR_SRQ_POLLED, VI_FALSE), VI_ERROR_ATTR_READONLY);
    ViUInt32 interval = 0;
    ASSERT_EQ(viGetAttribute(vi, ZEMRO_ATTR_SRQ_POLL_INTERVAL, &interval), VI_SUCCESS);
    EXPECT_EQ(interval, 10u);
    struct Case {
        ViAttrState value;
        ViStatus status;
        ViUInt32 after;
    };
    for (const Case &c : {Case{25, VI_SUCCESS, 25}, Case{0, VI_ERROR_NSUP_ATTR_STATE, 25}, Case{1, VI_SUCCESS, 1},
                          Case{60000, VI_SUCCESS, 60000}, Case{60001, VI_ERROR_NSUP_ATTR_STATE, 60000}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(viSetAttribute(vi, ZEMRO_ATTR_SRQ_POLL_INTERVAL, c.value), c.status);
        ASSERT_EQ(viGetAttribute(vi, ZEMRO_ATTR_SRQ_POLL_INTERVAL, &interval), VI_SUCCESS);
        EXPECT_EQ(interval, c.after);
    }
}

// One event per rise of RQS: the request of a sweep's end, none while it
// stands, the next after *CLS let it fall.
TEST_F(PolledServiceRequests, TheEndOfASweepReachesTheWait)
{
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    for (int sweep = 0; sweep < 2; ++sweep) {
        SCOPED_TRACE(sweep);
        ASSERT_EQ(viPrintf(vi, ":INIT;*OPC\n"), VI_SUCCESS);
        ViEventType type = 0;
        ViEvent context = VI_NULL;
        ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, &type, &context), VI_SUCCESS);
        EXPECT_FALSE(sim->sweeping());
        EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(viClose(context), VI_SUCCESS);
        // The request stands, but it has been told.
        EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 100, nullptr, nullptr), VI_ERROR_TMO);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x60, 0x60);
        ASSERT_EQ(viPrintf(vi, "*CLS\n"), VI_SUCCESS);
        ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x40, 0);
        // A poll sees the request fall before the next sweep raises it again.
        EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_TMO);
    }
}

struct Calls {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    std::thread::id thread;
};

ViStatus _VI_FUNCH countCall(ViSession, ViEventType, ViEvent, ViAddr user)
{
    auto &calls = *static_cast<Calls *>(user);
    std::lock_guard lock(calls.mutex);
    ++calls.count;
    calls.thread = std::this_thread::get_id();
    calls.cv.notify_all();
    return VI_SUCCESS;
}

// With a handler nobody waits: a thread of the library's own polls, and a
// disable stops it asking; the next enable asks again.
TEST_F(PolledServiceRequests, AHandlerIsToldAndADisableStopsThePolls)
{
    Calls calls;
    const CloseFirst closeFirst{vi};  // no handler call outlives `calls`
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, countCall, &calls), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(viPrintf(vi, "*CLS;:INIT;*OPC\n"), VI_SUCCESS);
        std::unique_lock lock(calls.mutex);
        ASSERT_TRUE(calls.cv.wait_for(lock, std::chrono::seconds(5), [&] { return calls.count > round; }));
        EXPECT_EQ(calls.count, round + 1);
        EXPECT_NE(calls.thread, std::this_thread::get_id());
        lock.unlock();
        ASSERT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR), VI_SUCCESS);
        std::this_thread::sleep_for(milliseconds(50));  // a poll under way at the disable has ended
        sim->clearLog();
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(statusQueries(*sim), 0u) << "no polls while disabled";
        ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    }
    ASSERT_TRUE(sim->waitForMessages(1, std::chrono::seconds(5)));
    EXPECT_GT(statusQueries(*sim), 0u) << "polling again after the enable";
}

// The polls go on all the time (every millisecond here) while the caller
// talks to the instrument from another thread with pauses at the worst
// places: between a query and the read of its reply, and inside a command
// sent in two pieces.  No poll may take a reply or split a command.
TEST_F(PolledServiceRequests, PollsNeverComeBetweenAnExchange)
{
    ASSERT_EQ(viSetAttribute(vi, ZEMRO_ATTR_SRQ_POLL_INTERVAL, 1), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    std::atomic<bool> stop{false};
    auto waiter = std::async(std::launch::async, [&] {
        ViStatus worst = VI_SUCCESS;
        for (int i = 0; i < 2000 && !stop.load(); ++i) {
            const ViStatus st = viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 20, nullptr, nullptr);
            if (st != VI_ERROR_TMO) worst = st;
        }
        return worst;
    });
    char first[256] = "";
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", first), VI_SUCCESS);  // the set-up's command has arrived
    ASSERT_EQ(zemro::visa::finishReply(vi), VI_SUCCESS);
    sim->clearLog();
    const std::string idn = sim->options().identification + "\n";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ViUInt32 n = 0;
        ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
        std::this_thread::sleep_for(milliseconds(15));
        char reply[256] = "";
        ASSERT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(reply), sizeof reply - 1, &n), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(std::string(reply, n), idn);
        const std::string start = std::to_string(1000000 + round);
        ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(":SENS:FREQ:STAR "), 16, &n), VI_SUCCESS);
        std::this_thread::sleep_for(milliseconds(15));
        ASSERT_EQ(viPrintf(vi, "%s\n", start.c_str()), VI_SUCCESS);
        ASSERT_EQ(viPrintf(vi, ":SENS:FREQ:STAR?"), VI_SUCCESS);  // a query still in the buffer
        std::this_thread::sleep_for(milliseconds(15));
        double value = 0;
        ASSERT_EQ(viQueryf(vi, "\n", "%lf", &value), VI_SUCCESS);
        EXPECT_EQ(value, 1000000.0 + round);
        ASSERT_EQ(zemro::visa::finishReply(vi), VI_SUCCESS);  // its line feed
        std::this_thread::sleep_for(milliseconds(15));        // idle: the polls run
    }
    stop = true;
    EXPECT_EQ(waiter.get(), VI_SUCCESS);
    std::size_t polls = 0;
    for (const std::string &m : sim->messages()) {
        if (m == "*STB?\n") {
            ++polls;
            continue;
        }
        EXPECT_TRUE(m == "*IDN?\n" || m.rfind(":SENS:FREQ:STAR 100000", 0) == 0 || m == ":SENS:FREQ:STAR?\n") << m;
    }
    EXPECT_GT(polls, 10u) << "the polls ran meanwhile";
}

// A wait ends with a clear status within its time: no request (time-out), a
// close (at once, and the close does not wait for the wait), a connection
// the instrument closed (at once).
TEST_F(PolledServiceRequests, AWaitEndsWithAClearStatus)
{
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    auto start = Clock::now();
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 300, nullptr, nullptr), VI_ERROR_TMO);
    EXPECT_GE(Clock::now() - start, milliseconds(300));
    EXPECT_LT(Clock::now() - start, milliseconds(2000));

    auto lost = std::async(std::launch::async,
                           [&] { return viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, nullptr, nullptr); });
    EXPECT_EQ(lost.wait_for(milliseconds(100)), std::future_status::timeout);
    sim->closeConnections();
    ASSERT_EQ(lost.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(lost.get(), VI_ERROR_CONN_LOST);

    ViSession other = VI_NULL;
    ASSERT_EQ(viOpen(rm, sim->socketResource().c_str(), VI_NULL, 2000, &other), VI_SUCCESS);
    Calls calls;
    const CloseFirst closeFirst{vi};  // no handler call outlives `calls`
    ASSERT_EQ(viInstallHandler(other, VI_EVENT_SERVICE_REQ, countCall, &calls), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(other, VI_EVENT_SERVICE_REQ, VI_QUEUE | VI_HNDLR, VI_NULL), VI_SUCCESS);
    auto closed = std::async(std::launch::async, [&] {
        return viWaitOnEvent(other, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, nullptr, nullptr);
    });
    EXPECT_EQ(closed.wait_for(milliseconds(100)), std::future_status::timeout);
    start = Clock::now();
    ASSERT_EQ(viClose(other), VI_SUCCESS);
    EXPECT_LT(Clock::now() - start, milliseconds(1000)) << "the close waited";
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(closed.get(), VI_ERROR_INV_OBJECT);
}

// Run in a child process by the test below: the trace is set up once per process.
TEST(PolledTraceChild, TracedSession)
{
    if (!std::getenv("ZEMRO_TEST_TRACE_CHILD")) GTEST_SKIP() << "runs only as the child of PolledTrace.SaysItPolls";
    EmulatorOptions o;
    o.maxSweepDuration = milliseconds(500);
    Emulator sim(o);
    ASSERT_TRUE(sim.start());
    ViSession rm, vi;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.socketResource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*CLS;*SRE 32;*ESE 1;SENS:SWE:TIME 0.05;:INIT;*OPC\n"), VI_SUCCESS);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST(PolledTrace, SaysItPolls)
{
    const std::string log = zemro::test::runTracedChild("PolledTraceChild.TracedSession", "ZEMRO_TEST_TRACE_CHILD");
    ASSERT_FALSE(log.empty());
    for (const char *line : {" enable_srq - 0 VI_SUCCESS (polled: *STB? every 10 ms)", " srq   < 0 VI_SUCCESS (polled, stb 0x60)",
                             " disable_srq - 0 VI_SUCCESS"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n"
                                                     << log;
    EXPECT_EQ(log.find("\"*STB?"), std::string::npos) << "the polls' own traffic stays out\n"
                                                      << log;
}

}  // namespace
