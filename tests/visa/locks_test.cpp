// SPDX-License-Identifier: MIT
// viLock and viUnlock between two or three sessions on one emulator, over
// VXI-11 and HiSLIP (the instrument's locks) and the raw socket (this
// process's own): an exclusive lock keeps the other client out with
// VI_ERROR_RSRC_LOCKED after the time it waits, shared locks of one name
// coexist, nesting counts, and an unlock or a close frees the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "emulator.h"
#include "platform/visa/visa.h"
#include "servers/vxi11_server.h"
#include "test_transport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

class Locks : public ::testing::TestWithParam<Protocol> {
protected:
    void SetUp() override
    {
        EmulatorOptions o;
        o.protocol = GetParam();
        o.bindAddress = zemro::testing::uniqueLoopbackAddress();  // VXI-11's portmapper needs its own
        sim = std::make_unique<Emulator>(o);
        ASSERT_TRUE(sim->start()) << sim->startFailure();
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        // `b` reaches a framed instrument as a resource of another board, so
        // that this process keeps no common account of a's and b's locks and
        // the instrument's lock alone stands between them, as between two
        // programs.  `c` shares a's name.  A raw socket has only this
        // process's account.
        std::string far = sim->resource();
        if (GetParam() != Protocol::Socket) far.replace(0, far.find("::"), "TCPIP1");
        for (auto [s, name] : {std::pair{&a, sim->resource()}, {&b, far}, {&c, sim->resource()}}) {
            ASSERT_EQ(viOpen(rm, name.c_str(), VI_NULL, 2000, s), VI_SUCCESS) << name;
            ASSERT_EQ(viSetAttribute(*s, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
            ASSERT_EQ(viSetAttribute(*s, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
            ASSERT_EQ(viSetAttribute(*s, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
        }
    }
    void TearDown() override
    {
        if (rm != VI_NULL) viClose(rm);
        sim.reset();
    }

    // The identification, or "" when the query fails (its status in `st`).
    std::string identify(ViSession s, ViStatus &st)
    {
        ViChar reply[256] = "";
        st = viQueryf(s, "*IDN?\n", "%255[^\n]", reply);
        return st < VI_SUCCESS ? std::string() : std::string(reply);
    }
    ::testing::AssertionResult answers(ViSession s)
    {
        ViStatus st = VI_SUCCESS;
        const std::string id = identify(s, st);
        if (id.rfind("ZOLVEK,", 0) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status 0x" << std::hex << st << ", reply '" << id << "'";
    }
    ViAccessMode lockState(ViSession s)
    {
        ViAccessMode state = 99;
        EXPECT_EQ(viGetAttribute(s, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
        return state;
    }

    std::unique_ptr<Emulator> sim;
    ViSession rm = VI_NULL, a = VI_NULL, b = VI_NULL, c = VI_NULL;
};

// The other session's lock request and its I/O both wait about their time
// (the lock's time-out, the I/O time-out) and then fail with
// VI_ERROR_RSRC_LOCKED, described as another client's lock.  Once the
// holder unlocks, the other gets the lock and its queries their own replies
// (a command the instrument held back meanwhile does not answer a later one).
TEST_P(Locks, AnExclusiveLockKeepsTheOtherClientOutUntilUnlocked)
{
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(lockState(a), static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
    EXPECT_TRUE(answers(a));

    auto start = Clock::now();
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 400, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);
    EXPECT_GE(msSince(start), 350);
    EXPECT_LT(msSince(start), 4000);
    EXPECT_EQ(viLock(c, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);

    ASSERT_EQ(viSetAttribute(b, VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    start = Clock::now();
    ViStatus st = VI_SUCCESS;
    identify(b, st);
    EXPECT_EQ(st, VI_ERROR_RSRC_LOCKED);
    EXPECT_GE(msSince(start), 400);
    EXPECT_LT(msSince(start), 4500);
    ViChar desc[256] = "";
    ASSERT_EQ(viStatusDesc(b, st, desc), VI_SUCCESS);
    EXPECT_NE(std::strstr(desc, GetParam() == Protocol::Socket ? "session of this process holds" : "another client holds"),
              nullptr)
        << desc;
    EXPECT_TRUE(answers(a));  // the holder goes on

    ASSERT_EQ(viUnlock(a), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(b, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    ASSERT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(answers(b)) << i;
    ASSERT_EQ(viUnlock(b), VI_SUCCESS);
    EXPECT_TRUE(answers(a));
}

// A lock request waits for the holder: one released while it waits is
// granted then, long before its time-out.
TEST_P(Locks, ARequestWaitingForTheLockGetsItWhenReleased)
{
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(300));
        viUnlock(a);
    });
    const auto start = Clock::now();
    const ViStatus st = viLock(b, VI_EXCLUSIVE_LOCK, 20000, VI_NULL, VI_NULL);
    const long long waited = msSince(start);
    release.join();
    EXPECT_EQ(st, VI_SUCCESS);
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 15000);
    EXPECT_TRUE(answers(b));
}

// Shared locks of one name coexist and both holders do their I/O; a shared
// lock of another name and the exclusive lock wait until the last holder
// lets go.  A name asked for comes back as the access key; none asked for
// gets one made up, which another session can then share.
TEST_P(Locks, SharedLocksOfOneNameCoexist)
{
    ViChar key[256] = "";
    ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 1000, "bench-7", key), VI_SUCCESS);
    EXPECT_STREQ(key, "bench-7");
    EXPECT_EQ(lockState(a), static_cast<ViAccessMode>(VI_SHARED_LOCK));
    ASSERT_EQ(viLock(b, VI_SHARED_LOCK, 1000, "bench-7", key), VI_SUCCESS);
    EXPECT_TRUE(answers(a));
    EXPECT_TRUE(answers(b));
    EXPECT_EQ(viLock(c, VI_SHARED_LOCK, 300, "other", key), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viLock(c, VI_EXCLUSIVE_LOCK, 300, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);
    ASSERT_EQ(viUnlock(a), VI_SUCCESS);
    // VXI-11's instrument knows only the exclusive lock: a shared lock there
    // is this process's account alone, which b, as another program, is not in.
    const bool sharedIsOurs = GetParam() == Protocol::Vxi11;
    EXPECT_EQ(viLock(c, VI_EXCLUSIVE_LOCK, 300, VI_NULL, VI_NULL), sharedIsOurs ? VI_SUCCESS : VI_ERROR_RSRC_LOCKED);
    if (sharedIsOurs) ASSERT_EQ(viUnlock(c), VI_SUCCESS);
    ASSERT_EQ(viUnlock(b), VI_SUCCESS);
    ASSERT_EQ(viLock(c, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viUnlock(c), VI_SUCCESS);

    ViChar made[256] = "";
    ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 1000, VI_NULL, made), VI_SUCCESS);
    EXPECT_GT(std::strlen(made), 0u);
    EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 1000, made, key), VI_SUCCESS);
    EXPECT_STREQ(key, made);
}

// Each kind nests: the first viLock takes it, the others count, and only
// the last viUnlock lets it go; what is still held shows in the completion
// codes.  Bad requests are refused without changing anything.
TEST_P(Locks, LocksNestAndTheLastUnlockReleases)
{
    ViChar key[256] = "";
    EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 1000, "mine", key), VI_SUCCESS);
    EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 1000, "mine", key), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 1000, "not-mine", key), VI_ERROR_INV_ACCESS_KEY);
    EXPECT_EQ(viLock(a, 3, 1000, VI_NULL, VI_NULL), VI_ERROR_INV_LOCK_TYPE);
    EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 1000, "has space", key), VI_ERROR_INV_ACCESS_KEY);

    EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 200, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_SHARED);  // the exclusive lock is gone, shared ones stay
    EXPECT_EQ(lockState(a), static_cast<ViAccessMode>(VI_SHARED_LOCK));
    EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 1000, "mine", key), VI_SUCCESS);
    EXPECT_EQ(viUnlock(b), VI_SUCCESS);
    EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(viUnlock(a), VI_SUCCESS);
    EXPECT_EQ(viUnlock(a), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(lockState(a), static_cast<ViAccessMode>(VI_NO_LOCK));
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
}

// Closing the session (the link, the HiSLIP connection) releases its locks.
TEST_P(Locks, ClosingTheHolderFreesTheLock)
{
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viClose(a), VI_SUCCESS);
    const auto start = Clock::now();
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 10000, VI_NULL, VI_NULL), VI_SUCCESS);
    EXPECT_LT(msSince(start), 5000);
    EXPECT_TRUE(answers(b));
}

// The access mode of viOpen takes the lock within the open time-out: a
// second exclusive open fails with VI_ERROR_RSRC_LOCKED and leaves no
// session; shared opens coexist.  Both kinds at once are no access mode.
TEST_P(Locks, TheAccessModeOfOpenTakesTheLock)
{
    const std::string name = sim->resource();
    ViSession first = VI_NULL, second = 123;
    ASSERT_EQ(viOpen(rm, name.c_str(), VI_EXCLUSIVE_LOCK, 2000, &first), VI_SUCCESS);
    EXPECT_EQ(lockState(first), static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
    const auto start = Clock::now();
    EXPECT_EQ(viOpen(rm, name.c_str(), VI_EXCLUSIVE_LOCK, 600, &second), VI_ERROR_RSRC_LOCKED);
    EXPECT_GE(msSince(start), 200);
    EXPECT_EQ(second, VI_NULL);
    EXPECT_EQ(viOpen(rm, name.c_str(), VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK, 600, &second), VI_ERROR_INV_ACC_MODE);
    ASSERT_EQ(viClose(first), VI_SUCCESS);

    ASSERT_EQ(viOpen(rm, name.c_str(), VI_SHARED_LOCK, 2000, &first), VI_SUCCESS);
    EXPECT_EQ(lockState(first), static_cast<ViAccessMode>(VI_SHARED_LOCK));
    EXPECT_TRUE(answers(first));
    EXPECT_EQ(viUnlock(first), VI_SUCCESS);
    EXPECT_EQ(viClose(first), VI_SUCCESS);
}

// A VXI-11 link made anew after a time-out (a write the instrument never
// answers) has lost its lock with the old link, and takes it again: the
// other client stays locked out.
TEST_P(Locks, ALinkMadeAnewTakesItsLockAgain)
{
    if (GetParam() != Protocol::Vxi11) GTEST_SKIP() << "only VXI-11 makes its link anew";
    auto *server = dynamic_cast<zemro::sim::Vxi11Server *>(sim->framedServer());
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(a, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    server->setSwallowWrites(true);
    EXPECT_EQ(viPrintf(a, "*CLS\n"), VI_ERROR_TMO);
    server->setSwallowWrites(false);
    ASSERT_EQ(viSetAttribute(a, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_TRUE(answers(a));
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 300, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(a), VI_SUCCESS);
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
}

// HiSLIP's lock request waits on the asynchronous channel, where service
// requests come too: one that arrives meanwhile still reaches the session.
TEST_P(Locks, AServiceRequestDuringALockWaitIsDelivered)
{
    if (GetParam() != Protocol::Hislip) GTEST_SKIP() << "the lock waits on a channel of its own only over HiSLIP";
    ASSERT_EQ(viEnableEvent(a, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(b, "*CLS;*SRE 32;*ESE 1;SENS:SWE:TIME 0.05\n:INIT;*OPC\n"), VI_SUCCESS);
    EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1500, VI_NULL, VI_NULL), VI_ERROR_RSRC_LOCKED);
    ViEventType type = 0;
    EXPECT_EQ(viWaitOnEvent(a, VI_EVENT_SERVICE_REQ, 5000, &type, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    ASSERT_EQ(viUnlock(b), VI_SUCCESS);
    EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Transports, Locks, ::testing::Values(Protocol::Socket, Protocol::Vxi11, Protocol::Hislip),
                         [](const auto &info) {
                             switch (info.param) {
                             case Protocol::Socket: return std::string("Socket");
                             case Protocol::Vxi11: return std::string("Vxi11");
                             case Protocol::Hislip: return std::string("Hislip");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
