// SPDX-License-Identifier: MIT
// The analyzer's commands, one row each, as the manual lists them.  Rows
// without a handler are plain settings; handlers add what an analyzer couples.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "command_table.h"
#include "markers.h"
#include "limit_lines.h"  // limit lines
#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

// Binds SCPI headers to their effect on the instrument model. The rows of kRows give a pattern
// with its access, type, default and domain, and a handler where more than storing is needed;
// analyzerCommands returns them with the rows of other features behind them. A handler receives an
// Invocation and reports through answer, bulk or fail. Handlers of settings first let applySetting
// store or answer the value, then write the keys that depend on it and call applyCouplings, which
// derives the automatic bandwidths, sweep time, attenuation and detector. Settings and traces live
// in the InstrumentModel.
constexpr double kMaxFrequency = 26.5e9;

// ---- IEEE 488.2 common commands ---------------------------------------------------
void onIdentify(Invocation &inv) { inv.answer(inv.model.identification); }
void onReset(Invocation &inv) { inv.model.reset(); }
void onClearStatus(Invocation &inv) { inv.model.clearStatus(); }
void onWait(Invocation &inv) { inv.waitForOperations = true; }
void onOperationCompleteQuery(Invocation &inv)
{
    // The reply is fixed to 1 and set without looking at the sweep. What ties it to the end of
    // running operations is the flag, so the two belong together.
    inv.waitForOperations = true;
    inv.answer("1");
}
void onOperationComplete(Invocation &inv)
{
    if (inv.unit.query)
        onOperationCompleteQuery(inv);
    else
        inv.model.armOperationComplete();
}
void onSelfTest(Invocation &inv) { inv.answer("0,\"Self-test passed\""); }
// Reading the register through eventStatus() also clears it, so it is called once per query and
// its result used directly.
void onEventStatus(Invocation &inv) { inv.answer(std::to_string(inv.model.eventStatus())); }
void onStatusByte(Invocation &inv) { inv.answer(std::to_string(inv.model.statusByte())); }

// Shared by *ESE and *SRE: answers the register for a query, else replaces it. reg is written
// after the last check has passed, so a refused command leaves the old mask. False means that fail
// was called; both handlers ignore it because nothing follows.
bool registerValue(Invocation &inv, int &reg)
{
    if (inv.unit.query) {
        if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed), false;
        inv.answer(std::to_string(reg));
        return true;
    }
    if (inv.unit.parameters.size() != 1) return inv.fail(inv.unit.parameters.empty() ? kMissingParameter : kParameterNotAllowed), false;
    const Parameter &p = inv.unit.parameters[0];
    if (p.kind != ParameterKind::Number) return inv.fail(kDataTypeError), false;
    // The range is tested before rounding: 254.5 becomes 255, while 255.4 is refused although it
    // would round to 255.
    if (p.number < 0 || p.number > 255) return inv.fail(kDataOutOfRange), false;
    reg = static_cast<int>(p.number + 0.5);
    return true;
}
void onEventStatusEnable(Invocation &inv) { registerValue(inv, inv.model.eventStatusEnable); }
void onServiceRequestEnable(Invocation &inv) { registerValue(inv, inv.model.serviceRequestEnable); }

// ---- SYSTem ----------------------------------------------------------------------------
void onErrorNext(Invocation &inv) { inv.answer(inv.model.popError()); }
void onErrorAll(Invocation &inv) { inv.answer(inv.model.allErrors()); }
void onErrorCount(Invocation &inv) { inv.answer(std::to_string(inv.model.errorCount())); }

}  // namespace

// ---- frequency: start/stop and center/span describe one span -----------------------
void storeSpan(InstrumentModel &m, double start, double stop)
{
    // All four keys are written together, so a query for one agrees with the others whichever was
    // set: 1 GHz to 2 GHz stores a center of 1.5 GHz and a span of 1 GHz. The caller must pass a
    // start no greater than stop, or the stored span turns negative.
    m.store("SENS:FREQ:STAR", formatNumber(start));
    m.store("SENS:FREQ:STOP", formatNumber(stop));
    m.store("SENS:FREQ:CENT", formatNumber((start + stop) / 2));
    m.store("SENS:FREQ:SPAN", formatNumber(stop - start));
    noteSpan(m);  // configuration: the span before the last change
}

namespace {

void onFrequencyEdge(Invocation &inv)
{
    // applySetting answers a query and stores a command's value; false means it was refused.
    // Without this test a query would go on to rewrite the span and the couplings.
    if (!applySetting(inv) || inv.unit.query) return;
    InstrumentModel &m = inv.model;
    // Both edges are read back from the model, the one just stored and the one set earlier. With 1
    // GHz to 2 GHz in force, a start of 3 GHz moves the stop to 3 GHz as well and gives a zero
    // span.
    double start = m.numberOf("SENS:FREQ:STAR");
    double stop = m.numberOf("SENS:FREQ:STOP");
    // The edge just set wins; the other follows it rather than cross it.
    if (start > stop) {
        if (inv.key == "SENS:FREQ:STAR")
            stop = start;
        else
            start = stop;
    }
    storeSpan(m, start, stop);
    // Must follow storeSpan: the couplings take the span from the start and stop keys and would
    // otherwise miss the edge that was moved.
    applyCouplings(m);
}

void onFrequencyCenterSpan(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    InstrumentModel &m = inv.model;
    // The center wins over the span whichever of the two was set. A center of 1 GHz with a span of
    // 26.5 GHz is limited by 2 * center to 2 GHz, so the edges become 0 and 2 GHz; a center at
    // either end of the range leaves a zero span.
    const double center = m.numberOf("SENS:FREQ:CENT");
    double span = m.numberOf("SENS:FREQ:SPAN");
    // The span shrinks so that both edges stay inside the analyzer's range.
    span = std::min({span, 2 * center, 2 * (kMaxFrequency - center)});
    storeSpan(m, center - span / 2, center + span / 2);
    applyCouplings(m);
}

// ---- automatic settings and what they follow ----------------------------------------
constexpr double kMaxAutoRbw = 3e6;
constexpr double kMinSweepTime = 0.01;
constexpr double kMaxSweepTime = 16000;
// The sweep time an analyzer needs to let the filters settle: k * span / (RBW * VBW).
constexpr double kSweepTimeFactor = 2.5;

// Goes through valueOf, so a switch that was never set counts with its row's default; the AUTO
// switches tested below default to on.
bool isOn(const InstrumentModel &m, const std::string &key) { return m.valueOf(key) == "1"; }

// Stores only a value that differs from what a query answers now, so that a
// setting left at its default stays unset.
void storeNumber(InstrumentModel &m, const std::string &key, double value)
{
    // The comparison is between texts, the form in which values are stored, so a difference too
    // small for formatNumber to show causes no store.
    std::string text = formatNumber(value);
    if (m.valueOf(key) != text) m.store(key, std::move(text));
}
void storeText(InstrumentModel &m, const std::string &key, const std::string &value)
{
    if (m.valueOf(key) != value) m.store(key, value);
}

// The largest of 1, 3, 10, 30, ... Hz at or below span/100.
double autoResolutionBandwidth(double span)
{
    // A span of 5 MHz gives a target of 50 kHz and so 30 kHz; 1 MHz gives 10 kHz exactly.
    const double target = span / 100;
    // For spans under 100 Hz the target is below 1 Hz, no step fits and this start value stands.
    double rbw = 1;
    // The candidates rise, so the last one that fits is the largest. The final decade is 1 MHz,
    // whose second step is 3 MHz, the upper limit: full span has a target of 265 MHz and gets 3
    // MHz.
    for (double decade = 1; decade <= kMaxAutoRbw; decade *= 10)
        for (double step : {1.0, 3.0})
            if (decade * step <= target) rbw = decade * step;
    return std::min(rbw, kMaxAutoRbw);
}

std::string autoDetector(const std::string &traceMode)
{
    // The mode names are the short forms kept for TRACe#:MODE. Modes not named here, such as WRIT,
    // MAXH and VIEW, get POS, which is also the default in the detector's row.
    if (traceMode == "MINH") return "NEG";
    if (traceMode == "AVER") return "RMS";
    return "POS";
}

void onManualValue(Invocation &inv);

}  // namespace

// Works from source to dependent: span to resolution bandwidth, to video bandwidth, to sweep time.
// Each stage reads its input back from the model, so manual values take part too, and another
// order would compute from outdated ones. Repeating the call with nothing changed stores nothing,
// so handlers may call it freely.
void applyCouplings(InstrumentModel &m)
{
    const double span = m.numberOf("SENS:FREQ:STOP") - m.numberOf("SENS:FREQ:STAR");
    // In zero span there is no span to derive a bandwidth from: it stays.
    if (isOn(m, "SENS:BAND:RES:AUTO") && span > 0) storeNumber(m, "SENS:BAND:RES", autoResolutionBandwidth(span));
    const double rbw = m.numberOf("SENS:BAND:RES");
    if (isOn(m, "SENS:BAND:VID:AUTO")) storeNumber(m, "SENS:BAND:VID", rbw);
    const double vbw = m.numberOf("SENS:BAND:VID");
    if (isOn(m, "SENS:SWE:TIME:AUTO")) {
        // A video bandwidth above the resolution bandwidth does not shorten the sweep, hence the
        // min. A 1 MHz span with both at 10 kHz takes 2.5 * 1e6 / 1e8 = 0.025 s; full span at 3
        // MHz comes to about 7 ms and is raised to 10 ms, as is zero span. The lower limit of 1 in
        // the bandwidth rows keeps the divisor from being zero.
        const double t = kSweepTimeFactor * span / (rbw * std::min(rbw, vbw));
        storeNumber(m, "SENS:SWE:TIME", std::clamp(t, kMinSweepTime, kMaxSweepTime));
    }
    if (isOn(m, "SENS:POW:RF:ATT:AUTO")) {
        // 10 dB above the reference level, in 5 dB steps, within the attenuator's range.
        const double rl = m.numberOf("DISP:WIND:TRAC:Y:SCAL:RLEV");
        // ceil goes up to the next step: a level of 3 dBm asks for 13 dB and gets 15. At 0 dBm the
        // result is 10, the default in the row; 30 dBm, the highest level, gives 40.
        storeNumber(m, "SENS:POW:RF:ATT", std::clamp(std::ceil((rl + 10) / 5) * 5, 0.0, 70.0));
    }
    if (isOn(m, "SENS:DET:TRAC:AUTO")) storeText(m, "SENS:DET:FUNC", autoDetector(m.traceMode(1)));
}

namespace {

// A manual value switches its automatic coupling off; the values that
// follow it are recomputed.
void onManualValue(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    // Has to come before applyCouplings, which would otherwise replace the manual value with the
    // derived one. The name is built from the key, so a row may use this handler only if its AUTO
    // switch is the same key with :AUTO added, as SENS:BAND:RES and SENS:BAND:RES:AUTO.
    inv.model.store(inv.key + ":AUTO", "0");
    applyCouplings(inv.model);
}

// A setting others follow (an AUTO switch, the reference level).
void onCoupled(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    // Switching an AUTO on recomputes its value at once; switching it off leaves the last derived
    // value in place.
    applyCouplings(inv.model);
}

// The two spellings of the automatic detector are one switch (of trace 1,
// the only trace whose detector this instrument couples).
void onDetectorAuto(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    // applySetting has stored the value under the spelling used. Both are written so that either
    // query answers alike and applyCouplings, which reads the TRAC spelling, sees a change made
    // through the other.
    const std::string value = inv.model.stored(inv.key);
    inv.model.store("SENS:DET:TRAC:AUTO", value);
    inv.model.store("SENS:DET:FUNC:AUTO", value);
    applyCouplings(inv.model);
}

void onDetector(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    // Off under both spellings, or the next applyCouplings, run for some other setting, would
    // overwrite the chosen detector. It is not called here, since none of its results depends on
    // the detector.
    inv.model.store("SENS:DET:TRAC:AUTO", "0");
    inv.model.store("SENS:DET:FUNC:AUTO", "0");
}

// ---- traces ---------------------------------------------------------------------------
bool traceSuffix(Invocation &inv, std::size_t index, int &trace)
{
    // Handlers index the trace array with trace - 1, so this check has to pass before they do. A
    // bad number here is a header error; traceParameter reports a bad number in a parameter as an
    // illegal value.
    trace = inv.suffix(index);
    if (trace < 1 || trace > InstrumentModel::kTraceCount) return inv.fail(kHeaderSuffixOutOfRange), false;
    return true;
}

// "TRACE3", "TRAC3" or 3.
bool traceParameter(Invocation &inv, const Parameter &p, int &trace)
{
    double number = 0;
    if (p.kind == ParameterKind::Number) {
        number = p.number;
    } else if (p.kind == ParameterKind::Character) {
        std::string_view text(p.text);
        // The longer prefix is tried first: taking TRAC off TRACE3 would leave E3, which is no
        // number.
        if (text.substr(0, 5) == "TRACE")
            text.remove_prefix(5);
        else if (text.substr(0, 4) == "TRAC")
            text.remove_prefix(4);
        else
            return inv.fail(kIllegalParameterValue), false;
        int value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The rest must be a number to its last character: TRACE alone, TRACEX and TRACE3X are
        // refused.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return inv.fail(kIllegalParameterValue), false;
        number = value;
    } else {
        return inv.fail(kDataTypeError), false;
    }
    // Numbers arrive as double, so fractions are refused here: 2.5 names no trace. The range is
    // tested before the cast, which then yields a whole number from 1 to kTraceCount.
    if (number < 1 || number > InstrumentModel::kTraceCount || number != std::floor(number))
        return inv.fail(kIllegalParameterValue), false;
    trace = static_cast<int>(number);
    return true;
}

// Takes exactly count parameters, leaves the one at index skip to the caller and packs the trace
// numbers without a gap: for :CALC:MATH 3,PSUM,1,2 with skip 1, traces becomes 3, 1, 2. The
// default skip is the largest size_t, which no index reaches. The array needs room for each number
// read, and may be partly filled when false comes back.
bool traceParameters(Invocation &inv, std::size_t count, int *traces, std::size_t skip = ~std::size_t{0})
{
    const auto &params = inv.unit.parameters;
    if (params.size() < count) return inv.fail(kMissingParameter), false;
    if (params.size() > count) return inv.fail(kParameterNotAllowed), false;
    for (std::size_t i = 0, t = 0; i < count; ++i) {
        if (i == skip) continue;
        if (!traceParameter(inv, params[i], traces[t++])) return false;
    }
    return true;
}

void onTraceMode(Invocation &inv)
{
    int trace = 0;
    if (!traceSuffix(inv, 0, trace) || !applySetting(inv) || inv.unit.query) return;
    inv.model.restartTrace(trace);
    // The automatic detector follows the mode of trace 1, so a mode change has to reach the
    // couplings.
    applyCouplings(inv.model);
}

void onTraceType(Invocation &inv)
{
    int trace = 0;
    if (!traceSuffix(inv, 0, trace)) return;
    if (!inv.unit.query) return setTraceType(inv);  // configuration: the trace type's set
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    inv.answer(std::to_string(traceModeCode(inv.model.traceMode(trace))));
}

}  // namespace

// Amplitudes leave the instrument in its amplitude unit (into 50 ohms).
double inUnit(double dbm, const std::string &unit)
{
    // 0 dBm is 1 mW; across 50 ohms that is 0.2236 V, or 46.99 dB above 1 mV. The microvolt figure
    // lies 60 dB higher. The current offsets follow likewise from 4.472 mA, and 1 mW is 90 dB
    // above 1 pW.
    if (unit == "DBMV") return dbm + 46.9897000433602;
    if (unit == "DBUV") return dbm + 106.98970004336;
    if (unit == "DBMA") return dbm + 13.0102999566398;
    if (unit == "DBUA") return dbm + 73.0102999566398;
    if (unit == "DBPW") return dbm + 90;
    // The units from here on are linear: the level becomes milliwatts, then watts, then sqrt(P *
    // 50) for a voltage or sqrt(P / 50) for a current. 0 dBm gives 0.001 W, 0.2236 V and 0.00447
    // A.
    if (unit == "W") return std::pow(10.0, dbm / 10) / 1000;
    if (unit == "V") return std::sqrt(std::pow(10.0, dbm / 10) / 1000 * 50);
    if (unit == "A") return std::sqrt(std::pow(10.0, dbm / 10) / 1000 / 50);
    return dbm;
}

namespace {

void appendNumber(std::string &out, double value)
{
    // At 12 significant digits the longest text is 19 characters, as in -1.23456789012e-308, so
    // the buffer has room to spare. to_chars ignores the locale: the decimal sign stays a point,
    // which matters where commas separate the values.
    char buf[32];
    if (value == 0.0) value = 0.0;  // no "-0"
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 12);
    out.append(buf, ec == std::errc() ? end : buf);
}

// The reply to a trace query: a definite-length block of little-endian
// binary64 (or binary32) values, or comma-separated numbers; line feed
// included.  Binary64 in dBm is the trace's own memory and goes out as it
// is; anything converted is written once, straight into the reply.
std::shared_ptr<const BulkReply> buildTraceReply(const StoredTrace &trace, const std::string &format,
                                                 const std::string &unit)
{
    auto out = std::make_shared<BulkReply>();
    std::string &text = out->text;
    const Samples &values = trace.values();
    // True for each unit but DBM, the logarithmic ones included: it means that the samples need
    // converting.
    const bool linear = unit != "DBM";
    if (format == "ASC") {
        // At most 19 characters for a number and one for its comma, plus the line feed, so the
        // text grows without reallocating.
        text.reserve(values.size() * 20 + 1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) text.push_back(',');
            appendNumber(text, linear ? inUnit(values[i], unit) : values[i]);
        }
        text.push_back('\n');
        return out;
    }
    const bool single = format == "REAL,32";
    const std::size_t width = single ? 4 : 8;
    const std::size_t bytes = values.size() * width;
    const std::string length = std::to_string(bytes);
    // The header is #, one digit telling how many digits follow, then the byte count: 1001 points
    // of 8 bytes are 8008 bytes and give #48008.
    text.push_back('#');
    // One character must hold the number of digits. The longest sweep, 1000001 points, needs
    // 8000008 bytes, which is seven digits.
    text.push_back(static_cast<char>('0' + length.size()));
    text.append(length);
    // The host is little-endian (x86-64, AArch64 Linux), as the block is.
    static_assert(sizeof(double) == 8 && sizeof(float) == 4);
    if (!single && !linear) {
        // The reply shares the trace's buffer instead of copying it; text holds just the header
        // and end the line feed. Samples may therefore not be altered in place once a reply
        // exists: a changed trace has to get another buffer, as onTraceMath gives it.
        out->values = trace.data;
        out->end = "\n";
        return out;
    }
    text.reserve(text.size() + bytes + 1);
    // Values are converted into a small buffer on the stack and appended slice by slice, which
    // saves a string append per value. 1001 points go out as 512 and 489.
    constexpr std::size_t kSlice = 512;
    char slice[kSlice * 8];
    for (std::size_t i = 0; i < values.size(); i += kSlice) {
        const std::size_t count = std::min(kSlice, values.size() - i);
        for (std::size_t j = 0; j < count; ++j) {
            const double v = linear ? inUnit(values[i + j], unit) : values[i + j];
            if (single) {
                const float f = static_cast<float>(v);
                std::memcpy(slice + 4 * j, &f, 4);
            } else {
                std::memcpy(slice + 8 * j, &v, 8);
            }
        }
        text.append(slice, count * width);
    }
    text.push_back('\n');
    return out;
}

// ":TRAC? TRACE3", ":TRAC:DATA? TRACE3", and "TRAC3?" for the trace of the suffix.
void onTraceData(Invocation &inv)
{
    // The suffix is the default and a parameter overrides it: TRAC2? answers trace 2, TRAC2?
    // TRACE3 answers trace 3. The suffix is checked in either case.
    int trace = 0;
    if (!traceSuffix(inv, 0, trace)) return;
    const auto &params = inv.unit.parameters;
    if (params.size() > 1) return inv.fail(kParameterNotAllowed);
    if (params.size() == 1 && !traceParameter(inv, params[0], trace)) return;
    InstrumentModel &m = inv.model;
    StoredTrace &t = m.currentTraces()[static_cast<std::size_t>(trace - 1)];
    const std::string format = m.valueOf("FORM:DATA");
    const std::string tag = format + "|" + m.valueOf("UNIT:POW");
    // The reply is built again if there is none yet or if the samples, format or unit differ from
    // those it was built for; otherwise repeated queries share one reply. A further setting that
    // affects the bytes would have to enter tag, or old replies would be served after it changes.
    if (!t.reply || t.replyVersion != t.version || t.replyFormat != tag) {
        t.reply = buildTraceReply(t, format, m.valueOf("UNIT:POW"));
        t.replyVersion = t.version;
        t.replyFormat = tag;
    }
    inv.bulk = t.reply;
}

// FORMat[:DATA] and FORMat:TRACe set one format: ASCii, or REAL with 64
// (the default) or 32 bits.
void onFormat(Invocation &inv)
{
    const auto &params = inv.unit.parameters;
    if (inv.unit.query) {
        if (!params.empty()) return inv.fail(kParameterNotAllowed);
        const std::string f = inv.model.valueOf("FORM:DATA");
        return inv.answer(f == "ASC" ? "ASC,0" : f);
    }
    if (params.empty()) return inv.fail(kMissingParameter);
    if (params.size() > 2) return inv.fail(kParameterNotAllowed);
    if (params[0].kind != ParameterKind::Character) return inv.fail(kDataTypeError);
    const std::string &type = params[0].text;
    // Zero stands for no length given and becomes 64 for REAL, so a written REAL,0 means 64 too.
    double bits = 0;
    if (params.size() == 2) {
        if (params[1].kind != ParameterKind::Number) return inv.fail(kDataTypeError);
        bits = params[1].number;
    }
    if (type == "ASC" || type == "ASCII") {
        // For ASCii a second parameter has to be a number but is not used. The key is FORM:DATA
        // for either header, so FORMat:TRACe also changes what onTraceData reads.
        inv.model.store("FORM:DATA", "ASC");
    } else if (type == "REAL") {
        if (bits == 0) bits = 64;
        if (bits != 32 && bits != 64) return inv.fail(kIllegalParameterValue);
        inv.model.store("FORM:DATA", bits == 32 ? "REAL,32" : "REAL,64");
    } else {
        inv.fail(kIllegalParameterValue);
    }
}

void onInitiate(Invocation &inv)
{
    if (applySetting(inv)) inv.model.startSweep();
}
void onAbort(Invocation &inv)
{
    if (applySetting(inv)) inv.model.abortSweep();
}

// Trace arithmetic, copy and exchange leave their results in view mode, so
// that the next sweep does not overwrite them.
void holdResult(InstrumentModel &m, int trace)
{
    // Trace 1 is stored without its number, so its key is TRAC:MODE while trace 2 has TRAC2:MODE.
    m.store(trace == 1 ? "TRAC:MODE" : "TRAC" + std::to_string(trace) + ":MODE", "VIEW");
    // Called after the trace's data was replaced, to mark it changed: onTraceData serves its
    // cached reply as long as the version is the same.
    m.touchTrace(trace);
    // Trace 1 may have left MINH or AVER for VIEW, and its automatic detector changes with that.
    applyCouplings(m);
}

// :CALC:MATH <dest>,PSUM|PDIF,<t1>,<t2>: the power sum or power difference
// of two traces, point by point, in linear power (|P1 - P2| for the
// difference, a floor of -200 dBm where the two are equal).
void onTraceMath(Invocation &inv)
{
    const auto &params = inv.unit.parameters;
    int traces[3] = {};
    if (!traceParameters(inv, 4, traces, 1)) return;
    const Parameter &op = params[1];
    if (op.kind != ParameterKind::Character) return inv.fail(kDataTypeError);
    const bool sum = op.text == "PSUM";
    if (!sum && op.text != "PDIF") return inv.fail(kIllegalParameterValue);
    auto &all = inv.model.currentTraces();
    StoredTrace &dest = all[static_cast<std::size_t>(traces[0] - 1)];
    const StoredTrace &a = all[static_cast<std::size_t>(traces[1] - 1)];
    const StoredTrace &b = all[static_cast<std::size_t>(traces[2] - 1)];
    const Samples &va = a.values(), &vb = b.values();
    if (va.size() != vb.size()) return inv.fail(kSettingsConflict);
    // The result gets a buffer of its own, because dest may be one of the operands and replies or
    // copied traces may still share its old samples. dest.data is replaced after the loop, as va
    // and vb refer to the operands' samples until then.
    std::shared_ptr<Samples> result = inv.model.traceBuffers.take(va.size());
    for (std::size_t i = 0; i < va.size(); ++i) {
        // Levels become milliwatts first. Two traces at -10 dBm give 0.1 + 0.1 = 0.2 mW, about
        // -6.99 dBm; their difference is 0, for which log10 has no finite value, hence the floor.
        const double pa = std::pow(10.0, va[i] / 10), pb = std::pow(10.0, vb[i] / 10);
        const double p = sum ? pa + pb : std::abs(pa - pb);
        (*result)[i] = p > 0 ? std::max(10.0 * std::log10(p), -200.0) : -200.0;
    }
    dest.data = std::move(result);
    dest.startHz = a.startHz;
    dest.stopHz = a.stopHz;
    holdResult(inv.model, traces[0]);
}

void onTraceCopy(Invocation &inv)
{
    int traces[2] = {};
    if (!traceParameters(inv, 2, traces)) return;
    auto &all = inv.model.currentTraces();
    StoredTrace &dest = all[static_cast<std::size_t>(traces[0] - 1)];
    const StoredTrace &src = all[static_cast<std::size_t>(traces[1] - 1)];
    // Copying a trace onto itself leaves it as it is, without a switch to view mode.
    if (&dest == &src) return;
    // Both traces now share one buffer, which makes the copy cheap at any length and relies on
    // samples not being changed in place.
    dest.data = src.data;
    dest.startHz = src.startHz;
    dest.stopHz = src.stopHz;
    holdResult(inv.model, traces[0]);
}

void onTraceExchange(Invocation &inv)
{
    int traces[2] = {};
    if (!traceParameters(inv, 2, traces)) return;
    auto &all = inv.model.currentTraces();
    StoredTrace &a = all[static_cast<std::size_t>(traces[0] - 1)];
    StoredTrace &b = all[static_cast<std::size_t>(traces[1] - 1)];
    if (&a == &b) return;
    // Samples and frequency range change places, while the cached reply and its version stay with
    // the trace, so both traces need holdResult.
    std::swap(a.data, b.data);
    std::swap(a.startHz, b.startHz);
    std::swap(a.stopHz, b.stopHz);
    holdResult(inv.model, traces[0]);
    holdResult(inv.model, traces[1]);
}

// ---- triggers ---------------------------------------------------------------------------
// EXTernal alone is the first external input.
void onTriggerSource(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    // applySetting has stored the short form, so that is what is compared. EXTernal and EXTernal1
    // then read back alike, as EXT1.
    if (inv.model.stored(inv.key) == "EXT") inv.model.store(inv.key, "EXT1");
}

void onSystemPreset(Invocation &inv) { inv.model.reset(); }

// ---- sweep control ----------------------------------------------------------------------
void onRestart(Invocation &inv)
{
    if (applySetting(inv)) inv.model.restartSweep();
}
void onPause(Invocation &inv)
{
    if (applySetting(inv)) inv.model.pauseSweep();
}
void onResume(Invocation &inv)
{
    if (applySetting(inv)) inv.model.resumeSweep();
}

// ---- n-dB bandwidth ---------------------------------------------------------------------
// The width of the strongest signal of trace 1 where it has fallen the n dB
// set, between points linearly; a side that never falls that far ends at
// the edge of the trace.
void onBandwidthResult(Invocation &inv)
{
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    InstrumentModel &m = inv.model;
    const StoredTrace &t = m.currentTraces()[0];
    const Samples &v = t.values();
    if (v.size() < 2) return inv.fail(kSettingsConflict);
    const std::size_t peak = static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
    // Suffix 1 is left out of the key, as in holdResult: CALC:BWID:NDB, but CALC2:BWID:NDB.
    const std::string calc = inv.suffix(0) == 1 ? "CALC" : "CALC" + std::to_string(inv.suffix(0));
    const double limit = v[peak] - m.numberOf(calc + ":BWID:NDB");
    auto edge = [&](bool up) {
        // Steps outward from the peak, upward or downward. The end of the trace is tested before
        // next is formed, so i - 1 cannot wrap below zero.
        std::size_t i = peak;
        for (;;) {
            if (up ? i + 1 == v.size() : i == 0) return frequencyOf(t, i);
            const std::size_t next = up ? i + 1 : i - 1;
            if (v[next] <= limit) {
                // With the peak at -10 dBm, 3 dB set and the next point at -16, limit is -13 and
                // frac is 3 / 6 = 0.5: the edge lies midway between the two points.
                const double frac = (v[i] - limit) / (v[i] - v[next]);
                return frequencyOf(t, i) + (frequencyOf(t, next) - frequencyOf(t, i)) * frac;
            }
            i = next;
        }
    };
    inv.answer(formatNumber(edge(true) - edge(false)));
}

// ---- audio demodulation -----------------------------------------------------------------
// The demodulator is on exactly while a demodulation is chosen: setting the
// type switches it, switching it off chooses none, and switching it on with
// none chosen listens to AM.
void onDemodulator(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    InstrumentModel &m = inv.model;
    // The key just set leads and the other is adjusted: DEM FM turns STAT on, STAT 0 sets DEM to
    // OFF. STAT 1 with FM chosen matches no branch and keeps FM. The last test uses valueOf
    // because DEM may never have been set, and its default OFF must count then.
    if (inv.key == "SENS:DEM") {
        m.store("SENS:DEM:STAT", m.stored(inv.key) == "OFF" ? "0" : "1");
    } else if (m.stored(inv.key) == "0") {
        m.store("SENS:DEM", "OFF");
    } else if (m.valueOf("SENS:DEM") == "OFF") {
        m.store("SENS:DEM", "AM");
    }
}

constexpr const char *kTriggerSources =
    "IMMediate|EXTernal|EXTernal1|EXTernal2|EXTernal3|VIDeo|IFPower|IF|RFPower|RFBurst|LINE|LAN|"
    "IQMag|AIQMag|IDEMod|QDEMod|IINPut|QINPut|FRAMe|ALARm|TIME";

// clang-format off
constexpr CommandRow kRows[] = {
    //  pattern                                           access      type       default        domain                       handler
    {"*IDN",                                              kQueryOnly, kNone,     "",            "",                          onIdentify},
    {"*RST",                                              kSetOnly,   kNone,     "",            "",                          onReset},
    {"*CLS",                                              kSetOnly,   kNone,     "",            "",                          onClearStatus},
    {"*WAI",                                              kSetOnly,   kNone,     "",            "",                          onWait},
    {"*OPC",                                              kSetQuery,  kNone,     "",            "",                          onOperationComplete},
    {"*TST",                                              kQueryOnly, kNone,     "",            "",                          onSelfTest},
    {"*ESR",                                              kQueryOnly, kNone,     "",            "",                          onEventStatus},
    {"*ESE",                                              kSetQuery,  kNone,     "",            "",                          onEventStatusEnable},
    {"*SRE",                                              kSetQuery,  kNone,     "",            "",                          onServiceRequestEnable},
    {"*STB",                                              kQueryOnly, kNone,     "",            "",                          onStatusByte},

    {"SYSTem:ERRor[:NEXT]",                               kQueryOnly, kNone,     "",            "",                          onErrorNext},
    {"SYSTem:ERRor:ALL",                                  kQueryOnly, kNone,     "",            "",                          onErrorAll},
    {"SYSTem:ERRor:COUNt",                                kQueryOnly, kNone,     "",            "",                          onErrorCount},
    {"SYSTem:PRESet",                                     kSetOnly,   kNone,     "",            "",                          onSystemPreset},
    {"STATus:PRESet",                                     kSetOnly,   kNone,     "",            ""},

    {"[SENSe]:FREQuency:STARt",                           kSetQuery,  kReal,     "0",           "0..26.5e9",                 onFrequencyEdge},
    {"[SENSe]:FREQuency:STOP",                            kSetQuery,  kReal,     "26500000000", "0..26.5e9",                 onFrequencyEdge},
    {"[SENSe]:FREQuency:CENTer",                          kSetQuery,  kReal,     "13250000000", "0..26.5e9",                 onFrequencyCenterSpan},
    {"[SENSe]:FREQuency:SPAN",                            kSetQuery,  kReal,     "26500000000", "0..26.5e9",                 onFrequencyCenterSpan},
    {"[SENSe]:FREQuency:OFFSet",                          kSetQuery,  kReal,     "0",           "-100e9..100e9"},

    {"[SENSe]:POWer[:RF]:ATTenuation",                    kSetQuery,  kReal,     "10",          "0..70",                     onManualValue},
    {"[SENSe]:POWer[:RF]:ATTenuation:AUTO",               kSetQuery,  kBoolean,  "1",           "",                          onCoupled},

    {"[SENSe]:BANDwidth|BWIDth[:RESolution]",             kSetQuery,  kReal,     "3000000",     "1..50e6",                   onManualValue},
    {"[SENSe]:BANDwidth|BWIDth[:RESolution]:AUTO",        kSetQuery,  kBoolean,  "1",           "",                          onCoupled},
    {"[SENSe]:BANDwidth|BWIDth:VIDeo",                    kSetQuery,  kReal,     "3000000",     "1..50e6",                   onManualValue},
    {"[SENSe]:BANDwidth|BWIDth:VIDeo:AUTO",               kSetQuery,  kBoolean,  "1",           "",                          onCoupled},

    {"[SENSe]:SWEep:TIME",                                kSetQuery,  kReal,     "0.01",        "1e-6..16000",               onManualValue},
    {"[SENSe]:SWEep:TIME:AUTO",                           kSetQuery,  kBoolean,  "1",           "",                          onCoupled},
    {"[SENSe]:SWEep:POINts",                              kSetQuery,  kInteger,  "1001",        "1..1000001"},
    {"[SENSe]:SWEep:COUNt",                               kSetQuery,  kInteger,  "0",           "0..32767"},
    {"[SENSe]:AVERage:COUNt",                             kSetQuery,  kInteger,  "0",           "0..32767"},
    {"[SENSe]:AVERage[:STATe]",                           kSetQuery,  kBoolean,  "0"},

    {"[SENSe]:DETector#[:FUNCtion]",                      kSetQuery,  kKeyword,  "POS",         "APEak|NORMal|AVERage|POSitive|SAMPle|NEGative|SCALar|RMS|QPEak", onDetector},
    {"[SENSe]:DETector#[:FUNCtion]:AUTO",                 kSetQuery,  kBoolean,  "1",           "",                          onDetectorAuto},
    {"[SENSe]:DETector:TRACe#:AUTO",                      kSetQuery,  kBoolean,  "1",           "",                          onDetectorAuto},

    {"INITiate#:CONTinuous",                              kSetQuery,  kBoolean,  "1"},
    {"INITiate#[:IMMediate]",                             kSetOnly,   kNone,     "",            "",                          onInitiate},
    {"ABORt",                                             kSetOnly,   kNone,     "",            "",                          onAbort},
    {"FORMat[:DATA]",                                     kSetQuery,  kNone,     "ASC",          "",                          onFormat},
    {"FORMat:TRACe",                                      kSetQuery,  kNone,     "",            "",                          onFormat},

    {"TRACe#:MODE",                                       kSetQuery,  kKeyword,  "WRIT",        "WRITe|AVERage|MAXHold|MINHold|VIEW|BLANk", onTraceMode},
    {"TRACe#:TYPE",                                       kSetQuery,  kNone,     "",            "",                          onTraceType},
    {"TRACe#[:DATA]",                                     kQueryOnly, kNone,     "",            "",                          onTraceData},
    {"TRACe#:COPY",                                       kSetOnly,   kNone,     "",            "",                          onTraceCopy},
    {"TRACe#:EXCHange",                                   kSetOnly,   kNone,     "",            "",                          onTraceExchange},
    {"CALCulate#:MATH",                                   kSetOnly,   kNone,     "",            "",                          onTraceMath},
    {"UNIT:POWer",                                        kSetQuery,  kKeyword,  "DBM",         "DBM|DBMV|DBUV|DBUA|DBPW|DBMA|V|W|A"},
    {"INPut:IMPedance",                                   kSetQuery,  kReal,     "50",          "50..75"},

    {"DISPlay[:WINDow#]:TRACe#[:STATe]",                  kSetQuery,  kBoolean,  "1"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]",                kSetQuery,  kReal,     "100",         "1..200"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:RLEVel",         kSetQuery,  kReal,     "0",           "-130..30",                  onCoupled},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:RLEVel:OFFSet",  kSetQuery,  kReal,     "0",           "-200..200"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:SPACing",        kSetQuery,  kKeyword,  "LOG",         "LINear|LOGarithmic|LDB|PERCent"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:PDIVision",      kSetQuery,  kReal,     "10",          "0.1..20"},


    {"TRIGger#[:SEQuence]:SOURce",                        kSetQuery,  kKeyword,  "IMM",         kTriggerSources,             onTriggerSource},
    {"TRIGger#[:SEQuence]:SLOPe",                         kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
    {"TRIGger#[:SEQuence]:VIDeo:LEVel",                   kSetQuery,  kReal,     "50",          "0..100"},
    {"TRIGger#[:SEQuence]:VIDeo:SLOPe",                   kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
    {"TRIGger#[:SEQuence]:EXTernal#:LEVel",               kSetQuery,  kReal,     "1.4",         "-5..5"},
    {"TRIGger#[:SEQuence]:EXTernal#:SLOPe",               kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
    {"TRIGger#[:SEQuence]:EXTernal#:DELay",               kSetQuery,  kReal,     "0"},
    {"TRIGger#[:SEQuence]:EXTernal#:DELay:STATe",         kSetQuery,  kBoolean,  "0"},
    {"TRIGger#[:SEQuence]:VIDeo:DELay",                   kSetQuery,  kReal,     "0"},
    {"TRIGger#[:SEQuence]:VIDeo:DELay:STATe",             kSetQuery,  kBoolean,  "0"},
    {"TRIGger#[:SEQuence]:RFBurst:LEVel:ABSolute",        kSetQuery,  kReal,     "-20"},
    {"TRIGger#[:SEQuence]:RFBurst:SLOPe",                 kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
    {"TRIGger#[:SEQuence]:RFBurst:DELay",                 kSetQuery,  kReal,     "0"},
    {"TRIGger#[:SEQuence]:RFBurst:DELay:STATe",           kSetQuery,  kBoolean,  "0"},
    {"TRIGger#[:SEQuence]:FRAMe:PERiod",                  kSetQuery,  kReal,     "0.01"},
    {"TRIGger#[:SEQuence]:FRAMe:OFFSet",                  kSetQuery,  kReal,     "0"},
    {"TRIGger#[:SEQuence]:FRAMe:SYNC",                    kSetQuery,  kKeyword,  "OFF",         "EXTernal1|EXTernal2|RFBurst|OFF"},
    {"TRIGger#[:SEQuence]:FRAMe:SYNC:HOLDoff",            kSetQuery,  kReal,     "0"},

    // Sweep, span and bandwidth settings of the analyzer's own.
    {"[SENSe]:FREQuency:CENTer:STEP",                     kSetQuery,  kReal,     "1000000"},
    {"[SENSe]:FREQuency:CENTer:STEP:AUTO",                kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:FREQuency:SPAN:BANDwidth|BWIDth[:RESolution]:RATio",      kSetQuery, kInteger, "100"},
    {"[SENSe]:FREQuency:SPAN:BANDwidth|BWIDth[:RESolution]:RATio:AUTO", kSetQuery, kBoolean, "1"},
    {"[SENSe]:BANDwidth|BWIDth:VIDeo:RATio",              kSetQuery,  kReal,     "1"},
    {"[SENSe]:BANDwidth|BWIDth:VIDeo:RATio:AUTO",         kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:BANDwidth|BWIDth[:RESolution]:SHAPe",       kSetQuery,  kKeyword,  "GAUS",        "GAUSsian|FLATtop"},
    {"[SENSe]:SWEep:TYPE",                                kSetQuery,  kKeyword,  "SWE",         "SWEep|FFT|AUTO"},
    {"[SENSe]:SWEep:TYPE:AUTO",                           kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:SWEep:TYPE:AUTO:RULe",                      kSetQuery,  kKeyword,  "SPE",         "SPEed|DRANge"},
    {"[SENSe]:SWEep:TYPE:AUTO:RULe:AUTO",                 kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:SWEep:FFT:WIDTh",                           kSetQuery,  kReal,     "1000000"},
    {"[SENSe]:SWEep:FFT:WIDTh:AUTO",                      kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:AVERage:TYPE",                              kSetQuery,  kKeyword,  "LOG",         "RMS|LOGarithmic|SCALar"},
    {"[SENSe]:AVERage:TYPE:AUTO",                         kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:FREQuency:SYNThesizer",                     kSetQuery,  kInteger,  "1"},
    {"[SENSe]:FREQuency:SYNThesizer:AUTO",                kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:ADC:DITHer",                                kSetQuery,  kKeyword,  "OFF",         "OFF|ON|HIGH"},
    {"[SENSe]:ADC:DITHer:AUTO",                           kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:IF:GAIN:AUTO",                              kSetQuery,  kBoolean,  "0"},
    {"[SENSe]:IF:GAIN:AUTO:LEVel",                        kSetQuery,  kInteger,  "0",           "5|0|-5|-10"},
    {"INITiate#:RESTart",                                 kSetOnly,   kNone,     "",            "",                          onRestart},
    {"INITiate#:PAUSe",                                   kSetOnly,   kNone,     "",            "",                          onPause},
    {"INITiate#:RESume",                                  kSetOnly,   kNone,     "",            "",                          onResume},

    // n-dB bandwidth, display, markers.
    {"CALCulate#:BWIDth|BANDwidth[:STATe]",               kSetQuery,  kBoolean,  "0"},
    {"CALCulate#:BWIDth|BANDwidth:NDB",                   kSetQuery,  kReal,     "3"},
    {"CALCulate#:BWIDth|BANDwidth:RESult",                kQueryOnly, kReal,     "",            "",                          onBandwidthResult},
    {"DISPlay[:WINDow#]:TRACe#:GRATicule:GRID[:STATe]",   kSetQuery,  kBoolean,  "1"},
    {"DISPlay[:WINDow#]:TRACe#:Y:DLINe#",                 kSetQuery,  kReal,     "0"},
    {"DISPlay[:WINDow#]:TRACe#:Y:DLINe#:STATe",           kSetQuery,  kBoolean,  "0"},
    {"DISPlay[:WINDow#]:ANNotation[:STATe]",              kSetQuery,  kBoolean,  "1"},
    {"DISPlay[:WINDow#]:ANNotation:FREQuency[:STATe]",    kSetQuery,  kBoolean,  "1"},
    {"CALCulate#:MARKer#:COUPled[:STATe]",                kSetQuery,  kBoolean,  "0",           "",                          onInstrumentWide},
    {"CALCulate#:MARKer#:REFerence",                      kSetQuery,  kInteger,  "1",           "1..12"},

    // Input, reference and outputs.
    {"INPut:COUPling",                                    kSetQuery,  kKeyword,  "AC",          "AC|DC"},
    {"INPut:FILTer:YIG[:STATe]",                          kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:FEED",                                      kSetQuery,  kKeyword,  "RF",          "RF|AREFerence"},
    {"[SENSe]:FEED:AREFerence",                           kSetQuery,  kKeyword,  "OFF",         "REF500|REFCOMB|REF4800|OFF"},
    {"[SENSe]:ROSCillator:SOURce",                        kSetQuery,  kKeyword,  "INT",         "INTernal|EXTernal"},
    {"OUTPut:AUX",                                        kSetQuery,  kKeyword,  "OFF",         "SIF|AIF|OFF"},
    {"OUTPut:AUX:SIF",                                    kSetQuery,  kReal,     "0"},
    {"OUTPut:AUX:AIF",                                    kSetQuery,  kReal,     "0"},

    // Audio and digital demodulation.
    {"[SENSe]:DEMod",                                     kSetQuery,  kKeyword,  "OFF",         "AM|FM|OFF",                 onDemodulator},
    {"[SENSe]:DEMod:STATe",                               kSetQuery,  kBoolean,  "0",           "",                          onDemodulator},
    {"[SENSe]:DEMod:STATe:MODE",                          kSetQuery,  kKeyword,  "CONT",        "INTERmittent|CONTinuous"},
    {"[SENSe]:DEMod:TIME",                                kSetQuery,  kReal,     "0.1"},
    {"[SENSe]:DDEMod:SRATe",                              kSetQuery,  kReal,     "1000000"},
    {"[SENSe]:DDEMod:SWEep:POINts",                       kSetQuery,  kInteger,  "800"},
    {"[SENSe]:DDEMod:FILTer:MEASurement",                 kSetQuery,  kKeyword,  "RRC",         "NONE|RRC|GAUSsian|IS95EQ|RECTangular"},
    {"[SENSe]:DDEMod:FILTer:REFerence",                   kSetQuery,  kKeyword,  "RRC",         "RCOSine|RRC|GAUSsian|IS95BB|RECTangular"},
    {"[SENSe]:DDEMod:ALPHa",                              kSetQuery,  kReal,     "0.22"},
    {"[SENSe]:DDEMod:PPSYmbol",                           kSetQuery,  kInteger,  "4"},
    {"[SENSe]:DDEMod:MODulation",                         kSetQuery,  kKeyword,  "QPSK",
     "BPSK|QPSK|OQPSK|PI4QPSK|DQPSK|PSK8|3PI8PSK8|PSK16|QAM16|QAM32|QAM64|QAM128|QAM256|FSK2|FSK4|FSK8|FSK16|MSK|GMSK"},
};
// clang-format on

}  // namespace

std::span<const CommandRow> analyzerCommands()
{
    // Built on the first call and kept until the program ends, so the returned span stays valid;
    // the initialisation of a local static is thread-safe. The vector must not change afterwards,
    // as callers hold views of it.
    static const std::vector<CommandRow> rows = [] {
        // The features' rows are taken with begin and end from two separate calls, so each of
        // those functions has to return a view of the same storage both times.
        std::vector<CommandRow> all(std::begin(kRows), std::end(kRows));
        // Features kept in files of their own add their rows after the analyzer's.
        // limit lines:
        all.insert(all.end(), limitLineCommands().begin(), limitLineCommands().end());
        // configuration:
        all.insert(all.end(), configurationCommands().begin(), configurationCommands().end());
        return all;
    }();
    return rows;
}

}  // namespace zemro::sim
