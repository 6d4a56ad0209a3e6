// SPDX-License-Identifier: MIT
// What a refused setting leaves behind, for every exported function with an
// attribute step whose value can be refused: the commands of the steps before
// it reached the instrument and nothing after it did (no later step, no
// status check, which with QueryInstrStatus=1 would ask "*ESR?"), the status
// is the engine's, and the record names the parameter by its position
// (0xBFFC0000 + n, vi being 1) and its label, as ZEMRO_GetError shows it.
// A real refuses a value that is not finite, an enumeration a value outside
// its table; an auto flag or switch is given so that the refused step is made.
// The caller's own generic access, which no function frames, gets the
// engine's text naming the attribute and the value instead.
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

#include "driver_fixture.h"

namespace zemro::testing {
namespace {

using Call = std::function<ViStatus(ViSession)>;

// T is deduced from the function pointer alone, because std::type_identity_t takes the values out
// of deduction. Without it VI_FALSE, an int, would clash with the ViBoolean parameter it is meant
// for and the row would not compile. Each value converts to its parameter's type instead, and a
// row with too few or too many values is still rejected by the compiler.
template <class... T>
Call with(ViStatus (*fn)(ViSession, T...), std::type_identity_t<T>... values)
{
    // The values are captured by copy, so a row keeps its own arguments from static initialization
    // until the test runs it. Only the session is left open, since none exists when the table is
    // built.
    return [=](ViSession vi) { return fn(vi, values...); };
}

// Infinity and NaN are the two kinds of non-finite real, and the rows use both.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with any bound, so a refusal built only on "less than" and "greater than"
// tests could let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The top bit is set, so the constant does not fit a signed 32-bit ViStatus as a positive number.
// The cast gives the negative code a call returns: 0xBFFA0010 becomes -1074135024.
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
// The lookup of a keyword write callback whose attribute has no table.
constexpr ViStatus kNotInTable = static_cast<ViStatus>(0xBFFA0F06);

// Who records the refusal.
enum class By {
    // Expects all three parts of the record: the primary code, a secondary code made from the
    // position, and the label as elaboration.
    Frame,     // the function: the status, the parameter's position and label
    // Expects the primary code with a secondary of 0 and an empty elaboration, so such a row
    // carries position 0 and label "". ConfigureSweepType is the row of this kind.
    Callback,  // the attribute's write callback, first: the status alone
    // The call still returns its failure status, but the primary and secondary codes stay 0 and
    // the error text is empty. The caller learns of the refusal from the return value alone.
    Nobody,    // a plain step: the status is returned, nothing is recorded
};

// One row of the table, filled in member order by aggregate initialization, so moving a member
// means changing the rows too. The label is compared for each row whatever "by" says, while the
// position counts only for By::Frame.
struct Refusal {
    const char *function;  // and the parameter refused
    Call call;
    // Compared byte for byte, so the spelling matters: the external trigger level has no leading
    // colon and the phase noise start offset has two blanks before its number. It is empty when
    // the first step is the one refused.
    const char *sentBefore;  // every byte the instrument received
    // What the call returns, and also the primary code expected in the record unless "by" is
    // Nobody.
    ViStatus status;
    // Counted over the whole parameter list, switches included. In ConfigureSweepCoupling the
    // sweep time follows vi and five other values, so it is 7 and the secondary code is
    // 0xBFFC0007.
    int position;  // of the refused parameter, vi being 1
    // Must not be null, because the test dereferences it; an empty string means that no
    // elaboration is expected.
    const char *label;
    // Last and with a default, so that a row whose refusal the function records can end at its
    // label.
    By by = By::Frame;
};

// clang-format off
const Refusal kRefusals[] = {
    // ---- class configuration ----
    {"ConfigureFrequencyStartStop, stop", with(ZEMRO_ConfigureFrequencyStartStop, 1e9, kInf),
     ":SENS:FREQ:STAR 1000000000.000000\n", kInvalidValue, 3, "Stop Frequency"},
    {"ConfigureFrequencyStartStop, stop NaN", with(ZEMRO_ConfigureFrequencyStartStop, 2e9, kNaN),
     ":SENS:FREQ:STAR 2000000000.000000\n", kInvalidValue, 3, "Stop Frequency"},
    {"ConfigureFrequencyCenterSpan, start", with(ZEMRO_ConfigureFrequencyCenterSpan, 1e9, kNaN),
     "", kInvalidValue, 0, "", By::Nobody},
    {"ConfigureFrequencyOffset", with(ZEMRO_ConfigureFrequencyOffset, kInf),
     "", kInvalidValue, 2, "Offset Frequency"},
    {"ConfigureSweepCoupling, sweep time", with(ZEMRO_ConfigureSweepCoupling, VI_FALSE, 1e6, VI_FALSE, 1e4, VI_FALSE, kInf),
     ":SENS:BAND:RES:AUTO 0\n:SENS:BAND:RES 1000000.000000\n:SENS:BAND:VID:AUTO 0\n:SENS:BAND:VID 10000.000000\n"
     ":SENS:SWE:TIME:AUTO 0\n", kInvalidValue, 7, "SweepTime"},
    {"ConfigureAcquisition, vertical scale", with(ZEMRO_ConfigureAcquisition, VI_TRUE, 101, VI_FALSE, 3, 5),
     ":INIT:CONT 1\n:SENS:SWE:POIN 101\nSENS:DET:TRAC1:AUTO 0\n:SENS:DET:FUNC POS\n", kInvalidValue, 6, "Vertical Scale"},
    {"ConfigureLevel, attenuation", with(ZEMRO_ConfigureLevel, 1, 50.0, -10.0, 0.0, VI_FALSE, kNaN),
     ":UNIT:POW DBM\n:DISP:WIND:TRAC:Y:SCAL:RLEV -10.000000\n:DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS 0.000000\n"
     ":SENS:POW:ATT:AUTO 0\n", kInvalidValue, 7, "Attenuation"},
    {"ConfigureTriggerSource", with(ZEMRO_ConfigureTriggerSource, 0),
     "", kInvalidValue, 2, "Trigger Source"},
    {"ConfigureExternalTrigger, slope", with(ZEMRO_ConfigureExternalTrigger, -1.5, 3),
     "TRIG:EXT:LEV -1.500000\n", kInvalidValue, 3, "External Trigger Slope"},
    {"ConfigureExternal2Trigger, level", with(ZEMRO_ConfigureExternal2Trigger, kInf, 1),
     "", kInvalidValue, 2, "External2 Trigger Level"},
    {"ConfigureVideoTrigger, slope", with(ZEMRO_ConfigureVideoTrigger, 0.5, 0),
     ":TRIG:VID:LEV 0.500000\n", kInvalidValue, 3, "Video Trigger Slope"},

    // ---- the analyzer's own configuration ----
    {"ConfigureVideoRatio", with(ZEMRO_ConfigureVideoRatio, VI_FALSE, kInf),
     ":BAND:VID:RAT:AUTO 0\n", kInvalidValue, 3, "VideoRatio"},
    {"ConfigureFilterShape", with(ZEMRO_ConfigureFilterShape, 3),
     "", kInvalidValue, 3, "filterShape"},
    {"ConfigureFrequencyStep", with(ZEMRO_ConfigureFrequencyStep, VI_FALSE, kNaN),
     ":FREQ:CENT:STEP:AUTO 0\n", kInvalidValue, 3, "FrequencyStep"},
    {"ConfigureFrequencySpan", with(ZEMRO_ConfigureFrequencySpan, kInf),
     "", kInvalidValue, 3, "FrequencySpan"},
    {"ConfigureSweepType, type", with(ZEMRO_ConfigureSweepType, VI_FALSE, 3),
     ":SWE:TYPE:AUTO 0\n", kNotInTable, 0, "", By::Callback},
    {"ConfigureSweepTypeRules, rule", with(ZEMRO_ConfigureSweepTypeRules, VI_FALSE, 0),
     ":SWE:TYPE:AUTO:RUL:AUTO 0\n", kInvalidValue, 3, "SweepTypeAutoRule"},
    {"ConfigureFFTWidth", with(ZEMRO_ConfigureFFTWidth, VI_FALSE, kInf),
     ":SWE:FFT:WIDT:AUTO 0\n", kInvalidValue, 3, "FFTWidth"},
    {"ConfigureDispalyLine", with(ZEMRO_ConfigureDispalyLine, VI_TRUE, kNaN),
     ":DISP:WIND:TRAC:Y:DLIN:STAT 1\n", kInvalidValue, 3, "DisplayLine"},
    {"ConfigureCouplingType", with(ZEMRO_ConfigureCouplingType, 3),
     "", kInvalidValue, 2, "InputCouplingType"},
    {"ConfigureFEED", with(ZEMRO_ConfigureFEED, 0),
     "", kInvalidValue, 2, "InputFEED"},
    {"ConfigureFEEDAreference", with(ZEMRO_ConfigureFEEDAreference, 5),
     "", kInvalidValue, 2, "InputFEEDAreference"},
    {"ConfigureROSCillatorSource", with(ZEMRO_ConfigureROSCillatorSource, 3),
     "", kInvalidValue, 2, "InputROSCSource"},
    {"ConfigureAUXOutput", with(ZEMRO_ConfigureAUXOutput, 4),
     "", kInvalidValue, 2, "AUXOutput"},
    {"ConfigureSIF", with(ZEMRO_ConfigureSIF, kInf),
     "", kInvalidValue, 2, "AUXOutputSIF"},
    {"ConfigureAIF", with(ZEMRO_ConfigureAIF, kNaN),
     "", kInvalidValue, 2, "AUXOutputAIF"},
    {"ConfigureIFAUTOGainLevel", with(ZEMRO_ConfigureIFAUTOGainLevel, 4),
     "", kInvalidValue, 2, "IFAUTOGainLevel"},
    {"ConfigureBurstTrigger, slope", with(ZEMRO_ConfigureBurstTrigger, -20.0, 0),
     ":TRIG:RFB:LEV:ABS -20.000000\n", kInvalidValue, 3, "BurstTriggerSlope"},
    {"ConfigureFRAMTriggerPeriod", with(ZEMRO_ConfigureFRAMTriggerPeriod, kInf),
     "", kInvalidValue, 2, "FRAMTriggerPeriod"},
    {"ConfigureFRAMTriggerOffset", with(ZEMRO_ConfigureFRAMTriggerOffset, kNaN),
     "", kInvalidValue, 2, "FRAMTriggerOffset"},
    {"ConfigureFRAMTriggerHoldOff", with(ZEMRO_ConfigureFRAMTriggerHoldOff, kInf),
     "", kInvalidValue, 2, "FRAMTriggerHoldoff"},
    {"ConfigureVideoTriggerDelay, delay with the switch off", with(ZEMRO_ConfigureVideoTriggerDelay, VI_FALSE, kInf),
     ":TRIG:VID:DEL:STAT 0\n", kInvalidValue, 3, "VideoTriggerDelay"},
    {"ConfigureExternal1TriggerDelay, delay", with(ZEMRO_ConfigureExternal1TriggerDelay, VI_TRUE, kNaN),
     ":TRIG:EXT1:DEL:STAT 1\n", kInvalidValue, 3, "External1TriggerDelay"},
    {"ConfigureExternal2TriggerDelay, delay", with(ZEMRO_ConfigureExternal2TriggerDelay, VI_TRUE, kInf),
     ":TRIG:EXT2:DEL:STAT 1\n", kInvalidValue, 3, "External2TriggerDelay"},
    {"ConfigureBurstTriggerDelay, delay", with(ZEMRO_ConfigureBurstTriggerDelay, VI_TRUE, kNaN),
     ":TRIG:RFB:DEL:STAT 1\n", kInvalidValue, 3, "BurstTriggerDelay"},
    {"ConfigureADCDither, dither", with(ZEMRO_ConfigureADCDither, VI_FALSE, 4),
     ":ADC:DITH:AUTO 0\n", kInvalidValue, 3, "ADCDither"},
    {"ConfigureAverageType, type", with(ZEMRO_ConfigureAverageType, VI_FALSE, 0),
     ":AVER:TYPE:AUTO 0\n", kInvalidValue, 3, "AverageType"},
    {"ConfigureNDB, level", with(ZEMRO_ConfigureNDB, VI_FALSE, kInf),
     ":CALC:BWID 0\n", kInvalidValue, 3, "NDB"},
    {"ConfigureMeasureControl", with(ZEMRO_ConfigureMeasureControl, 4),
     "", kInvalidValue, 2, "MeasureControlType"},
    {"ConfigureFRAMTrigger, sync", with(ZEMRO_ConfigureFRAMTrigger, 0, 1.0, 1),
     "", kInvalidValue, 2, "FRAMTriggerSYNC"},
    {"ConfigureFRAMTrigger, EXT1 slope", with(ZEMRO_ConfigureFRAMTrigger, 1, -5.0, 3),
     ":TRIG:FRAM:SYNC EXT1\n:TRIG:EXT1:LEV -5.000000\n", kInvalidValue, 3, "FRAMTriggerSYNCEXT1Slope"},
    {"ConfigureFRAMTrigger, EXT2 level", with(ZEMRO_ConfigureFRAMTrigger, 2, kNaN, 1),
     ":TRIG:FRAM:SYNC EXT2\n", kInvalidValue, 2, "FRAMTriggerSYNCEXT2Level"},
    {"ConfigureFRAMTrigger, RFB slope", with(ZEMRO_ConfigureFRAMTrigger, 3, -7.0, 0),
     ":TRIG:FRAM:SYNC RFB\n:TRIG:RFB:LEV:ABS -7.000000\n", kInvalidValue, 3, "FRAMTriggerSYNCRFBSlope"},

    // ---- application and measurement ----
    {"ConfigureInstModeType", with(ZEMRO_ConfigureInstModeType, 4),
     "", kInvalidValue, 2, "InstMode Type"},
    {"ConfigureMeasurementType", with(ZEMRO_ConfigureMeasurementType, 10),
     "", kInvalidValue, 2, "Measurement Type"},

    // ---- mode-specific ----
    {"PNoise_FrequencyCarrier", with(ZEMRO_PNoise_FrequencyCarrier, kInf),
     "", kInvalidValue, 2, "Pnoise Frequency Carrier"},
    {"PNoise_FrequencyOffset, stop", with(ZEMRO_PNoise_FrequencyOffset, 1000.0, kNaN),
     ":LPL:FREQ:OFFS:STAR  1000.000000\n", kInvalidValue, 3, "Pnoise Frequency StopOffset"},
    {"BASIC_FREQUENCY_CENTER", with(ZEMRO_BASIC_FREQUENCY_CENTER, kNaN),
     "", kInvalidValue, 2, "Basic Frequency Center"},
    {"Basic_AmplitudeConfigureAttenuation, attenuation", with(ZEMRO_Basic_AmplitudeConfigureAttenuation, VI_FALSE, kInf),
     ":INP:ATT:AUTO 0\n", kInvalidValue, 3, "Basic Frequency Attenuation"},
    {"Basic_SpanConfigure", with(ZEMRO_Basic_SpanConfigure, kInf),
     "", kInvalidValue, 2, "Basic Span BWidth"},
    {"Basic_BandWidthConfigure, bandwidth", with(ZEMRO_Basic_BandWidthConfigure, VI_FALSE, kNaN),
     ":SPEC:BAND:AUTO 0\n", kInvalidValue, 3, "Basic BandWidth Resolution"},
    {"Basic_MeasurementAverageModeConfigure", with(ZEMRO_Basic_MeasurementAverageModeConfigure, 3),
     "", kInvalidValue, 2, "Basic Measurement Average Mode"},
    {"Basic_MeasurementSweepTimeConfigure, time", with(ZEMRO_Basic_MeasurementSweepTimeConfigure, VI_FALSE, kInf),
     ":SWE:TIME:AUTO 0\n", kInvalidValue, 3, "Basic MeasurementSet Sweep Time"},
    {"ANALOGDEMOD_FREQUENCY_CENTER", with(ZEMRO_ANALOGDEMOD_FREQUENCY_CENTER, kInf),
     "", kInvalidValue, 2, "Basic Frequency Center"},
    {"AnalogDemod_AmplitudeReferenceLevelConfigure", with(ZEMRO_AnalogDemod_AmplitudeReferenceLevelConfigure, kNaN),
     "", kInvalidValue, 2, "Basic Frequency Reference Level"},
    {"AnalogDemod_AmplitudeAttenuationConfigure, attenuation", with(ZEMRO_AnalogDemod_AmplitudeAttenuationConfigure, VI_FALSE, kInf),
     ":POW:ATT:AUTO 0\n", kInvalidValue, 3, "AnalogDemod Frequency Attenuation"},
    {"AnalogDemod_SpanConfigure", with(ZEMRO_AnalogDemod_SpanConfigure, kNaN),
     "", kInvalidValue, 2, "AnalogDemod Span BWidth"},
    {"AnalogDemod_RFBandWidthConfigure, bandwidth", with(ZEMRO_AnalogDemod_RFBandWidthConfigure, VI_FALSE, kInf),
     ":BAND:AUTO 0\n", kInvalidValue, 3, "AnalogDemod RFBandWidth Resolution"},
    {"AnalogDemod_AFBandWidthConfigure, bandwidth", with(ZEMRO_AnalogDemod_AFBandWidthConfigure, VI_FALSE, kNaN),
     ":AM:AFSP:BAND:AUTO 0\n", kInvalidValue, 3, "AnalogDemod AFBandWidth Resolution"},
    {"AnalogDemod_MeasurementAverageModeConfigure", with(ZEMRO_AnalogDemod_MeasurementAverageModeConfigure, 0),
     "", kInvalidValue, 2, "AnalogDemod MeasureMentSet Average Mode"},
    {"AnalogDemod_MeasurementHighPassConfigure", with(ZEMRO_AnalogDemod_MeasurementHighPassConfigure, 5),
     "", kInvalidValue, 2, "AnalogDemod FilterSet Highpass State"},
    {"AnalogDemod_MeasurementLowPassConfigure", with(ZEMRO_AnalogDemod_MeasurementLowPassConfigure, 8),
     "", kInvalidValue, 2, "AnalogDemod FilterSet Lowpass State"},
    {"AnalogDemod_MeasurementDEMPhasisConfigure", with(ZEMRO_AnalogDemod_MeasurementDEMPhasisConfigure, 6),
     "", kInvalidValue, 2, "AnalogDemod FilterSet DEMPhasispass State"},

    // ---- limit lines ----
    {"ConfigureLimitLineProperty, amplitude interpolation", with(ZEMRO_ConfigureLimitLineProperty, 2, 1, 1, 2, 3, VI_FALSE, VI_FALSE),
     ":CALC:LLIN2:TRAC 1\n:CALC:LLIN2:TYPE UPP\n:CALC:LLIN2:CONT:INT:TYPE LIN\n", kInvalidValue, 6,
     "LimitLinePropertyAmplitudeInterpolate"},
    {"ConfigureLimitLineMargin, margin", with(ZEMRO_ConfigureLimitLineMargin, 3, VI_TRUE, kInf),
     ":CALC:LLIN3:MARG:STAT 1\n", kInvalidValue, 4, "LimitLineMargin"},
    {"ConfigureLimitLineControlDomain", with(ZEMRO_ConfigureLimitLineControlDomain, 0),
     "", kInvalidValue, 2, "LimitLineControlDomainUnit"},

    // ---- demodulation ----
    {"ConfigureSymbolRate", with(ZEMRO_ConfigureSymbolRate, kInf),
     "", kInvalidValue, 2, "SymbolRate"},
    {"ConfigureFilterMeasure", with(ZEMRO_ConfigureFilterMeasure, 6),
     "", kInvalidValue, 2, "FilterMeasureType"},
    {"ConfigureFilterRef", with(ZEMRO_ConfigureFilterRef, 0),
     "", kInvalidValue, 2, "FilterRefType"},
    {"ConfigureAlphaBT", with(ZEMRO_ConfigureAlphaBT, kNaN),
     "", kInvalidValue, 2, "AlphaBT"},
    {"ConfigureModeType", with(ZEMRO_ConfigureModeType, 20),
     "", kInvalidValue, 2, "ModeType"},
    {"ConfigureAudioDemulaitonType, type", with(ZEMRO_ConfigureAudioDemulaitonType, VI_TRUE, 4),
     "", kInvalidValue, 3, "AudioDemulationType"},
    {"ConfigureAudioDemulaitonMode", with(ZEMRO_ConfigureAudioDemulaitonMode, 3),
     "", kInvalidValue, 2, "AudioDemulationMode"},
    {"ConfigureAudioDemulaitonTime", with(ZEMRO_ConfigureAudioDemulaitonTime, kInf),
     "", kInvalidValue, 2, "AudioDemulaitonTime"},

    // ---- markers ----
    {"ConfigureMarkerSearch, threshold", with(ZEMRO_ConfigureMarkerSearch, 3.0, kInf),
     ":CALC:MARK:PEAK:EXC 3.000000\n", kInvalidValue, 3, "Marker Threshold"},
};
// clang-format on

class Refusals : public DriverTest {
protected:
    // Each test gets one freshly opened session, which its rows then share. A failed ASSERT here
    // makes GoogleTest skip the test body, so no row runs against a session that did not open.
    void SetUp() override
    {
        DriverTest::SetUp();
        // With the status query on, a status check that ran would show as "*ESR?".
        ASSERT_EQ(open("QueryInstrStatus=1", false, false), VI_SUCCESS);
        // Drops what opening the session put on the wire. The second test compares wire() with an
        // empty string in its first case without draining it beforehand, so leftovers would fail
        // there.
        clearTraffic();
    }
    // The record, left in place.
    ViStatus recordedInt(ViAttr id)
    {
        ViInt32 v = 0;
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions can only be used in
        // functions that return void. Starting v at 0 keeps a failed read from returning an
        // indeterminate value.
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", id, 0, &v), VI_SUCCESS);
        return v;
    }
    std::string recordedElaboration()
    {
        ViChar text[256] = "";
        // Takes the elaboration alone, apart from the composed error text, so a failure shows
        // whether the record or its formatting is wrong. The size passed limits the copy to the
        // 256 characters of the buffer.
        EXPECT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_ERROR_ELABORATION, 0, sizeof text, text), VI_SUCCESS);
        return text;
    }
    // Gets the wording from the driver itself, so the tests check how the error text is put
    // together without holding a copy of each message. Passing VI_NULL as the session is what lets
    // this be static.
    static std::string message(ViStatus code)
    {
        ViChar text[256] = "";
        // The call is given no buffer size, so text has to be large enough for the longest
        // message.
        ZEMRO_error_message(VI_NULL, code, text);
        return text;
    }
    static std::string hex(ViStatus code)
    {
        char text[16];
        // The cast to unsigned is what %X requires and turns the negative status back into its
        // usual digits: -1074135024 prints as 0xBFFA0010. That is ten characters and a terminator,
        // within the 16 available.
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
        return text;
    }
};

TEST_F(Refusals, ARefusedStepIsRecordedWithItsParametersPositionAndLabel)
{
    // The rows share one session, so each must start with no cached value, no error record and no
    // pending traffic. The three steps before the call see to that, and an ASSERT failing there
    // ends the whole test, while a failed EXPECT lets the later rows run.
    for (const auto &r : kRefusals) {
        SCOPED_TRACE(r.function);
        // Every step sends its command, whatever an earlier row left cached.
        ASSERT_EQ(ZEMRO_InvalidateAllAttributes(vi), VI_SUCCESS);
        // A By::Nobody row expects a primary code of 0, which would fail if the record of the row
        // before were still there.
        ASSERT_EQ(ZEMRO_ClearError(vi), VI_SUCCESS);
        // The result is dropped on purpose: this read empties the log, so that the comparison
        // after the call sees only that call's bytes.
        wire();

        EXPECT_EQ(r.call(vi), r.status);
        // Checks both directions at once: a missing earlier command makes the string too short,
        // and a later step that still ran makes it too long.
        EXPECT_EQ(wire(), r.sentBefore);

        // The hexadecimal literal is unsigned, so the sum is too, and the cast brings it to the
        // signed form that recordedInt returns. Position 3 gives 0xBFFC0003.
        const ViStatus secondary = r.by == By::Frame ? static_cast<ViStatus>(0xBFFC0000 + r.position) : 0;
        const ViStatus primary = r.by == By::Nobody ? 0 : r.status;
        EXPECT_EQ(recordedInt(IVI_ATTR_PRIMARY_ERROR), primary);
        EXPECT_EQ(recordedInt(IVI_ATTR_SECONDARY_ERROR), secondary);
        EXPECT_EQ(recordedElaboration(), r.label);

        // Builds the expected text from the parts that are present. For the first row that is a
        // primary line with 0xBFFA0010, a secondary line with 0xBFFC0003, and "Elaboration: Stop
        // Frequency" with no line feed at the end. For a By::Nobody row it stays empty.
        std::string composed;
        if (primary != 0) composed += "Primary Error: (Hex " + hex(primary) + ") " + message(primary) + "\n";
        if (secondary != 0) composed += "Secondary Error: (Hex " + hex(secondary) + ") " + message(secondary) + "\n";
        if (*r.label) composed += std::string("Elaboration: ") + r.label;
        // Starts at a value no row expects, so an errorText that left it unset would fail even
        // where the primary code should be 0.
        ViStatus code = -1;
        EXPECT_EQ(errorText(vi, &code), composed);
        EXPECT_EQ(code, primary);
    }
}

// Without a frame around it, the caller's own access is recorded by the
// engine, naming the attribute and the value refused; nothing is sent.
TEST_F(Refusals, TheCallersOwnAccessNamesTheAttributeAndTheValue)
{
    const struct {
        const char *what;
        Call call;
        ViStatus status;
        // Pieces that must both occur somewhere in the error text, in either order. The first is
        // the attribute's name; the second is the value, or what was wrong with the access, such
        // as "set" for a read-only attribute or "ViReal64" for a mismatched type. Matching "60"
        // rather than a full number leaves the formatting of reals free.
        const char *mentions[2];
    } cases[] = {
        {"set, not finite", [](ViSession vi) { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, kInf); }, kInvalidValue, {"ZEMRO_ATTR_FREQUENCY_STOP", "inf"}},
        {"check, outside the table", [](ViSession vi) { return ZEMRO_CheckAttributeViInt32(vi, "", ZEMRO_ATTR_FILTER_SHAPE, 3); }, kInvalidValue, {"ZEMRO_ATTR_FILTER_SHAPE", "3"}},
        {"set, outside the range", [](ViSession vi) { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_ATTENUATION, 60.0); }, kInvalidValue, {"ZEMRO_ATTR_ATTENUATION", "60"}},
        {"set, read-only", [](ViSession vi) { return ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_TRACE_COUNT, 3); }, IVI_ERROR_IVI_ATTR_NOT_WRITABLE, {"ZEMRO_ATTR_TRACE_COUNT", "set"}},
        {"get, unknown instance", [](ViSession vi) { ViInt32 t = 0; return ZEMRO_GetAttributeViInt32(vi, "TRACE9", ZEMRO_ATTR_TRACE_TYPE, &t); }, IVI_ERROR_UNKNOWN_CHANNEL_NAME, {"ZEMRO_ATTR_TRACE_TYPE", "TRACE9"}},
        {"get, type mismatch", [](ViSession vi) { ViReal64 r = 0; return ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_TRACE_COUNT, &r); }, IVI_ENGINE_ERROR_TYPE_MISMATCH, {"ZEMRO_ATTR_TRACE_COUNT", "ViReal64"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ZEMRO_ClearError(vi), VI_SUCCESS);
        EXPECT_EQ(c.call(vi), c.status);
        EXPECT_EQ(wire(), "");
        // No function parameter is involved, so there is no position to report.
        EXPECT_EQ(recordedInt(IVI_ATTR_SECONDARY_ERROR), 0);
        ViStatus code = 0;
        const std::string text = errorText(vi, &code);
        EXPECT_EQ(code, c.status);
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // Since "Elaboration: " must follow the primary line directly, it also shows that no
        // secondary line was written between them.
        EXPECT_EQ(text.rfind("Primary Error: (Hex " + hex(c.status) + ") " + message(c.status) + "\nElaboration: ", 0), 0u)
            << text;
        // Reported separately for each piece, with the whole text, so a failure shows what the
        // engine wrote instead.
        for (const char *m : c.mentions) EXPECT_NE(text.find(m), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace zemro::testing
