// SPDX-License-Identifier: MIT
// The get/set/check pipeline: cache, callbacks, simulation, range checks,
// coercion, repeated instances, user-call flags and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "test_driver.h"

using namespace ivitest;

namespace {

// Puts the attribute engine through its public get, set and check calls and judges it by what
// reaches the test driver's callbacks: the read and write counts and the last value written show
// whether the cache, a refusal or a coercion came between caller and instrument. Each test starts
// with a session opened without options, and a test that needs others opens one again under the
// same handle. The option argument tells a caller's own access from the driver's, which decides
// who may touch an attribute and who records an error. The status tests at the end add a counted
// callback that such accesses set off.
class Engine : public ::testing::Test {
protected:
    // The instrument's counters live outside the fixture, so an exact count in a test, such as one
    // read, needs the reset before the session opens. It returns void because ASSERT_EQ can only
    // be used in a void function.
    void open(const char *options)
    {
        resetInstrument();
        ASSERT_EQ(openTestSession(options, &vi), VI_SUCCESS);
    }
    void SetUp() override { open(""); }
    // Runs after a failed test body too. A handle still zero means that no session was opened, so
    // there is nothing to dispose of.
    void TearDown() override
    {
        if (vi) {
            EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
        }
    }
    // Fetching the error information also clears it, so a second call without a new failure gives
    // an empty string. The tests that loop over refusals count on this to start each step clean.
    std::string elaboration()
    {
        ViStatus p = 0, s = 0;
        char e[256] = {};
        Ivi_GetErrorInfo(vi, &p, &s, e);
        return e;
    }
    // The primary code recorded, left in place.
    ViStatus primaryError()
    {
        // The record is read as an attribute because Ivi_GetErrorInfo would clear it.
        ViInt32 p = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_PRIMARY_ERROR, 0, &p), VI_SUCCESS);
        return p;
    }
    // Marks an access as made by the driver's caller. The tests pass 0 for an access the driver
    // makes itself.
    static constexpr ViInt32 kUser = IVI_VAL_DIRECT_USER_CALL;
    ViSession vi = 0;
};

TEST_F(Engine, CachedGetCallsReadCallbackOnceAndSetSkipsUnchangedValue)
{
    setInstrumentValue(kReal, 2.5);
    ViReal64 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 2.5);
    // A null instance name means the same as an empty one for an attribute that is not repeated.
    // This get is answered from the cache, so the read count stays at 1.
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, nullptr, kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 1);

    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 3.0), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).writes, 1);
    EXPECT_EQ(lastWritten(kReal), 3.0);
    // Equal within the default 14 significant digits: no second write.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 3.0 * (1 + 1e-16)), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).writes, 1);
    // 3.0001 differs from the cached 3.0 in the fifth significant digit, far outside the
    // tolerance, so it is written.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 3.0001), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).writes, 2);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 3.0001);
    // The sets left their values in the cache, so even the get after them needed no read.
    EXPECT_EQ(counters(kReal).reads, 1);
}

TEST_F(Engine, InvalidationAndInvalidateAllForceNewReads)
{
    ViReal64 v = 0;
    ViInt32 n = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    // Each instance has its own cache entry, so the first get of TRACE2 and the first get of
    // TRACE3 cost one read each.
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE2", kPerTrace, 0, &n), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE3", kPerTrace, 0, &n), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 1);
    EXPECT_EQ(counters(kPerTrace).reads, 2);

    // A changed kTrigger drops the cached kReal and both kPerTrace entries. The three gets after
    // it read again, which takes kReal from 1 read to 2 and kPerTrace from 2 to 4.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kTrigger, 0, 1), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE2", kPerTrace, 0, &n), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE3", kPerTrace, 0, &n), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 2);
    EXPECT_EQ(counters(kPerTrace).reads, 4) << "every instance is invalidated";

    // An unchanged value writes nothing and so invalidates nothing.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kTrigger, 0, 1), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 2);

    ASSERT_EQ(Ivi_InvalidateAllAttributes(vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 3);

    // Room for four pairs, each a triggering attribute followed by the one it invalidates. The
    // count is in pairs, not in array elements: 2 here, filling pairs[0] to pairs[3].
    ViAttr pairs[8];
    ViInt32 count = 0;
    ASSERT_EQ(iviListInvalidations(vi, 4, pairs, &count), VI_SUCCESS);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pairs[0], kTrigger);
    EXPECT_EQ(pairs[1], kReal);
    EXPECT_EQ(pairs[3], kPerTrace);
}

TEST_F(Engine, NeverCachedAttributeCallsCallbacksEveryTime)
{
    setInstrumentValue(kNever, 9);
    ViInt32 n = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", kNever, 0, &n), VI_SUCCESS);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(counters(kNever).reads, 3);
    // The second 5 equals the first, yet both are written, because there is no cached value to
    // compare with.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kNever, 0, 5), VI_SUCCESS);
    EXPECT_EQ(counters(kNever).writes, 2);
}

TEST_F(Engine, CacheOffReadsEveryTimeAndSetCacheOnlySkipsTheWrite)
{
    open("Cache=0");
    ViReal64 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 2);
    // With the cache off, a repeated 4.0 goes out again, where a caching session would skip it.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 4.0), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 4.0), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).writes, 2);
    // This flag updates what the engine holds without calling the write callback, so the count
    // stays at 2 although 6.0 is a new value.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, IVI_VAL_SET_CACHE_ONLY, 6.0), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).writes, 2);
}

TEST_F(Engine, FailingCallbacksReturnTheirStatusAndLeaveTheCacheInvalid)
{
    const ViStatus kFail = static_cast<ViStatus>(0xBFFF0015);
    // Arms a single failure, so it has to be set again before each call that is meant to fail.
    failNextCallback(kFail);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 8.0), kFail);
    ViReal64 v = 0;
    // Had the failed set left 8.0 in the cache, this get would succeed without reaching the
    // callback. Returning the armed status proves that the instrument was asked.
    failNextCallback(kFail);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), kFail);
    // 8.5 differs from the 8.0 that failed to go out, so reading it back shows a fresh value and
    // not a leftover.
    setInstrumentValue(kReal, 8.5);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 8.5);
}

TEST_F(Engine, SimulationUsesHeldValuesUnlessTheAttributeAsksForCallbacks)
{
    open("Simulate=1");
    EXPECT_TRUE(Ivi_Simulating(vi));
    ViReal64 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 1.5) << "the default";
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 2.0), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 2.0) << "the last value";
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kNever, 0, 11), VI_SUCCESS);
    ViInt32 n = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", kNever, 0, &n), VI_SUCCESS);
    EXPECT_EQ(n, 11) << "a never-cached attribute still reports what the engine holds";
    // Checked before kSimCallbacks is used: up to here the simulated session has answered
    // everything without a callback.
    EXPECT_EQ(counters(kReal).reads + counters(kReal).writes + counters(kNever).reads + counters(kNever).writes, 0);

    // kSimCallbacks has its callbacks run under simulation as well, so its get returns the
    // instrument's 42 and both of its counters move.
    setInstrumentValue(kSimCallbacks, 42);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kSimCallbacks, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 42);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kSimCallbacks, 0, 43), VI_SUCCESS);
    EXPECT_EQ(counters(kSimCallbacks).reads, 1);
    EXPECT_EQ(counters(kSimCallbacks).writes, 1);
    // Starts at a value that is not VI_NULL, so the check below shows that the engine wrote the
    // output.
    ViSession io = 99;
    ASSERT_EQ(Ivi_GetAttributeViSession(vi, "", IVI_ATTR_VISA_RM_SESSION, 0, &io), VI_SUCCESS);
    EXPECT_EQ(io, VI_NULL) << "no resource manager while simulating";
    EXPECT_EQ(Ivi_IOSession(vi), VI_NULL);
}

// One row for the check and the set of one value. The value is a double so that one table serves
// both kinds of attribute; for kDiscrete it is cast back to ViInt32. In a refused row the stored
// value is not looked at.
struct RangeCase {
    ViAttr id;
    double value;
    ViStatus status;
    double stored;  // after a successful set
};

TEST_F(Engine, RangeChecksAndCoercionFollowTheTables)
{
    // kAtten rounds up to the next table entry, so 1.5 becomes 2 and 20.5 becomes 50. Zero is
    // accepted and raised to 1, while -1 and 50.5 lie outside and are refused. kVbw accepts both
    // of its end values and changes nothing. kDiscrete takes just the listed values, so 3 is
    // refused although it lies between 2 and 5.
    const RangeCase cases[] = {
        {kAtten, 0, VI_SUCCESS, 1},
        {kAtten, 1, VI_SUCCESS, 1},
        {kAtten, 1.5, VI_SUCCESS, 2},
        {kAtten, 2, VI_SUCCESS, 2},
        {kAtten, 20.5, VI_SUCCESS, 50},
        {kAtten, 50, VI_SUCCESS, 50},
        {kAtten, 50.5, IVI_ERROR_INVALID_VALUE, 0},
        {kAtten, -1, IVI_ERROR_INVALID_VALUE, 0},
        {kVbw, 1, VI_SUCCESS, 1},
        {kVbw, 50000000, VI_SUCCESS, 50000000},
        {kVbw, 0.5, IVI_ERROR_INVALID_VALUE, 0},
        {kVbw, 50000001, IVI_ERROR_INVALID_VALUE, 0},
        {kDiscrete, 2, VI_SUCCESS, 2},
        {kDiscrete, 5, VI_SUCCESS, 5},
        {kDiscrete, 3, IVI_ERROR_INVALID_VALUE, 0},
        {kDiscrete, 0, IVI_ERROR_INVALID_VALUE, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute " << c.id << " value " << c.value);
        Ivi_ClearErrorInfo(vi);
        // Check and set must agree on every row. The check goes first, so its answer cannot depend
        // on the value the set leaves behind.
        ViStatus st = c.id == kDiscrete ? Ivi_CheckAttributeViInt32(vi, "", c.id, 0, static_cast<ViInt32>(c.value))
                                        : Ivi_CheckAttributeViReal64(vi, "", c.id, 0, c.value);
        EXPECT_EQ(st, c.status) << "check";
        st = c.id == kDiscrete ? Ivi_SetAttributeViInt32(vi, "", c.id, 0, static_cast<ViInt32>(c.value))
                               : Ivi_SetAttributeViReal64(vi, "", c.id, 0, c.value);
        EXPECT_EQ(st, c.status) << "set";
        if (c.status == VI_SUCCESS) {
            // This holds also when the engine skips the write as unchanged: after 0 was coerced to
            // 1, a set of 1 leaves the last written value at 1.
            EXPECT_EQ(lastWritten(c.id), c.stored) << "the callback sees the coerced value";
        } else {
            EXPECT_EQ(primaryError(), 0) << "the driver's own refusal is its frame's to record";
            // The same refusal is repeated as the caller's own access, which does record an error.
            // The test for an empty record has to come before this call.
            st = c.id == kDiscrete ? Ivi_SetAttributeViInt32(vi, "", c.id, kUser, static_cast<ViInt32>(c.value))
                                   : Ivi_SetAttributeViReal64(vi, "", c.id, kUser, c.value);
            EXPECT_EQ(st, c.status) << "the caller's set";
            std::string e = elaboration();
            EXPECT_NE(e.find(c.id == kDiscrete ? "TEST_ATTR_DISCRETE" : c.id == kAtten ? "TEST_ATTR_ATTEN"
                                                                                       : "TEST_ATTR_VBW"),
                      std::string::npos)
                << e;
            char num[32];
            // Fifteen digits keep 50000001 whole; plain %g would give 5e+07, which the message
            // need not contain.
            std::snprintf(num, sizeof num, "%.15g", c.value);
            EXPECT_NE(e.find(num), std::string::npos) << e;
        }
    }
}

TEST_F(Engine, RangeCheckOffLetsValuesThroughAndCoercionsAreRecorded)
{
    open("RangeCheck=0,RecordCoercions=1");
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kDiscrete, 0, 3), VI_SUCCESS);
    EXPECT_EQ(lastWritten(kDiscrete), 3);
    // 60 lies above the table's last entry, so there is nothing to round it up to. It goes out as
    // given and leaves no coercion record, which is why the first record below is the one for 1.5.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kAtten, 0, 60), VI_SUCCESS);
    EXPECT_EQ(lastWritten(kAtten), 60);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kAtten, 0, 1.5), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kAtten, 0, 3), VI_SUCCESS);
    char rec[256];
    // A size of 0 asks for the space needed, terminator included, and leaves the record in the
    // queue for the next call.
    ViStatus need = Ivi_GetNextCoercionString(vi, 0, nullptr);
    ASSERT_GT(need, 1);
    ASSERT_EQ(Ivi_GetNextCoercionString(vi, sizeof rec, rec), VI_SUCCESS);
    EXPECT_EQ(std::string(rec), "Attribute TEST_ATTR_ATTEN was coerced from 1.5 to 2");
    EXPECT_EQ(static_cast<ViStatus>(std::strlen(rec) + 1), need);
    // The first record is gone, so this sees the second. Its text has "3" where the first had
    // "1.5", two characters less, hence need - 2. The buffer of 10 takes nine characters and the
    // terminator.
    ASSERT_EQ(Ivi_GetNextCoercionString(vi, 10, rec), need - 2) << "a cut copy keeps the record";
    EXPECT_EQ(std::strlen(rec), 9u);
    ASSERT_EQ(Ivi_GetNextCoercionString(vi, sizeof rec, rec), VI_SUCCESS);
    EXPECT_EQ(std::string(rec), "Attribute TEST_ATTR_ATTEN was coerced from 3 to 5");
    // An empty queue is no error: the call succeeds and gives an empty string.
    ASSERT_EQ(Ivi_GetNextCoercionString(vi, sizeof rec, rec), VI_SUCCESS);
    EXPECT_EQ(rec[0], 0) << "the queue is empty";
}

TEST_F(Engine, RepeatedAttributesKeepOneValuePerInstance)
{
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "TRACE1", kPerTrace, 0, 10), VI_SUCCESS);
    EXPECT_EQ(lastRepCapSeen(), "TRACE1");
    // Instance names match without regard to case, so "trace2" and "TRACE2" share one cache entry,
    // as the get further down shows.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "trace2", kPerTrace, 0, 20), VI_SUCCESS);
    EXPECT_EQ(lastRepCapSeen(), "TRACE2") << "callbacks get the instance's own spelling";
    ViInt32 a = 0, b = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE1", kPerTrace, 0, &a), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE2", kPerTrace, 0, &b), VI_SUCCESS);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    // Both gets were answered by what the sets had cached for each instance.
    EXPECT_EQ(counters(kPerTrace).reads, 0);

    char name[16];
    // Instances are numbered from 1, and the test driver has three of them, so 0 and 4 are both
    // out of range.
    ASSERT_EQ(Ivi_GetNthRepCapName(vi, "Trace", 3, sizeof name, name), VI_SUCCESS);
    EXPECT_STREQ(name, "TRACE3");
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Trace", 4, sizeof name, name), IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Trace", 0, sizeof name, name), IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Marker", 1, sizeof name, name), IVI_ENGINE_ERROR_UNKNOWN_REPCAP);
    // With a size of 0 the return value is the space needed: six characters of "TRACE1" and the
    // terminator.
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Trace", 1, 0, nullptr), 7);
    // A capability name can be defined once per session. The list of a new one may not hold an
    // empty entry, such as the one between the two commas below.
    EXPECT_EQ(Ivi_BuildRepCapTable(vi, "Trace", "A"), IVI_ENGINE_ERROR_REPCAP_EXISTS);
    EXPECT_EQ(Ivi_BuildRepCapTable(vi, "Bad", "A,,B"), IVI_ERROR_INVALID_PARAMETER);
}

TEST_F(Engine, DirectUserCallsRespectTheFlags)
{
    ViInt32 n = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kHidden, IVI_VAL_DIRECT_USER_CALL, &n), IVI_ERROR_IVI_ATTR_NOT_READABLE);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kHidden, IVI_VAL_DIRECT_USER_CALL, 1), IVI_ERROR_IVI_ATTR_NOT_WRITABLE);
    // A check counts as a write for the access rules, so an attribute closed to the caller refuses
    // it as not writable.
    EXPECT_EQ(Ivi_CheckAttributeViInt32(vi, "", kHidden, IVI_VAL_DIRECT_USER_CALL, 1), IVI_ERROR_IVI_ATTR_NOT_WRITABLE);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kUserReadOnly, IVI_VAL_DIRECT_USER_CALL, 1), IVI_ERROR_IVI_ATTR_NOT_WRITABLE);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kUserReadOnly, IVI_VAL_DIRECT_USER_CALL, &n), VI_SUCCESS);
    EXPECT_EQ(n, 4);
    // The driver itself (option flags 0) may do both.
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kHidden, 0, 8), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kHidden, 0, &n), VI_SUCCESS);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kUserReadOnly, 0, 9), VI_SUCCESS);
    // Engine-owned attributes that nobody may set.
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, "x"), IVI_ERROR_IVI_ATTR_NOT_WRITABLE);
    // This attribute holds a function pointer the engine calls. The driver sets it with option 0,
    // but a caller cannot read it.
    ViAddr p = nullptr;
    EXPECT_EQ(Ivi_GetAttributeViAddr(vi, "", IVI_ATTR_CHECK_STATUS_CALLBACK, IVI_VAL_DIRECT_USER_CALL, &p),
              IVI_ERROR_IVI_ATTR_NOT_READABLE);
}

TEST_F(Engine, FlagsCanBeChangedByTheDriver)
{
    IviAttrFlags f = 0;
    // The present flags are read first so that the change below alters two bits and keeps the
    // other low sixteen.
    ASSERT_EQ(Ivi_GetAttributeFlags(vi, IVI_ATTR_IO_RESOURCE_DESCRIPTOR, &f), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, 0, "TCPIP::x"), IVI_ERROR_IVI_ATTR_NOT_WRITABLE);
    // Clears bit 0x4 and sets bit 0x10. Afterwards the driver's own set succeeds, while the same
    // set as a direct user call is still refused.
    ASSERT_EQ(Ivi_SetAttributeFlags(vi, IVI_ATTR_IO_RESOURCE_DESCRIPTOR, (f & 0xFFFB) | 0x10), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, 0, "TCPIP::x"), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, IVI_VAL_DIRECT_USER_CALL, "y"),
              IVI_ERROR_IVI_ATTR_NOT_WRITABLE);
    char buf[32];
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, 0, sizeof buf, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "TCPIP::x");
}

TEST_F(Engine, StringsFollowTheReturnedTextRuleAndAreCopied)
{
    char buf[64];
    // "instrument text" is 15 characters.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kText, 0, 0, nullptr), 16);
    // A buffer of 5 takes "inst" and the terminator. The return value is the full size, 16, which
    // tells a cut copy from a complete one, for which the result is VI_SUCCESS.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kText, 0, 5, buf), 16);
    EXPECT_STREQ(buf, "inst");
    // A size of -1 copies the whole text without a limit, so the buffer must be known to be large
    // enough.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kText, 0, -1, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "instrument text");
    // 16 is the smallest size that fits the text, and it counts as a complete copy.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kText, 0, 16, buf), VI_SUCCESS);
    EXPECT_EQ(counters(kText).reads, 1) << "the first get cached the callback's text";

    char mine[] = "caller text";
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", kText, 0, mine), VI_SUCCESS);
    EXPECT_EQ(lastWrittenText(), "caller text");
    // Overwrites the caller's array in place; both texts have 11 characters. The get below still
    // gives the old text, so the engine cannot have kept the pointer.
    std::strcpy(mine, "changed!!!!");
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", kText, 0, sizeof buf, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "caller text");
    // The literal has another address than the array set before, so skipping this write shows that
    // texts are compared by content.
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", kText, 0, "caller text"), VI_SUCCESS);
    EXPECT_EQ(counters(kText).writes, 1);

    // The call hands text to a string read in progress. Outside a read callback there is none, so
    // it is refused.
    EXPECT_EQ(Ivi_SetValInStringCallback(vi, kText, "x"), IVI_ENGINE_ERROR_NO_STRING_READ);
}

TEST_F(Engine, AllTypesStoreTheirValues)
{
    // Bit 40 does not fit in 32 bits, so a value cut down anywhere on the way would come back as
    // 0.
    ASSERT_EQ(Ivi_SetAttributeViInt64(vi, "", kWide, 0, (ViInt64)1 << 40), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViSession(vi, "", kHandle, 0, 77), VI_SUCCESS);
    int cell = 0;
    ASSERT_EQ(Ivi_SetAttributeViAddr(vi, "", kAddress, 0, &cell), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, "", kFlag, 0, 2), VI_SUCCESS);
    ViInt64 w = 0;
    ViSession h = 0;
    ViAddr p = nullptr;
    ViBoolean b = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt64(vi, "", kWide, 0, &w), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViSession(vi, "", kHandle, 0, &h), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViAddr(vi, "", kAddress, 0, &p), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViBoolean(vi, "", kFlag, 0, &b), VI_SUCCESS);
    EXPECT_EQ(w, (ViInt64)1 << 40);
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(p, &cell);
    EXPECT_EQ(b, 2) << "booleans are kept as given";
}

TEST_F(Engine, CallbacksMayReenterTheEngine)
{
    // The outer get is still running when its callback calls the engine again. A session lock that
    // one thread cannot take twice would hang here.
    setInstrumentValue(kReal, 4);
    ViInt32 n = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", kReentrant, 0, &n), VI_SUCCESS);
    EXPECT_EQ(n, 5);
}

struct BadInput {
    const char *what;
    ViStatus (*call)(ViSession, ViInt32 opt);
    ViStatus status;
    bool access;  // an attribute access, whose option flags decide who records
};

// A refused access records the engine's text when the caller made it
// (IVI_VAL_DIRECT_USER_CALL) and nothing when the driver did: the driver's
// frame records it with the parameter's position and label.  Every other
// operation records its refusal.
TEST_F(Engine, BadInputGivesAClearStatusAndErrorInformation)
{
    // Longer than the engine accepts for a name. It is static so that the lambdas below can use it
    // without a capture; a lambda that captures does not convert to the plain function pointer in
    // BadInput.
    static std::string longName(300, 'x');
    const BadInput cases[] = {
        {"null output", [](ViSession v, ViInt32 o) { return Ivi_GetAttributeViReal64(v, "", kReal, o, nullptr); }, IVI_ERROR_NULL_POINTER, true},
        {"null text", [](ViSession v, ViInt32 o) { return Ivi_SetAttributeViString(v, "", kText, o, nullptr); }, IVI_ERROR_NULL_POINTER, true},
        {"null check text", [](ViSession v, ViInt32 o) { return Ivi_CheckAttributeViString(v, "", kText, o, nullptr); }, IVI_ERROR_NULL_POINTER, true},
        {"null buffer", [](ViSession v, ViInt32 o) { return Ivi_GetAttributeViString(v, "", kText, o, 10, nullptr); }, IVI_ERROR_NULL_POINTER, true},
        {"unknown id", [](ViSession v, ViInt32 o) { ViInt32 n; return Ivi_GetAttributeViInt32(v, "", 4242, o, &n); }, IVI_ERROR_INVALID_ATTRIBUTE, true},
        {"type mismatch", [](ViSession v, ViInt32 o) { ViInt32 n; return Ivi_GetAttributeViInt32(v, "", kReal, o, &n); }, IVI_ENGINE_ERROR_TYPE_MISMATCH, true},
        {"set type mismatch", [](ViSession v, ViInt32 o) { return Ivi_SetAttributeViBoolean(v, "", kText, o, 1); }, IVI_ENGINE_ERROR_TYPE_MISMATCH, true},
        {"not writable", [](ViSession v, ViInt32 o) { return Ivi_SetAttributeViInt32(v, "", IVI_ATTR_ENGINE_MAJOR_VERSION, o, 2); }, IVI_ERROR_IVI_ATTR_NOT_WRITABLE, true},
        {"no instance", [](ViSession v, ViInt32 o) { ViInt32 n; return Ivi_GetAttributeViInt32(v, "", kPerTrace, o, &n); }, IVI_ERROR_CHANNEL_NAME_REQUIRED, true},
        {"null instance", [](ViSession v, ViInt32 o) { ViInt32 n; return Ivi_GetAttributeViInt32(v, nullptr, kPerTrace, o, &n); }, IVI_ERROR_CHANNEL_NAME_REQUIRED, true},
        {"unknown instance", [](ViSession v, ViInt32 o) { ViInt32 n; return Ivi_GetAttributeViInt32(v, "TRACE9", kPerTrace, o, &n); }, IVI_ERROR_UNKNOWN_CHANNEL_NAME, true},
        {"long instance", [](ViSession v, ViInt32 o) { return Ivi_SetAttributeViInt32(v, longName.c_str(), kPerTrace, o, 1); }, IVI_ENGINE_ERROR_TEXT_TOO_LONG, true},
        {"instance on plain", [](ViSession v, ViInt32 o) { ViReal64 r; return Ivi_GetAttributeViReal64(v, "TRACE1", kReal, o, &r); }, IVI_ENGINE_ERROR_CHANNEL_NAME_NOT_ALLOWED, true},
        {"null attr name", [](ViSession v, ViInt32) { return Ivi_AddAttributeViInt32(v, 5555, nullptr, 0, 0, nullptr, nullptr, nullptr); }, IVI_ERROR_NULL_POINTER, false},
        {"long attr name", [](ViSession v, ViInt32) { return Ivi_AddAttributeViInt32(v, 5555, longName.c_str(), 0, 0, nullptr, nullptr, nullptr); }, IVI_ENGINE_ERROR_TEXT_TOO_LONG, false},
        {"duplicate id", [](ViSession v, ViInt32) { return Ivi_AddAttributeViInt32(v, kReal, "DUP", 0, 0, nullptr, nullptr, nullptr); }, IVI_ENGINE_ERROR_ATTRIBUTE_EXISTS, false},
        {"unknown repcap", [](ViSession v, ViInt32) { return Ivi_AddRepeatedAttributeViInt32(v, "Nope", 5556, "R", 0, 0, nullptr, nullptr, nullptr); }, IVI_ENGINE_ERROR_UNKNOWN_REPCAP, false},
        {"invalidation of unknown", [](ViSession v, ViInt32) { return Ivi_AddAttributeInvalidation(v, kReal, 999, VI_TRUE); }, IVI_ERROR_INVALID_ATTRIBUTE, false},
        {"invalidate unknown instance", [](ViSession v, ViInt32) { return Ivi_InvalidateAttribute(v, "TRACE9", kPerTrace); }, IVI_ERROR_UNKNOWN_CHANNEL_NAME, false},
        {"null flags", [](ViSession v, ViInt32) { return Ivi_GetAttributeFlags(v, kReal, nullptr); }, IVI_ERROR_NULL_POINTER, false},
    };
    for (const auto &c : cases) {
        // Rows that are not attribute accesses ignore the option, so they must give the same
        // result and the same record in both passes.
        for (ViInt32 opt : {kUser, ViInt32{0}}) {
            SCOPED_TRACE(std::string(c.what) + (opt ? " by the caller" : " by the driver"));
            // Without this, a record left by an earlier step could pass for the one this call
            // should make, or spoil the check that none was made.
            Ivi_ClearErrorInfo(vi);
            EXPECT_EQ(c.call(vi, opt), c.status);
            ViStatus p = 0, s = 0;
            char e[256] = {};
            ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, e), VI_SUCCESS);
            if (opt == 0 && c.access) {
                EXPECT_EQ(p, 0);
                EXPECT_STREQ(e, "");
            } else {
                EXPECT_EQ(p, c.status);
                if (c.access) {
                    EXPECT_EQ(s, 0) << "no position: the engine knows no parameter";
                }
                EXPECT_GT(std::strlen(e), 10u);
            }
        }
    }
}

TEST_F(Engine, RangeTableIsReportedAndAttributesAreListedInOrder)
{
    IviRangeTablePtr t = nullptr;
    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, "", kAtten, &t), VI_SUCCESS);
    // The engine hands out the driver's own table, not a copy, so the addresses are compared. An
    // attribute without a table gives success and a null pointer.
    EXPECT_EQ(t, &attenTable);
    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, "", kFlag, &t), VI_SUCCESS);
    EXPECT_EQ(t, nullptr);
    ViInt32 count = 0;
    // The first call, without room, just reports the number of attributes; the second fills an
    // array of that size.
    ASSERT_EQ(iviListAttributes(vi, 0, nullptr, &count), VI_SUCCESS);
    std::vector<ViAttr> ids(static_cast<size_t>(count));
    ASSERT_EQ(iviListAttributes(vi, count, ids.data(), &count), VI_SUCCESS);
    // The engine's own attributes come before those the driver adds, and kDiscrete directly
    // follows kReal among the latter.
    EXPECT_EQ(ids.front(), static_cast<ViAttr>(IVI_ATTR_RANGE_CHECK));
    EXPECT_EQ(ids.back(), kReentrant);
    auto real = std::find(ids.begin(), ids.end(), kReal);
    ASSERT_NE(real, ids.end());
    EXPECT_EQ(*(real + 1), kDiscrete);
}

// ---- non-finite reals and the cache comparison ----------------------------------

TEST_F(Engine, NonFiniteRealsAreRefusedBeforeAnyCallback)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Value {
        double v;
        const char *text;
    } values[] = {{inf, "inf"}, {-inf, "-inf"}, {nan, "nan"}, {-nan, "nan"}};
    // All calls share one signature, so a single loop covers set and check, each by driver and
    // caller, and the set that touches the cache alone.
    struct Call {
        const char *name;
        ViStatus (*fn)(ViSession, ViConstString, ViAttr, ViInt32, ViReal64);
        ViInt32 opt;
    } calls[] = {{"set", Ivi_SetAttributeViReal64, 0},
                 {"set by the caller", Ivi_SetAttributeViReal64, IVI_VAL_DIRECT_USER_CALL},
                 {"set in the cache only", Ivi_SetAttributeViReal64, IVI_VAL_SET_CACHE_ONLY},
                 {"check", Ivi_CheckAttributeViReal64, 0},
                 {"check by the caller", Ivi_CheckAttributeViReal64, IVI_VAL_DIRECT_USER_CALL}};
    struct Target {
        ViAttr id;
        const char *name;
    } targets[] = {{kReal, "TEST_ATTR_REAL"}, {kVbw, "TEST_ATTR_VBW"}, {kSimCallbacks, "TEST_ATTR_SIM_CALLBACKS"}};
    // The refusal does not depend on the range check or on an instrument being there, so it is
    // repeated with the range check off and under simulation.
    for (const char *options : {"", "RangeCheck=0", "Simulate=1"}) {
        // Opening overwrites the handle, so the old session is disposed of first.
        Ivi_Dispose(vi);
        open(options);
        for (const auto &target : targets) {
            // Puts a known value in the cache, one that lies within the limits of kVbw too. Each
            // refused value must leave it as it is.
            ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", target.id, 0, 5.0), VI_SUCCESS);
            // Taken as a baseline because the count after the set of 5.0 depends on the session:
            // under simulation kReal writes nothing, while kSimCallbacks does.
            const int writes = counters(target.id).writes;
            for (const auto &value : values) {
                for (const auto &call : calls) {
                    SCOPED_TRACE(std::string(options) + " / " + target.name + " / " + call.name + " / " + value.text);
                    EXPECT_EQ(call.fn(vi, "", target.id, call.opt, value.v), IVI_ERROR_INVALID_VALUE);
                    std::string e = elaboration();
                    if (call.opt & kUser) {
                        EXPECT_NE(e.find(target.name), std::string::npos) << e;
                        EXPECT_NE(e.find(value.text), std::string::npos) << e;
                    } else {
                        EXPECT_EQ(e, "") << "the driver's own refusal is its frame's to record";
                    }
                }
            }
            EXPECT_EQ(counters(target.id).writes, writes) << target.name;
            ViReal64 v = 0;
            ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", target.id, 0, &v), VI_SUCCESS);
            EXPECT_EQ(v, 5.0) << "a refused value leaves the cache alone";
        }
    }
}

TEST_F(Engine, CacheComparisonIsRightForEveryFiniteValue)
{
    const double maxD = std::numeric_limits<double>::max();
    const double minDenormal = std::numeric_limits<double>::denorm_min();
    // The tolerance is relative, about 1e-14 of the value: from 1.0, a step of 1e-15 is skipped
    // and one of 1e-13 is sent. It gives no allowance near zero, so 0.0 and 1e-300 differ, and so
    // do the smallest denormal and its double. Zero and negative zero count as equal.
    struct Case {
        double cached, next;
        bool sent;
    } cases[] = {
        {0.0, 0.0, false},
        {0.0, -0.0, false},
        {0.0, 1e-300, true},
        {1e-300, 0.0, true},
        {minDenormal, minDenormal, false},
        {minDenormal, 2 * minDenormal, true},
        {minDenormal, -minDenormal, true},
        {1.0, 1.0 + 1e-15, false},  // within the default 14 digits
        {1.0, 1.0 + 1e-13, true},
        {-3.0, -3.0 * (1 + 1e-16), false},
        {-3.0, 3.0, true},
        {1e-300, 1e-300 * (1 + 1e-15), false},
        {1e-300, 2e-300, true},
        {maxD, maxD * (1 - 1e-15), false},
        {maxD, maxD / 2, true},
        {maxD, -maxD, true},  // the difference overflows
        {-maxD, maxD, true},
        {1e300, 1e300 * (1 + 1e-13), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cached << " then " << c.next);
        // Emptying the cache makes the first set of each row go out, so the row compares with its
        // own cached value and not with what the row before it left.
        ASSERT_EQ(Ivi_InvalidateAllAttributes(vi), VI_SUCCESS);
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, c.cached), VI_SUCCESS);
        const int writes = counters(kReal).writes;
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, c.next), VI_SUCCESS);
        EXPECT_EQ(counters(kReal).writes - writes, c.sent ? 1 : 0);
    }
    // An instrument may still report a non-finite value; a set after it is sent.
    for (double odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        ASSERT_EQ(Ivi_InvalidateAllAttributes(vi), VI_SUCCESS);
        // The value has to come in by a read, since a set would refuse it. For infinity, a
        // tolerance scaled by the cached value would itself be infinite and make 1.0 look equal;
        // NaN compares unequal to everything.
        setInstrumentValue(kReal, odd);
        ViReal64 v = 0;
        ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
        const int writes = counters(kReal).writes;
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 1.0), VI_SUCCESS);
        EXPECT_EQ(counters(kReal).writes - writes, 1) << odd;
    }
}

// ---- the status check after a caller's own access ------------------------------

struct StatusChecks {
    // Static because the engine calls a plain function pointer, which has no object to keep a
    // count in. The values outlast a session, so openWith resets them.
    static inline std::atomic<int> calls{0};
    static inline std::atomic<ViStatus> result{VI_SUCCESS};
    static ViStatus _VI_FUNCC callback(ViSession, ViSession)
    {
        ++calls;
        return result.load();
    }
};

class EngineStatusCheck : public Engine {
protected:
    // The callback is an attribute of the session, so every new session needs it installed again.
    // It goes in after the counters are reset and before the test makes an access.
    void openWith(const char *options)
    {
        if (vi) Ivi_Dispose(vi);
        open(options);
        StatusChecks::calls = 0;
        StatusChecks::result = VI_SUCCESS;
        ASSERT_EQ(Ivi_SetAttributeViAddr(vi, "", IVI_ATTR_CHECK_STATUS_CALLBACK, 0,
                                         reinterpret_cast<ViAddr>(&StatusChecks::callback)),
                  VI_SUCCESS);
    }
    static constexpr ViInt32 kUser = IVI_VAL_DIRECT_USER_CALL;
};

TEST_F(EngineStatusCheck, CallbacksMakeACheckDueAndCallersOwnAccessRunsIt)
{
    openWith("QueryInstrStatus=1");
    EXPECT_FALSE(Ivi_NeedToCheckStatus(vi));
    // The driver's own accesses only mark the check as due.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 2.0), VI_SUCCESS);
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));
    EXPECT_EQ(StatusChecks::calls, 0);
    // A caller's access runs it once it is due, and it is then no longer due.
    ViReal64 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, kUser, &v), VI_SUCCESS);  // cached, but a check is due
    EXPECT_EQ(StatusChecks::calls, 1);
    EXPECT_FALSE(Ivi_NeedToCheckStatus(vi));
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, kUser, &v), VI_SUCCESS);
    EXPECT_EQ(StatusChecks::calls, 1) << "nothing was sent since";
    // This set and the three accesses after it each reach a callback, the two gets because nothing
    // was cached yet. Each therefore makes a check due and runs it: 1 + 4 = 5.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, kUser, 3.0), VI_SUCCESS);
    ViChar text[64];
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", kText, kUser, sizeof text, text), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", kText, kUser, "new"), VI_SUCCESS);
    ViInt32 n = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE2", kPerTrace, kUser, &n), VI_SUCCESS);
    EXPECT_EQ(StatusChecks::calls, 5);

    // A failed access is not checked, and leaves the check due.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 4.0), VI_SUCCESS);
    const ViStatus kTimeout = static_cast<ViStatus>(0xBFFF0015);
    failNextCallback(kTimeout);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, kUser, 5.0), kTimeout);
    // 1e9 is above the limit of kVbw, so it fails before a callback runs. The call before it
    // failed inside the callback; neither leads to a status check.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kVbw, kUser, 1e9), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(StatusChecks::calls, 5);
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));

    // A failing check is the access's result; the check stays due.
    StatusChecks::result = IVI_ERROR_INSTRUMENT_STATUS;
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, kUser, 6.0), IVI_ERROR_INSTRUMENT_STATUS);
    // The check runs after the write, so the value has reached the instrument although the access
    // returns an error.
    EXPECT_EQ(lastWritten(kReal), 6.0);
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi));
    EXPECT_EQ(StatusChecks::calls, 6);
}

TEST_F(EngineStatusCheck, NoCheckWhenNotAskedForSimulatingOrForAttributesThatNeedNone)
{
    openWith("");
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kReal, kUser, 2.0), VI_SUCCESS);
    // The driver can see that a check is due even when the option is off; the option decides
    // whether a caller's access runs it.
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi)) << "due, but nobody asked for it";
    EXPECT_EQ(StatusChecks::calls, 0);

    openWith("QueryInstrStatus=1,Simulate=1");
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kSimCallbacks, kUser, 2.0), VI_SUCCESS);
    // The write callback did run, so the missing check comes from simulation and not from a lack
    // of traffic.
    EXPECT_EQ(counters(kSimCallbacks).writes, 1);
    EXPECT_FALSE(Ivi_NeedToCheckStatus(vi)) << "a simulated instrument has no status";
    EXPECT_EQ(StatusChecks::calls, 0);

    openWith("QueryInstrStatus=1");
    IviAttrFlags flags = 0;
    ASSERT_EQ(Ivi_GetAttributeFlags(vi, kNever, &flags), VI_SUCCESS);
    // The new flag is added to those already set, so the attribute stays uncached and both
    // accesses below really reach their callbacks.
    ASSERT_EQ(Ivi_SetAttributeFlags(vi, kNever, flags | IVI_VAL_DONT_CHECK_STATUS), VI_SUCCESS);
    ViInt32 n = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", kNever, kUser, &n), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kNever, kUser, 9), VI_SUCCESS);
    EXPECT_FALSE(Ivi_NeedToCheckStatus(vi));
    // Marks a check as due by hand. The set after it is a caller's access that would otherwise run
    // the check, but the attribute's flag holds it back.
    ASSERT_EQ(Ivi_SetNeedToCheckStatus(vi, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kNever, kUser, 10), VI_SUCCESS);
    EXPECT_EQ(StatusChecks::calls, 0);
    EXPECT_TRUE(Ivi_NeedToCheckStatus(vi)) << "left for the next access that is checked";
}

}  // namespace
