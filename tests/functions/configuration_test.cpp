// SPDX-License-Identifier: MIT
// The configuration functions against the emulated analyzer: every
// Configure/Get pair with the commands it sends in order, the condition of
// its second step, whether it ends with the status check (with
// QueryInstrStatus=1 the check asks "*ESR?"), refused steps and null
// outputs; then the special cases: centre and span, the frame trigger by
// sync source, the trace type and trace names, the filter band, and the
// direct commands that change settings behind the cache.
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "wire_fixture.h"
#include "session/frame.h"

namespace zemro::testing {
namespace {

// A ViBoolean never reaches the integer set by promotion; a step typed by
// its attribute takes the caller's value in the attribute's type.
template <class V>
constexpr bool integerSetTakes = requires(Frame &f, V v) { f.set(ViAttr{1}, v, 2, "x"); };
// The mirror of the check above with the attribute id wrapped in its value type. Here the overload
// knows the target type from the id, so a ViBoolean argument is converted to ViInt32 instead of
// being turned away.
template <class V>
constexpr bool typedSetTakes = requires(Frame &f, V v) { f.set(Attribute<ViInt32>{1}, v, 2, "x"); };
// The second half keeps the first honest: a requires expression is also false when the call is
// malformed for another reason, such as a changed parameter list. As long as ViInt32 is accepted
// by the same expression, the refusal of ViBoolean comes from its type alone.
static_assert(!integerSetTakes<ViBoolean> && integerSetTakes<ViInt32>);
static_assert(typedSetTakes<ViBoolean>);

// Fixture for the tests that talk to the emulated analyzer. A test gets one open session with the
// status check turned on and an empty wire log. Settings cached by one call stay cached for the
// next within the same test, so the expected commands depend on the order of the calls.
class Configuration : public WireTest {
protected:
    void SetUp() override
    {
        // The qualified call runs DriverTest's SetUp, so a SetUp defined by WireTest itself would
        // not run here. The session is opened on the next line with the options this suite needs.
        // A fatal failure there makes the framework skip the test body, so no test runs on a
        // session that did not open.
        DriverTest::SetUp();
        ASSERT_EQ(open("QueryInstrStatus=1", false, false), VI_SUCCESS);
        // wire() returns what was sent since its last call and starts afresh. Calling it for
        // nothing drops the traffic of opening the session, which would otherwise show up in the
        // first comparison of a test.
        wire();
    }
};

using Call = std::function<ViStatus(ViSession)>;
// A Get whose outputs come back as numbers; the output at nullAt is passed as null.
using Getter = std::function<ViStatus(ViSession, std::vector<double> &, int nullAt)>;

// Binds a driver function to its arguments, leaving only the session open. type_identity_t keeps
// the values out of deduction, so T comes from the function's signature alone and the literals
// convert to it: the int -1 in the SweepCoupling row becomes a ViReal64. Without it, deduction
// would conflict between int and ViReal64.
template <class... T>
Call with(ViStatus (*fn)(ViSession, T...), std::type_identity_t<T>... values)
{
    // The values are captured by copy because the call runs long after with() has returned. For a
    // string argument only the pointer is copied, so the text has to outlive the Call; string
    // literals do.
    return [=](ViSession vi) { return fn(vi, values...); };
}

// Wraps a Get of any number and mix of output types, so one table can hold them all. T is deduced
// from the pointer parameters, and a tuple of those types supplies the storage the pointers refer
// to.
template <class... T>
Getter getter(ViStatus (*fn)(ViSession, T *...))
{
    return [=](ViSession vi, std::vector<double> &out, int nullAt) {
        // 77 marks an output the driver did not write. It fits ViBoolean, ViInt32 and ViReal64
        // alike, and converts to double without loss, so the tests can compare with 77 whatever
        // the type.
        std::tuple<T...> v{static_cast<T>(77)...};
        // The lambda is called on the spot; it exists only to turn the tuple's size into a pack of
        // indices that can be expanded into the argument list.
        const ViStatus s = [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            // Replaces the address of one output by null. With nullAt = 1 and two outputs the call
            // becomes fn(vi, &first, nullptr); with nullAt = -1 no index matches and every output
            // gets a real address.
            return fn(vi, (static_cast<int>(I) == nullAt ? nullptr : &std::get<I>(v))...);
        }
        (std::index_sequence_for<T...>{});
        // The outputs are copied whatever the status, so a caller can also see what a failed Get
        // did to them. The slot whose address was withheld still holds 77.
        out.clear();
        // The comma fold runs from left to right, which keeps the numbers in parameter order; the
        // comparison with the expected vector relies on that.
        std::apply([&](auto &...x) { (out.push_back(static_cast<double>(x)), ...); }, v);
        return s;
    };
}

// What the error record must hold when this output is passed as null: the parameter code and the
// label that ends the "Null address for ..." text. The code is listed instead of computed from the
// index because FilterShape and FrequencySpan expect 3 for their only output, where the other Gets
// with one output expect 2.
struct Output {
    ViStatus secondary;
    const char *label;
};
// These codes are 0xBFFC0000 plus the parameter's position, with the session counted as 1, so the
// first value after it is 2. The cast is needed because the literal is unsigned and lies above the
// largest positive ViStatus; the result is a negative status, as errors are.
constexpr ViStatus kParam2 = static_cast<ViStatus>(0xBFFC0002);
constexpr ViStatus kParam3 = static_cast<ViStatus>(0xBFFC0003);
constexpr ViStatus kParam4 = static_cast<ViStatus>(0xBFFC0004);
// A ViReal64 that the driver refuses whatever the setting's limits are, used to make a chosen step
// fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One Configure function and its Get. The test runs configure, then withoutSecond, then get, on
// one session, so the later columns describe the state the earlier calls left behind. A new row
// has to be written with that sequence in mind.
struct PairCase {
    // Only labels failures; it is not used to look the function up.
    const char *function;
    Call configure;      // values that reach the instrument
    // Compared as a whole, so a missing, extra or reordered command fails. Arguments without a
    // command of their own leave no trace here: in the Level row the second argument goes from
    // 75.0 to 50.0 and neither text shows it. AverageSwitch expects an empty text, since it sends
    // nothing.
    const char *sent;    // in order; "*ESR?" where the status check ran
    // Rows pass a value here that must not reach the instrument, often one the driver would refuse
    // or that differs from configure's. Which flag skips the step varies: VI_TRUE for the
    // automatic settings, VI_FALSE for the display line and the trigger delays.
    // External2TriggerDelay passes 2 to show that a switch other than VI_TRUE also skips the
    // delay.
    Call withoutSecond;  // step 2's condition false (null: unconditional)
    // Compared only when withoutSecond is set, so it may be null otherwise. Steps whose value is
    // already cached are not sent again: Acquisition repeats sweep mode, 10 points and the linear
    // scale, so its second text holds just the detector's automatic flag and the status check.
    const char *sentWithout;
    // When this is null the row's asked and read columns are not looked at, and outputs must stay
    // empty, because the null-output test calls get once for each entry in outputs.
    Getter get;  // null: no Get
    // Shorter than the list of outputs where the driver answers from what it holds. BurstTrigger
    // asks only for the slope and takes the level from the cache; FilterShape and AverageSwitch
    // ask nothing; SweepType asks only for the automatic flag.
    const char *asked;
    // The state after both configure calls, in parameter order. BandRatio sends flag 0 and 50,
    // then flag 1 without its -7, so it reads {1, 50}. FRAMTrigger ends with the sync off, which
    // reads as 4 and leaves level and slope at the 77 they started with. The comparison is exact,
    // so values must survive being printed with six decimals.
    std::vector<double> read;
    // Must list every output of the Get, one entry each, since the entry's index decides which
    // address is replaced by null. An output left out is simply not tested.
    std::vector<Output> outputs;  // of the Get, in parameter order
};

// clang-format off
const PairCase kPairs[] = {
    {"FrequencyStartStop", with(ZEMRO_ConfigureFrequencyStartStop, 1e9, 2e9),
     ":SENS:FREQ:STAR 1000000000.000000\n:SENS:FREQ:STOP 2000000000.000000\n*ESR?\n", nullptr, nullptr, nullptr, ":SENS:FREQ:STAR 1000000000.000000\n:SENS:FREQ:STOP 2000000000.000000\n*ESR?\n", {}, {}},
    {"FrequencyOffset", with(ZEMRO_ConfigureFrequencyOffset, 1e6),
     ":SENS:FREQ:OFFS 1000000.000000\n*ESR?\n", nullptr, nullptr, nullptr, "", {}, {}},
    {"SweepCoupling", with(ZEMRO_ConfigureSweepCoupling, VI_FALSE, 1e4, VI_FALSE, 3e4, VI_FALSE, 0.5),
     ":SENS:BAND:RES:AUTO 0\n:SENS:BAND:RES 10000.000000\n:SENS:BAND:VID:AUTO 0\n:SENS:BAND:VID 30000.000000\n:SENS:SWE:TIME:AUTO 0\n:SENS:SWE:TIME 0.500000\n*ESR?\n", with(ZEMRO_ConfigureSweepCoupling, VI_TRUE, -1, VI_TRUE, -1, VI_TRUE, -1), ":SENS:BAND:RES:AUTO 1\n:SENS:BAND:VID:AUTO 1\n:SENS:SWE:TIME:AUTO 1\n*ESR?\n", nullptr, "", {}, {}},
    {"Acquisition", with(ZEMRO_ConfigureAcquisition, VI_FALSE, 10, VI_FALSE, ZEMRO_VAL_DETECTOR_TYPE_SAMPLE, ZEMRO_VAL_VERTICAL_SCALE_LINEAR),
     ":INIT:CONT 0\n:SENS:SWE:POIN 10\nSENS:DET:TRAC1:AUTO 0\n:SENS:DET:FUNC SAMPle\n:DISP:WIND:TRAC:Y:SCAL:SPAC LINear\n*ESR?\n", with(ZEMRO_ConfigureAcquisition, VI_FALSE, 10, VI_TRUE, 99, ZEMRO_VAL_VERTICAL_SCALE_LINEAR), "SENS:DET:TRAC1:AUTO 1\n*ESR?\n", nullptr, "", {}, {}},
    {"Level", with(ZEMRO_ConfigureLevel, ZEMRO_VAL_AMPLITUDE_UNITS_DBMV, 75.0, -20.0, 1.5, VI_FALSE, 20.0),
     ":UNIT:POW DBMV\n:DISP:WIND:TRAC:Y:SCAL:RLEV -20.000000\n:DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS 1.500000\n:SENS:POW:ATT:AUTO 0\n:SENSe:POWer:RF:ATTenuation 20.000000\n*ESR?\n", with(ZEMRO_ConfigureLevel, ZEMRO_VAL_AMPLITUDE_UNITS_DBM, 50.0, -10.0, 0.0, VI_TRUE, -5.0), ":UNIT:POW DBM\n:DISP:WIND:TRAC:Y:SCAL:RLEV -10.000000\n:DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS 0.000000\n:SENS:POW:ATT:AUTO 1\n*ESR?\n", nullptr, "", {}, {}},
    {"TriggerSource", with(ZEMRO_ConfigureTriggerSource, ZEMRO_VAL_TRIGGER_SOURCE_VIDEO),
     ":TRIG:SOUR VIDeo\n*ESR?\n", nullptr, nullptr, nullptr, "", {}, {}},
    {"ExternalTrigger", with(ZEMRO_ConfigureExternalTrigger, 1.25, ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_NEGATIVE),
     "TRIG:EXT:LEV 1.250000\n:TRIG:EXT:SLOP NEGative\n*ESR?\n", nullptr, nullptr, nullptr, "", {}, {}},
    {"External2Trigger", with(ZEMRO_ConfigureExternal2Trigger, 0.5, ZEMRO_VAL_EXTERNAL2_TRIGGER_SLOPE_NEGATIVE),
     "TRIG:EXT2:LEV 0.500000\n:TRIG:EXT2:SLOP NEGative\n*ESR?\n", nullptr, nullptr, nullptr, "", {}, {}},
    {"VideoTrigger", with(ZEMRO_ConfigureVideoTrigger, 50.0, ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_NEGATIVE),
     ":TRIG:VID:LEV 50.000000\n:TRIG:VID:SLOP NEGative\n*ESR?\n", nullptr, nullptr, nullptr, "", {}, {}},

    {"BandRatio", with(ZEMRO_ConfigureBandRatio, VI_FALSE, 50), ":FREQ:SPAN:BAND:RAT:AUTO 0\n:FREQ:SPAN:BAND:RAT 50\n", with(ZEMRO_ConfigureBandRatio, VI_TRUE, -7), ":FREQ:SPAN:BAND:RAT:AUTO 1\n",
     getter(ZEMRO_GetBandRatio), ":FREQ:SPAN:BAND:RAT:AUTO?\n:FREQ:SPAN:BAND:RAT?\n", {1, 50}, {{kParam2, "BandRatioAuto"}, {kParam3, "BandRatio"}}},
    {"VideoRatio", with(ZEMRO_ConfigureVideoRatio, VI_FALSE, 0.3), ":BAND:VID:RAT:AUTO 0\n:BAND:VID:RAT 0.300000\n", with(ZEMRO_ConfigureVideoRatio, VI_TRUE, 0.3), ":BAND:VID:RAT:AUTO 1\n",
     getter(ZEMRO_GetVideoRatio), ":BAND:VID:RAT:AUTO?\n:BAND:VID:RAT?\n", {1, 0.3}, {{kParam2, "VideoRatioAuto"}, {kParam3, "VideoRatio"}}},
    {"FilterShape", with(ZEMRO_ConfigureFilterShape, ZEMRO_VAL_FILTER_SHAPE_FLAT), ":BAND:SHAP FLAT\n", nullptr, nullptr,
     getter(ZEMRO_GetFilterShape), "", {2}, {{kParam3, "FilterShape"}}},
    {"FrequencyStep", with(ZEMRO_ConfigureFrequencyStep, VI_FALSE, 1e5), ":FREQ:CENT:STEP:AUTO 0\n:FREQ:CENT:STEP 100000.000000\n", with(ZEMRO_ConfigureFrequencyStep, VI_TRUE, 1e5), ":FREQ:CENT:STEP:AUTO 1\n",
     getter(ZEMRO_GetFrequencyStep), ":FREQ:CENT:STEP:AUTO?\n:FREQ:CENT:STEP?\n", {1, 1e5}, {{kParam2, "FrequencyStepAuto"}, {kParam3, "FrequencyStep"}}},
    {"FrequencySpan", with(ZEMRO_ConfigureFrequencySpan, 1e6), ":FREQ:SPAN 1000000.000000\n", nullptr, nullptr,
     getter(ZEMRO_GetFrequencySpan), ":FREQ:SPAN?\n", {1e6}, {{kParam3, "FrequencySpan"}}},
    {"SweepType", with(ZEMRO_ConfigureSweepType, VI_FALSE, ZEMRO_VAL_SWEEP_TYPE_FFT), ":SWE:TYPE:AUTO 0\n:SWE:TYPE FFT\n", with(ZEMRO_ConfigureSweepType, VI_TRUE, 9), ":SWE:TYPE:AUTO 1\n",
     getter(ZEMRO_GetSweepType), ":SWE:TYPE:AUTO?\n", {1, 1}, {{kParam2, "SweepTypeAuto"}, {kParam3, "SweepType"}}},
    {"SweepTypeRules", with(ZEMRO_ConfigureSweepTypeRules, VI_FALSE, ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_DYNAMIC_RANGE), ":SWE:TYPE:AUTO:RUL:AUTO 0\n:SWE:TYPE:AUTO:RUL DRAN\n",
     with(ZEMRO_ConfigureSweepTypeRules, VI_TRUE, 9), ":SWE:TYPE:AUTO:RUL:AUTO 1\n",
     getter(ZEMRO_GetSweepTypeRules), ":SWE:TYPE:AUTO:RUL:AUTO?\n:SWE:TYPE:AUTO:RUL?\n", {1, 2}, {{kParam2, "SweepTypeAutoRuleAuto"}, {kParam3, "SweepTypeAutoRule"}}},
    {"FFTWidth", with(ZEMRO_ConfigureFFTWidth, VI_FALSE, 2e6), ":SWE:FFT:WIDT:AUTO 0\n:SWE:FFT:WIDT 2000000.000000\n", with(ZEMRO_ConfigureFFTWidth, VI_TRUE, 2e6), ":SWE:FFT:WIDT:AUTO 1\n",
     getter(ZEMRO_GetFFTWidth), ":SWE:FFT:WIDT:AUTO?\n:SWE:FFT:WIDT?\n", {1, 2e6}, {{kParam2, "FFTWidthAuto"}, {kParam3, "FFTWidth"}}},
    {"AverageSwitch", with(ZEMRO_ConfigureAverageSwitch, VI_TRUE), "", nullptr, nullptr,
     getter(ZEMRO_GetAverageSwitch), "", {1}, {{kParam2, "AverageSwitch"}}},
    {"DispalyGrid", with(ZEMRO_ConfigureDispalyGrid, VI_FALSE), ":DISP:WIND:TRAC:GRAT:GRID 0\n", nullptr, nullptr,
     getter(ZEMRO_GetDispalyGrid), ":DISP:WIND:TRAC:GRAT:GRID?\n", {0}, {{kParam2, "DisplayGridState"}}},
    {"DispalyLine", with(ZEMRO_ConfigureDispalyLine, VI_TRUE, -30.0), ":DISP:WIND:TRAC:Y:DLIN:STAT 1\n:DISP:WIND:TRAC:Y:DLIN -30.000000\n", with(ZEMRO_ConfigureDispalyLine, VI_FALSE, -40.0), ":DISP:WIND:TRAC:Y:DLIN:STAT 0\n",
     getter(ZEMRO_GetDispalyLine), ":DISP:WIND:TRAC:Y:DLIN:STAT?\n:DISP:WIND:TRAC:Y:DLIN?\n", {0, -30}, {{kParam2, "DisplayLineState"}, {kParam3, "DisplayLine"}}},
    {"DispalyAnnotation", with(ZEMRO_ConfigureDispalyAnnotation, VI_FALSE), ":DISP:WIND:ANN 0\n", nullptr, nullptr,
     getter(ZEMRO_GetDispalyAnnotation), ":DISP:WIND:ANN?\n", {0}, {{kParam2, "DisplayAnnotationState"}}},
    {"DispalyFREQuency", with(ZEMRO_ConfigureDispalyFREQuency, VI_FALSE), ":DISP:ANN:FREQ 0\n", nullptr, nullptr,
     getter(ZEMRO_GetDispalyFREQuency), ":DISP:ANN:FREQ?\n", {0}, {{kParam2, "DisplayFrequencyState"}}},
    {"CouplingType", with(ZEMRO_ConfigureCouplingType, ZEMRO_VAL_INPUT_COUPLING_TYPE_DC), ":INP:COUP DC\n", nullptr, nullptr,
     getter(ZEMRO_GetCouplingType), ":INP:COUP?\n", {2}, {{kParam2, "InputCouplingType"}}},
    {"FEED", with(ZEMRO_ConfigureFEED, ZEMRO_VAL_INPUT_FEED_AREFERENCE), ":FEED AREF\n", nullptr, nullptr,
     getter(ZEMRO_GetFEED), ":FEED?\n", {2}, {{kParam2, "InputFEED"}}},
    {"FEEDAreference", with(ZEMRO_ConfigureFEEDAreference, ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF4800), ":FEED:AREF REF4800\n", nullptr, nullptr,
     getter(ZEMRO_GetFEEDAreference), ":FEED:AREF?\n", {3}, {{kParam2, "InputFEEDAreference"}}},
    {"ROSCillatorSource", with(ZEMRO_ConfigureROSCillatorSource, ZEMRO_VAL_INPUT_ROSC_SOURCE_EXTERNAL), ":ROSC:SOUR EXT\n", nullptr, nullptr,
     getter(ZEMRO_GetROSCillatorSource), ":ROSC:SOUR?\n", {2}, {{kParam2, "InputROSCSource"}}},
    {"AUXOutput", with(ZEMRO_ConfigureAUXOutput, ZEMRO_VAL_AUX_OUTPUT_AIF), "OUTP:AUX AIF\n", nullptr, nullptr,
     getter(ZEMRO_GetAUXOutput), "OUTP:AUX?\n", {2}, {{kParam2, "AUXOutput"}}},
    {"SIF", with(ZEMRO_ConfigureSIF, 2.5), ":OUTPut:AUX:SIF 2.500000\n", nullptr, nullptr, getter(ZEMRO_GetSIF), ":OUTP:AUX:SIF?\n", {2.5}, {{kParam2, "AUXOutputSIF"}}},
    {"AIF", with(ZEMRO_ConfigureAIF, 1.5), ":OUTPut:AUX:AIF 1.500000\n", nullptr, nullptr, getter(ZEMRO_GetAIF), ":OUTP:AUX:AIF?\n", {1.5}, {{kParam2, "AUXOutputAIF"}}},
    {"IFAUTOGainSwitch", with(ZEMRO_ConfigureIFAUTOGainSwitch, VI_TRUE), ":IF:GAIN:AUTO 1\n", nullptr, nullptr,
     getter(ZEMRO_GetIFAUTOGainSwitch), ":IF:GAIN:AUTO?\n", {1}, {{kParam2, "IFAUTOGainSwitch"}}},
    {"IFAUTOGainLevel", with(ZEMRO_ConfigureIFAUTOGainLevel, ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_MINUS_5), ":IF:GAIN:AUTO:LEVEL -5\n", nullptr, nullptr,
     getter(ZEMRO_GetIFAUTOGainLevel), ":IF:GAIN:AUTO:LEVEL?\n", {3}, {{kParam2, "IFAUTOGainLevel"}}},
    {"BurstTrigger", with(ZEMRO_ConfigureBurstTrigger, -15.0, ZEMRO_VAL_TRIGGER_SLOPE_NEGATIVE), ":TRIG:RFB:LEV:ABS -15.000000\n:TRIG:RFB:SLOP NEG\n", nullptr, nullptr,
     getter(ZEMRO_GetBurstTrigger), ":TRIG:RFB:SLOP?\n", {-15, 2}, {{kParam2, "BurstTriggerLevel"}, {kParam3, "BurstTriggerSlope"}}},
    {"FRAMTriggerPeriod", with(ZEMRO_ConfigureFRAMTriggerPeriod, 0.02), ":TRIG:FRAM:PER 0.020000\n", nullptr, nullptr,
     getter(ZEMRO_GetFRAMTriggerPeriod), ":TRIG:FRAM:PER?\n", {0.02}, {{kParam2, "FRAMTriggerPeriod"}}},
    {"FRAMTriggerOffset", with(ZEMRO_ConfigureFRAMTriggerOffset, 0.001), ":TRIG:FRAM:OFFS 0.001000\n", nullptr, nullptr,
     getter(ZEMRO_GetFRAMTriggerOffset), ":TRIG:FRAM:OFFS?\n", {0.001}, {{kParam2, "FRAMTriggerOffset"}}},
    {"FRAMTriggerHoldOff", with(ZEMRO_ConfigureFRAMTriggerHoldOff, 0.005), ":TRIG:FRAM:SYNC:HOLD 0.005000\n", nullptr, nullptr,
     getter(ZEMRO_GetFRAMTriggerHoldOff), ":TRIG:FRAM:SYNC:HOLD?\n", {0.005}, {{kParam2, "FRAMTriggerHoldoff"}}},
    {"VideoTriggerDelay", with(ZEMRO_ConfigureVideoTriggerDelay, VI_FALSE, 0.25), ":TRIG:VID:DEL:STAT 0\n:TRIG:VID:DEL 0.250000\n", nullptr, nullptr,
     getter(ZEMRO_GetVideoTriggerDelay), ":TRIG:VID:DEL:STAT?\n:TRIG:VID:DEL?\n", {0, 0.25}, {{kParam2, "VideoTriggerDelaySwitch"}, {kParam3, "VideoTriggerDelay"}}},
    {"External1TriggerDelay", with(ZEMRO_ConfigureExternal1TriggerDelay, VI_TRUE, 0.125), ":TRIG:EXT1:DEL:STAT 1\n:TRIG:EXT1:DEL 0.125000\n",
     with(ZEMRO_ConfigureExternal1TriggerDelay, VI_FALSE, 0.5), ":TRIG:EXT1:DEL:STAT 0\n",
     getter(ZEMRO_GetExternal1TriggerDelay), ":TRIG:EXT1:DEL:STAT?\n:TRIG:EXT1:DEL?\n", {0, 0.125}, {{kParam2, "External1TriggerDelaySwitch"}, {kParam3, "External1TriggerDelay"}}},
    {"External2TriggerDelay", with(ZEMRO_ConfigureExternal2TriggerDelay, VI_TRUE, 0.375), ":TRIG:EXT2:DEL:STAT 1\n:TRIG:EXT2:DEL 0.375000\n",
     with(ZEMRO_ConfigureExternal2TriggerDelay, 2, 0.5), ":TRIG:EXT2:DEL:STAT 2\n",
     getter(ZEMRO_GetExternal2TriggerDelay), ":TRIG:EXT2:DEL:STAT?\n:TRIG:EXT2:DEL?\n", {1, 0.375}, {{kParam2, "External2TriggerDelaySwitch"}, {kParam3, "External2TriggerDelay"}}},
    {"BurstTriggerDelay", with(ZEMRO_ConfigureBurstTriggerDelay, VI_TRUE, 0.0625), ":TRIG:RFB:DEL:STAT 1\n:TRIG:RFB:DEL 0.062500\n",
     with(ZEMRO_ConfigureBurstTriggerDelay, VI_FALSE, 0.5), ":TRIG:RFB:DEL:STAT 0\n",
     getter(ZEMRO_GetBurstTriggerDelay), ":TRIG:RFB:DEL:STAT?\n:TRIG:RFB:DEL?\n", {0, 0.0625}, {{kParam2, "BurstTriggerDelaySwitch"}, {kParam3, "BurstTriggerDelay"}}},
    {"ADCDither", with(ZEMRO_ConfigureADCDither, VI_FALSE, ZEMRO_VAL_ADC_DITHER_HIGH), ":ADC:DITH:AUTO 0\n:ADC:DITH HIGH\n", with(ZEMRO_ConfigureADCDither, VI_TRUE, 99), ":ADC:DITH:AUTO 1\n",
     getter(ZEMRO_GetADCDither), ":ADC:DITH:AUTO?\n:ADC:DITH?\n", {1, 3}, {{kParam2, "ADCDitherAuto"}, {kParam3, "ADCDither"}}},
    {"AverageCount", with(ZEMRO_ConfigureAverageCount, 25), ":AVER:COUN 25\n", nullptr, nullptr,
     getter(ZEMRO_GetAverageCount), ":AVER:COUN?\n", {25}, {{kParam2, "AverageCount"}}},
    {"AverageType", with(ZEMRO_ConfigureAverageType, VI_FALSE, ZEMRO_VAL_AVERAGE_TYPE_SCALAR), ":AVER:TYPE:AUTO 0\n:AVER:TYPE SCAL\n", with(ZEMRO_ConfigureAverageType, VI_TRUE, 99), ":AVER:TYPE:AUTO 1\n",
     getter(ZEMRO_GetAverageType), ":AVER:TYPE:AUTO?\n:AVER:TYPE?\n", {1, 3}, {{kParam2, "AverageTypeAuto"}, {kParam3, "AverageType"}}},
    {"PhaseNoiseOpt", with(ZEMRO_ConfigurePhaseNoiseOpt, VI_FALSE, 2), ":FREQ:SYNT:AUTO 0\n:FREQ:SYNT 2\n", with(ZEMRO_ConfigurePhaseNoiseOpt, VI_TRUE, 2), ":FREQ:SYNT:AUTO 1\n",
     getter(ZEMRO_GetPhaseNoiseOpt), ":FREQ:SYNT:AUTO?\n:FREQ:SYNT?\n", {1, 2}, {{kParam2, "PhaseNoiseOptAuto"}, {kParam3, "PhaseNoiseOptType"}}},
    {"PreselectorSwitch", with(ZEMRO_ConfigurePreselectorSwitch, VI_TRUE), "INP:FILT:YIG 1\n", nullptr, nullptr,
     getter(ZEMRO_GetPreselectorSwitch), "INP:FILT:YIG?\n", {1}, {{kParam2, "PreselectorSwitch"}}},
    {"NDB", with(ZEMRO_ConfigureNDB, VI_FALSE, 6.0), ":CALC:BWID 0\n:CALC:BWID:NDB 6.000000\n", with(ZEMRO_ConfigureNDB, VI_TRUE, 6.0), ":CALC:BWID 1\n",
     getter(ZEMRO_GetNDB), ":CALC:BWID:NDB?\n:CALC:BWID:RES?\n", {6, 1e6}, {{kParam2, "NDB"}, {kParam3, "NDBResult"}}},
    {"MeasureControl", with(ZEMRO_ConfigureMeasureControl, ZEMRO_VAL_MEASURE_CONTROL_TYPE_PAUSE), ":INIT:PAUS\n", nullptr, nullptr,
     nullptr, "", {}, {}},
    {"FRAMTrigger", with(ZEMRO_ConfigureFRAMTrigger, ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL1, 1.5, ZEMRO_VAL_TRIGGER_SLOPE_NEGATIVE), ":TRIG:FRAM:SYNC EXT1\n:TRIG:EXT1:LEV 1.500000\n:TRIG:EXT1:SLOP NEG\n",
     with(ZEMRO_ConfigureFRAMTrigger, ZEMRO_VAL_FRAM_TRIGGER_SYNC_OFF, 1.5, 2), ":TRIG:FRAM:SYNC OFF\n",
     getter(ZEMRO_GetFRAMTrigger), ":TRIG:FRAM:SYNC?\n", {4, 77, 77}, {{kParam2, "FRAMTriggerSYNC"}, {static_cast<ViStatus>(0xBFFC0003), "FRAMTriggerLevel"}, {kParam4, "FRAMTriggerSlope"}}},
};
// clang-format on

TEST_F(Configuration, EachPairSendsItsStepsInOrderAndReadsThemBack)
{
    // The rows share one session and its cache. A row that sets a value an earlier row already
    // left in place could find its command missing from the wire, so check the rows above before
    // adding or moving one.
    for (const auto &c : kPairs) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(c.configure(vi), VI_SUCCESS);
        EXPECT_EQ(wire(), c.sent);
        // An empty std::function converts to false, which is how a nullptr in the table skips this
        // part.
        if (c.withoutSecond) {
            EXPECT_EQ(c.withoutSecond(vi), VI_SUCCESS);
            EXPECT_EQ(wire(), c.sentWithout);
        }
        // Runs last because the expected values mix both configure calls: the flag from the
        // second, the value from the first.
        if (c.get) {
            std::vector<double> got;
            // -1 matches no output, so none is passed as null.
            EXPECT_EQ(c.get(vi, got, -1), VI_SUCCESS);
            EXPECT_EQ(wire(), c.asked);
            EXPECT_EQ(got, c.read);
        }
    }
    // Looked at once after the loop, outside the row's trace. A nonzero value means the emulated
    // instrument objected to some command, but not which row sent it.
    EXPECT_EQ(instrumentError(), 0);
}


// A null output is refused before anything is asked, with the output's
// position and name; the other outputs keep what they held.
TEST_F(Configuration, ANullOutputIsRefusedBeforeAnythingIsAsked)
{
    // Rows without a Get have no outputs, so the inner loop does not run for them. That matters
    // because calling an empty std::function throws std::bad_function_call.
    for (const auto &c : kPairs) {
        for (std::size_t k = 0; k < c.outputs.size(); ++k) {
            SCOPED_TRACE(std::string(c.function) + " output " + std::to_string(k + 1));
            // Clears the record of the previous round, so that recorded() below can only describe
            // this call.
            ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
            std::vector<double> got;
            EXPECT_EQ(c.get(vi, got, static_cast<int>(k)), ZEMRO_ERROR_INVALID_PARAMETER);
            EXPECT_EQ(wire(), "");
            // Slot k is left out because its address was never handed over: it holds 77 whatever
            // the driver does, and checking it would prove nothing.
            for (std::size_t j = 0; j < got.size(); ++j)
                if (j != k) {
                    EXPECT_EQ(got[j], 77);
                }
            const Recorded r = recorded();
            // Compares the code and the text separately, as the position and the label can go
            // wrong independently when parameters are added or moved.
            EXPECT_EQ(r.secondary, c.outputs[k].secondary);
            EXPECT_EQ(r.elaboration, std::string("Null address for ") + c.outputs[k].label);
        }
    }
}

// A refused step ends the function: the steps before it stay sent, none
// after it is made, and no status check runs.  The record names the
// parameter that carried the value: its position and its label.
TEST_F(Configuration, ARefusedStepStopsTheFunctionWhereItIs)
{
    // Position and label are written out per row since they do not always follow the argument
    // order: FRAMTrigger with sync 2 expects 2 for its level, and FilterShape expects 3 for its
    // only value. The cases share a session, so a step listed in sentBefore must not repeat a
    // value cached by an earlier row.
    const struct {
        const char *function;
        Call call;
        const char *sentBefore;
        int position;
        const char *label;
    } cases[] = {
        {"StartStop, stop refused", with(ZEMRO_ConfigureFrequencyStartStop, 1e9, kNaN),
         ":SENS:FREQ:STAR 1000000000.000000\n", 3, "Stop Frequency"},
        {"SweepCoupling, video bandwidth refused", with(ZEMRO_ConfigureSweepCoupling, VI_TRUE, 0, VI_FALSE, 1e9, VI_TRUE, 0),
         ":SENS:BAND:RES:AUTO 1\n:SENS:BAND:VID:AUTO 0\n", 5, "VideoBandwidth"},
        {"Acquisition, detector refused", with(ZEMRO_ConfigureAcquisition, VI_TRUE, 5, VI_FALSE, ZEMRO_VAL_DETECTOR_TYPE_RMS, 1),
         ":INIT:CONT 1\n:SENS:SWE:POIN 5\nSENS:DET:TRAC1:AUTO 0\n", 5, "Detector Type"},
        {"Level, units refused", with(ZEMRO_ConfigureLevel, 99, 50.0, 0.0, 0.0, VI_TRUE, 0.0), "", 2, "Amplitude Units"},
        {"TriggerSource refused", with(ZEMRO_ConfigureTriggerSource, 8), "", 2, "Trigger Source"},
        {"FilterShape refused", with(ZEMRO_ConfigureFilterShape, 3), "", 3, "filterShape"},
        {"BurstTrigger, slope refused", with(ZEMRO_ConfigureBurstTrigger, -10.0, 3),
         ":TRIG:RFB:LEV:ABS -10.000000\n", 3, "BurstTriggerSlope"},
        {"FRAMTrigger sync 2, level refused", with(ZEMRO_ConfigureFRAMTrigger, 2, kNaN, 1),
         ":TRIG:FRAM:SYNC EXT2\n", 2, "FRAMTriggerSYNCEXT2Level"},
        {"FRAMTrigger sync refused", with(ZEMRO_ConfigureFRAMTrigger, 5, 1.0, 1), "", 2, "FRAMTriggerSYNC"},
        {"AverageType, type refused", with(ZEMRO_ConfigureAverageType, VI_FALSE, 4),
         ":AVER:TYPE:AUTO 0\n", 3, "AverageType"},
    };
    // In the SweepCoupling row the two automatic flags go out, then 1e9 is refused as video
    // bandwidth. The sweep time flag after it must not appear, nor "*ESR?", although the status
    // check is switched on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        const ViStatus s = c.call(vi);
        // A value out of range gives INVALID_VALUE, unlike a null address, which gives
        // INVALID_PARAMETER in the test above.
        EXPECT_EQ(s, ZEMRO_ERROR_INVALID_VALUE);
        EXPECT_EQ(wire(), c.sentBefore);
        const Recorded r = recorded();
        EXPECT_EQ(r.primary, s);
        // For position 5 this is 0xBFFC0005. The sum is made in unsigned arithmetic and then cast,
        // so it does not overflow a signed type.
        EXPECT_EQ(r.secondary, static_cast<ViStatus>(0xBFFC0000 + c.position));
        EXPECT_EQ(r.elaboration, c.label);
    }
}

// ---- centre and span ---------------------------------------------------------------------------

TEST_F(Configuration, CentreAndSpanBecomeStartThenStop)
{
    // The edges are the centre minus and plus half the span: 1.0e9 with 2.0e6 gives 999000000 and
    // 1001000000, and a span of 0 puts both edges on the centre. Neighbouring rows differ in both
    // edges, because an edge equal to the cached one would not be sent again.
    const struct {
        double center, span;
        const char *sent;
    } cases[] = {
        {1.0e9, 2.0e6, ":SENS:FREQ:STAR 999000000.000000\n:SENS:FREQ:STOP 1001000000.000000\n*ESR?\n"},
        {2.0e9, 0.0, ":SENS:FREQ:STAR 2000000000.000000\n:SENS:FREQ:STOP 2000000000.000000\n*ESR?\n"},
        {5.0e9, 2.0e9, ":SENS:FREQ:STAR 4000000000.000000\n:SENS:FREQ:STOP 6000000000.000000\n*ESR?\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(ZEMRO_ConfigureFrequencyCenterSpan(vi, c.center, c.span), VI_SUCCESS);
        EXPECT_EQ(wire(), c.sent);
    }
    // A refused stop leaves the new start in place and asks nothing more.
    EXPECT_LT(ZEMRO_ConfigureFrequencyCenterSpan(vi, 1.0e9, kNaN), 0);
    // With a NaN span the start comes out as NaN too, so the first step is already refused and the
    // wire stays empty.
    EXPECT_EQ(wire(), "");
    // 1e308 * 10 overflows to infinity in double arithmetic, which makes both edges infinite;
    // again nothing may be sent.
    EXPECT_LT(ZEMRO_ConfigureFrequencyCenterSpan(vi, 1.0e9, 1e308 * 10), 0);
    EXPECT_EQ(wire(), "");
}

// ---- the frame trigger: the sync source picks the level and slope -----------------------------------

TEST_F(Configuration, TheFrameTriggerSetsTheLevelAndSlopeOfItsSyncSource)
{
    // Level 0.75 and slope 2 are the same in the three rows, yet they are sent every time, because
    // each sync source has its own level and slope commands. The Get must ask for the sync first:
    // its answer decides which level and slope to ask for.
    const struct {
        ViInt32 sync;
        const char *sent;
        const char *asked;
    } cases[] = {
        {1, ":TRIG:FRAM:SYNC EXT1\n:TRIG:EXT1:LEV 0.750000\n:TRIG:EXT1:SLOP NEG\n",
         ":TRIG:FRAM:SYNC?\n:TRIG:EXT1:LEV?\n:TRIG:EXT1:SLOP?\n"},
        {2, ":TRIG:FRAM:SYNC EXT2\n:TRIG:EXT2:LEV 0.750000\n:TRIG:EXT2:SLOP NEG\n",
         ":TRIG:FRAM:SYNC?\n:TRIG:EXT2:LEV?\n:TRIG:EXT2:SLOP?\n"},
        {3, ":TRIG:FRAM:SYNC RFB\n:TRIG:RFB:LEV:ABS 0.750000\n:TRIG:RFB:SLOP NEG\n",
         ":TRIG:FRAM:SYNC?\n:TRIG:RFB:LEV:ABS?\n:TRIG:RFB:SLOP?\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sync);
        EXPECT_EQ(ZEMRO_ConfigureFRAMTrigger(vi, c.sync, 0.75, 2), VI_SUCCESS);
        EXPECT_EQ(wire(), c.sent);
        // The zeros are values no row expects, so an output the Get failed to write is noticed.
        ViInt32 sync = 0, slope = 0;
        ViReal64 level = 0;
        EXPECT_EQ(ZEMRO_GetFRAMTrigger(vi, &sync, &level, &slope), VI_SUCCESS);
        EXPECT_EQ(wire(), c.asked);
        EXPECT_EQ(sync, c.sync);
        // 0.75 is exact in binary and unchanged by printing it as 0.750000, so comparing with
        // equality is sound.
        EXPECT_EQ(level, 0.75);
        EXPECT_EQ(slope, 2);
    }
    EXPECT_EQ(instrumentError(), 0);
}

// ---- the trace type and trace names -----------------------------------------------------------------

TEST_F(Configuration, TheTraceTypeSetsTheModeTheInstrumentSweepsWith)
{
    // Reads the starting type first, so the first row below, maximum hold, is known to be a real
    // change.
    ViInt32 type = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE2", ZEMRO_ATTR_TRACE_TYPE, 0, &type), VI_SUCCESS);
    EXPECT_EQ(type, ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE);
    // A type that sends nothing runs the check the get left due; after it
    // none is pending, so the check after the first command below asks
    // because of that command.
    ASSERT_EQ(ZEMRO_ConfigureTraceType(vi, "TRACE2", 0), VI_SUCCESS);
    // Drops the query and the status check made so far; the loop compares the wire text exactly.
    wire();
    const struct {
        ViInt32 type;
        const char *sent;
        const char *mode;
    } cases[] = {
        {ZEMRO_VAL_TRACE_TYPE_MAX_HOLD, ":TRACE2:TYPE MAXHold\n*ESR?\n", "MAXH"},
        {ZEMRO_VAL_TRACE_TYPE_MIN_HOLD, ":TRACE2:TYPE MINHold\n*ESR?\n", "MINH"},
        {ZEMRO_VAL_TRACE_TYPE_AVERAGE, ":TRACE2:TYPE AVERage\n*ESR?\n", "AVER"},
        {ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE, ":TRACE2:TYPE WRITe\n*ESR?\n", "WRIT"},
    };
    // A round sets the type, looks at the emulator's own setting, then reads the type back through
    // the driver. The three views have to agree, which a Get answering from an old cache entry
    // would not achieve.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(ZEMRO_ConfigureTraceType(vi, "TRACE2", c.type), VI_SUCCESS);
        // One "*ESR?" is enough even from the second round on, where the get at the end of the
        // round before has left a check due as well.
        EXPECT_EQ(wire(), c.sent);
        EXPECT_EQ(sim.setting("TRAC2:MODE"), c.mode);
        // The cached type went stale with the command: the get asks.
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "TRACE2", ZEMRO_ATTR_TRACE_TYPE, 0, &type), VI_SUCCESS);
        EXPECT_EQ(wire(), ":TRAC2:TYPE?\n");
        EXPECT_EQ(type, c.type);
    }
    // Other types send nothing of their own; the status check still runs
    // (the get above left one due, so the first asks).
    EXPECT_EQ(ZEMRO_ConfigureTraceType(vi, "TRACE2", 0), VI_SUCCESS);
    EXPECT_EQ(wire(), "*ESR?\n");
    // Repeats 0 now that no check is due: the same call that just asked "*ESR?" must stay silent.
    // 5 and -1 show that unknown types are accepted without an error.
    for (ViInt32 other : {0, 5, -1}) {
        EXPECT_EQ(ZEMRO_ConfigureTraceType(vi, "TRACE2", other), VI_SUCCESS);
        EXPECT_EQ(wire(), "");
    }
    EXPECT_EQ(instrumentError(), 0);
}

// A name goes into the command's header, so only a mnemonic may: anything
// that could end the command or add another is refused before it is sent.
TEST_F(Configuration, ATraceNameThatIsNoMnemonicIsRefused)
{
    // The cast gives the null the same type as the string literals; a braced list in a range for
    // needs one common type, and a bare nullptr would not deduce. The other names carry an empty
    // text, a separator, a line end, a space or a leading colon.
    for (const char *name : {static_cast<const char *>(nullptr), "", "TRACE1;*RST", "TRACE1\n", "TRACE 1", ":TRACE1",
                             "TRACE1:TYPE VIEW;:TRACE1"}) {
        SCOPED_TRACE(name ? name : "null");
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        // Uses maximum hold, a type that does send a command for a valid name. With a type that
        // sends nothing, the empty wire below would not show that the name was refused.
        EXPECT_EQ(ZEMRO_ConfigureTraceType(vi, name, ZEMRO_VAL_TRACE_TYPE_MAX_HOLD), ZEMRO_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(wire(), "");
        const Recorded r = recorded();
        EXPECT_EQ(r.secondary, kParam2);
        // Searches for the label instead of comparing the whole text, so the wording may differ
        // between a null name and a malformed one.
        EXPECT_NE(r.elaboration.find("Trace Name"), std::string::npos) << r.elaboration;
    }
    EXPECT_EQ(sim.setting("TRAC:MODE"), "");
}

// The rule for returned text: the name and its terminator are copied if they fit; if not, as much
// as fits is copied with a terminator, and the size needed comes back as a positive status.
// "TRACE1" needs 7, six characters and the terminator, so size 4 yields "TRA" and the status 7.
TEST_F(Configuration, TraceNamesAreCopiedByTheReturnedTextRule)
{
    const struct {
        ViInt32 index, size;
        bool nullBuffer;
        ViStatus status;
        const char *copied;
    } cases[] = {
        {1, 0, true, 7, ""},  // the size needed, nothing copied
        {3, 4, false, 7, "TRA"},
        {6, 7, false, VI_SUCCESS, "TRACE6"},
        {2, -1, false, VI_SUCCESS, "TRACE2"},  // the caller vouches for the room
        {1, 64, false, VI_SUCCESS, "TRACE1"},
    };
    for (const auto &c : cases) {
        // Folds index and size into one number to tell the rows apart: index 3 with size 4 shows
        // as 304, index 2 with size -1 as 199.
        SCOPED_TRACE(c.index * 100 + c.size);
        // Starts empty, so the row that passes a null buffer can be compared with "" like the
        // others.
        ViChar name[64] = "";
        EXPECT_EQ(ZEMRO_GetTraceName(vi, c.index, c.size, c.nullBuffer ? nullptr : name), c.status);
        EXPECT_STREQ(name, c.copied);
    }
    // Valid indices run from 1 to 6, and the first two rows sit just outside. The last one breaks
    // two rules at once, and the expected code shows which is checked first. A null buffer is
    // refused there because the size is 5; with size 0 it is the accepted way to ask for the
    // length.
    const struct {
        ViInt32 index, size;
        bool nullBuffer;
        ViStatus secondary;
        const char *elaboration;
    } refused[] = {
        {0, 64, false, kParam2, "Trace Index"},
        {7, 64, false, kParam2, "Trace Index"},
        {0, 5, true, kParam4, "Null address for Trace Name"},  // before the index is looked at
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.elaboration);
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        // The "x" must survive: a refused call may not even write a terminator into the buffer.
        ViChar name[64] = "x";
        EXPECT_EQ(ZEMRO_GetTraceName(vi, c.index, c.size, c.nullBuffer ? nullptr : name), ZEMRO_ERROR_INVALID_PARAMETER);
        EXPECT_STREQ(name, "x");
        const Recorded r = recorded();
        EXPECT_EQ(r.secondary, c.secondary);
        EXPECT_EQ(r.elaboration, c.elaboration);
    }
    // Covers both loops: trace names come from the driver alone, so neither a good nor a refused
    // call sends anything.
    EXPECT_EQ(wire(), "");
}

// ---- the filter band ------------------------------------------------------------------------

TEST_F(Configuration, TheFilterBandGoesByItsTable)
{
    // The four bands the table knows, with the word sent for each. The Get has to translate the
    // instrument's answer back to the same number, and it asks on each round instead of using the
    // value just set.
    const struct {
        ViInt32 band;
        const char *sent;
    } cases[] = {{1, ":BAND:TYPE DB3\n"}, {2, ":BAND:TYPE DB6\n"}, {3, ":BAND:TYPE IMP\n"}, {4, ":BAND:TYPE NOIS\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(ZEMRO_ConfigureFilterBand(vi, c.band), VI_SUCCESS);
        EXPECT_EQ(wire(), c.sent);
        ViInt32 band = 0;
        EXPECT_EQ(ZEMRO_GetFilterBand(vi, &band), VI_SUCCESS);
        EXPECT_EQ(wire(), ":BAND:TYPE?\n");
        EXPECT_EQ(band, c.band);
    }
    // The nearest numbers below and above the table; they are refused before a command is built.
    for (ViInt32 band : {0, 5}) {
        EXPECT_LT(ZEMRO_ConfigureFilterBand(vi, band), 0);
        EXPECT_EQ(wire(), "");
    }
    // An answer the table lacks fails the translation and leaves the output alone.
    reply(":BAND:TYPE?\n", "NORM\n");
    ViInt32 band = 77;
    EXPECT_LT(ZEMRO_GetFilterBand(vi, &band), 0);
    EXPECT_EQ(band, 77);
    // Removes the record of the failed translation, so the text checked below belongs to the null
    // output.
    ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
    EXPECT_EQ(ZEMRO_GetFilterBand(vi, nullptr), ZEMRO_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(recorded().elaboration, "Null address for filterBand");
    // The one query here is that of the get answered with "NORM". The call with the null output
    // added none.
    EXPECT_EQ(wire(), ":BAND:TYPE?\n");
    EXPECT_EQ(instrumentError(), 0);
}

// ---- commands that change settings behind the cache ------------------------------------------------

// Read as the driver's own functions read them (the caller's generic gets
// would add their own status check).
ViReal64 real(ViSession vi, ViAttr id)
{
    // -1 is none of the values the callers expect, so a failed read is seen by them too. The check
    // inside is an EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    ViReal64 v = -1;
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", id, 0, &v), VI_SUCCESS);
    return v;
}
// Starts at 77, neither VI_TRUE nor VI_FALSE, so an output left unwritten cannot pass for a flag.
ViBoolean boolean(ViSession vi, ViAttr id)
{
    ViBoolean v = 77;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, "", id, 0, &v), VI_SUCCESS);
    return v;
}

// The presets change start and stop in the instrument without going through their attributes. The
// test first shows that both are cached, then that a preset makes the next read ask again; if the
// driver kept its cache, the old 1.0e9 would come back.
TEST_F(Configuration, SpanPresetsMoveTheEdgesAndTheNextGetAsks)
{
    ASSERT_EQ(ZEMRO_ConfigureFrequencyStartStop(vi, 1.0e9, 3.0e9), VI_SUCCESS);
    wire();
    EXPECT_EQ(real(vi, ZEMRO_ATTR_FREQUENCY_START), 1.0e9);
    EXPECT_EQ(wire(), "") << "start and stop are cached";

    // The order matters, as each step starts from the state before it. Zero span closes 1.0e9 to
    // 3.0e9 onto the centre 2.0e9. Full span opens 0 to 26.5e9, centre 13.25e9. The previous span
    // restores only the width, so width 0 lands on 13.25e9, and going back once more gives the
    // full range.
    const struct {
        Call call;
        const char *sent;
        double start, stop;
    } steps[] = {
        {ZEMRO_ConfigureFrequencyZeroSpan, ":FREQ:SPAN 0Hz\n", 2.0e9, 2.0e9},
        {ZEMRO_ConfigureFrequencyFullSpan, ":FREQ:SPAN:FULL\n", 0.0, 26.5e9},
        {ZEMRO_ConfigureFrequencyPrevSpan, ":FREQ:SPAN:PREV\n", 13.25e9, 13.25e9},  // zero span again, around the centre
        {ZEMRO_ConfigureFrequencyPrevSpan, ":FREQ:SPAN:PREV\n", 0.0, 26.5e9},
    };
    // These functions take only the session, so their names convert to Call directly, without
    // with().
    for (const auto &s : steps) {
        SCOPED_TRACE(s.sent);
        EXPECT_EQ(s.call(vi), VI_SUCCESS);
        EXPECT_EQ(wire(), s.sent) << "no status check";
        EXPECT_EQ(real(vi, ZEMRO_ATTR_FREQUENCY_START), s.start);
        EXPECT_EQ(real(vi, ZEMRO_ATTR_FREQUENCY_STOP), s.stop);
        // One query for each edge and no status check: the helper's reads ask for the two stale
        // values and nothing else.
        EXPECT_EQ(wire(), ":SENSe:FREQuency:STARt?\n:SENSe:FREQuency:STOP?\n");
        ViReal64 span = -1;
        EXPECT_EQ(ZEMRO_GetFrequencySpan(vi, &span), VI_SUCCESS);
        EXPECT_EQ(wire(), ":FREQ:SPAN?\n") << "the span is never cached";
        // Ties the separately queried span to the edges: 0 after zero span, 26.5e9 after full
        // span.
        EXPECT_EQ(span, s.stop - s.start);
    }
    EXPECT_EQ(instrumentError(), 0);
}

// Puts manual values into the cache first, all different from the automatic ones expected later.
// Had the driver kept any of them after the command, the reads below would return 1e3 or 40
// instead of 3e6 or 10.
TEST_F(Configuration, CoupleAllTurnsTheCouplingsBackOnAndTheNextGetAsks)
{
    ASSERT_EQ(ZEMRO_ConfigureSweepCoupling(vi, VI_FALSE, 1e3, VI_FALSE, 1e3, VI_FALSE, 2.0), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLevel(vi, ZEMRO_VAL_AMPLITUDE_UNITS_DBM, 50.0, 0.0, 0.0, VI_FALSE, 40.0), VI_SUCCESS);
    wire();
    EXPECT_EQ(ZEMRO_ConfigureCoupleAll(vi), VI_SUCCESS);
    EXPECT_EQ(wire(), ":COUPle ALL\n");
    // The sweep time is checked apart from these, since only an upper bound is expected for it and
    // not an exact value.
    const struct {
        ViAttr automatic, value;
        double automaticValue;  // of the full span and the reference level 0 dBm
    } coupled[] = {
        {ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, ZEMRO_ATTR_RESOLUTION_BANDWIDTH, 3e6},
        {ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO, ZEMRO_ATTR_VIDEO_BANDWIDTH, 3e6},
        {ZEMRO_ATTR_ATTENUATION_AUTO, ZEMRO_ATTR_ATTENUATION, 10},
    };
    for (const auto &c : coupled) {
        SCOPED_TRACE(c.automaticValue);
        // The wire is emptied between the two reads, so the flag and the value must each cause
        // traffic of their own; one query could not satisfy both checks.
        EXPECT_EQ(boolean(vi, c.automatic), VI_TRUE);
        EXPECT_NE(wire(), "") << "the auto flag is asked again";
        EXPECT_EQ(real(vi, c.value), c.automaticValue);
        EXPECT_NE(wire(), "") << "the value is asked again";
    }
    EXPECT_EQ(boolean(vi, ZEMRO_ATTR_SWEEP_TIME_AUTO), VI_TRUE);
    // 2.0 is the manual time set at the top, so a result below it cannot be the cached value.
    EXPECT_LT(real(vi, ZEMRO_ATTR_SWEEP_TIME), 2.0) << "the automatic sweep time replaced the manual one";
    EXPECT_NE(wire(), "");
    EXPECT_EQ(instrumentError(), 0);
}

// Unguarded: a simulating session hands the I/O layer its null handle, so
// the command fails and nothing is invalidated.
TEST(ConfigurationSimulated, DirectCommandsFailWithoutAnInstrument)
{
    // Uses no fixture, so this test opens its own session and has to close it at the end.
    ViSession vi = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("TCPIP::127.0.0.1::5025::SOCKET"), VI_FALSE, VI_FALSE,
                                    const_cast<ViChar *>("Simulate=1"), &vi),
              VI_SUCCESS);
    // The explicit Call wraps give the list one element type, which a braced list in a range for
    // requires. Band 1 is a valid band, so its failure comes from the missing instrument and not
    // from a refused argument.
    for (const Call &call : {Call(ZEMRO_ConfigureCoupleAll), Call(ZEMRO_ConfigureFrequencyFullSpan),
                             Call(ZEMRO_ConfigureFrequencyPrevSpan), Call(ZEMRO_ConfigureFrequencyZeroSpan),
                             with(ZEMRO_ConfigureFilterBand, 1), with(ZEMRO_ConfigureTraceType, "TRACE1", 1)})
        EXPECT_LT(call(vi), 0);
    // A Get that fails must leave the caller's output as it was, here 77, just as with an answer
    // the table lacks.
    ViInt32 band = 77;
    EXPECT_LT(ZEMRO_GetFilterBand(vi, &band), 0);
    EXPECT_EQ(band, 77);
    // The contrast to the calls above: a function made of attribute steps succeeds in simulation,
    // because those steps do not need the I/O handle.
    EXPECT_EQ(ZEMRO_ConfigureBandRatio(vi, VI_FALSE, 10), VI_SUCCESS) << "attribute steps simulate";
    EXPECT_EQ(ZEMRO_close(vi), VI_SUCCESS);
}

}  // namespace
}  // namespace zemro::testing
