// SPDX-License-Identifier: MIT
// The limit-line functions against the emulated analyzer: which line the
// per-line attributes address, the steps of the property and margin
// functions, the bytes of the direct commands, and what is refused before
// anything is sent.
#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "wire_fixture.h"

namespace zemro::testing {
namespace {

using LimitLines = WireTest;

// Position 2 is the parameter after the session: the line number in the per-line functions, the
// output in the getters that take no line. Position 3 is what follows a line number.
constexpr ViStatus kParam2 = static_cast<ViStatus>(0xBFFC0002);
constexpr ViStatus kParam3 = static_cast<ViStatus>(0xBFFC0003);

// ---- which line the attributes address ---------------------------------------------------------------

TEST_F(LimitLines, AFreshSessionAddressesLineOne)
{
    // The generic call has no parameter for a line, so the number in the command comes from the
    // session, which starts at 1.
    EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_LIMITLINE_MARGIN, 3.0), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN1:MARG 3.000000\n");
}

TEST_F(LimitLines, ASelectedLineStaysForLaterGenericAccess)
{
    EXPECT_EQ(ZEMRO_ConfigureLimitLineProperty(vi, 4, 2, ZEMRO_VAL_LIMITLINE_TYPE_LOWER,
                                               ZEMRO_VAL_LIMITLINE_INTERPOLATE_LOG, ZEMRO_VAL_LIMITLINE_INTERPOLATE_LIN,
                                               VI_TRUE, VI_FALSE),
              VI_SUCCESS);
    EXPECT_EQ(wire(),
              ":CALC:LLIN4:TRAC 2\n:CALC:LLIN4:TYPE LOW\n:CALC:LLIN4:CONT:INT:TYPE LOG\n"
              ":CALC:LLIN4:AMPL:INT:TYPE LIN\n:CALC:LLIN4:FREQ:CMOD:REL 1\n:CALC:LLIN4:AMPL:CMOD:REL 0\n");
    ViInt32 trace = 0;
    EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_LIMITLINE_PROPERTY_TRACE, &trace), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN4:TRAC?\n");
    EXPECT_EQ(trace, 2);

    // The getter selects too, and what it reads back is what was set.
    ViInt32 type = 0, control = 0, amplitude = 0;
    ViBoolean cf = 9, y = 9;
    ASSERT_EQ(ZEMRO_ConfigureLimitLineMargin(vi, 5, VI_TRUE, 1.5), VI_SUCCESS);
    // Discards the margin commands, so that the next comparison holds the getter's queries alone.
    wire();
    EXPECT_EQ(ZEMRO_GetLimitLineProperty(vi, 4, &trace, &type, &control, &amplitude, &cf, &y), VI_SUCCESS);
    EXPECT_EQ(wire(),
              ":CALC:LLIN4:TRAC?\n:CALC:LLIN4:TYPE?\n:CALC:LLIN4:CONT:INT:TYPE?\n:CALC:LLIN4:AMPL:INT:TYPE?\n"
              ":CALC:LLIN4:FREQ:CMOD:REL?\n:CALC:LLIN4:AMPL:CMOD:REL?\n");
    EXPECT_EQ(type, ZEMRO_VAL_LIMITLINE_TYPE_LOWER);
    EXPECT_EQ(control, ZEMRO_VAL_LIMITLINE_INTERPOLATE_LOG);
    EXPECT_EQ(amplitude, ZEMRO_VAL_LIMITLINE_INTERPOLATE_LIN);
    EXPECT_EQ(cf, VI_TRUE);
    EXPECT_EQ(y, VI_FALSE);
    EXPECT_EQ(instrumentError(), 0);
}

// Every limit-line attribute through the generic functions, on the line
// selected last (here 3): what a set sends and what a get asks.
TEST_F(LimitLines, EachAttributeSendsItsCommandForTheSelectedLine)
{
    const struct {
        ViAttr id;
        // Picks the typed accessor pair: ViInt32, ViBoolean or ViReal64.
        char kind;  // i, b, r
        // One double serves all three kinds; it is cast to the attribute's type for the set and
        // compared as a double after the get.
        double value;
        // A null query marks an attribute that is set but not read, and the loop leaves the row
        // after the set.
        const char *set, *query;
    } rows[] = {
        {ZEMRO_ATTR_LIMITLINE_PROPERTY_TRACE, 'i', 5, ":CALC:LLIN3:TRAC 5\n", ":CALC:LLIN3:TRAC?\n"},
        {ZEMRO_ATTR_LIMITLINE_PROPERTY_TYPE, 'i', 2, ":CALC:LLIN3:TYPE LOW\n", ":CALC:LLIN3:TYPE?\n"},
        {ZEMRO_ATTR_LIMITLINE_PROPERTY_CONTROL_INTERPOLATE, 'i', 1, ":CALC:LLIN3:CONT:INT:TYPE LOG\n", ":CALC:LLIN3:CONT:INT:TYPE?\n"},
        {ZEMRO_ATTR_LIMITLINE_PROPERTY_AMPLITUDE_INTERPOLATE, 'i', 2, ":CALC:LLIN3:AMPL:INT:TYPE LIN\n", ":CALC:LLIN3:AMPL:INT:TYPE?\n"},
        {ZEMRO_ATTR_LIMITLINE_PROPERTY_CFRELATIVE, 'b', 1, ":CALC:LLIN3:FREQ:CMOD:REL 1\n", ":CALC:LLIN3:FREQ:CMOD:REL?\n"},
        {ZEMRO_ATTR_LIMITLINE_PROPERTY_YRELATIVE, 'b', 1, ":CALC:LLIN3:AMPL:CMOD:REL 1\n", ":CALC:LLIN3:AMPL:CMOD:REL?\n"},
        {ZEMRO_ATTR_LIMITLINE_MARGIN_STATE, 'b', 1, ":CALC:LLIN3:MARG:STAT 1\n", ":CALC:LLIN3:MARG:STAT?\n"},
        {ZEMRO_ATTR_LIMITLINE_MARGIN, 'r', 2.5, ":CALC:LLIN3:MARG 2.500000\n", ":CALC:LLIN3:MARG?\n"},
        {ZEMRO_ATTR_LIMITLINE_TEST_SWITCH, 'b', 1, ":CALC:LLIN:TEST 1\n", ":CALC:LLIN:TEST?\n"},
        {ZEMRO_ATTR_LIMITLINE_CONTROL_DOMAIN_UNIT, 'i', 2, ":CALC:LLIN:CONT:DOM TIME\n", ""},
        {ZEMRO_ATTR_LIMITLINE_DELETEALL, 'i', 1, "", nullptr},
    };
    ViBoolean b = 0;
    ViReal64 r = 0;
    ASSERT_EQ(ZEMRO_GetLimitLineMargin(vi, 3, &b, &r), VI_SUCCESS);
    wire();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.set);
        double got = -1;
        if (row.kind == 'i') {
            EXPECT_EQ(ZEMRO_SetAttributeViInt32(vi, "", row.id, static_cast<ViInt32>(row.value)), VI_SUCCESS);
            EXPECT_EQ(wire(), row.set);
            // Has to come before the get and before the comparison with row.query, which is null
            // here.
            if (row.query == nullptr) continue;  // written only
            ViInt32 v = -1;
            EXPECT_EQ(ZEMRO_GetAttributeViInt32(vi, "", row.id, &v), VI_SUCCESS);
            got = v;
        } else if (row.kind == 'b') {
            EXPECT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", row.id, static_cast<ViBoolean>(row.value)), VI_SUCCESS);
            EXPECT_EQ(wire(), row.set);
            // 9 is neither VI_TRUE nor VI_FALSE, so an output left unwritten shows in the
            // comparison at the end of the loop.
            ViBoolean v = 9;
            EXPECT_EQ(ZEMRO_GetAttributeViBoolean(vi, "", row.id, &v), VI_SUCCESS);
            got = v;
        } else {
            EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", row.id, row.value), VI_SUCCESS);
            EXPECT_EQ(wire(), row.set);
            EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", row.id, &got), VI_SUCCESS);
        }
        // Shared by the three branches: each has done its get by now, and the bytes of the set
        // were already taken by the wire() call in the branch.
        EXPECT_EQ(wire(), row.query);
        EXPECT_EQ(got, row.value);
    }
    EXPECT_EQ(instrumentError(), 0);
}

// A line outside 1..6 is refused by each selecting function: nothing is
// sent, the line selected before stays, and the lock is free again.
TEST_F(LimitLines, AnOutOfRangeLineIsRefusedAndChangesNothing)
{
    // The getters below write to these through references. The same address is passed for several
    // outputs, which does no harm because none of them may be written.
    ViInt32 i = 77;
    ViBoolean b = 77;
    ViReal64 r = 77;
    const struct {
        const char *function;
        std::function<ViStatus(ViSession, ViInt32)> call;
    } functions[] = {
        {"ConfigureLimitLineProperty",
         [](ViSession vi, ViInt32 line) { return ZEMRO_ConfigureLimitLineProperty(vi, line, 1, 1, 1, 1, 0, 0); }},
        {"GetLimitLineProperty",
         [&](ViSession vi, ViInt32 line) { return ZEMRO_GetLimitLineProperty(vi, line, &i, &i, &i, &i, &b, &b); }},
        {"ConfigureLimitLineMargin", [](ViSession vi, ViInt32 line) { return ZEMRO_ConfigureLimitLineMargin(vi, line, 1, 2.0); }},
        {"GetLimitLineMargin", [&](ViSession vi, ViInt32 line) { return ZEMRO_GetLimitLineMargin(vi, line, &b, &r); }},
    };
    ASSERT_EQ(ZEMRO_ConfigureLimitLineMargin(vi, 2, VI_FALSE, 0.0), VI_SUCCESS);
    wire();
    for (const auto &f : functions) {
        // 0 and 7 are the nearest values outside 1 to 6; -1 covers negative numbers.
        for (ViInt32 line : {0, 7, -1}) {
            SCOPED_TRACE(std::string(f.function) + " line " + std::to_string(line));
            // Each combination needs an empty record, or the one left by the previous call would
            // satisfy the checks.
            ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
            EXPECT_EQ(f.call(vi, line), ZEMRO_ERROR_INVALID_PARAMETER);
            EXPECT_EQ(wire(), "");
            const Recorded rec = recorded();
            EXPECT_EQ(rec.secondary, kParam2);
            EXPECT_EQ(rec.elaboration, "Limit Line");
        }
    }
    EXPECT_EQ(i, 77);
    EXPECT_EQ(b, 77);
    EXPECT_EQ(r, 77);
    // The generic set shows which line is selected: LLIN2 means that none of the refused numbers
    // was stored.
    EXPECT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_LIMITLINE_MARGIN_STATE, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN2:MARG:STAT 1\n");
    // The lock is tried from another thread because the thread that holds a session lock may take
    // it again, so a lock left behind by a refused call would not show here.
    auto other = std::async(std::launch::async, [this] {
        const ViStatus s = ZEMRO_LockSession(vi, VI_NULL);
        // Released only if it was obtained, and on the thread that took it.
        if (s >= 0) ZEMRO_UnlockSession(vi, VI_NULL);
        return s;
    });
    // A lock that was kept shows as a task that is not ready after five seconds.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the lock was kept";
    EXPECT_EQ(other.get(), VI_SUCCESS);
}

// ---- the steps of the property and margin functions ------------------------------------------------------

// A refused value ends the steps there: earlier settings went out, later ones never do.
TEST_F(LimitLines, AFailingPropertyStepStopsTheRest)
{
    // Each row puts the bad value one step later: type 3, then control 0, then amplitude 5. The
    // expected commands grow from one to three accordingly, and the refused setting itself does
    // not go out.
    const struct {
        ViInt32 type, control, amplitude;
        const char *sent;
    } cases[] = {
        {3, 1, 1, ":CALC:LLIN3:TRAC 1\n"},
        {1, 0, 1, ":CALC:LLIN3:TRAC 1\n:CALC:LLIN3:TYPE UPP\n"},
        {1, 1, 5, ":CALC:LLIN3:TRAC 1\n:CALC:LLIN3:TYPE UPP\n:CALC:LLIN3:CONT:INT:TYPE LOG\n"},
    };
    for (const auto &c : cases) {
        // The line and the trace are valid in each row, so the trace command goes out even when
        // the very next step is refused.
        EXPECT_LT(ZEMRO_ConfigureLimitLineProperty(vi, 3, 1, c.type, c.control, c.amplitude, 0, 0), 0);
        EXPECT_EQ(wire(), c.sent);
    }
}

TEST_F(LimitLines, TheMarginIsSentOnlyWithItsStateOn)
{
    // The margin of 5.0 is ignored here; just the state is sent, and the caller gets no error for
    // it.
    EXPECT_EQ(ZEMRO_ConfigureLimitLineMargin(vi, 2, VI_FALSE, 5.0), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN2:MARG:STAT 0\n");
    // The state goes out first and the margin second, both to the line named in the call.
    EXPECT_EQ(ZEMRO_ConfigureLimitLineMargin(vi, 6, VI_TRUE, 5.0), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN6:MARG:STAT 1\n:CALC:LLIN6:MARG 5.000000\n");

    ViBoolean state = 9;
    ViReal64 margin = 0;
    EXPECT_EQ(ZEMRO_GetLimitLineMargin(vi, 6, &state, &margin), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN6:MARG:STAT?\n:CALC:LLIN6:MARG?\n");
    EXPECT_EQ(state, VI_TRUE);
    EXPECT_EQ(margin, 5.0);
    EXPECT_EQ(ZEMRO_GetLimitLineMargin(vi, 3, &state, &margin), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN3:MARG:STAT?\n:CALC:LLIN3:MARG?\n");
    EXPECT_EQ(state, VI_FALSE);
}

// A getter that fails half-way writes none of its outputs.
TEST_F(LimitLines, AFailedGetLeavesEveryOutput)
{
    // Stands in for the answer to the fourth of the six queries with a word that is neither LOG
    // nor LIN, so the first three reads succeed before the getter fails.
    reply(":CALC:LLIN1:AMPL:INT:TYPE?\n", "SQRT\n");
    ViInt32 trace = 77, type = 77, control = 77, amplitude = 77;
    ViBoolean cf = 77, y = 77;
    EXPECT_LT(ZEMRO_GetLimitLineProperty(vi, 1, &trace, &type, &control, &amplitude, &cf, &y), 0);
    // The list ends at the failing query: the two relative flags are no longer asked for.
    EXPECT_EQ(wire(), ":CALC:LLIN1:TRAC?\n:CALC:LLIN1:TYPE?\n:CALC:LLIN1:CONT:INT:TYPE?\n:CALC:LLIN1:AMPL:INT:TYPE?\n");
    // Trace, type and control had been answered by then, so the getter has to hold its results
    // back until the last one is in.
    for (ViInt32 v : {trace, type, control, amplitude}) EXPECT_EQ(v, 77);
    EXPECT_EQ(cf, 77);
    EXPECT_EQ(y, 77);
}

// ---- the common attributes and the direct commands ----------------------------------------------------

TEST_F(LimitLines, EachFunctionSendsItsBytes)
{
    // The path rows show the quoting: each quote inside the name is doubled, so C:\a "b".lin goes
    // out as "C:\a ""b"".lin", while the backslash stays single. Saving has to stay before
    // loading, because the load reads the file that the save wrote. The line number becomes part
    // of the name, as in LLINE4.
    const struct {
        const char *function;
        std::function<ViStatus(ViSession)> call;
        const char *sent;
    } cases[] = {
        {"ConfigureLimitLineDIspaly", [](ViSession vi) { return ZEMRO_ConfigureLimitLineDIspaly(vi, 3, VI_TRUE); },
         ":CALCulate:LLINe3:DISPlay 1\n"},
        {"ConfigureLimitLineType", [](ViSession vi) { return ZEMRO_ConfigureLimitLineType(vi, 2, 2); },
         ":CALC:LLIN2:TYPE LOW\n"},
        {"ConfigureLimitLineTrace", [](ViSession vi) { return ZEMRO_ConfigureLimitLineTrace(vi, 5, 4); },
         ":CALC:LLIN5:TRAC 4\n"},
        {"ConfigureLimitLineTestSwitch", [](ViSession vi) { return ZEMRO_ConfigureLimitLineTestSwitch(vi, VI_TRUE); },
         ":CALC:LLIN:TEST 1\n"},
        {"ConfigureLimitLineControlDomain", [](ViSession vi) { return ZEMRO_ConfigureLimitLineControlDomain(vi, 2); },
         ":CALC:LLIN:CONT:DOM TIME\n"},
        {"SaveLimitLine", [](ViSession vi) { return ZEMRO_SaveLimitLine(vi, 4, const_cast<ViChar *>("C:\\a \"b\".lin")); },
         ":MMEM:STOR:LIM LLINE4,\"C:\\a \"\"b\"\".lin\"\n"},
        {"LoadLimitLine", [](ViSession vi) { return ZEMRO_LoadLimitLine(vi, 1, const_cast<ViChar *>("C:\\a \"b\".lin")); },
         ":MMEM:LOAD:LIM LLINE1,\"C:\\a \"\"b\"\".lin\"\n"},
        {"DeleteAllLimitLine", [](ViSession vi) { return ZEMRO_DeleteAllLimitLine(vi); }, ":CALC:LLIN:ALL:DEL\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(c.call(vi), VI_SUCCESS);
        // The whole text is compared, so an extra command sent on the way, such as a separate
        // selection of the line, would fail the row.
        EXPECT_EQ(wire(), c.sent);
    }
    EXPECT_EQ(instrumentError(), 0) << "the file saved above loads back";
}

TEST_F(LimitLines, TheGettersAskTheirLineAndReadTheAnswer)
{
    // The settings are made first and differ from the start values of the variables below, so each
    // getter has to bring back something that it really read.
    ASSERT_EQ(ZEMRO_ConfigureLimitLineDIspaly(vi, 3, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineType(vi, 3, 2), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineTrace(vi, 3, 6), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineTestSwitch(vi, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineControlDomain(vi, 2), VI_SUCCESS);
    // Drops the bytes of the five settings above.
    wire();
    ViBoolean shown = 9, test = 9;
    ViInt32 type = 0, trace = 0, domain = 77;
    EXPECT_EQ(ZEMRO_GetLimitLineDIspaly(vi, 3, &shown), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetLimitLineType(vi, 3, &type), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetLimitLineTrace(vi, 3, &trace), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetLimitLineTestSwitch(vi, &test), VI_SUCCESS);
    // Taken once after four getters, so it checks the order of the queries too. The display query
    // uses the short form although its command is sent in the long one.
    EXPECT_EQ(wire(), ":CALC:LLIN3:DISP?\n:CALC:LLIN3:TYPE?\n:CALC:LLIN3:TRAC?\n:CALC:LLIN:TEST?\n");
    // The call succeeds without asking the instrument, and the value it returns is left unchecked.
    EXPECT_EQ(ZEMRO_GetLimitLineControlDomain(vi, &domain), VI_SUCCESS);
    EXPECT_EQ(wire(), "") << "the domain is written only";
    EXPECT_EQ(shown, VI_TRUE);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(trace, 6);
    EXPECT_EQ(test, VI_TRUE);

    // An answer the driver cannot take fails and leaves the output.
    reply(":CALC:LLIN3:DISP?\n", "ON\n");
    reply(":CALC:LLIN3:TYPE?\n", "MID\n");
    // The display state is read as a number here, so the word ON is refused.
    EXPECT_LT(ZEMRO_GetLimitLineDIspaly(vi, 3, &shown), 0);
    EXPECT_LT(ZEMRO_GetLimitLineType(vi, 3, &type), 0);
    // Both still hold the values read before the answers were replaced.
    EXPECT_EQ(shown, VI_TRUE);
    EXPECT_EQ(type, 2);
}

// ---- what is refused before anything is sent ------------------------------------------------------------

TEST_F(LimitLines, BadArgumentsAreRefusedBeforeAnythingIsSent)
{
    // Valid addresses for the outputs that are not under test, so that the null one is the single
    // reason for the refusal.
    ViInt32 i = 0;
    ViBoolean b = 0;
    ViReal64 r = 0;
    // The line feed row shows why paths are checked: sent as it stands, the text after the line
    // feed would reach the instrument as a command of its own, here *RST. DEL is refused as a
    // control character as well. The rows with two or more outputs also check that the position
    // names the null one, such as 8 for the last output of the property getter.
    const struct {
        const char *what;
        std::function<ViStatus(ViSession)> call;
        // A status of 0 means that the row names no exact code: the call has to fail and send
        // nothing, and the record is not looked at.
        ViStatus status, secondary;
        const char *elaboration;  // its start
    } cases[] = {
        {"type 3", [](ViSession vi) { return ZEMRO_ConfigureLimitLineType(vi, 1, 3); }, 0, 0, ""},
        {"null display", [](ViSession vi) { return ZEMRO_GetLimitLineDIspaly(vi, 1, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam3, "Null address for DisplayState"},
        {"null type", [](ViSession vi) { return ZEMRO_GetLimitLineType(vi, 1, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam3, "Null address for LimitLineType"},
        {"null trace", [](ViSession vi) { return ZEMRO_GetLimitLineTrace(vi, 1, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam3, "Null address for LimitLineTrace"},
        {"null test switch", [](ViSession vi) { return ZEMRO_GetLimitLineTestSwitch(vi, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam2, "Null address for LimitLineTestSwitch"},
        {"null domain", [](ViSession vi) { return ZEMRO_GetLimitLineControlDomain(vi, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam2, "Null address for LimitLineControlDomainUnit"},
        {"null margin state", [&](ViSession vi) { return ZEMRO_GetLimitLineMargin(vi, 2, nullptr, &r); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam3, "Null address for LimitLineMarginAuto"},
        {"null margin", [&](ViSession vi) { return ZEMRO_GetLimitLineMargin(vi, 2, &b, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, static_cast<ViStatus>(0xBFFC0004), "Null address for LimitLineMargin"},
        {"null y relative", [&](ViSession vi) { return ZEMRO_GetLimitLineProperty(vi, 2, &i, &i, &i, &i, &b, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, static_cast<ViStatus>(0xBFFC0008), "Null address for LimitLinePropertyYRelative"},
        {"null path", [](ViSession vi) { return ZEMRO_SaveLimitLine(vi, 1, nullptr); },
         ZEMRO_ERROR_INVALID_PARAMETER, kParam3, "Null address for File Path"},
        {"line feed in path", [](ViSession vi) { return ZEMRO_SaveLimitLine(vi, 1, const_cast<ViChar *>("a\n*RST")); },
         ZEMRO_ERROR_INVALID_VALUE, kParam3, "File Path holds a control character"},
        {"DEL in path", [](ViSession vi) { return ZEMRO_LoadLimitLine(vi, 1, const_cast<ViChar *>("a\x7f")); },
         ZEMRO_ERROR_INVALID_VALUE, kParam3, "File Path holds a control character"},
    };
    ASSERT_EQ(ZEMRO_ConfigureLimitLineMargin(vi, 5, VI_FALSE, 0.0), VI_SUCCESS);
    wire();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(Ivi_ClearErrorInfo(vi), 0);
        const ViStatus s = c.call(vi);
        EXPECT_LT(s, 0);
        EXPECT_EQ(wire(), "");
        // Comes after the two checks that hold for each row.
        if (c.status == 0) continue;
        EXPECT_EQ(s, c.status);
        const Recorded rec = recorded();
        EXPECT_EQ(rec.secondary, c.secondary);
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // that the record begins with the expected words.
        EXPECT_EQ(rec.elaboration.rfind(c.elaboration, 0), 0u) << rec.elaboration;
    }
    EXPECT_EQ(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_LIMITLINE_MARGIN_STATE, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(wire(), ":CALC:LLIN5:MARG:STAT 1\n") << "a refused getter selects no line";
}

// ---- end to end: a sweep against a line ------------------------------------------------------------------

// An upper line below the tone fails the test and one above it passes; a
// line saved to the mass memory, deleted and loaded into another line
// keeps its properties.
TEST_F(LimitLines, ASweepPassesOrFailsItsLine)
{
    // One tone at 1.0e9 with a level of -20, in the middle of the span set next. Both verdicts
    // below rest on this level.
    sim.setTones({{1.0e9, -20.0}});
    // Continuous sweeping is switched off, so that each verdict starts a sweep of its own and
    // judges that one.
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, ":FREQ:STAR 0.9e9;:FREQ:STOP 1.1e9;:INIT:CONT 0\n"), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineProperty(vi, 2, 1, ZEMRO_VAL_LIMITLINE_TYPE_UPPER, ZEMRO_VAL_LIMITLINE_INTERPOLATE_LIN,
                                               ZEMRO_VAL_LIMITLINE_INTERPOLATE_LOG, VI_FALSE, VI_FALSE),
              VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineDIspaly(vi, 2, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_ConfigureLimitLineTestSwitch(vi, VI_TRUE), VI_SUCCESS);
    // Two points on the frequency axis, the ends of the span. The levels that verdict writes pair
    // up with them, so it has to be given two values.
    ASSERT_EQ(ZEMRO_WriteInstrData(vi, ":CALC:LLIN2:CONT 0.9e9,1.1e9\n"), VI_SUCCESS);
    // Writes the two levels of the upper line, runs one sweep and returns the raw answer to FAIL?,
    // line feed included.
    auto verdict = [&](const char *levels) {
        const std::string points = std::string(":CALC:LLIN2:UPP ") + levels + "\n";
        EXPECT_EQ(ZEMRO_WriteInstrData(vi, points.c_str()), VI_SUCCESS);
        // *WAI holds the FAIL? query back until the sweep has ended; without it the answer could
        // belong to the sweep before.
        EXPECT_EQ(ZEMRO_WriteInstrData(vi, ":INIT:IMM;*WAI;:CALC:LLIN2:FAIL?\n"), VI_SUCCESS);
        ViChar text[16] = "";
        ViInt32 got = 0;
        // VISA reads can end with a positive completion code, so any status that is not negative
        // counts as success.
        EXPECT_GE(ZEMRO_ReadInstrData(vi, sizeof text - 1, text, &got), 0);
        // Built from the returned count and not from a terminator.
        return std::string(text, static_cast<std::size_t>(got));
    };
    // The limit of -30 lies below the tone at -20, so the line is broken and the answer is 1. With
    // -10 the tone stays under the line and the answer is 0.
    EXPECT_EQ(verdict("-30,-30"), "1\n");
    EXPECT_EQ(verdict("-10,-10"), "0\n");

    ASSERT_EQ(ZEMRO_SaveLimitLine(vi, 2, const_cast<ViChar *>("pass.lin")), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_DeleteAllLimitLine(vi), VI_SUCCESS);
    ASSERT_EQ(ZEMRO_LoadLimitLine(vi, 6, const_cast<ViChar *>("pass.lin")), VI_SUCCESS);
    ViBoolean shown = 0;
    ViInt32 type = 0;
    EXPECT_EQ(ZEMRO_GetLimitLineDIspaly(vi, 6, &shown), VI_SUCCESS);
    EXPECT_EQ(ZEMRO_GetLimitLineType(vi, 6, &type), VI_SUCCESS);
    EXPECT_EQ(shown, VI_TRUE);
    EXPECT_EQ(type, ZEMRO_VAL_LIMITLINE_TYPE_UPPER);
    EXPECT_EQ(instrumentError(), 0);
}

// Without an instrument the direct commands fail; the attribute functions
// work on the engine's values.
TEST(LimitLinesSimulated, DirectCommandsNeedAnInstrument)
{
    // A plain TEST without the fixture, so it opens and closes its own session and no emulator
    // takes part.
    ViSession vi = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(const_cast<ViChar *>("TCPIP::127.0.0.1::1::SOCKET"), VI_FALSE, VI_FALSE,
                                    const_cast<ViChar *>("Simulate=1"), &vi),
              VI_SUCCESS);
    // The direct functions write to the instrument themselves and have to report a failure when
    // there is none, instead of pretending success.
    EXPECT_LT(ZEMRO_ConfigureLimitLineDIspaly(vi, 1, VI_TRUE), 0);
    EXPECT_LT(ZEMRO_DeleteAllLimitLine(vi), 0);
    // Goes through the attributes, so the engine keeps the state and the margin and the call
    // succeeds.
    EXPECT_EQ(ZEMRO_ConfigureLimitLineMargin(vi, 2, VI_TRUE, 4.0), VI_SUCCESS);
    ZEMRO_close(vi);
}

}  // namespace
}  // namespace zemro::testing
