// SPDX-License-Identifier: MIT
// Commands that change several settings at once, as an analyzer does them:
// all couplings back to automatic, the span presets (full, previous, zero),
// the resolution filter's type, and a trace's type, which sets the mode its
// sweeps then use.
#include <algorithm>
#include <string>

#include "command_table.h"
#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

constexpr double kFullSpan = 26.5e9;

// Kept in the settings under keys no header normalises to (they are lower
// case), so that *RST forgets them with everything else.
constexpr const char *kLastSpan = "span last stored";
constexpr const char *kPreviousSpan = "span before the last change";

bool noParameters(Invocation &inv)
{
    if (inv.unit.query) return inv.fail(kUndefinedHeader), false;
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed), false;
    return true;
}

// :COUPle ALL puts every coupled setting back on its automatic value.
void onCoupleAll(Invocation &inv)
{
    if (inv.unit.query) return inv.fail(kUndefinedHeader);
    const auto &params = inv.unit.parameters;
    if (params.size() != 1) return inv.fail(params.empty() ? kMissingParameter : kParameterNotAllowed);
    if (params[0].kind != ParameterKind::Character) return inv.fail(kDataTypeError);
    if (params[0].text != "ALL") return inv.fail(kIllegalParameterValue);
    InstrumentModel &m = inv.model;
    for (const char *key : {"SENS:BAND:RES:AUTO", "SENS:BAND:VID:AUTO", "SENS:SWE:TIME:AUTO", "SENS:POW:RF:ATT:AUTO"})
        m.store(key, "1");
    applyCouplings(m);
}

void onFullSpan(Invocation &inv)
{
    if (!noParameters(inv)) return;
    storeSpan(inv.model, 0, kFullSpan);
    applyCouplings(inv.model);
}

// The span before the last change comes back around the present centre,
// shrunk (as any span) to keep both edges inside the analyzer's range.
void onPreviousSpan(Invocation &inv)
{
    if (!noParameters(inv)) return;
    InstrumentModel &m = inv.model;
    const std::string previous = m.stored(kPreviousSpan);
    if (previous.empty()) return;  // no change yet: the span stays
    const double center = m.numberOf("SENS:FREQ:CENT");
    const double span = std::min({std::stod(previous), 2 * center, 2 * (kFullSpan - center)});
    storeSpan(m, center - span / 2, center + span / 2);
    applyCouplings(m);
}

// clang-format off
constexpr CommandRow kRows[] = {
    //  pattern                                           access      type       default        domain                       handler
    {"COUPle",                                            kSetOnly,   kNone,     "",            "",                          onCoupleAll},
    {"[SENSe]:FREQuency:SPAN:FULL",                       kSetOnly,   kNone,     "",            "",                          onFullSpan},
    {"[SENSe]:FREQuency:SPAN:PREVious",                   kSetOnly,   kNone,     "",            "",                          onPreviousSpan},
    {"[SENSe]:BANDwidth|BWIDth[:RESolution]:TYPE",        kSetQuery,  kKeyword,  "DB3",         "DB3|DB6|IMPulse|NOISe"},
};
// clang-format on

}  // namespace

std::span<const CommandRow> configurationCommands() { return kRows; }

void noteSpan(InstrumentModel &m)
{
    const std::string now = m.valueOf("SENS:FREQ:SPAN");
    std::string last = m.stored(kLastSpan);
    if (last.empty()) last = formatNumber(kFullSpan);
    if (last == now) return;
    m.store(kPreviousSpan, last);
    m.store(kLastSpan, now);
}

// :TRACEn:TYPE WRITe|AVERage|MAXHold|MINHold: the trace's mode, as TRACEn:MODE sets it.
void setTraceType(Invocation &inv)
{
    const int trace = inv.suffix(0);
    if (trace < 1 || trace > InstrumentModel::kTraceCount) return inv.fail(kHeaderSuffixOutOfRange);
    const auto &params = inv.unit.parameters;
    if (params.size() != 1) return inv.fail(params.empty() ? kMissingParameter : kParameterNotAllowed);
    if (params[0].kind != ParameterKind::Character) return inv.fail(kDataTypeError);
    const std::string mode = shortCharacterData(params[0].text);
    if (mode != "WRIT" && mode != "AVER" && mode != "MAXH" && mode != "MINH") return inv.fail(kIllegalParameterValue);
    InstrumentModel &m = inv.model;
    m.store(trace == 1 ? "TRAC:MODE" : "TRAC" + std::to_string(trace) + ":MODE", mode);
    m.restartTrace(trace);
    applyCouplings(m);
}

}  // namespace zemro::sim
