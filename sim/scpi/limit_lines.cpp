// SPDX-License-Identifier: MIT
#include "limit_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "command_table.h"
#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

// Answers the SCPI commands for limit lines: settings and point lists are kept as text in the
// instrument model, the latest trace is tested against a line, and lines are saved to and loaded
// from named files. The table at the end ties header patterns to handlers. Handlers for one line
// check its number, then rewrite the key to that line's own before touching the model. onValueList
// writes comma-separated text that lineFails reads back through parseList, so both must agree on
// the format. lineFails also walks the segments in one pass, which works because onValueList
// refuses descending frequencies.
constexpr int kLineCount = 6;
// As many points as a line of the analyzer holds; a longer list is refused
// rather than kept, so that a client cannot grow the model without bound.
constexpr std::size_t kMaxPoints = 200;
// Counted in characters; a name of exactly this length is still accepted, an empty one is not.
constexpr std::size_t kMaxFileName = 256;

// Everything one line holds, with the value a fresh or deleted line has.
struct Leaf {
    // Must be spelled as lineKey and the handlers spell it, with short forms and the ":DATA" node
    // written out, or clearing and saving would miss the stored value.
    const char *name;  // the normalised header after "CALC:LLIN<n>:"
    const char *initial;
};
// Clearing, storing and loading a line all go by this table, so a new per-line setting needs an
// entry here as well as a command row, and its initial value should match the row's default. The
// test switch and the control domain are absent because all lines share them: deleting lines or
// loading a file leaves them alone.
constexpr Leaf kLeaves[] = {
    {"DISP", "0"},
    {"TRAC", "1"},
    {"TYPE", "UPP"},
    {"CONT:INT:TYPE", "LIN"},
    {"AMPL:INT:TYPE", "LOG"},
    {"FREQ:CMOD:REL", "0"},
    {"AMPL:CMOD:REL", "0"},
    {"MARG:STAT", "0"},
    {"MARG", "0"},
    {"CONT:DATA", ""},
    {"UPP:DATA", ""},
    {"LOW:DATA", ""},
};

std::string lineKey(int line, std::string_view leaf)
{
    std::string key = "CALC:LLIN";
    if (line != 1) key += std::to_string(line);
    key += ':';
    key += leaf;
    return key;
}

// The part of a normalised header after its LLIN node: "CALC2:LLIN3:TRAC" -> "TRAC".
std::string leafOf(const std::string &key)
{
    // In "CALC2:LLIN3:TRAC" the node is found at 6 and the next colon at 11, so the leaf starts at
    // 12. Searching from the node skips the colon after CALC2. A key without the node, or with
    // nothing after it, comes back whole.
    const std::size_t node = key.find("LLIN");
    const std::size_t colon = node == std::string::npos ? node : key.find(':', node);
    return colon == std::string::npos ? key : key.substr(colon + 1);
}

bool lineSuffix(Invocation &inv)
{
    const int line = inv.suffix(1);
    if (line < 1 || line > kLineCount) return inv.fail(kHeaderSuffixOutOfRange), false;
    return true;
}

// The store is made on first use, so callers can rely on the reference without checking for null.
LimitLineFiles &files(InstrumentModel &m)
{
    if (!m.limitLineFiles) m.limitLineFiles = std::make_shared<LimitLineFiles>();
    return *m.limitLineFiles;
}

// Writes the initial values over the old ones, which empties the point lists too.
void clearLine(InstrumentModel &m, int line)
{
    for (const Leaf &leaf : kLeaves) m.store(lineKey(line, leaf.name), leaf.initial);
}

// Reads back what onValueList wrote: "1e6,2e6" gives two values, and an empty text gives none.
std::vector<double> parseList(const std::string &text)
{
    std::vector<double> values;
    const char *p = text.c_str();
    while (*p) {
        char *end = nullptr;
        values.push_back(std::strtod(p, &end));
        // strtod leaves end at p when it finds no number; without this exit p would stay put and
        // the loop would not end.
        if (end == p) break;
        p = *end == ',' ? end + 1 : end;
    }
    return values;
}

// A line's own setting, kept under the line's key whatever CALCulate window
// the header names.
void onLineSetting(Invocation &inv)
{
    if (!lineSuffix(inv)) return;
    // The key has to be replaced before applySetting, which works on inv.key. "CALC2:LLIN3:TRAC"
    // becomes "CALC:LLIN3:TRAC", so all windows see the same line.
    inv.key = lineKey(inv.suffix(1), leafOf(inv.key));
    applySetting(inv);
}

// The limit test switch and the control domain belong to all lines.
void onCommonSetting(Invocation &inv)
{
    // Drops the line number as well as the window, so "CALC:LLIN4:TEST" sets the one switch that
    // lineFails reads. The line number is not range-checked here.
    inv.key = "CALC:LLIN:" + leafOf(inv.key);
    applySetting(inv);
}

// A value list: frequencies (ascending) or levels, at most kMaxPoints.
void onValueList(Invocation &inv, bool frequencies)
{
    if (!lineSuffix(inv)) return;
    const int line = inv.suffix(1);
    const std::string leaf = leafOf(inv.key);
    // DATA is optional in the header, so "CALC:LLIN2:UPP" and "CALC:LLIN2:UPP:DATA" must end up
    // under the same key.
    const std::string key = lineKey(line, leaf.find(":DATA") == std::string::npos ? leaf + ":DATA" : leaf);
    if (inv.unit.query) {
        if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
        return inv.answer(inv.model.stored(key));
    }
    const auto &parameters = inv.unit.parameters;
    if (parameters.empty()) return inv.fail(kMissingParameter);
    if (parameters.size() > kMaxPoints) return inv.fail(kTooMuchData);
    std::string text;
    // The text is built completely before anything is stored, so a bad value anywhere in the list
    // leaves the previous list and type as they were.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter &p = parameters[i];
        if (p.kind != ParameterKind::Number) return inv.fail(kDataTypeError);
        // Equal neighbours pass, since a repeated frequency describes a vertical step in the
        // limit. The previous parameter is known to be a number from the round before.
        if (frequencies && i > 0 && p.number < parameters[i - 1].number) return inv.fail(kIllegalParameterValue);
        if (i) text += ',';
        text += formatNumber(p.number);
    }
    inv.model.store(key, text);
    // Levels sent as an upper or a lower list make the line one of that type.
    if (!frequencies) inv.model.store(lineKey(line, "TYPE"), leaf.rfind("UPP", 0) == 0 ? "UPP" : "LOW");
}
void onControlData(Invocation &inv) { onValueList(inv, true); }
void onLevelData(Invocation &inv) { onValueList(inv, false); }

// The limit at frequency f between two points of the line.
double interpolate(double f, double x0, double y0, double x1, double y1, bool logFrequency, bool linearLevel,
                   bool upper)
{
    // Equal frequencies would make either division below divide by zero. The stricter side is the
    // lower level for an upper line and the higher for a lower line.
    if (x1 <= x0) return upper ? std::min(y0, y1) : std::max(y0, y1);  // a step: the stricter side
    // Between 1 MHz and 100 MHz, 10 MHz lies at 0.5 on the logarithmic axis but at about 0.09 on
    // the linear one. Frequencies of zero or below have no logarithm and use the linear fraction.
    const double frac = logFrequency && x0 > 0 && f > 0 ? std::log(f / x0) / std::log(x1 / x0) : (f - x0) / (x1 - x0);
    if (!linearLevel) return y0 + (y1 - y0) * frac;
    // Linear level interpolation is done in power, not in dB. Halfway between -20 and -10 the
    // powers 0.01 and 0.1 average to 0.055, about -12.6 dB, where the dB branch gives -15.
    const double p0 = std::pow(10.0, y0 / 10), p1 = std::pow(10.0, y1 / 10);
    return 10 * std::log10(p0 + (p1 - p0) * frac);
}

// Whether the latest sweep of the line's trace crosses the line: above an
// upper line or below a lower one, at a point within the line's frequency
// range.  Only a shown line is tested, and only while the test is on.
bool lineFails(InstrumentModel &m, int line)
{
    if (m.valueOf("CALC:LLIN:TEST") != "1" || m.valueOf(lineKey(line, "DISP")) != "1") return false;
    const bool upper = m.valueOf(lineKey(line, "TYPE")) == "UPP";
    std::vector<double> xs = parseList(m.valueOf(lineKey(line, "CONT:DATA")));
    std::vector<double> ys = parseList(m.valueOf(lineKey(line, upper ? "UPP:DATA" : "LOW:DATA")));
    // Frequencies and levels arrive in separate commands and may differ in number; surplus entries
    // of the longer list are ignored. With either list empty there is nothing to test, and the
    // line passes.
    const std::size_t count = std::min(xs.size(), ys.size());
    if (count == 0) return false;
    const double xOffset = m.valueOf(lineKey(line, "FREQ:CMOD:REL")) == "1" ? m.numberOf("SENS:FREQ:CENT") : 0.0;
    const double yOffset =
        m.valueOf(lineKey(line, "AMPL:CMOD:REL")) == "1" ? m.numberOf("DISP:WIND:TRAC:Y:SCAL:RLEV") : 0.0;
    // Relative lines are stored as offsets and shifted only in these copies, so a later change of
    // centre frequency or reference level moves the limit. One common shift keeps the frequencies
    // in order.
    for (std::size_t i = 0; i < count; ++i) xs[i] += xOffset, ys[i] += yOffset;
    const bool logFrequency = m.valueOf(lineKey(line, "CONT:INT:TYPE")) == "LOG";
    const bool linearLevel = m.valueOf(lineKey(line, "AMPL:INT:TYPE")) == "LIN";

    // Traces are numbered from 1, the array from 0; clamping first keeps the index inside it.
    const int trace = std::clamp(static_cast<int>(m.numberOf(lineKey(line, "TRAC"))), 1, InstrumentModel::kTraceCount);
    const StoredTrace &t = m.currentTraces()[static_cast<std::size_t>(trace - 1)];
    const Samples &values = t.values();
    const std::size_t n = values.size();
    // Lives outside the loop because the points run upwards in frequency: the segment only moves
    // forward and the search need not restart.
    std::size_t segment = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Points are spread evenly with both ends included: from 1 to 2 MHz with 5 points, point 1
        // is at 1.25 MHz. A single point would divide by zero, so it sits at the start.
        const double f = n > 1 ? t.startHz + (t.stopHz - t.startHz) * static_cast<double>(i) / static_cast<double>(n - 1)
                               : t.startHz;
        // A line with one point is a constant limit for the whole sweep, with no range check.
        double limit = ys[0];
        if (count > 1) {
            if (f < xs[0] || f > xs[count - 1]) continue;
            while (segment + 2 < count && f > xs[segment + 1]) ++segment;
            limit = interpolate(f, xs[segment], ys[segment], xs[segment + 1], ys[segment + 1], logFrequency,
                                linearLevel, upper);
        }
        // A value exactly on the limit passes. An empty trace never gets here and passes too.
        if (upper ? values[i] > limit : values[i] < limit) return true;
    }
    return false;
}

void onFail(Invocation &inv)
{
    if (!lineSuffix(inv)) return;
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    inv.answer(lineFails(inv.model, inv.suffix(1)) ? "1" : "0");
}

void onDeleteAll(Invocation &inv)
{
    // Nothing is cleared if applySetting declines the command. The line number in the header plays
    // no part.
    if (!applySetting(inv)) return;
    for (int line = 1; line <= kLineCount; ++line) clearLine(inv.model, line);
}

// "LLINE<n>,'<file>'": the line and the file name, or an error raised.
bool lineAndFile(Invocation &inv, int &line, std::string &file)
{
    const auto &parameters = inv.unit.parameters;
    if (parameters.size() < 2) return inv.fail(kMissingParameter), false;
    if (parameters.size() > 2) return inv.fail(kParameterNotAllowed), false;
    if (parameters[0].kind != ParameterKind::Character || parameters[1].kind != ParameterKind::String)
        return inv.fail(kDataTypeError), false;
    const std::string &name = parameters[0].text;
    // "LLINE" must be tried first, because "LLIN" is a prefix of it too: "LLINE3" taken with 4
    // letters would fail the length check below.
    const std::size_t digits = name.rfind("LLINE", 0) == 0 ? 5 : name.rfind("LLIN", 0) == 0 ? 4
                                                                                            : std::string::npos;
    // Exactly one digit from 1 to 6 must follow the word. This test and the conversion below hold
    // only while kLineCount stays under 10.
    if (digits == std::string::npos || name.size() != digits + 1 || name[digits] < '1' ||
        name[digits] > '0' + kLineCount)
        return inv.fail(kIllegalParameterValue), false;
    line = name[digits] - '0';
    file = parameters[1].text;
    if (file.empty() || file.size() > kMaxFileName) return inv.fail(kFileNameError), false;
    return true;
}

void onStore(Invocation &inv)
{
    int line = 0;
    std::string file;
    if (!lineAndFile(inv, line, file)) return;
    auto &all = files(inv.model).files;
    // A full store still lets an existing file be overwritten, as that adds no entry.
    if (all.size() >= LimitLineFiles::kMaxFiles && all.count(file) == 0) return inv.fail(kDirectoryFull);
    std::map<std::string, std::string> saved;
    // A snapshot by leaf name without the line number, so that onLoad can put the file into a
    // different line from the one it came from.
    for (const Leaf &leaf : kLeaves) saved[leaf.name] = inv.model.valueOf(lineKey(line, leaf.name));
    all[file] = std::move(saved);
}

void onLoad(Invocation &inv)
{
    int line = 0;
    std::string file;
    if (!lineAndFile(inv, line, file)) return;
    const auto &all = files(inv.model).files;
    const auto found = all.find(file);
    // Checked before the first store, so an unknown name leaves the line unchanged.
    if (found == all.end()) return inv.fail(kFileNameNotFound);
    for (const auto &[leaf, value] : found->second) inv.model.store(lineKey(line, leaf), value);
}

// clang-format off
constexpr CommandRow kRows[] = {
    //  pattern                                           access      type       default  domain                handler
    {"CALCulate#:LLINe#:DISPlay",                         kSetQuery,  kBoolean,  "0",     "",                   onLineSetting},
    {"CALCulate#:LLINe#:TRACe",                           kSetQuery,  kInteger,  "1",     "1..6",               onLineSetting},
    {"CALCulate#:LLINe#:TYPE",                            kSetQuery,  kKeyword,  "UPP",   "UPPer|LOWer",        onLineSetting},
    {"CALCulate#:LLINe#:CONTrol:INTerpolate:TYPE",        kSetQuery,  kKeyword,  "LIN",   "LOGarithmic|LINear", onLineSetting},
    {"CALCulate#:LLINe#:AMPLitude:INTerpolate:TYPE",      kSetQuery,  kKeyword,  "LOG",   "LOGarithmic|LINear", onLineSetting},
    {"CALCulate#:LLINe#:FREQuency:CMODe:RELative",        kSetQuery,  kBoolean,  "0",     "",                   onLineSetting},
    {"CALCulate#:LLINe#:AMPLitude:CMODe:RELative",        kSetQuery,  kBoolean,  "0",     "",                   onLineSetting},
    {"CALCulate#:LLINe#:MARGin:STATe",                    kSetQuery,  kBoolean,  "0",     "",                   onLineSetting},
    {"CALCulate#:LLINe#:MARGin",                          kSetQuery,  kReal,     "0",     "-200..200",          onLineSetting},
    {"CALCulate#:LLINe#:CONTrol[:DATA]",                  kSetQuery,  kNone,     "",      "",                   onControlData},
    {"CALCulate#:LLINe#:UPPer[:DATA]",                    kSetQuery,  kNone,     "",      "",                   onLevelData},
    {"CALCulate#:LLINe#:LOWer[:DATA]",                    kSetQuery,  kNone,     "",      "",                   onLevelData},
    {"CALCulate#:LLINe#:FAIL",                            kQueryOnly, kNone,     "",      "",                   onFail},
    {"CALCulate#:LLINe#:TEST",                            kSetQuery,  kBoolean,  "0",     "",                   onCommonSetting},
    {"CALCulate#:LLINe#:CONTrol:DOMain",                  kSetQuery,  kKeyword,  "FREQ",  "FREQuency|TIME",     onCommonSetting},
    {"CALCulate#:LLINe#:ALL:DELete",                      kSetOnly,   kNone,     "",      "",                   onDeleteAll},
    {"MMEMory:STORe:LIMit",                               kSetOnly,   kNone,     "",      "",                   onStore},
    {"MMEMory:LOAD:LIMit",                                kSetOnly,   kNone,     "",      "",                   onLoad},
};
// clang-format on

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const CommandRow> limitLineCommands() { return kRows; }

}  // namespace zemro::sim
