// SPDX-License-Identifier: MIT
// The marker functions through the public interface against the emulated
// analyzer: the bytes each sends, the marker the attribute steps address,
// the arithmetic of copying a marker into the instrument, and searches that
// land on the emulator's tones.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attributes/attribute_rows.h"
#include "driver_fixture.h"
#include "functions/internal.h"

namespace zemro::testing {
namespace {

using Messages = std::vector<std::string>;

// Each test starts with an open session on the emulator and empty traffic, so sent() holds just
// what the test body caused. The helpers return void where they use ASSERT_EQ, because that macro
// returns from the enclosing function. It leaves only the helper, and the calling test goes on.
class Markers : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(open(), 0);
        clearTraffic();
    }
    // Sets instrument state without going through the marker functions under test. The callers
    // supply the trailing newline themselves, and clear the traffic before they compare sent().
    void raw(const std::string &command) { ASSERT_EQ(ZEMRO_WriteInstrData(vi, command.c_str()), 0); }
    // The instrument found nothing wrong with what it was sent.
    void expectNoInstrumentError()
    {
        // Starts at -1 so that a query that succeeds without writing the code still fails the
        // check below.
        ViInt32 code = -1;
        ViChar message[257] = "";
        EXPECT_EQ(ZEMRO_error_query(vi, &code, message), 0);
        EXPECT_EQ(code, 0) << message;
    }
    // Uses EXPECT_EQ because a function that returns a value cannot use ASSERT_EQ. After a failed
    // read the caller gets whatever v holds, 0 unless the driver wrote to it.
    ViReal64 real(ViAttr id)
    {
        ViReal64 v = 0;
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", id, &v), 0) << errorText(vi);
        return v;
    }
    void range(double start, double stop)
    {
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, start), 0);
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, stop), 0);
    }
};

// Whatever the engine says of a value its table lacks.
constexpr ViStatus kTableLookupFails = 1;

// One row of the table below: a call, the exact messages it must send in order, each with its
// newline, and the result. An empty list means that nothing may be sent.
struct CommandCase {
    const char *name;
    // Takes the session as an argument, so the rows need no capture and can be built without
    // touching the fixture.
    std::function<ViStatus(ViSession)> call;
    Messages sent;
    ViStatus status = 0;
};

// The rows share one session and one emulator, so a row inherits the state left by those above it.
// The searches depend on this: the highest peak puts marker 2 on 1 GHz, the next peak on 2.4 GHz,
// next left returns to 1 GHz and next right to 2.4 GHz. With next left straight after the highest
// peak there would be no tone to the left, and the instrument would report an error.
TEST_F(Markers, CommandStepsSendExactlyTheirBytes)
{
    const CommandCase cases[] = {
        {"delta mode of marker 3", [](ViSession s) { return ZEMRO_ConfigureMarkerEnabled(s, 3, 2); }, {":CALC:MARK3:MODE DELT\n"}},
        {"normal mode", [](ViSession s) { return ZEMRO_ConfigureMarkerEnabled(s, 1, 1); }, {":CALC:MARK1:MODE POS\n"}},
        {"fixed mode", [](ViSession s) { return ZEMRO_ConfigureMarkerEnabled(s, 12, 3); }, {":CALC:MARK12:MODE FIX\n"}},
        {"off", [](ViSession s) { return ZEMRO_ConfigureMarkerEnabled(s, 2, 4); }, {":CALC:MARK2:MODE OFF\n"}},
        {"mode 0 sends nothing", [](ViSession s) { return ZEMRO_ConfigureMarkerEnabled(s, 3, 0); }, {}},
        {"mode 5 sends nothing", [](ViSession s) { return ZEMRO_ConfigureMarkerEnabled(s, 3, 5); }, {}},
        {"counter on", [](ViSession s) { return ZEMRO_ConfigureMarkerFrequencyCounterEnabled(s, 2, 1); }, {":CALC:MARK2:FCO:STAT 1\n"}},
        {"only 1 is on", [](ViSession s) { return ZEMRO_ConfigureMarkerFrequencyCounterEnabled(s, 2, 2); }, {":CALC:MARK2:FCO:STAT 0\n"}},
        {"counter gate time", [](ViSession s) { return ZEMRO_ConfigureMarkerFrequencyCounterResolution(s, 4, 0.01); }, {":CALC:MARK4:FCO:STAT 1\n", ":CALC:MARK4:FCO:GAT 0.010000\n"}},
        {"search settings", [](ViSession s) { return ZEMRO_ConfigureMarkerSearch(s, 10.0, -60.0); }, {":CALC:MARK:PEAK:EXC 10.000000\n", ":CALC:MARK:PEAK:THR -60.000000\n"}},
        {"signal track", [](ViSession s) { return ZEMRO_ConfigureSignalTrackEnabled(s, VI_TRUE); }, {":CALC:MARK:TRCK:STAT 1\n"}},
        {"all off", [](ViSession s) { return ZEMRO_DisableAllMarkers(s); }, {":CALC:MARK:AOFF\n"}},
        {"highest peak", [](ViSession s) { return ZEMRO_MarkerSearch(s, 2, 1); }, {":CALC:MARK2:MAX\n"}},
        {"next peak", [](ViSession s) { return ZEMRO_MarkerSearch(s, 2, 3); }, {":CALC:MARK2:MAX:NEXT\n"}},
        {"next left", [](ViSession s) { return ZEMRO_MarkerSearch(s, 2, 4); }, {":CALC:MARK2:MAX:LEFT\n"}},
        {"next right", [](ViSession s) { return ZEMRO_MarkerSearch(s, 2, 5); }, {":CALC:MARK2:MAX:RIGHt\n"}},
        {"minimum", [](ViSession s) { return ZEMRO_MarkerSearch(s, 2, 2); }, {":CALC:MARK2:MIN\n"}},
        {"no such search", [](ViSession s) { return ZEMRO_MarkerSearch(s, 2, 6); }, {}, IVI_ERROR_INVALID_PARAMETER},
        {"move", [](ViSession s) { return ZEMRO_MoveMarker(s, 2, 1e9); }, {":CALC:MARK2:X 1000000000.000000\n"}},
        {"peak track", [](ViSession s) { return ZEMRO_ConfigurePeakTrack(s, 3, VI_TRUE); }, {":CALC:MARK3:CPS 1\n"}},
        {"peak peak", [](ViSession s) { return ZEMRO_ConfigurePeakPeak(s, 3); }, {":CALC:MARK3:PTP\n"}},
        {"count switch", [](ViSession s) { return ZEMRO_ConfigureMarkerCountSwitch(s, 5, VI_TRUE); }, {":CALC:MARK5:FCO 1\n"}},
        {"marker coupling", [](ViSession s) { return ZEMRO_ConfigureMarkerCouple(s, VI_TRUE); }, {":CALC:MARK:COUP 1\n"}},
        {"peak sort", [](ViSession s) { return ZEMRO_ConfigurePeakSort(s, 2); }, {":CALC:MARK:PEAK:SORT AMPL\n"}},
        {"peak readout", [](ViSession s) { return ZEMRO_ConfigurePeakReadOut(s, 3); }, {":CALC:MARK:PEAK:TABL:READ LTDL\n"}},
        {"no such sort", [](ViSession s) { return ZEMRO_ConfigurePeakSort(s, 3); }, {}, kTableLookupFails},
        {"no such readout", [](ViSession s) { return ZEMRO_ConfigurePeakReadOut(s, 0); }, {}, kTableLookupFails},
    };
    // The searches find the two tones, and nothing below -60 dBm.
    sim.setTones({{1e9, -20}, {2.4e9, -40}});
    // The same threshold that the search settings row sends later, so it does not change in the
    // middle of the table.
    raw(":CALC:MARK:PEAK:THR -60\n");
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.name);
        clearTraffic();
        const ViStatus status = c.call(vi);
        // The constant 1 is a mark in the table and is not compared with the result. It selects
        // the looser check that the status is any negative value.
        if (c.status == kTableLookupFails)
            EXPECT_LT(status, 0);
        else
            EXPECT_EQ(status, c.status) << errorText(vi);
        // Compared before the error query, so that whatever the query exchanges stays out of the
        // comparison. The next pass clears it.
        EXPECT_EQ(sent(), c.sent);
        expectNoInstrumentError();
    }
}

// The same kind of bad search value gives an error on a live session and 0 on a simulated one, so
// the check on the value belongs to the path that talks to the instrument.
TEST_F(Markers, AnUnknownSearchIsRefusedOnlyWhenTalkingToTheInstrument)
{
    // 0 lies just below the valid searches 1 to 5. The command table covers 6, just above them.
    EXPECT_EQ(ZEMRO_MarkerSearch(vi, 1, 0), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_NE(errorText(vi).find("Parameter to set"), std::string::npos);
    ZEMRO_close(vi);
    // Cleared together with the session, so that vi does not keep a closed handle if the open
    // below fails.
    vi = VI_NULL;
    ASSERT_EQ(open("Simulate=1"), 0);
    EXPECT_EQ(ZEMRO_MarkerSearch(vi, 1, 6), 0);
    EXPECT_EQ(ZEMRO_MoveMarker(vi, 1, 1e9), 0);
    EXPECT_EQ(ZEMRO_DisableAllMarkers(vi), 0);
    // The unguarded ones go to the I/O layer, which has no instrument to talk to.
    EXPECT_LT(ZEMRO_ConfigureMarkerEnabled(vi, 1, 1), 0);
}

TEST_F(Markers, SettingsReadBackAsTheyWereSent)
{
    ViInt32 sort = 0, readout = 0;
    // 9 is neither VI_TRUE nor VI_FALSE, so a getter that returns success without writing its
    // output is caught.
    ViBoolean track = 9, count = 9, couple = 9;
    ASSERT_EQ(ZEMRO_ConfigurePeakSort(vi, ZEMRO_VAL_PEAK_SORT_AMPLITUDE), 0);
    ASSERT_EQ(ZEMRO_ConfigurePeakReadOut(vi, ZEMRO_VAL_PEAK_READOUT_ABOVE_DISPLAY_LINE), 0);
    ASSERT_EQ(ZEMRO_ConfigurePeakTrack(vi, 4, VI_TRUE), 0);
    ASSERT_EQ(ZEMRO_ConfigureMarkerCountSwitch(vi, 4, VI_TRUE), 0);
    ASSERT_EQ(ZEMRO_ConfigureMarkerCouple(vi, VI_TRUE), 0);
    // Drops the setters' traffic. The five queries expected below then show that the getters ask
    // the instrument and do not answer from the values just set.
    clearTraffic();
    EXPECT_EQ(ZEMRO_GetPeakSort(vi, &sort), 0);
    EXPECT_EQ(ZEMRO_GetPeakReadOut(vi, &readout), 0);
    EXPECT_EQ(ZEMRO_GetPeakTrack(vi, 4, &track), 0);
    EXPECT_EQ(ZEMRO_GetMarkerCountSwitch(vi, 4, &count), 0);
    EXPECT_EQ(ZEMRO_GetMarkerCouple(vi, &couple), 0);
    EXPECT_EQ(sort, ZEMRO_VAL_PEAK_SORT_AMPLITUDE);
    EXPECT_EQ(readout, ZEMRO_VAL_PEAK_READOUT_ABOVE_DISPLAY_LINE);
    EXPECT_EQ(track, VI_TRUE);
    EXPECT_EQ(count, VI_TRUE);
    EXPECT_EQ(couple, VI_TRUE);
    // Peak track and count switch belong to a marker and carry the number 4. Sort, readout and
    // coupling are common to the markers and carry none.
    EXPECT_EQ(sent(), (Messages{":CALC:MARK:PEAK:SORT?\n", ":CALC:MARK:PEAK:TABL:READ?\n", ":CALC:MARK4:CPS?\n",
                                ":CALC:MARK4:FCO?\n", ":CALC:MARK:COUP?\n"}));
    // A reply outside the table fails and leaves the output as it was.
    sim.overrideReply("CALC:MARK:PEAK:SORT?", "NONE\n", 1);
    // Overwrites the value read earlier, so that a write to the output during the failing call
    // would show.
    sort = 42;
    EXPECT_LT(ZEMRO_GetPeakSort(vi, &sort), 0);
    EXPECT_EQ(sort, 42);
}

// Every null output is refused with its position and name before anything is sent.
TEST_F(Markers, NullOutputsAreRefusedBeforeAnythingIsSent)
{
    // The valid output for the functions that take two, so that each case has a single null
    // pointer to report.
    ViReal64 r = 0;
    struct Case {
        // Serves both as the trace label and as the parameter name looked for in the error text,
        // so it must match the driver's spelling exactly.
        const char *name;
        std::function<ViStatus()> call;
        // Counted from 1 with the session first: in ZEMRO_QueryMarker(vi, 1, nullptr, &r) the null
        // is parameter 3.
        int position;
    } cases[] = {
        {"Marker Position", [&] { return ZEMRO_QueryMarker(vi, 1, nullptr, &r); }, 3},
        {"Marker Amplitude", [&] { return ZEMRO_QueryMarker(vi, 1, &r, nullptr); }, 4},
        {"Marker Type", [&] { return ZEMRO_QueryMarkerType(vi, nullptr); }, 2},
        {"Reference Marker Amplitude", [&] { return ZEMRO_QueryReferenceMarker(vi, 1, nullptr, &r); }, 3},
        {"Reference Marker Position", [&] { return ZEMRO_QueryReferenceMarker(vi, 1, &r, nullptr); }, 4},
        {"Peak Sort", [&] { return ZEMRO_GetPeakSort(vi, nullptr); }, 2},
        {"Peak ReadOut", [&] { return ZEMRO_GetPeakReadOut(vi, nullptr); }, 2},
        {"Peak Track Auto", [&] { return ZEMRO_GetPeakTrack(vi, 1, nullptr); }, 3},
        {"MarkerCoupleSwitch", [&] { return ZEMRO_GetMarkerCouple(vi, nullptr); }, 2},
        {"Marker Count Switch", [&] { return ZEMRO_GetMarkerCountSwitch(vi, 1, nullptr); }, 3},
        {"Active Marker", [&] { return ZEMRO_SetActiveMarker(vi, nullptr); }, 2},
        {"Marker Name", [&] { return ZEMRO_GetMarkerName(vi, 1, 5, nullptr); }, 4},
    };
    // The cases that name a marker use 1. A function that stored its marker number before checking
    // its pointers would therefore change this 6.
    ASSERT_EQ(setCurrentMarkerNumber(vi, 6), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearTraffic();
        EXPECT_EQ(c.call(), IVI_ERROR_INVALID_PARAMETER);
        const std::string text = errorText(vi);
        EXPECT_NE(text.find(std::string("Null address for ") + c.name), std::string::npos) << text;
        EXPECT_NE(text.find("Parameter " + std::to_string(c.position)), std::string::npos) << text;
        EXPECT_EQ(sent(), Messages{});
        EXPECT_EQ(currentMarkerNumber(vi), 6);  // a refused call changes nothing
    }
}

// The session keeps a current marker number, which the attribute steps use. This test follows it
// through the functions that change it and those that must not.
TEST_F(Markers, TheMarkerNumberTheAttributesAddress)
{
    ViReal64 a = 0, b = 0;
    ViInt32 type = 0;
    // A new session has no current marker yet, which reads as 0.
    EXPECT_EQ(currentMarkerNumber(vi), 0);
    ASSERT_EQ(ZEMRO_QueryMarker(vi, 4, &a, &b), 0) << errorText(vi);
    EXPECT_EQ(currentMarkerNumber(vi), 4);
    // The position query names marker 4, but the amplitude query has no number, so the instrument
    // answers it for the marker it holds active.
    EXPECT_EQ(sent(), (Messages{":CALC:MARK4:X?\n", ":CALC:MARK:Y?\n"}));
    ASSERT_EQ(ZEMRO_MakeMarkerDelta(vi, 5, VI_FALSE), 0) << errorText(vi);
    EXPECT_EQ(currentMarkerNumber(vi), 5);
    // The functions that send their own commands leave it alone.
    ASSERT_EQ(ZEMRO_ConfigureMarkerEnabled(vi, 9, 1), 0);
    ASSERT_EQ(ZEMRO_MoveMarker(vi, 9, 1e9), 0);
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 9, 1), 0);
    EXPECT_EQ(currentMarkerNumber(vi), 5);
    // Takes no marker number and reports on the current one. That is marker 5, which the call with
    // VI_FALSE above made a normal marker.
    ASSERT_EQ(ZEMRO_QueryMarkerType(vi, &type), 0);
    EXPECT_EQ(type, ZEMRO_VAL_MARKER_TYPE_POSITION);
    // The active marker is the marker its whole text names; a text that
    // names none leaves the current one as it was.
    const std::pair<const char *, ViInt32> names[] = {{"7", 7}, {" 11 ", 11}, {"-2", 11}, {"M3", 11}, {"", 11}, {"99999999999", 11}, {"12", 12}};
    // The rows run in order and each starts from the number left by the one before. " 11 " is
    // accepted with its blanks and sets 11. "-2", "M3" and 99999999999, which is too large for a
    // ViInt32, leave it at 11, and "12" shows that a valid name still works afterwards.
    for (const auto &[text, number] : names) {
        SCOPED_TRACE(text);
        ZEMRO_SetActiveMarker(vi, text);
        EXPECT_EQ(currentMarkerNumber(vi), number);
    }
    // The reference marker of 3 stays the current one after the query.
    raw(":CALC:MARK3:REF 2\n");
    clearTraffic();
    // The driver asks marker 3 for its reference, gets 2, makes 2 current and then reads it. The
    // amplitude comes before the position, both in the queries and in the outputs.
    ASSERT_EQ(ZEMRO_QueryReferenceMarker(vi, 3, &a, &b), 0) << errorText(vi);
    EXPECT_EQ(currentMarkerNumber(vi), 2);
    EXPECT_EQ(sent(), (Messages{":CALC:MARK3:REF?\n", ":CALC:MARK2:Y?\n", ":CALC:MARK2:X?\n"}));
}

// The function reads the mode first. A marker that is off is switched to POS, and one that is on
// gets the mode just read, so that activating a delta marker does not turn it into a normal one.
TEST_F(Markers, SetActiveMarkerSwitchesAMarkerOnOrSendsItsModeAgain)
{
    ASSERT_EQ(ZEMRO_SetActiveMarker(vi, "5"), 0) << errorText(vi);
    EXPECT_EQ(sent(), (Messages{":CALC:MARK5:MODE?\n", ":CALC:MARK5:MODE POS\n"}));
    // Changes the mode without the driver's marker functions, so the DELT expected below has to
    // come from the query.
    raw(":CALC:MARK5:MODE DELT\n");
    clearTraffic();
    ASSERT_EQ(ZEMRO_SetActiveMarker(vi, "5"), 0) << errorText(vi);
    EXPECT_EQ(sent(), (Messages{":CALC:MARK5:MODE?\n", ":CALC:MARK5:MODE DELT\n"}));
    expectNoInstrumentError();
}

TEST_F(Markers, SetActiveMarkerReportsAFailedStep)
{
    // A mode the driver cannot read: the failure is the result, nothing more is sent.
    sim.overrideReply("CALC:MARK5:MODE?", "SPOT\n", 1);
    EXPECT_LT(ZEMRO_SetActiveMarker(vi, "5"), 0);
    EXPECT_EQ(sent(), (Messages{":CALC:MARK5:MODE?\n"}));
    // A connection lost during the query is no success either.
    clearTraffic();
    sim.closeOnQuery("CALC:MARK5:MODE?");
    EXPECT_LT(ZEMRO_SetActiveMarker(vi, "5"), 0);
}

// A marker that is off gets two commands, POSition and then DELT. One that is already on gets only
// DELT.
TEST_F(Markers, MakeMarkerDeltaSwitchesOnOnlyAMarkerThatIsOff)
{
    ASSERT_EQ(ZEMRO_ConfigureMarkerEnabled(vi, 6, 1), 0);
    clearTraffic();
    ASSERT_EQ(ZEMRO_MakeMarkerDelta(vi, 6, VI_TRUE), 0) << errorText(vi);
    // This query uses the long form, while ZEMRO_SetActiveMarker sends :CALC:MARK5:MODE?. The
    // comparison is on exact text, so the two spellings are not interchangeable here.
    EXPECT_EQ(sent(), (Messages{":CALCulate:MARKer6:MODE?\n", ":CALC:MARK6:MODE DELT\n"}));
    // The state cached for marker 6 says nothing of marker 4, which is off.
    clearTraffic();
    ASSERT_EQ(ZEMRO_MakeMarkerDelta(vi, 4, VI_TRUE), 0) << errorText(vi);
    EXPECT_EQ(sent(), (Messages{":CALCulate:MARKer4:MODE?\n", ":CALC:MARK4:MODE POSition\n", ":CALC:MARK4:MODE DELT\n"}));
    // Marker 6 was left in delta mode above, so the type read below shows that VI_FALSE changed it
    // back. The call also makes 6 the current marker, which is the one the type query reports on.
    ASSERT_EQ(ZEMRO_MakeMarkerDelta(vi, 6, VI_FALSE), 0) << errorText(vi);
    ViInt32 type = 0;
    ASSERT_EQ(ZEMRO_QueryMarkerType(vi, &type), 0);
    EXPECT_EQ(type, ZEMRO_VAL_MARKER_TYPE_POSITION);
}

// Too small a buffer gets as much text as fits plus a null, and the result is the size needed. For
// marker 12 that is 3, two digits and the null, so size 2 yields "1". Size 0 writes nothing, and a
// negative size copies the whole text without a limit.
TEST_F(Markers, MarkerNamesFollowTheReturnedTextRule)
{
    struct Case {
        ViInt32 index, size;
        ViStatus status;
        const char *name;
    } cases[] = {
        {12, 2, 3, "1"},
        {12, 0, 3, "untouched"},
        {12, 3, 0, "12"},
        {12, -1, 0, "12"},
        {1, 10, 0, "1"},
        {3, 1, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.size));
        // The preset text shows whether the call wrote to the buffer at all, which the size 0 row
        // relies on.
        ViChar name[16] = "untouched";
        EXPECT_EQ(ZEMRO_GetMarkerName(vi, c.index, c.size, name), c.status);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(ZEMRO_GetMarkerName(vi, 1, 0, nullptr), 2);  // asking the size needs no buffer
    // The nearest values outside the valid range of 1 to 12.
    for (ViInt32 index : {0, 13}) {
        ViChar name[16] = "";
        EXPECT_EQ(ZEMRO_GetMarkerName(vi, index, sizeof name, name), IVI_ERROR_INVALID_PARAMETER);
        EXPECT_NE(errorText(vi).find("Marker Index"), std::string::npos);
    }
    EXPECT_EQ(sent(), Messages{});
}

// A marker at 1.2 GHz, and marker 2 a delta marker 100 MHz to its right, on a
// 1 GHz .. 2 GHz trace of 1 MHz points.
class FromMarker : public Markers {
protected:
    // The sweep is set before the marker is placed on it. ZEMRO_SetActiveMarker both switches
    // marker 1 on and makes it current, while the move does not change the current marker.
    void SetUp() override
    {
        Markers::SetUp();
        range(1e9, 2e9);
        // Used here as the number of trace points: 1001 points over 1 GHz are 1000 steps of 1 MHz,
        // so 1.2 GHz falls exactly on a point.
        ASSERT_EQ(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, 1001), 0);
        ASSERT_EQ(ZEMRO_SetActiveMarker(vi, "1"), 0);
        ASSERT_EQ(ZEMRO_MoveMarker(vi, 1, 1.2e9), 0);
        clearTraffic();
    }
    // Makes marker 2 current, so the next copy into the instrument reads it instead of marker 1.
    // The X value of a delta marker is an offset, so 100e6 places it 100 MHz from its reference.
    void deltaMarker()
    {
        ASSERT_EQ(ZEMRO_MakeMarkerDelta(vi, 2, VI_TRUE), 0);
        ASSERT_EQ(ZEMRO_MoveMarker(vi, 2, 100e6), 0);
        clearTraffic();
    }
};

// Setting 1 moves the center to the marker. The span of 1 GHz is kept as 500 MHz on each side of
// 1.2 GHz, which gives 0.7 GHz and 1.7 GHz.
TEST_F(FromMarker, CenterKeepsTheSpan)
{
    ASSERT_EQ(ZEMRO_SetInstrumentFromMarker(vi, 1), 0) << errorText(vi);
    EXPECT_EQ(sent(), (Messages{":CALC:MARK1:X?\n", ":SENS:FREQ:STAR 700000000.000000\n",
                                ":SENS:FREQ:STOP 1700000000.000000\n"}));
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_START), 0.7e9);
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_STOP), 1.7e9);
}

// Setting 2 first checks the mode, then takes the marker's offset as the new span around the old
// center. That center is 1.5 GHz, so 100 MHz gives 1.45 GHz to 1.55 GHz.
TEST_F(FromMarker, SpanTakesADeltaMarkersValue)
{
    deltaMarker();
    ASSERT_EQ(ZEMRO_SetInstrumentFromMarker(vi, 2), 0) << errorText(vi);
    EXPECT_EQ(sent(), (Messages{":CALC:MARK2:MODE?\n", ":CALC:MARK2:X?\n", ":SENS:FREQ:STAR 1450000000.000000\n",
                                ":SENS:FREQ:STOP 1550000000.000000\n"}));
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_START), 1.45e9);
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_STOP), 1.55e9);
}

TEST_F(FromMarker, SpanRefusesANormalMarker)
{
    EXPECT_EQ(ZEMRO_SetInstrumentFromMarker(vi, 2), ZEMRO_ERROR_NOT_DELTA_MARKER);
    EXPECT_NE(errorText(vi).find("The active marker must be a delta marker for this operation."), std::string::npos);
    // The prefix matches both STAR and STOP. Other traffic is accepted, since the driver has to
    // ask for the mode before it can refuse.
    for (const std::string &m : sent()) EXPECT_EQ(m.find(":SENS:FREQ:ST"), std::string::npos) << m;
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_START), 1e9);
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_STOP), 2e9);
}

TEST_F(FromMarker, StartStopAndReferenceLevel)
{
    ASSERT_EQ(ZEMRO_SetInstrumentFromMarker(vi, 4), 0) << errorText(vi);
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_STOP), 1.2e9);
    // The stop is now 1.2 GHz, where the marker stands. Copying it to the start from there would
    // leave no span, so it moves down first.
    ASSERT_EQ(ZEMRO_MoveMarker(vi, 1, 1.1e9), 0);
    ASSERT_EQ(ZEMRO_SetInstrumentFromMarker(vi, 3), 0) << errorText(vi);
    EXPECT_EQ(real(ZEMRO_ATTR_FREQUENCY_START), 1.1e9);
    // The level is the amplitude of the marker the instrument holds active.
    // The trace is frozen first: a sweep ending between the two readings
    // (a slow, sanitized build) would give the marker new noise.
    raw(":INIT:CONT OFF;:TRAC:MODE VIEW\n");
    // Confirms that the instrument accepted the raw commands, since the comparison below depends
    // on a frozen trace.
    expectNoInstrumentError();
    ViReal64 position = 0, amplitude = 0;
    ASSERT_EQ(ZEMRO_QueryMarker(vi, 1, &position, &amplitude), 0);
    ASSERT_EQ(ZEMRO_SetInstrumentFromMarker(vi, 5), 0) << errorText(vi);
    EXPECT_NEAR(real(ZEMRO_ATTR_REFERENCE_LEVEL), amplitude, 1e-6);
    // Rules out a pass in which both readings are merely the initial 0.
    EXPECT_NE(amplitude, 0.0);
}

TEST_F(FromMarker, AnUnknownSettingIsRefusedBeforeAnythingIsSent)
{
    // The nearest values outside the settings 1 to 5: center, span, start, stop and reference
    // level.
    for (ViInt32 setting : {0, 6}) {
        EXPECT_EQ(ZEMRO_SetInstrumentFromMarker(vi, setting), IVI_ERROR_INVALID_VALUE);
        EXPECT_NE(errorText(vi).find("The value of InstrumentSetting is invalid."), std::string::npos);
    }
    EXPECT_EQ(sent(), Messages{});
}

// The emulator's two tones, 1 GHz at -20 dBm and 2.4 GHz at -40 dBm, each on
// a point of a 1 MHz grid.
class MarkerSearches : public Markers {
protected:
    void SetUp() override
    {
        Markers::SetUp();
        sim.setTones({{1e9, -20}, {2.4e9, -40}});
        range(0.5e9, 3e9);
        // 2501 points over 2.5 GHz give 1 MHz steps, so the tones fall on points 500 and 1900,
        // counted from 0.
        ASSERT_EQ(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, 2501), 0);
    }
    // Position is compared exactly because the tones lie on trace points. The level may be 1 dB
    // off, as the trace carries noise.
    void expectMarkerAt(double frequency, double level)
    {
        ViReal64 position = 0, amplitude = 0;
        ASSERT_EQ(ZEMRO_QueryMarker(vi, 1, &position, &amplitude), 0) << errorText(vi);
        EXPECT_EQ(position, frequency);
        EXPECT_NEAR(amplitude, level, 1.0);
    }
};

// Marker 1 goes to the higher tone, on to the lower one, then left and right between them. The
// searches 4 and 5 run with an excursion of 6 dB and a threshold of -60 dBm, which both tones
// clear.
TEST_F(MarkerSearches, PeakThenNextPeakFindTheTones)
{
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 1), 0);
    expectMarkerAt(1e9, -20);
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 3), 0);
    expectMarkerAt(2.4e9, -40);
    ASSERT_EQ(ZEMRO_ConfigureMarkerSearch(vi, 6, -60), 0);
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 4), 0);
    expectMarkerAt(1e9, -20);
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 5), 0);
    expectMarkerAt(2.4e9, -40);
    expectNoInstrumentError();
}

TEST_F(MarkerSearches, AThresholdAboveTheSecondToneHidesIt)
{
    // -30 dBm lies between the tones, so only the one at -20 dBm still counts as a peak.
    ASSERT_EQ(ZEMRO_ConfigureMarkerSearch(vi, 6, -30), 0);
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 1), 0);
    expectMarkerAt(1e9, -20);
    // The driver reports success even though there is no further peak. The marker stays where it
    // was, and the failure shows only in the instrument's error queue, as -200, the SCPI execution
    // error.
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 3), 0);
    expectMarkerAt(1e9, -20);
    ViInt32 code = 0;
    ViChar message[257] = "";
    ASSERT_EQ(ZEMRO_error_query(vi, &code, message), 0);
    EXPECT_EQ(code, -200);
}

TEST_F(MarkerSearches, ADeltaMarkerReadsAgainstItsReference)
{
    ASSERT_EQ(ZEMRO_MarkerSearch(vi, 1, 1), 0);
    ASSERT_EQ(ZEMRO_MakeMarkerDelta(vi, 2, VI_TRUE), 0);
    // An offset from marker 1 at 1 GHz, so marker 2 lands on the tone at 2.4 GHz.
    ASSERT_EQ(ZEMRO_MoveMarker(vi, 2, 1.4e9), 0);
    ViReal64 position = 0, level = 0, referenceLevel = 0, referencePosition = 0;
    // The attribute addresses the current marker, which became 2 when it was made a delta marker.
    // It returns the offset and not the absolute 2.4 GHz.
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_MARKER_POSITION, &position), 0);
    EXPECT_EQ(position, 1.4e9);
    // The instrument's active marker is 2 now, so the amplitude is its delta:
    // the tone at 2.4 GHz against the one at 1 GHz.
    ASSERT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_MARKER_AMPLITUDE, &level), 0);
    // -40 dBm less -20 dBm is -20 dB.
    EXPECT_NEAR(level, -20, 1.0);
    // The reference of marker 2 is marker 1, so these are absolute readings. Its level is also
    // -20, the same number as the delta above, and it is the position of 1 GHz that tells the two
    // apart.
    ASSERT_EQ(ZEMRO_QueryReferenceMarker(vi, 2, &referenceLevel, &referencePosition), 0) << errorText(vi);
    EXPECT_EQ(referencePosition, 1e9);
    EXPECT_NEAR(referenceLevel, -20, 1.0);
}

}  // namespace
}  // namespace zemro::testing
