// SPDX-License-Identifier: MIT
// The instrument's lock through the driver: DriverSetup's Lock= and
// LockTimeout= at initialization, ZEMRO_LockInstrument and
// ZEMRO_UnlockInstrument, and the clear error a locked-out call gives.
#include <chrono>
#include <string>

#include "driver_fixture.h"

namespace zemro::testing {
namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class InstrumentLocks : public DriverTest {
protected:
    void TearDown() override
    {
        if (other != VI_NULL) ZEMRO_close(other);
        DriverTest::TearDown();
    }
    ViStatus openOther(const std::string &options)
    {
        std::string resource = sim.resource();
        return ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(options.c_str()), &other);
    }
    ViSession other = VI_NULL;
};

// A session opened with Lock=Exclusive keeps a second one that asks for a
// lock out for its LockTimeout, with a text that says why; once the first
// closes, the second gets its lock.
TEST_F(InstrumentLocks, TheOptionLocksAtOpen)
{
    ASSERT_EQ(open("DriverSetup=Lock=Exclusive; LockTimeout=2000"), 0) << errorText(VI_NULL);
    const auto start = Clock::now();
    EXPECT_EQ(openOther("DriverSetup=Lock=Shared:bench; LockTimeout=300"), VI_ERROR_RSRC_LOCKED);
    EXPECT_GE(msSince(start), 250);
    EXPECT_EQ(other, VI_NULL);
    const std::string text = errorText(VI_NULL);
    EXPECT_NE(text.find("Another client holds the instrument's lock"), std::string::npos) << text;
    EXPECT_NE(text.find("300 ms"), std::string::npos) << text;

    ASSERT_EQ(ZEMRO_close(vi), 0);
    vi = VI_NULL;
    EXPECT_EQ(openOther("DriverSetup=Model:ZK9020, Lock=Exclusive, LockTimeout=2000"), 0) << errorText(VI_NULL);
}

// A value the driver cannot read is refused before anything is sent; items
// of DriverSetup that are not about locks are left alone.
TEST_F(InstrumentLocks, BadLockOptionsAreRefused)
{
    const char *bad[] = {"Lock=Sometimes", "Lock=Shared", "Lock=Shared:", "Lock=Shared:two words", "Lock=Exclusive:x",
                         "LockTimeout=soon", "LockTimeout=-2", "LockTimeout=99999999999"};
    for (const char *item : bad) {
        SCOPED_TRACE(item);
        EXPECT_EQ(open(std::string("DriverSetup=") + item), IVI_ERROR_BAD_OPTION_VALUE);
        EXPECT_EQ(vi, VI_NULL);
        const std::string text = errorText(VI_NULL);
        EXPECT_NE(text.find(std::string("DriverSetup: ") + (item[4] == 'T' ? "LockTimeout" : "Lock takes")),
                  std::string::npos)
            << text;
    }
    EXPECT_TRUE(traffic().empty()) << traffic();
    ASSERT_EQ(open("DriverSetup=Model:ZK9020;Lock=None"), 0) << errorText(VI_NULL);
}

// ZEMRO_LockInstrument keeps the other session's lock and its ordinary
// calls out (after its lock time-out, its I/O time-out), each with a text
// naming the other client; ZEMRO_UnlockInstrument lets it in, and says so
// when there is nothing to release.
TEST_F(InstrumentLocks, LockAndUnlockInstrument)
{
    ASSERT_EQ(open(), 0) << errorText(VI_NULL);
    ASSERT_EQ(openOther(""), 0) << errorText(VI_NULL);
    ViInt32 current = 0;
    ASSERT_EQ(ZEMRO_IoTimeout(other, 500, &current), 0);

    ASSERT_EQ(ZEMRO_LockInstrument(vi, 1, 1000, nullptr), 0) << errorText(vi);
    EXPECT_EQ(ZEMRO_LockInstrument(vi, 1, 1000, nullptr), 0);  // nested: counted
    auto start = Clock::now();
    EXPECT_EQ(ZEMRO_LockInstrument(other, 2, 300, "bench"), VI_ERROR_RSRC_LOCKED);
    EXPECT_GE(msSince(start), 250);
    std::string text = errorText(other);
    EXPECT_NE(text.find("Another client holds the instrument's lock"), std::string::npos) << text;

    // A call that waits for a reply: over HiSLIP a command alone goes out,
    // and the instrument runs it once the lock is released.
    start = Clock::now();
    ViReal64 stopFrequency = 0;
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(other, "", ZEMRO_ATTR_FREQUENCY_STOP, &stopFrequency), VI_ERROR_RSRC_LOCKED);
    EXPECT_GE(msSince(start), 400);
    text = errorText(other);
    EXPECT_NE(text.find("holds the"), std::string::npos) << text;
    EXPECT_EQ(ZEMRO_ConfigureFrequencyStartStop(vi, 1e9, 2e9), 0) << errorText(vi);

    EXPECT_EQ(ZEMRO_UnlockInstrument(vi), 0);
    EXPECT_EQ(ZEMRO_LockInstrument(other, 1, 200, nullptr), VI_ERROR_RSRC_LOCKED);  // one count left
    EXPECT_EQ(ZEMRO_UnlockInstrument(vi), 0);
    EXPECT_EQ(ZEMRO_UnlockInstrument(vi), VI_ERROR_SESN_NLOCKED);
    text = errorText(vi);
    EXPECT_NE(text.find("holds no lock"), std::string::npos) << text;
    ASSERT_EQ(ZEMRO_IoTimeout(other, 5000, &current), 0);
    EXPECT_EQ(ZEMRO_LockInstrument(other, 2, 1000, "bench"), 0) << errorText(other);
    EXPECT_EQ(ZEMRO_ConfigureFrequencyStartStop(other, 1.5e9, 2.5e9), 0) << errorText(other);
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(other, "", ZEMRO_ATTR_FREQUENCY_STOP, &stopFrequency), 0) << errorText(other);
    EXPECT_DOUBLE_EQ(stopFrequency, 2.5e9);
    EXPECT_EQ(ZEMRO_UnlockInstrument(other), 0);
}

TEST_F(InstrumentLocks, ParametersAreCheckedAndSimulationHasNothingToLock)
{
    ASSERT_EQ(open("Simulate=1"), 0) << errorText(VI_NULL);
    const struct {
        ViInt32 type, timeout;
        const char *name;
        const char *secondary;
    } bad[] = {{0, 10, nullptr, "0xBFFC0002"}, {3, 10, nullptr, "0xBFFC0002"}, {1, -2, nullptr, "0xBFFC0003"}, {2, 10, nullptr, "0xBFFC0004"}, {2, 10, "", "0xBFFC0004"}, {2, 10, "a b", "0xBFFC0004"}};
    for (const auto &c : bad) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ZEMRO_LockInstrument(vi, c.type, c.timeout, c.name), IVI_ERROR_INVALID_PARAMETER);
        const std::string text = errorText(vi);
        EXPECT_NE(text.find(c.secondary), std::string::npos) << text;
    }
    EXPECT_EQ(ZEMRO_LockInstrument(vi, 2, -1, "bench"), 0);
    EXPECT_EQ(ZEMRO_UnlockInstrument(vi), 0);
}

}  // namespace
}  // namespace zemro::testing
