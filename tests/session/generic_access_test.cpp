// SPDX-License-Identifier: MIT
// Error texts, records, locks, attribute access by id and raw I/O: what a
// caller sees through the exported functions.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "driver_fixture.h"

namespace zemro::testing {
namespace {

// Exercises the driver's exported functions on a session that the fixture opens, either simulated
// or against an instrument whose received commands the fixture records. Tests about traffic clear
// that record first and then check what was sent, which shows whether a call was served from the
// cache or went out. Failed calls leave an error record, which ZEMRO_GetError reads and clears, so
// the order of the calls matters within each test. The lock tests use a second thread, because the
// thread that holds a session's lock may enter it again.
class GenericAccess : public DriverTest {};

// Fetches the driver's own text for a code, without a session, so that expected records can be
// built without repeating the wording.
std::string message(ViStatus code)
{
    ViChar text[256] = "";
    ZEMRO_error_message(VI_NULL, code, text);
    return text;
}

TEST_F(GenericAccess, ErrorTextOfAFailedInitWithoutASession)
{
    // Starts from an empty record, so that what is read below comes from this init alone.
    ZEMRO_ClearError(VI_NULL);
    // The null handle is the fourth argument, which is why the secondary error below is
    // VI_ERROR_PARAMETER4.
    ASSERT_EQ(ZEMRO_init(const_cast<ViChar *>("TCPIP::127.0.0.1::1::SOCKET"), VI_TRUE, VI_FALSE, nullptr),
              IVI_ERROR_INVALID_PARAMETER);
    ViChar text[1024];
    ViStatus code = 0;
    ASSERT_EQ(ZEMRO_GetError(VI_NULL, &code, 1024, text), 0);
    EXPECT_EQ(code, IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(std::string(text), "Primary Error: (Hex 0xBFFA000F) " + message(IVI_ERROR_INVALID_PARAMETER) +
                                     "\nSecondary Error: (Hex 0xBFFC0004) " + message(VI_ERROR_PARAMETER4) +
                                     "\nElaboration: Null address for Instrument Handle");
    // Read once: the record is gone.
    ASSERT_EQ(ZEMRO_GetError(VI_NULL, &code, 1024, text), 0);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "");
}

TEST_F(GenericAccess, SizeQueryThenReadAndTheReturnedTextRule)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    // Reading the text clears the record, so each case below has to put it back first.
    auto record = [&] { Ivi_SetErrorInfo(vi, VI_TRUE, IVI_ERROR_INVALID_VALUE, VI_ERROR_PARAMETER2, "Start Frequency"); };
    record();
    ViStatus code = 0;
    // Size 0 with no buffer only asks for the size, terminator included. The code is still
    // delivered, and the record stays for the read that follows.
    const ViStatus needed = ZEMRO_GetError(vi, &code, 0, nullptr);
    EXPECT_EQ(code, IVI_ERROR_INVALID_VALUE);
    const std::string full = "Primary Error: (Hex 0xBFFA0010) " + message(IVI_ERROR_INVALID_VALUE) +
                             "\nSecondary Error: (Hex 0xBFFC0002) " + message(VI_ERROR_PARAMETER2) +
                             "\nElaboration: Start Frequency";
    EXPECT_EQ(needed, static_cast<ViStatus>(full.size() + 1));
    EXPECT_EQ(ZEMRO_GetError(vi, &code, 0, nullptr), needed);  // still in place
    std::vector<ViChar> buffer(static_cast<size_t>(needed));
    EXPECT_EQ(ZEMRO_GetError(vi, &code, needed, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), full);

    // A size of 10 gives 9 characters and the terminator and returns the full size needed, so a
    // positive result means the text was cut. A size of -1 copies everything without a limit, and
    // a size of 1 leaves room for the terminator only.
    struct Case {
        ViInt32 size;
        ViStatus result;
        std::string text;
    } cases[] = {{10, needed, full.substr(0, 9)}, {-1, 0, full}, {needed + 100, 0, full}, {1, needed, ""}};
    for (const auto &c : cases) {
        record();
        ViChar text[1024];
        // The fill makes sure that the terminator found below was written by the call.
        std::memset(text, 'Z', sizeof text);
        EXPECT_EQ(ZEMRO_GetError(vi, &code, c.size, text), c.result) << c.size;
        EXPECT_EQ(std::string(text), c.text) << c.size;
    }
    // Nothing recorded.
    ViChar text[16] = "x";
    // The last case above read a single byte, yet its record is gone: a read into a buffer clears
    // it even when the text is cut.
    EXPECT_EQ(ZEMRO_GetError(vi, &code, sizeof text, text), 0);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "");
    // An empty description still needs one byte for its terminator.
    EXPECT_EQ(ZEMRO_GetError(vi, &code, 0, nullptr), 1);
}

TEST_F(GenericAccess, NullPointersOfTheReadingFormAreRefused)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    ViChar text[64];
    ViStatus code;
    // The refusal is recorded like any other error, so the next reads find it on the session.
    EXPECT_EQ(ZEMRO_GetError(vi, nullptr, 64, text), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ZEMRO_GetError(vi, &code, 0, nullptr) > 0, true);
    ViChar full[1024];
    ASSERT_EQ(ZEMRO_GetError(vi, &code, sizeof full, full), 0);
    EXPECT_NE(std::string(full).find("Elaboration: Null address for Error"), std::string::npos) << full;
    // A null buffer is accepted only together with size 0; with size 64 it is an error in the
    // fourth parameter.
    EXPECT_EQ(ZEMRO_GetError(vi, &code, 64, nullptr), IVI_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(ZEMRO_GetError(vi, &code, sizeof full, full), 0);
    EXPECT_NE(std::string(full).find("0xBFFC0004"), std::string::npos) << full;
    EXPECT_NE(std::string(full).find("Elaboration: Null address for Description"), std::string::npos) << full;
}

TEST_F(GenericAccess, CallersCannotSetReadOnlyOrReachHiddenAttributes)
{
    ASSERT_EQ(open(), 0);
    clearTraffic();
    // These checks ask only for a negative status and leave the exact error code open.
    EXPECT_LT(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_TRACE_COUNT, 3), 0);
    EXPECT_LT(ZEMRO_SetAttributeViString(vi, "", ZEMRO_ATTR_ID_QUERY_RESPONSE, "ZOLVEK,ZK9020,fake"), 0);
    EXPECT_LT(ZEMRO_CheckAttributeViInt32(vi, "", ZEMRO_ATTR_TRACE_COUNT, 3), 0);
    ViInt32 traces = 0;
    EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_TRACE_COUNT, &traces), 0);
    // The count is still 6, so the refused set to 3 changed nothing.
    EXPECT_EQ(traces, 6);
    // Each id is tried as a ViInt32 and as a ViSession, so the refusal cannot come merely from
    // asking with the wrong type.
    for (ViAttr hidden : {1200001u, 1200005u}) {
        ViInt32 i = 0;
        ViSession h = 0;
        EXPECT_LT(ZEMRO_GetAttributeViInt32(vi, "", hidden, &i), 0) << hidden;
        EXPECT_LT(ZEMRO_SetAttributeViInt32(vi, "", hidden, 5), 0) << hidden;
        EXPECT_LT(ZEMRO_GetAttributeViSession(vi, "", hidden, &h), 0) << hidden;
    }
    EXPECT_LT(ZEMRO_GetAttributeViInt32(vi, "", 1299999, &traces), 0);  // unknown id
    ViReal64 r;
    EXPECT_LT(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_TRACE_COUNT, &r), 0);  // wrong type
    EXPECT_TRUE(sent().empty());
}

TEST_F(GenericAccess, SetCheckAndInvalidateByIdReachTheInstrumentAsExpected)
{
    ASSERT_EQ(open("RecordCoercions=1"), 0);
    clearTraffic();
    EXPECT_EQ(ZEMRO_CheckAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 60.0), IVI_ERROR_INVALID_VALUE);
    // A check accepts 7.0 although the set below has to coerce it; only a value outside the range,
    // such as 60.0, fails.
    EXPECT_EQ(ZEMRO_CheckAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 7.0), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 7.0), 0);
    // The 7.0 goes out as 10, in a single command with six decimals.
    EXPECT_EQ(sent(), std::vector<std::string>{":SENSe:POWer:RF:ATTenuation 10.000000\n"});
    ViChar record[256] = "";
    EXPECT_EQ(ZEMRO_GetNextCoercionRecord(vi, sizeof record, record), 0);
    EXPECT_NE(std::string(record).find("ZEMRO_ATTR_ATTENUATION"), std::string::npos) << record;
    ViReal64 att = 0;
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, &att), 0);
    // The cache holds the coerced 10, not the 7 the caller passed.
    EXPECT_EQ(att, 10.0);
    EXPECT_EQ(count(":SENSe:POWer:RF:ATTenuation?\n"), 0);  // cached
    EXPECT_EQ(ZEMRO_InvalidateAllAttributes(vi), 0);
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, &att), 0);
    // After the invalidation the value has to come from the instrument again, which takes exactly
    // one query.
    EXPECT_EQ(count(":SENSe:POWer:RF:ATTenuation?\n"), 1);
}

// The cache's half of a set (or a get) succeeds exactly where the full one
// would send nothing, and otherwise changes nothing, records nothing and
// never waits.
TEST_F(GenericAccess, ACachedSetSucceedsOnlyWhereTheFullSetWouldSendNothing)
{
    // Status checking is off because a check still due would also send a cached set to the full
    // one, as the next test shows.
    ASSERT_EQ(open("QueryInstrStatus=0"), 0);
    // These full sets fill the cache with one value of each type that the cached functions are
    // tried with.
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
    ASSERT_EQ(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, 501), 0);
    ASSERT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_ATTENUATION_AUTO, VI_FALSE), 0);
    clearTraffic();
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
    EXPECT_EQ(ZEMRO_SetCachedAttributeViInt32(vi, ZEMRO_ATTR_NUMBER_OF_SWEEPS, 501), 0);
    EXPECT_EQ(ZEMRO_SetCachedAttributeViBoolean(vi, ZEMRO_ATTR_ATTENUATION_AUTO, VI_FALSE), 0);
    // The calls run in order while the table is being built, so all of them are over before the
    // first status is checked. The cached functions take no repeated capability name, so they
    // cannot tell which trace a trace type belongs to.
    const struct {
        const char *what;
        ViStatus status;
    } left[] = {
        {"a new value", ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -20.0)},
        {"not finite", ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, NAN)},
        {"outside the range", ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_ATTENUATION, 80.0)},
        {"read-only", ZEMRO_SetCachedAttributeViInt32(vi, ZEMRO_ATTR_TRACE_COUNT, 6)},
        {"wrong type", ZEMRO_SetCachedAttributeViInt32(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10)},
        {"repeated", ZEMRO_SetCachedAttributeViInt32(vi, ZEMRO_ATTR_TRACE_TYPE, 1)},
        {"unknown id", ZEMRO_SetCachedAttributeViInt32(vi, 1299999, 1)},
        {"no session", ZEMRO_SetCachedAttributeViReal64(VI_NULL, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0)},
    };
    // The answer 1 means that the full function has to be called. It is not negative, so it does
    // not read as an error.
    for (const auto &c : left) EXPECT_EQ(c.status, 1) << c.what;
    EXPECT_TRUE(sent().empty());
    ViStatus code = 0;
    ViChar text[256] = "x";
    EXPECT_EQ(ZEMRO_GetError(vi, &code, sizeof text, text), 0);
    EXPECT_EQ(code, 0) << text;  // nothing recorded
    ViReal64 level = 0;
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, &level), 0);
    // The level is still -10, so the attempt with -20 did not reach the cache.
    EXPECT_EQ(level, -10.0);

    // The cached get, on the same terms.
    ViInt32 points = 0;
    ViBoolean automatic = VI_TRUE;
    level = 0;
    EXPECT_EQ(ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &level), 0);
    EXPECT_EQ(ZEMRO_GetCachedAttributeViInt32(vi, ZEMRO_ATTR_NUMBER_OF_SWEEPS, &points), 0);
    EXPECT_EQ(ZEMRO_GetCachedAttributeViBoolean(vi, ZEMRO_ATTR_ATTENUATION_AUTO, &automatic), 0);
    EXPECT_EQ(level, -10.0);
    EXPECT_EQ(points, 501);
    EXPECT_EQ(automatic, VI_FALSE);
    EXPECT_EQ(ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, nullptr), 1);
    EXPECT_EQ(ZEMRO_GetCachedAttributeViInt32(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &points), 1);  // wrong type
    EXPECT_EQ(ZEMRO_GetCachedAttributeViInt32(vi, ZEMRO_ATTR_TRACE_TYPE, &points), 1);       // repeated
    // Neither of the two refused gets wrote to its output.
    EXPECT_EQ(points, 501);

    // The caller's own lock is no wait; another thread's is.
    ASSERT_EQ(ZEMRO_LockSession(vi, VI_NULL), 0);
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
    EXPECT_EQ(ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &level), 0);
    ViStatus setFromOther = 0, getFromOther = 0;
    // This thread keeps the lock until after the join, so a cached call that waited for it would
    // hang the test here.
    std::thread([&] {
        setFromOther = ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0);
        getFromOther = ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &level);
    }).join();
    EXPECT_EQ(setFromOther, 1);
    EXPECT_EQ(getFromOther, 1);
    ASSERT_EQ(ZEMRO_UnlockSession(vi, VI_NULL), 0);
    // Each cached call made under the lock must release the level it took; one left over would let
    // this second unlock succeed.
    EXPECT_LT(ZEMRO_UnlockSession(vi, VI_NULL), 0);  // the cached calls gave their levels back

    // A forgotten value is one the full set sends again, and the full get asks for.
    ASSERT_EQ(ZEMRO_InvalidateAllAttributes(vi), 0);
    // The value is the same as before, but with nothing cached there is nothing to compare it
    // with.
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 1);
    level = 5;
    EXPECT_EQ(ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &level), 1);
    // The 5 set beforehand is still there: a get that finds nothing cached leaves the output
    // alone.
    EXPECT_EQ(level, 5);
    // Cache off: every set and get is the full one.
    ASSERT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_CACHE, VI_FALSE), 0);
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 1);
    EXPECT_EQ(ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &level), 1);
    // Counted since the traffic was cleared near the top of the test: of everything after that,
    // only the full set with the cache off sent a command.
    EXPECT_TRUE(sent().size() == 1) << sent().size();
}

TEST_F(GenericAccess, ACachedSetLeavesADueStatusCheckToTheFullSet)
{
    ASSERT_EQ(open("QueryInstrStatus=1"), 0);
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);  // checked already
    ASSERT_EQ(Ivi_SetNeedToCheckStatus(vi, VI_TRUE), 0);                                    // as after a callback's I/O
    // The value matches the cache, but the pending status check would need I/O, so the call is
    // left to the full set.
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 1);
    ViReal64 level = 0;
    EXPECT_EQ(ZEMRO_GetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, &level), 1);
    clearTraffic();
    EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
    // The full set carries out the check even though the value is unchanged, and that opens the
    // cached path again for the set below.
    EXPECT_EQ(count("*ESR?\n"), 1);
    EXPECT_EQ(ZEMRO_SetCachedAttributeViReal64(vi, ZEMRO_ATTR_REFERENCE_LEVEL, -10.0), 0);
}

TEST_F(GenericAccess, RawWriteAndReadAndAWarningPassedThroughUnchanged)
{
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, "*IDN?\n"), 0);
    ViChar reply[512] = "";
    ViInt32 n = 0;
    EXPECT_EQ(ZEMRO_ReadInstrData(vi, sizeof reply - 1, reply, &n), VI_SUCCESS_TERM_CHAR);
    // The string is built from the count of bytes read, so it does not rely on a terminator in the
    // buffer.
    EXPECT_EQ(std::string(reply, static_cast<size_t>(n)), "ZOLVEK,ZK9020,100042,2.01.05\n");
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, "*IDN?\n"), 0);
    ViChar part[6] = "";
    // The six characters fill the array with no room for a terminator, so the length is given
    // explicitly below. The rest of the reply, from the comma on, is still unread.
    EXPECT_EQ(ZEMRO_ReadInstrData(vi, 6, part, &n), VI_SUCCESS_MAX_CNT);  // a warning, as the engine gave it
    EXPECT_EQ(std::string(part, 6), "ZOLVEK");
    ZEMRO_Abort(vi);
}

TEST_F(GenericAccess, CallerHasLockFlagTakesAndReleasesOnce)
{
    ASSERT_EQ(open("Simulate=1"), 0);
    ViBoolean has = VI_FALSE;
    // The flag is both input and output: VI_FALSE going in means the lock is to be taken, and
    // VI_TRUE comes back.
    EXPECT_EQ(ZEMRO_LockSession(vi, &has), 0);
    EXPECT_EQ(has, VI_TRUE);
    EXPECT_EQ(ZEMRO_LockSession(vi, &has), 0);  // already held: no second lock
    EXPECT_EQ(ZEMRO_UnlockSession(vi, &has), 0);
    EXPECT_EQ(has, VI_FALSE);
    EXPECT_EQ(ZEMRO_UnlockSession(vi, &has), 0);     // not held: nothing to release
    // Without a flag the unlock is unconditional. It fails because the second lock call above
    // added no level, so one unlock released everything.
    EXPECT_LT(ZEMRO_UnlockSession(vi, VI_NULL), 0);  // this thread holds nothing
}

TEST_F(GenericAccess, ALockHeldAcrossCallsMakesAnotherThreadWait)
{
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(ZEMRO_LockSession(vi, VI_NULL), 0);
    ViChar a[256], b[256];
    EXPECT_EQ(ZEMRO_revision_query(vi, a, b), 0);  // the holder's own calls go on
    // Written by the other thread while this one reads it, hence atomic.
    std::atomic<bool> done{false};
    std::thread other([&] {
        ViChar c[256], d[256];
        EXPECT_EQ(ZEMRO_revision_query(vi, c, d), 0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Still false after 200 ms, since the other thread's call cannot finish while the lock is held
    // here.
    EXPECT_FALSE(done.load());
    EXPECT_EQ(ZEMRO_UnlockSession(vi, VI_NULL), 0);
    // Polls for up to 200 times 10 ms, about two seconds, and goes on as soon as the other thread
    // is through.
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done.load());
    // The thread must be joined before its object is destroyed, or the program terminates. The
    // checks since its start are EXPECTs for that reason: a failed ASSERT would return before this
    // line.
    other.join();
}

}  // namespace
}  // namespace zemro::testing
