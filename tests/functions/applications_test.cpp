// SPDX-License-Identifier: MIT
// The measurement applications against the emulated analyzer: choosing the
// application and the measurement (and what that does to cached values),
// the application functions' commands, labels and status check, and the
// phase-noise marker and reference-level functions that talk SCPI directly.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "attributes/attribute_rows.h"
#include "attributes/family_rows.h"
#include "wire_fixture.h"

namespace zemro::testing {
namespace {

// The low digits of these codes carry the position of the refused parameter, counting the session
// handle as 1, so the first argument after vi is 2. The cast is needed because 0xBFFC0002 is an
// unsigned literal, while ViStatus is signed and errors are negative.
constexpr ViStatus kParam2 = static_cast<ViStatus>(0xBFFC0002);
constexpr ViStatus kParam3 = static_cast<ViStatus>(0xBFFC0003);
constexpr ViStatus kParam4 = static_cast<ViStatus>(0xBFFC0004);
constexpr ViStatus kParam5 = static_cast<ViStatus>(0xBFFC0005);
// Expected when the instrument did answer but the text could not be turned into a value, such as
// an unlisted keyword, an empty line or a word where a number belongs.
constexpr ViStatus kUnexpectedReply = static_cast<ViStatus>(0xBFFA0059);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tests lean on wire() handing over what was sent since the previous call and then starting
// afresh, so each comparison covers only the calls made after the last wire(). A call added
// between two comparisons changes the later one.
class Applications : public WireTest {
protected:
    // Without a status pointer a failed read is itself a test failure; with one, the caller judges
    // the status. The result starts at -1, which is no valid selector value, so a read that stored
    // nothing cannot pass for value 0.
    ViInt32 getInt(ViAttr id, ViStatus *status = nullptr)
    {
        ViInt32 v = -1;
        const ViStatus s = ZEMRO_GetAttributeViInt32(vi, "", id, &v);
        if (status) *status = s;
        else EXPECT_EQ(s, VI_SUCCESS);
        return v;
    }
    // Switches the application and throws away the traffic this causes, so the caller's next
    // wire() starts empty. ASSERT_EQ returns from this helper only: after a failed switch the
    // calling test goes on and the wire is not drained.
    void select(ViInt32 mode)
    {
        ASSERT_EQ(ZEMRO_ConfigureInstModeType(vi, mode), VI_SUCCESS);
        wire();
    }
};

// ---- the selectors ---------------------------------------------------------------------------------

TEST_F(Applications, EachSelectorValueSendsItsKeywordAndReadsItBack)
{
    // The position in the array is the attribute value, so the order matters: value 6 must send
    // ":CONFigure:SPUR\n".
    const char *measurements[] = {"SAN", "OBW", "CHP", "ACP", "PST", "TXP", "SPUR", "SEM", "TOI", "HARM"};
    for (ViInt32 v = 0; v < 10; ++v) {
        SCOPED_TRACE(measurements[v]);
        EXPECT_EQ(ZEMRO_ConfigureMeasurementType(vi, v), VI_SUCCESS);
        EXPECT_EQ(wire(), std::string(":CONFigure:") + measurements[v] + "\n");
        // The read has to put a query on the wire although the value was set a moment ago, which
        // shows that the selector is not served from the cache.
        EXPECT_EQ(getInt(ZEMRO_ATTR_MEASUREMENT_TYPE), v);
        EXPECT_EQ(wire(), ":CONFigure?\n");
    }
    const char *modes[] = {"SA", "BASIC", "PNOISE", "ADEMOD"};
    // Value 0 comes last, so the loop ends with the SA application selected and every value is
    // still tried once.
    for (ViInt32 v : {1, 2, 3, 0}) {
        SCOPED_TRACE(modes[v]);
        EXPECT_EQ(ZEMRO_ConfigureInstModeType(vi, v), VI_SUCCESS);
        EXPECT_EQ(wire(), std::string(":Inst ") + modes[v] + "\n");
        EXPECT_EQ(getInt(ZEMRO_ATTR_INSTMODE_TYPE), v);
        EXPECT_EQ(wire(), ":Inst?\n");
    }
    EXPECT_EQ(instrumentError(), 0);
}

TEST_F(Applications, AValueOutsideTheTableIsRefusedBeforeAnythingIsSent)
{
    // The listed modes are 0 to 3, so 4 is the first value above the table, and the -1 used for
    // the measurement type below is the first value under it.
    EXPECT_EQ(ZEMRO_ConfigureInstModeType(vi, 4), ZEMRO_ERROR_INVALID_VALUE);
    Recorded r = recorded();
    EXPECT_EQ(r.secondary, static_cast<ViStatus>(0xBFFC0002));
    EXPECT_EQ(r.elaboration, "InstMode Type");
    EXPECT_EQ(ZEMRO_ConfigureMeasurementType(vi, -1), ZEMRO_ERROR_INVALID_VALUE);
    r = recorded();
    EXPECT_EQ(r.secondary, static_cast<ViStatus>(0xBFFC0002));
    EXPECT_EQ(r.elaboration, "Measurement Type");
    // One comparison at the end covers both refused calls, since nothing drained the wire between
    // them.
    EXPECT_EQ(wire(), "");
}

// The cached basic settings are asked and told again after every switch,
// also a switch to the application already running.
TEST_F(Applications, ASwitchMakesCachedSettingsReachTheInstrumentAgain)
{
    select(1);
    // The first call sends the value and fills the cache; the second finds 501 already there and
    // is suppressed, so the command appears only once.
    EXPECT_EQ(ZEMRO_Basic_SweepPointsConfigure(vi, 501), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_Basic_SweepPointsConfigure(vi, 501), VI_SUCCESS);
    EXPECT_EQ(wire(), ":SWE:POIN 501\n") << "the second sends nothing";
    ViInt32 length = 0;
    // The same check for a read: the first query fills the cache and the second is answered from
    // it.
    EXPECT_EQ(ZEMRO_Basic_MeasurementSweepLengthQuery(vi, &length), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_Basic_MeasurementSweepLengthQuery(vi, &length), VI_SUCCESS);
    EXPECT_EQ(wire(), ":TRAC:IQ:RLEN?\n");
    EXPECT_EQ(length, 472);
    // Wrapping both lambdas in std::function gives them one type, which the braced list needs. The
    // first entry selects application 1, which is already running, and the second selects
    // measurement 0; either must drop the cached settings.
    for (auto change : {std::function<ViStatus()>([&] { return ZEMRO_ConfigureInstModeType(vi, 1); }),
                        std::function<ViStatus()>([&] { return ZEMRO_ConfigureMeasurementType(vi, 0); })}) {
        EXPECT_EQ(change(), VI_SUCCESS);
        // Discards the selector's own command, so that the comparison below holds only the two
        // settings.
        wire();
        // The value is 501 again on purpose: had the cached value survived the switch, this call
        // would send nothing and the expected ":SWE:POIN 501" would be absent.
        EXPECT_EQ(ZEMRO_Basic_SweepPointsConfigure(vi, 501), VI_SUCCESS);
        EXPECT_EQ(ZEMRO_Basic_MeasurementSweepLengthQuery(vi, &length), VI_SUCCESS);
        EXPECT_EQ(wire(), ":SWE:POIN 501\n:TRAC:IQ:RLEN?\n");
    }
    EXPECT_EQ(instrumentError(), 0);
}

// Switching the automatic resolution bandwidth moves the bandwidth itself,
// so its cached value is asked again; the other cached settings stay.
TEST_F(Applications, TheAutomaticResolutionBandwidthMakesTheBandwidthAskedAgain)
{
    select(1);
    // With the switch off the function sends the bandwidth too, which leaves 1e3 in the cache for
    // the read below.
    EXPECT_EQ(ZEMRO_Basic_BandWidthConfigure(vi, VI_FALSE, 1e3), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_Basic_SpanConfigure(vi, 1e6), VI_SUCCESS);
    wire();
    ViReal64 rbw = 0, span = 0;
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION, &rbw), VI_SUCCESS);
    EXPECT_EQ(wire(), "") << "cached";
    // With the switch on the bandwidth argument is ignored, so the 0 is not sent. Only the switch
    // goes out, and that alone must make the cached 1e3 stale.
    EXPECT_EQ(ZEMRO_Basic_BandWidthConfigure(vi, VI_TRUE, 0), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION, &rbw), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_BASIC_SPAN_BWIDTH, &span), VI_SUCCESS);
    // Two reads were made but only one query appears: the bandwidth is asked again, while the span
    // comes from the cache and still gives 1e6.
    EXPECT_EQ(wire(), ":SPEC:BAND:AUTO 1\n:SPEC:BAND?\n");
    EXPECT_EQ(span, 1e6);
}

// With range checking off a value no table lists reaches the callback: it
// sends nothing, keeps the caches and says so instead of reporting a switch.
TEST_F(Applications, AnUnlistedValuePastTheRangeCheckFailsAndKeepsTheCaches)
{
    // Range checking is chosen by the option string when the session opens, so the fixture's
    // session has to be closed and replaced. Resetting vi keeps a closed handle from lingering if
    // the new open fails.
    ZEMRO_close(vi);
    vi = VI_NULL;
    ASSERT_EQ(open("RangeCheck=0", false, false), VI_SUCCESS);
    select(1);
    EXPECT_EQ(ZEMRO_Basic_SweepPointsConfigure(vi, 801), VI_SUCCESS);
    wire();
    // Both values lie past their tables, 7 against modes 0 to 3 and 10 against measurements 0 to
    // 9. Only the sign is tested, because errors are negative and warnings positive, so a warning
    // would not be enough here.
    EXPECT_LT(ZEMRO_ConfigureInstModeType(vi, 7), 0);
    EXPECT_LT(ZEMRO_ConfigureMeasurementType(vi, 10), 0);
    // Repeating the cached 801 is the probe: if either failed selector had cleared the caches,
    // ":SWE:POIN 801" would go out again.
    EXPECT_EQ(ZEMRO_Basic_SweepPointsConfigure(vi, 801), VI_SUCCESS);
    EXPECT_EQ(wire(), "") << "nothing sent, and the sweep points still cached";
}

// Covers the way back from keyword to number with answers planted by reply(): "SPUR" is entry 6 of
// the measurement list, and "50Hz" is high-pass value 3, just below the "300Hz" that value 4
// sends.
TEST_F(Applications, TheKeywordAnswersBecomeValues)
{
    reply(":CONFigure?\n", "SPUR\n");
    EXPECT_EQ(getInt(ZEMRO_ATTR_MEASUREMENT_TYPE), 6);
    select(3);
    reply(":FILT:HPAS:FREQ?\n", "50Hz\n");
    EXPECT_EQ(getInt(ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_HIGHPASS_STATE), 3);
    // Each answer is well formed as a line but missing from the table of the attribute asked: a
    // time constant for a high-pass frequency, an application that is not among the four, and no
    // keyword at all.
    for (const auto &[id, query, answer] :
         {std::tuple{ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_HIGHPASS_STATE, ":FILT:HPAS:FREQ?\n", "25us\n"},
          std::tuple{ZEMRO_ATTR_INSTMODE_TYPE, ":Inst?\n", "GSM\n"},
          std::tuple{ZEMRO_ATTR_MEASUREMENT_TYPE, ":CONFigure?\n", "\n"}}) {
        SCOPED_TRACE(answer);
        reply(query, answer);
        ViStatus s = 0;
        // 55 belongs to none of the tables, so finding it unchanged afterwards proves that a
        // failed read leaves the caller's variable alone. The attribute function is called
        // directly because getInt() would hide that variable.
        ViInt32 v = 55;
        s = ZEMRO_GetAttributeViInt32(vi, "", id, &v);
        EXPECT_EQ(s, kUnexpectedReply);
        EXPECT_EQ(v, 55);
    }
}

// Uses plain TEST rather than the fixture, so there is no emulated analyzer behind this session.
// Opening and switching succeed only because simulation keeps them off the connection.
TEST(ApplicationsSimulated, TheSelectorsSendNothingWhileSimulating)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("TCPIP::127.0.0.1::1::SOCKET"), VI_FALSE, VI_FALSE,
                                    const_cast<ViChar *>("Simulate=1"), &vi),
              VI_SUCCESS);
    EXPECT_EQ(ZEMRO_ConfigureInstModeType(vi, 2), VI_SUCCESS);
    // Starts at a value that was never set, so the 2 checked below must have come from the driver.
    ViInt32 mode = -1;
    EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_INSTMODE_TYPE, &mode), VI_SUCCESS);
    EXPECT_EQ(mode, 2) << "the value last set";
    // The direct-SCPI functions talk to the instrument regardless.
    EXPECT_LT(ZEMRO_PNoise_MarkerConfigure(vi, 1, 1e3, 5), 0);
    ViReal64 level = 0;
    EXPECT_LT(ZEMRO_Basic_AmplitudeGetReferenceLevel(vi, 1, &level), 0);
    ZEMRO_close(vi);
}

// ---- the attribute functions -------------------------------------------------------------------------

struct Call {
    // Printed by SCOPED_TRACE when a row fails. A suffix such as "auto" or "2" tells apart rows
    // that call the same function with other arguments.
    const char *function;
    ViInt32 mode;  // the application the instrument runs
    // Takes the session as an argument because the table is built at namespace scope, before a
    // fixture or its vi exists.
    std::function<ViStatus(ViSession)> call;
    const char *written;  // what goes out, the status check's "*ESR?" included
};

// The texts are compared byte for byte, including odd spacing such as the leading blank in the
// marker commands and the trailing one after SEAR. A row without "*ESR?" states that the function
// skips the status check, as the marker, window reference-level and average-count functions do.
// Functions with an automatic switch send the value only when the switch is VI_FALSE: attenuation
// with VI_FALSE and 20 gives two commands, with VI_TRUE only the first. Any nonzero switch counts
// as on, so a switch of 2 sends ":SPEC:BAND:AUTO 2" and no bandwidth.
const Call kCalls[] = {
    {"PNoise_FrequencyCarrier", 2, [](ViSession vi) { return ZEMRO_PNoise_FrequencyCarrier(vi, 2e9); }, ":FREQ:CARR 2000000000.000000\n*ESR?\n"},
    {"PNoise_FrequencyOffset", 2, [](ViSession vi) { return ZEMRO_PNoise_FrequencyOffset(vi, 100, 1e6); },
     ":LPL:FREQ:OFFS:STAR  100.000000\n:LPL:FREQ:OFFS:STOP  1000000.000000\n*ESR?\n"},
    {"PNoise_LogPlotConfigure", 2, [](ViSession vi) { return ZEMRO_PNoise_LogPlotConfigure(vi); }, ":LPL:STAT 1\n*ESR?\n"},
    {"PNoise_MarkerConfigure", 2, [](ViSession vi) { return ZEMRO_PNoise_MarkerConfigure(vi, 3, 1e4, 5); },
     " :CALC:LPL:MARK3:X 10000.000000\n :CALC:LPL:MARK3:X:POS 5.000000\n"},
    {"BASIC_FREQUENCY_CENTER", 1, [](ViSession vi) { return ZEMRO_BASIC_FREQUENCY_CENTER(vi, 1.5e9); }, ":FREQ:CENT 1500000000.000000\n*ESR?\n"},
    {"Basic_AmplitudeSetReferenceLevel", 1, [](ViSession vi) { return ZEMRO_Basic_AmplitudeSetReferenceLevel(vi, 2, -10); },
     ":DISP:WIND2:TRAC:Y:RLEV -10.000000\n"},
    {"Basic_AmplitudeConfigureAttenuation", 1, [](ViSession vi) { return ZEMRO_Basic_AmplitudeConfigureAttenuation(vi, VI_FALSE, 20); },
     ":INP:ATT:AUTO 0\n:INP:ATT 20.000000\n*ESR?\n"},
    {"Basic_AmplitudeConfigureAttenuation auto", 1, [](ViSession vi) { return ZEMRO_Basic_AmplitudeConfigureAttenuation(vi, VI_TRUE, 20); },
     ":INP:ATT:AUTO 1\n*ESR?\n"},
    {"Basic_SpanConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_SpanConfigure(vi, 2e7); }, ":TRAC:IQ:BWID 20000000.000000\n*ESR?\n"},
    {"Basic_BandWidthConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_BandWidthConfigure(vi, VI_FALSE, 1e3); },
     ":SPEC:BAND:AUTO 0\n:SPEC:BAND 1000.000000\n*ESR?\n"},
    {"Basic_BandWidthConfigure 2", 1, [](ViSession vi) { return ZEMRO_Basic_BandWidthConfigure(vi, 2, 1e3); },
     ":SPEC:BAND:AUTO 2\n*ESR?\n"},
    {"Basic_SweepPointsConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_SweepPointsConfigure(vi, 2001); }, ":SWE:POIN 2001\n*ESR?\n"},
    {"Basic_MeasurementSweepLengthConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_MeasurementSweepLengthConfigure(vi, 1024); },
     ":TRAC:IQ:RLEN 1024\n*ESR?\n"},
    {"Basic_MeasurementControlContinuoushConfigure", 1,
     [](ViSession vi) { return ZEMRO_Basic_MeasurementControlContinuoushConfigure(vi, VI_FALSE); }, ":INIT:CONT 0\n*ESR?\n"},
    {"Basic_MeasurementAverageCountConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_MeasurementAverageCountConfigure(vi, 16); },
     ":AVER:COUN 16\n"},
    {"Basic_MeasurementAverageModeConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_MeasurementAverageModeConfigure(vi, 2); },
     ":AVER:MODE REP\n"},
    {"Basic_MeasurementSweepTimeConfigure", 1, [](ViSession vi) { return ZEMRO_Basic_MeasurementSweepTimeConfigure(vi, VI_FALSE, 0.5); },
     ":SWE:TIME:AUTO 0\n:SWE:TIME 0.500000\n*ESR?\n"},
    {"ANALOGDEMOD_FREQUENCY_CENTER", 3, [](ViSession vi) { return ZEMRO_ANALOGDEMOD_FREQUENCY_CENTER(vi, 1.5e9); }, ":FREQ:CENT 1500000000.000000\n*ESR?\n"},
    {"AnalogDemod_AmplitudeReferenceLevelConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_AmplitudeReferenceLevelConfigure(vi, -5); },
     ":DISP:TRAC:Y:RLEV -5.000000\n*ESR?\n"},
    {"AnalogDemod_AmplitudeAttenuationConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_AmplitudeAttenuationConfigure(vi, VI_FALSE, 30); },
     ":POW:ATT:AUTO 0\n:POW:ATT 30.000000\n*ESR?\n"},
    {"AnalogDemod_SpanConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_SpanConfigure(vi, 2e5); }, ":BAND:DEM 200000.000000\n*ESR?\n"},
    {"AnalogDemod_RFBandWidthConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_RFBandWidthConfigure(vi, VI_FALSE, 3e4); },
     ":BAND:AUTO 0\n:BAND 30000.000000\n*ESR?\n"},
    {"AnalogDemod_AFBandWidthConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_AFBandWidthConfigure(vi, VI_TRUE, 3e4); },
     ":AM:AFSP:BAND:AUTO 1\n*ESR?\n"},
    {"AnalogDemod_SweepPointsConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_SweepPointsConfigure(vi, 4001); }, ":SWE:POIN 4001\n*ESR?\n"},
    {"AnalogDemod_MeasurementAverageCountConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementAverageCountConfigure(vi, 8); },
     ":AVER:COUN 8\n"},
    {"AnalogDemod_MeasurementAverageModeConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementAverageModeConfigure(vi, 1); },
     ":AVER:TCON EXP\n*ESR?\n"},
    {"AnalogDemod_MeasurementHighPassConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementHighPassConfigure(vi, 4); },
     ":FILT:HPAS:FREQ 300Hz\n*ESR?\n"},
    {"AnalogDemod_MeasurementLowPassConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementLowPassConfigure(vi, 3); },
     ":FILT:LPAS:FREQ 3kHz\n*ESR?\n"},
    {"AnalogDemod_MeasurementDEMPhasisConfigure", 3, [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementDEMPhasisConfigure(vi, 5); },
     ":FILT:DEMP:TCON 750us\n*ESR?\n"},
    {"AnalogDemod_MeasurementControlContinuoushConfigure", 3,
     [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementControlContinuoushConfigure(vi, VI_TRUE); }, ":INIT:CONT 1\n*ESR?\n"},
    {"PNoise_FrequencyCarrierSearchExecute", 2, [](ViSession vi) { return ZEMRO_PNoise_FrequencyCarrierSearchExecute(vi); },
     ":FREQ:CARR:SEAR \n*ESR?\n"},
};

// With the instrument status asked after each function, "*ESR?" on the wire
// shows which functions run the status check.
class ApplicationCalls : public Applications {
protected:
    // Calls DriverTest::SetUp() directly, because the session must be opened here with its own
    // option string. The final wire() drops the traffic of opening; the refusal test needs that,
    // since it compares its first row without calling select() beforehand.
    void SetUp() override
    {
        DriverTest::SetUp();
        sim.setTones({{1e9, -20}});
        ASSERT_EQ(open("QueryInstrStatus=1", false, false), VI_SUCCESS);
        wire();
    }
};

TEST_F(ApplicationCalls, EachFunctionSendsItsCommandsAndChecksStatusAsItsRowSays)
{
    for (const auto &c : kCalls) {
        SCOPED_TRACE(c.function);
        // Every row chooses its application anew, which also clears what earlier rows left in the
        // cache. Otherwise a setting already cached with the same value would send nothing and the
        // row would fail.
        select(c.mode);
        EXPECT_EQ(c.call(vi), VI_SUCCESS);
        // The wire is compared before the instrument's error is read, so that whatever that read
        // sends stays out of the comparison. The wire() at the end of the loop drops it.
        EXPECT_EQ(wire(), c.written);
        std::string text;
        EXPECT_EQ(instrumentError(&text), 0) << text;
        wire();
    }
}

// One call that must fail, with what may go out before it fails and what must be recorded about
// it.
struct Refusal {
    const char *function;
    std::function<ViStatus(ViSession)> call;
    // Empty when the first step is refused. When the second step is refused it holds the first
    // one's command, for example ":INP:ATT:AUTO 0\n" ahead of a NaN attenuation.
    const char *written;  // what went out before the refusal
    // Counts the session handle as 1, so 2 is the first value argument and 3 the second.
    int position;         // of the parameter refused
    // Compared word for word with the recorded elaboration. It belongs to the attribute and need
    // not name the function's application: ANALOGDEMOD_FREQUENCY_CENTER is expected to report
    // "Basic Frequency Center".
    const char *label;
};

// NaN is refused by the engine before it reaches a callback, as is a value
// outside a table; the function records the refusal with the position and
// label of the parameter that carried the value.
const Refusal kRefusals[] = {
    {"PNoise_FrequencyCarrier", [](ViSession vi) { return ZEMRO_PNoise_FrequencyCarrier(vi, kNaN); }, "", 2, "Pnoise Frequency Carrier"},
    {"PNoise_FrequencyOffset start", [](ViSession vi) { return ZEMRO_PNoise_FrequencyOffset(vi, kNaN, 1); }, "", 2, "Pnoise Frequency StartOffset"},
    {"PNoise_FrequencyOffset stop", [](ViSession vi) { return ZEMRO_PNoise_FrequencyOffset(vi, 1, kNaN); },
     ":LPL:FREQ:OFFS:STAR  1.000000\n", 3, "Pnoise Frequency StopOffset"},
    {"BASIC_FREQUENCY_CENTER", [](ViSession vi) { return ZEMRO_BASIC_FREQUENCY_CENTER(vi, kNaN); }, "", 2, "Basic Frequency Center"},
    {"ANALOGDEMOD_FREQUENCY_CENTER", [](ViSession vi) { return ZEMRO_ANALOGDEMOD_FREQUENCY_CENTER(vi, kNaN); }, "", 2, "Basic Frequency Center"},
    {"Basic_AmplitudeConfigureAttenuation", [](ViSession vi) { return ZEMRO_Basic_AmplitudeConfigureAttenuation(vi, VI_FALSE, kNaN); },
     ":INP:ATT:AUTO 0\n", 3, "Basic Frequency Attenuation"},
    {"Basic_SpanConfigure", [](ViSession vi) { return ZEMRO_Basic_SpanConfigure(vi, kNaN); }, "", 2, "Basic Span BWidth"},
    {"Basic_BandWidthConfigure", [](ViSession vi) { return ZEMRO_Basic_BandWidthConfigure(vi, VI_FALSE, kNaN); },
     ":SPEC:BAND:AUTO 0\n", 3, "Basic BandWidth Resolution"},
    {"Basic_MeasurementAverageModeConfigure", [](ViSession vi) { return ZEMRO_Basic_MeasurementAverageModeConfigure(vi, 3); }, "", 2,
     "Basic Measurement Average Mode"},
    {"Basic_MeasurementSweepTimeConfigure", [](ViSession vi) { return ZEMRO_Basic_MeasurementSweepTimeConfigure(vi, VI_FALSE, kNaN); },
     ":SWE:TIME:AUTO 0\n", 3, "Basic MeasurementSet Sweep Time"},
    {"AnalogDemod_AmplitudeReferenceLevelConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_AmplitudeReferenceLevelConfigure(vi, kNaN); }, "", 2,
     "Basic Frequency Reference Level"},
    {"AnalogDemod_AmplitudeAttenuationConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_AmplitudeAttenuationConfigure(vi, VI_FALSE, kNaN); },
     ":POW:ATT:AUTO 0\n", 3, "AnalogDemod Frequency Attenuation"},
    {"AnalogDemod_SpanConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_SpanConfigure(vi, kNaN); }, "", 2, "AnalogDemod Span BWidth"},
    {"AnalogDemod_RFBandWidthConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_RFBandWidthConfigure(vi, VI_FALSE, kNaN); },
     ":BAND:AUTO 0\n", 3, "AnalogDemod RFBandWidth Resolution"},
    {"AnalogDemod_AFBandWidthConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_AFBandWidthConfigure(vi, VI_FALSE, kNaN); },
     ":AM:AFSP:BAND:AUTO 0\n", 3, "AnalogDemod AFBandWidth Resolution"},
    {"AnalogDemod_MeasurementAverageModeConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementAverageModeConfigure(vi, 0); }, "", 2,
     "AnalogDemod MeasureMentSet Average Mode"},
    {"AnalogDemod_MeasurementHighPassConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementHighPassConfigure(vi, 5); }, "", 2,
     "AnalogDemod FilterSet Highpass State"},
    {"AnalogDemod_MeasurementLowPassConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementLowPassConfigure(vi, 8); }, "", 2,
     "AnalogDemod FilterSet Lowpass State"},
    {"AnalogDemod_MeasurementDEMPhasisConfigure", [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementDEMPhasisConfigure(vi, 0); }, "", 2,
     "AnalogDemod FilterSet DEMPhasispass State"},
};

// A failing step ends the function: no later step and no status check.
TEST_F(ApplicationCalls, ARefusedStepEndsTheFunctionAndNamesItsParameter)
{
    for (const auto &r : kRefusals) {
        SCOPED_TRACE(r.function);
        // Clears the previous row's record, so that the one read below can only come from this
        // call.
        ZEMRO_ClearError(vi);
        EXPECT_EQ(r.call(vi), ZEMRO_ERROR_INVALID_VALUE);
        // The session asks for the instrument status after each function, so the absence of
        // "*ESR?" here shows that the refused function returned before its status check.
        EXPECT_EQ(wire(), r.written);
        const Recorded rec = recorded();
        EXPECT_EQ(rec.primary, ZEMRO_ERROR_INVALID_VALUE);
        // Builds the code from the position: a refused third parameter gives 0xBFFC0000 + 3, which
        // is 0xBFFC0003.
        EXPECT_EQ(rec.secondary, static_cast<ViStatus>(0xBFFC0000 + r.position));
        EXPECT_EQ(rec.elaboration, r.label);
    }
}

// ---- the queries ---------------------------------------------------------------------------------------

TEST_F(Applications, TheQueriesReadWhatTheAnalyzerAnswers)
{
    select(1);
    EXPECT_EQ(getInt(ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_POINTS), 1001);
    EXPECT_EQ(wire(), ":SWE:POIN?\n") << "the sweep points are read back with their own command's query";
    // 7 is neither VI_TRUE nor VI_FALSE, so the check below cannot pass unless the query has
    // written the flag.
    ViBoolean autoOn = 7;
    ViReal64 time = 0;
    // Plants a sweep time of its own, so the 0.25 expected below does not depend on the emulator's
    // default.
    reply(":SWE:TIME?\n", "0.25\n");
    EXPECT_EQ(ZEMRO_Basic_MeasurementSweepTimeQuery(vi, &autoOn, &time), VI_SUCCESS);
    EXPECT_EQ(wire(), ":SWE:TIME:AUTO?\n:SWE:TIME?\n");
    EXPECT_EQ(autoOn, VI_TRUE);
    EXPECT_EQ(time, 0.25);

    ViInt32 n = 0;
    // The count is set while the BASIC application runs and read again after the switch to ADEMOD,
    // where the same 12 must come back.
    EXPECT_EQ(ZEMRO_Basic_MeasurementAverageCountConfigure(vi, 12), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_Basic_MeasurementAverageCountQuery(vi, &n), VI_SUCCESS);
    EXPECT_EQ(n, 12);
    select(3);
    EXPECT_EQ(ZEMRO_AnalogDemod_MeasurementAverageCountQuery(vi, &n), VI_SUCCESS);
    EXPECT_EQ(n, 12) << "one average count for both applications";
    // Unlike the count, the average mode differs by application: no mode is set in this test, yet
    // ADEMOD answers repeat here and BASIC answers exponential further down.
    EXPECT_EQ(ZEMRO_AnalogDemod_MeasurementAverageModeQuery(vi, &n), VI_SUCCESS);
    EXPECT_EQ(n, ZEMRO_VAL_AVERAGE_MODE_REPEAT);
    // Starts at 1 because the expected answer is 0.0, which an untouched zero would match by
    // accident.
    ViReal64 level = 1;
    EXPECT_EQ(ZEMRO_AnalogDemod_AmplitudeReferenceLevelQuery(vi, &level), VI_SUCCESS);
    EXPECT_EQ(level, 0.0);
    wire();

    select(1);
    EXPECT_EQ(ZEMRO_Basic_MeasurementAverageModeQuery(vi, &n), VI_SUCCESS);
    EXPECT_EQ(n, ZEMRO_VAL_AVERAGE_MODE_EXPONENTIAL);
    EXPECT_EQ(ZEMRO_Basic_AmplitudeSetReferenceLevel(vi, 1, -25), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_Basic_AmplitudeGetReferenceLevel(vi, 1, &level), VI_SUCCESS);
    EXPECT_EQ(level, -25.0);
    ViReal64 attributeLevel = 0;
    // Reads through the attribute engine what the direct function has just set, to show that both
    // reach the same window.
    EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_BASIC_FREQUENCY_REFERRENCE_LEVEL, &attributeLevel), VI_SUCCESS);
    EXPECT_EQ(attributeLevel, -25.0) << "the attribute addresses window 1";
    // The level query appears twice, once for the direct function and once for the attribute, so
    // neither read is served from a cache.
    EXPECT_EQ(wire(), ":AVER:MODE?\n:DISP:WIND1:TRAC:Y:RLEV -25.000000\n:DISP:WIND1:TRAC:Y:RLEV?\n:DISP:WIND1:TRAC:Y:RLEV?\n");
    EXPECT_EQ(instrumentError(), 0);
}

TEST_F(Applications, TheMarkerQueryStopsAtTheFirstBadAnswer)
{
    select(2);
    // Asserted rather than expected, because the queries below have no meaning unless marker 2 was
    // placed.
    ASSERT_EQ(ZEMRO_PNoise_MarkerConfigure(vi, 2, 2e4, 7), VI_SUCCESS);
    ViReal64 x = 0, pos = 0, y = 0;
    EXPECT_EQ(ZEMRO_PNoise_MarkerQuery(vi, 2, &x, &pos, &y), VI_SUCCESS);
    wire();
    EXPECT_EQ(x, 2e4);
    EXPECT_EQ(pos, 7.0);
    EXPECT_EQ(y, -110.0);

    // One sentinel for all three outputs shows afterwards which of them were written.
    x = pos = y = 99;
    // The bad answer is planted at the second of three steps, so the test sees one output before
    // the failure, one at it and one after it.
    reply(":CALC:LPL:MARK2:X:POS?\n", "seven\n");
    EXPECT_EQ(ZEMRO_PNoise_MarkerQuery(vi, 2, &x, &pos, &y), kUnexpectedReply);
    EXPECT_EQ(wire(), ":CALC:LPL:MARK2:X?\n:CALC:LPL:MARK2:X:POS?\n");
    // The frequency was stored before the second step failed and is not rolled back. A caller can
    // therefore receive some outputs together with an error, and the third query is never sent.
    EXPECT_EQ(x, 2e4);
    EXPECT_EQ(pos, 99.0);
    EXPECT_EQ(y, 99.0);
    // A secondary code of 0 means that no parameter is blamed, since the fault lay in the
    // instrument's answer and not in an argument.
    EXPECT_EQ(recorded().secondary, 0) << "an instrument step";
}

// A null output is refused before anything is sent, and the other outputs
// stay as they were.
TEST_F(Applications, ANullOutputFailsBeforeAnythingIsSent)
{
    ViInt32 n = 5;
    // The 5 in these variables is a sentinel. They serve as the valid outputs next to the null one
    // and must still hold 5 when all the calls have been refused.
    ViReal64 r = 5;
    ViBoolean b = 5;
    // The table is local because some of its lambdas capture these variables by reference. The
    // marker rows may pass the same address for two outputs, since a refused call writes to
    // neither.
    const struct {
        const char *function;
        std::function<ViStatus(ViSession)> call;
        ViStatus secondary;
        const char *parameter;
    } cases[] = {
        {"SweepLengthQuery", [](ViSession vi) { return ZEMRO_Basic_MeasurementSweepLengthQuery(vi, nullptr); }, kParam2, "SweepLength"},
        {"Basic AverageCountQuery", [](ViSession vi) { return ZEMRO_Basic_MeasurementAverageCountQuery(vi, nullptr); }, kParam2, "AverageCount"},
        {"Basic AverageModeQuery", [](ViSession vi) { return ZEMRO_Basic_MeasurementAverageModeQuery(vi, nullptr); }, kParam2, "AverageMode"},
        {"SweepTimeQuery auto", [&](ViSession vi) { return ZEMRO_Basic_MeasurementSweepTimeQuery(vi, nullptr, &r); }, kParam2, "SweepTimeAuto"},
        {"SweepTimeQuery time", [&](ViSession vi) { return ZEMRO_Basic_MeasurementSweepTimeQuery(vi, &b, nullptr); }, kParam3, "SweepTime"},
        {"GetReferenceLevel", [](ViSession vi) { return ZEMRO_Basic_AmplitudeGetReferenceLevel(vi, 1, nullptr); }, kParam3, "ReferenceLevel"},
        {"ReferenceLevelQuery", [](ViSession vi) { return ZEMRO_AnalogDemod_AmplitudeReferenceLevelQuery(vi, nullptr); }, kParam2, "ReferenceLevel"},
        {"Demod AverageCountQuery", [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementAverageCountQuery(vi, nullptr); }, kParam2, "AverageCount"},
        {"Demod AverageModeQuery", [](ViSession vi) { return ZEMRO_AnalogDemod_MeasurementAverageModeQuery(vi, nullptr); }, kParam2, "AverageMode"},
        {"MarkerQuery x", [&](ViSession vi) { return ZEMRO_PNoise_MarkerQuery(vi, 1, nullptr, &r, &r); }, kParam3, "XFrequency"},
        {"MarkerQuery position", [&](ViSession vi) { return ZEMRO_PNoise_MarkerQuery(vi, 1, &r, nullptr, &r); }, kParam4, "XPosition"},
        {"MarkerQuery y", [&](ViSession vi) { return ZEMRO_PNoise_MarkerQuery(vi, 1, &r, &r, nullptr); }, kParam5, "YPhasisNoise"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        ZEMRO_ClearError(vi);
        EXPECT_EQ(c.call(vi), ZEMRO_ERROR_INVALID_PARAMETER);
        // Also holds when the null pointer is the last output, as in the marker row for y, so all
        // outputs must be checked before the first query is sent.
        EXPECT_EQ(wire(), "");
        const Recorded rec = recorded();
        EXPECT_EQ(rec.secondary, c.secondary);
        EXPECT_EQ(rec.elaboration, std::string("Null address for ") + c.parameter);
    }
    EXPECT_EQ(n, 5);
    // Checked once after the loop because the rows share these variables; a write by any one of
    // them would show here.
    EXPECT_EQ(r, 5.0);
    EXPECT_EQ(b, 5);
}

// ---- the rows ------------------------------------------------------------------------------------------

// Which rows the engine caches: the basic span, resolution bandwidth and its
// switch, sweep points, average mode, record length and sweep-time switch.
TEST(ApplicationRows, OnlyTheSevenBasicSettingsAreCached)
{
    // The cache tests above depend on this list: the suppressed repeat of the sweep points, the
    // single record-length query and the span that survives the bandwidth switch all need their
    // rows to be cached.
    const ViAttr cached[] = {ZEMRO_ATTR_BASIC_SPAN_BWIDTH, ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION,
                             ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO, ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_POINTS,
                             ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_MODE, ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_LENGTH,
                             ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_TIME_AUTO};
    const auto rows = families::applicationRows();
    // Pins the size of the table, with 7 cached rows and 26 that are not. Adding or removing a row
    // means changing this number, and a new cached row must also be listed above.
    EXPECT_EQ(rows.size(), 33u);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const bool isCached = std::find(std::begin(cached), std::end(cached), row.id) != std::end(cached);
        // The whole flags word is compared, so a cached row must have no flag set and any other
        // row exactly the never-cache flag.
        EXPECT_EQ(row.flags, isCached ? 0 : IVI_VAL_NEVER_CACHE);
    }
}

}  // namespace
}  // namespace zemro::testing
