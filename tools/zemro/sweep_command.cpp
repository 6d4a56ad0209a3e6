// SPDX-License-Identifier: MIT
// zemro sweep: configure, read back what the instrument took, sweep, read
// TRACE1, summarise (text or JSON), and write CSV and a plot.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "driver_session.h"
#include "engineering_units.h"
#include "json_text.h"
#include "marker_peaks.h"
#include "limit_line.h"
#include "plot.h"
#include "spectrum.h"

namespace zemro::tool {

namespace {

// Runs one sweep command from argument list to exit status. The arguments become a SweepRequest,
// which is fully checked before a session opens; configure then sends it, and readSettings asks
// the instrument what really holds. Those answers, not the request, set the trace buffer and the
// axis of the Spectrum that sweep fills. Peaks, limit verdict, CSV, plot and the text or JSON
// summary are all drawn from that Spectrum. The steps must keep this order, since each one uses
// what the one before left in the session or returned.
constexpr const char *kTrace = "TRACE1";
constexpr int kLimitFailedStatus = 3;    // --limit: the sweep failed the line
constexpr int kInterruptedStatus = 130;  // Ctrl-C, as a shell counts a SIGINT: 128 + 2

// Ties the word used for --mode to the driver's trace type. The table is read both ways:
// parseSweepRequest looks up by name, modeName by traceType.
struct SweepMode {
    const char *name;
    ViInt32 traceType;
};
// The first entry is the default mode, because SweepRequest starts from kModes[0]. Putting another
// entry first would change what a run without --mode does.
constexpr SweepMode kModes[] = {
    {"write", ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE},
    {"average", ZEMRO_VAL_TRACE_TYPE_AVERAGE},
    {"maxhold", ZEMRO_VAL_TRACE_TYPE_MAX_HOLD},
    {"minhold", ZEMRO_VAL_TRACE_TYPE_MIN_HOLD},
};

// What the command line asks for; unset fields leave the instrument as it is.
struct SweepRequest {
    bool hasRange = false;
    // Holds the band edges whichever pair of options was given; --center and --span are turned
    // into edges while parsing. Valid only when hasRange is set.
    double startHz = 0.0, stopHz = 0.0;
    // rbwAuto counts only when hasRbw is set, and rbwHz only when hasRbw is set and rbwAuto is
    // not.
    bool hasRbw = false, rbwAuto = false;
    double rbwHz = 0.0;
    long long points = 0;  // 0: as the instrument has it
    bool hasReferenceLevel = false;
    double referenceLevel = 0.0;
    // In average mode this is also sent as the average count, so the two agree.
    long long sweeps = 1;
    // Unlike the optional settings this one has no "not given" state: configure sends it on each
    // run, so without --mode TRACE1 is put into write mode.
    SweepMode mode = kModes[0];
    // Used twice: handed to the DriverSession when it opens, and taken by sweepOnce as the limit
    // for one sweep.
    long long timeoutMs = kDefaultTimeoutMs;
    // An empty path means that file was not asked for. The parser rejects an empty name given on
    // the command line, so the two cases cannot be confused.
    std::string csvPath, plotPath;
    // Has a meaning only when plotPath is set; it is then taken from the file's extension.
    PlotFormat plotFormat = PlotFormat::Svg;
    bool json = false;
    std::optional<LimitLine> limit;  // --limit FILE, --limit-lower
    long long peaks = 0;             // --peaks N: that many peaks found with the instrument's marker
    bool progress = false;           // --progress: the progress line also when stderr is no terminal
};

const char *const kSweepHelp =
    "usage: zemro sweep [--resource R] [--start HZ --stop HZ | --center HZ --span HZ] [--rbw HZ|auto]\n"
    "                   [--points N] [--ref-level DBM] [--sweeps N --mode write|average|maxhold|minhold]\n"
    "                   [--csv FILE] [--plot FILE.svg|.png|.pdf] [--json] [--timeout MS]\n"
    "                   [--limit FILE [--limit-lower]] [--peaks N] [--progress]\n"
    "Sweeps, reads TRACE1 and prints the settings in force as the instrument reports them (range,\n"
    "points, resolution bandwidth, reference level) and every peak found, strongest first.\n"
    "  --start, --stop   frequency range; or --center and --span (start = center - span/2);\n"
    "                    a zero span (start = stop, or --span 0) is the level over the sweep time\n"
    "  --rbw HZ|auto     resolution bandwidth, or its automatic mode\n"
    "  --points N        sweep points\n"
    "  --ref-level DBM   reference level, in the instrument's amplitude unit\n"
    "  --sweeps N        sweeps to run (default 1); the trace then holds their result by --mode\n"
    "  --mode M          trace mode: write (default), average (sets the average count to N),\n"
    "                    maxhold, minhold\n"
    "  --csv FILE        writes frequency_hz,level (time_s,level for a zero span), one line per point\n"
    "  --plot FILE       draws the trace; SVG, PNG or PDF by the file's extension\n"
    "  --json            prints the summary and the trace as one JSON document instead\n"
    "  --peaks N         after the sweep, the N highest peaks as marker 1 finds them (peak, then\n"
    "                    next peak), printed as a table and marked on the plot\n"
    "  --limit FILE      tests the sweep against an upper limit line of frequency_hz,level points\n"
    "                    (a CSV like --csv writes); prints PASS or FAIL with the worst point and,\n"
    "                    on FAIL, the failing points and the first of them; draws the line and\n"
    "                    the verdict on the plot, and ends with status 3 on FAIL\n"
    "  --limit-lower     the --limit line is a lower one: the trace fails below it\n"
    "  --progress        shows how far each sweep has come (seconds against the sweep time) on\n"
    "                    standard error, as it does anyway when that is a terminal\n"
    "Each sweep is started so that the instrument says when it has ended (over VXI-11 and HiSLIP its\n"
    "service request; over a raw socket the status byte is polled); --timeout bounds each wait.\n"
    "Ctrl-C during a sweep aborts it, closes the session and ends the command with status 130.\n"
    "A setting the instrument refuses ends the command with status 1 and the instrument's own error\n"
    "text; output files are checked before anything is sent. Settings not given are left as the\n"
    "instrument has them.\n"
    "Numbers take the suffixes T G M k (1e12..1e3) and m u n (1e-3..1e-9): 1.5G, 100k, 2.4e9;\n"
    "frequencies also the unit word, in any case and a space before it or not: 1GHz, 100 kHz.\n";

// An output file that cannot be written is a wrong command line, found
// before the instrument is touched rather than after a long sweep.
void checkWritable(const std::string &path, const std::string &option, const std::string &context)
{
    // The check only looks at permissions and creates nothing, so a run that fails later leaves no
    // empty file behind.
    struct stat info {};
    const std::string where = context + ": --" + option + ": cannot write '" + path + "': ";
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw UsageError(where + "it is a directory");
        // An existing file is judged by its own permission, not its directory's, because opening
        // it for writing truncates it in place and needs no new directory entry.
        if (access(path.c_str(), W_OK) != 0) throw UsageError(where + std::strerror(errno));
        return;
    }
    const std::size_t slash = path.rfind('/');
    // The file does not exist yet, so the directory that will hold it matters. "out.csv" gives
    // ".", "/out.csv" gives "/" and "data/out.csv" gives "data"; without the middle case the root
    // would come out as an empty string.
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/"
                                                                                : path.substr(0, slash);
    if (stat(directory.c_str(), &info) != 0) throw UsageError(where + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) throw UsageError(where + "'" + directory + "' is not a directory");
    // Creating an entry in a directory needs both write and search permission on it.
    if (access(directory.c_str(), W_OK | X_OK) != 0) throw UsageError(where + std::strerror(errno));
}

// Turns the parsed arguments into a request or throws UsageError. Nothing here talks to the
// instrument, so a wrong command line leaves its settings alone.
SweepRequest parseSweepRequest(const ParsedArguments &parsed, const std::string &context)
{
    SweepRequest request;
    const bool edges = parsed.has("start") || parsed.has("stop");
    const bool centred = parsed.has("center") || parsed.has("span");
    // The two ways of naming a range exclude each other even when only half of each is present, so
    // --start with --span is refused here rather than by the "go together" checks.
    if (edges && centred) throw UsageError(context + ": give --start/--stop or --center/--span, not both");
    if (edges) {
        if (!parsed.has("start") || !parsed.has("stop")) throw UsageError(context + ": --start and --stop go together");
        request.startHz = frequencyOption(parsed, "start", context);
        request.stopHz = frequencyOption(parsed, "stop", context);
        // Equal edges pass on purpose: start = stop is a zero span.
        if (request.stopHz < request.startHz) throw UsageError(context + ": --stop is below --start");
        request.hasRange = true;
    } else if (centred) {
        if (!parsed.has("center") || !parsed.has("span")) throw UsageError(context + ": --center and --span go together");
        const double center = frequencyOption(parsed, "center", context);
        const double span = frequencyOption(parsed, "span", context);
        if (span < 0) throw UsageError(context + ": --span is negative");
        // Half the span goes to each side: a center of 1 GHz with a span of 200 MHz gives 900 MHz
        // to 1.1 GHz. A span of 0 gives equal edges, the same zero span as --start equal to
        // --stop.
        request.startHz = center - span / 2;
        request.stopHz = center + span / 2;
        request.hasRange = true;
    }
    if (const auto rbw = parsed.value("rbw")) {
        request.hasRbw = true;
        // The word "auto" has to be recognised before the value is read as a frequency, since it
        // is not a number.
        request.rbwAuto = *rbw == "auto";
        if (!request.rbwAuto) {
            request.rbwHz = frequencyOption(parsed, "rbw", context);
            if (request.rbwHz <= 0) throw UsageError(context + ": --rbw must be above 0");
        }
    }
    // The lower bound of 1 keeps 0 free to mean "not given", which is how configure reads it. The
    // same holds for --peaks below.
    if (parsed.has("points")) request.points = countOption(parsed, "points", 1, 1000001, context);
    if (parsed.has("ref-level")) {
        request.hasReferenceLevel = true;
        request.referenceLevel = numberOption(parsed, "ref-level", context);
    }
    if (parsed.has("sweeps")) request.sweeps = countOption(parsed, "sweeps", 1, 32767, context);
    if (const auto mode = parsed.value("mode")) {
        bool known = false;
        // The whole entry is copied into the request, so the name and the driver's trace type
        // cannot drift apart.
        for (const SweepMode &m : kModes)
            if (*mode == m.name) request.mode = m, known = true;
        if (!known) throw UsageError(context + ": --mode: '" + *mode + "' is not write, average, maxhold or minhold");
    }
    request.timeoutMs = timeoutOption(parsed, context);
    request.json = parsed.has("json");
    request.progress = parsed.has("progress");
    if (parsed.has("peaks")) request.peaks = countOption(parsed, "peaks", 1, 100, context);
    request.csvPath = parsed.value("csv").value_or("");
    request.plotPath = parsed.value("plot").value_or("");
    // value_or gives an empty string both for a missing option and for an empty name; has() tells
    // them apart, so only the empty name is an error.
    if (parsed.has("csv") && request.csvPath.empty()) throw UsageError(context + ": --csv needs a file name");
    if (parsed.has("plot") && request.plotPath.empty()) throw UsageError(context + ": --plot needs a file name");
    if (!parsed.positional().empty()) throw UsageError(context + ": unexpected argument '" + parsed.positional()[0] + "'");
    if (!request.plotPath.empty()) {
        // The extension alone picks the format, and an unknown one is refused here instead of
        // after the sweep, when the plot would be drawn.
        const std::optional<PlotFormat> format = plotFormatForPath(request.plotPath);
        if (!format) throw UsageError(context + ": --plot: '" + request.plotPath + "' does not end in .svg, .png or .pdf");
        request.plotFormat = *format;
    }
    if (!request.csvPath.empty()) checkWritable(request.csvPath, "csv", context);
    if (!request.plotPath.empty()) checkWritable(request.plotPath, "plot", context);
    request.limit = limitLineOption(parsed, context);
    // The CSV is written first and the plot second, so with one shared name the plot would replace
    // the CSV.
    if (!request.csvPath.empty() && request.csvPath == request.plotPath)
        throw UsageError(context + ": --csv and --plot name the same file");
    return request;
}

// Sends only what the request sets, except for single-sweep operation and the trace mode, which
// are set each time. What the instrument made of it is not looked at here: runSweep checks the
// error queue and then calls readSettings.
void configure(const DriverSession &session, const SweepRequest &request)
{
    const ViSession vi = session.vi();
    // Single sweeps: each ZEMRO_ReadYTrace starts exactly one.
    session.call("stopping continuous sweeps", [&] { return ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, VI_FALSE); });
    if (request.hasRange) {
        // An instrument keeps start <= stop, so move the edge that keeps it so first.
        const double currentStop = session.getReal(ZEMRO_ATTR_FREQUENCY_STOP);
        // Going from 1..2 GHz to 3..4 GHz, a start of 3 would lie above the stop of 2, so the stop
        // moves first: 1..4, then 3..4. Going down to 0.1..0.5 GHz the start moves first: 0.1..2,
        // then 0.1..0.5. At no point is the start above the stop.
        const bool stopFirst = request.startHz > currentStop;
        if (stopFirst)
            session.call("setting the stop frequency", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, request.stopHz); });
        session.call("setting the start frequency", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, request.startHz); });
        if (!stopFirst)
            session.call("setting the stop frequency", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, request.stopHz); });
    }
    if (request.hasRbw) {
        // Either the automatic mode or a fixed value is sent, not both.
        if (request.rbwAuto)
            session.call("setting the automatic resolution bandwidth", [&] { return ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, VI_TRUE); });
        else
            session.call("setting the resolution bandwidth", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH, request.rbwHz); });
    }
    if (request.points > 0)
        session.call("setting the sweep points", [&] { return ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, static_cast<ViInt32>(request.points)); });
    if (request.hasReferenceLevel)
        session.call("setting the reference level", [&] { return ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, request.referenceLevel); });
    session.call("setting the trace mode", [&] { return ZEMRO_SetAttributeViInt32(vi, kTrace, ZEMRO_ATTR_TRACE_TYPE, request.mode.traceType); });
    // The other modes need no count: sweep simply runs the requested number of sweeps and the
    // trace gathers them.
    if (request.mode.traceType == ZEMRO_VAL_TRACE_TYPE_AVERAGE) {
        // With --sweeps 16 this is "SENS:AVER:COUN 16" and a line end. It goes out as raw text, so
        // a refusal shows up only in the error queue that runSweep checks after configuring. The
        // string is a local because the lambda passes its c_str() on.
        const std::string command = "SENS:AVER:COUN " + std::to_string(request.sweeps) + "\n";
        session.call("setting the average count", [&] { return ZEMRO_WriteInstrData(vi, command.c_str()); });
    }
}

// The detector as the header's value names have it, in lower case.
const char *detectorName(ViInt32 detector)
{
    // Each result is a string literal, so SettingsInForce can keep the bare pointer for as long as
    // it likes.
    switch (detector) {
    case ZEMRO_VAL_DETECTOR_TYPE_NORMAL: return "normal";
    case ZEMRO_VAL_DETECTOR_TYPE_AVERAGE: return "average";
    case ZEMRO_VAL_DETECTOR_TYPE_POSITIVE_PEAK: return "positive_peak";
    case ZEMRO_VAL_DETECTOR_TYPE_SAMPLE: return "sample";
    case ZEMRO_VAL_DETECTOR_TYPE_NEGATIVE_PEAK: return "negative_peak";
    // A detector outside this list is still reported rather than ending the command.
    default: return "other";
    }
}

// The reverse of the --mode lookup, used on what the instrument reports; a trace type that --mode
// does not offer comes out as "other".
const char *modeName(ViInt32 traceType)
{
    for (const SweepMode &m : kModes)
        if (m.traceType == traceType) return m.name;
    return "other";
}

void writeFile(const std::string &path, const std::string &contents)
{
    // Binary mode writes the bytes as they were built, with no line-end translation.
    FILE *file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) ok = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    const int error = errno;
    // Buffered data may reach the disk only at fclose, so a full disk can first show here; a
    // failed close therefore counts as a failed write. The file is closed even when fwrite fell
    // short.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) throw DriverFailure("cannot write " + path + ": " + std::strerror(error ? error : errno));
}

// The settings in force, as the instrument reports them after configuring.
struct SettingsInForce {
    std::string identification;
    double startHz = 0.0, stopHz = 0.0;
    ViInt32 points = 0;
    double rbwHz = 0.0, vbwHz = 0.0;
    double referenceLevel = 0.0, attenuationDb = 0.0;
    // Points at a literal from detectorName, so there is nothing to free; mode below does the same
    // with modeName.
    const char *detector = "";
    double sweepTimeS = 0.0;
    // May be empty when the unit is unknown; unitSuffix then prints nothing after the number.
    std::string levelUnit;
    const char *mode = "";
};

// Has to run after configure and before sweep, which takes the buffer size, the frequency edges,
// the level unit and the sweep time from the result.
SettingsInForce readSettings(const DriverSession &session)
{
    SettingsInForce settings;
    settings.identification = session.getString(ZEMRO_ATTR_ID_QUERY_RESPONSE);
    // The driver answers from its cache what it was asked to set; the
    // instrument may have refused it or moved it (coupled or clamped values).
    session.call("forgetting the cached settings", [&] { return ZEMRO_InvalidateAllAttributes(session.vi()); });
    settings.startHz = session.getReal(ZEMRO_ATTR_FREQUENCY_START);
    settings.stopHz = session.getReal(ZEMRO_ATTR_FREQUENCY_STOP);
    settings.points = session.getInt(ZEMRO_ATTR_NUMBER_OF_SWEEPS);
    settings.rbwHz = session.getReal(ZEMRO_ATTR_RESOLUTION_BANDWIDTH);
    settings.vbwHz = session.getReal(ZEMRO_ATTR_VIDEO_BANDWIDTH);
    settings.referenceLevel = session.getReal(ZEMRO_ATTR_REFERENCE_LEVEL);
    settings.attenuationDb = session.getReal(ZEMRO_ATTR_ATTENUATION);
    settings.detector = detectorName(session.getInt(ZEMRO_ATTR_DETECTOR_TYPE));
    // A zero span's trace runs over this time rather than over frequency.
    settings.sweepTimeS = session.getReal(ZEMRO_ATTR_SWEEP_TIME);
    settings.levelUnit = levelUnitName(session.getInt(ZEMRO_ATTR_AMPLITUDE_UNITS));
    settings.mode = modeName(session.getInt(ZEMRO_ATTR_TRACE_TYPE, kTrace));
    return settings;
}

// The limit test's verdict and the worst point against the line.
struct LimitResult {
    // Stays false when no --limit was given, so runSweep can turn it into the exit status without
    // asking whether there was a limit.
    bool failed = false;
    // Empty when there is no worst point to name; the reports then leave out that part and keep
    // the verdict.
    std::optional<WorstPoint> worst;
    LimitFailures failures;  // as the command finds them in the trace
};

// Where the trace fails the line: "12 points, the first at 2.4 GHz" (a zero
// span's points share one frequency, so there the count alone); empty when
// the command finds no point past it.  The instrument's verdict decides; the
// points are the command's own reading of the trace.
std::string failingText(const Spectrum &spectrum, const LimitResult &limit)
{
    const std::size_t n = limit.failures.count;
    // Can happen together with a FAIL, because the verdict and the count come from different
    // sources; callers have to cope with the empty text.
    if (n == 0) return "";
    std::string text = std::to_string(n) + (n == 1 ? " point" : " points");
    // One failing point at 2.4 GHz reads "1 point, at 2.4 GHz"; with twelve the wording becomes
    // "12 points, the first at 2.4 GHz".
    if (!spectrum.zeroSpan() && limit.failures.first)
        text += std::string(n == 1 ? ", at " : ", the first at ") +
                formatEngineering(spectrum.frequencyAt(*limit.failures.first), "Hz", 7);
    return text;
}

// The verdict as the plot shows it: "limit PASS", "limit FAIL: 12 points, ...".
std::string limitVerdict(const Spectrum &spectrum, const LimitResult &limit)
{
    if (!limit.failed) return "limit PASS";
    const std::string where = failingText(spectrum, limit);
    return where.empty() ? "limit FAIL" : "limit FAIL: " + where;
}

// Builds the document by hand in a fixed key order. Text goes through jsonString and measured
// values through jsonNumber, while counts are plain integers.
std::string sweepJson(const SettingsInForce &settings, const Spectrum &spectrum, const std::vector<std::size_t> &peaks,
                      const SweepRequest &request, const LimitResult &limit,
                      const std::vector<MarkerPeak> &markerPeaks)
{
    std::string json;
    // Room for the fixed part and about 50 characters a point, x and level together, to spare
    // repeated growth: 1001 points reserve 51074 bytes. It is only an estimate, as the string
    // still grows if needed.
    json.reserve(1024 + spectrum.levels.size() * 50);
    json += "{\n  \"instrument\": " + jsonString(settings.identification);
    // Each further key brings its own leading comma, so the optional csv, plot and limit parts can
    // be left out without leaving a stray one.
    json += ",\n  \"start_hz\": " + jsonNumber(spectrum.startHz);
    json += ",\n  \"stop_hz\": " + jsonNumber(spectrum.stopHz);
    json += ",\n  \"span_hz\": " + jsonNumber(spectrum.stopHz - spectrum.startHz);
    // Counts the levels really read, which can be fewer than settings.points.
    json += ",\n  \"points\": " + std::to_string(spectrum.levels.size());
    json += ",\n  \"sweep_time_s\": " + jsonNumber(settings.sweepTimeS);
    json += ",\n  \"rbw_hz\": " + jsonNumber(settings.rbwHz);
    json += ",\n  \"vbw_hz\": " + jsonNumber(settings.vbwHz);
    json += ",\n  \"detector\": " + jsonString(settings.detector);
    json += ",\n  \"reference_level\": " + jsonNumber(settings.referenceLevel);
    json += ",\n  \"attenuation_db\": " + jsonNumber(settings.attenuationDb);
    json += ",\n  \"level_unit\": " + jsonString(spectrum.levelUnit);
    json += ",\n  \"sweeps\": " + std::to_string(request.sweeps);
    json += ",\n  \"mode\": " + jsonString(settings.mode);
    // A zero span's points lie at one frequency, apart in time.
    const std::string x = spectrum.zeroSpan() ? "time_s" : "frequency_hz";
    // These are the peaks computed from the trace. The marker's peaks are added separately, and
    // only when --peaks was given, so the "peaks" key keeps its meaning either way.
    json += ",\n  \"peaks\": [";
    for (std::size_t i = 0; i < peaks.size(); ++i)
        json += std::string(i ? ", " : "") + "{\"" + x + "\": " + jsonNumber(spectrum.xAt(peaks[i])) +
                ", \"level\": " + jsonNumber(spectrum.levels[peaks[i]]) + "}";
    json += "]";
    if (request.peaks > 0) json += markerPeaksJson(markerPeaks);
    if (!request.csvPath.empty()) json += ",\n  \"csv\": " + jsonString(request.csvPath);
    if (!request.plotPath.empty()) json += ",\n  \"plot\": " + jsonString(request.plotPath);
    if (request.limit) {
        json += ",\n  \"limit\": {\"file\": " + jsonString(request.limit->source) +
                ", \"type\": " + jsonString(request.limit->lower ? "lower" : "upper") +
                ", \"verdict\": " + jsonString(limit.failed ? "FAIL" : "PASS");
        if (limit.worst)
            json += ", \"worst_frequency_hz\": " + jsonNumber(spectrum.frequencyAt(limit.worst->index)) +
                    ", \"worst_level\": " + jsonNumber(spectrum.levels[limit.worst->index]) +
                    ", \"worst_excess_db\": " + jsonNumber(limit.worst->excessDb);
        json += ", \"failing_points\": " + std::to_string(limit.failures.count);
        if (limit.failures.first)
            json += ", \"first_failing_frequency_hz\": " + jsonNumber(spectrum.frequencyAt(*limit.failures.first));
        json += "}";
    }
    // The trace is two parallel arrays of equal length: entry i of the first is the x value of
    // entry i of "level". The x key is "time_s" or "frequency_hz", the same as in the peaks.
    json += ",\n  \"trace\": {\n    \"" + x + "\": [";
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        if (i) json += ", ";
        json += jsonNumber(spectrum.xAt(i));
    }
    json += "],\n    \"level\": [";
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        if (i) json += ", ";
        json += jsonNumber(spectrum.levels[i]);
    }
    json += "]\n  }\n}\n";
    return json;
}

// " dBm": the level unit as it follows a number, or nothing when unknown.
std::string unitSuffix(const Spectrum &spectrum)
{
    return spectrum.levelUnit.empty() ? "" : " " + spectrum.levelUnit;
}

// Ctrl-C during a sweep: the wait below looks at this between its slices.
volatile std::sig_atomic_t interrupted = 0;

// Only sets a flag, because a signal handler may do very little: printing or calling the driver
// from here could meet either in mid-operation. The real work waits until sweepOnce looks at the
// flag.
extern "C" void noteInterrupt(int) { interrupted = 1; }

// While it lives, SIGINT ends the wait for the sweep instead of the
// program: the sweep is then aborted and the session closed before the
// command ends with kInterruptedStatus.  A second Ctrl-C, once the first was
// seen, ends the program at once as usual.
class InterruptCatcher {
public:
    InterruptCatcher()
    {
        // Cleared before the handler goes in. The other way round, a Ctrl-C arriving between the
        // two steps would be wiped out.
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;  // the driver's own waits go on; the slices end soon
        // Keeps whatever handling of SIGINT was there before, so release can put exactly that
        // back.
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptCatcher() { release(); }
    // A copy would put the old handler back a second time, possibly while the other object still
    // counts on its own.
    InterruptCatcher(const InterruptCatcher &) = delete;
    InterruptCatcher &operator=(const InterruptCatcher &) = delete;
    bool caught() const { return interrupted != 0; }
    // Safe to call twice: active_ makes the second call do nothing. The interrupted path in sweep
    // calls it early, and the destructor calls it again.
    void release()
    {
        if (active_) sigaction(SIGINT, &previous_, nullptr);
        active_ = false;
    }

private:
    struct sigaction previous_ {};
    bool active_ = true;
};

// The sweep was stopped by Ctrl-C; the command ends once the session is closed.
struct SweepInterrupted {};

// "sweep 2 of 3, 0.4 s of 2.0 s": how far the sweep has come against the
// sweep time the instrument reports, on one line that each update overwrites.
class SweepProgress {
public:
    SweepProgress(bool shown, long long sweeps, double sweepTimeS)
        : shown_(shown), sweeps_(sweeps), sweepTimeS_(sweepTimeS)
    {
    }
    // Ends an open line when an exception leaves the sweep loop too, so a later message on stderr
    // starts on a line of its own.
    ~SweepProgress() { end(); }
    SweepProgress(const SweepProgress &) = delete;
    SweepProgress &operator=(const SweepProgress &) = delete;

    void show(long long n, double elapsedS)
    {
        if (!shown_) return;
        char line[160];
        const int length =
            sweeps_ > 1 ? std::snprintf(line, sizeof line, "zemro sweep: sweep %lld of %lld, %.1f s of %.1f s", n,
                                        sweeps_, elapsedS, sweepTimeS_)
                        : std::snprintf(line, sizeof line, "zemro sweep: %.1f s of %.1f s", elapsedS, sweepTimeS_);
        // Spaces over what a longer line before left.
        std::fprintf(stderr, "\r%s%*s", line, std::max(0, width_ - length), "");
        // The text has no line end, so it is flushed explicitly to show at once.
        std::fflush(stderr);
        width_ = std::max(width_, length);
        dirty_ = true;
    }
    void end()
    {
        // Writes the line end only if something was shown since the last call, so calling this by
        // hand and again from the destructor gives one line end, and a silent run gives none.
        if (dirty_) std::fputc('\n', stderr);
        dirty_ = false;
    }

private:
    const bool shown_;
    const long long sweeps_;
    const double sweepTimeS_;
    int width_ = 0;
    bool dirty_ = false;
};

using SteadyClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kWaitSlice{50};       // how soon Ctrl-C is seen
constexpr std::chrono::milliseconds kProgressEvery{250};  // how often the line changes

// One sweep that says when it ends (ZEMRO_StartSweep), waited for in slices
// so that Ctrl-C and the progress line are served meanwhile; the whole wait
// is bounded by --timeout.  The instrument's request ends it over VXI-11 and
// HiSLIP; over a raw socket the driver asks "*STB?" while it waits.
void sweepOnce(const DriverSession &session, const SweepRequest &request, long long n, const InterruptCatcher &catcher,
               SweepProgress &progress)
{
    const ViSession vi = session.vi();
    const std::string what = "sweep " + std::to_string(n);
    session.call("starting " + what, [&] { return ZEMRO_StartSweep(vi); });
    // Taken after the start call returns, so the time spent sending it counts neither in the
    // progress line nor against the timeout.
    const auto started = SteadyClock::now();
    // The deadline belongs to this one sweep. With --timeout 10000 and three sweeps the run may
    // take up to about 30 s.
    const auto deadline = started + std::chrono::milliseconds(request.timeoutMs);
    // Already due, so the first pass of the loop shows the line at once.
    auto nextUpdate = started;
    // The driver sets complete through the pointer given to ZEMRO_WaitForSweep; a slice that
    // passes without the sweep ending leaves it false and the loop goes round again.
    for (ViBoolean complete = VI_FALSE; !complete;) {
        // Looked at before each slice, so a Ctrl-C is noticed after at most about one slice. The
        // throw leaves aborting to sweep, which first gives SIGINT its old handling back.
        if (catcher.caught()) throw SweepInterrupted{};
        const auto now = SteadyClock::now();
        if (now >= nextUpdate) {
            progress.show(n, std::chrono::duration<double>(now - started).count());
            // Counted from now and not from the last due time, so after a slow wait there is no
            // burst of overdue updates.
            nextUpdate = now + kProgressEvery;
        }
        if (now >= deadline) {
            // Closes the progress line before the abort and the error message that follows.
            progress.end();
            // The instrument is not left sweeping; a failure of the abort matters no more.
            session.bounded("aborting " + what, [&] { return ZEMRO_Abort(vi); });
            throw DriverFailure("waiting for " + what + " failed: it did not end within " +
                                std::to_string(request.timeoutMs) + " ms (--timeout); the sweep was aborted");
        }
        // The last slice is cut to what is left: with 20 ms to the deadline it waits 20 ms, not
        // 50. The check above guarantees that something is left.
        const auto slice = std::min<SteadyClock::duration>(kWaitSlice, deadline - now);
        // Rounded up because the driver takes whole milliseconds: 0.3 ms left becomes 1. Rounding
        // down would give 0 and ask for a wait of no length.
        const auto sliceMs = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
        session.call("waiting for " + what, [&] { return ZEMRO_WaitForSweep(vi, static_cast<ViInt32>(sliceMs), &complete); });
    }
}

// Runs the sweeps the request asks for, each waited for until it ends, and
// returns the trace the last one left.
Spectrum sweep(const DriverSession &session, const SweepRequest &request, const SettingsInForce &settings)
{
    Spectrum spectrum;
    // The axis comes from the settings read back, so a range the instrument moved is shown where
    // it really lies.
    spectrum.startHz = settings.startHz;
    spectrum.stopHz = settings.stopHz;
    spectrum.levelUnit = settings.levelUnit;
    spectrum.sweepTimeS = settings.sweepTimeS;
    // At least one element, so the driver gets a real buffer even if the instrument reports zero
    // or fewer points.
    std::vector<ViReal64> levels(static_cast<std::size_t>(std::max<ViInt32>(settings.points, 1)));
    ViInt32 actual = 0;
    {
        // Declared before the progress line and so destroyed after it: the line is ended while
        // Ctrl-C is still caught. The block closes before the trace is read, which gives SIGINT
        // its former handling back for the rest of the command.
        InterruptCatcher catcher;
        // Shown when asked for or when stderr is a terminal, so a log file is not filled with
        // overwritten lines unless --progress wants them.
        SweepProgress progress(request.progress || isatty(STDERR_FILENO), request.sweeps, settings.sweepTimeS);
        try {
            for (long long n = 1; n <= request.sweeps; ++n) sweepOnce(session, request, n, catcher, progress);
        } catch (const SweepInterrupted &) {
            progress.end();
            catcher.release();  // a second Ctrl-C ends the program at once
            session.bounded("aborting the sweep", [&] { return ZEMRO_Abort(session.vi()); });
            // Passed on so that the session in runSweep is closed on the way out, before the
            // message is printed and the status returned.
            throw;
        }
    }
    const std::string what = std::string("reading ") + kTrace;
    session.call(what, [&] {
        // The buffer's length goes in as the limit, and actual comes back with the number of
        // points delivered.
        return ZEMRO_FetchYTrace(session.vi(), kTrace, static_cast<ViInt32>(levels.size()), &actual, levels.data());
    });
    session.checkErrorQueue("sweeping");
    // Cuts the buffer to the points received and guards against a count outside it. With room for
    // 1001, an actual of 1000 keeps 1000, 1200 keeps 1001 and -1 keeps none.
    levels.resize(static_cast<std::size_t>(std::clamp<ViInt32>(actual, 0, static_cast<ViInt32>(levels.size()))));
    spectrum.levels = std::move(levels);
    // Peak search, limit test and output all work on the levels, so an empty trace ends the
    // command before any of them runs.
    if (spectrum.levels.empty()) throw DriverFailure("the instrument sent an empty trace");
    return spectrum;
}

void writePlot(const SweepRequest &request, const SettingsInForce &settings, const Spectrum &spectrum,
               const std::vector<std::size_t> &peaks, const LimitResult &limit)
{
    PlotOptions plot;
    plot.title = "Spectrum of " + settings.identification;
    // A zero span has a single frequency, so the caption names that one and the time covered
    // instead of two equal edges.
    const std::string range = spectrum.zeroSpan() ? formatEngineering(spectrum.startHz, "Hz", 7) + ", zero span over " +
                                                        formatEngineering(spectrum.sweepTimeS, "s", 7)
                                                  : formatEngineering(spectrum.startHz, "Hz", 7) + " to " +
                                                        formatEngineering(spectrum.stopHz, "Hz", 7);
    // Range, bandwidth and reference level are those read back, the number of points is the
    // trace's own, and only the number of sweeps comes from the request. The end reads "1 sweep,
    // write" or "16 sweeps, average".
    plot.caption = range +
                   "   RBW " + formatEngineering(settings.rbwHz, "Hz") + "   " +
                   std::to_string(spectrum.levels.size()) + " points   ref " +
                   formatNumber(settings.referenceLevel) + unitSuffix(spectrum) + "   " + std::to_string(request.sweeps) +
                   (request.sweeps == 1 ? " sweep, " : " sweeps, ") + settings.mode;
    plot.hasReferenceLevel = true;
    plot.referenceLevel = settings.referenceLevel;
    // The caller decides which peaks are marked: the marker's with --peaks, otherwise those found
    // in the trace.
    plot.peaks = peaks;
    if (request.limit) {
        // Copies the line's points as frequency and level pairs, the same units as the trace's
        // axes.
        for (const LimitPoint &p : request.limit->points) plot.limitLine.emplace_back(p.frequencyHz, p.level);
        plot.verdict = limitVerdict(spectrum, limit);
        plot.verdictFailed = limit.failed;
    }
    try {
        writeSpectrumPlot(spectrum, plot, request.plotPath, request.plotFormat);
    } catch (const std::runtime_error &error) {
        // Makes a plot that could not be written fail the same way as a CSV that could not: both
        // leave as a DriverFailure.
        throw DriverFailure(error.what());
    }
}

void printSummary(const SettingsInForce &settings, const Spectrum &spectrum, const std::vector<std::size_t> &peaks,
                  const SweepRequest &request, const LimitResult &limit, const std::vector<MarkerPeak> &markerPeaks)
{
    const std::string unit = unitSuffix(spectrum);
    std::printf("instrument: %s\n", settings.identification.c_str());
    std::printf("range:      %s to %s (span %s)\n", formatEngineering(spectrum.startHz, "Hz", 7).c_str(),
                formatEngineering(spectrum.stopHz, "Hz", 7).c_str(),
                formatEngineering(spectrum.stopHz - spectrum.startHz, "Hz", 7).c_str());
    // The range line shows a span of 0 here, so the time the trace covers is added on its own
    // line.
    if (spectrum.zeroSpan()) std::printf("sweep time: %s\n", formatEngineering(spectrum.sweepTimeS, "s", 7).c_str());
    std::printf("points:     %zu\n", spectrum.levels.size());
    std::printf("rbw:        %s\n", formatEngineering(settings.rbwHz, "Hz").c_str());
    std::printf("ref level:  %s%s\n", formatNumber(settings.referenceLevel).c_str(), unit.c_str());
    std::printf("sweeps:     %lld (%s)\n", request.sweeps, settings.mode);
    for (std::size_t peak : peaks)
        std::printf("peak:       %s at %s%s\n",
                    (spectrum.zeroSpan() ? formatEngineering(spectrum.timeAt(peak), "s", 7)
                                         : formatEngineering(spectrum.frequencyAt(peak), "Hz", 7))
                        .c_str(),
                    formatNumber(spectrum.levels[peak], 5).c_str(), unit.c_str());
    // An extra table beside the peaks above, not in place of them, unlike on the plot.
    if (request.peaks > 0) std::fputs(markerPeakTable(markerPeaks, unit).c_str(), stdout);
    if (!request.csvPath.empty()) std::printf("csv:        %s\n", request.csvPath.c_str());
    if (!request.plotPath.empty()) std::printf("plot:       %s\n", request.plotPath.c_str());
    if (request.limit) {
        std::printf("limit:      %s (%s line from %s)", limit.failed ? "FAIL" : "PASS",
                    request.limit->lower ? "lower" : "upper", request.limit->source.c_str());
        // The distance is printed without its sign and the word carries the direction. A positive
        // excess is past the line: +2 reads "above" for an upper line and "below" for a lower one.
        // For -3 it is the other way round, "below" an upper line and "above" a lower one.
        if (limit.worst)
            std::printf(", worst point %s at %s%s, %s dB %s the line",
                        formatEngineering(spectrum.frequencyAt(limit.worst->index), "Hz", 7).c_str(),
                        formatNumber(spectrum.levels[limit.worst->index], 5).c_str(), unit.c_str(),
                        formatNumber(std::fabs(limit.worst->excessDb), 3).c_str(),
                        (limit.worst->excessDb > 0) != request.limit->lower ? "above" : "below");
        std::printf("\n");
        // Left out when the instrument says FAIL but no point of the trace was found past the
        // line, as there would be nothing to list.
        if (limit.failed && limit.failures.count > 0) std::printf("failing:    %s\n", failingText(spectrum, limit).c_str());
    }
}

}  // namespace

// Returns 0, kLimitFailedStatus or kInterruptedStatus. Wrong usage and driver failures are not
// caught here and go to the caller as exceptions.
int runSweep(const std::vector<std::string> &args)
{
    const std::string context = "zemro sweep";
    // The flag beside a name says whether the option takes a value: "start" does, while "json",
    // "progress" and "limit-lower" stand alone.
    static constexpr Option kOptions[] = {
        kResourceOption,
        kToneOption,
        kHelpOption,
        kTimeoutOption,
        kBackendOption,
        {"start", true},
        {"stop", true},
        {"limit", true},
        {"limit-lower", false},
        {"center", true},
        {"span", true},
        {"rbw", true},
        {"points", true},
        {"ref-level", true},
        {"sweeps", true},
        {"mode", true},
        {"csv", true},
        {"plot", true},
        {"json", false},
        {"peaks", true},
        {"progress", false},
    };
    const ParsedArguments parsed = parseArguments(args, kOptions, context);
    // Answered before the request is checked and an instrument chosen, so --help works beside
    // options that do not fit together and with no instrument at hand.
    if (parsed.has("help")) {
        std::printf("%s%s", kSweepHelp, kInstrumentHelp);
        return 0;
    }
    const SweepRequest request = parseSweepRequest(parsed, context);
    const Instrument instrument = chooseInstrument(parsed, context);

    try {
        // Created inside the try block so that it is destroyed, and the session closed, before a
        // handler below runs.
        const DriverSession session(instrument.resource, request.timeoutMs, context, instrument.backend);
        configure(session, request);
        // The limit line is set up before the queue is checked, so a refusal of it is reported as
        // a configuring error too.
        if (request.limit) defineLimitLine(session, *request.limit);
        // Raw commands (the average count) and an engine that checks no status
        // leave a refusal only in the queue.
        session.checkErrorQueue("configuring the sweep");
        const SettingsInForce settings = readSettings(session);

        // Must come before the limit verdict and the marker search, which ask the instrument about
        // the sweep that has just ended.
        const Spectrum spectrum = sweep(session, request, settings);
        const std::vector<std::size_t> peaks = spectrum.findPeaks();
        LimitResult limit;
        if (request.limit) {
            // The verdict is the instrument's; the worst point and the failing points are worked
            // out here from the trace that was read, so that the report can say where.
            limit.failed = limitLineFailed(session);
            limit.worst = worstPoint(spectrum, *request.limit);
            limit.failures = failingPoints(spectrum, *request.limit);
        }
        const std::vector<MarkerPeak> markerPeaks =
            request.peaks > 0 ? findMarkerPeaks(session, request.peaks) : std::vector<MarkerPeak>{};

        // Files are written before anything goes to stdout, so a failed write ends the command
        // without a summary that names a file as done.
        if (!request.csvPath.empty()) writeFile(request.csvPath, spectrumCsv(spectrum));
        if (!request.plotPath.empty())
            writePlot(request, settings, spectrum, request.peaks > 0 ? markerPeakPoints(spectrum, markerPeaks) : peaks,
                      limit);
        if (request.json) {
            const std::string json = sweepJson(settings, spectrum, peaks, request, limit, markerPeaks);
            // Written by length in one piece, not as a format string, so a percent sign in the
            // text is harmless.
            std::fwrite(json.data(), 1, json.size(), stdout);
        } else {
            printSummary(settings, spectrum, peaks, request, limit, markerPeaks);
        }
        // A failed limit is a result, not an error: the summary and the files are complete by now,
        // and only the status tells a script about it.
        return limit.failed ? kLimitFailedStatus : 0;
    } catch (const SweepInterrupted &) {
        // The session is closed by now: it went out of scope on the way here.
        std::fprintf(stderr, "%s: interrupted: the sweep was aborted and the session closed\n", context.c_str());
        return kInterruptedStatus;
    }
}

}  // namespace zemro::tool
