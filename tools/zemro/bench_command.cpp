// SPDX-License-Identifier: MIT
// zemro bench: how fast the user's own link and instrument answer, measured
// with the benchmarks' own timing code (measure/timing.h): a small query's
// round trip, and the transfer of traces of several sizes.
#include <cstdio>
#include <optional>

#include "commands.h"
#include "driver_session.h"
#include "json_text.h"
#include "engineering_units.h"
#include "timing.h"

namespace zemro::tool {

namespace {

// Runs one benchmark from command line to report. runBench parses the arguments, opens a driver
// session, times the query, then lets measureTrace set, sweep and fetch each requested size in
// turn, with timeCalls doing the timing for both kinds of call. The results gather in one
// BenchFigures and are printed after the last measurement, so a thrown failure leaves no partial
// table. A size refused while being set is recorded and the loop goes on, while a failed sweep or
// fetch ends the command. The sizes are measured inside the scope of SettingsKept, which restores
// the instrument before anything is printed.
constexpr const char *kQuery = "*IDN?";
// The same trace is swept and fetched, so the fetches return what the one sweep left there.
constexpr const char *kTrace = "TRACE1";
// At 8 bytes a point these are 8008, 800008 and 8000008 bytes. The largest is also the upper limit
// that parseRequest accepts.
constexpr long long kDefaultPoints[] = {1001, 100001, 1000001};
constexpr long long kDefaultCount = 20;

// After parseRequest, points holds at least one size, in the order given; a size given twice is
// measured twice.
struct BenchRequest {
    std::vector<long long> points;
    std::size_t count = kDefaultCount;
    bool json = false;
    long long timeoutMs = kDefaultTimeoutMs;
};

// An entry is either measured or refused: seconds means something only while refused is empty, and
// both printers test refused first.
struct TraceFigures {
    long long points = 0;
    measure::Spread seconds;
    std::string refused;  // why this size was not measured; "" when it was
};

struct BenchFigures {
    std::string identification;
    measure::Spread query;
    std::vector<TraceFigures> traces;
};

// The sizes, limits and default count are written out in this text, so they have to change
// together with the constants above and the ranges in parseRequest.
const char *const kBenchHelp =
    "usage: zemro bench [--resource R] [--points N]... [--count K] [--json] [--timeout MS]\n"
    "Measures the link to the instrument and the instrument's own answer: the round trip of a\n"
    "small query (*IDN?) and the transfer of a trace the instrument holds, of 1001, 100001 and\n"
    "1000001 points (or each --points N), K times each after one untimed call, with the median\n"
    "and the 10th and 90th percentiles; as a table or, with --json, one JSON document.\n"
    "Each trace size is swept once (a single sweep), then fetched K times (ZEMRO_FetchYTrace),\n"
    "so the sweep time is in no figure; the sweep points and the continuous-sweep setting are\n"
    "put back as they were. MB/s is the trace's data (8 bytes a point) over its median time. A\n"
    "trace that takes much longer than one round trip plus its bytes at the link's speed is\n"
    "held up by the instrument, not the link. A size the instrument refuses is shown as such\n"
    "and ends the command with status 1 once the others are measured.\n"
    "  --points N     a trace size to measure, 1 to 1000001 (repeatable)\n"
    "  --count K      timed calls of each, 1 to 100000 (default 20)\n"
    "  --json         one JSON document instead of the table\n";

// Throws UsageError on a wrong command line. It needs no instrument, so runBench can call it
// before one is chosen or opened.
BenchRequest parseRequest(const ParsedArguments &parsed, const std::string &context)
{
    BenchRequest request;
    if (!parsed.positional().empty()) throw UsageError(context + ": unexpected argument '" + parsed.positional()[0] + "'");
    for (const std::string &text : parsed.values("points")) {
        std::optional<long long> n = parseEngineeringCount(text, 1, 1000001);
        if (!n) throw UsageError(context + ": --points: '" + text + "' is not a whole number from 1 to 1000001");
        request.points.push_back(*n);
    }
    // The defaults stand in only when no --points was given; a single --points 5000 replaces all
    // three sizes.
    if (request.points.empty()) request.points.assign(std::begin(kDefaultPoints), std::end(kDefaultPoints));
    if (parsed.has("count")) request.count = static_cast<std::size_t>(countOption(parsed, "count", 1, 100000, context));
    request.json = parsed.has("json");
    request.timeoutMs = timeoutOption(parsed, context);
    return request;
}

// `count` timed calls of `operation` (one untimed first), all under one
// watch: each call is bounded by the driver's own time-out, and the whole
// by --timeout per call, so that arming the watch is not in the figures.
measure::Spread timeCalls(const DriverSession &session, const std::string &what, std::size_t count,
                          const std::function<ViStatus()> &operation)
{
    // Shared by both lambdas: the inner one stores each call's status here, and the outer one
    // returns the last, so that session.call throws when it is an error.
    ViStatus status = VI_SUCCESS;
    std::vector<double> seconds;
    // The watch adds one more time-out to this grace, which covers the untimed call. With 30000 ms
    // and 20 calls the grace is 600000 ms and the whole run may take 630000 ms.
    const long long grace = session.timeoutMs() * static_cast<long long>(count);
    session.call(
        what,
        [&] {
            // Statuses of zero and above count as success, so a driver warning does not spoil a
            // timed call.
            seconds = measure::timeEach([&] { return (status = operation()) >= VI_SUCCESS; }, count);
            return status;
        },
        grace);
    // Reached only when the calls succeeded, since session.call throws otherwise.
    return measure::spreadOf(seconds);
}

// One whole round trip, write and read, using the driver directly so that timeCalls can put a
// single watch around many of them. The command is a literal here, while kQuery labels the
// messages and the JSON; the two must stay equal.
ViStatus queryOnce(ViSession vi)
{
    ViStatus status = ZEMRO_WriteInstrData(vi, const_cast<ViChar *>("*IDN?\n"));
    ViChar reply[512];
    // A reply may come in several pieces, so reading goes on until a piece ends in a line feed, is
    // empty or fails. The bound of 64 pieces of up to 512 bytes keeps a reply without an end from
    // looping for ever.
    for (int guard = 0; status >= VI_SUCCESS && guard < 64; ++guard) {
        ViInt32 got = 0;
        status = ZEMRO_ReadInstrData(vi, sizeof reply, reply, &got);
        if (status < VI_SUCCESS || (got > 0 && reply[got - 1] == '\n') || got == 0) break;
    }
    return status;
}

// Leaves the instrument set to this size, so it must run while a SettingsKept is alive. The order
// matters: the size is set, one sweep fills the trace, and only then are the fetches timed.
TraceFigures measureTrace(const DriverSession &session, long long points, std::size_t count)
{
    const ViSession vi = session.vi();
    TraceFigures figures;
    figures.points = points;
    const std::string size = std::to_string(points) + " points";
    try {
        // Only this step may be refused without ending the command: its failure becomes the text
        // in refused, and no sweep is tried.
        session.call("setting " + size, [&] { return ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, static_cast<ViInt32>(points)); });
    } catch (const DriverFailure &failure) {
        figures.refused = failure.what();
        return figures;
    }
    // Allocated once, before the timing, and reused by the sweep and the fetches, so no allocation
    // of this buffer falls into the figures.
    std::vector<ViReal64> values(static_cast<std::size_t>(points));
    ViInt32 actual = 0;
    // The driver gets the session's time-out for the sweep and the watch gets 1000 ms more, for
    // example 30000 against 31000, so the driver can report its own time-out before the watch ends
    // the process.
    session.call(
        "sweeping " + size,
        [&] { return ZEMRO_ReadYTrace(vi, kTrace, static_cast<ViInt32>(session.timeoutMs()), static_cast<ViInt32>(points), &actual, values.data()); },
        1000);
    // A sweep of another length would be timed under the wrong size and give a wrong MB/s, so it
    // stops the command.
    if (actual != points)
        throw DriverFailure("the instrument swept " + std::to_string(actual) + " points where " + size + " were set");
    figures.seconds = timeCalls(session, "fetching " + size, count, [&] {
        return ZEMRO_FetchYTrace(vi, kTrace, static_cast<ViInt32>(points), &actual, values.data());
    });
    return figures;
}

// Puts the sweep points and the continuous sweep back when the measurement ends, however.
class SettingsKept {
public:
    // Both settings are read before anything is changed. If a read throws, the object does not
    // come to exist, its destructor does not run, and nothing needs restoring.
    explicit SettingsKept(const DriverSession &session)
        : session_(session), points_(session.getInt(ZEMRO_ATTR_NUMBER_OF_SWEEPS))
    {
        session.call("reading the continuous sweep", [&] { return ZEMRO_GetAttributeViBoolean(session.vi(), "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, &continuous_); });
    }
    // Also runs while an exception unwinds the stack, where a second one leaving it would end the
    // program; a DriverFailure is therefore printed instead of thrown on.
    ~SettingsKept()
    {
        try {
            session_.call("restoring the sweep points", [&] { return ZEMRO_SetAttributeViInt32(session_.vi(), "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, points_); });
            session_.call("restoring the continuous sweep", [&] { return ZEMRO_SetAttributeViBoolean(session_.vi(), "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, continuous_); });
        } catch (const DriverFailure &failure) {
            std::fprintf(stderr, "zemro bench: %s\n", failure.what());
        }
    }
    SettingsKept(const SettingsKept &) = delete;
    SettingsKept &operator=(const SettingsKept &) = delete;

private:
    // A reference, so the session must outlive this object; runBench declares the session first.
    const DriverSession &session_;
    const ViInt32 points_;
    ViBoolean continuous_ = VI_FALSE;
};

double megabytesPerSecond(const TraceFigures &t)
{
    // 100001 points with a median of 0.008 s give 800008 / 0.008 / 1e6, about 100 MB/s. A median
    // of zero yields 0.0 instead of a division by zero.
    return t.seconds.median > 0 ? static_cast<double>(t.points) * 8.0 / t.seconds.median / 1e6 : 0.0;
}

// Why a size was refused, in one line: the instrument's own words when it
// gave any ("-222,\"Data out of range\""), else the failure's first line.
std::string firstLine(const std::string &text)
{
    // Must match the wording in DriverSession::check, including the line feed that queueText puts
    // before its first entry.
    const std::string said = "The instrument reported:\n";
    if (const std::size_t at = text.find(said); at != std::string::npos) {
        std::string entry = text.substr(at + said.size());
        entry = entry.substr(0, entry.find('\n'));
        // Removes the two-space indent queueText adds. An entry of spaces alone becomes empty and
        // falls through to the first line.
        entry.erase(0, entry.find_first_not_of(' '));
        if (!entry.empty()) return entry;
    }
    return text.substr(0, text.find('\n'));
}

// Spreads are held in seconds and shown in milliseconds, so a median of 0.0123 prints as 12.3000.
void printTable(const BenchFigures &f, const std::string &resource, std::size_t count)
{
    std::printf("instrument: %s\n", f.identification.c_str());
    std::printf("resource:   %s\n", resource.c_str());
    std::printf("calls:      %zu of each, after one untimed; times in ms\n", count);
    std::printf("%-22s %10s %10s %10s %10s\n", "", "median", "10th", "90th", "MB/s");
    std::printf("%-22s %10.4f %10.4f %10.4f\n", "query *IDN?", f.query.median * 1e3, f.query.p10 * 1e3, f.query.p90 * 1e3);
    for (const TraceFigures &t : f.traces) {
        const std::string name = "trace " + std::to_string(t.points) + " points";
        if (!t.refused.empty()) {
            std::printf("%-22s refused: %s\n", name.c_str(), firstLine(t.refused).c_str());
            continue;
        }
        std::printf("%-22s %10.4f %10.4f %10.4f %10.1f\n", name.c_str(), t.seconds.median * 1e3, t.seconds.p10 * 1e3,
                    t.seconds.p90 * 1e3, megabytesPerSecond(t));
    }
}

std::string spreadJson(const measure::Spread &s)
{
    return "\"median_s\": " + jsonNumber(s.median) + ", \"p10_s\": " + jsonNumber(s.p10) + ", \"p90_s\": " + jsonNumber(s.p90);
}

// A refused size keeps its points and bytes but has "refused" in place of the timings, so a reader
// can tell the two apart by that key.
void printJson(const BenchFigures &f, const std::string &resource, std::size_t count)
{
    std::string json = "{\n  \"resource\": " + jsonString(resource) + ",\n  \"instrument\": " + jsonString(f.identification) +
                       ",\n  \"count\": " + std::to_string(count) + ",\n  \"query\": {\"command\": " + jsonString(kQuery) +
                       ", " + spreadJson(f.query) + "},\n  \"traces\": [";
    for (std::size_t i = 0; i < f.traces.size(); ++i) {
        const TraceFigures &t = f.traces[i];
        // The comma goes before each entry but the first, which leaves none trailing.
        json += std::string(i ? "," : "") + "\n    {\"points\": " + std::to_string(t.points) +
                ", \"bytes\": " + std::to_string(t.points * 8);
        if (t.refused.empty())
            json += ", " + spreadJson(t.seconds) + ", \"mb_per_s\": " + jsonNumber(megabytesPerSecond(t)) + "}";
        else
            json += ", \"refused\": " + jsonString(firstLine(t.refused)) + "}";
    }
    json += "\n  ]\n}\n";
    std::fputs(json.c_str(), stdout);
}

}  // namespace

int runBench(const std::vector<std::string> &args)
{
    const std::string context = "zemro bench";
    // The last true on points lets it be repeated; parseRequest loops over its values.
    static constexpr Option kOptions[] = {kResourceOption, kToneOption, kTimeoutOption, kBackendOption, kHelpOption, {"points", true, true}, {"count", true}, {"json", false}};
    const ParsedArguments parsed = parseArguments(args, kOptions, context);
    if (parsed.has("help")) {
        std::printf("%s%s", kBenchHelp, kInstrumentHelp);
        return 0;
    }
    const BenchRequest request = parseRequest(parsed, context);
    const Instrument instrument = chooseInstrument(parsed, context);
    // Declared after the instrument, so it is closed first, while a built-in emulator is still
    // there to answer.
    const DriverSession session(instrument.resource, request.timeoutMs, context, instrument.backend);
    BenchFigures figures;
    figures.identification = session.getString(ZEMRO_ATTR_ID_QUERY_RESPONSE);
    figures.query = timeCalls(session, std::string("asking ") + kQuery, request.count, [&] { return queryOnce(session.vi()); });
    {
        // The block ends the life of kept before the report, so the settings are back even if
        // printing is slow.
        const SettingsKept kept(session);
        // With continuous sweeps off, the trace is not swept anew during the fetches.
        session.call("stopping continuous sweeps", [&] { return ZEMRO_SetAttributeViBoolean(session.vi(), "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, VI_FALSE); });
        for (const long long points : request.points) figures.traces.push_back(measureTrace(session, points, request.count));
    }
    if (request.json)
        printJson(figures, instrument.resource, request.count);
    else
        printTable(figures, instrument.resource, request.count);
    std::fflush(stdout);
    for (const TraceFigures &t : figures.traces)
        if (!t.refused.empty()) return 1;
    return 0;
}

}  // namespace zemro::tool
