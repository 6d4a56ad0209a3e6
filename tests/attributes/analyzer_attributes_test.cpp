// SPDX-License-Identifier: MIT
// The analyzer's own attributes through the generic attribute functions, on
// a driver session talking to the emulated analyzer over loopback: the bytes
// each set and get puts on the wire, and what the analyzer's answer becomes.
#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "attributes/attribute_rows.h"
#include "attributes/family_rows.h"
#include "wire_fixture.h"

namespace zemro::testing {
namespace {

// Chooses the typed getter for a row. The setter is chosen by the type held in the row's Value
// instead, so the two must agree.
enum class Kind { Int,
                  Real,
                  Bool };

// Absent: do not set / do not check.
using Value = std::variant<std::monostate, ViInt32, ViReal64, ViBoolean>;

// The declared type makes a row's initializer select the variant's ViBoolean alternative, which
// set() and the comparison of the value read depend on.
constexpr ViBoolean kTrue = VI_TRUE;
constexpr ViBoolean kFalse = VI_FALSE;
// The REFERENCE_MARKER row spells this number out in ":CALC:MARK5:REF 3\n", so changing it here
// means changing that row too.
constexpr ViInt32 kMarker = 5;  // the current marker number while the rows run

// Serves failure messages alone. Reals are printed with six decimals, so two unequal values may
// look the same in a message: 0.3 and 0.3000001 both give "0.300000".
std::string describe(const Value &v)
{
    // The case numbers are positions in Value's type list, here and in set(). Reordering that list
    // breaks both switches.
    switch (v.index()) {
    case 1: return std::to_string(std::get<ViInt32>(v));
    case 2: return std::to_string(std::get<ViReal64>(v));
    case 3: return "bool " + std::to_string(std::get<ViBoolean>(v));
    }
    return "-";
}

// Puts the typed attribute functions behind one set and one get, so that a single table can hold
// integers, reals and booleans. Each call passes an empty repeated capability name.
class AnalyzerAttributes : public WireTest {
protected:
    // Dispatches on the alternative held, not on a Kind. A real written as 6 instead of 6.0 would
    // be held as ViInt32 and go through the integer function.
    ViStatus set(ViAttr id, const Value &v)
    {
        switch (v.index()) {
        case 1: return ZEMRO_SetAttributeViInt32(vi, "", id, std::get<ViInt32>(v));
        case 2: return ZEMRO_SetAttributeViReal64(vi, "", id, std::get<ViReal64>(v));
        case 3: return ZEMRO_SetAttributeViBoolean(vi, "", id, std::get<ViBoolean>(v));
        }
        // Callers must sort out absent values first. The failure recorded here is not fatal, so
        // the test goes on with the success status returned below.
        ADD_FAILURE() << "nothing to set";
        return VI_SUCCESS;
    }

    // `out` is overwritten even when the read fails, and then holds whatever the local variable
    // was left with. The status has to be checked along with it.
    ViStatus get(ViAttr id, Kind kind, Value &out)
    {
        ViStatus s = VI_SUCCESS;
        switch (kind) {
        case Kind::Int: {
            // A start value no row expects: a get that reports success without storing anything
            // shows up as -12345 in the mismatch.
            ViInt32 v = -12345;
            s = ZEMRO_GetAttributeViInt32(vi, "", id, &v);
            out = v;
            break;
        }
        case Kind::Real: {
            ViReal64 v = -12345;
            s = ZEMRO_GetAttributeViReal64(vi, "", id, &v);
            out = v;
            break;
        }
        case Kind::Bool: {
            // Neither VI_TRUE nor VI_FALSE, so a boolean the getter left alone cannot pass for an
            // answer.
            ViBoolean v = 77;
            s = ZEMRO_GetAttributeViBoolean(vi, "", id, &v);
            out = v;
            break;
        }
        }
        return s;
    }
};

// ---- every row: one set and one get ------------------------------------------------------------

struct RowCase {
    ViAttr id;
    Kind kind;
    // The type of the literal matters as much as its value: 2.5e6 is held as ViReal64, 2 as
    // ViInt32 and kFalse as ViBoolean.
    Value set;            // absent: not set
    // Compared when `set` is present. An empty string then claims that the set succeeds without
    // sending anything, as for PEAK_SORT.
    const char *written;  // what the set sends
    // Compared byte for byte, with leading colon, letter case and line feed, and also the key
    // under which `answer` is scripted.
    const char *query;    // what the get sends ("" nothing)
    // NDB_RESULT uses this: its set sends nothing, so the value read, 1.25e6 from "1.25E6\n", has
    // to come from a script.
    const char *answer;   // a scripted reply to it (nullptr: the analyzer's own)
    // When absent the value goes unchecked, but the get must still succeed and send exactly
    // `query`.
    Value read;           // what the get gives (absent: the engine's business)
};

// A(NDB) becomes ZEMRO_ATTR_NDB. The macro is undefined right after the table, so the short name
// does not reach the tests.
#define A(name) ZEMRO_ATTR_##name
// Values differ from the analyzer's defaults, so that a read back shows the set arrived.
const RowCase kRows[] = {
    // attribute                        kind        set        written by the set                               query sent by the get                  scripted   read
    {A(EXTERNAL2_TRIGGER_LEVEL), Kind::Real, 1.5, "TRIG:EXT2:LEV 1.500000\n", ":TRIG:EXT2:LEV?\n", nullptr, 1.5},
    {A(EXTERNAL2_TRIGGER_SLOPE), Kind::Int, 2, ":TRIG:EXT2:SLOP NEGative\n", ":TRIG:EXT2:SLOP?\n", nullptr, 2},
    {A(FREQUENCY_STEP_AUTO), Kind::Bool, kFalse, ":FREQ:CENT:STEP:AUTO 0\n", ":FREQ:CENT:STEP:AUTO?\n", nullptr, kFalse},
    {A(FREQUENCY_STEP), Kind::Real, 2.5e6, ":FREQ:CENT:STEP 2500000.000000\n", ":FREQ:CENT:STEP?\n", nullptr, 2.5e6},
    {A(BAND_RATIO_AUTO), Kind::Bool, kFalse, ":FREQ:SPAN:BAND:RAT:AUTO 0\n", ":FREQ:SPAN:BAND:RAT:AUTO?\n", nullptr, kFalse},
    {A(BAND_RATIO), Kind::Int, 50, ":FREQ:SPAN:BAND:RAT 50\n", ":FREQ:SPAN:BAND:RAT?\n", nullptr, 50},
    {A(VIDEO_RATIO_AUTO), Kind::Bool, kFalse, ":BAND:VID:RAT:AUTO 0\n", ":BAND:VID:RAT:AUTO?\n", nullptr, kFalse},
    {A(VIDEO_RATIO), Kind::Real, 0.3, ":BAND:VID:RAT 0.300000\n", ":BAND:VID:RAT?\n", nullptr, 0.3},
    {A(FILTER_SHAPE), Kind::Int, 2, ":BAND:SHAP FLAT\n", "", nullptr, {}},
    {A(FREQUENCY_SPAN), Kind::Real, 1e6, ":FREQ:SPAN 1000000.000000\n", ":FREQ:SPAN?\n", nullptr, 1e6},
    {A(SWEEP_TYPE), Kind::Int, 1, ":SWE:TYPE FFT\n", "", nullptr, {}},
    {A(SWEEP_TYPE_AUTO), Kind::Bool, kFalse, ":SWE:TYPE:AUTO 0\n", ":SWE:TYPE:AUTO?\n", nullptr, kFalse},
    {A(SWEEP_TYPE_AUTO_RULE), Kind::Int, 2, ":SWE:TYPE:AUTO:RUL DRAN\n", ":SWE:TYPE:AUTO:RUL?\n", nullptr, 2},
    {A(SWEEP_TYPE_AUTO_RULE_AUTO), Kind::Bool, kFalse, ":SWE:TYPE:AUTO:RUL:AUTO 0\n", ":SWE:TYPE:AUTO:RUL:AUTO?\n", nullptr, kFalse},
    {A(FFT_WIDTH_AUTO), Kind::Bool, kFalse, ":SWE:FFT:WIDT:AUTO 0\n", ":SWE:FFT:WIDT:AUTO?\n", nullptr, kFalse},
    {A(FFT_WIDTH), Kind::Real, 2e5, ":SWE:FFT:WIDT 200000.000000\n", ":SWE:FFT:WIDT?\n", nullptr, 2e5},
    {A(NDB_AUTO), Kind::Bool, kTrue, ":CALC:BWID 1\n", ":CALC:BWID?\n", nullptr, kTrue},
    {A(NDB), Kind::Real, 6.0, ":CALC:BWID:NDB 6.000000\n", ":CALC:BWID:NDB?\n", nullptr, 6.0},
    {A(NDB_RESULT), Kind::Real, 5.0, "", ":CALC:BWID:RES?\n", "1.25E6\n", 1.25e6},
    {A(PEAK_SORT), Kind::Int, 2, "", "", nullptr, {}},
    {A(PEAK_READOUT), Kind::Int, 3, "", "", nullptr, {}},
    {A(DISPLAY_GRID_STATE), Kind::Bool, kFalse, ":DISP:WIND:TRAC:GRAT:GRID 0\n", ":DISP:WIND:TRAC:GRAT:GRID?\n", nullptr, kFalse},
    {A(DISPLAY_LINE_STATE), Kind::Bool, kTrue, ":DISP:WIND:TRAC:Y:DLIN:STAT 1\n", ":DISP:WIND:TRAC:Y:DLIN:STAT?\n", nullptr, kTrue},
    {A(DISPLAY_LINE), Kind::Real, -30.0, ":DISP:WIND:TRAC:Y:DLIN -30.000000\n", ":DISP:WIND:TRAC:Y:DLIN?\n", nullptr, -30.0},
    {A(DISPLAY_ANNOTATION_STATE), Kind::Bool, kFalse, ":DISP:WIND:ANN 0\n", ":DISP:WIND:ANN?\n", nullptr, kFalse},
    {A(DISPLAY_FREQUENCY_STATE), Kind::Bool, kFalse, ":DISP:ANN:FREQ 0\n", ":DISP:ANN:FREQ?\n", nullptr, kFalse},
    {A(INPUT_COUPLING_TYPE), Kind::Int, 2, ":INP:COUP DC\n", ":INP:COUP?\n", nullptr, 2},
    {A(INPUT_FEED), Kind::Int, 2, ":FEED AREF\n", ":FEED?\n", nullptr, 2},
    {A(INPUT_FEED_AREFERENCE), Kind::Int, 3, ":FEED:AREF REF4800\n", ":FEED:AREF?\n", nullptr, 3},
    {A(INPUT_ROSC_SOURCE), Kind::Int, 2, ":ROSC:SOUR EXT\n", ":ROSC:SOUR?\n", nullptr, 2},
    {A(MARKER_COUPLE_SWITCH), Kind::Bool, kTrue, ":CALC:MARK:COUP 1\n", ":CALC:MARK:COUP?\n", nullptr, kTrue},
    {A(BURST_TRIGGER_LEVEL), Kind::Real, -25.0, ":TRIG:RFB:LEV:ABS -25.000000\n", "", nullptr, {}},
    {A(BURST_TRIGGER_SLOPE), Kind::Int, 2, ":TRIG:RFB:SLOP NEG\n", ":TRIG:RFB:SLOP?\n", nullptr, 2},
    // one setting with the burst level: its get shows what the set before it sent
    {A(FRAM_TRIGGER_LEVEL), Kind::Real, {}, "", ":TRIG:RFB:LEV:ABS?\n", nullptr, -25.0},
    {A(FRAM_TRIGGER_SLOPE), Kind::Int, 1, ":TRIG:RFB:SLOP POS\n", ":TRIG:RFB:SLOP?\n", nullptr, 1},
    {A(FRAM_TRIGGER_PERIOD), Kind::Real, 0.02, ":TRIG:FRAM:PER 0.020000\n", ":TRIG:FRAM:PER?\n", nullptr, 0.02},
    {A(FRAM_TRIGGER_OFFSET), Kind::Real, 0.001, ":TRIG:FRAM:OFFS 0.001000\n", ":TRIG:FRAM:OFFS?\n", nullptr, 0.001},
    {A(FRAM_TRIGGER_HOLDOFF), Kind::Real, 0.005, ":TRIG:FRAM:SYNC:HOLD 0.005000\n", ":TRIG:FRAM:SYNC:HOLD?\n", nullptr, 0.005},
    {A(VIDEO_TRIGGER_DELAY_SWITCH), Kind::Bool, kTrue, ":TRIG:VID:DEL:STAT 1\n", ":TRIG:VID:DEL:STAT?\n", nullptr, kTrue},
    {A(VIDEO_TRIGGER_DELAY), Kind::Real, 0.002, ":TRIG:VID:DEL 0.002000\n", ":TRIG:VID:DEL?\n", nullptr, 0.002},
    {A(EXTERNAL_TRIGGER_DELAY_SWITCH), Kind::Bool, kTrue, ":TRIG:EXT1:DEL:STAT 1\n", ":TRIG:EXT1:DEL:STAT?\n", nullptr, kTrue},
    {A(EXTERNAL2_TRIGGER_DELAY_SWITCH), Kind::Bool, kTrue, ":TRIG:EXT2:DEL:STAT 1\n", ":TRIG:EXT2:DEL:STAT?\n", nullptr, kTrue},
    {A(EXTERNAL_TRIGGER_DELAY), Kind::Real, 0.003, ":TRIG:EXT1:DEL 0.003000\n", ":TRIG:EXT1:DEL?\n", nullptr, 0.003},
    {A(EXTERNAL2_TRIGGER_DELAY), Kind::Real, 0.004, ":TRIG:EXT2:DEL 0.004000\n", ":TRIG:EXT2:DEL?\n", nullptr, 0.004},
    {A(BURST_TRIGGER_DELAY_SWITCH), Kind::Bool, kTrue, ":TRIG:RFB:DEL:STAT 1\n", ":TRIG:RFB:DEL:STAT?\n", nullptr, kTrue},
    {A(BURST_TRIGGER_DELAY), Kind::Real, 0.006, ":TRIG:RFB:DEL 0.006000\n", ":TRIG:RFB:DEL?\n", nullptr, 0.006},
    {A(ADC_DITHER_AUTO), Kind::Bool, kFalse, ":ADC:DITH:AUTO 0\n", ":ADC:DITH:AUTO?\n", nullptr, kFalse},
    {A(ADC_DITHER), Kind::Int, 3, ":ADC:DITH HIGH\n", ":ADC:DITH?\n", nullptr, 3},
    {A(AVERAGE_COUNT), Kind::Int, 16, ":AVER:COUN 16\n", ":AVER:COUN?\n", nullptr, 16},
    {A(PHASENOISE_OPT_AUTO), Kind::Bool, kFalse, ":FREQ:SYNT:AUTO 0\n", ":FREQ:SYNT:AUTO?\n", nullptr, kFalse},
    {A(PHASENOISE_OPT), Kind::Int, 2, ":FREQ:SYNT 2\n", ":FREQ:SYNT?\n", nullptr, 2},
    {A(PRESELECTER_SWITCH), Kind::Bool, kFalse, "INP:FILT:YIG 0\n", "INP:FILT:YIG?\n", nullptr, kFalse},
    {A(MEASURE_CONTROL_TYPE), Kind::Int, 1, ":INIT:REST\n", "", nullptr, {}},
    {A(AUDIO_DEMULATION_TYPE), Kind::Int, 2, ":DEM FM\n", ":DEM?\n", nullptr, 2},
    {A(AUDIO_DEMULATION_TIME), Kind::Real, 0.5, ":DEM:TIME 0.500000\n", ":DEM:TIME?\n", nullptr, 0.5},
    {A(MARKER_SEARCH_TYPE), Kind::Int, 3, "", "", nullptr, {}},
    {A(AUDIO_DEMULATION_MODE), Kind::Int, 1, ":DEM:STAT:MODE INTER\n", ":DEM:STAT:MODE?\n", nullptr, 1},
    // the set reaches no instrument: the demodulator stays on from the type above
    {A(AUDIO_DEMULATION_SWITCH), Kind::Bool, kFalse, "", ":DEMod:STAT?\n", nullptr, kTrue},
    {A(AVERAGE_TYPE_AUTO), Kind::Bool, kFalse, ":AVER:TYPE:AUTO 0\n", ":AVER:TYPE:AUTO?\n", nullptr, kFalse},
    {A(AVERAGE_TYPE), Kind::Int, 1, ":AVER:TYPE RMS\n", ":AVER:TYPE?\n", nullptr, 1},
    {A(AUX_OUTPUT), Kind::Int, 1, "OUTP:AUX SIF\n", "OUTP:AUX?\n", nullptr, 1},
    {A(AUX_OUTPUT_SIF), Kind::Real, 1.5e6, ":OUTPut:AUX:SIF 1500000.000000\n", ":OUTP:AUX:SIF?\n", nullptr, 1.5e6},
    {A(AUX_OUTPUT_AIF), Kind::Real, 2e6, ":OUTPut:AUX:AIF 2000000.000000\n", ":OUTP:AUX:AIF?\n", nullptr, 2e6},
    {A(IF_AUTO_GAIN_SWITCH), Kind::Bool, kTrue, ":IF:GAIN:AUTO 1\n", ":IF:GAIN:AUTO?\n", nullptr, kTrue},
    {A(IF_AUTO_GAIN_LEVEL), Kind::Int, 0, ":IF:GAIN:AUTO:LEVEL -10\n", ":IF:GAIN:AUTO:LEVEL?\n", nullptr, 0},
    {A(FRAM_TRIGGER_SYNC), Kind::Int, 2, ":TRIG:FRAM:SYNC EXT2\n", ":TRIG:FRAM:SYNC?\n", nullptr, 2},
    {A(FRAM_TRIGGER_SYNC_EXT1_LEVEL), Kind::Real, 0.5, ":TRIG:EXT1:LEV 0.500000\n", ":TRIG:EXT1:LEV?\n", nullptr, 0.5},
    {A(FRAM_TRIGGER_SYNC_EXT1_SLOPE), Kind::Int, 2, ":TRIG:EXT1:SLOP NEG\n", ":TRIG:EXT1:SLOP?\n", nullptr, 2},
    {A(FRAM_TRIGGER_SYNC_EXT2_LEVEL), Kind::Real, -0.5, ":TRIG:EXT2:LEV -0.500000\n", ":TRIG:EXT2:LEV?\n", nullptr, -0.5},
    {A(FRAM_TRIGGER_SYNC_EXT2_SLOPE), Kind::Int, 1, ":TRIG:EXT2:SLOP POS\n", ":TRIG:EXT2:SLOP?\n", nullptr, 1},
    {A(FRAM_TRIGGER_SYNC_RFB_SLOPE), Kind::Int, 2, ":TRIG:RFB:SLOP NEG\n", ":TRIG:RFB:SLOP?\n", nullptr, 2},
    {A(FRAM_TRIGGER_SYNC_RFB_LEVEL), Kind::Real, -40.0, ":TRIG:RFB:LEV:ABS -40.000000\n", ":TRIG:RFB:LEV:ABS?\n", nullptr, -40.0},
    {A(SYMBOL_RATE), Kind::Real, 2.5e5, ":DDEM:SRAT 250000.000000\n", ":DDEM:SRAT?\n", nullptr, 2.5e5},
    {A(SYMBOL_LENGTH), Kind::Int, 1600, ":DDEM:SWE:POIN 1600\n", ":DDEM:SWE:POIN?\n", nullptr, 1600},
    {A(FILTER_MEASURE_TYPE), Kind::Int, 3, ":DDEM:FILT:MEAS GAUS\n", ":DDEM:FILT:MEAS?\n", nullptr, 3},
    {A(FILTER_REF_TYPE), Kind::Int, 1, ":DDEM:FILT:REF RCOS\n", ":DDEM:FILT:REF?\n", nullptr, 1},
    {A(ALPHA_BT), Kind::Real, 0.35, ":DDEM:ALPH 0.350000\n", ":DDEM:ALPH?\n", nullptr, 0.35},
    {A(POINTS_PER_SYMBOL), Kind::Int, 8, ":DDEM:PPSY 8\n", ":DDEM:PPSY?\n", nullptr, 8},
    {A(MODE_TYPE), Kind::Int, 7, ":DDEM:MOD 3PI8PSK8\n", ":DDEM:MOD?\n", nullptr, 7},
    {A(AVERAGE_SWITCH), Kind::Bool, kTrue, "", "", nullptr, {}},
    // the marker the marker functions last selected, told its reference marker
    {A(REFERENCE_MARKER), Kind::Int, 3, ":CALC:MARK5:REF 3\n", ":CALC:MARK5:REF?\n", nullptr, 3},
};
#undef A

// All rows run in table order on one session, and the analyzer keeps what earlier rows set. Some
// rows expect a value left by a row above them, so moving or removing a row can break another one.
TEST_F(AnalyzerAttributes, EveryRowSendsItsCommandAndReadsTheAnalyzersAnswer)
{
    // Must come before the loop, because the last row's command carries the marker number. Without
    // it the remaining checks would mislead, hence the assertion that ends the test.
    ASSERT_GE(setCurrentMarkerNumber(vi, kMarker), 0);
    for (const auto &row : kRows) {
        SCOPED_TRACE(::testing::Message() << "attribute " << row.id);
        // A row without a value goes straight to its get and checks what the analyzer already
        // holds.
        if (!std::holds_alternative<std::monostate>(row.set)) {
            EXPECT_EQ(set(row.id, row.set), VI_SUCCESS);
            // wire() hands over the traffic since its last call and starts afresh. Taking the
            // set's bytes here leaves the get's query alone for the comparison below:
            // ":FREQ:CENT:STEP 2500000.000000\n" first, then ":FREQ:CENT:STEP?\n".
            EXPECT_EQ(wire(), row.written);
        }
        // The script has to be in place before the get sends its query.
        if (row.answer != nullptr) reply(row.query, row.answer);
        Value got;
        EXPECT_EQ(get(row.id, row.kind, got), VI_SUCCESS);
        // For rows with an empty query this checks that the get was answered without asking the
        // instrument, as for FILTER_SHAPE after its set.
        EXPECT_EQ(wire(), row.query);
        if (!std::holds_alternative<std::monostate>(row.read)) {
            // Variants are equal when they hold the same type and the same value, and reals are
            // compared exactly. That works because the values chosen survive the six decimals on
            // the wire; a new row with 1e-7 would be sent as 0.000000 and read back as 0.
            EXPECT_EQ(got, row.read) << "read " << describe(got) << ", expected " << describe(row.read);
        }
    }
    std::string text;
    // Matching bytes do not show that the analyzer accepts them, so its error state is checked
    // once for the whole table. The text names the refused command's error in the failure message.
    EXPECT_EQ(instrumentError(&text), 0) << "the analyzer refused a command: " << text;
    // The marker number is shared by the session, so an attribute that selected a marker on the
    // way would redirect later marker commands.
    EXPECT_EQ(currentMarkerNumber(vi), kMarker) << "no attribute access moves the marker number";
}

// Guards against a new attribute row that nobody tests: it fails here until kRows gains a case for
// its id. The check runs in this direction alone and does not look for cases whose attribute has
// gone.
TEST_F(AnalyzerAttributes, TheTableCoversEveryAnalyzerRow)
{
    const auto applications = families::applicationRows();  // their own table: applications_test.cpp
    for (const auto &row : analyzerAttributeRows()) {
        // Matched by id, like the other exclusions, so that a row listed in a family table of its
        // own needs no second case here.
        if (std::any_of(applications.begin(), applications.end(), [&](const AttributeRow &a) { return a.id == row.id; })) continue;
        const auto limitLines = families::limitLineRows();  // their own table: limit_lines_test.cpp
        if (std::any_of(limitLines.begin(), limitLines.end(), [&](const AttributeRow &a) { return a.id == row.id; })) continue;
        const bool listed = std::any_of(std::begin(kRows), std::end(kRows), [&](const RowCase &c) { return c.id == row.id; });
        // An expectation rather than an assertion, so one run names every row that lacks a case.
        EXPECT_TRUE(listed) << row.name << " has no case";
    }
}

// ---- replies and values outside the tables ---------------------------------------------------------

// A reply that is not one of the row's keywords fails clearly instead of
// leaving an old value behind as if the instrument had said it.
TEST_F(AnalyzerAttributes, AReplyOutsideTheKeywordsFailsAndLeavesTheVariable)
{
    // Each case takes a different way to a bad answer, because the rows do not all translate
    // replies with the same kind of read. The last one is an empty line, which must fail too
    // instead of counting as some default.
    const struct {
        ViAttr id;
        const char *query;
        const char *answer;
    } cases[] = {
        {ZEMRO_ATTR_INPUT_FEED, ":FEED?\n", "IF\n"},                             // keyword read
        {ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL, ":IF:GAIN:AUTO:LEVEL?\n", "-7\n"},       // keyword read of numbers
        {ZEMRO_ATTR_MODE_TYPE, ":DDEM:MOD?\n", "8PSK\n"},                        // no entry of its table
        {ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE, ":TRIG:EXT2:SLOP?\n", "EITHer\n"},  // keyword-compare read
        {ZEMRO_ATTR_BURST_TRIGGER_SLOPE, ":TRIG:RFB:SLOP?\n", "\n"},             // nothing at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        reply(c.query, c.answer);
        // No attribute value used here is 77, so finding it afterwards shows that the failed get
        // left the caller's variable alone.
        ViInt32 v = 77;
        // The literal is above the range of a signed 32-bit integer. The cast makes it the
        // negative status the function returns, and without it the comparison would mix signed and
        // unsigned.
        EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", c.id, &v), static_cast<ViStatus>(0xBFFA0059));
        EXPECT_EQ(v, 77);
        // The query did go out, so the failure comes from the answer and not from a refusal before
        // any I/O.
        EXPECT_EQ(wire(), c.query);
        // The session's error record must hold the same code as the return value, for callers who
        // ask for the error afterwards.
        EXPECT_EQ(recorded().primary, static_cast<ViStatus>(0xBFFA0059));
    }
}

TEST_F(AnalyzerAttributes, TheSlopeOfTheSecondExternalInputIsRecognisedByItsStart)
{
    // The long form, the mixed-case form and the short form are each accepted, with 2 for negative
    // and 1 for positive, the same numbers the set takes. "EITHer" in the test above shows that
    // other words are still refused.
    const struct {
        const char *answer;
        ViInt32 read;
    } cases[] = {{"NEGATIVE\n", 2}, {"POSitive\n", 1}, {"NEG\n", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        reply(":TRIG:EXT2:SLOP?\n", c.answer);
        // Starts outside both slopes, so a read that stored nothing cannot match either expected
        // value.
        ViInt32 v = 77;
        EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE, &v), VI_SUCCESS);
        EXPECT_EQ(v, c.read);
    }
}

TEST_F(AnalyzerAttributes, ValuesOutsideTheTablesNeverReachTheInstrument)
{
    // Two outcomes are kept apart: most values are refused with an error, while the slope of the
    // second external input accepts an unknown value and sends nothing. The wire must stay silent
    // in both.
    const struct {
        ViAttr id;
        ViInt32 value;
        ViStatus status;  // 0 success, 1 any error
    } cases[] = {
        {ZEMRO_ATTR_PEAK_SORT, 3, 1},  // refused by the engine's check
        {ZEMRO_ATTR_MODE_TYPE, 20, 1},
        {ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL, 4, 1},
        {ZEMRO_ATTR_MEASURE_CONTROL_TYPE, 0, 1},
        {ZEMRO_ATTR_SWEEP_TYPE, 3, 1},  // passes the engine, refused by the write's lookup
        {ZEMRO_ATTR_SWEEP_TYPE, 0, 1},
        {ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE, 5, 0},  // no case of the switch: nothing, and success
        {ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "attribute " << c.id << " = " << c.value);
        const ViStatus s = ZEMRO_SetAttributeViInt32(vi, "", c.id, c.value);
        if (c.status == 0) {
            EXPECT_EQ(s, VI_SUCCESS);
        } else {
            // Any negative status will do, because the refusal comes from the engine for some rows
            // and from the driver's own lookup for others.
            EXPECT_LT(s, 0);
        }
        // Checked after the successful cases as well: there the empty wire is the one sign that
        // the value was dropped.
        EXPECT_EQ(wire(), "");
    }
    // The sweep type's refusal is the lookup's, recorded by the write.
    ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
    // Repeated on a cleared error record, so that the primary code compared below can come from
    // this call alone and not from a case in the loop.
    const ViStatus s = ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_SWEEP_TYPE, 3);
    EXPECT_LT(s, 0);
    EXPECT_EQ(recorded().primary, s);
    // Its table is not registered: the engine reports none for the attribute.
    IviRangeTablePtr table = reinterpret_cast<IviRangeTablePtr>(1);
    // The pointer starts as 1, so a null afterwards shows that the call stored it and did not just
    // leave the variable untouched.
    ASSERT_GE(Ivi_GetAttrRangeTable(vi, "", ZEMRO_ATTR_SWEEP_TYPE, &table), 0);
    EXPECT_EQ(table, nullptr);
    // The counterpart with a registered table. The variable is null from the check above, so a
    // pointer here must have been stored by this call.
    ASSERT_GE(Ivi_GetAttrRangeTable(vi, "", ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE, &table), 0);
    EXPECT_NE(table, nullptr);
}

// ---- caching and what one setting does to another -----------------------------------------------------

TEST_F(AnalyzerAttributes, EqualSetsAndRepeatedGetsGoToTheInstrumentEveryTime)
{
    // Both sets carry the same value, which is where a cache would drop the second one.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_FREQUENCY_STEP_AUTO, VI_TRUE), VI_SUCCESS);
    // One line instead of two would mean that the second set was answered from a cache.
    EXPECT_EQ(wire(), ":FREQ:CENT:STEP:AUTO 1\n:FREQ:CENT:STEP:AUTO 1\n");
    ViReal64 v = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_SYMBOL_RATE, &v), VI_SUCCESS);
    // The value itself does not matter here; two queries show that the second get did not reuse
    // the first answer.
    EXPECT_EQ(wire(), ":DDEM:SRAT?\n:DDEM:SRAT?\n");
}

// The analyzer keeps the centre when the span changes, so the cached class
// start and stop frequency are stale after a set of the analyzer's span.
TEST_F(AnalyzerAttributes, TheSpanMakesStartAndStopAskTheInstrumentAgain)
{
    // Start 1e9 and stop 2e9 put the centre at 1.5e9, the figure the results at the end are worked
    // out from.
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, 1e9), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 2e9), VI_SUCCESS);
    ViReal64 start = 0, stop = 0;
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &start), VI_SUCCESS);
    // Drops the traffic of the setup, whether or not the first get had to ask, so that the next
    // check sees the second get alone.
    wire();
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &start), VI_SUCCESS);
    // Has to hold for the rest to mean anything: if start were asked for each time, a query after
    // the span change would not show that the cached value was invalidated.
    ASSERT_EQ(wire(), "") << "start is cached";

    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_SPAN, 2e8), VI_SUCCESS);
    // Discards the span's own command, whose text the row table checks.
    wire();
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &start), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, &stop), VI_SUCCESS);
    // The order follows the two gets above. A missing line would mean that this frequency still
    // came from the cache.
    EXPECT_EQ(wire(), ":SENSe:FREQuency:STARt?\n:SENSe:FREQuency:STOP?\n");
    // Half the span of 2e8 lies on each side of the centre 1.5e9: 1.5e9 - 1e8 = 1.4e9 and 1.5e9 +
    // 1e8 = 1.6e9.
    EXPECT_DOUBLE_EQ(start, 1.4e9);
    EXPECT_DOUBLE_EQ(stop, 1.6e9);
}

// Three attributes address the analyzer's RF-burst level: what either writer
// sent is what the readers see.
TEST_F(AnalyzerAttributes, AttributesOfOneSettingShareIt)
{
    ViReal64 level = 0;
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FRAM_TRIGGER_SYNC_RFB_LEVEL, -12.0), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FRAM_TRIGGER_LEVEL, &level), VI_SUCCESS);
    // The value was written through another attribute, so a reader that kept its own cached copy
    // would miss it.
    EXPECT_EQ(level, -12.0);
    // The third attribute writes now, and the first writer reads. Had that one remembered its own
    // -12, it would return it instead of -18.
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_BURST_TRIGGER_LEVEL, -18.0), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FRAM_TRIGGER_SYNC_RFB_LEVEL, &level), VI_SUCCESS);
    EXPECT_EQ(level, -18.0);
    // The second external input's level is written without a leading colon by
    // one attribute and with one by the other; the analyzer takes both.
    ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_EXTERNAL2_TRIGGER_LEVEL, 2.0), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT2_LEVEL, &level), VI_SUCCESS);
    EXPECT_EQ(level, 2.0);
    // Equal values alone would not show that both spellings were accepted without an error, so the
    // analyzer is asked as well.
    EXPECT_EQ(instrumentError(), 0);
}

// The sweep control keywords complete the ":INIT:" header and act on the sweep.
TEST_F(AnalyzerAttributes, MeasureControlRestartsPausesAndResumes)
{
    // Indexed by value minus one, so the order is part of the test: 1 restarts, 2 pauses and 3
    // resumes.
    const char *expected[] = {":INIT:REST\n", ":INIT:PAUS\n", ":INIT:RES\n"};
    // The steps run in this order on one session, so the pause follows a restart and the resume
    // finds a paused sweep.
    for (ViInt32 v = 1; v <= 3; ++v) {
        ASSERT_EQ(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_MEASURE_CONTROL_TYPE, v), VI_SUCCESS);
        // Taking the wire in each turn ties every command to its own value; for v = 2 it must be
        // expected[1], ":INIT:PAUS\n".
        EXPECT_EQ(wire(), expected[v - 1]);
    }
    // Shows that the analyzer understood all three completed headers, which the comparison of
    // bytes cannot tell.
    EXPECT_EQ(instrumentError(), 0);
}

}  // namespace
}  // namespace zemro::testing
