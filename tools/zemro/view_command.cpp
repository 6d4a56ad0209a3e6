// SPDX-License-Identifier: MIT
// zemro view: sweeps without end and serves each sweep to browsers (see
// view_server.h), with the few settings a user touches most set from the
// page through the driver, each read back from the instrument afterwards.
// One thread talks to the instrument; the server's thread never does.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "commands.h"
#include "driver_session.h"
#include "engineering_units.h"
#include "json_text.h"
#include "limit_line.h"
#include "plot.h"
#include "spectrum.h"
#include "view_server.h"

namespace zemro::tool {

namespace {

// Turns one instrument session into a live view. runView() checks the command line, opens the
// session, builds the server and the viewer, and then runs two loops: the server's on the calling
// thread and ViewInstrument::run() on a second one. Page requests cross over through a queue that
// the sweeping thread empties between sweeps. Results go back as a JSON state text after each
// request and a binary message after each sweep. Copies of the latest sweep and settings, guarded
// by one mutex, serve the downloads. Whichever loop ends first stops the other, and the sweeper is
// joined before runView() returns.
constexpr const char *kContext = "zemro view";
// Handed to session_.call() with the sweep read, separately from the timeout that
// ZEMRO_ReadYTrace() itself gets.
constexpr long long kSweepGraceMs = 2000;
constexpr int kMarkers = 4;  // the page's marker table
// The display's level range below the reference level, as an analyzer's
// screen has it (10 divisions of 10 dB).
constexpr double kDisplayRangeDb = 100.0;
// The page's canvas and the plot box in it, in CSS pixels: the ticks are
// laid out here for that box, by the rules of the PNG plots.
constexpr double kCanvasWidth = 960, kCanvasHeight = 540;
// The box is 866 by 474 pixels. stateJson() sends these numbers to the page together with the tick
// positions computed from them, so both describe the same box.
constexpr double kPlotLeft = 64, kPlotRight = 930, kPlotTop = 16, kPlotBottom = 490;
constexpr double kTickFontPx = 12, kTickLineHeight = 15;
// A sweep message's fixed part: see view.js.
constexpr std::uint32_t kSweepMagic = 0x31564d5a;  // "ZMV1" read little-endian
// Five 32-bit fields take bytes 0 to 19, bytes 20 to 23 stay zero, and three doubles fill 24 to
// 47. With 48 a multiple of 8, the levels that follow start at an offset a browser can view as a
// Float64Array without copying.
constexpr std::size_t kSweepHeaderBytes = 48;

// The defaults named in this text are set in ViewRequest, and the trace modes and setting names
// live in their own tables, so a change there needs a matching change here.
const char *const kViewHelp =
    "usage: zemro view [--resource R] [--listen ADDRESS:PORT] [--token] [--trace TRACE1]\n"
    "                  [--limit FILE [--limit-lower]] [--timeout MS]\n"
    "Sweeps without end and serves the analyzer's live screen to browsers: the trace as it sweeps,\n"
    "the marker table, the limit verdict and a form for the range, RBW, reference level and its\n"
    "offset, points and trace mode (each setting applied through the driver and read back; a\n"
    "refusal shows the instrument's error text). The page and its script are part of the program.\n"
    "  --listen A:P   where to serve (default 127.0.0.1:8080; port 0 for any free one); an\n"
    "                 address other than loopback prints a one-time access token, which the\n"
    "                 page's address carries (?token=...): without it no data and no settings\n"
    "  --token        asks for an access token on loopback too (a machine shared with others)\n"
    "  --trace T      the trace shown, TRACE1 to TRACE6 (default TRACE1)\n"
    "  --limit FILE   an upper limit line of frequency_hz,level points (as zemro sweep takes it),\n"
    "                 drawn on the page with the instrument's PASS or FAIL after each sweep\n"
    "  --limit-lower  the --limit line is a lower one\n"
    "Prints the page's address on standard output and serves until Ctrl-C or SIGTERM.\n";

// Pairs the word used on the page with the driver's value. The table is read both ways:
// readSettings() turns a value into a word, applySetting() a word into a value.
struct TraceMode {
    const char *name;
    ViInt32 traceType;
};
constexpr TraceMode kTraceModes[] = {
    {"write", ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE},
    {"average", ZEMRO_VAL_TRACE_TYPE_AVERAGE},
    {"maxhold", ZEMRO_VAL_TRACE_TYPE_MAX_HOLD},
    {"minhold", ZEMRO_VAL_TRACE_TYPE_MIN_HOLD},
};

// The command line after checking. ViewInstrument keeps a reference to it and reads it from both
// threads without a lock, so it must outlive the viewer and stay unchanged once the viewer exists.
struct ViewRequest {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8080;
    // True just when --token was given. It is passed on as requireToken.
    bool token = false;
    std::string trace = "TRACE1";
    // Empty without --limit. In that case no verdict is queried, the page gets "limit": null and
    // the plots carry no line.
    std::optional<LimitLine> limit;
    long long timeoutMs = kDefaultTimeoutMs;
};

// "127.0.0.1:8080", "[::1]:0".
void parseListen(const std::string &text, ViewRequest &request)
{
    // The last colon divides the text, because an IPv6 address has colons of its own: "[::1]:0"
    // splits at index 5 into "[::1]" and "0", and the brackets then come off to leave "::1". A
    // text that starts with its last colon, such as ":8080", has no address and is refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError(std::string(kContext) + ": --listen: '" + text + "' is not ADDRESS:PORT");
    std::string address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    const std::optional<long long> port = parseEngineeringCount(text.substr(colon + 1), 0, 65535);
    // The digit test narrows what the engineering parser may accept: a port is plain decimal
    // digits, with no unit, prefix, sign or space.
    if (!port || text.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        throw UsageError(std::string(kContext) + ": --listen: '" + text.substr(colon + 1) + "' is not a port");
    // Checked before the instrument is touched; a host name would have to be
    // looked up, and which of its addresses is served would be a guess.
    unsigned char scratch[sizeof(in6_addr)];
    // Just the return values matter here. The buffer has the size of the larger IPv6 form, so
    // either family fits.
    if (inet_pton(AF_INET, address.c_str(), scratch) != 1 && inet_pton(AF_INET6, address.c_str(), scratch) != 1)
        throw UsageError(std::string(kContext) + ": --listen: '" + address + "' is no IP address");
    request.address = address;
    request.port = static_cast<std::uint16_t>(*port);
}

// ---- the settings in force ------------------------------------------------------

struct ViewSettings {
    std::string identification;
    // Frequencies in Hz, the sweep time in seconds, and the reference level in the unit named by
    // levelUnit.
    double startHz = 0, stopHz = 0, rbwHz = 0, referenceLevel = 0, referenceOffset = 0, sweepTimeS = 0;
    bool rbwAuto = false;
    ViInt32 points = 0;
    std::string mode, levelUnit;
};

// Reads the instrument afresh through the driver. It must run on the thread that owns the session,
// and the order matters: the cache is dropped before the first setting is read, or the values
// could be those last requested instead of those in force.
ViewSettings readSettings(const DriverSession &session, const std::string &trace)
{
    ViewSettings s;
    s.identification = session.getString(ZEMRO_ATTR_ID_QUERY_RESPONSE);
    // What the instrument holds, not what the driver was last asked to set.
    session.call("forgetting the cached settings", [&] { return ZEMRO_InvalidateAllAttributes(session.vi()); });
    s.startHz = session.getReal(ZEMRO_ATTR_FREQUENCY_START);
    s.stopHz = session.getReal(ZEMRO_ATTR_FREQUENCY_STOP);
    s.rbwHz = session.getReal(ZEMRO_ATTR_RESOLUTION_BANDWIDTH);
    ViBoolean automatic = VI_FALSE;
    session.call("reading the automatic resolution bandwidth", [&] {
        return ZEMRO_GetAttributeViBoolean(session.vi(), "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, &automatic);
    });
    s.rbwAuto = automatic != VI_FALSE;
    // sweepOnce() sizes its read buffer from this count, so it has to be read back after a change
    // and before the next sweep.
    s.points = session.getInt(ZEMRO_ATTR_NUMBER_OF_SWEEPS);
    s.referenceLevel = session.getReal(ZEMRO_ATTR_REFERENCE_LEVEL);
    s.referenceOffset = session.getReal(ZEMRO_ATTR_REFERENCE_LEVEL_OFFSET);
    s.sweepTimeS = session.getReal(ZEMRO_ATTR_SWEEP_TIME);
    s.levelUnit = levelUnitName(session.getInt(ZEMRO_ATTR_AMPLITUDE_UNITS));
    const ViInt32 type = session.getInt(ZEMRO_ATTR_TRACE_TYPE, trace.c_str());
    // Stays "other" when the instrument is in a trace mode outside the table. The page can be
    // shown that word but cannot set it, since applySetting() looks names up in the same table.
    s.mode = "other";
    for (const TraceMode &m : kTraceModes)
        if (m.traceType == type) s.mode = m.name;
    return s;
}

// Fills in the axis and unit but leaves the levels empty. That is enough for xAxisFor() in
// stateJson(), while sweepOnce() adds the levels afterwards.
Spectrum spectrumOf(const ViewSettings &s)
{
    Spectrum spectrum;
    spectrum.startHz = s.startHz;
    spectrum.stopHz = s.stopHz;
    spectrum.sweepTimeS = s.sweepTimeS;
    spectrum.levelUnit = s.levelUnit;
    return spectrum;
}

// The layout is computed in a scaled unit, and factor brings the values back to the base unit.
// With a factor of 1e6, a tick at 100 is sent with value 1e8 and its label as laid out. "at" is a
// position on the canvas, so it is not multiplied.
std::string axisJson(const AxisLayout &axis, double factor)
{
    std::string json = "{\"low\": " + jsonNumber(axis.low * factor) + ", \"high\": " + jsonNumber(axis.high * factor) +
                       ", \"ticks\": [";
    for (std::size_t i = 0; i < axis.ticks.size(); ++i)
        json += std::string(i ? ", " : "") + "{\"value\": " + jsonNumber(axis.ticks[i].value * factor) +
                ", \"label\": " + jsonString(axis.ticks[i].label) + ", \"at\": " + jsonNumber(axis.ticks[i].labelCentre) + "}";
    return json + "]}";
}

// The settings and the axes the page draws them on, as one JSON text.
std::string stateJson(const ViewSettings &s, const std::optional<LimitLine> &limit, const LabelExtent &labelWidth)
{
    const Spectrum spectrum = spectrumOf(s);
    const XAxis x = xAxisFor(spectrum);
    const AxisSpace xSpace{kPlotLeft, kPlotRight, 1.0, kCanvasWidth - 1.0, 12.0};
    // The ends are divided by the factor so that the labels come out in the scaled unit.
    // axisJson() multiplies them back below, so both places must use the same factor.
    const AxisLayout xLayout = layoutAxis(x.low / x.factor, x.high / x.factor, !(x.high > x.low), xSpace,
                                          TickLabelStyle::Plain, labelWidth);
    // The range starts as the 100 dB below the reference level and widens to take in each limit
    // point. With a reference level of -20 and limit points at -10 and -130, it grows from [-120,
    // -20] to [-130, -10]. A limit inside the range changes nothing.
    double low = s.referenceLevel - kDisplayRangeDb, high = s.referenceLevel;
    if (limit)
        for (const LimitPoint &p : limit->points) low = std::min(low, p.level), high = std::max(high, p.level);
    // The bottom of the box comes first because canvas y grows downwards, so the low level belongs
    // to the larger coordinate, 490. Half a line of slack at either end, 8.5 to 497.5, lets a
    // label centred on the box's edge fit.
    const AxisSpace ySpace{kPlotBottom, kPlotTop, kPlotTop - kTickLineHeight / 2, kPlotBottom + kTickLineHeight / 2,
                           kTickLineHeight * 0.8};
    // Labels on this axis are stacked, so the extent that could make them collide is their height,
    // which is the same for any text.
    const AxisLayout yLayout = layoutAxis(low, high, true, ySpace, TickLabelStyle::Plain,
                                          [](const std::string &) { return kTickLineHeight; });
    std::string json = "{\"state\": {\"instrument\": " + jsonString(s.identification);
    json += ", \"start_hz\": " + jsonNumber(s.startHz) + ", \"stop_hz\": " + jsonNumber(s.stopHz);
    // Centre and span are derived from the two edges here, not queried, so the four numbers agree
    // with each other.
    json += ", \"center_hz\": " + jsonNumber((s.startHz + s.stopHz) / 2) + ", \"span_hz\": " + jsonNumber(s.stopHz - s.startHz);
    json += ", \"rbw_hz\": " + jsonNumber(s.rbwHz) + ", \"rbw_auto\": " + (s.rbwAuto ? "true" : "false");
    json += ", \"points\": " + std::to_string(s.points);
    json += ", \"reference_level\": " + jsonNumber(s.referenceLevel) + ", \"reference_offset\": " + jsonNumber(s.referenceOffset);
    json += ", \"sweep_time_s\": " + jsonNumber(s.sweepTimeS);
    json += ", \"mode\": " + jsonString(s.mode) + ", \"level_unit\": " + jsonString(s.levelUnit);
    json += ", \"text\": {\"start\": " + jsonString(formatEngineering(s.startHz, "Hz", 9)) +
            ", \"stop\": " + jsonString(formatEngineering(s.stopHz, "Hz", 9)) +
            ", \"center\": " + jsonString(formatEngineering((s.startHz + s.stopHz) / 2, "Hz", 9)) +
            ", \"span\": " + jsonString(formatEngineering(s.stopHz - s.startHz, "Hz", 9)) +
            ", \"rbw\": " + jsonString(formatEngineering(s.rbwHz, "Hz", 6)) + "}";
    json += "}, \"plot\": {\"width\": " + jsonNumber(kCanvasWidth) + ", \"height\": " + jsonNumber(kCanvasHeight) +
            ", \"left\": " + jsonNumber(kPlotLeft) + ", \"right\": " + jsonNumber(kPlotRight) +
            ", \"top\": " + jsonNumber(kPlotTop) + ", \"bottom\": " + jsonNumber(kPlotBottom) +
            ", \"font_px\": " + jsonNumber(kTickFontPx) + "}";
    // The x axis in its own unit (Hz, or s for a zero span), points spread evenly over [first, last].
    json += ", \"x\": " + axisJson(xLayout, x.factor) + ", \"x_title\": " + jsonString(x.title);
    // These ends are in the base unit, like the tick values axisJson() sends, and not in the
    // scaled unit of the labels.
    json += ", \"x_first\": " + jsonNumber(x.low) + ", \"x_last\": " + jsonNumber(x.high);
    json += ", \"y\": " + axisJson(yLayout, 1.0) + ", \"y_title\": " + jsonString("Level (" + (s.levelUnit.empty() ? std::string("?") : s.levelUnit) + ")");
    json += ", \"limit\": ";
    if (limit) {
        json += "{\"type\": " + jsonString(limit->lower ? "lower" : "upper") + ", \"points\": [";
        for (std::size_t i = 0; i < limit->points.size(); ++i)
            json += std::string(i ? ", " : "") + "[" + jsonNumber(limit->points[i].frequencyHz) + ", " +
                    jsonNumber(limit->points[i].level) + "]";
        json += "]}";
    } else {
        json += "null";
    }
    return json + "}";
}

// ---- what the page may ask for --------------------------------------------------

// A failure to tell the page, with the instrument's text when it gave one.
struct Refusal {
    // Not derived from std::exception, so a handler for that type would miss it. handleRequests()
    // catches it by name and sends the text as the answer.
    std::string text;
};

// One row of the marker table, filled by readMarkers() after a sweep. delta is this program's own
// record of the marker's kind, while x and y come from the driver.
struct MarkerReading {
    int number;
    bool delta;
    double x, y;
};

// Holds the sweeping side and what it shares with the server's thread. enqueue(), download() and
// stop() may be called while run() is busy on another thread. The rest uses the session or
// unguarded fields, so it belongs to the sweeping thread, except start(), which must finish before
// that thread begins. The session, request and server are held by reference and must outlive this
// object.
class ViewInstrument {
public:
    ViewInstrument(const DriverSession &session, const ViewRequest &request, ViewServer &server)
        : session_(session), request_(request), server_(server), labelWidth_(plotLabelWidth(kTickFontPx))
    {
    }

    // From the server's thread: the request waits for the end of the sweep in progress.
    void enqueue(std::string request, std::function<void(std::string)> reply)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.emplace_back(std::move(request), std::move(reply));
    }

    void start()
    {
        const ViSession vi = session_.vi();
        // Single sweeps: each read starts one, so a setting changes between two.
        session_.call("stopping continuous sweeps",
                      [&] { return ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, VI_FALSE); });
        if (request_.limit) defineLimitLine(session_, *request_.limit);
        session_.checkErrorQueue("configuring the view");
        // The first publication fills settings_, which sweepOnce() relies on for its point count
        // and frequencies, so start() has to come before run().
        publishSettings();
    }

    // Sweeps until stop(); a failure of the instrument ends the loop with its text.
    void run()
    {
        // The flag is looked at once per round, so stop() takes effect after the sweep in
        // progress. Requests are handled before the sweep, so a changed setting already shows in
        // the next trace.
        while (!stopping_.load()) {
            handleRequests();
            sweepOnce();
        }
    }
    void stop() { stopping_.store(true); }

    // Gives nothing before the first sweep is complete, and nothing for a name other than "csv" or
    // "png". The data is copied under the lock and formatted after it is released, so drawing a
    // plot does not hold up the sweeping thread.
    std::optional<ViewDownload> download(const std::string &name)
    {
        Spectrum spectrum;
        ViewSettings settings;
        std::optional<bool> failed;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!latest_) return std::nullopt;
            spectrum = *latest_;
            settings = settings_;
            failed = latestFailed_;
        }
        if (name == "csv") return ViewDownload{"text/csv", "sweep.csv", spectrumCsv(spectrum)};
        if (name == "png") return ViewDownload{"image/png", "sweep.png", pngOf(spectrum, settings, failed)};
        return std::nullopt;
    }

private:
    void publishSettings()
    {
        ViewSettings settings = readSettings(session_, request_.trace);
        // The driver reads and the publication happen before the lock is taken, so a download
        // never waits for the instrument. Storing the settings last is harmless to sweeps, which
        // run on this same thread.
        server_.publishState(stateJson(settings, request_.limit, labelWidth_));
        const std::lock_guard<std::mutex> lock(mutex_);
        settings_ = std::move(settings);
    }

    void handleRequests()
    {
        std::vector<std::pair<std::string, std::function<void(std::string)>>> requests;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // The swap empties the queue in one step and frees the lock before any driver call.
            // Requests arriving meanwhile wait for the next round, and those taken are answered in
            // order of arrival.
            requests.swap(requests_);
        }
        for (auto &[text, reply] : requests) {
            // The answer is a single JSON member without its enclosing braces.
            std::string answer = "\"ok\": true";
            try {
                apply(text);
            } catch (const Refusal &refusal) {
                answer = "\"error\": " + jsonString(refusal.text);
            } catch (const UsageError &error) {
                answer = "\"error\": " + jsonString(error.what());
            } catch (const DriverFailure &error) {
                answer = "\"error\": " + jsonString(error.what());
            }
            // Whatever happened, the page shows what the instrument now holds.
            publishSettings();
            reply(answer);
        }
    }

    void apply(const std::string &text);
    void applySetting(const std::string &name, const std::string &value);
    void applyMarker(const std::string &action, const std::vector<std::string> &words);
    void sweepOnce();
    std::vector<MarkerReading> readMarkers();
    std::string pngOf(const Spectrum &spectrum, const ViewSettings &settings, std::optional<bool> failed) const;

    const DriverSession &session_;
    const ViewRequest &request_;
    ViewServer &server_;
    LabelExtent labelWidth_;
    std::atomic<bool> stopping_{false};
    // The read buffer, kept between sweeps so that it is resized just when the point count
    // changes.
    std::vector<ViReal64> levels_;
    std::uint32_t sequence_ = 0;
    // Indexed by marker number, so slot 0 is unused. These flags record what was done through the
    // page, not what the instrument reports. Each changes after its driver call has succeeded, so
    // a failed call leaves them as they were.
    bool markerOn_[kMarkers + 1] = {};
    bool markerDelta_[kMarkers + 1] = {};

    std::mutex mutex_;  // guards what follows
    std::vector<std::pair<std::string, std::function<void(std::string)>>> requests_;
    // Written by publishSettings() and copied by readers. Since the sweeping thread is the one
    // that writes it, the copy sweepOnce() takes stays valid for its whole sweep.
    ViewSettings settings_;
    std::optional<Spectrum> latest_;
    // Empty when there is no limit line; otherwise true means the sweep failed it.
    std::optional<bool> latestFailed_;
};

// At most `most` words; the last takes the rest of the line, so that a
// value may hold a space ("1.5 GHz").
std::vector<std::string> splitWords(const std::string &text, std::size_t most)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size() && words.size() < most) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const std::size_t end = words.size() + 1 == most ? std::string::npos : text.find(' ', start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? text.size() : end;
    }
    return words;
}

// The trailing space in the prefix test keeps longer words such as "settle" out. A "set" without a
// value falls through to the refusal, while "marker off" goes on to applyMarker(), which asks for
// the number.
void ViewInstrument::apply(const std::string &text)
{
    if (text.rfind("set ", 0) == 0) {
        const std::vector<std::string> words = splitWords(text, 3);
        if (words.size() == 3) return applySetting(words[1], words[2]);
    }
    if (text.rfind("marker ", 0) == 0) {
        const std::vector<std::string> words = splitWords(text, 4);
        if (words.size() >= 2) return applyMarker(words[1], words);
    }
    throw Refusal{"unknown request"};
}

// The value goes through the same option parser as `zemro sweep --NAME VALUE`.
void ViewInstrument::applySetting(const std::string &name, const std::string &value)
{
    // The names the page may use, checked before a name is turned into an option. "set span 1.5
    // GHz" then becomes the two arguments "--span" and "1.5 GHz".
    static constexpr Option kSettings[] = {{"start", true}, {"stop", true}, {"center", true}, {"span", true}, {"rbw", true}, {"ref-level", true}, {"ref-offset", true}, {"points", true}, {"mode", true}};
    bool known = false;
    for (const Option &o : kSettings) known = known || name == o.name;
    if (!known) throw Refusal{"'" + name + "' is no setting of the page"};
    const std::string context = kContext;
    const std::vector<std::string> args = {"--" + name, value};
    const ParsedArguments parsed = parseArguments(args, kSettings, context);
    const ViSession vi = session_.vi();
    // The values from the last read-back. They supply the edge or the centre that the request
    // leaves alone.
    const ViewSettings now = [&] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return settings_;
    }();
    const auto setReal = [&](const char *what, ViAttr attribute, double v) {
        session_.call(what, [&] { return ZEMRO_SetAttributeViReal64(vi, "", attribute, v); });
    };
    if (name == "start" || name == "stop" || name == "center" || name == "span") {
        const double v = frequencyOption(parsed, name, context);
        double start = now.startHz, stop = now.stopHz;
        if (name == "start") start = v;
        if (name == "stop") stop = v;
        // The centre moves with the span kept: from 100-200 MHz, a centre of 500 MHz gives 450-550
        // MHz. A new span keeps the centre instead, so 20 MHz gives 140-160 MHz, and a span of 0
        // puts both edges on the centre.
        if (name == "center") start = v - (now.stopHz - now.startHz) / 2, stop = v + (now.stopHz - now.startHz) / 2;
        if (name == "span") {
            if (v < 0) throw UsageError("--span is negative");
            start = (now.startHz + now.stopHz) / 2 - v / 2, stop = (now.startHz + now.stopHz) / 2 + v / 2;
        }
        // Reached in practice by "start" and "stop", which move one edge and can cross the other.
        // Equal edges pass.
        if (stop < start) throw UsageError("the stop frequency would be below the start");
        // The instrument keeps start <= stop, so the edge that keeps it so moves first.
        if (start > now.stopHz) {
            setReal("setting the stop frequency", ZEMRO_ATTR_FREQUENCY_STOP, stop);
            setReal("setting the start frequency", ZEMRO_ATTR_FREQUENCY_START, start);
        } else {
            setReal("setting the start frequency", ZEMRO_ATTR_FREQUENCY_START, start);
            setReal("setting the stop frequency", ZEMRO_ATTR_FREQUENCY_STOP, stop);
        }
    } else if (name == "rbw") {
        // Tested before the value is parsed as a frequency, since "auto" is a word and goes to a
        // different attribute.
        if (value == "auto") {
            session_.call("setting the automatic resolution bandwidth", [&] {
                return ZEMRO_SetAttributeViBoolean(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, VI_TRUE);
            });
        } else {
            const double v = frequencyOption(parsed, name, context);
            if (v <= 0) throw UsageError("--rbw must be above 0");
            setReal("setting the resolution bandwidth", ZEMRO_ATTR_RESOLUTION_BANDWIDTH, v);
        }
    } else if (name == "ref-level") {
        setReal("setting the reference level", ZEMRO_ATTR_REFERENCE_LEVEL, numberOption(parsed, name, context));
    } else if (name == "ref-offset") {
        setReal("setting the reference level offset", ZEMRO_ATTR_REFERENCE_LEVEL_OFFSET, numberOption(parsed, name, context));
    } else if (name == "points") {
        // The upper bound keeps the narrowing to ViInt32 below exact. The read buffer follows once
        // publishSettings() has read the count back.
        const long long n = countOption(parsed, name, 1, 1000001, context);
        session_.call("setting the sweep points",
                      [&] { return ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, static_cast<ViInt32>(n)); });
    } else if (name == "mode") {
        const TraceMode *mode = nullptr;
        for (const TraceMode &m : kTraceModes)
            if (value == m.name) mode = &m;
        if (!mode) throw UsageError("--mode: '" + value + "' is not write, average, maxhold or minhold");
        session_.call("setting the trace mode", [&] {
            // The mode belongs to the trace being shown, so its name is passed here where the
            // other settings pass an empty string.
            return ZEMRO_SetAttributeViInt32(vi, request_.trace.c_str(), ZEMRO_ATTR_TRACE_TYPE, mode->traceType);
        });
    }
    // Runs after the last write, so an error is looked for under the name of the setting that was
    // just changed.
    session_.checkErrorQueue("setting " + name);
}

// words holds "marker", the action, the marker number and, for "place", a position. Actions that
// need a visible marker call switchOn() first; "normal" and "off" do not.
void ViewInstrument::applyMarker(const std::string &action, const std::vector<std::string> &words)
{
    if (words.size() < 3) throw Refusal{"which marker?"};
    const std::optional<long long> number = parseEngineeringCount(words[2], 1, kMarkers);
    if (!number) throw Refusal{"a marker of the page is 1 to " + std::to_string(kMarkers)};
    const ViInt32 n = static_cast<ViInt32>(*number);
    const ViSession vi = session_.vi();
    const auto search = [&](ViInt32 how, const char *what) {
        session_.call(what, [&] { return ZEMRO_MarkerSearch(vi, n, how); });
        // The errors are drained here instead of being left to the check at the end, so a search
        // that finds no peak becomes a refusal for the page with the instrument's first error in
        // it. The marker stays on and keeps being read.
        const std::vector<std::string> errors = session_.drainErrors();
        if (!errors.empty()) {
            // Leaves no execution error behind for the status checks that follow.
            session_.call("clearing the instrument status", [&] { return ZEMRO_WriteInstrData(vi, "*CLS\n"); });
            throw Refusal{std::string(what) + ": the instrument reports " + errors.front()};
        }
    };
    // Sends the configuration just once per marker, until "off" clears the flag.
    const auto switchOn = [&] {
        if (!markerOn_[n])
            session_.call("switching the marker on", [&] { return ZEMRO_ConfigureMarkerEnabled(vi, n, ZEMRO_VAL_MARKER_TYPE_POSITION); });
        markerOn_[n] = true;
    };
    if (action == "peak") {
        switchOn();
        search(ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX, "peak search");
    } else if (action == "next") {
        switchOn();
        search(ZEMRO_VAL_MARKER_SEARCH_TYPE_NEXT_MAX, "next peak");
    } else if (action == "delta") {
        // Marker 1 can be made normal but not delta, because the other markers measure against it.
        if (n == 1) throw Refusal{"marker 1 is the reference of the delta markers"};
        switchOn();
        session_.call("making the marker a delta marker", [&] { return ZEMRO_MakeMarkerDelta(vi, n, VI_TRUE); });
        markerDelta_[n] = true;
    } else if (action == "normal") {
        session_.call("making the marker a normal marker", [&] { return ZEMRO_MakeMarkerDelta(vi, n, VI_FALSE); });
        // Does not touch markerOn_, so a marker that is off stays out of the table.
        markerDelta_[n] = false;
    } else if (action == "place" && words.size() == 4) {
        const EngineeringRead at = readEngineering(words[3], "Hz");
        if (!at.value) throw UsageError("'" + words[3] + "' is no position");
        switchOn();
        session_.call("moving the marker", [&] { return ZEMRO_MoveMarker(vi, n, *at.value); });
    } else if (action == "off") {
        session_.call("switching the marker off", [&] { return ZEMRO_ConfigureMarkerEnabled(vi, n, ZEMRO_VAL_MARKER_TYPE_OFF); });
        // The delta flag goes too, so a marker switched on again later is listed as a normal one.
        markerOn_[n] = markerDelta_[n] = false;
    } else {
        throw Refusal{"unknown marker request"};
    }
    session_.checkErrorQueue("the marker request");
}

// Called after the trace read on the same thread, so no request can move a marker between the
// sweep and its readings. The result is in marker order and is empty when the page has switched
// none on.
std::vector<MarkerReading> ViewInstrument::readMarkers()
{
    std::vector<MarkerReading> readings;
    const int on = static_cast<int>(std::count(markerOn_ + 1, markerOn_ + kMarkers + 1, true));
    for (int n = 1; n <= kMarkers; ++n) {
        if (!markerOn_[n]) continue;
        MarkerReading r{n, markerDelta_[n], 0, 0};
        // The level query names no marker: it reads the active one.
        const std::string name = std::to_string(n);
        // Needed once two or more are on, or each query could return the level of whichever marker
        // was active last. With a single one on, the extra call per sweep is saved.
        if (on > 1)
            session_.call("making marker " + name + " the active one",
                          [&] { return ZEMRO_SetActiveMarker(session_.vi(), name.c_str()); });
        session_.call("reading marker " + std::to_string(n),
                      [&] { return ZEMRO_QueryMarker(session_.vi(), n, &r.x, &r.y); });
        readings.push_back(r);
    }
    return readings;
}

// The bytes are copied in the host's order, so the message layout holds on a little-endian host.
// The offset may be unaligned, but the string must already be long enough.
void putLittle32(std::string &out, std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); }
void putDouble(std::string &out, std::size_t at, double v) { std::memcpy(&out[at], &v, 8); }

// One sweep, as one binary message: a 48-byte header (magic, sequence,
// points, flags, the JSON's length; start, stop and the sweep's end in ms
// since the epoch), the levels as float64, and a JSON text with the markers
// and the limit verdict.
void ViewInstrument::sweepOnce()
{
    const ViewSettings settings = [&] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return settings_;
    }();
    // At least one element, so the driver is given a real buffer even if the point count read back
    // was 0.
    levels_.resize(static_cast<std::size_t>(std::max<ViInt32>(settings.points, 1)));
    ViInt32 actual = 0;
    const std::string what = "sweeping (reading " + request_.trace + ")";
    session_.call(
        what,
        [&] {
            return ZEMRO_ReadYTrace(session_.vi(), request_.trace.c_str(), static_cast<ViInt32>(session_.timeoutMs()),
                                    static_cast<ViInt32>(levels_.size()), &actual, levels_.data());
        },
        kSweepGraceMs);
    const double endMs =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The driver's count is held between 0 and the buffer's size before it is used as a length, so
    // the copies below stay inside levels_. The trace may be shorter than the point count asked
    // for.
    const std::size_t n = static_cast<std::size_t>(std::clamp<ViInt32>(actual, 0, static_cast<ViInt32>(levels_.size())));
    std::optional<bool> failed;
    // Asked after the sweep and before the message is built, so the verdict sent along belongs to
    // these levels.
    if (request_.limit) failed = limitLineFailed(session_);
    const std::vector<MarkerReading> markers = readMarkers();

    std::string json = "{\"markers\": [";
    for (std::size_t i = 0; i < markers.size(); ++i)
        json += std::string(i ? ", " : "") + "{\"n\": " + std::to_string(markers[i].number) +
                ", \"delta\": " + (markers[i].delta ? "true" : "false") + ", \"x\": " + jsonNumber(markers[i].x) +
                ", \"y\": " + jsonNumber(markers[i].y) + "}";
    json += "], \"verdict\": ";
    json += failed ? (*failed ? "\"FAIL\"" : "\"PASS\"") : "null";
    json += "}";

    // Zero-filled, which also settles the unused bytes 20 to 23. With 1001 points and 40 bytes of
    // JSON the size is 48 + 8008 + 40 = 8096, and the JSON starts at byte 8056.
    auto message = std::make_shared<std::string>(kSweepHeaderBytes + n * 8 + json.size(), '\0');
    putLittle32(*message, 0, kSweepMagic);
    // Incremented first, so the first sweep is number 1. Being unsigned, it wraps to 0 after
    // 4294967295.
    putLittle32(*message, 4, ++sequence_);
    putLittle32(*message, 8, static_cast<std::uint32_t>(n));
    // Bit 0 says that there is a verdict and bit 1 that it is a failure: 0 without a limit line, 1
    // for PASS, 3 for FAIL.
    putLittle32(*message, 12, failed ? (*failed ? 3u : 1u) : 0u);
    putLittle32(*message, 16, static_cast<std::uint32_t>(json.size()));
    putDouble(*message, 24, settings.startHz);
    putDouble(*message, 32, settings.stopHz);
    putDouble(*message, 40, endMs);
    std::memcpy(&(*message)[kSweepHeaderBytes], levels_.data(), n * 8);
    std::memcpy(&(*message)[kSweepHeaderBytes + n * 8], json.data(), json.size());
    // Ownership passes to the server as a shared pointer and message is empty from here on. Each
    // sweep builds a new buffer, so one handed over earlier is not overwritten.
    server_.publishSweep(std::move(message));

    Spectrum spectrum = spectrumOf(settings);
    // A copy of the first n levels, because levels_ is filled again by the next sweep and may hold
    // leftovers beyond n.
    spectrum.levels.assign(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(n));
    const std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(spectrum);
    latestFailed_ = failed;
}

// Called from download() with copies, outside the lock. It touches neither the session nor the
// unguarded fields, just the constant request, so it can draw while a sweep is running.
std::string ViewInstrument::pngOf(const Spectrum &spectrum, const ViewSettings &settings, std::optional<bool> failed) const
{
    PlotOptions plot;
    plot.title = "Spectrum of " + settings.identification;
    plot.caption = formatEngineering(spectrum.startHz, "Hz", 7) + " to " + formatEngineering(spectrum.stopHz, "Hz", 7) +
                   "   RBW " + formatEngineering(settings.rbwHz, "Hz") + "   " + std::to_string(spectrum.levels.size()) +
                   " points   ref " + formatNumber(settings.referenceLevel) + " " + settings.levelUnit + "   " +
                   settings.mode;
    plot.hasReferenceLevel = true;
    plot.referenceLevel = settings.referenceLevel;
    plot.peaks = spectrum.findPeaks();
    if (request_.limit) {
        for (const LimitPoint &p : request_.limit->points) plot.limitLine.emplace_back(p.frequencyHz, p.level);
        // Without a verdict the text stays unset and verdictFailed is false.
        if (failed) plot.verdict = *failed ? "limit FAIL" : "limit PASS";
        plot.verdictFailed = failed.value_or(false);
    }
    const char *directory = std::getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/zemro-view-XXXXXX";
    // mkstemp() replaces the six X's in the string itself, which is why it gets path.data(), and
    // creates a file that did not exist before. The descriptor is closed at once because the plot
    // is written by path.
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("no temporary file for the PNG");
    close(fd);
    std::string body;
    try {
        writeSpectrumPlot(spectrum, plot, path, PlotFormat::Png);
        if (FILE *file = std::fopen(path.c_str(), "rb")) {
            char chunk[65536];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) body.append(chunk, got);
            std::fclose(file);
        }
    } catch (...) {
        // Removes the file when drawing or reading throws, then lets the same exception continue.
        // The normal path removes it below.
        unlink(path.c_str());
        throw;
    }
    unlink(path.c_str());
    return body;
}

}  // namespace

int runView(const std::vector<std::string> &args)
{
    static constexpr Option kOptions[] = {
        kResourceOption,
        kToneOption,
        kHelpOption,
        kTimeoutOption,
        kBackendOption,
        {"listen", true},
        {"token", false},
        {"trace", true},
        {"limit", true},
        {"limit-lower", false},
    };
    // The arguments are checked before chooseInstrument() and the session, so a typing error is
    // reported without contacting the instrument.
    const ParsedArguments parsed = parseArguments(args, kOptions, kContext);
    if (parsed.has("help")) {
        std::printf("%s%s", kViewHelp, kInstrumentHelp);
        return 0;
    }
    if (!parsed.positional().empty())
        throw UsageError(std::string(kContext) + ": unexpected argument '" + parsed.positional()[0] + "'");
    ViewRequest request;
    if (const auto listen = parsed.value("listen")) parseListen(*listen, request);
    request.token = parsed.has("token");
    if (const auto trace = parsed.value("trace")) {
        // Exactly six characters, capitals and a digit from 1 to 6: "TRACE6" passes, "TRACE0",
        // "TRACE10" and "trace1" do not.
        const bool valid = trace->size() == 6 && trace->rfind("TRACE", 0) == 0 && (*trace)[5] >= '1' && (*trace)[5] <= '6';
        if (!valid) throw UsageError(std::string(kContext) + ": --trace: '" + *trace + "' is not TRACE1 to TRACE6");
        request.trace = *trace;
    }
    request.timeoutMs = timeoutOption(parsed, kContext);
    request.limit = limitLineOption(parsed, kContext);

    ViewServerOptions serverOptions;
    serverOptions.address = request.address;
    serverOptions.port = request.port;
    const Instrument instrument = chooseInstrument(parsed, kContext);
    const DriverSession session(instrument.resource, request.timeoutMs, kContext, instrument.backend);
    // The viewer needs the server in its constructor and the server's callbacks need the viewer,
    // so the callbacks capture this still empty pointer by reference. It must be set before
    // server->run() starts handling requests.
    std::unique_ptr<ViewInstrument> viewer;
    std::unique_ptr<ViewServer> server;
    serverOptions.requireToken = request.token;
    try {
        server = std::make_unique<ViewServer>(
            serverOptions, [&](const std::string &text, std::function<void(std::string)> reply) { viewer->enqueue(text, std::move(reply)); },
            [&](const std::string &name) { return viewer->download(name); });
    } catch (const std::runtime_error &error) {
        throw UsageError(std::string(kContext) + ": --listen: " + error.what());
    }
    viewer = std::make_unique<ViewInstrument>(session, request, *server);
    // Runs on this thread before the sweeper exists. If the instrument refuses the setup, the
    // exception leaves runView() before an address is printed.
    viewer->start();

    // An IPv6 address needs brackets in a URL: "::1" becomes "[::1]". The port printed next comes
    // from the server, not the request, so --listen with port 0 shows the one really in use.
    const std::string host = request.address.find(':') != std::string::npos ? "[" + request.address + "]" : request.address;
    std::printf("zemro view: http://%s:%u/%s\n", host.c_str(), server->port(),
                server->token().empty() ? "" : ("?token=" + server->token()).c_str());
    // Standard output is buffered when it goes to a pipe or file, and without the flush a program
    // waiting for the address would not see it while the server runs.
    std::fflush(stdout);

    std::string failure;
    std::thread sweeper([&] {
        try {
            viewer->run();
        } catch (const std::exception &error) {
            // An exception leaving the thread would terminate the process, so its text is kept
            // instead. It is written before the join and read after it, which makes a lock
            // unnecessary.
            failure = error.what();
        }
        // Lets server->run() return on the calling thread when sweeping ends by itself, as it does
        // after an instrument failure.
        server->stop();
    });
    server->run();
    // When the server ended first, this asks the sweeper to finish, and the join then waits for
    // the sweep in progress. The join must come before the return, since the thread uses locals of
    // this function.
    viewer->stop();
    sweeper.join();
    // Raised again on the calling thread, so an instrument failure ends the command as an error,
    // while an ordinary stop returns 0.
    if (!failure.empty()) throw DriverFailure(failure);
    return 0;
}

}  // namespace zemro::tool
