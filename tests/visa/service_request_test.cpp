// SPDX-License-Identifier: MIT
// Service requests over HiSLIP and VXI-11 against the emulator: the end of
// an *OPC sweep reaches viWaitOnEvent and a handler, a wait with no request
// ends at its time-out, and a close ends a wait at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"
#include "servers/vxi11_server.h"
#include "test_transport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;

class ServiceRequests : public ::testing::TestWithParam<Protocol> {
protected:
    void SetUp() override
    {
        EmulatorOptions o;
        o.protocol = GetParam();
        // VXI-11 needs port 111 of an address of its own.
        o.bindAddress = zemro::testing::uniqueLoopbackAddress();
        o.maxSweepDuration = milliseconds(500);
        sim = std::make_unique<Emulator>(o);
        ASSERT_TRUE(sim->start()) << sim->startFailure();
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, sim->resource().c_str(), VI_NULL, 2000, &vi), VI_SUCCESS);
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

// The request comes when the sweep has ended, not before; its context says
// what it is, and a serial poll then shows RQS and the event summary.  A
// second sweep after *CLS comes as its own event.
TEST_P(ServiceRequests, TheEndOfASweepReachesTheWait)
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
        ViEventType contextType = 0;
        ViStatus contextStatus = VI_ERROR_IO;
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_EVENT_TYPE, &contextType), VI_SUCCESS);
        EXPECT_EQ(contextType, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_STATUS, &contextStatus), VI_SUCCESS);
        EXPECT_EQ(contextStatus, VI_SUCCESS);
        EXPECT_EQ(viClose(context), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_EVENT_TYPE, &contextType), VI_ERROR_INV_OBJECT);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x60, 0x60);
        ASSERT_EQ(viPrintf(vi, "*CLS\n"), VI_SUCCESS);
    }
    // One request per sweep: none is left over.
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_ERROR_TMO);
}

struct Seen {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    ViSession session = VI_NULL;
    ViEventType type = 0;
    ViEventType contextType = 0;
    ViUInt16 stb = 0;
    std::thread::id thread;
};

ViStatus _VI_FUNCH recordRequest(ViSession vi, ViEventType type, ViEvent context, ViAddr user)
{
    auto &seen = *static_cast<Seen *>(user);
    ViEventType contextType = 0;
    viGetAttribute(context, VI_ATTR_EVENT_TYPE, &contextType);
    ViUInt16 stb = 0;
    viReadSTB(vi, &stb);  // the session is free: the handler runs on the library's thread
    // Told under the lock: the test may end, and `seen` go, once it is free.
    std::lock_guard lock(seen.mutex);
    ++seen.calls;
    seen.session = vi;
    seen.type = type;
    seen.contextType = contextType;
    seen.stb = stb;
    seen.thread = std::this_thread::get_id();
    seen.cv.notify_all();
    return VI_SUCCESS;
}

TEST_P(ServiceRequests, TheEndOfASweepReachesAHandler)
{
    Seen seen;
    EXPECT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_ERROR_HNDLR_NINSTALLED);
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, recordRequest, &seen), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, ":INIT;*OPC\n"), VI_SUCCESS);
    {
        std::unique_lock lock(seen.mutex);
        ASSERT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.calls > 0; }));
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.session, vi);
        EXPECT_EQ(seen.type, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(seen.contextType, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(seen.stb & 0x60, 0x60);
        EXPECT_NE(seen.thread, std::this_thread::get_id());
    }
    // Uninstalled, it is not called again.
    ASSERT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_ALL_MECH), VI_SUCCESS);
    ASSERT_EQ(viUninstallHandler(vi, VI_EVENT_SERVICE_REQ, recordRequest, &seen), VI_SUCCESS);
    EXPECT_EQ(viUninstallHandler(vi, VI_EVENT_SERVICE_REQ, recordRequest, &seen), VI_ERROR_INV_HNDLR_REF);
}

// A wait with no request ends at its time-out; so does one for a request
// the instrument never sends (the status byte shows it, no message comes).
TEST_P(ServiceRequests, AWaitWithNoRequestEndsAtItsTimeout)
{
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    for (bool withheld : {false, true}) {
        SCOPED_TRACE(withheld ? "withheld" : "none raised");
        sim->setServiceRequestsWithheld(withheld);
        if (withheld) {
            ASSERT_EQ(viPrintf(vi, ":INIT;*OPC\n"), VI_SUCCESS);
        }
        const auto start = Clock::now();
        EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 300, nullptr, nullptr), VI_ERROR_TMO);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, milliseconds(300));
        EXPECT_LT(took, milliseconds(2000));
    }
    ViUInt16 stb = 0;
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x40, 0x40) << "the request was there, only never told";
}

// Nothing blocks a close: a wait with no time limit ends at once, with the
// status of a session that is no more.
TEST_P(ServiceRequests, ClosingTheSessionEndsAWait)
{
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    auto wait = std::async(std::launch::async,
                           [&] { return viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, nullptr, nullptr); });
    EXPECT_EQ(wait.wait_for(milliseconds(100)), std::future_status::timeout);
    const auto start = Clock::now();
    ASSERT_EQ(viClose(vi), VI_SUCCESS);
    EXPECT_LT(Clock::now() - start, milliseconds(1000)) << "the close waited for the wait";
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(wait.get(), VI_ERROR_INV_OBJECT);
}

// Requests keep coming while serial polls and device clears go on: over
// HiSLIP a request may arrive inside either exchange, or between them for
// the transport's own thread, and neither may take the other's message.
TEST_P(ServiceRequests, SerialPollsAndClearsGoOnBesideRequests)
{
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*SRE 32;*ESE 32\n"), VI_SUCCESS);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(viPrintf(vi, "*CLS;:NO:SUCH:COMMAND\n"), VI_SUCCESS);  // a command error: a request
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x60, 0x60);
        ASSERT_EQ(viClear(vi), VI_SUCCESS);
        ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
    }
    char idn[256] = "";
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", idn), VI_SUCCESS);
    EXPECT_EQ(std::string(idn), sim->options().identification);
}

// The last mechanism's end switches the requests off at the instrument
// where the protocol has a switch (VXI-11's device_enable_srq); HiSLIP has
// none and the session drops them.  Either way a request raised meanwhile
// is never delivered, and a later enable brings the requests back.
TEST_P(ServiceRequests, DisablingTheLastMechanismSwitchesRequestsOff)
{
    auto *vxi11 = dynamic_cast<zemro::sim::Vxi11Server *>(sim->framedServer());
    ViBoolean polled = VI_TRUE;
    ASSERT_EQ(viGetAttribute(vi, ZEMRO_ATTR_SRQ_POLLED, &polled), VI_SUCCESS);
    EXPECT_EQ(polled, VI_FALSE);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE | VI_SUSPEND_HNDLR, VI_NULL), VI_SUCCESS);
    if (vxi11) {
        EXPECT_EQ(vxi11->serviceRequestLinkCount(), 1u);
    }
    ASSERT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
    if (vxi11) {
        EXPECT_EQ(vxi11->serviceRequestLinkCount(), 1u) << "a mechanism is left";
    }
    ASSERT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_SUSPEND_HNDLR), VI_SUCCESS);
    if (vxi11) {
        EXPECT_EQ(vxi11->serviceRequestLinkCount(), 0u);
    }
    const std::uint64_t before = sim->serviceRequestCount();
    ASSERT_EQ(viPrintf(vi, "*CLS;*SRE 32;*ESE 32;:NO:SUCH:COMMAND\n"), VI_SUCCESS);
    for (int i = 0; i < 1000 && sim->serviceRequestCount() == before; ++i) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GT(sim->serviceRequestCount(), before) << "the instrument raised it";
    std::this_thread::sleep_for(milliseconds(500));  // HiSLIP's AsyncServiceRequest has come and gone by now
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    if (vxi11) {
        EXPECT_EQ(vxi11->serviceRequestLinkCount(), 1u);
    }
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_ERROR_TMO);
    ASSERT_EQ(viPrintf(vi, "*CLS;:NO:SUCH:COMMAND\n"), VI_SUCCESS);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
}

// The whole reply of a ":TRAC?" (a framed one ends with END), read in pieces.
std::string fetchTrace(ViSession vi, Clock::time_point &ended)
{
    std::string out;
    if (viPrintf(vi, ":TRAC? TRACE1\n") != VI_SUCCESS) return "(the query failed)";
    std::vector<ViByte> piece(65536);
    for (int i = 0; i < 10000; ++i) {
        ViUInt32 got = 0;
        const ViStatus st = viRead(vi, piece.data(), static_cast<ViUInt32>(piece.size()), &got);
        out.append(reinterpret_cast<const char *>(piece.data()), got);
        if (st == VI_SUCCESS) break;
        if (st != VI_SUCCESS_MAX_CNT) return "(a read failed)";
    }
    ended = Clock::now();
    return out;
}

// A request raised while a long reply is going out (HiSLIP: between two of
// its Data messages; VXI-11: in the middle of the device_read's answer)
// leaves the reply as it would have been, and reaches the wait.
TEST_P(ServiceRequests, ARequestDuringAReplyLeavesTheReplyWhole)
{
    // Sweeping held, so that the two fetches see the same trace however slow
    // they are (a sanitizer's build takes longer than a sweep).
    ASSERT_EQ(viPrintf(vi, "*CLS;*SRE 32;*ESE 64;FORM REAL,32;:SENS:SWE:POIN 100001;:INIT:CONT OFF\n"), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    Clock::time_point ended;
    const std::string plain = fetchTrace(vi, ended);
    ASSERT_GT(plain.size(), 400000u) << plain.substr(0, 64);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_TMO);
    const std::uint64_t before = sim->serviceRequestCount();
    sim->requestServiceDuringNextReply(plain.size() / 2);
    const Clock::time_point asked = Clock::now();
    const std::string during = fetchTrace(vi, ended);
    EXPECT_EQ(sim->serviceRequestCount(), before + 1);
    EXPECT_GT(sim->lastServiceRequest(), asked);
    EXPECT_LT(sim->lastServiceRequest(), ended) << "raised before the reply had gone";
    EXPECT_TRUE(during == plain) << "the reply changed: " << during.size() << " bytes against " << plain.size();
    ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
    ViUInt16 stb = 0;
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x60, 0x60);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 200, nullptr, nullptr), VI_ERROR_TMO) << "one request, one event";
    char idn[256] = "";
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", idn), VI_SUCCESS);
    EXPECT_EQ(std::string(idn), sim->options().identification);
}

INSTANTIATE_TEST_SUITE_P(Transports, ServiceRequests, ::testing::Values(Protocol::Hislip, Protocol::Vxi11),
                         [](const ::testing::TestParamInfo<Protocol> &info) {
                             return info.param == Protocol::Hislip ? std::string("Hislip") : std::string("Vxi11");
                         });

// The interrupt channel is made on enable and taken down on close, with a
// handle of the link's own.
TEST(Vxi11Interrupts, TheChannelLastsFromEnableToClose)
{
    EmulatorOptions o;
    o.protocol = Protocol::Vxi11;
    o.bindAddress = zemro::testing::uniqueLoopbackAddress();
    Emulator sim(o);
    ASSERT_TRUE(sim.start()) << sim.startFailure();
    auto *server = dynamic_cast<zemro::sim::Vxi11Server *>(sim.framedServer());
    ASSERT_NE(server, nullptr);
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resource().c_str(), VI_NULL, 2000, &vi), VI_SUCCESS);
    EXPECT_EQ(server->interruptChannelCount(), 0u);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(server->interruptChannelCount(), 1u);
    EXPECT_EQ(server->serviceRequestLinkCount(), 1u);
    ASSERT_EQ(viClose(vi), VI_SUCCESS);
    // The core connection may outlive the close by a moment: its channel is
    // gone by destroy_intr_chan, not by the connection's end.
    EXPECT_EQ(server->interruptChannelCount(), 0u);
    EXPECT_EQ(server->serviceRequestLinkCount(), 0u);
    viClose(rm);
}

// An instrument that cannot call back: the enable fails with an I/O error
// and the session goes on as before; once the instrument can, it works.
TEST(Vxi11Interrupts, ARefusedChannelFailsTheEnableOnly)
{
    EmulatorOptions o;
    o.protocol = Protocol::Vxi11;
    o.bindAddress = zemro::testing::uniqueLoopbackAddress();
    Emulator sim(o);
    ASSERT_TRUE(sim.start()) << sim.startFailure();
    auto *server = dynamic_cast<zemro::sim::Vxi11Server *>(sim.framedServer());
    ASSERT_NE(server, nullptr);
    server->setRefuseInterruptChannel(true);
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resource().c_str(), VI_NULL, 2000, &vi), VI_SUCCESS);
    EXPECT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_ERROR_IO);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_NENABLED);
    char idn[256] = "";
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", idn), VI_SUCCESS);
    server->setRefuseInterruptChannel(false);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*CLS;*SRE 32;*ESE 32;:NO:SUCH:COMMAND\n"), VI_SUCCESS);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
    viClose(rm);
}

// What the operations refuse, on a session whose transport has requests.
TEST(ServiceRequestCalls, RefuseWhatTheyCannotDo)
{
    EmulatorOptions o;
    o.protocol = Protocol::Hislip;
    Emulator sim(o);
    ASSERT_TRUE(sim.start());
    ViSession rm = VI_NULL, vi = VI_NULL, raw = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resource().c_str(), VI_NULL, 2000, &vi), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.socketResource().c_str(), VI_NULL, 2000, &raw), VI_SUCCESS);
    struct Case {
        const char *what;
        ViStatus got;
        ViStatus expected;
    };
    const Case cases[] = {
        {"wait before enable", viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_NENABLED},
        {"other event type", viEnableEvent(vi, 0x3FFF2009 /* I/O completion */, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT},
        {"no mechanism", viEnableEvent(vi, VI_EVENT_SERVICE_REQ, 0, VI_NULL), VI_ERROR_INV_MECH},
        {"raw socket (polled)", viEnableEvent(raw, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS},
        {"discard empty", viDiscardEvents(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS_QUEUE_EMPTY},
        {"disable never enabled", viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS_EVENT_DIS},
        {"enable", viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS},
        {"enable again", viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN},
        {"null handler", viInstallHandler(vi, VI_EVENT_SERVICE_REQ, nullptr, nullptr), VI_ERROR_INV_HNDLR_REF},
        {"closed session", viWaitOnEvent(0x7FFFFFF0, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_INV_OBJECT},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // A request queued and discarded is gone.
    ASSERT_EQ(viPrintf(vi, "*CLS;*SRE 32;*ESE 32;:NO:SUCH:COMMAND\n"), VI_SUCCESS);
    ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*CLS;:NO:SUCH:COMMAND\n"), VI_SUCCESS);
    // Discarded as soon as it has come (an empty queue says so meanwhile).
    ViStatus discarded = VI_SUCCESS_QUEUE_EMPTY;
    for (int i = 0; i < 1000 && discarded == VI_SUCCESS_QUEUE_EMPTY; ++i) {
        std::this_thread::sleep_for(milliseconds(5));
        discarded = viDiscardEvents(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE);
    }
    EXPECT_EQ(discarded, VI_SUCCESS);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_TMO);
    viClose(rm);
}

}  // namespace
