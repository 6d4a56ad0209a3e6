// SPDX-License-Identifier: MIT
// The class attributes through the engine's generic access, on a driver
// session talking to the emulated analyzer over loopback: the bytes each get
// and set puts on the wire, and what each reply becomes.
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "attributes/attribute_rows.h"
#include "driver_fixture.h"
#include "platform/ivi/ivi_internal.h"

namespace zemro::testing {
namespace {

// Selects the typed getter and, with it, the alternative of Value that holds the result. Two
// Values compare equal only if they hold the same alternative, so a row's kind and the type of its
// expected value must agree.
enum class Kind { Int,
                  Real,
                  Bool,
                  Text };

// Absent: do not set / do not check.
using Value = std::variant<std::monostate, ViInt32, ViReal64, ViBoolean, std::string>;

// Typed constants make a Value hold its ViBoolean alternative. A bare 1 would be stored as ViInt32
// and would never equal what a boolean get returns. For the same reason the tables write
// ViBoolean{2} for the number 2.
constexpr ViBoolean kTrue = VI_TRUE;
constexpr ViBoolean kFalse = VI_FALSE;
// The expected texts in kRows spell this number out as MARK5 or MARKer5, so the two must be
// changed together.
constexpr int kMarker = 5;  // the current marker number while the rows run

class ClassAttributes : public DriverTest {
protected:
    // Opens a fresh session for each test, so cached values, the marker number and the range
    // checking switch do not carry over from one test to the next.
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(open("", false, false), VI_SUCCESS);
        // The I/O session below the driver session. BiasLimitGoesOutWithoutLineFeed writes raw
        // bytes through it, past the attribute engine.
        io = Ivi_IOSession(vi);
        ASSERT_NE(io, static_cast<ViSession>(VI_NULL));
        wire();  // drop the traffic of session creation
    }

    // Hides the base function so that a plain wire() in these tests uses the Kept mode. A call
    // returns the traffic since the previous call and uses it up, so a call whose result is
    // ignored simply discards what was sent so far.
    std::string wire() { return DriverTest::wire(DriverOpc::Kept); }

    // Picks the setter from the alternative held in v. The case numbers are positions in the Value
    // variant: 1 is ViInt32, 2 ViReal64, 3 ViBoolean and 4 the string. Reordering the variant
    // means renumbering these cases and those in describe().
    ViStatus set(const char *rep, ViAttr id, const Value &v)
    {
        switch (v.index()) {
        case 1: return Ivi_SetAttributeViInt32(vi, rep, id, 0, std::get<ViInt32>(v));
        case 2: return Ivi_SetAttributeViReal64(vi, rep, id, 0, std::get<ViReal64>(v));
        case 3: return Ivi_SetAttributeViBoolean(vi, rep, id, 0, std::get<ViBoolean>(v));
        case 4: return Ivi_SetAttributeViString(vi, rep, id, 0, std::get<std::string>(v).c_str());
        }
        // Reached when v is absent. Callers test for that first, so arriving here is a mistake in
        // the test's own data and is reported as a failure.
        ADD_FAILURE() << "nothing to set";
        return VI_SUCCESS;
    }

    // Reads through the getter chosen by kind and stores the result as the matching alternative.
    // out is assigned even when the call fails, in which case it holds the start value, so the
    // returned status has to be checked too.
    ViStatus get(const char *rep, ViAttr id, Kind kind, Value &out)
    {
        ViStatus s = VI_SUCCESS;
        switch (kind) {
        case Kind::Int: {
            // The start values -12345 and 77 are expected by no table, so a getter that reports
            // success without storing anything shows up as a wrong value.
            ViInt32 v = -12345;
            s = Ivi_GetAttributeViInt32(vi, rep, id, 0, &v);
            out = v;
            break;
        }
        case Kind::Real: {
            ViReal64 v = -12345;
            s = Ivi_GetAttributeViReal64(vi, rep, id, 0, &v);
            out = v;
            break;
        }
        case Kind::Bool: {
            ViBoolean v = 77;
            s = Ivi_GetAttributeViBoolean(vi, rep, id, 0, &v);
            out = v;
            break;
        }
        case Kind::Text: {
            // Starts as an empty string, so the conversion below stays within the buffer even if
            // the getter writes nothing.
            ViChar v[512] = "";
            s = Ivi_GetAttributeViString(vi, rep, id, 0, sizeof v, v);
            out = std::string(v);
            break;
        }
        }
        return s;
    }

    // Range checking is on in a fresh session. The ASSERT ends only this helper and not the test
    // that called it, although the failure is still recorded.
    void rangeChecking(bool on)
    {
        ASSERT_GE(Ivi_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_RANGE_CHECK, 0, on ? VI_TRUE : VI_FALSE), 0);
    }

    ViSession io = VI_NULL;
};

// Gives failure messages a readable value, with "-" for an absent one. The "bool" prefix tells a
// ViBoolean 1 from a ViInt32 1, which do not compare equal although the numbers look alike.
std::string describe(const Value &v)
{
    switch (v.index()) {
    case 1: return std::to_string(std::get<ViInt32>(v));
    case 2: return std::to_string(std::get<ViReal64>(v));
    case 3: return "bool " + std::to_string(std::get<ViBoolean>(v));
    case 4: return '"' + std::get<std::string>(v) + '"';
    }
    return "-";
}

// ---- every row once: one set and one get ---------------------------------------------

struct RowCase {
    ViAttr id;
    // Names the repeated instance, such as "TRACE3"; the empty string is used for attributes
    // addressed without one.
    const char *rep;
    Kind kind;
    Value set;            // absent: the row is not set
    const char *written;  // what the set sends
    const char *query;    // what the get sends ("" nothing)
    // Null where the get is expected to send nothing, in which case no reply is scripted.
    const char *answer;   // the instrument's reply to it
    Value read;           // what the get reports (absent: the engine's business)
};

// Pastes the short name onto the ZEMRO_ATTR_ prefix, which keeps each case on a single line.
#define A(name) ZEMRO_ATTR_##name
// Replies are mostly unlike the value set, so a leftover cannot pass for an answer: the reference
// level is set to -10 and read back as -20. The boolean rows show two treatments of the reply 2:
// attenuation auto keeps it as 2, while resolution bandwidth auto turns it into false. An empty
// command next to a filled query, as for UNITS_PER_DIVISION, means that a set stays in the engine
// while a get asks the instrument.
const RowCase kRows[] = {
    // attribute             rep       kind        set                 written by the set                                query sent by the get                          reply              read
    {A(AMPLITUDE_UNITS), "", Kind::Int, 3, ":UNIT:POW DBUV\n", ":UNIT:POW?\n", "DBMA\n", 1001},
    {A(ATTENUATION), "", Kind::Real, 20.0, ":SENSe:POWer:RF:ATTenuation 20.000000\n", ":SENSe:POWer:RF:ATTenuation?\n", "10\n", 10.0},
    {A(ATTENUATION_AUTO), "", Kind::Bool, kTrue, ":SENS:POW:ATT:AUTO 1\n", "POWer:ATTenuation:AUTO?\n", "2\n", ViBoolean{2}},
    {A(DETECTOR_TYPE), "", Kind::Int, 4, ":SENS:DET:FUNC SAMPle\n", ":SENS:DET:FUNC?\n", "5\n", 5},
    {A(DETECTOR_TYPE_AUTO), "", Kind::Bool, kTrue, "SENS:DET:TRAC1:AUTO 1\n", ":SENS:DET:TRAC:AUTO?\n", "1\n", kTrue},
    {A(FREQUENCY_START), "", Kind::Real, 1e9, ":SENS:FREQ:STAR 1000000000.000000\n", ":SENSe:FREQuency:STARt?\n", "1.5E9\n", 1.5e9},
    {A(FREQUENCY_STOP), "", Kind::Real, 2e9, ":SENS:FREQ:STOP 2000000000.000000\n", ":SENSe:FREQuency:STOP?\n", "2.5E9\n", 2.5e9},
    {A(FREQUENCY_OFFSET), "", Kind::Real, 100.5, ":SENS:FREQ:OFFS 100.500000\n", ":SENS:FREQ:OFFS?\n", "-3\n", -3.0},
    {A(INPUT_IMPEDANCE), "", Kind::Real, 75.0, "", "", nullptr, {}},
    {A(NUMBER_OF_SWEEPS), "", Kind::Int, 1001, ":SENS:SWE:POIN 1001\n", "SENS:SWE:POIN?\n", "801\n", 801},
    {A(REFERENCE_LEVEL), "", Kind::Real, -10.0, ":DISP:WIND:TRAC:Y:SCAL:RLEV -10.000000\n", ":DISP:WIND:TRAC:Y:SCAL:RLEV?\n", "-20\n", -20.0},
    {A(REFERENCE_LEVEL_OFFSET), "", Kind::Real, 2.5, ":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS 2.500000\n", ":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS?\n", "1.25\n", 1.25},
    {A(RESOLUTION_BANDWIDTH), "", Kind::Real, 1e6, ":SENS:BAND:RES 1000000.000000\n", ":SENS:BAND:RES?\n", "300000\n", 3e5},
    {A(RESOLUTION_BANDWIDTH_AUTO), "", Kind::Bool, kTrue, ":SENS:BAND:RES:AUTO 1\n", ":SENS:BAND:RES:AUTO?\n", "2\n", kFalse},
    {A(SWEEP_MODE_CONTINUOUS), "", Kind::Bool, kFalse, ":INIT:CONT 0\n", ":INIT:CONT?\n", "1\n", kTrue},
    {A(SWEEP_TIME), "", Kind::Real, 0.5, ":SENS:SWE:TIME 0.500000\n", ":SENS:SWE:TIME?\n", "0.025\n", 0.025},
    {A(SWEEP_TIME_AUTO), "", Kind::Bool, kTrue, ":SENS:SWE:TIME:AUTO 1\n", ":SENS:SWE:TIME:AUTO?\n", "0\n", kFalse},
    {A(TRACE_COUNT), "", Kind::Int, {}, "", "", nullptr, 6},
    {A(TRACE_SIZE), "TRACE2", Kind::Int, {}, "", "", nullptr, {}},
    {A(TRACE_TYPE), "TRACE3", Kind::Int, 3, ":TRAC:MODE MAXHold\n", ":TRAC3:TYPE?\n", "2\n", 2},
    {A(VERTICAL_SCALE), "", Kind::Int, 2, ":DISP:WIND:TRAC:Y:SCAL:SPAC LOGarithmic\n", ":DISP:WIND:TRAC:Y:SCAL:SPAC?\n", "LIN\n", 1},
    {A(VIDEO_BANDWIDTH), "", Kind::Real, 1e3, ":SENS:BAND:VID 1000.000000\n", ":SENS:BAND:VID?\n", "30000\n", 3e4},
    {A(VIDEO_BANDWIDTH_AUTO), "", Kind::Bool, kFalse, ":SENS:BAND:VID:AUTO 0\n", ":SENS:BAND:VID:AUTO?\n", "1\n", kTrue},
    {A(UNITS_PER_DIVISION), "", Kind::Real, 5.0, "", ":DISP:WIND:TRAC:Y:PDIVision?\n", "10\n", 10.0},
    {A(NUMBER_OF_DIVISIONS), "", Kind::Int, {}, "", "", nullptr, 10},
    // markers: only the commands that name a marker carry the current number
    {A(ACTIVE_MARKER), "", Kind::Text, std::string("2"), "", ":CALC:MARK:ACT?\n", "3\n", std::string("3\n")},
    {A(MARKER_AMPLITUDE), "", Kind::Real, {}, "", ":CALC:MARK:Y?\n", "-42.5\n", -42.5},
    {A(MARKER_ENABLED), "", Kind::Bool, kTrue, ":CALC:MARK5:MODE POSition\n", ":CALCulate:MARKer5:MODE?\n", "OFF\n", kFalse},
    {A(MARKER_FREQUENCY_COUNTER_ENABLED), "", Kind::Bool, kTrue, ":CALC:MARK:FCO:STAT 1\n", ":CALC:MARK:FCO:STAT?\n", "1\n", kTrue},
    {A(MARKER_FREQUENCY_COUNTER_RESOLUTION), "", Kind::Real, 0.01, ":CALCulate:MARKer5:FCOunt:GATetime 0.010000\n", ":CALCulate:MARKer:FCOunt:GATetime?\n", "0.1\n", 0.1},
    {A(MARKER_POSITION), "", Kind::Real, 1e6, ":CALC:MARK5:X 1000000.000000\n", ":CALC:MARK5:X?\n", "2E6\n", 2e6},
    {A(MARKER_THRESHOLD), "", Kind::Real, -80.0, ":CALC:MARK:PEAK:THR -80.000000\n", ":CALC:MARK:PEAK:THR?\n", "-70\n", -70.0},
    {A(MARKER_TRACE), "", Kind::Text, std::string("3"), ":CALC:MARK5:TRAC 3\n", ":CALC:MARK5:TRAC?\n", "2\n", std::string("2\n")},
    {A(MARKER_COUNT), "", Kind::Int, {}, "", "", nullptr, 12},
    {A(PEAK_EXCURSION), "", Kind::Real, 6.0, ":CALC:MARK:PEAK:EXC 6.000000\n", ":CALC:MARK:PEAK:EXC?\n", "3\n", 3.0},
    {A(SIGNAL_TRACK_ENABLED), "", Kind::Bool, kTrue, ":CALC:MARK:TRCK:STAT 1\n", ":CALC:MARK:TRCK:STAT?\n", "0\n", kFalse},
    {A(MARKER_TYPE), "", Kind::Int, 2, ":CALC:MARK5:MODE DELT\n", ":CALC:MARK5:MODE?\n", "FIX\n", 3},
    {A(REFERENCE_MARKER_AMPLITUDE), "", Kind::Real, {}, "", ":CALC:MARK5:Y?\n", "-30\n", -30.0},
    {A(REFERENCE_MARKER_POSITION), "", Kind::Real, {}, "", ":CALC:MARK5:X?\n", "1E9\n", 1e9},
    // triggers
    {A(TRIGGER_SOURCE), "", Kind::Int, 7, ":TRIG:SOUR VIDeo\n", ":TRIG:SOUR?\n", "EXT2\n", 2},
    {A(EXTERNAL_TRIGGER_LEVEL), "", Kind::Real, 1.5, "TRIG:EXT:LEV 1.500000\n", ":TRIG:EXT:LEV?\n", "0.5\n", 0.5},
    {A(EXTERNAL_TRIGGER_SLOPE), "", Kind::Int, 2, ":TRIG:EXT:SLOP NEGative\n", ":TRIG:EXT:SLOP?\n", "POS\n", 1},
    {A(VIDEO_TRIGGER_LEVEL), "", Kind::Real, -20.0, ":TRIG:VID:LEV -20.000000\n", ":TRIG:VID:LEV?\n", "-25\n", -25.0},
    {A(VIDEO_TRIGGER_SLOPE), "", Kind::Int, 1, ":TRIG:VID:SLOP POSitive\n", ":TRIG:VID:SLOP?\n", "NEG\n", 2},
    // the external mixer lives in the engine only (the bias limit has a test of its own)
    {A(EXTERNAL_MIXER_ENABLED), "", Kind::Bool, kTrue, "", "", nullptr, {}},
    {A(EXTERNAL_MIXER_NUMBER_OF_PORTS), "", Kind::Int, 3, "", "", nullptr, {}},
    {A(EXTERNAL_MIXER_HARMONIC), "", Kind::Int, 4, "", "", nullptr, {}},
    {A(EXTERNAL_MIXER_AVERAGE_CONVERSION_LOSS), "", Kind::Real, 20.0, "", "", nullptr, {}},
    {A(EXTERNAL_MIXER_CONVERSION_LOSS_TABLE_ENABLED), "", Kind::Bool, kTrue, "", "", nullptr, {}},
    {A(EXTERNAL_MIXER_BIAS_ENABLED), "", Kind::Bool, kTrue, "", "", nullptr, {}},
    {A(EXTERNAL_MIXER_BIAS), "", Kind::Real, 0.02, "", "", nullptr, {}},
};

// For each row: set and compare the bytes, empty the cache, script the reply, get and compare the
// bytes and the value. The traffic is used up after each half, so a stray message is charged to
// the row that caused it.
TEST_F(ClassAttributes, EveryRowSendsItsCommandAndReadsItsReply)
{
    // Has to come before the loop, because the marker commands take their number from the session
    // at the moment they are sent.
    ASSERT_GE(setCurrentMarkerNumber(vi, kMarker), 0);
    for (const auto &row : kRows) {
        SCOPED_TRACE(::testing::Message() << "attribute " << row.id << " " << row.rep);
        // Rows without a value to set go straight to the get.
        if (!std::holds_alternative<std::monostate>(row.set)) {
            EXPECT_EQ(set(row.rep, row.id, row.set), VI_SUCCESS);
            EXPECT_EQ(wire(), row.written);
        }
        // A set leaves a cached value behind; the get must go to the instrument.
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        // Scripted just before the get that uses it. For rows answered by the engine there is no
        // query that could consume a reply.
        if (row.answer != nullptr) reply(row.query, row.answer);
        Value got;
        EXPECT_EQ(get(row.rep, row.id, row.kind, got), VI_SUCCESS);
        // For engine-only rows row.query is empty, so this also proves that the get stayed off the
        // wire.
        EXPECT_EQ(wire(), row.query);
        if (!std::holds_alternative<std::monostate>(row.read)) {
            EXPECT_EQ(got, row.read) << "read " << describe(got) << ", expected " << describe(row.read);
        }
    }
    EXPECT_EQ(currentMarkerNumber(vi), kMarker) << "no attribute access moves the marker number";
}

// ---- edge cases -------------------------------------------------------------------------------

TEST_F(ClassAttributes, BiasLimitGoesOutWithoutLineFeed)
{
    // The command ends without a line feed, and the emulator does not count a message as finished
    // until one arrives. The text is therefore looked for in sim.pending() and not among the
    // finished messages.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", ZEMRO_ATTR_EXTERNAL_MIXER_BIAS_LIMIT, 0, 3.0), VI_SUCCESS);
    const std::string expected = ":SENS:MIX:BIAS:LIM 3.000000";
    // The set can return before the emulator has received the bytes, so the test polls for up to
    // two seconds. If the text never turns up, the loop ends and the comparison below shows what
    // did arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sim.pending() != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(sim.pending(), expected);
    // Confirms that the command is still unfinished: an appended line feed would have moved it
    // into the list of messages.
    EXPECT_TRUE(sim.messages().empty());
    // End the message so that the connection is usable again.
    ASSERT_GE(viPrintf(io, "\n"), 0);
    // Discards the message just completed, so the empty result expected after the get concerns the
    // get alone.
    wire();

    ViReal64 v = 0;
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", ZEMRO_ATTR_EXTERNAL_MIXER_BIAS_LIMIT, 0, &v), VI_SUCCESS);
    EXPECT_EQ(wire(), "") << "its read is empty";
}

// A request is raised to the next step the attribute allows before it is sent: 1.5 goes out as 2
// and 7 as 10. Below the first step, 0 becomes 1. Requests of 50.5 and -1 lie outside the range
// and are refused with nothing sent.
TEST_F(ClassAttributes, AttenuationIsCoercedBeforeTheWrite)
{
    // The order of the cases matters because the cache carries over between them. The request for
    // 0 leaves 1 in the cache, and that is why the request for 1.0 right after it succeeds without
    // sending anything.
    const struct {
        double requested;
        const char *written;  // nullptr: refused
    } cases[] = {
        {0.0, ":SENSe:POWer:RF:ATTenuation 1.000000\n"},
        {1.0, nullptr /* cached: same value */},
        {1.5, ":SENSe:POWer:RF:ATTenuation 2.000000\n"},
        {7.0, ":SENSe:POWer:RF:ATTenuation 10.000000\n"},
        {50.0, ":SENSe:POWer:RF:ATTenuation 50.000000\n"},
        {50.5, nullptr},
        {-1.0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        const ViStatus s = Ivi_SetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 0, c.requested);
        // A null text stands for two outcomes, refused and already cached, so the refused requests
        // have to be picked out by their value.
        if (c.requested == 50.5 || c.requested == -1.0) {
            EXPECT_LT(s, 0);
        } else {
            EXPECT_EQ(s, VI_SUCCESS);
        }
        EXPECT_EQ(wire(), c.written ? c.written : "");
    }
    // 7 went out as 10, and that is what the cache holds.
    ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 0, 7.0), VI_SUCCESS);
    EXPECT_EQ(wire(), ":SENSe:POWer:RF:ATTenuation 10.000000\n");
    // The get returns 10 without any traffic, which shows that the cache keeps the coerced value
    // and not the 7 that was asked for.
    ViReal64 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 10.0);
    EXPECT_EQ(wire(), "");
}

// Both limits are themselves allowed: 1 Hz and 50 MHz are sent, while 0.5 and 50000001 fail and
// leave the wire empty.
TEST_F(ClassAttributes, VideoBandwidthOutsideOneHertzToFiftyMegahertzIsNeverSent)
{
    const struct {
        double value;
        const char *written;
    } cases[] = {
        {1.0, ":SENS:BAND:VID 1.000000\n"},
        {50e6, ":SENS:BAND:VID 50000000.000000\n"},
        {0.5, nullptr},
        {50000001.0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const ViStatus s = Ivi_SetAttributeViReal64(vi, "", ZEMRO_ATTR_VIDEO_BANDWIDTH, 0, c.value);
        if (c.written) {
            EXPECT_EQ(s, VI_SUCCESS);
        } else {
            EXPECT_LT(s, 0);
        }
        EXPECT_EQ(wire(), c.written ? c.written : "");
    }
}

// The tables admit fewer values than the commands know; without range
// checking the rest reaches the callbacks, and values no command knows send
// nothing.
TEST_F(ClassAttributes, ValuesOutsideTheTablesReachTheInstrumentOnlyWithoutRangeChecking)
{
    // Two kinds of write meet here. Rows that choose a command by value succeed and send nothing
    // when no command fits, as trigger source 17 does. Keyword rows fail instead, because their
    // write needs a keyword from the table.
    const struct {
        ViAttr id;
        const char *rep;
        ViInt32 value;
        const char *unchecked;  // sent with range checking off
        bool uncheckedFails;    // the write itself fails
    } cases[] = {
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", 9, ":TRIG:SOUR ALARm\n", false},
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", 8, ":TRIG:SOUR IF\n", false},
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", 16, ":TRIG:SOUR AIQMag\n", false},
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", 17, "", false},
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", 0, "", false},
        {ZEMRO_ATTR_DETECTOR_TYPE, "", 7, ":SENS:DET:FUNC RMS\n", false},
        {ZEMRO_ATTR_DETECTOR_TYPE, "", 8, "", false},
        {ZEMRO_ATTR_TRACE_TYPE, "TRACE1", 5, "", false},
        {ZEMRO_ATTR_VERTICAL_SCALE, "", 3, "", false},
        {ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE, "", 3, "", false},
        {ZEMRO_ATTR_AMPLITUDE_UNITS, "", 6, "", true},  // a keyword write cannot find a keyword
        {ZEMRO_ATTR_MARKER_TYPE, "", 5, "", true},
    };
    // First pass, with range checking still on from session creation: all the listed values are
    // refused and nothing reaches the wire, including those such as 9 for which a command exists.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " = " << c.value);
        EXPECT_LT(Ivi_SetAttributeViInt32(vi, c.rep, c.id, 0, c.value), 0);
        EXPECT_EQ(wire(), "");
    }
    rangeChecking(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " = " << c.value << " unchecked");
        // Emptying the cache keeps a stored value from suppressing the write under test. The error
        // record is cleared next so that the status read back below belongs to this set.
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        const ViStatus s = Ivi_SetAttributeViInt32(vi, c.rep, c.id, 0, c.value);
        if (c.uncheckedFails) {
            EXPECT_LT(s, 0);
            ViStatus primary = 0, secondary = 0;
            ViChar elaboration[256] = "";
            // Reads the error kept by the session; its primary code must be the status that the
            // set itself returned.
            ASSERT_GE(Ivi_GetErrorInfo(vi, &primary, &secondary, elaboration), 0);
            EXPECT_EQ(primary, s) << "the failure is recorded";
        } else {
            EXPECT_EQ(s, VI_SUCCESS);
        }
        EXPECT_EQ(wire(), c.unchecked);
    }
}

// The query is sent and answered in both cases, but the token is not in the attribute's table. The
// get has to fail and leave its status in the session's error record. The marker query names
// marker 0 because no marker has been chosen in this session.
TEST_F(ClassAttributes, KeywordReadOfAnUnknownTokenFailsAndIsRecorded)
{
    const struct {
        ViAttr id;
        const char *query;
        const char *answer;
    } cases[] = {
        {ZEMRO_ATTR_AMPLITUDE_UNITS, ":UNIT:POW?\n", "DBX\n"},
        {ZEMRO_ATTR_MARKER_TYPE, ":CALC:MARK0:MODE?\n", "NORM\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Without this the second case could find the error left behind by the first.
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        reply(c.query, c.answer);
        ViInt32 v = -1;
        const ViStatus s = Ivi_GetAttributeViInt32(vi, "", c.id, 0, &v);
        EXPECT_LT(s, 0);
        EXPECT_EQ(wire(), c.query);
        ViStatus primary = 0, secondary = 0;
        ViChar elaboration[256] = "";
        ASSERT_GE(Ivi_GetErrorInfo(vi, &primary, &secondary, elaboration), 0);
        EXPECT_EQ(primary, s);
    }
}

// Compare reads look at the start of the reply only, case-sensitively, first
// keyword first; a reply none matches is no error.
TEST_F(ClassAttributes, KeywordCompareReads)
{
    // The keyword lengths show in the replies: LINEAR is accepted as LIN, and LAX gives 10 just as
    // LAN does. The marker rows differ from the others in that an empty reply is no failure but
    // reads as enabled.
    const struct {
        ViAttr id;
        Kind kind;
        const char *query;
        const char *answer;
        Value read;  // absent: the reply matches no keyword
    } cases[] = {
        // each expected value differs from the one before, so a miss cannot pass as a match
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "EXT1\n", 1},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "EXT2\n", 2},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "IMM\n", 3},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "LAN\n", 10},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "IF\n", 8},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "LAX\n", 10},  // two characters decide LAN
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "QINP\n", 15},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "AIQM\n", 16},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "BUS\n", {}},
        {ZEMRO_ATTR_TRIGGER_SOURCE, Kind::Int, ":TRIG:SOUR?\n", "ext1\n", {}},
        {ZEMRO_ATTR_VERTICAL_SCALE, Kind::Int, ":DISP:WIND:TRAC:Y:SCAL:SPAC?\n", "LOG\n", 2},
        {ZEMRO_ATTR_VERTICAL_SCALE, Kind::Int, ":DISP:WIND:TRAC:Y:SCAL:SPAC?\n", "LINEAR\n", 1},
        {ZEMRO_ATTR_VERTICAL_SCALE, Kind::Int, ":DISP:WIND:TRAC:Y:SCAL:SPAC?\n", "PCT\n", {}},
        {ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE, Kind::Int, ":TRIG:EXT:SLOP?\n", "NEG\n", 2},
        {ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE, Kind::Int, ":TRIG:EXT:SLOP?\n", "EITH\n", {}},
        {ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE, Kind::Int, ":TRIG:VID:SLOP?\n", "POS\n", 1},
        {ZEMRO_ATTR_MARKER_ENABLED, Kind::Bool, ":CALCulate:MARKer0:MODE?\n", "POS\n", kTrue},
        {ZEMRO_ATTR_MARKER_ENABLED, Kind::Bool, ":CALCulate:MARKer0:MODE?\n", "OFF\n", kFalse},
        {ZEMRO_ATTR_MARKER_ENABLED, Kind::Bool, ":CALCulate:MARKer0:MODE?\n", "\n", kTrue},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " reply " << c.answer);
        // Vertical scale is a cached attribute, so without this its second reply would never be
        // asked for.
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        reply(c.query, c.answer);
        Value got;
        // An absent expected value marks a reply that fits no keyword. It decides both the status
        // to expect and whether the value is compared at all.
        const bool known = !std::holds_alternative<std::monostate>(c.read);
        // A reply that is none of the keywords is no answer: it fails.
        EXPECT_EQ(get("", c.id, c.kind, got), known ? VI_SUCCESS : IVI_ERROR_UNEXPECTED_RESPONSE);
        EXPECT_EQ(wire(), c.query);
        if (known) {
            // Left out for failed reads, where got merely holds the start value used inside get().
            EXPECT_EQ(got, c.read) << "read " << describe(got);
        }
    }
}

// A fresh session addresses marker 0 until a marker function picks one; the
// number is the session's, not ACTIVE_MARKER's.
TEST_F(ClassAttributes, MarkerCommandsCarryTheCurrentMarkerNumber)
{
    ViReal64 x = 0;
    // No marker has been selected in this session yet, so the query carries the number 0.
    reply(":CALC:MARK0:X?\n", "1\n");
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", ZEMRO_ATTR_MARKER_POSITION, 0, &x), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK0:X?\n");

    // The number is looked up when a command is sent, not when the session is opened, so the very
    // next write already names marker 2.
    ASSERT_GE(setCurrentMarkerNumber(vi, 2), 0);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", ZEMRO_ATTR_MARKER_POSITION, 0, 1e6), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK2:X 1000000.000000\n");
    // The cache is not emptied between the set and this get. Marker position is never cached, so
    // the query goes out all the same.
    reply(":CALC:MARK2:X?\n", "1\n");
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", ZEMRO_ATTR_MARKER_POSITION, 0, &x), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK2:X?\n");

    ASSERT_GE(setCurrentMarkerNumber(vi, 3), 0);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", ZEMRO_ATTR_MARKER_TYPE, 0, 2), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK3:MODE DELT\n");
    // The write sends the trace number alone, so "TRACE3" ends up as 3 in the command.
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", ZEMRO_ATTR_MARKER_TRACE, 0, "TRACE3"), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK3:TRAC 3\n") << "the trace's name selects it as its number does";
    EXPECT_EQ(Ivi_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_MARKER_ENABLED, 0, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK3:MODE OFF\n");
    EXPECT_EQ(Ivi_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_MARKER_ENABLED, 0, ViBoolean{2}), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:MARK3:MODE POSition\n") << "any non-zero value enables";

    // Setting the active marker stays in the engine. The current number is still 3 afterwards, so
    // later marker commands go on addressing marker 3.
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", ZEMRO_ATTR_ACTIVE_MARKER, 0, "7"), VI_SUCCESS);
    EXPECT_EQ(wire(), "");
    EXPECT_EQ(currentMarkerNumber(vi), 3);
}

// The command names TRAC1 for true as well as for false. The two values differ, so the second set
// is a real change and has to be sent.
TEST_F(ClassAttributes, DetectorAutoAlwaysNamesTraceOne)
{
    const struct {
        ViBoolean value;
        const char *written;
    } cases[] = {{VI_TRUE, "SENS:DET:TRAC1:AUTO 1\n"}, {VI_FALSE, "SENS:DET:TRAC1:AUTO 0\n"}};
    for (const auto &c : cases) {
        EXPECT_EQ(Ivi_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_DETECTOR_TYPE_AUTO, 0, c.value), VI_SUCCESS);
        EXPECT_EQ(wire(), c.written);
    }
}

// The mode goes to the instrument's current trace, the query names the trace
// being read.
TEST_F(ClassAttributes, TraceTypeQueriesNameTheTraceInstance)
{
    // The position in this array fixes the number expected in the query: index 0 is TRACE1 and is
    // asked for as TRAC1.
    const char *const traces[] = {"TRACE1", "TRACE2", "TRACE3", "TRACE4", "TRACE5", "TRACE6"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(traces[i]);
        // The same value goes to six different instances and must be sent six times. The command
        // text carries no trace number, so it is identical each time.
        EXPECT_EQ(Ivi_SetAttributeViInt32(vi, traces[i], ZEMRO_ATTR_TRACE_TYPE, 0, 4), VI_SUCCESS);
        EXPECT_EQ(wire(), ":TRAC:MODE MINHold\n");
        const std::string query = ":TRAC" + std::to_string(i + 1) + ":TYPE?\n";
        // Cycles through the values 1 to 4: TRACE1 is answered with 1, TRACE4 with 4, and TRACE5
        // starts again at 1. Neighbouring traces therefore read differently, and a mix-up between
        // them is noticed.
        reply(query.c_str(), std::to_string(i % 4 + 1) + "\n");
        ViInt32 v = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, traces[i], ZEMRO_ATTR_TRACE_TYPE, 0, &v), VI_SUCCESS);
        EXPECT_EQ(wire(), query);
        EXPECT_EQ(v, i % 4 + 1);
    }
}

// Cached rows ask once and write a repeated value once; never-cached rows
// go to the instrument every time.
TEST_F(ClassAttributes, NeverCachedRowsGoToTheInstrumentEveryTime)
{
    // Holds cached rows, marked 1, and never-cached rows, marked 2. The value to set equals the
    // scripted answer, for example 5.0 and "5", so the caching shows in the number of messages and
    // not in the values.
    const struct {
        ViAttr id;
        const char *rep;
        Value value;
        const char *written;
        const char *query;
        const char *answer;
        int perTwo;  // messages for two gets, and for two equal sets
    } cases[] = {
        {ZEMRO_ATTR_FREQUENCY_OFFSET, "", 5.0, ":SENS:FREQ:OFFS 5.000000\n", ":SENS:FREQ:OFFS?\n", "5\n", 1},
        {ZEMRO_ATTR_MARKER_THRESHOLD, "", -60.0, ":CALC:MARK:PEAK:THR -60.000000\n", ":CALC:MARK:PEAK:THR?\n", "-60\n", 1},
        {ZEMRO_ATTR_VERTICAL_SCALE, "", 1, ":DISP:WIND:TRAC:Y:SCAL:SPAC LINear\n", ":DISP:WIND:TRAC:Y:SCAL:SPAC?\n", "LIN\n", 1},
        {ZEMRO_ATTR_RESOLUTION_BANDWIDTH, "", 1e4, ":SENS:BAND:RES 10000.000000\n", ":SENS:BAND:RES?\n", "10000\n", 2},
        {ZEMRO_ATTR_AMPLITUDE_UNITS, "", 2, ":UNIT:POW DBMV\n", ":UNIT:POW?\n", "DBMV\n", 2},
        {ZEMRO_ATTR_TRACE_TYPE, "TRACE2", 2, ":TRAC:MODE AVERage\n", ":TRAC2:TYPE?\n", "2\n", 2},
        {ZEMRO_ATTR_MARKER_POSITION, "", 2e6, ":CALC:MARK0:X 2000000.000000\n", ":CALC:MARK0:X?\n", "2E6\n", 2},
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", 3, ":TRIG:SOUR IMMediate\n", ":TRIG:SOUR?\n", "IMM\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "attribute " << c.id);
        // Index 1 is ViInt32; whatever else the table holds is read as a real number. A boolean or
        // text case would need its own branch here.
        const Kind kind = c.value.index() == 1 ? Kind::Int : Kind::Real;
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        // The header is passed without the line feed that ends c.query, hence the length minus
        // one. The reply is made good for two queries because a never-cached row asks twice.
        sim.overrideReply(sim::Emulator::normaliseHeader(std::string(c.query, std::strlen(c.query) - 1)), c.answer, 2);
        Value got;
        EXPECT_EQ(get(c.rep, c.id, kind, got), VI_SUCCESS);
        EXPECT_EQ(get(c.rep, c.id, kind, got), VI_SUCCESS);
        EXPECT_EQ(wire(), c.perTwo == 1 ? std::string(c.query) : std::string(c.query) + c.query);
        // A cached row uses just one of the two scripted replies. The other is removed so that it
        // cannot answer a query in a later case.
        sim.clearOverrides();

        // The gets have just cached the very value that is set next. Without emptying the cache a
        // cached row would send no command at all, and the expected single message would be
        // missing.
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        EXPECT_EQ(set(c.rep, c.id, c.value), VI_SUCCESS);
        EXPECT_EQ(set(c.rep, c.id, c.value), VI_SUCCESS);
        EXPECT_EQ(wire(), c.perTwo == 1 ? std::string(c.written) : std::string(c.written) + c.written);
    }
}

// After a write of the first attribute the second one's cached value is gone:
// its next get asks the instrument.  (Invalidating a never-cached attribute
// shows nothing; the registration check below covers those pairs.)
TEST_F(ClassAttributes, WritingAnAttributeInvalidatesItsDependents)
{
    // written is the attribute that is set and target the one whose cached value must disappear.
    // query and answer serve the target, which is read once before the write and once after it.
    const struct {
        ViAttr written;
        Value value;
        ViAttr target;
        Kind kind;
        const char *query;
        const char *answer;
    } cases[] = {
        {ZEMRO_ATTR_SIGNAL_TRACK_ENABLED, kTrue, ZEMRO_ATTR_FREQUENCY_START, Kind::Real, ":SENSe:FREQuency:STARt?\n", "1E6\n"},
        {ZEMRO_ATTR_SIGNAL_TRACK_ENABLED, kTrue, ZEMRO_ATTR_FREQUENCY_STOP, Kind::Real, ":SENSe:FREQuency:STOP?\n", "2E6\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_MARKER_ENABLED, Kind::Bool, ":CALCulate:MARKer0:MODE?\n", "POS\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_ENABLED, Kind::Bool, ":CALC:MARK:FCO:STAT?\n", "1\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_RESOLUTION, Kind::Real, ":CALCulate:MARKer:FCOunt:GATetime?\n", "0.1\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_MARKER_THRESHOLD, Kind::Real, ":CALC:MARK:PEAK:THR?\n", "-70\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_MARKER_TRACE, Kind::Text, ":CALC:MARK0:TRAC?\n", "1\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_PEAK_EXCURSION, Kind::Real, ":CALC:MARK:PEAK:EXC?\n", "6\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_SIGNAL_TRACK_ENABLED, Kind::Bool, ":CALC:MARK:TRCK:STAT?\n", "0\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_REFERENCE_MARKER_AMPLITUDE, Kind::Real, ":CALC:MARK0:Y?\n", "-30\n"},
        {ZEMRO_ATTR_ACTIVE_MARKER, std::string("1"), ZEMRO_ATTR_REFERENCE_MARKER_POSITION, Kind::Real, ":CALC:MARK0:X?\n", "1E9\n"},
        {ZEMRO_ATTR_ATTENUATION_AUTO, kTrue, ZEMRO_ATTR_ATTENUATION, Kind::Real, ":SENSe:POWer:RF:ATTenuation?\n", "10\n"},
        {ZEMRO_ATTR_DETECTOR_TYPE_AUTO, kTrue, ZEMRO_ATTR_DETECTOR_TYPE, Kind::Int, ":SENS:DET:FUNC?\n", "1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.written << " -> " << c.target);
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        reply(c.query, c.answer);
        Value got;
        // Two gets with one query between them prove that the target really is cached. Without
        // that, the query after the write would say nothing about invalidation.
        ASSERT_EQ(get("", c.target, c.kind, got), VI_SUCCESS);
        ASSERT_EQ(get("", c.target, c.kind, got), VI_SUCCESS);
        ASSERT_EQ(wire(), c.query) << "the second get comes from the cache";

        ASSERT_EQ(set("", c.written, c.value), VI_SUCCESS);
        // Discards whatever the write sent, which for the active marker is nothing, so the next
        // comparison sees the target's query alone.
        wire();
        // The first scripted reply was used up by the earlier get, so the query expected now needs
        // one of its own.
        reply(c.query, c.answer);
        EXPECT_EQ(get("", c.target, c.kind, got), VI_SUCCESS);
        EXPECT_EQ(wire(), c.query);
    }
}

// Marker enabled is read by a callback of its own, so it needs its own proof that a lost
// connection is returned to the caller, recorded as the primary error and kept out of the caller's
// variable.
TEST_F(ClassAttributes, FailedReplyOfAMarkerCallbackIsRecordedAndReturned)
{
    sim.closeOnQuery(sim::Emulator::normaliseHeader(":CALCulate:MARKer0:MODE?"));
    ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
    ViBoolean enabled = 77;
    const ViStatus s = Ivi_GetAttributeViBoolean(vi, "", ZEMRO_ATTR_MARKER_ENABLED, 0, &enabled);
    EXPECT_LT(s, 0);
    EXPECT_EQ(enabled, 77) << "a failed read leaves the variable alone";
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[256] = "";
    ASSERT_GE(Ivi_GetErrorInfo(vi, &primary, &secondary, elaboration), 0);
    EXPECT_EQ(primary, s);
    // The failure is reported through the primary code alone; the secondary one stays at zero.
    EXPECT_EQ(secondary, 0);
}

// ---- registration ----------------------------------------------------------------------------

TEST_F(ClassAttributes, RegistrationOrderAndInvalidations)
{
    // The order is part of what is tested, and it is not simply ascending: 1250203 comes after
    // 1250209, and 1250908 before 1250907. Sorting this list would break the comparison.
    const ViAttr expectedOrder[] = {
        1250001,
        1250002,
        1250003,
        1250004,
        1250005,
        1250006,
        1250007,
        1250008,
        1250009,
        1250010,
        1250011,
        1250012,
        1250013,
        1250014,
        1250015,
        1250016,
        1250017,
        1250018,
        1250019,
        1250020,
        1250021,
        1250022,
        1250023,
        1250201,
        1250202,
        1250204,
        1250205,
        1250206,
        1250207,
        1250208,
        1250209,
        1250203,
        1250210,
        1250211,
        1250701,
        1250801,
        1250802,
        1250301,
        1250401,
        1250402,
        1250501,
        1250502,
        1250601,
        1250602,
        1250906,
        1250908,
        1250907,
        1250901,
        1250905,
        1250903,
        1250902,
        1250904,
        // the driver's own follow at once
        1150001,
        1200001,
        1200005,
        1200006,
        1200007,
        1200008,
    };
    // Room for 1024 ids. The returned count is checked against that size before the vector is cut
    // down to it, so the loops below walk over real entries only.
    std::vector<ViAttr> ids(1024);
    ViInt32 count = 0;
    ASSERT_GE(iviListAttributes(vi, static_cast<ViInt32>(ids.size()), ids.data(), &count), 0);
    ASSERT_LE(count, static_cast<ViInt32>(ids.size()));
    ids.resize(static_cast<size_t>(count));

    // Finds where the class attributes begin. The ids ahead of that point must lie below 1150000.
    size_t first = 0;
    while (first < ids.size() && ids[first] != 1250001) ++first;
    // Stops the test if the first class id is missing, since first would then point past the end
    // of the list.
    ASSERT_LT(first, ids.size()) << "no class attribute registered";
    for (size_t i = 0; i < first; ++i) EXPECT_LT(ids[i], 1150000u) << "only inherent attributes come first";
    // Makes sure that enough ids follow for the loop below, which indexes from first without
    // checking bounds itself.
    ASSERT_GE(ids.size() - first, std::size(expectedOrder));
    for (size_t i = 0; i < std::size(expectedOrder); ++i)
        EXPECT_EQ(ids[first + i], expectedOrder[i]) << "position " << i;
    // Whatever follows the fixed list must lie strictly between 1150001 and 1200000. New
    // attributes in that range can be added at the end without touching the expected list.
    for (size_t i = first + std::size(expectedOrder); i < ids.size(); ++i)
        EXPECT_TRUE(ids[i] > 1150001 && ids[i] < 1200000) << "after them only the analyzer's own attributes: " << ids[i];

    // Each pair names the attribute written and then the one whose cached value is dropped.
    // {1250003, 1250002}, for example, says that writing 1250003 makes the next get of 1250002 go
    // to the instrument. The order of the pairs is compared as well.
    const ViAttr expectedPairs[][2] = {
        {1250211, 1250006},
        {1250211, 1250007},
        {1250201, 1250202},
        {1250201, 1250204},
        {1250201, 1250205},
        {1250201, 1250206},
        {1250201, 1250207},
        {1250201, 1250208},
        {1250201, 1250209},
        {1250201, 1250203},
        {1250201, 1250210},
        {1250201, 1250211},
        {1250201, 1250701},
        {1250201, 1250801},
        {1250201, 1250802},
        {1250003, 1250002},
        {1250005, 1250004},
        {1250014, 1250013},
        {1250017, 1250016},
        {1250023, 1250022},
        // the analyzer's span moves start and stop
        {1150011, 1250006},
        {1150011, 1250007},
        // the automatic I/Q resolution bandwidth moves the bandwidth
        {1150104, 1150103},
    };
    // The pairs come back flat, two ids each, so room for 64 pairs takes 128 entries while the
    // call below is given the limit in pairs.
    std::vector<ViAttr> pairs(2 * 64);
    ViInt32 pairCount = 0;
    ASSERT_GE(iviListInvalidations(vi, 64, pairs.data(), &pairCount), 0);
    // An exact count, so a newly registered invalidation fails here until its pair is added to the
    // list. It also keeps the loop within the entries that were filled in.
    ASSERT_EQ(pairCount, static_cast<ViInt32>(std::size(expectedPairs)));
    for (size_t i = 0; i < std::size(expectedPairs); ++i) {
        // Pair i occupies entries 2i and 2i + 1, so pair 3 is found at entries 6 and 7.
        EXPECT_EQ(pairs[2 * i], expectedPairs[i][0]) << "pair " << i;
        EXPECT_EQ(pairs[2 * i + 1], expectedPairs[i][1]) << "pair " << i;
    }
}


// Without scripted replies: what the analyzer stores from a set is what the
// driver reads back, for the rows whose query and command address the same
// setting.
TEST_F(ClassAttributes, SettingsRoundTripThroughTheAnalyzer)
{
    // Trace type is absent because its command goes to the current trace while its query names
    // one, so a value set need not be the value read. The values chosen survive being written with
    // six decimals, which allows an exact comparison.
    const struct {
        ViAttr id;
        const char *rep;
        Kind kind;
        Value value;
    } cases[] = {
        {ZEMRO_ATTR_AMPLITUDE_UNITS, "", Kind::Int, 2},
        {ZEMRO_ATTR_ATTENUATION, "", Kind::Real, 20.0},
        {ZEMRO_ATTR_FREQUENCY_START, "", Kind::Real, 1e9},
        {ZEMRO_ATTR_FREQUENCY_STOP, "", Kind::Real, 2e9},
        {ZEMRO_ATTR_FREQUENCY_OFFSET, "", Kind::Real, 10.0},
        {ZEMRO_ATTR_NUMBER_OF_SWEEPS, "", Kind::Int, 801},
        {ZEMRO_ATTR_REFERENCE_LEVEL, "", Kind::Real, -20.0},
        {ZEMRO_ATTR_RESOLUTION_BANDWIDTH, "", Kind::Real, 1e5},
        {ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, "", Kind::Bool, kFalse},
        {ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, "", Kind::Bool, kTrue},
        {ZEMRO_ATTR_SWEEP_TIME, "", Kind::Real, 0.5},
        {ZEMRO_ATTR_VERTICAL_SCALE, "", Kind::Int, 1},
        {ZEMRO_ATTR_VIDEO_BANDWIDTH, "", Kind::Real, 1e4},
        {ZEMRO_ATTR_MARKER_POSITION, "", Kind::Real, 1.5e9},
        {ZEMRO_ATTR_MARKER_TYPE, "", Kind::Int, 2},
        {ZEMRO_ATTR_TRIGGER_SOURCE, "", Kind::Int, 4},
        {ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE, "", Kind::Int, 2},
        {ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE, "", Kind::Int, 1},
        {ZEMRO_ATTR_VIDEO_TRIGGER_LEVEL, "", Kind::Real, 30.0},
    };
    // Marker position and marker type are written and read under one number, so both directions
    // address marker 2 in the emulator.
    ASSERT_GE(setCurrentMarkerNumber(vi, 2), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "attribute " << c.id << " = " << describe(c.value));
        EXPECT_EQ(set(c.rep, c.id, c.value), VI_SUCCESS);
        // Without this a cached attribute would hand back the value just set, and the analyzer's
        // own copy would never be looked at.
        ASSERT_GE(Ivi_InvalidateAllAttributes(vi), 0);
        Value got;
        EXPECT_EQ(get(c.rep, c.id, c.kind, got), VI_SUCCESS);
        EXPECT_EQ(got, c.value) << "read " << describe(got);
    }
}

}  // namespace
}  // namespace zemro::testing
