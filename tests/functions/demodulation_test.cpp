// SPDX-License-Identifier: MIT
// The demodulation functions against the emulated analyzer: the commands
// each one sends, what its getter reads back, and the position and name a
// failure is recorded with.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "wire_fixture.h"

namespace zemro::testing {
namespace {

using Demodulation = WireTest;

// The secondary codes that name parameter 2 and 3.
constexpr ViStatus kParam2 = static_cast<ViStatus>(0xBFFC0002);
// The literal lies above 0x7FFFFFFF, so it is unsigned; the cast turns it into the negative signed
// status that recorded() is compared with.
constexpr ViStatus kParam3 = static_cast<ViStatus>(0xBFFC0003);

// ---- what goes out and what comes back -------------------------------------------------------------

struct RoundTrip {
    // Printed by SCOPED_TRACE, so a failed check in the loop says which row it came from.
    const char *function;
    std::function<ViStatus(ViSession)> configure;
    // The exact bytes, line feed included. Reals go out with six decimals, so 2.5e5 is expected as
    // "250000.000000".
    const char *written;
    std::function<ViStatus(ViSession, double *)> get;
    const char *query;
    // Held as a double so that integer and real getters share one column. Each ViInt32 fits a
    // double exactly, which keeps the EXPECT_EQ comparison exact.
    double read;
};

// Turns a typed getter into the one signature the table can hold. T has to be named by the caller
// because it is the type of the output variable, while Fn is deduced from the function passed.
template <class T, class Fn>
std::function<ViStatus(ViSession, double *)> getter(Fn fn)
{
    return [fn](ViSession vi, double *out) {
        T v{};
        // The status is kept apart from the value: *out is written on failure too, so a caller has
        // to look at the status first.
        const ViStatus s = fn(vi, &v);
        *out = static_cast<double>(v);
        return s;
    };
}

// The enumerated rows test the mapping in both directions: ModeType 7 goes out as 3PI8PSK8, and
// the instrument's answer to the query has to come back as 7.
const RoundTrip kRoundTrips[] = {
    {"SymbolRate", [](ViSession vi) { return ZEMRO_ConfigureSymbolRate(vi, 2.5e5); }, ":DDEM:SRAT 250000.000000\n",
     getter<ViReal64>(ZEMRO_GetSymbolRate), ":DDEM:SRAT?\n", 2.5e5},
    {"SymbolLength", [](ViSession vi) { return ZEMRO_ConfigureSymbolLength(vi, 1600); }, ":DDEM:SWE:POIN 1600\n",
     getter<ViInt32>(ZEMRO_GetSymbolLength), ":DDEM:SWE:POIN?\n", 1600},
    {"FilterMeasure", [](ViSession vi) { return ZEMRO_ConfigureFilterMeasure(vi, 4); }, ":DDEM:FILT:MEAS IS95EQ\n",
     getter<ViInt32>(ZEMRO_GetFilterMeasure), ":DDEM:FILT:MEAS?\n", 4},
    {"FilterRef", [](ViSession vi) { return ZEMRO_ConfigureFilterRef(vi, 5); }, ":DDEM:FILT:REF RECT\n",
     getter<ViInt32>(ZEMRO_GetFilterRef), ":DDEM:FILT:REF?\n", 5},
    {"AlphaBT", [](ViSession vi) { return ZEMRO_ConfigureAlphaBT(vi, 0.5); }, ":DDEM:ALPH 0.500000\n",
     getter<ViReal64>(ZEMRO_GetAlphaBT), ":DDEM:ALPH?\n", 0.5},
    {"PointsPerSymbol", [](ViSession vi) { return ZEMRO_ConfigurePointsPerSymbol(vi, 16); }, ":DDEM:PPSY 16\n",
     getter<ViInt32>(ZEMRO_GetPointsPerSymbol), ":DDEM:PPSY?\n", 16},
    {"ModeType", [](ViSession vi) { return ZEMRO_ConfigureModeType(vi, 7); }, ":DDEM:MOD 3PI8PSK8\n",
     getter<ViInt32>(ZEMRO_GetModeType), ":DDEM:MOD?\n", 7},
    {"AudioDemulaitonMode", [](ViSession vi) { return ZEMRO_ConfigureAudioDemulaitonMode(vi, 1); }, ":DEM:STAT:MODE INTER\n",
     getter<ViInt32>(ZEMRO_GetAudioDemulaitonMode), ":DEM:STAT:MODE?\n", 1},
    {"AudioDemulaitonTime", [](ViSession vi) { return ZEMRO_ConfigureAudioDemulaitonTime(vi, 0.25); }, ":DEM:TIME 0.250000\n",
     getter<ViReal64>(ZEMRO_GetAudioDemulaitonTime), ":DEM:TIME?\n", 0.25},
};

TEST_F(Demodulation, EachFunctionSendsItsCommandAndReadsItBack)
{
    // The set has to come first in each row, since the getter is then expected to read that same
    // value back from the emulator.
    for (const auto &c : kRoundTrips) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(c.configure(vi), VI_SUCCESS);
        // Taking wire() after each call keeps the commands apart: the text compared here holds the
        // set alone and the one below holds the query alone.
        EXPECT_EQ(wire(), c.written);
        double got = -1;
        EXPECT_EQ(c.get(vi, &got), VI_SUCCESS);
        // The query has to show on the wire, so the value compared next is the instrument's answer
        // and not one the driver kept from the set.
        EXPECT_EQ(wire(), c.query);
        EXPECT_EQ(got, c.read);
    }
    EXPECT_EQ(instrumentError(), 0);
}

TEST_F(Demodulation, TheAudioTypeIsSentOnlyWithTheSwitchOn)
{
    // Type 1 is passed with the switch off, so the switch is what holds the command back.
    EXPECT_EQ(ZEMRO_ConfigureAudioDemulaitonType(vi, VI_FALSE, 1), VI_SUCCESS);
    EXPECT_EQ(wire(), "") << "the switch has no command of its own";
    // 2 is non-zero and would pass a plain C truth test; the function compares with VI_TRUE
    // instead.
    EXPECT_EQ(ZEMRO_ConfigureAudioDemulaitonType(vi, 2, 1), VI_SUCCESS);
    EXPECT_EQ(wire(), "") << "only VI_TRUE counts as on";
    EXPECT_EQ(ZEMRO_ConfigureAudioDemulaitonType(vi, VI_TRUE, 2), VI_SUCCESS);
    EXPECT_EQ(wire(), ":DEM FM\n");

    // 77 is neither a switch value nor the type set above, so a match below proves that the getter
    // wrote both outputs.
    ViBoolean on = 77;
    ViInt32 type = 77;
    EXPECT_EQ(ZEMRO_GetAudioDemulaitonType(vi, &on, &type), VI_SUCCESS);
    EXPECT_EQ(wire(), ":DEMod:STAT?\n:DEM?\n");
    EXPECT_EQ(on, VI_TRUE);
    EXPECT_EQ(type, 2);

    // The type OFF is what turns the demodulator off.
    EXPECT_EQ(ZEMRO_ConfigureAudioDemulaitonType(vi, VI_TRUE, 3), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetAudioDemulaitonType(vi, &on, &type), VI_SUCCESS);
    // The switch was passed as VI_TRUE, yet it reads back as VI_FALSE, because the state follows
    // the type that was sent.
    EXPECT_EQ(on, VI_FALSE);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(instrumentError(), 0);
}

// ---- failures: the step's status, its position and its name ----------------------------------------------

// The engine refuses the value; the function records it with the parameter's
// position and name.
TEST_F(Demodulation, ARefusedValueFailsBeforeAnythingIsSent)
{
    // The lambdas that use nan and inf capture them by value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *function;
        std::function<ViStatus(ViSession)> call;
        // Counted from 1 with the session as parameter 1. A value right after the session is
        // therefore 2, and the audio type, which follows the switch, is 3.
        int position;
        const char *name;
    } cases[] = {
        {"ConfigureSymbolRate", [=](ViSession vi) { return ZEMRO_ConfigureSymbolRate(vi, nan); }, 2, "SymbolRate"},
        {"ConfigureFilterMeasure", [](ViSession vi) { return ZEMRO_ConfigureFilterMeasure(vi, 6); }, 2, "FilterMeasureType"},
        {"ConfigureFilterRef", [](ViSession vi) { return ZEMRO_ConfigureFilterRef(vi, 0); }, 2, "FilterRefType"},
        {"ConfigureAlphaBT", [=](ViSession vi) { return ZEMRO_ConfigureAlphaBT(vi, inf); }, 2, "AlphaBT"},
        {"ConfigureModeType", [](ViSession vi) { return ZEMRO_ConfigureModeType(vi, 20); }, 2, "ModeType"},
        {"ConfigureAudioDemulaitonType", [](ViSession vi) { return ZEMRO_ConfigureAudioDemulaitonType(vi, VI_TRUE, 4); }, 3, "AudioDemulationType"},
        {"ConfigureAudioDemulaitonMode", [](ViSession vi) { return ZEMRO_ConfigureAudioDemulaitonMode(vi, 3); }, 2, "AudioDemulationMode"},
        {"ConfigureAudioDemulaitonTime", [=](ViSession vi) { return ZEMRO_ConfigureAudioDemulaitonTime(vi, nan); }, 2, "AudioDemulaitonTime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        // Clears the record of the row before; otherwise recorded() could return an old failure
        // and the checks below would prove nothing.
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        const ViStatus s = c.call(vi);
        // The table names no exact status. It has to be negative, and the record has to carry the
        // same one as its primary code.
        EXPECT_LT(s, 0);
        EXPECT_EQ(wire(), "");
        const Recorded r = recorded();
        EXPECT_EQ(r.primary, s);
        // The position is added to the base code: 2 gives 0xBFFC0002 and 3 gives 0xBFFC0003, the
        // values of kParam2 and kParam3.
        EXPECT_EQ(r.secondary, static_cast<ViStatus>(0xBFFC0000 + c.position));
        EXPECT_EQ(r.elaboration, c.name);
    }
}

// A null output is refused before anything is asked, so nothing is sent and
// the other output of a pair is left alone.
TEST_F(Demodulation, ANullOutputFailsClearlyAndSendsNothing)
{
    // Both are captured by reference in the two rows of the paired getter and checked after the
    // loop, so a write by either row is caught.
    ViBoolean on = 77;
    ViInt32 type = 77;
    const struct {
        const char *label;
        std::function<ViStatus(ViSession)> call;
        ViStatus secondary;
    } cases[] = {
        {"SymbolRate", [](ViSession vi) { return ZEMRO_GetSymbolRate(vi, nullptr); }, kParam2},
        {"SymbolLength", [](ViSession vi) { return ZEMRO_GetSymbolLength(vi, nullptr); }, kParam2},
        {"FilterMeasureType", [](ViSession vi) { return ZEMRO_GetFilterMeasure(vi, nullptr); }, kParam2},
        {"FilterRefType", [](ViSession vi) { return ZEMRO_GetFilterRef(vi, nullptr); }, kParam2},
        {"AlphaBT", [](ViSession vi) { return ZEMRO_GetAlphaBT(vi, nullptr); }, kParam2},
        {"PointsPerSymbol", [](ViSession vi) { return ZEMRO_GetPointsPerSymbol(vi, nullptr); }, kParam2},
        {"ModeType", [](ViSession vi) { return ZEMRO_GetModeType(vi, nullptr); }, kParam2},
        {"AudioDemulationSwitch", [&](ViSession vi) { return ZEMRO_GetAudioDemulaitonType(vi, nullptr, &type); }, kParam2},
        {"AudioDemulationType", [&](ViSession vi) { return ZEMRO_GetAudioDemulaitonType(vi, &on, nullptr); }, kParam3},
        {"AudioDemulationMode", [](ViSession vi) { return ZEMRO_GetAudioDemulaitonMode(vi, nullptr); }, kParam2},
        {"AudioDemulaitonTime", [](ViSession vi) { return ZEMRO_GetAudioDemulaitonTime(vi, nullptr); }, kParam2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        EXPECT_EQ(c.call(vi), ZEMRO_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(wire(), "");
        const Recorded r = recorded();
        EXPECT_EQ(r.primary, ZEMRO_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(r.secondary, c.secondary);
        // The label doubles as the parameter name in the error text, so renaming a label changes
        // what the row expects.
        EXPECT_EQ(r.elaboration, std::string("Null address for ") + c.label);
    }
    EXPECT_EQ(on, 77);
    EXPECT_EQ(type, 77);
}

TEST_F(Demodulation, AFailingInstrumentReadIsReturned)
{
    // The fault has to be set before the call, and the header is given in the form normaliseHeader
    // returns.
    sim.closeOnQuery(sim::Emulator::normaliseHeader(":DDEM:SRAT?"));
    ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
    ViReal64 rate = 77;
    const ViStatus s = ZEMRO_GetSymbolRate(vi, &rate);
    EXPECT_LT(s, 0);
    // The output keeps its start value, so a caller that ignores the status does not see a made-up
    // rate.
    EXPECT_EQ(rate, 77);
    EXPECT_EQ(recorded().primary, s);
}

}  // namespace
}  // namespace zemro::testing
