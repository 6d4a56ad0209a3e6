// SPDX-License-Identifier: MIT
// Session creation, reset, close and the common frame, through the public API
// against the emulator.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "driver_fixture.h"
#include "session/frame.h"

namespace zemro::testing {
namespace {

// Opens, resets and closes sessions and checks the status and handle the caller gets, the recorded
// error text and the exact commands sent. A failed open leaves no session, so its error is read
// with VI_NULL. Tests share the fixture's emulator sim and handle vi; one that closes vi itself
// sets it to VI_NULL before going on. Recorded traffic builds up until clearTraffic(), which is
// why it is called just before the step under test. The later groups open sessions by logical name
// from a configuration file and check the command that turns the outputs off.
class Lifecycle : public DriverTest {};

TEST_F(Lifecycle, NullHandlePointerIsRefusedAndExplainedWithoutASession)
{
    struct Case {
        // The secondary code follows the handle pointer's position in the argument list: fourth in
        // ZEMRO_init, fifth in ZEMRO_InitWithOptions, where the option string comes before it.
        ViStatus secondary;
        bool init;
    } cases[] = {{VI_ERROR_PARAMETER4, true}, {VI_ERROR_PARAMETER5, false}};
    for (const auto &c : cases) {
        std::string resource = sim.resource();
        ViStatus s = c.init ? ZEMRO_init(resource.data(), VI_TRUE, VI_FALSE, nullptr)
                            : ZEMRO_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, const_cast<ViChar *>(""), nullptr);
        EXPECT_EQ(s, IVI_ERROR_INVALID_PARAMETER);
        ViStatus code = 0;
        std::string text = errorText(VI_NULL, &code);
        EXPECT_EQ(code, IVI_ERROR_INVALID_PARAMETER);
        char secondary[64];
        std::snprintf(secondary, sizeof secondary, "Secondary Error: (Hex 0x%08X)", static_cast<unsigned>(c.secondary));
        // Position 0 means that the primary error opens the text; the secondary code and then the
        // elaboration must follow in that order.
        EXPECT_EQ(text.find("Primary Error: (Hex 0xBFFA000F)"), 0u) << text;
        EXPECT_NE(text.find(secondary), std::string::npos) << text;
        EXPECT_LT(text.find(secondary), text.find("Elaboration: Null address for Instrument Handle")) << text;
    }
    EXPECT_TRUE(traffic().empty());
}

TEST_F(Lifecycle, NullResourceOrOptionStringIsRefused)
{
    // A nonzero start value shows that a refused call writes 0 to the handle instead of leaving it
    // alone.
    ViSession h = 123;
    EXPECT_EQ(ZEMRO_InitWithOptions(nullptr, VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &h), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(h, 0u);
    std::string resource = sim.resource();
    EXPECT_EQ(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, nullptr, &h), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(h, 0u);
    // The refusals were recorded without a session. Clearing them keeps a later read with VI_NULL
    // from finding them.
    ZEMRO_ClearError(VI_NULL);
}

TEST_F(Lifecycle, TrafficOfCreationDependsOnResetAndIdQuery)
{
    struct Case {
        bool id, reset;
        std::vector<std::string> expected;
    } cases[] = {
        {false, false, {"*CLS\n"}},
        {false, true, {"*RST\n", "*CLS\n"}},
        {true, false, {"*CLS\n", "*IDN?\n"}},
        {true, true, {"*RST\n", "*CLS\n", "*IDN?\n"}},
    };
    for (const auto &c : cases) {
        clearTraffic();
        ASSERT_EQ(open("", c.id, c.reset), 0) << errorText(VI_NULL);
        ASSERT_NE(vi, VI_NULL);
        // The whole list is compared, so order counts: *RST comes before *CLS and *IDN? goes last.
        // *CLS is sent even when neither reset nor identification is asked for.
        EXPECT_EQ(sent(), c.expected) << "id=" << c.id << " reset=" << c.reset;
        EXPECT_EQ(ZEMRO_close(vi), 0);
        vi = VI_NULL;
    }
}

TEST_F(Lifecycle, IdentificationMustStartWithTheModelPrefix)
{
    // The comparison is case-sensitive and needs the full model number, so zk9020, ZK9021 and the
    // shortened ZK90 all fail. Nothing has to follow the second comma.
    struct Case {
        const char *reply;
        ViStatus expected;
    } cases[] = {
        {"ZOLVEK,ZK9020,100042,2.01.05\n", 0},
        {"ZOLVEK,ZK9020,\n", 0},
        {"ZOLVEK,ZK9021,100042,2.01.05\n", VI_ERROR_FAIL_ID_QUERY},
        {"zolvek,zk9020,100042,2.01.05\n", VI_ERROR_FAIL_ID_QUERY},
        {"ZOLVEK,ZK90\n", VI_ERROR_FAIL_ID_QUERY},
        {"\n", VI_ERROR_FAIL_ID_QUERY},
    };
    for (const auto &c : cases) {
        sim.overrideReply("*IDN?", c.reply);
        // A stale value, so that the VI_NULL expected after a failed identification must come from
        // the driver.
        vi = 77;
        EXPECT_EQ(open("", true, false), c.expected) << c.reply;
        if (c.expected == 0) {
            EXPECT_NE(vi, VI_NULL);
            ZEMRO_close(vi);
        } else {
            EXPECT_EQ(vi, VI_NULL) << c.reply;
            ViStatus code = 0;
            std::string text = errorText(VI_NULL, &code);
            EXPECT_EQ(code, VI_ERROR_FAIL_ID_QUERY) << text;
        }
        vi = VI_NULL;
    }
}

TEST_F(Lifecycle, SimulationDoesNoInstrumentIoAtAll)
{
    // Identification and reset are both requested, the case that would send the most, and still no
    // byte may reach the emulator.
    ASSERT_EQ(open("Simulate=1", true, true), 0) << errorText(VI_NULL);
    EXPECT_EQ(Ivi_IOSession(vi), static_cast<ViSession>(VI_NULL));
    EXPECT_EQ(ZEMRO_reset(vi), 0);
    ViChar driverRev[256], instrRev[256];
    EXPECT_EQ(ZEMRO_revision_query(vi, driverRev, instrRev), 0);
    EXPECT_STREQ(instrRev, "");  // the simulated identification has no firmware field
    ViInt32 code = -1;
    ViChar message[257];
    EXPECT_EQ(ZEMRO_error_query(vi, &code, message), 0);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "No error.");
    EXPECT_EQ(ZEMRO_close(vi), 0);
    vi = VI_NULL;
    EXPECT_TRUE(traffic().empty()) << traffic();
}

TEST_F(Lifecycle, SimulationNeedsNoReachableInstrument)
{
    ViSession h = 0;
    // The same resource fails with VI_ERROR_RSRC_NFOUND in RefusedConnectionFailsCreation. Here it
    // opens, which shows that simulation never tries to connect, even with identification and
    // reset requested.
    EXPECT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("TCPIP::127.0.0.1::1::SOCKET"), VI_TRUE, VI_TRUE,
                                    const_cast<ViChar *>("Simulate=1"), &h),
              0);
    EXPECT_EQ(ZEMRO_close(h), 0);
}

TEST_F(Lifecycle, CreatedSessionHasTheDriversIoSettings)
{
    ASSERT_EQ(open(), 0);
    ViSession io = Ivi_IOSession(vi);
    ASSERT_NE(io, static_cast<ViSession>(VI_NULL));
    ViUInt32 timeout = 0;
    ViUInt16 rd = 0, wr = 0;
    ViBoolean term = VI_FALSE;
    ViChar termChar = 0;
    ASSERT_EQ(viGetAttribute(io, VI_ATTR_TMO_VALUE, &timeout), 0);
    ASSERT_EQ(viGetAttribute(io, VI_ATTR_RD_BUF_OPER_MODE, &rd), 0);
    ASSERT_EQ(viGetAttribute(io, VI_ATTR_WR_BUF_OPER_MODE, &wr), 0);
    ASSERT_EQ(viGetAttribute(io, VI_ATTR_TERMCHAR_EN, &term), 0);
    ASSERT_EQ(viGetAttribute(io, VI_ATTR_TERMCHAR, &termChar), 0);
    EXPECT_EQ(timeout, 10000u);
    // With flush on access, VISA empties the formatted buffers after each formatted call, so a
    // command goes out at once and no old input is left for the next read.
    EXPECT_EQ(rd, VI_FLUSH_ON_ACCESS);
    EXPECT_EQ(wr, VI_FLUSH_ON_ACCESS);
    // Lets a read end at the line feed that closes a reply.
    EXPECT_EQ(term, VI_TRUE);
    EXPECT_EQ(termChar, '\n');
}

TEST_F(Lifecycle, CallsAfterCloseFailWithTheEnginesSessionStatus)
{
    ASSERT_EQ(open(), 0);
    ViSession closed = vi;
    EXPECT_EQ(ZEMRO_close(vi), 0);
    vi = VI_NULL;
    // The expected status is taken from the engine itself, so the driver has to pass it on
    // unchanged. A second close of the same handle must fail in the same way.
    ViStatus lockStatus = Ivi_LockSession(closed, VI_NULL);
    EXPECT_LT(lockStatus, 0);
    ViChar a[256], b[256];
    EXPECT_EQ(ZEMRO_reset(closed), lockStatus);
    EXPECT_EQ(ZEMRO_revision_query(closed, a, b), lockStatus);
    EXPECT_EQ(ZEMRO_close(closed), lockStatus);
}

TEST_F(Lifecycle, AClosedHandleStaysClosedThroughThousandsOfSessions)
{
    ViSession closed = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("unused"), VI_FALSE, VI_FALSE,
                                    const_cast<ViChar *>("Simulate=1"), &closed),
              0);
    ASSERT_EQ(ZEMRO_close(closed), 0);
    // Handles are compared with the first closed one and with the one just before, so reusing
    // either at once would be noticed.
    ViSession previous = closed;
    for (int i = 0; i < 2000; ++i) {
        ViSession h = VI_NULL;
        ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("unused"), VI_FALSE, VI_FALSE,
                                        const_cast<ViChar *>("Simulate=1"), &h),
                  0);
        ASSERT_NE(h, closed);
        ASSERT_NE(h, previous);
        // Tried while h is open: if a new session had taken over the old handle's number, this
        // reset would succeed on the wrong session.
        ASSERT_EQ(ZEMRO_reset(closed), IVI_ENGINE_ERROR_INVALID_SESSION) << "after " << i << " sessions";
        ASSERT_EQ(ZEMRO_close(h), 0);
        previous = h;
    }
}

TEST_F(Lifecycle, ResetSendsRstThenClsAndForgetsCachedValues)
{
    ASSERT_EQ(open(), 0);
    ViChar a[256], b[256];
    // Fills the cache first. Without this call, the *IDN? counted after the reset would prove
    // nothing about forgotten values.
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    clearTraffic();
    ASSERT_EQ(ZEMRO_reset(vi), 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{"*RST\n", "*CLS\n"}));
    ASSERT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    EXPECT_EQ(count("*IDN?\n"), 1);
}

TEST_F(Lifecycle, StatusCheckAsksForTheEventStatusOnlyWhenAskedTo)
{
    struct Case {
        const char *options;
        // With checks off, the reset leaves the flag set and sends no query. With checks on, it
        // asks *ESR? and clears the flag.
        bool flagAfterReset;
        std::vector<std::string> traffic;
    } cases[] = {{"QueryInstrStatus=0", true, {"*RST\n", "*CLS\n"}},
                 {"QueryInstrStatus=1", false, {"*RST\n", "*CLS\n", "*ESR?\n"}}};
    for (const auto &c : cases) {
        ASSERT_EQ(open(c.options), 0);
        clearTraffic();
        ASSERT_EQ(ZEMRO_reset(vi), 0);
        EXPECT_EQ(Ivi_NeedToCheckStatus(vi) != VI_FALSE, c.flagAfterReset) << c.options;
        EXPECT_EQ(sent(), c.traffic) << c.options;
        ZEMRO_close(vi);
        vi = VI_NULL;
    }
}

TEST_F(Lifecycle, UnguardedInstrumentStepWhileSimulatingFailsAndIsRecorded)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    ViStatus s;
    {
        Frame f(vi);
        // A simulated session has no I/O session, so viPrintf gets no valid handle and fails with
        // VI_ERROR_INV_OBJECT. The frame must record that status although no secondary code or
        // elaboration comes with it.
        f.unguarded().instrument([](ViSession io) { return viPrintf(io, "*CLS\n"); });
        s = f.result();
    }
    EXPECT_EQ(s, VI_ERROR_INV_OBJECT);
    ViStatus code = 0;
    std::string text = errorText(vi, &code);
    EXPECT_EQ(code, VI_ERROR_INV_OBJECT);
    EXPECT_EQ(text.find("Secondary"), std::string::npos) << text;
    EXPECT_EQ(text.find("Elaboration"), std::string::npos) << text;
}

TEST_F(Lifecycle, FrameTurnsWarningsIntoSuccessAndStopsAtTheFirstError)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    int ran = 0;
    Frame f(vi);
    // VI_SUCCESS_MAX_CNT is a positive status, neither zero nor an error; the frame reports it as
    // 0 and carries on.
    f.inner([&] { ++ran; return static_cast<ViStatus>(VI_SUCCESS_MAX_CNT); });
    EXPECT_EQ(f.result(), 0);
    f.inner([&] { ++ran; return IVI_ERROR_INVALID_VALUE; });
    f.inner([&] { ++ran; return 0; });
    // The first two steps ran and the third was skipped, so its 0 could not replace the error
    // before it.
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(f.result(), IVI_ERROR_INVALID_VALUE);
}

TEST_F(Lifecycle, ALongIdentificationReplyIsCutAndItsWarningNeverReachesTheCaller)
{
    // The reply has 21 characters before the sevens, 600 sevens and a line feed, 622 in all, well
    // over the 511 that are kept.
    std::string reply = "ZOLVEK,ZK9020,100042," + std::string(600, '7') + "\n";
    sim.overrideReply("*IDN?", reply, 1);
    ASSERT_EQ(open(), 0) << errorText(VI_NULL);
    ViChar a[256], b[256];
    EXPECT_EQ(ZEMRO_revision_query(vi, a, b), 0);
    // Larger than the 511 characters expected, so the cut measured is the driver's own and not
    // caused by this buffer.
    ViChar idn[600];
    ASSERT_EQ(ZEMRO_GetAttributeViString(vi, "", ZEMRO_ATTR_ID_QUERY_RESPONSE, sizeof idn, idn), 0);
    EXPECT_EQ(std::strlen(idn), 511u);
}

TEST_F(Lifecycle, RefusedConnectionFailsCreation)
{
    ViSession h = 5;
    EXPECT_EQ(ZEMRO_init(const_cast<ViChar *>("TCPIP::127.0.0.1::1::SOCKET"), VI_TRUE, VI_FALSE, &h),
              VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(h, 0u);
    ViStatus code = 0;
    std::string text = errorText(VI_NULL, &code);
    EXPECT_EQ(code, VI_ERROR_RSRC_NFOUND) << text;
}

TEST_F(Lifecycle, ConnectionClosedDuringIdentificationFailsCreation)
{
    // The connection itself succeeds and drops only when *IDN? arrives, hence VI_ERROR_CONN_LOST
    // and not the status of a refused connection. The identification query must be on for this to
    // happen.
    sim.closeOnQuery("*IDN?");
    ViSession h = 5;
    std::string resource = sim.resource();
    EXPECT_EQ(ZEMRO_init(resource.data(), VI_TRUE, VI_FALSE, &h), VI_ERROR_CONN_LOST);
    EXPECT_EQ(h, 0u);
    ZEMRO_ClearError(VI_NULL);
}

TEST_F(Lifecycle, SilentInstrumentTimesOutWithinTheSessionTimeOut)
{
    // *CLS needs no answer, so the identification query is what meets the time-out; without it a
    // silent instrument would go unnoticed here.
    sim.setSilent(true);
    ViSession h = 5;
    std::string resource = sim.resource();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ZEMRO_init(resource.data(), VI_TRUE, VI_FALSE, &h), VI_ERROR_TMO);
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(h, 0u);
    EXPECT_LT(elapsed, std::chrono::seconds(30));  // bounded: the 10 s I/O time-out, not a hang
    ZEMRO_ClearError(VI_NULL);
}

}  // namespace
}  // namespace zemro::testing

namespace zemro::testing {
namespace {

// A logical name from the configuration file opens its resource with its
// options (the caller's win name by name) and applies its defaults.
class LogicalNames : public DriverTest {
protected:
    // The environment variable belongs to the whole process, so it is removed along with the file;
    // otherwise later tests would still look up names there.
    void TearDown() override
    {
        DriverTest::TearDown();
        unsetenv("ZEMRO_CONFIG");
        std::remove(path.c_str());
    }
    // ASSERT_NE returns from the function it stands in, so this helper has to be void. The file is
    // closed before the variable points to it, so the driver reads complete text.
    void writeConfig(const std::string &text)
    {
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        setenv("ZEMRO_CONFIG", path.c_str(), 1);
    }
    // The process id keeps test processes running side by side from overwriting each other's file.
    std::string path = ::testing::TempDir() + "zemro_logical_names_" + std::to_string(getpid()) + ".conf";
};

TEST_F(LogicalNames, ResolveOpenAndApplyDefaults)
{
    writeConfig("[BenchSA]\nresource = " + sim.resource() +
                "\noptions = QueryInstrStatus=1, RangeCheck=0\n"
                "default ZEMRO_ATTR_REFERENCE_LEVEL = -10\n");
    // The name differs from the section in case and must still match. Options merge one by one:
    // RangeCheck=1 replaces the file's 0, while QueryInstrStatus=1 stays as the file has it.
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("benchsa"), VI_TRUE, VI_FALSE,
                                    const_cast<ViChar *>("RangeCheck=1"), &vi),
              0)
        << errorText(VI_NULL);
    // The default is already sent while opening, with six decimals: -10 becomes -10.000000.
    EXPECT_EQ(count(":DISP:WIND:TRAC:Y:SCAL:RLEV -10.000000\n"), 1);
    ViBoolean query = VI_FALSE, range = VI_FALSE;
    ASSERT_EQ(ZEMRO_GetAttributeViBoolean(vi, "", ZEMRO_ATTR_QUERY_INSTRUMENT_STATUS, &query), 0);
    ASSERT_EQ(ZEMRO_GetAttributeViBoolean(vi, "", ZEMRO_ATTR_RANGE_CHECK, &range), 0);
    EXPECT_EQ(query, VI_TRUE);  // from the file
    EXPECT_EQ(range, VI_TRUE);  // the caller's option wins
    // The defaults come back with ZEMRO_ResetWithDefaults.
    clearTraffic();
    ASSERT_EQ(ZEMRO_ResetWithDefaults(vi), 0);
    // The reset checks the status; the defaults after it are not checked.
    EXPECT_EQ(sent(), (std::vector<std::string>{"*RST\n", "*CLS\n", "*ESR?\n", ":DISP:WIND:TRAC:Y:SCAL:RLEV -10.000000\n"}));
}

TEST_F(LogicalNames, AMalformedFileIsReportedWithItsLine)
{
    writeConfig("[BenchSA]\nresource = " + sim.resource() + "\nthis line is wrong\n");
    ViSession h = 7;
    EXPECT_LT(ZEMRO_InitWithOptions(const_cast<ViChar *>("BenchSA"), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &h), 0);
    EXPECT_EQ(h, 0u);
    std::string text = errorText(VI_NULL);
    EXPECT_NE(text.find("line 3"), std::string::npos) << text;
}

TEST_F(LogicalNames, BadOptionStringsFailCreationNamingTheOption)
{
    // A value that cannot be read, a name that does not exist, and a known name without a value.
    const char *options[] = {"Simulate=maybe", "Simulat=1", "RangeCheck"};
    for (const char *o : options) {
        ViSession h = 7;
        std::string resource = sim.resource();
        EXPECT_LT(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(o), &h), 0) << o;
        EXPECT_EQ(h, 0u);
        std::string text = errorText(VI_NULL);
        // Seven characters are enough to name the option: "Simulat" for the first two strings and
        // "RangeCh" for the third, leaving out the value.
        EXPECT_NE(text.find(std::string(o).substr(0, 7)), std::string::npos) << o << ": " << text;
    }
}

}  // namespace
}  // namespace zemro::testing

namespace zemro::testing {
namespace {

class Disable : public DriverTest {};

TEST_F(Disable, SendsItsCommandWithoutALineFeedAndNothingWhileSimulating)
{
    ASSERT_EQ(open(), 0);
    clearTraffic();
    EXPECT_EQ(ZEMRO_Disable(vi), 0);
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));
    // Nothing is read back, so the call can return before the emulator has taken in the bytes. The
    // loop waits up to 100 times 10 ms, about a second, and the check after it reports what was
    // there if they never came.
    for (int i = 0; i < 100 && sim.pending() != ":OPER:CH:ALL:OFF;"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim.pending(), ":OPER:CH:ALL:OFF;");
    ZEMRO_close(vi);
    vi = VI_NULL;
    clearTraffic();
    ASSERT_EQ(open("Simulate=1"), 0);
    EXPECT_EQ(ZEMRO_Disable(vi), 0);
    EXPECT_TRUE(traffic().empty());
}

}  // namespace
}  // namespace zemro::testing
