// SPDX-License-Identifier: MIT
// Every read and write form of the generic callbacks, through a table of test
// attributes registered next to the driver's own, on a session talking to the
// emulator.  Each case gives the reply the instrument sends (if any), and the
// bytes and value that must result.
#include <string>
#include <vector>

#include "attributes/attribute_rows.h"
#include "attributes/value_tables.h"
#include "driver_fixture.h"

namespace zemro::testing {
namespace {

using namespace rows;

// All rows in kTestRows carry this flag, so a get runs the read callback and a set runs the write
// callback even when the engine already holds a value. NumericReads depends on it: it reads
// kRealNumeric twice in a row and must see 1.5E9 first and -12.25 next, not the first value again.
constexpr IviAttrFlags kNeverCache = IVI_VAL_NEVER_CACHE;
// Each entry gives a keyword, how many of its characters are compared, and the value it stands
// for. With a length of 3, the reply "NEGative" still yields 2 because its first three characters
// are NEG.
constexpr KeywordCase kSlopeWords[] = {{"POS", 3, 1}, {"NEG", 3, 2}};
// Maps a value to the complete command, line feed included, with no number formatted in. A value
// missing here, such as 5, makes switchWrite send nothing and still succeed.
constexpr SwitchCase kModeCommands[] = {{1, ":TEST:MODE ONE\n"}, {2, ":TEST:MODE TWO\n"}};

// The ids run on from 1159001 in declaration order, so kMarkerKeyword comes out as 1159018. Adding
// a name in the middle shifts the ids after it; the tests use the names, so that is harmless as
// long as the ids stay clear of the driver's own.
enum : ViAttr {
    kRealNumeric = 1159001,
    kIntNumeric,
    kMarkerNumeric,
    kTraceNumeric,
    kConstNumeric,
    kBoolean,
    kDirectBoolean,
    kKeyword,
    kCompare,
    kCompareFallback,
    kText,
    kMarkerText,
    kFixed,
    kEmpty,
    kSwitch,
    kFormatted,
    kLimitLineNumeric,
    kMarkerKeyword,
};

// One row per callback form under test. Where a command holds an instance number, that number
// fills the first %d and the value fills the conversion after it, so ":TEST:MARK%d:X %lf" becomes
// ":TEST:MARK4:X 1000000.000000". The 7.5 in the kEmpty row is the default the engine reports
// before any set. The trailing "Trace" in the kTraceNumeric row is what lets that attribute be
// addressed as "TRACE3".
constexpr AttributeRow kTestRows[] = {
    {kRealNumeric, "T_REAL", AttrType::Real64, 0, nullptr, kNeverCache, nullptr, numericRead(":TEST:REAL?\n"), numericWrite(":TEST:REAL %lf\n")},
    {kIntNumeric, "T_INT", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, numericRead(":TEST:INT?\n"), numericWrite(":TEST:INT %d\n")},
    {kMarkerNumeric, "T_MARK", AttrType::Real64, 0, nullptr, kNeverCache, nullptr, numericRead(":TEST:MARK%d:X?\n", Instance::Marker), numericWrite(":TEST:MARK%d:X %lf\n", Instance::Marker)},
    {kTraceNumeric, "T_TRACE", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, numericRead(":TEST:TRAC%d:MODE?\n", Instance::Trace), numericWrite(":TEST:TRAC%d:MODE %d\n", Instance::Trace), "Trace"},
    {kConstNumeric, "T_CONST", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, numericRead(":TEST:WIND%d:VAL?\n", Instance::Constant, 2), numericWrite(":TEST:WIND%d:VAL %d\n", Instance::Constant, 2)},
    {kBoolean, "T_BOOL", AttrType::Boolean, 0, nullptr, kNeverCache, nullptr, booleanRead(":TEST:BOOL?\n"), booleanWrite(":TEST:BOOL %d\n")},
    {kDirectBoolean, "T_DBOOL", AttrType::Boolean, 0, nullptr, kNeverCache, nullptr, directBooleanRead(":TEST:DBOOL?\n"), directBooleanWrite(":TEST:DBOOL %d\n")},
    {kKeyword, "T_KEY", AttrType::Int32, 0, nullptr, kNeverCache, &attrAmplitudeUnitsRangeTable, keywordRead(":TEST:UNIT?\n"), keywordWrite(":TEST:UNIT %s\n")},
    {kCompare, "T_CMP", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, compareRead(":TEST:SLOP?\n", kSlopeWords), switchWrite(kModeCommands)},
    {kCompareFallback, "T_CMPF", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, compareRead(":TEST:SLOP2?\n", kSlopeWords, 9), emptyWrite()},
    {kText, "T_TEXT", AttrType::String, 0, nullptr, kNeverCache, nullptr, textRead(":TEST:TEXT?\n"), numericWrite(":TEST:TEXT %s\n")},
    {kMarkerText, "T_MTEXT", AttrType::String, 0, nullptr, kNeverCache, nullptr, textRead(":TEST:MARK%d:TRAC?\n", Instance::Marker), emptyWrite()},
    {kFixed, "T_FIXED", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, fixedRead(6), noWrite()},
    {kEmpty, "T_EMPTY", AttrType::Real64, 7.5, nullptr, kNeverCache, nullptr, emptyRead(), emptyWrite()},
    {kSwitch, "T_SWITCH", AttrType::Int32, 0, nullptr, kNeverCache, nullptr, emptyRead(), switchWrite(kModeCommands)},
    {kFormatted, "T_FMT", AttrType::Boolean, 0, nullptr, kNeverCache, nullptr, emptyRead(), formattedWrite("TEST:TRAC%d:AUTO %d\n", Instance::Constant, 1)},
    {kLimitLineNumeric, "T_LLIN", AttrType::Real64, 0, nullptr, kNeverCache, nullptr, numericRead(":TEST:LLIN%d:VAL?\n", Instance::LimitLine), numericWrite(":TEST:LLIN%d:VAL %lf\n", Instance::LimitLine)},
    {kMarkerKeyword, "T_MKEY", AttrType::Int32, 0, nullptr, kNeverCache, &attrMarkerTypeRangeTable, keywordRead(":TEST:MARK%d:MODE?\n", Instance::Marker), keywordWrite(":TEST:MARK%d:MODE %s\n", Instance::Marker)},
};

class CallbackForms : public DriverTest {
protected:
    // Two steps make the rows usable: they are added once to the driver's row lookup, then
    // registered on the session that this test opened. The session has to exist before
    // registerRows and setCurrentMarkerNumber can use vi.
    void SetUp() override
    {
        // A function-local static is initialised once per process, so the rows are added a single
        // time however many tests use this fixture. The comma operator drops the result of
        // addExtraRows and leaves true as the initial value.
        static const bool added = (addExtraRows(kTestRows), true);
        (void)added;
        DriverTest::SetUp();
        ASSERT_EQ(open("", false, false), 0);
        ASSERT_EQ(registerRows(vi, kTestRows), 0);
        // Marker 4 differs from the limit line number 1 and from the constants 1 and 2 in the
        // rows, so a command that took its number from the wrong source shows up in the expected
        // text.
        ASSERT_EQ(setCurrentMarkerNumber(vi, 4), 0);
        // Opening the session causes traffic of its own. It is dropped here because the tests
        // compare the complete list from sent() with what their own calls should produce.
        clearTraffic();
    }
};

// ---- read forms -----------------------------------------------------------------

TEST_F(CallbackForms, NumericReads)
{
    // The expected value is a double for both numeric types. The 32-bit integers convert to double
    // without loss, and the real values used here are exactly representable, so the plain equality
    // test below is sound.
    struct Case {
        ViAttr id;
        const char *rep, *query, *reply;
        double expected;
    } cases[] = {
        {kRealNumeric, "", ":TEST:REAL?\n", "1.5E9\n", 1.5e9},
        {kRealNumeric, "", ":TEST:REAL?\n", "-12.25\n", -12.25},
        {kIntNumeric, "", ":TEST:INT?\n", "1001\n", 1001},
        {kMarkerNumeric, "", ":TEST:MARK4:X?\n", "2.5e6\n", 2.5e6},
        {kTraceNumeric, "TRACE3", ":TEST:TRAC3:MODE?\n", "3\n", 3},
        {kTraceNumeric, "TRACE6", ":TEST:TRAC6:MODE?\n", "4\n", 4},
        {kConstNumeric, "", ":TEST:WIND2:VAL?\n", "17\n", 17},
        {kLimitLineNumeric, "", ":TEST:LLIN1:VAL?\n", "-3\n", -3},
    };
    for (const auto &c : cases) {
        reply(c.query, c.reply);
        double got = 0;
        // The getter has to match the type in the attribute's row. A new Real64 case must also be
        // added to this condition, or it would be read through the Int32 getter.
        if (c.id == kRealNumeric || c.id == kMarkerNumeric || c.id == kLimitLineNumeric) {
            ASSERT_EQ(Ivi_GetAttributeViReal64(vi, c.rep, c.id, 0, &got), 0) << c.query << errorText(vi);
        } else {
            ViInt32 v = 0;
            ASSERT_EQ(Ivi_GetAttributeViInt32(vi, c.rep, c.id, 0, &v), 0) << c.query << errorText(vi);
            got = v;
        }
        EXPECT_EQ(got, c.expected) << c.query;
        // Comparing the complete list proves that the get sent one message and that the instance
        // number was filled in: 3 from "TRACE3", 4 from the current marker, and 2 from the
        // constant in the row.
        EXPECT_EQ(sent(), std::vector<std::string>{c.query});
        clearTraffic();
    }
}

// booleanRead yields true for the number 1 alone, so replies of 2 and -1 both become 0.
// directBooleanRead stores the number as it came, so 2 stays 2.
TEST_F(CallbackForms, BooleanReadsKeepOnlyOneAsTrueWhileDirectOnesKeepTheNumber)
{
    struct Case {
        ViAttr id;
        const char *reply;
        ViBoolean expected;
    } cases[] = {
        {kBoolean, "1\n", 1},
        {kBoolean, "0\n", 0},
        {kBoolean, "2\n", 0},
        {kBoolean, "-1\n", 0},
        {kDirectBoolean, "1\n", 1},
        {kDirectBoolean, "0\n", 0},
        {kDirectBoolean, "2\n", 2},
    };
    for (const auto &c : cases) {
        reply(c.id == kBoolean ? ":TEST:BOOL?" : ":TEST:DBOOL?", c.reply);
        // 99 is none of the expected results, so a get that reported success without storing
        // anything would fail the comparison.
        ViBoolean got = 99;
        ASSERT_EQ(Ivi_GetAttributeViBoolean(vi, "", c.id, 0, &got), 0);
        EXPECT_EQ(got, c.expected) << c.reply;
    }
}

// keywordRead looks the reply up in the range table of the row, without the line feed: DBUA gives
// 1003 in the amplitude units table. The same table serves the write direction, where 3 goes out
// as DBUV.
TEST_F(CallbackForms, KeywordReadsLookTheTokenUpAndFailOnAnUnknownOne)
{
    struct Case {
        ViAttr id;
        const char *query, *reply;
        ViStatus status;
        ViInt32 expected;
    } cases[] = {
        {kKeyword, ":TEST:UNIT?", "DBMV\n", 0, 2},
        {kKeyword, ":TEST:UNIT?", "DBUA\n", 0, 1003},
        {kKeyword, ":TEST:UNIT?", "V\n", 0, 4},
        {kMarkerKeyword, ":TEST:MARK4:MODE?", "DELT\n", 0, 2},
    };
    for (const auto &c : cases) {
        reply(c.query, c.reply);
        ViInt32 got = -1;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", c.id, 0, &got), c.status) << c.reply;
        EXPECT_EQ(got, c.expected) << c.reply;
    }
    reply(":TEST:UNIT?", "FURLONG\n");
    ViInt32 got = -1;
    ViStatus s = Ivi_GetAttributeViInt32(vi, "", kKeyword, 0, &got);
    EXPECT_LT(s, 0);
    ViStatus code = 0;
    // errorText also hands back the recorded status through its second argument, which lets the
    // test compare the recorded error with the one returned.
    errorText(vi, &code);
    EXPECT_EQ(code, s);  // the engine's status, recorded
}

TEST_F(CallbackForms, KeywordCompareReadsMatchTheStartOfTheReply)
{
    struct Case {
        ViAttr id;
        const char *query, *reply;
        ViInt32 before, expected;
        // Zero unless a case says otherwise, so the cases that name a status are the failing ones.
        ViStatus status = 0;
    } cases[] = {
        {kCompare, ":TEST:SLOP?", "POS\n", 0, 1},
        {kCompare, ":TEST:SLOP?", "NEGative\n", 0, 2},
        // No match and no fallback: the reply is no answer, the value untouched.
        {kCompare, ":TEST:SLOP?", "pos\n", 7, 7, IVI_ERROR_UNEXPECTED_RESPONSE},  // compared with regard to case
        {kCompare, ":TEST:SLOP?", "EITHER\n", 7, 7, IVI_ERROR_UNEXPECTED_RESPONSE},
        {kCompareFallback, ":TEST:SLOP2?", "EITHER\n", 0, 9},
        {kCompareFallback, ":TEST:SLOP2?", "NEG\n", 0, 2},
    };
    for (const auto &c : cases) {
        reply(c.query, c.reply);
        // The start value is 0 where a match or the fallback must change it, and 7 where the read
        // must fail and leave it alone. "EITHER" shows both sides: kCompare fails and keeps 7,
        // while kCompareFallback succeeds with its fallback of 9.
        ViInt32 got = c.before;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", c.id, 0, &got), c.status) << c.reply;
        EXPECT_EQ(got, c.expected) << c.reply;
    }
}

// textRead does not strip the line feed, so "2\n" is returned as it arrived. Of the 600 characters
// in the long reply the first 511 are kept, and the rest stays unread on the connection.
TEST_F(CallbackForms, TextReadsKeepTheWholeReplyUpTo511Bytes)
{
    struct Case {
        ViAttr id;
        const char *query;
        std::string reply, expected;
    } cases[] = {
        {kText, ":TEST:TEXT?", "hello, world\n", "hello, world\n"},
        {kMarkerText, ":TEST:MARK4:TRAC?", "2\n", "2\n"},
        {kText, ":TEST:TEXT?", std::string(600, 'x') + "\n", std::string(511, 'x')},
    };
    for (const auto &c : cases) {
        reply(c.query, c.reply);
        // The buffer is well above 511 bytes, so the cut seen in the long case comes from the read
        // callback and not from the space offered by the caller.
        ViChar got[1024] = "";
        EXPECT_EQ(Ivi_GetAttributeViString(vi, "", c.id, 0, sizeof got, got), 0);
        EXPECT_EQ(std::string(got), c.expected);
    }
    ZEMRO_Abort(vi);  // drops the unread rest of the long reply
}

TEST_F(CallbackForms, FixedAndEmptyReadsSendNothing)
{
    ViInt32 fixed = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kFixed, 0, &fixed), 0);
    EXPECT_EQ(fixed, 6);
    ViReal64 empty = 0;
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", kEmpty, 0, &empty), 0);
    EXPECT_EQ(empty, 7.5);  // what the engine holds: the default
    // emptyWrite sends nothing, yet the engine still stores the value. The following get finds
    // 2.25 there because emptyRead leaves the stored value as it is.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kEmpty, 0, 2.25), 0);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", kEmpty, 0, &empty), 0);
    EXPECT_EQ(empty, 2.25);  // or the last value set
    // Checked once at the end, this covers the fixed read as well as the gets and the set of
    // kEmpty.
    EXPECT_TRUE(sent().empty());
}

TEST_F(CallbackForms, AReadThatFailsIsRecordedAndLeavesTheValue)
{
    // Replies no read form can take, then a connection lost mid-query: each
    // get fails with its status recorded, and the caller's variable keeps
    // what it held.
    struct Case {
        ViAttr id;
        const char *query, *reply;
    } cases[] = {
        {kRealNumeric, ":TEST:REAL?", "fast\n"},
        {kIntNumeric, ":TEST:INT?", "1.5e3x\n"},
        {kMarkerNumeric, ":TEST:MARK4:X?", "\n"},
        {kDirectBoolean, ":TEST:DBOOL?", "yes\n"},
        {kKeyword, ":TEST:UNIT?", "FURLONG\n"},
        {kMarkerKeyword, ":TEST:MARK4:MODE?", "SIDEWAYS\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        reply(c.query, c.reply);
        ViStatus s = 0;
        if (c.id == kRealNumeric || c.id == kMarkerNumeric) {
            // The start values 123.25, 7 and -77 cannot come from any of the replies, so finding
            // them afterwards shows that the failed get did not write to the variable.
            ViReal64 got = 123.25;
            s = Ivi_GetAttributeViReal64(vi, "", c.id, 0, &got);
            EXPECT_EQ(got, 123.25);
        } else if (c.id == kDirectBoolean) {
            ViBoolean got = 7;
            s = Ivi_GetAttributeViBoolean(vi, "", c.id, 0, &got);
            EXPECT_EQ(got, 7);
        } else {
            ViInt32 got = -77;
            s = Ivi_GetAttributeViInt32(vi, "", c.id, 0, &got);
            EXPECT_EQ(got, -77);
        }
        EXPECT_LT(s, 0);
        ViStatus code = 0;
        errorText(vi, &code);
        EXPECT_EQ(code, s);
        // Clears the recorded error so that the status found in the next round was put there by
        // that round's own get.
        ZEMRO_ClearError(vi);
    }

    // The emulator drops the connection when this query arrives instead of answering it. This part
    // stands last because the session has no working connection afterwards.
    sim.closeOnQuery(sim::Emulator::normaliseHeader(":TEST:BOOL?"));
    ViBoolean got = 7;
    ViStatus s = Ivi_GetAttributeViBoolean(vi, "", kBoolean, 0, &got);
    EXPECT_EQ(s, VI_ERROR_CONN_LOST);
    EXPECT_EQ(got, 7);
    ViStatus code = 0;
    errorText(vi, &code);
    EXPECT_EQ(code, VI_ERROR_CONN_LOST);
}

// ---- write forms ------------------------------------------------------------------

TEST_F(CallbackForms, WritesPutTheRowsCommandOnTheWire)
{
    // Values are held as double whatever the attribute's type and are cast just before the set.
    // The list holds complete messages; an empty list means that the set must succeed without
    // sending anything.
    struct Case {
        ViAttr id;
        const char *rep;
        double value;
        std::vector<std::string> expected;
    } cases[] = {
        {kRealNumeric, "", 1e6, {":TEST:REAL 1000000.000000\n"}},
        {kRealNumeric, "", 0.0000001, {":TEST:REAL 0.000000\n"}},
        {kRealNumeric, "", -2.5, {":TEST:REAL -2.500000\n"}},
        {kIntNumeric, "", -7, {":TEST:INT -7\n"}},
        {kMarkerNumeric, "", 1e6, {":TEST:MARK4:X 1000000.000000\n"}},
        {kTraceNumeric, "TRACE2", 3, {":TEST:TRAC2:MODE 3\n"}},
        {kConstNumeric, "", 5, {":TEST:WIND2:VAL 5\n"}},
        {kLimitLineNumeric, "", 1.25, {":TEST:LLIN1:VAL 1.250000\n"}},
        {kBoolean, "", 1, {":TEST:BOOL 1\n"}},
        {kBoolean, "", 2, {":TEST:BOOL 0\n"}},
        {kDirectBoolean, "", 2, {":TEST:DBOOL 2\n"}},
        {kKeyword, "", 3, {":TEST:UNIT DBUV\n"}},
        {kMarkerKeyword, "", 3, {":TEST:MARK4:MODE FIX\n"}},
        {kSwitch, "", 2, {":TEST:MODE TWO\n"}},
        {kSwitch, "", 5, {}},  // no case: nothing sent, success
        {kFormatted, "", 1, {"TEST:TRAC1:AUTO 1\n"}},
        {kFormatted, "", 0, {"TEST:TRAC1:AUTO 0\n"}},
        {kEmpty, "", 9, {}},
    };
    for (const auto &c : cases) {
        ViStatus s;
        // The row's type picks the setter. The result of findAttributeRow is dereferenced, so the
        // id has to be one that SetUp added. String rows would fall into the Int32 default, which
        // is why kText is written separately after the loop.
        switch (findAttributeRow(c.id)->type) {
        case AttrType::Real64: s = Ivi_SetAttributeViReal64(vi, c.rep, c.id, 0, c.value); break;
        case AttrType::Boolean: s = Ivi_SetAttributeViBoolean(vi, c.rep, c.id, 0, static_cast<ViBoolean>(c.value)); break;
        default: s = Ivi_SetAttributeViInt32(vi, c.rep, c.id, 0, static_cast<ViInt32>(c.value)); break;
        }
        EXPECT_EQ(s, 0) << findAttributeRow(c.id)->name << " " << c.value << errorText(vi);
        EXPECT_EQ(sent(), c.expected) << findAttributeRow(c.id)->name << " " << c.value;
        clearTraffic();
    }
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", kText, 0, "abc"), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{":TEST:TEXT abc\n"});
}

// 77 has no entry in the amplitude units table, so there is no keyword to put in place of %s. The
// set must fail rather than send a command with a gap in it.
TEST_F(CallbackForms, AKeywordWriteOfAValueMissingFromTheTableSendsNothingAndFails)
{
    ViStatus s = Ivi_SetAttributeViInt32(vi, "", kKeyword, 0, 77);
    EXPECT_LT(s, 0);
    EXPECT_TRUE(sent().empty());
}

// Two sessions on the same emulator hold different marker numbers, 4 and 9. A number kept per
// process would let the second session's 9 replace the first one's 4.
TEST_F(CallbackForms, InstanceNumbersBelongToTheirSession)
{
    ViSession other = VI_NULL;
    // A local copy gives data() as a writable buffer, which the non-const resource parameter
    // needs.
    std::string resource = sim.resource();
    ASSERT_EQ(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &other), 0);
    // Rows are registered per session, so the registration done in SetUp for vi does not serve
    // this one.
    ASSERT_EQ(registerRows(other, kTestRows), 0);
    ASSERT_EQ(setCurrentMarkerNumber(other, 9), 0);
    EXPECT_EQ(currentMarkerNumber(vi), 4);
    EXPECT_EQ(currentLimitLineNumber(other), 1);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", kMarkerNumeric, 0, 1.0), 0);
    ASSERT_EQ(Ivi_SetAttributeViReal64(other, "", kMarkerNumeric, 0, 2.0), 0);
    EXPECT_EQ(count(":TEST:MARK4:X 1.000000\n"), 1);
    ViInt32 done = 0;
    // The query follows the write on the same connection, so its answer shows that the emulator
    // has already taken in the MARK9 command. Counting without it could run ahead of the delivery.
    viQueryf(Ivi_IOSession(other), "*OPC?\n", "%d", &done);
    EXPECT_EQ(count(":TEST:MARK9:X 2.000000\n"), 1);
    // The fixture opened vi and knows nothing of this session, so the test closes it itself.
    ZEMRO_close(other);
}

}  // namespace
}  // namespace zemro::testing

namespace zemro::testing {
namespace {

// Uses the plain driver fixture, since the detector attribute is one of the driver's own and needs
// none of the test rows.
class DetectorReply : public DriverTest {};

// The analyzer answers the detector query with a keyword; a numeric answer is
// taken too; anything else is an error rather than a silently kept old value.
TEST_F(DetectorReply, KeywordsAndNumbersAreUnderstood)
{
    ASSERT_EQ(open("", false, false), 0);
    struct Case {
        const char *reply;
        ViStatus status;
        ViInt32 expected;
    } cases[] = {
        {"NORM\n", 0, 1},
        {"AVER\n", 0, 2},
        {"POS\n", 0, 3},
        {"SAMP\n", 0, 4},
        {"NEG\n", 0, 5},
        {"SCAL\n", 0, 6},
        {"RMS\n", 0, 7},
        {"POSitive\n", 0, 3},
        {"rms\n", 0, 7},
        {"4\n", 0, 4},
        {"BOGUS\n", IVI_ERROR_UNEXPECTED_RESPONSE, -1},
    };
    for (const auto &c : cases) {
        // The detector type is cached after a successful read. Without this call the second get
        // would return the value from NORM and never see the next reply.
        ASSERT_EQ(Ivi_InvalidateAllAttributes(vi), 0);
        // The 1 makes the scripted reply good for a single query, which is what one get on an
        // emptied cache sends.
        sim.overrideReply(sim::Emulator::normaliseHeader(":SENS:DET:FUNC?"), c.reply, 1);
        ViInt32 got = -1;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", ZEMRO_ATTR_DETECTOR_TYPE, 0, &got), c.status) << c.reply;
        // The -1 listed with BOGUS is not compared; for a failing reply the status alone is
        // checked.
        if (c.status == 0) {
            EXPECT_EQ(got, c.expected) << c.reply;
        }
        ZEMRO_ClearError(vi);
    }
}

}  // namespace
}  // namespace zemro::testing
