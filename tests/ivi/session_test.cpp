// SPDX-License-Identifier: MIT
// Sessions: option strings, logical names, handle misuse, locks, error
// information, status texts, value-table lookups and threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "test_driver.h"

using namespace ivitest;

namespace {

// Exercises the engine from the caller's side, from opening a session by options or logical name
// to closing it while other threads still use it. The handle tests steer the counter from which
// new handles come and rely on a handle's low bits naming its slot, so this size must equal the
// engine's and be a power of two for the masks to work. Driver slots serve as tags that show
// whether a session was disturbed. The logical-name tests share a fixture that points ZEMRO_CONFIG
// at a private file. Tests close what they open, because the session table is shared by the whole
// run.
constexpr std::uint32_t kSlotsForTest = 4096;  // the engine's session table

// The rows fill these fields by position, so a new flag must go in at the same place in each row.
// A failing row is judged by status and elaborationPart alone; its flags are not looked at.
struct OptionCase {
    const char *options;
    ViStatus status;
    ViBoolean rangeCheck, queryStatus, cache, simulate, record, interchange;
    const char *driverSetup;
    const char *elaborationPart;  // for failures
};

TEST(Options, ParsedIntoInherentAttributes)
{
    // Options left out keep their defaults: range checking and caching on, the other four off.
    // Names and values ignore case and surrounding blanks, and a trailing comma is accepted.
    // DriverSetup takes the rest of the string, so the comma in "Model:ZK9020, Trace=on" does not
    // start another option. It may also be empty, while "RangeCheck=" is an error.
    const OptionCase cases[] = {
        {nullptr, VI_SUCCESS, 1, 0, 1, 0, 0, 0, "", nullptr},
        {"", VI_SUCCESS, 1, 0, 1, 0, 0, 0, "", nullptr},
        {"Simulate=1", VI_SUCCESS, 1, 0, 1, 1, 0, 0, "", nullptr},
        {" rangecheck = false , CACHE=VI_FALSE,simulate=True", VI_SUCCESS, 0, 0, 0, 1, 0, 0, "", nullptr},
        {"QueryInstrStatus=vi_true,RecordCoercions=1,InterchangeCheck=TRUE", VI_SUCCESS, 1, 1, 1, 0, 1, 1, "", nullptr},
        {"Simulate=1,DriverSetup=Model:ZK9020, Trace=on", VI_SUCCESS, 1, 0, 1, 1, 0, 0, "Model:ZK9020, Trace=on", nullptr},
        {"DriverSetup=", VI_SUCCESS, 1, 0, 1, 0, 0, 0, "", nullptr},
        {"Cache=1,", VI_SUCCESS, 1, 0, 1, 0, 0, 0, "", nullptr},
        {"Bogus=1", IVI_ERROR_BAD_OPTION_NAME, 0, 0, 0, 0, 0, 0, nullptr, "Bogus"},
        {"Cache=maybe", IVI_ERROR_BAD_OPTION_VALUE, 0, 0, 0, 0, 0, 0, nullptr, "Cache"},
        {"Simulate=2", IVI_ERROR_BAD_OPTION_VALUE, 0, 0, 0, 0, 0, 0, nullptr, "Simulate"},
        {"Simulate", IVI_ERROR_MISSING_OPTION_VALUE, 0, 0, 0, 0, 0, 0, nullptr, "Simulate"},
        {"RangeCheck=", IVI_ERROR_MISSING_OPTION_VALUE, 0, 0, 0, 0, 0, 0, nullptr, "RangeCheck"},
        {"=1", IVI_ERROR_MISSING_OPTION_NAME, 0, 0, 0, 0, 0, 0, nullptr, "no option name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options ? c.options : "(null)");
        // An error already on record is not replaced by a later one, so a leftover from earlier
        // work on this thread would hide this row's.
        Ivi_ClearErrorInfo(VI_NULL);
        // Starts non-zero so that the null check after a failed open proves that the call wrote
        // the handle.
        ViSession vi = 123;
        ViStatus st = Ivi_SpecificDriverNew("TEST", c.options, &vi);
        ASSERT_EQ(st, c.status);
        if (st < 0) {
            EXPECT_EQ(vi, VI_NULL);
            ViStatus p = 0, s = 0;
            char e[256];
            // A failed open leaves no session to ask, so its error is found in the calling
            // thread's own record.
            ASSERT_EQ(Ivi_GetErrorInfo(VI_NULL, &p, &s, e), VI_SUCCESS);
            EXPECT_EQ(p, c.status);
            EXPECT_NE(std::string(e).find(c.elaborationPart), std::string::npos) << e;
            continue;
        }
        struct {
            ViAttr id;
            ViBoolean want;
        } flags[] = {
            {IVI_ATTR_RANGE_CHECK, c.rangeCheck}, {IVI_ATTR_QUERY_INSTRUMENT_STATUS, c.queryStatus}, {IVI_ATTR_CACHE, c.cache}, {IVI_ATTR_SIMULATE, c.simulate}, {IVI_ATTR_RECORD_COERCIONS, c.record}, {IVI_ATTR_INTERCHANGE_CHECK, c.interchange}};
        for (const auto &f : flags) {
            // 9 is neither true nor false, so a get that succeeds without writing the value is
            // caught.
            ViBoolean b = 9;
            ASSERT_EQ(Ivi_GetAttributeViBoolean(vi, "", f.id, IVI_VAL_DIRECT_USER_CALL, &b), VI_SUCCESS);
            EXPECT_EQ(b, f.want) << f.id;
        }
        // The direct queries must agree with the attributes just read, as both report the same
        // settings.
        EXPECT_EQ(Ivi_Simulating(vi), c.simulate);
        EXPECT_EQ(Ivi_RangeChecking(vi), c.rangeCheck);
        EXPECT_EQ(Ivi_QueryInstrStatus(vi), c.queryStatus);
        char setup[256];
        // The setup text is read by two routes, the helper and the attribute, and both must give
        // it back unchanged, with its inner comma and blank.
        ASSERT_EQ(iviGetDriverSetup(vi, sizeof setup, setup), VI_SUCCESS);
        EXPECT_STREQ(setup, c.driverSetup);
        ASSERT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, sizeof setup, setup), VI_SUCCESS);
        EXPECT_STREQ(setup, c.driverSetup);
        char prefix[16];
        ASSERT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 0, sizeof prefix, prefix), VI_SUCCESS);
        EXPECT_STREQ(prefix, "TEST");
        EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    }
}

// ---- logical names ------------------------------------------------------------

class LogicalNames : public ::testing::Test {
protected:
    // Points ZEMRO_CONFIG at a file in a new directory of its own. The file does not exist until a
    // test calls write(), which is what the missing-file test relies on.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zemro-ivi-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/zemro.conf";
        const char *old = std::getenv("ZEMRO_CONFIG");
        // The text is copied at once because the setenv below may invalidate the pointer from
        // getenv. hadOld keeps a variable that was set but empty apart from one that was not set.
        if (old) saved = old, hadOld = true;
        setenv("ZEMRO_CONFIG", path.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld) setenv("ZEMRO_CONFIG", saved.c_str(), 1);
        else unsetenv("ZEMRO_CONFIG");
        // The file has to go before the directory, since rmdir removes only an empty one. When no
        // file was written, remove fails and that does no harm.
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before resolve() reads it. Each call replaces the former content.
    void write(const std::string &text) { std::ofstream(path) << text; }
    // Leaves its results in rsrc, opts and isLogical, which the next call overwrites; opts is then
    // what the tests hand to openTestSession. The casts are there because the engine's signature
    // takes non-const text.
    ViStatus resolve(const char *name, const char *options)
    {
        return Ivi_GetInfoFromResourceName(const_cast<ViRsrc>(name), const_cast<ViString>(options), rsrc, opts, &isLogical);
    }
    std::string dir, path, saved;
    bool hadOld = false;
    char rsrc[256] = {}, opts[256] = {};
    ViBoolean isLogical = 9;
};

// Mixes comment marks, blank lines, blanks around the equals sign, key case and quoted and bare
// defaults. DriverSetup stands last among the options because it swallows whatever follows it.
const char *kConfig =
    "# bench analyzers\n"
    "\n"
    "[BenchSA]\n"
    "resource = TCPIP0::127.0.0.1::5025::SOCKET\n"
    "options  = Simulate=1, Cache=0, DriverSetup=Model:ZK9020\n"
    "default TEST_ATTR_REAL = 12.25\n"
    "default TEST_ATTR_TEXT = \"hello there\"\n"
    "default TEST_ATTR_FLAG = true\n"
    "; second one\n"
    "[plain]\n"
    "Resource = TCPIP0::127.0.0.1::inst0::INSTR\n";

TEST_F(LogicalNames, ResolveMergeAndApplyDefaults)
{
    write(kConfig);
    // The caller's options win over the file's: cache=1 replaces Cache=0 and RangeCheck=0 is
    // added, while Simulate and DriverSetup come from the file. The merged text uses the engine's
    // own spelling and order, with DriverSetup at the end so that it cannot take in another
    // option.
    ASSERT_EQ(resolve("benchsa", "cache=1,RangeCheck=0"), VI_SUCCESS);
    EXPECT_EQ(isLogical, VI_TRUE);
    EXPECT_STREQ(rsrc, "TCPIP0::127.0.0.1::5025::SOCKET");
    EXPECT_STREQ(opts, "RangeCheck=0,Cache=1,Simulate=1,DriverSetup=Model:ZK9020");

    ViSession vi = 0;
    resetInstrument();
    ASSERT_EQ(openTestSession(opts, &vi), VI_SUCCESS);
    char name[64];
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_LOGICAL_NAME, 0, sizeof name, name), VI_SUCCESS);
    // The name comes back as the section spells it, not as the caller typed it.
    EXPECT_STREQ(name, "BenchSA");
    // The defaults are asked for explicitly here, and the three gets below then see one value of
    // each kind: a real, a flag and a quoted text without its quotes.
    ASSERT_EQ(Ivi_ApplyDefaultSetup(vi), VI_SUCCESS);
    ViReal64 r = 0;
    ViBoolean b = 0;
    char text[64];
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &r), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViBoolean(vi, "", kFlag, 0, &b), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", kText, 0, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(r, 12.25);
    EXPECT_EQ(b, VI_TRUE);
    EXPECT_STREQ(text, "hello there");
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);

    // A session from a plain descriptor has no defaults to apply.
    ASSERT_EQ(resolve("TCPIP0::10.0.0.1::INSTR", "Simulate=1"), VI_SUCCESS);
    // A name that matches no section passes through unchanged with its options.
    EXPECT_EQ(isLogical, VI_FALSE);
    EXPECT_STREQ(rsrc, "TCPIP0::10.0.0.1::INSTR");
    EXPECT_STREQ(opts, "Simulate=1");
    ASSERT_EQ(openTestSession(opts, &vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_ApplyDefaultSetup(vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &r), VI_SUCCESS);
    // r still held 12.25 from the first session, so 1.5 shows both that the get wrote it and that
    // the BenchSA defaults did not carry over to this session.
    EXPECT_EQ(r, 1.5);
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
}

TEST_F(LogicalNames, MissingFileMeansNoLogicalNames)
{
    // No file has been written at this point. That is not an error: the name is returned as the
    // resource, and null options come back as empty text.
    ASSERT_EQ(resolve("BenchSA", nullptr), VI_SUCCESS);
    EXPECT_EQ(isLogical, VI_FALSE);
    EXPECT_STREQ(rsrc, "BenchSA");
    EXPECT_STREQ(opts, "");
}

TEST_F(LogicalNames, MalformedFilesNameTheLine)
{
    struct Case {
        const char *text;
        const char *line;
        // Rows that give no status expect the general format error; only the last row overrides
        // it.
        ViStatus status = IVI_ERROR_INVALID_FILE_FORMAT;
    } cases[] = {
        {"[A]\nresource = X\nthis line is wrong\n", "line 3"},
        {"resource = X\n", "line 1"},
        {"[A\nresource = X\n", "line 1"},
        {"[A]\nresource = X\ncolour = blue\n", "line 3"},
        {"# c\n[A]\noptions = Simulate=1\n", "line 2"},
        {"[A]\nresource = X\n[a]\nresource = Y\n", "line 3"},
        {"[A]\nresource = X\noptions = Simulate=perhaps\n", "line 3", IVI_ERROR_BAD_OPTION_VALUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        Ivi_ClearErrorInfo(VI_NULL);
        EXPECT_EQ(resolve("A", ""), c.status);
        ViStatus p = 0, s = 0;
        char e[256];
        Ivi_GetErrorInfo(VI_NULL, &p, &s, e);
        // Only the line number is looked for, so the rest of the wording may change without
        // breaking the test.
        EXPECT_NE(std::string(e).find(c.line), std::string::npos) << e;
    }
}

TEST_F(LogicalNames, UnknownDefaultAttributeFailsTheDefaultSetup)
{
    write("[A]\nresource = X\ndefault TEST_ATTR_NOPE = 1\n");
    // Resolving succeeds although no such attribute exists: names of defaults are not checked
    // while the file is read, so the mistake shows up only when the defaults are applied.
    ASSERT_EQ(resolve("A", "Simulate=1"), VI_SUCCESS);
    ViSession vi = 0;
    ASSERT_EQ(openTestSession(opts, &vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_ApplyDefaultSetup(vi), IVI_ERROR_INVALID_ATTRIBUTE);
    ViStatus p = 0, s = 0;
    char e[256];
    Ivi_GetErrorInfo(vi, &p, &s, e);
    EXPECT_NE(std::string(e).find("TEST_ATTR_NOPE"), std::string::npos) << e;
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
}

// The set of a default is the driver's own, which the engine leaves
// unrecorded; the default setup says which default was refused.
TEST_F(LogicalNames, ARefusedDefaultNamesTheAttributeAndTheValue)
{
    write("[A]\nresource = X\ndefault TEST_ATTR_ATTEN = 60\n");
    ASSERT_EQ(resolve("A", "Simulate=1"), VI_SUCCESS);
    ViSession vi = 0;
    ASSERT_EQ(openTestSession(opts, &vi), VI_SUCCESS);
    // Here the attribute is known and the value is what fails, so the status differs from that of
    // an unknown name.
    EXPECT_EQ(Ivi_ApplyDefaultSetup(vi), IVI_ERROR_INVALID_VALUE);
    ViStatus p = 0, s = 0;
    char e[256];
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, e), VI_SUCCESS);
    EXPECT_EQ(p, IVI_ERROR_INVALID_VALUE);
    // The whole text is compared, so both the attribute's name and the value as written in the
    // file must appear in it.
    EXPECT_STREQ(e, "Default setup: attribute 'TEST_ATTR_ATTEN' refused the value '60'");
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
}

// ---- handles -----------------------------------------------------------------

TEST(Handles, StaleAndMadeUpHandlesAreRefusedEverywhere)
{
    // One session is closed to get a stale handle, and a second is opened so that the table holds
    // a live session while the bad handles are tried.
    ViSession vi = 0;
    ASSERT_EQ(openTestSession("Simulate=1", &vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    ViSession next = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &next), VI_SUCCESS);
    EXPECT_NE(next, vi) << "a slot's reuse gets a new handle";
    // Covers a closed handle, zero, small and large made-up numbers, and the neighbour of a live
    // handle, which has not been issued yet.
    for (ViSession bad : {vi, ViSession{0}, ViSession{1}, ViSession{0xFFFFFFFF}, ViSession{12345678}, next + 1}) {
        SCOPED_TRACE(bad);
        const ViStatus kBad = IVI_ENGINE_ERROR_INVALID_SESSION;
        ViReal64 r;
        ViBoolean has = VI_FALSE;
        char buf[16];
        EXPECT_EQ(Ivi_GetAttributeViReal64(bad, "", kReal, 0, &r), kBad);
        EXPECT_EQ(Ivi_SetAttributeViReal64(bad, "", kReal, 0, 1), kBad);
        EXPECT_EQ(Ivi_CheckAttributeViReal64(bad, "", kReal, 0, 1), kBad);
        EXPECT_EQ(Ivi_GetAttributeViString(bad, "", kText, 0, sizeof buf, buf), kBad);
        EXPECT_EQ(Ivi_LockSession(bad, &has), kBad);
        EXPECT_EQ(Ivi_UnlockSession(bad, nullptr), kBad);
        EXPECT_EQ(Ivi_Dispose(bad), kBad);
        EXPECT_EQ(Ivi_InvalidateAllAttributes(bad), kBad);
        EXPECT_EQ(Ivi_BuildRepCapTable(bad, "X", "A"), kBad);
        EXPECT_EQ(Ivi_SetNeedToCheckStatus(bad, VI_TRUE), kBad);
        EXPECT_EQ(Ivi_GetNextCoercionString(bad, sizeof buf, buf), kBad);
        EXPECT_EQ(Ivi_WriteInstrData(bad, "*CLS\n"), kBad);
        EXPECT_EQ(iviSetDriverSlot(bad, 0, 1), kBad);
        EXPECT_EQ(Ivi_AddAttributeViInt32(bad, 1, "X", 0, 0, nullptr, nullptr, nullptr), kBad);
        // These calls return no status, so a bad handle has to give a null or false answer
        // instead.
        EXPECT_EQ(Ivi_IOSession(bad), VI_NULL);
        EXPECT_EQ(Ivi_Simulating(bad), VI_FALSE);
        EXPECT_EQ(Ivi_NeedToCheckStatus(bad), VI_FALSE);
    }
    EXPECT_EQ(Ivi_Dispose(next), VI_SUCCESS);
}

TEST(Handles, NeverHandedOutAgainAndNeverSmall)
{
    ViSession stale = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &stale), VI_SUCCESS);
    ASSERT_EQ(Ivi_Dispose(stale), VI_SUCCESS);
    // One long-lived session, so that new ones also meet a taken slot.
    ViSession kept = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &kept), VI_SUCCESS);
    ASSERT_EQ(iviSetDriverSlot(kept, 0, 42), VI_SUCCESS);
    std::set<ViSession> seen{stale, kept};
    // Handles are issued in sequence, so 5000 rounds go past the 4096 slots more than once. The
    // slots of stale and kept are therefore both met again: the first is reused, the second has to
    // be skipped.
    for (int i = 0; i < 5000; ++i) {
        ViSession vi = 0;
        ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &vi), VI_SUCCESS);
        ASSERT_TRUE(seen.insert(vi).second) << "handle " << vi << " issued twice";
        // The top bit is set in each handle, which keeps a small integer passed by mistake from
        // matching a live session.
        ASSERT_GE(vi, ViSession{0x80000000}) << "handles stay clear of small numbers";
        ASSERT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
        // stale is tried again in each round, so it is also tested after its slot has served newer
        // sessions.
        ASSERT_EQ(Ivi_SetNeedToCheckStatus(stale, VI_TRUE), IVI_ENGINE_ERROR_INVALID_SESSION);
        ASSERT_EQ(Ivi_SetNeedToCheckStatus(vi, VI_TRUE), IVI_ENGINE_ERROR_INVALID_SESSION);
    }
    ViInt32 v = 0;
    ASSERT_EQ(iviGetDriverSlot(kept, 0, &v), VI_SUCCESS);
    // The tag set before the loop is intact, so none of the 5000 opens took over or reset the kept
    // session.
    EXPECT_EQ(v, 42);
    EXPECT_EQ(Ivi_Dispose(kept), VI_SUCCESS);
}

TEST(Handles, CounterWrapsAndSkipsValuesWhoseSlotIsTaken)
{
    std::vector<ViSession> h(3);
    // A handle is the 31-bit counter with the top bit set. Starting at 0x7FFFFFFE gives 0xFFFFFFFE
    // and 0xFFFFFFFF, then the counter wraps to zero and gives 0x80000000. Their low 12 bits name
    // slots 4094, 4095 and 0.
    iviSetHandleCounter(0x7FFFFFFE);
    for (auto &vi : h) ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &vi), VI_SUCCESS);
    EXPECT_EQ(h, (std::vector<ViSession>{0xFFFFFFFE, 0xFFFFFFFF, 0x80000000}));
    // Tags each session with its index so that a later mix-up between them would show.
    for (std::size_t i = 0; i < h.size(); ++i) ASSERT_EQ(iviSetDriverSlot(h[i], 0, static_cast<ViInt32>(i)), VI_SUCCESS);
    // The counter comes round to live handles: their values are skipped and
    // their sessions left alone.
    iviSetHandleCounter(0x7FFFFFFF);
    ViSession next = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &next), VI_SUCCESS);
    // Slots 4095 and 0 are still taken by h[1] and h[2], so the search passes both values and
    // settles on slot 1.
    EXPECT_EQ(next, ViSession{0x80000001});
    for (std::size_t i = 0; i < h.size(); ++i) {
        ViInt32 v = -1;
        ASSERT_EQ(iviGetDriverSlot(h[i], 0, &v), VI_SUCCESS);
        EXPECT_EQ(v, static_cast<ViInt32>(i));
    }
    // A closed handle whose slot is taken by a newer session stays refused.
    ASSERT_EQ(Ivi_Dispose(h[0]), VI_SUCCESS);
    // Adding the table size keeps the low 12 bits: 0x7FFFFFFE + 0x1000 is 0x80000FFE, which again
    // names slot 4094, the one h[0] has just left.
    iviSetHandleCounter(0x7FFFFFFE + kSlotsForTest);
    ViSession sameSlot = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &sameSlot), VI_SUCCESS);
    EXPECT_EQ(sameSlot & (kSlotsForTest - 1), h[0] & (kSlotsForTest - 1));
    // The slot is live again but under another handle, so the whole value has to match and not
    // just the slot bits.
    EXPECT_EQ(Ivi_SetNeedToCheckStatus(h[0], VI_TRUE), IVI_ENGINE_ERROR_INVALID_SESSION);
    for (ViSession vi : {h[1], h[2], next, sameSlot}) EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
}

TEST(Handles, TheLastFreeSlotIsFoundInAFullTable)
{
    std::vector<ViSession> open;
    ViStatus st = VI_SUCCESS;
    // One more attempt than there are slots, so the table is certain to be full at the latest on
    // the last one.
    for (std::uint32_t i = 0; i < kSlotsForTest + 1 && st == VI_SUCCESS; ++i) {
        ViSession vi = 0;
        st = Ivi_SpecificDriverNew("TEST", "", &vi);
        if (st == VI_SUCCESS) open.push_back(vi);
    }
    EXPECT_EQ(st, IVI_ENGINE_ERROR_TOO_MANY_SESSIONS);
    ASSERT_GT(open.size(), std::size_t{kSlotsForTest - 16});  // a few may belong to earlier tests of this run
    // One free slot, and the counter just past it: every other slot is tried first.
    ViSession freed = open[open.size() / 2];
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(open.size() / 2));
    ASSERT_EQ(Ivi_Dispose(freed), VI_SUCCESS);
    // The mask takes off the top bit that handles carry but the counter does not. If slot 100 was
    // freed, the search starts at 101 and has to pass the 4095 taken slots before it comes round
    // to 100.
    iviSetHandleCounter((freed & 0x7FFFFFFF) + 1);
    ViSession again = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &again), VI_SUCCESS);
    EXPECT_EQ(again & (kSlotsForTest - 1), freed & (kSlotsForTest - 1));
    // The counter has gone a full table further by then, so the same slot comes with a different
    // value.
    EXPECT_NE(again, freed);
    open.push_back(again);
    for (ViSession vi : open) ASSERT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    // The refused open left an error in this thread's record, which later tests would otherwise
    // find.
    Ivi_ClearErrorInfo(VI_NULL);
}

TEST(Handles, DriverSlotsAndStatusFlagBelongToTheSession)
{
    ViSession a = 0, b = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &a), VI_SUCCESS);
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &b), VI_SUCCESS);
    ViInt32 v = -1;
    ASSERT_EQ(iviSetDriverSlot(a, 1, 7), VI_SUCCESS);
    // Session b never set its slot, so it must read 0 and not the 7 stored in a; v starts at -1 to
    // show that the get wrote it.
    ASSERT_EQ(iviGetDriverSlot(b, 1, &v), VI_SUCCESS);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(iviGetDriverSlot(a, 1, &v), VI_SUCCESS);
    EXPECT_EQ(v, 7);
    // Valid indexes run from 0 to IVI_DRIVER_SLOTS - 1, so this is the first one out of range.
    EXPECT_EQ(iviSetDriverSlot(a, IVI_DRIVER_SLOTS, 1), IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE);
    EXPECT_FALSE(Ivi_NeedToCheckStatus(a));
    ASSERT_EQ(Ivi_SetNeedToCheckStatus(a, VI_TRUE), VI_SUCCESS);
    EXPECT_TRUE(Ivi_NeedToCheckStatus(a));
    EXPECT_FALSE(Ivi_NeedToCheckStatus(b));
    EXPECT_EQ(Ivi_Dispose(a), VI_SUCCESS);
    EXPECT_EQ(Ivi_Dispose(b), VI_SUCCESS);
}

// ---- locks -------------------------------------------------------------------

TEST(Locks, NestOnTheHoldingThreadAndHonourTheCallerFlag)
{
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), IVI_ENGINE_ERROR_LOCK_NOT_HELD);

    // The flag records whether this caller holds the lock. Locking with it true and unlocking with
    // it false both succeed and change nothing, so a function can call them on any path without
    // counting. A null flag makes each call count.
    ViBoolean has = VI_FALSE;
    ASSERT_EQ(Ivi_LockSession(vi, &has), VI_SUCCESS);
    EXPECT_EQ(has, VI_TRUE);
    ASSERT_EQ(Ivi_LockSession(vi, &has), VI_SUCCESS);     // flag already true: nothing taken
    ASSERT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);  // nests
    // The holds are now down to one: the first call took it, the second was skipped because of the
    // flag, and the third was just undone.
    ASSERT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);

    // Another thread cannot unlock, and cannot get in until we let go.
    std::atomic<bool> entered{false};
    ViStatus otherUnlock = 0;
    std::thread t([&] {
        otherUnlock = Ivi_UnlockSession(vi, nullptr);
        Ivi_LockSession(vi, nullptr);
        entered = true;
        Ivi_UnlockSession(vi, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    // Releases the last hold. Had the flagged second lock been counted, one hold would remain and
    // the join below would never return.
    ASSERT_EQ(Ivi_UnlockSession(vi, &has), VI_SUCCESS);
    EXPECT_EQ(has, VI_FALSE);
    // The other thread may own the lock by now; with the flag false the call does not touch it.
    ASSERT_EQ(Ivi_UnlockSession(vi, &has), VI_SUCCESS);  // flag false: nothing released
    t.join();
    // otherUnlock is a plain variable, so it may be read only after the join.
    EXPECT_EQ(otherUnlock, IVI_ENGINE_ERROR_LOCK_NOT_HELD);
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), IVI_ENGINE_ERROR_LOCK_NOT_HELD);
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
}

TEST(Locks, DisposeWakesThreadsWaitingForTheLock)
{
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    ViStatus waited = 0;
    std::thread t([&] { waited = Ivi_LockSession(vi, nullptr); });
    // Gives the other thread time to start waiting on the lock that this thread holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The holder closes the session without unlocking first. The waiter must be woken with the
    // invalid-session status, or the join below would hang.
    ASSERT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    t.join();
    EXPECT_EQ(waited, IVI_ENGINE_ERROR_INVALID_SESSION);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), IVI_ENGINE_ERROR_INVALID_SESSION);
}

TEST(Locks, IoHandleIsReadableWhileAnotherThreadHoldsTheLock)
{
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &vi), VI_SUCCESS);
    EXPECT_EQ(iviPeekIOSession(vi), VI_NULL);
    ASSERT_EQ(Ivi_SetAttributeViSession(vi, "", IVI_ATTR_IO_SESSION, 0, 0x5A5A01), VI_SUCCESS);

    // holding tells this thread that the lock is taken; release lets the holder go as soon as the
    // peek has been checked.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        Ivi_LockSession(vi, nullptr);
        holding = true;
        // Stands for a long instrument call; it changes the handle under the lock.
        Ivi_SetAttributeViSession(vi, "", IVI_ATTR_IO_SESSION, 0, 0x5A5A02);
        // The wait is bounded, so the holder lets go after about two seconds even if release is
        // never set.
        for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Ivi_UnlockSession(vi, nullptr);
    });
    for (int i = 0; i < 2000 && !holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holding.load());
    ViSession seen = VI_NULL;
    // holding is set before the handle is changed, so the first peeks may still give 0x5A5A01;
    // hence the polling.
    for (int i = 0; i < 2000 && seen != 0x5A5A02; ++i) {
        seen = iviPeekIOSession(vi);
        if (seen != 0x5A5A02) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(seen, ViSession{0x5A5A02}) << "the peek must not wait for the lock";
    release = true;
    holder.join();
    ASSERT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    // The peek returns a handle and not a status, so a closed or null session is answered with
    // null.
    EXPECT_EQ(iviPeekIOSession(vi), VI_NULL);
    EXPECT_EQ(iviPeekIOSession(0), VI_NULL);
}

// ---- error information ----------------------------------------------------------

TEST(ErrorInfo, KeptPerSessionAndPerThreadNeverReplacedUnlessAsked)
{
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("TEST", "", &vi), VI_SUCCESS);
    // Positive codes are warnings and negative ones errors. Without the overwrite flag an error
    // still replaces a warning, but the first error then stays, so "second" is dropped.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, 0x3FFA0001, 0, "a warning"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_VALUE, VI_ERROR_PARAMETER2, "first"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_NULL_POINTER, 0, "second"), VI_SUCCESS);
    ViInt32 p = 0, s = 0;
    char e[256];
    // Reading through the attributes does not clear the record: the three gets in a row each find
    // their part of it. Ivi_GetErrorInfo below does clear it.
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_PRIMARY_ERROR, 0, &p), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_SECONDARY_ERROR, 0, &s), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_ERROR_ELABORATION, 0, sizeof e, e), VI_SUCCESS);
    EXPECT_EQ(p, IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(s, VI_ERROR_PARAMETER2);
    EXPECT_STREQ(e, "first");
    // VI_TRUE forces the replacement, and a null elaboration is stored as empty text, so "first"
    // does not linger beside the new code.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, IVI_ERROR_NULL_POINTER, 0, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, e), VI_SUCCESS);
    EXPECT_EQ(p, IVI_ERROR_NULL_POINTER);
    EXPECT_EQ(s, 0);
    EXPECT_STREQ(e, "");
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, e), VI_SUCCESS);
    EXPECT_EQ(p, 0) << "reading clears";

    std::string longText(400, 'e');
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_VALUE, 0, longText.c_str()), VI_SUCCESS);
    char big[512];
    // The fill marks untouched bytes. The 400 characters are cut to 255 plus the terminator, so
    // index 256 is the first byte that must still be 'z'.
    std::memset(big, 'z', sizeof big);
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, big), VI_SUCCESS);
    EXPECT_EQ(std::strlen(big), 255u);
    EXPECT_EQ(big[256], 'z') << "nothing written past the 256-byte record";

    // Without a session: a record per thread.
    ASSERT_EQ(Ivi_SetErrorInfo(VI_NULL, VI_FALSE, IVI_ERROR_NULL_POINTER, VI_ERROR_PARAMETER4, "Null address for X"), VI_SUCCESS);
    // Starts at 1 so that a 0 shows the new thread found its own empty record. The null arguments
    // skip the parts that are not wanted.
    ViStatus otherThread = 1;
    std::thread([&] { Ivi_GetErrorInfo(VI_NULL, &otherThread, nullptr, nullptr); }).join();
    EXPECT_EQ(otherThread, 0);
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, e), VI_SUCCESS);
    EXPECT_EQ(p, 0) << "the session's record is separate";
    ASSERT_EQ(Ivi_GetErrorInfo(VI_NULL, &p, &s, e), VI_SUCCESS);
    EXPECT_EQ(p, IVI_ERROR_NULL_POINTER);
    EXPECT_EQ(s, VI_ERROR_PARAMETER4);
    EXPECT_STREQ(e, "Null address for X");
    // Codes 1 and 2 stand for a mere warning; clearing has to remove that as well as errors.
    ASSERT_EQ(Ivi_SetErrorInfo(VI_NULL, VI_FALSE, 1, 2, "w"), VI_SUCCESS);
    ASSERT_EQ(Ivi_ClearErrorInfo(VI_NULL), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetErrorInfo(VI_NULL, &p, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);

    // The argument's position ends up in the low digits of the code, here 5.
    EXPECT_EQ(Ivi_ParamPositionError(5), static_cast<ViStatus>(0xBFFC0005));
}

TEST(StatusTexts, DriverTableThenEngineThenIoThenHex)
{
    // The entry with a null text ends the table. The second entry repeats a code the engine has
    // its own text for, which shows that the driver's table is searched first.
    IviStringValueTableEntry driverTable[] = {{static_cast<ViInt32>(0xBFFA4001), (ViString) "Driver text."},
                                              {IVI_ERROR_INVALID_VALUE, (ViString) "Driver's own invalid value."},
                                              {0, nullptr}};
    char buf[256];
    ASSERT_EQ(Ivi_GetSpecificDriverStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFA4001), buf, driverTable), VI_SUCCESS);
    EXPECT_STREQ(buf, "Driver text.");
    ASSERT_EQ(Ivi_GetSpecificDriverStatusDesc(VI_NULL, IVI_ERROR_INVALID_VALUE, buf, driverTable), VI_SUCCESS);
    EXPECT_STREQ(buf, "Driver's own invalid value.");
    ASSERT_EQ(Ivi_GetSpecificDriverStatusDesc(VI_NULL, IVI_ENGINE_ERROR_LOCK_NOT_HELD, buf, nullptr), VI_SUCCESS);
    EXPECT_STREQ(buf, iviEngineStatusText(IVI_ENGINE_ERROR_LOCK_NOT_HELD));
    ASSERT_EQ(Ivi_GetSpecificDriverStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFF0015), buf, nullptr), VI_SUCCESS);
    EXPECT_EQ(std::string(buf).find("Unknown"), std::string::npos) << "the I/O layer knows its time-out: " << buf;
    // A code that no table knows still succeeds, and the text carries the number in hex so that
    // the user has something to look up.
    ASSERT_EQ(Ivi_GetSpecificDriverStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFA7777), buf, nullptr), VI_SUCCESS);
    EXPECT_NE(std::string(buf).find("0xBFFA7777"), std::string::npos) << buf;

    const ViStatus engineCodes[] = {
        IVI_ERROR_CANNOT_RECOVER, IVI_ERROR_INSTRUMENT_STATUS, IVI_ERROR_CANNOT_OPEN_FILE, IVI_ERROR_READING_FILE,
        IVI_ERROR_WRITING_FILE, IVI_ERROR_INVALID_PATHNAME, IVI_ERROR_INVALID_ATTRIBUTE, IVI_ERROR_IVI_ATTR_NOT_WRITABLE,
        IVI_ERROR_IVI_ATTR_NOT_READABLE, IVI_ERROR_INVALID_PARAMETER, IVI_ERROR_INVALID_VALUE,
        IVI_ERROR_FUNCTION_NOT_SUPPORTED, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, IVI_ERROR_VALUE_NOT_SUPPORTED,
        IVI_ERROR_NOT_INITIALIZED, IVI_ERROR_UNKNOWN_CHANNEL_NAME, IVI_ERROR_CHANNEL_NAME_REQUIRED,
        IVI_ERROR_MISSING_OPTION_NAME, IVI_ERROR_MISSING_OPTION_VALUE, IVI_ERROR_BAD_OPTION_NAME,
        IVI_ERROR_BAD_OPTION_VALUE, IVI_ERROR_OUT_OF_MEMORY, IVI_ERROR_NULL_POINTER, IVI_ERROR_UNEXPECTED_RESPONSE,
        IVI_ERROR_FILE_NOT_FOUND, IVI_ERROR_INVALID_FILE_FORMAT, IVI_ERROR_ID_QUERY_FAILED, IVI_ERROR_RESOURCE_UNKNOWN,
        IVI_ENGINE_ERROR_INVALID_SESSION, IVI_ENGINE_ERROR_LOCK_NOT_HELD, IVI_ENGINE_ERROR_TYPE_MISMATCH,
        IVI_ENGINE_ERROR_TEXT_TOO_LONG, IVI_ENGINE_ERROR_CHANNEL_NAME_NOT_ALLOWED, IVI_ENGINE_ERROR_VALUE_NOT_IN_TABLE,
        IVI_ENGINE_ERROR_TOKEN_NOT_IN_TABLE, IVI_ENGINE_ERROR_ATTRIBUTE_EXISTS, IVI_ENGINE_ERROR_REPCAP_EXISTS,
        IVI_ENGINE_ERROR_UNKNOWN_REPCAP, IVI_ENGINE_ERROR_TOO_MANY_SESSIONS, IVI_ENGINE_ERROR_NO_STRING_READ,
        IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE, VI_ERROR_PARAMETER1, VI_ERROR_PARAMETER8, VI_ERROR_FAIL_ID_QUERY,
        VI_ERROR_INV_RESPONSE};
    // The list is kept by hand, so a new engine status is covered only once it is added above.
    for (ViStatus c : engineCodes) EXPECT_NE(iviEngineStatusText(c), nullptr) << std::hex << c;
}

// ---- value tables --------------------------------------------------------------

TEST(ValueTables, LookupsByValueAndByKeyword)
{
    ViInt32 v = -1, idx = -1, cmdValue = -1, mn = -1, mx = -1, co = -1;
    ViString cmd = nullptr;
    ASSERT_EQ(Ivi_GetViInt32EntryFromValue(5, &discreteTable, &mn, &mx, &co, &idx, &cmd, &cmdValue), VI_SUCCESS);
    // Indexes count from 0: TWO is entry 1 and FIVE is entry 2.
    EXPECT_EQ(idx, 2);
    EXPECT_STREQ(cmd, "FIVE");
    // 3 lies between entries of a discrete table, where only exact values match. Outputs the
    // caller does not need may be null.
    EXPECT_EQ(Ivi_GetViInt32EntryFromValue(3, &discreteTable, nullptr, nullptr, nullptr, nullptr, &cmd, nullptr),
              IVI_ENGINE_ERROR_VALUE_NOT_IN_TABLE);
    ASSERT_EQ(Ivi_GetViInt32EntryFromString("TWO", &discreteTable, &v, nullptr, nullptr, &idx, nullptr), VI_SUCCESS);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(idx, 1);
    ASSERT_EQ(Ivi_GetViInt32EntryFromString("five", &discreteTable, &v, nullptr, nullptr, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(v, 5) << "keywords ignore case";
    // A keyword has to match in full; the start of FIVE is not enough.
    EXPECT_EQ(Ivi_GetViInt32EntryFromString("FIV", &discreteTable, &v, nullptr, nullptr, nullptr, nullptr),
              IVI_ENGINE_ERROR_TOKEN_NOT_IN_TABLE);
    // Coerced tables: a shared bound belongs to the first entry.
    ASSERT_EQ(Ivi_GetViInt32EntryFromValue(2, &attenTable, &mn, &mx, &co, &idx, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(co, 2);
}

// ---- threads -------------------------------------------------------------------

TEST(Threads, SharedAndOwnSessionsStayConsistent)
{
    ViSession shared = 0;
    resetInstrument();
    ASSERT_EQ(openTestSession("Simulate=1", &shared), VI_SUCCESS);
    constexpr int kSharedThreads = 4, kOwnThreads = 3, kIterations = 300;
    // The threads only count their failures, and the total is checked once after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSharedThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kIterations; ++i) {
                // Under the lock, a set followed by a get sees its own value.
                ViBoolean has = VI_FALSE;
                if (Ivi_LockSession(shared, &has) != VI_SUCCESS) failures++;
                // With i below 1000 the values of two threads never coincide: thread 2 at step 5
                // writes 2005. A foreign value read back would therefore show that the lock did
                // not hold between the set and the get.
                ViReal64 want = t * 1000 + i, got = -1;
                if (Ivi_SetAttributeViReal64(shared, "", kReal, 0, want) != VI_SUCCESS) failures++;
                if (Ivi_GetAttributeViReal64(shared, "", kReal, 0, &got) != VI_SUCCESS || got != want) failures++;
                if (Ivi_UnlockSession(shared, &has) != VI_SUCCESS) failures++;
                ViInt32 n;
                // These calls run outside the lock, so another thread may write TRACE2 between the
                // set and the get. For that reason only the statuses are checked and not the
                // value.
                if (Ivi_SetAttributeViInt32(shared, "TRACE2", kPerTrace, 0, i) != VI_SUCCESS) failures++;
                if (Ivi_GetAttributeViInt32(shared, "TRACE2", kPerTrace, 0, &n) != VI_SUCCESS) failures++;
                char buf[64];
                if (Ivi_GetAttributeViString(shared, "", kText, 0, sizeof buf, buf) < 0) failures++;
            }
        });
    }
    for (int t = 0; t < kOwnThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                ViSession own = 0;
                if (Ivi_SpecificDriverNew("TEST", "Simulate=1", &own) != VI_SUCCESS) {
                    failures++;
                    continue;
                }
                // The threads use the same id and name at the same time, each in its own session,
                // so attributes must be kept per session. If the add failed, the gets below would
                // be counted as failures.
                Ivi_AddAttributeViInt32(own, 1000, "OWN", 0, 0, nullptr, nullptr, nullptr);
                for (int i = 0; i < 50; ++i) {
                    ViInt32 n = -1;
                    Ivi_SetAttributeViInt32(own, "", 1000, 0, i);
                    if (Ivi_GetAttributeViInt32(own, "", 1000, 0, &n) != VI_SUCCESS || n != i) failures++;
                }
                if (Ivi_Dispose(own) != VI_SUCCESS) failures++;
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Ivi_Dispose(shared), VI_SUCCESS);
}

TEST(Threads, DisposeWhileOthersCallNeverCrashes)
{
    for (int round = 0; round < 20; ++round) {
        ViSession vi = 0;
        ASSERT_EQ(openTestSession("Simulate=1", &vi), VI_SUCCESS);
        // Holds the three threads back until all are started, so that their calls overlap with the
        // closing of the session.
        std::atomic<bool> go{false};
        std::vector<std::thread> users;
        for (int t = 0; t < 3; ++t) {
            users.emplace_back([&] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < 200; ++i) {
                    ViReal64 r;
                    ViStatus st = Ivi_GetAttributeViReal64(vi, "", kReal, 0, &r);
                    // Once the session is gone this is the expected answer and ends the loop;
                    // until then a get must succeed.
                    if (st == IVI_ENGINE_ERROR_INVALID_SESSION) break;
                    EXPECT_EQ(st, VI_SUCCESS);
                    // The status is ignored because the session may be closed between the get and
                    // this set.
                    Ivi_SetAttributeViReal64(vi, "", kReal, 0, i);
                }
            });
        }
        go = true;
        // Lets the threads get into their calls first; the 20 rounds vary the point at which the
        // close meets them.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
        // The threads hold vi and go by reference, so they must end before the round's variables
        // do.
        for (auto &t : users) t.join();
        ViReal64 r;
        EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &r), IVI_ENGINE_ERROR_INVALID_SESSION);
    }
}

}  // namespace
