// zemro sweep: configure, sweep, read TRACE1, summarise, and write CSV and SVG.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "driver_session.h"
#include "engineering_units.h"
#include "spectrum.h"
#include "svg_plot.h"

namespace zemro::tool {

namespace {

constexpr const char *kTrace = "TRACE1";

struct SweepMode {
    const char *name;
    ViInt32 traceType;
};
constexpr SweepMode kModes[] = {
    {"write", ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE},
    {"average", ZEMRO_VAL_TRACE_TYPE_AVERAGE},
    {"maxhold", ZEMRO_VAL_TRACE_TYPE_MAX_HOLD},
    {"minhold", ZEMRO_VAL_TRACE_TYPE_MIN_HOLD},
};

// What the command line asks for; unset fields leave the instrument as it is.
struct SweepRequest {
    bool hasRange = false;
    double startHz = 0.0, stopHz = 0.0;
    bool hasRbw = false, rbwAuto = false;
    double rbwHz = 0.0;
    long long points = 0;  // 0: as the instrument has it
    bool hasReferenceLevel = false;
    double referenceLevel = 0.0;
    long long sweeps = 1;
    SweepMode mode = kModes[0];
    long long timeoutMs = 30000;
    std::string csvPath, plotPath;
};

const char *const kSweepHelp =
    "usage: zemro sweep [--resource R] [--start HZ --stop HZ | --center HZ --span HZ] [--rbw HZ|auto]\n"
    "                   [--points N] [--ref-level DBM] [--sweeps N --mode write|average|maxhold|minhold]\n"
    "                   [--csv FILE] [--plot FILE.svg] [--timeout MS]\n"
    "Sweeps, reads TRACE1 and prints the frequency range, the number of points and the highest point.\n"
    "  --start, --stop   frequency range; or --center and --span (start = center - span/2)\n"
    "  --rbw HZ|auto     resolution bandwidth, or its automatic mode\n"
    "  --points N        sweep points\n"
    "  --ref-level DBM   reference level, in the instrument's amplitude unit\n"
    "  --sweeps N        sweeps to run (default 1); the trace then holds their result by --mode\n"
    "  --mode M          trace mode: write (default), average (sets the average count to N),\n"
    "                    maxhold, minhold\n"
    "  --csv FILE        writes frequency_hz,level, one line per point\n"
    "  --plot FILE.svg   writes the trace as an SVG picture\n"
    "  --timeout MS      longest wait for one sweep (default 30000)\n"
    "Settings not given are left as the instrument has them; the built-in emulator starts at 0 to 3 GHz.\n"
    "Numbers take the suffixes T G M k (1e12..1e3) and m u n (1e-3..1e-9): 1.5G, 100k, 2.4e9.\n";

SweepRequest parseSweepRequest(const ParsedArguments &parsed, const std::string &context)
{
    SweepRequest request;
    const bool edges = parsed.has("start") || parsed.has("stop");
    const bool centred = parsed.has("center") || parsed.has("span");
    if (edges && centred) throw UsageError(context + ": give --start/--stop or --center/--span, not both");
    if (edges) {
        if (!parsed.has("start") || !parsed.has("stop")) throw UsageError(context + ": --start and --stop go together");
        request.startHz = frequencyOption(parsed, "start", context);
        request.stopHz = frequencyOption(parsed, "stop", context);
        if (request.stopHz < request.startHz) throw UsageError(context + ": --stop is below --start");
        request.hasRange = true;
    } else if (centred) {
        if (!parsed.has("center") || !parsed.has("span")) throw UsageError(context + ": --center and --span go together");
        const double center = frequencyOption(parsed, "center", context);
        const double span = frequencyOption(parsed, "span", context);
        if (span < 0) throw UsageError(context + ": --span is negative");
        request.startHz = center - span / 2;
        request.stopHz = center + span / 2;
        request.hasRange = true;
    }
    if (const auto rbw = parsed.value("rbw")) {
        request.hasRbw = true;
        request.rbwAuto = *rbw == "auto";
        if (!request.rbwAuto) {
            request.rbwHz = frequencyOption(parsed, "rbw", context);
            if (request.rbwHz <= 0) throw UsageError(context + ": --rbw must be above 0");
        }
    }
    if (parsed.has("points")) request.points = countOption(parsed, "points", 1, 1000001, context);
    if (parsed.has("ref-level")) {
        request.hasReferenceLevel = true;
        request.referenceLevel = frequencyOption(parsed, "ref-level", context);
    }
    if (parsed.has("sweeps")) request.sweeps = countOption(parsed, "sweeps", 1, 32767, context);
    if (const auto mode = parsed.value("mode")) {
        bool known = false;
        for (const SweepMode &m : kModes)
            if (*mode == m.name) request.mode = m, known = true;
        if (!known) throw UsageError(context + ": --mode: '" + *mode + "' is not write, average, maxhold or minhold");
    }
    if (parsed.has("timeout")) request.timeoutMs = countOption(parsed, "timeout", 1, 86400000, context);
    request.csvPath = parsed.value("csv").value_or("");
    request.plotPath = parsed.value("plot").value_or("");
    if (parsed.has("csv") && request.csvPath.empty()) throw UsageError(context + ": --csv needs a file name");
    if (parsed.has("plot") && request.plotPath.empty()) throw UsageError(context + ": --plot needs a file name");
    if (!parsed.positional().empty()) throw UsageError(context + ": unexpected argument '" + parsed.positional()[0] + "'");
    return request;
}

void configure(const DriverSession &session, const SweepRequest &request)
{
    const ViSession vi = session.vi();
    // Single sweeps: each ZEMRO_ReadYTrace starts exactly one.
    session.check(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, VI_FALSE), "stopping continuous sweeps");
    if (request.hasRange) {
        // An instrument keeps start <= stop, so move the edge that keeps it so first.
        const double currentStop = session.getReal(ZEMRO_ATTR_FREQUENCY_STOP);
        const bool stopFirst = request.startHz > currentStop;
        if (stopFirst)
            session.check(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, request.stopHz), "setting the stop frequency");
        session.check(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, request.startHz), "setting the start frequency");
        if (!stopFirst)
            session.check(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_STOP, request.stopHz), "setting the stop frequency");
    }
    if (request.hasRbw) {
        if (request.rbwAuto)
            session.check(ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, VI_TRUE), "setting the automatic resolution bandwidth");
        else
            session.check(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH, request.rbwHz), "setting the resolution bandwidth");
    }
    if (request.points > 0)
        session.check(ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, static_cast<ViInt32>(request.points)), "setting the sweep points");
    if (request.hasReferenceLevel)
        session.check(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, request.referenceLevel), "setting the reference level");
    session.check(ZEMRO_SetAttributeViInt32(vi, kTrace, ZEMRO_ATTR_TRACE_TYPE, request.mode.traceType), "setting the trace mode");
    if (request.mode.traceType == ZEMRO_VAL_TRACE_TYPE_AVERAGE) {
        const std::string command = "SENS:AVER:COUN " + std::to_string(request.sweeps) + "\n";
        session.check(ZEMRO_WriteInstrData(vi, command.c_str()), "setting the average count");
    }
}

std::string unitName(ViInt32 units)
{
    switch (units) {
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBM: return "dBm";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBMV: return "dBmV";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBUV: return "dBuV";
    case ZEMRO_VAL_AMPLITUDE_UNITS_VOLT: return "V";
    case ZEMRO_VAL_AMPLITUDE_UNITS_WATT: return "W";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBMA: return "dBmA";
    case ZEMRO_VAL_AMPLITUDE_UNITS_AMPERE: return "A";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBUA: return "dBuA";
    default: return "";
    }
}

void writeFile(const std::string &path, const std::string &contents)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) ok = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    const int error = errno;
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) throw DriverFailure("cannot write " + path + ": " + std::strerror(error ? error : errno));
}

}  // namespace

int runSweep(const std::vector<std::string> &args)
{
    const std::string context = "zemro sweep";
    static constexpr OptionSpec kSpecs[] = {
        kResourceOption, kToneOption, kHelpOption, {"start", true}, {"stop", true}, {"center", true},
        {"span", true}, {"rbw", true}, {"points", true}, {"ref-level", true}, {"sweeps", true},
        {"mode", true}, {"csv", true}, {"plot", true}, {"timeout", true},
    };
    const ParsedArguments parsed = parseArguments(args, kSpecs, context);
    if (parsed.has("help")) {
        std::printf("%s%s", kSweepHelp, kInstrumentHelp);
        return 0;
    }
    SweepRequest request = parseSweepRequest(parsed, context);
    const Instrument instrument = chooseInstrument(parsed, context);
    if (instrument.builtIn && !request.hasRange) {
        // The emulator's power-on range is the whole 26.5 GHz; its default
        // tones are easier to see on a span that frames them.
        request.hasRange = true;
        request.startHz = 0.0;
        request.stopHz = 3e9;
    }

    const DriverSession session(instrument.resource);
    const ViSession vi = session.vi();
    configure(session, request);

    Spectrum spectrum;
    spectrum.startHz = session.getReal(ZEMRO_ATTR_FREQUENCY_START);
    spectrum.stopHz = session.getReal(ZEMRO_ATTR_FREQUENCY_STOP);
    const ViInt32 points = session.getInt(ZEMRO_ATTR_NUMBER_OF_SWEEPS);
    const double rbw = session.getReal(ZEMRO_ATTR_RESOLUTION_BANDWIDTH);
    const double referenceLevel = session.getReal(ZEMRO_ATTR_REFERENCE_LEVEL);
    spectrum.levelUnit = unitName(session.getInt(ZEMRO_ATTR_AMPLITUDE_UNITS));
    const std::string identification = session.getString(ZEMRO_ATTR_ID_QUERY_RESPONSE);

    std::vector<ViReal64> levels(static_cast<std::size_t>(std::max<ViInt32>(points, 1)));
    ViInt32 actual = 0;
    const bool progress = request.sweeps > 1 && isatty(STDERR_FILENO);
    for (long long n = 1; n <= request.sweeps; ++n) {
        if (progress) std::fprintf(stderr, "\rzemro: sweep %lld of %lld", n, request.sweeps);
        const ViStatus status = ZEMRO_ReadYTrace(vi, kTrace, static_cast<ViInt32>(request.timeoutMs),
                                                 static_cast<ViInt32>(levels.size()), &actual, levels.data());
        if (progress && status < 0) std::fputc('\n', stderr);
        session.check(status, "sweep " + std::to_string(n) + " (reading " + kTrace + ")");
    }
    if (progress) std::fputc('\n', stderr);
    levels.resize(static_cast<std::size_t>(std::clamp<ViInt32>(actual, 0, static_cast<ViInt32>(levels.size()))));
    spectrum.levels = std::move(levels);
    if (spectrum.levels.empty()) throw DriverFailure("the instrument sent an empty trace");

    const std::string unit = spectrum.levelUnit.empty() ? "" : " " + spectrum.levelUnit;
    const std::size_t peak = spectrum.peakIndex();
    std::printf("instrument: %s\n", identification.c_str());
    std::printf("range:      %s to %s (span %s)\n", formatEngineering(spectrum.startHz, "Hz", 7).c_str(),
                formatEngineering(spectrum.stopHz, "Hz", 7).c_str(),
                formatEngineering(spectrum.stopHz - spectrum.startHz, "Hz", 7).c_str());
    std::printf("points:     %zu\n", spectrum.levels.size());
    std::printf("rbw:        %s\n", formatEngineering(rbw, "Hz").c_str());
    std::printf("sweeps:     %lld (%s)\n", request.sweeps, request.mode.name);
    std::printf("peak:       %s at %s%s\n", formatEngineering(spectrum.frequencyAt(peak), "Hz", 7).c_str(),
                formatNumber(spectrum.levels[peak], 5).c_str(), unit.c_str());

    if (!request.csvPath.empty()) {
        writeFile(request.csvPath, spectrumCsv(spectrum));
        std::printf("csv:        %s\n", request.csvPath.c_str());
    }
    if (!request.plotPath.empty()) {
        PlotOptions plot;
        plot.title = "Spectrum of " + identification;
        // SVG folds runs of spaces, so the fields are set apart with bars.
        plot.caption = formatEngineering(spectrum.startHz, "Hz") + " to " + formatEngineering(spectrum.stopHz, "Hz") +
                       "  |  RBW " + formatEngineering(rbw, "Hz") + "  |  " + std::to_string(spectrum.levels.size()) +
                       " points  |  ref " + formatNumber(referenceLevel) + unit + "  |  " +
                       std::to_string(request.sweeps) + (request.sweeps == 1 ? " sweep, " : " sweeps, ") +
                       request.mode.name;
        plot.hasReferenceLevel = true;
        plot.referenceLevel = referenceLevel;
        writeFile(request.plotPath, renderSpectrumSvg(spectrum, plot));
        std::printf("plot:       %s\n", request.plotPath.c_str());
    }
    return 0;
}

}  // namespace zemro::tool
