// SPDX-License-Identifier: MIT
// The instrument status check: with QueryInstrStatus=1 a setting the
// instrument refused fails instead of passing for done, at the cost of one
// "*ESR?" per call; default sessions send exactly what they sent before.
#include <algorithm>
#include <functional>

#include "driver_fixture.h"
#include "session/frame.h"

namespace zemro::testing {
namespace {

// Drives a driver session against the emulated instrument and judges it by the messages the
// instrument received, above all the number of event status queries among them. Framed functions
// built by the fixture and the driver's generic attribute calls both run through the shared handle
// vi, which open() fills. A test that measures one call clears the traffic after opening, so the
// log holds that call alone. Tests that open again close the session and drop the handle first.
const std::string kEsr = "*ESR?\n";

// The helpers are public because the lambdas in refusedSettings() are not members and reach them
// through a StatusCheck reference.
class StatusCheck : public DriverTest {
public:
    int esrCount() { return count(kEsr); }
    // A framed function with two attribute steps and the status check, as a
    // configuration function is built.
    ViStatus configureRange(ViReal64 start, ViReal64 stop)
    {
        // Both steps and the check share this one frame, so an error met in any of them comes out
        // of the single result() at the end.
        Frame f(vi);
        f.set(ZEMRO_ATTR_FREQUENCY_START, start, 2, "Start Frequency");
        f.set(ZEMRO_ATTR_FREQUENCY_STOP, stop, 3, "Stop Frequency");
        // The check comes once, after the last step. Checking after each set would double the
        // queries and break the exact traffic expected further down.
        return f.checkStatus().result();
    }
    // A framed function that sends its own command.
    ViStatus sendCommand(const char *command)
    {
        Frame f(vi);
        // The command passes through "%s" so that a percent sign in it is not read as a format.
        // The format adds no line feed, so the caller's text must end with its own.
        if (f.guard()) f.instrument([&](ViSession io) { return viPrintf(io, "%s", command); });
        return f.checkStatus().result();
    }
};

// One way to make the instrument refuse something, with the two traces it must leave. They have to
// agree: a -2xx entry such as -222 is an execution error and sets bit 4 of the event status (16),
// while a -1xx entry such as -113 is a command error and sets bit 5 (32).
struct Refused {
    const char *name;
    // The session is handed over at call time because each case runs on two sessions, one with the
    // option and one without.
    std::function<ViStatus(StatusCheck &, ViSession)> call;
    const char *bits;  // the event status the elaboration quotes
    ViInt32 queueEntry;
};

// The same 40 GHz stop frequency is tried through a frame and through the generic setter, so both
// routes must report the refusal alike.
std::vector<Refused> refusedSettings()
{
    return {
        {"frame, stop frequency 40 GHz", [](StatusCheck &t, ViSession) { return t.configureRange(1e9, 40e9); },
         "*ESR? 16: execution error", -222},
        {"generic set, stop frequency 40 GHz",
         [](StatusCheck &, ViSession vi) { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 40e9); },
         "*ESR? 16: execution error", -222},
        {"generic set, reference level 500",
         [](StatusCheck &, ViSession vi) { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, 500); },
         "*ESR? 16: execution error", -222},
        {"frame, unknown command", [](StatusCheck &t, ViSession) { return t.sendCommand(":NO:SUCH:COMMand 1\n"); },
         "*ESR? 32: command error", -113},
    };
}

TEST_F(StatusCheck, ARefusedSettingFailsWhenAskedAndOnlyThen)
{
    for (const auto &c : refusedSettings()) {
        SCOPED_TRACE(c.name);
        // Asked for: the instrument's refusal is the caller's failure.
        ASSERT_EQ(open("QueryInstrStatus=1"), 0);
        // Opening has traffic of its own. Without this the count and the last message below would
        // not speak for the call alone.
        clearTraffic();
        EXPECT_EQ(c.call(*this, vi), IVI_ERROR_INSTRUMENT_STATUS);
        std::vector<std::string> messages = sent();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), kEsr), 1);
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // sent.
        ASSERT_FALSE(messages.empty());
        // The query must come last: sent ahead of the setting, it would report the status before
        // the refusal.
        EXPECT_EQ(messages.back(), kEsr);
        ViStatus code = 0;
        std::string text = errorText(vi, &code);
        EXPECT_EQ(code, IVI_ERROR_INSTRUMENT_STATUS);
        EXPECT_NE(text.find(c.bits), std::string::npos) << text;
        EXPECT_NE(text.find("ZEMRO_error_query"), std::string::npos) << text;
        ViInt32 entry = 0;
        ViChar message[256] = "";
        // Reading the event status does not take the entry out of the error queue, so the detailed
        // code is still there for the caller to fetch.
        ASSERT_EQ(ZEMRO_error_query(vi, &entry, message), 0);
        EXPECT_EQ(entry, c.queueEntry) << message;
        ZEMRO_close(vi);
        vi = VI_NULL;

        // Not asked for: today's behaviour, the error stays in the queue.
        ASSERT_EQ(open(), 0);
        clearTraffic();
        // The same refused call now reports success, and only the queue read below shows that the
        // instrument objected.
        EXPECT_EQ(c.call(*this, vi), 0);
        EXPECT_EQ(esrCount(), 0);
        ASSERT_EQ(ZEMRO_error_query(vi, &entry, message), 0);
        EXPECT_EQ(entry, c.queueEntry) << message;
        ZEMRO_close(vi);
        vi = VI_NULL;
    }
}

TEST_F(StatusCheck, AnAcceptedCallCostsOneQueryAndAccessWithoutIoNone)
{
    ASSERT_EQ(open("QueryInstrStatus=1"), 0);
    clearTraffic();
    ASSERT_EQ(configureRange(1e9, 2e9), 0);
    // Comparing the complete list also fixes the order: start, stop, then the query.
    EXPECT_EQ(sent(), (std::vector<std::string>{":SENS:FREQ:STAR 1000000000.000000\n",
                                                ":SENS:FREQ:STOP 2000000000.000000\n", kEsr}))
        << "one check for the whole call, not one per step";

    // The rows run in order on one session and lean on each other. The first sets 3 GHz and leaves
    // it in the cache, so the second finds the same value and sends nothing, and the get after it
    // is answered from the cache.
    struct Access {
        const char *name;
        std::function<ViStatus()> call;
        int queries;
    } accesses[] = {
        {"generic set", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 3e9); }, 1},
        {"generic set of the cached value", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 3e9); }, 0},
        {"generic get from the cache",
         [&] {
             ViReal64 v = 0;
             return ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, &v);
         },
         0},
        {"generic check", [&] { return ZEMRO_CheckAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 4e9); }, 0},
        {"generic get from the instrument",
         [&] {
             ViReal64 v = 0;
             // Dropping the cached values forces the get to ask the instrument, which makes the
             // check due. The expected count of 1 covers the invalidation and the get together.
             ViStatus s = ZEMRO_InvalidateAllAttributes(vi);
             return s < 0 ? s : ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, &v);
         },
         1},
        {"reset", [&] { return ZEMRO_reset(vi); }, 1},
        {"error query, a frame without the check",
         [&] {
             ViInt32 code = 0;
             ViChar message[256];
             return ZEMRO_error_query(vi, &code, message);
         },
         0},
        {"raw write, a pass-through", [&] { return ZEMRO_WriteInstrData(vi, "*CLS\n"); }, 0},
    };
    for (const auto &a : accesses) {
        clearTraffic();
        EXPECT_EQ(a.call(), 0) << a.name;
        EXPECT_EQ(esrCount(), a.queries) << a.name;
    }
}

TEST_F(StatusCheck, DefaultSessionsSendExactlyWhatTheySentWithoutTheCheck)
{
    // The same work on a session with the check and on one without: the
    // traffic differs by the event status queries alone.
    auto work = [&](const std::string &options) {
        EXPECT_EQ(open(options, true, true), 0) << options;
        // The 40 GHz stop is refused in both runs, but the call may fail only where the option is
        // set. Both sides are booleans, so one line covers both sessions.
        EXPECT_EQ(configureRange(1e9, 40e9) < 0, options.find("QueryInstrStatus=1") != std::string::npos);
        ViReal64 v = 0;
        EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, -20), 0);
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &v), 0);
        ViInt32 code = 0;
        ViChar message[256];
        EXPECT_EQ(ZEMRO_error_query(vi, &code, message), 0);
        EXPECT_EQ(ZEMRO_reset(vi), 0);
        // The log is copied before the close, so closing is left out of the comparison. It was not
        // cleared after open(), so the messages of opening are included.
        std::vector<std::string> messages = sent();
        ZEMRO_close(vi);
        vi = VI_NULL;
        sim.clearLog();
        return messages;
    };
    std::vector<std::string> plain = work("");
    EXPECT_EQ(std::count(plain.begin(), plain.end(), kEsr), 0);
    std::vector<std::string> checked = work("QueryInstrStatus=1");
    // Without at least one query here, removing them below would prove nothing.
    EXPECT_GT(std::count(checked.begin(), checked.end(), kEsr), 0);
    checked.erase(std::remove(checked.begin(), checked.end(), kEsr), checked.end());
    EXPECT_EQ(checked, plain);
}

TEST_F(StatusCheck, AnEventStatusReplyThatIsNoNumberFails)
{
    ASSERT_EQ(open("QueryInstrStatus=1"), 0);
    for (const char *reply : {"garbage\n", "\n", "16 17\n", "-1\n", "300\n"}) {
        SCOPED_TRACE(reply);
        // The false reply is good for one query, so the second set in this round gets the
        // instrument's real status.
        sim.overrideReply("*ESR?", reply, 1);
        // Adding the reply's first character gives each round a new frequency, 2000000103 for 'g'
        // and 2000000049 for '1'. A repeated value would be met by the cache, send nothing and
        // never reach the check.
        EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 2e9 + reply[0]),
                  IVI_ERROR_UNEXPECTED_RESPONSE);
        std::string text = errorText(vi);
        EXPECT_NE(text.find("*ESR?"), std::string::npos) << text;
        // The check stays due, and the next one gets its own answer.
        EXPECT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, 2.5e9 + reply[0]), 0) << errorText(vi);
    }
}

}  // namespace
}  // namespace zemro::testing
