// SPDX-License-Identifier: MIT
#include "test_driver.h"

#include <mutex>
#include <unordered_map>

namespace ivitest {
namespace {

// Plays an instrument in memory behind a set of engine attributes. openTestSession registers the
// attributes with their callbacks, and the engine calls these when it needs the instrument; tests
// load values, text or a one-time failure beforehand and ask for counts and written data
// afterwards. The state is global, so sessions share it until resetInstrument clears it. gMutex
// guards the maps and strings and is not recursive: code holding it must not call counters or
// valueOf, or go back into the engine.
std::mutex gMutex;
// Reads come from gValues and writes land in gWritten, so a write does not change what a read
// callback returns: after writing 5 over a loaded 2, lastWritten gives 5 and readInt still gives
// 2. An id missing from the map reads as 0.
std::unordered_map<ViAttr, double> gValues, gWritten;
std::unordered_map<ViAttr, Counters> gCounters;
std::string gText = "instrument text", gWrittenText, gRepCap;
std::atomic<ViStatus> gFail{0};

double valueOf(ViAttr id)
{
    std::lock_guard<std::mutex> g(gMutex);
    return gValues[id];
}

// Fetches and clears the status in one step, so two callbacks running at once cannot both report
// the same armed failure.
ViStatus takeFailure() { return gFail.exchange(0); }

ViStatus readInt(ViSession, ViSession, ViConstString rep, ViAttr id, ViInt32 *v)
{
    // Counted before the failure check, so failed calls count too. The mutex is free again when
    // the increment runs, which is why the counts are atomic.
    counters(id).reads++;
    if (ViStatus f = takeFailure()) return f;
    {
        // This scope must end before valueOf, which locks the same mutex; one lock around both
        // would deadlock.
        std::lock_guard<std::mutex> g(gMutex);
        gRepCap = rep;
    }
    *v = static_cast<ViInt32>(valueOf(id));
    return VI_SUCCESS;
}
ViStatus writeInt(ViSession, ViSession, ViConstString rep, ViAttr id, ViInt32 v)
{
    counters(id).writes++;
    // A failed write returns before the state is touched, so lastWritten still gives the previous
    // value.
    if (ViStatus f = takeFailure()) return f;
    std::lock_guard<std::mutex> g(gMutex);
    gWritten[id] = v;
    gRepCap = rep;
    return VI_SUCCESS;
}
ViStatus readReal(ViSession, ViSession, ViConstString, ViAttr id, ViReal64 *v)
{
    counters(id).reads++;
    if (ViStatus f = takeFailure()) return f;
    *v = valueOf(id);
    return VI_SUCCESS;
}
ViStatus writeReal(ViSession, ViSession, ViConstString, ViAttr id, ViReal64 v)
{
    counters(id).writes++;
    if (ViStatus f = takeFailure()) return f;
    std::lock_guard<std::mutex> g(gMutex);
    gWritten[id] = v;
    return VI_SUCCESS;
}
ViStatus readText(ViSession vi, ViSession, ViConstString, ViAttr id, const ViConstString)
{
    counters(id).reads++;
    if (ViStatus f = takeFailure()) return f;
    std::string t;
    {
        // Copied under the lock, then handed over with the mutex free, so a concurrent
        // setInstrumentText cannot change the string in use.
        std::lock_guard<std::mutex> g(gMutex);
        t = gText;
    }
    return Ivi_SetValInStringCallback(vi, id, t.c_str());
}
ViStatus writeText(ViSession, ViSession, ViConstString, ViAttr id, ViConstString v)
{
    counters(id).writes++;
    if (ViStatus f = takeFailure()) return f;
    std::lock_guard<std::mutex> g(gMutex);
    gWrittenText = v;
    return VI_SUCCESS;
}
// Re-enters the engine on the same session from inside a callback.
ViStatus readReentrant(ViSession vi, ViSession, ViConstString, ViAttr id, ViInt32 *v)
{
    counters(id).reads++;
    ViReal64 inner = 0;
    // An armed failure is not taken here but by readReal, if the engine has to call it, and then
    // comes back through st. With kReal at 1.5 the cast drops the fraction and the result is 2.
    ViStatus st = Ivi_GetAttributeViReal64(vi, "", kReal, 0, &inner);
    if (st < 0) return st;
    ViBoolean has = VI_FALSE;
    st = Ivi_LockSession(vi, &has);
    if (st < 0) return st;
    Ivi_UnlockSession(vi, &has);
    *v = static_cast<ViInt32>(inner) + 1;
    return VI_SUCCESS;
}

// The last-entry marker ends the table, so new rows go before it.
IviRangeTableEntry discreteEntries[] = {
    {1, 0, 0, (ViString) "ONE", 0},
    {2, 0, 0, (ViString) "TWO", 0},
    {5, 0, 0, (ViString) "FIVE", 0},
    {IVI_RANGE_TABLE_LAST_ENTRY}};
// A row gives minimum, maximum and the value coerced to: 3 lies in 2 to 5 and becomes 5.
// Neighbours share an endpoint, so 5 itself fits two rows, the earlier giving 5 and the later 10.
IviRangeTableEntry attenEntries[] = {
    {0, 1, 1, (ViString) "", 0},
    {1, 2, 2, (ViString) "", 0},
    {2, 5, 5, (ViString) "", 0},
    {5, 10, 10, (ViString) "", 0},
    {10, 20, 20, (ViString) "", 0},
    {20, 50, 50, (ViString) "", 0},
    {IVI_RANGE_TABLE_LAST_ENTRY}};
IviRangeTableEntry vbwEntries[] = {{1, 50000000, 0, (ViString) "", 0}, {IVI_RANGE_TABLE_LAST_ENTRY}};

}  // namespace

IviRangeTable discreteTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, discreteEntries};
IviRangeTable attenTable = {IVI_VAL_COERCED, VI_TRUE, VI_TRUE, nullptr, attenEntries};
IviRangeTable vbwTable = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, vbwEntries};

Counters &counters(ViAttr id)
{
    std::lock_guard<std::mutex> g(gMutex);
    return gCounters[id];  // node-based: references stay valid
}

void resetInstrument()
{
    std::lock_guard<std::mutex> g(gMutex);
    gValues.clear();
    gWritten.clear();
    // Zeroed in place because tests may hold references from counters; clearing the map would
    // leave them dangling.
    for (auto &c : gCounters) c.second.reads = 0, c.second.writes = 0;
    gText = "instrument text";
    gWrittenText.clear();
    gRepCap.clear();
    // Drops a failure that no callback took, so it cannot surface in the next test.
    gFail = 0;
}

void setInstrumentValue(ViAttr id, double v)
{
    std::lock_guard<std::mutex> g(gMutex);
    gValues[id] = v;
}
double lastWritten(ViAttr id)
{
    std::lock_guard<std::mutex> g(gMutex);
    return gWritten[id];
}
std::string lastWrittenText()
{
    std::lock_guard<std::mutex> g(gMutex);
    return gWrittenText;
}
std::string lastRepCapSeen()
{
    std::lock_guard<std::mutex> g(gMutex);
    return gRepCap;
}
void setInstrumentText(const std::string &t)
{
    std::lock_guard<std::mutex> g(gMutex);
    gText = t;
}
void failNextCallback(ViStatus st) { gFail = st; }

ViStatus openTestSession(const char *options, ViSession *vi)
{
    ViStatus st = Ivi_SpecificDriverNew("TEST", options, vi);
    if (st < 0) return st;
    ViSession s = *vi;
// Leaves openTestSession at the first negative status; positive ones are warnings and registration
// goes on.
#define STEP(call) \
    do { \
        st = (call); \
        if (st < 0) return st; \
    } while (0)
    // Must come before the repeated attribute below, which refers to "Trace" by name.
    STEP(Ivi_BuildRepCapTable(s, "Trace", "TRACE1,TRACE2,TRACE3"));
    STEP(Ivi_AddAttributeViReal64(s, kReal, "TEST_ATTR_REAL", 1.5, 0, readReal, writeReal, nullptr, 0));
    // The defaults of the attributes with tables fit them: 1 is a discrete entry, 10 lies within 0
    // to 50 and 1e6 within 1 to 50000000.
    STEP(Ivi_AddAttributeViInt32(s, kDiscrete, "TEST_ATTR_DISCRETE", 1, 0, readInt, writeInt, &discreteTable));
    STEP(Ivi_AddAttributeViReal64(s, kAtten, "TEST_ATTR_ATTEN", 10, 0, readReal, writeReal, &attenTable, 0));
    STEP(Ivi_AddAttributeViReal64(s, kVbw, "TEST_ATTR_VBW", 1e6, 0, readReal, writeReal, &vbwTable, 0));
    STEP(Ivi_AddAttributeViInt32(s, kNever, "TEST_ATTR_NEVER", 7, IVI_VAL_NEVER_CACHE, readInt, writeInt, nullptr));
    STEP(Ivi_AddAttributeViInt32(s, kHidden, "TEST_ATTR_HIDDEN", 3, IVI_VAL_HIDDEN, nullptr, nullptr, nullptr));
    STEP(Ivi_AddAttributeViInt32(s, kUserReadOnly, "TEST_ATTR_USER_READ_ONLY", 4, IVI_VAL_NOT_USER_WRITABLE, nullptr,
                                 nullptr, nullptr));
    STEP(Ivi_AddAttributeViString(s, kText, "TEST_ATTR_TEXT", "default text", 0, readText, writeText));
    STEP(Ivi_AddAttributeViBoolean(s, kFlag, "TEST_ATTR_FLAG", VI_FALSE, 0, nullptr, nullptr));
    STEP(Ivi_AddAttributeViReal64(s, kSimCallbacks, "TEST_ATTR_SIM_CALLBACKS", 0, IVI_VAL_USE_CALLBACKS_FOR_SIMULATION,
                                  readReal, writeReal, nullptr, 0));
    STEP(Ivi_AddRepeatedAttributeViInt32(s, "Trace", kPerTrace, "TEST_ATTR_PER_TRACE", 0, 0, readInt, writeInt, nullptr));
    STEP(Ivi_AddAttributeViInt32(s, kTrigger, "TEST_ATTR_TRIGGER", 0, 0, nullptr, writeInt, nullptr));
    STEP(Ivi_AddAttributeViInt64(s, kWide, "TEST_ATTR_WIDE", 0, 0, nullptr, nullptr, nullptr));
    STEP(Ivi_AddAttributeViSession(s, kHandle, "TEST_ATTR_HANDLE", 0, 0, nullptr, nullptr));
    STEP(Ivi_AddAttributeViAddr(s, kAddress, "TEST_ATTR_ADDRESS", nullptr, 0, nullptr, nullptr));
    STEP(Ivi_AddAttributeViInt32(s, kReentrant, "TEST_ATTR_REENTRANT", 0, IVI_VAL_NEVER_CACHE, readReentrant, nullptr, nullptr));
    // Links attributes by id, so it follows the registration of both ends.
    STEP(Ivi_AddAttributeInvalidation(s, kTrigger, kReal, VI_TRUE));
    STEP(Ivi_AddAttributeInvalidation(s, kTrigger, kPerTrace, VI_TRUE));
#undef STEP
    return VI_SUCCESS;
}

}  // namespace ivitest
