// SPDX-License-Identifier: MIT
// The analyzer's six limit lines: the functions that select a line (which
// the line's attributes then address), set or get its properties and margin,
// and talk to the instrument directly about display, type, trace, deletion
// and the mass memory.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "ZEMRO.h"
#include "attributes/attribute_rows.h"
#include "attributes/value_tables.h"
#include "session/frame.h"
#include "session/replies.h"

namespace {

using zemro::Frame;

// Both bounds are inclusive: 1 and 6 pass checkLine, 0 and 7 are refused.
constexpr ViInt32 kFirstLine = 1;
constexpr ViInt32 kLastLine = 6;

// Links an attribute to the argument that carries it. set, get and checkOutput pass the position
// and label on to the Frame, so a null output and a failed read of the same argument are recorded
// under the same name.
struct Parameter {
    ViAttr attribute;
    int position;
    const char *label;
};

// LimitLine takes position 2, so the six properties run from 3 to 8. Both property functions list
// them in this order; moving an argument in one of them means changing the other and these numbers
// too.
constexpr Parameter kTrace{ZEMRO_ATTR_LIMITLINE_PROPERTY_TRACE, 3, "LimitLinePropertyTrace"};
constexpr Parameter kType{ZEMRO_ATTR_LIMITLINE_PROPERTY_TYPE, 4, "LimitLinePropertyType"};
constexpr Parameter kControlInterpolate{ZEMRO_ATTR_LIMITLINE_PROPERTY_CONTROL_INTERPOLATE, 5,
                                        "LimitLinePropertyControlInterpolate"};
constexpr Parameter kAmplitudeInterpolate{ZEMRO_ATTR_LIMITLINE_PROPERTY_AMPLITUDE_INTERPOLATE, 6,
                                          "LimitLinePropertyAmplitudeInterpolate"};
constexpr Parameter kCFRelative{ZEMRO_ATTR_LIMITLINE_PROPERTY_CFRELATIVE, 7, "LimitLinePropertyCFRelative"};
constexpr Parameter kYRelative{ZEMRO_ATTR_LIMITLINE_PROPERTY_YRELATIVE, 8, "LimitLinePropertyYRelative"};
constexpr Parameter kMarginState{ZEMRO_ATTR_LIMITLINE_MARGIN_STATE, 3, "LimitLineMarginState"};
// The same attribute as kMarginState. It has a row of its own only because the getter calls its
// output LimitLineMarginAuto and a failure should carry that name.
constexpr Parameter kMarginAuto{ZEMRO_ATTR_LIMITLINE_MARGIN_STATE, 3, "LimitLineMarginAuto"};
constexpr Parameter kMargin{ZEMRO_ATTR_LIMITLINE_MARGIN, 4, "LimitLineMargin"};
// At 2 because the test switch and control domain functions take no line number.
constexpr Parameter kTestSwitch{ZEMRO_ATTR_LIMITLINE_TEST_SWITCH, 2, "LimitLineTestSwitch"};
constexpr Parameter kControlDomain{ZEMRO_ATTR_LIMITLINE_CONTROL_DOMAIN_UNIT, 2, "LimitLineControlDomainUnit"};

// A line outside 1..6 is the caller's mistake, reported as one: doing
// nothing and returning success would hide it.
Frame &checkLine(Frame &f, ViInt32 line)
{
    // Position 2 is fixed here, so a function using this check must take the line right after vi.
    return f.check(line >= kFirstLine && line <= kLastLine, IVI_ERROR_INVALID_PARAMETER, 2, "Limit Line");
}

// Every check is made first, so that a refused call leaves the line
// selected before.
Frame &selectLine(Frame &f, ViInt32 line)
{
    // Wrapping the call in a lambda leaves it to the Frame whether to run it, so a line that
    // checkLine refused is never stored.
    return f.inner([&] { return zemro::setCurrentLimitLineNumber(f.vi(), line); });
}

template <class T>
Frame &set(Frame &f, const Parameter &p, T value)
{
    // Chosen at compile time from the argument's type, so the relative, margin state and test
    // switches must arrive as ViBoolean to reach setBoolean.
    if constexpr (std::is_same_v<T, ViBoolean>) return f.setBoolean(p.attribute, value, p.position, p.label);
    else return f.set(p.attribute, value, p.position, p.label);
}
template <class T>
Frame &get(Frame &f, const Parameter &p, T *value)
{
    return f.get(p.attribute, value, p.position, p.label);
}
template <class T>
Frame &checkOutput(Frame &f, const Parameter &p, T *value)
{
    return f.pointer(value, p.position, p.label);
}

// Asks a question about one line whose answer is an integer; `store` gets
// it only when the whole reply is one.
template <class Store>
Frame &askLineInteger(Frame &f, const char *query, ViInt32 line, Store store)
{
    // One byte more than the longest reply, for the closing NUL.
    char reply[zemro::kReplyMax + 1] = "";
    // The query is used as a format, here and again in the error text below, so it must hold
    // exactly one %d, for the line.
    f.instrument([&](ViSession io) { return viPrintf(io, query, line); });
    bool truncated = false;
    ViUInt32 length = 0;
    f.instrument([&](ViSession io) { return zemro::readWholeReply(io, reply, truncated, length); });
    // No I/O happens in this step. It is still run through the Frame so that it is skipped when
    // sending or reading failed, and so that a bad reply becomes the result of the call.
    return f.instrument([&](ViSession) {
        ViInt32 n = 0;
        // A reply cut short (by a NUL, say) is no number, whatever it starts with.
        if (truncated || !zemro::scpi::parseInt32(reply, n)) {
            char sent[64];
            std::snprintf(sent, sizeof sent, query, line);
            // Drops the newline. Without one, strcspn gives the text's length and the write only
            // replaces the closing NUL.
            sent[std::strcspn(sent, "\n")] = '\0';
            return zemro::unexpectedReply(f.vi(), sent, reply, "an integer within range", length);
        }
        store(n);
        return ViStatus{0};
    });
}

// A byte below 0x20 or DEL would end the command early or split it in two.
bool hasControlCharacter(const char *text)
{
    for (const char *p = text; *p; ++p) {
        // Where char is signed, a byte such as 0xE9 would be negative and count as below 0x20. The
        // cast keeps it at 233, so accented and UTF-8 paths are accepted.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The path as IEEE 488.2 string data between double quotes: a quote inside
// it is doubled, so that it cannot end the string early.
std::string quotedPath(const char *path)
{
    std::string quoted = "\"";
    for (const char *p = path; *p; ++p) {
        // Adds the extra quote before the character itself is copied: a"b becomes "a""b", and an
        // empty path becomes a bare pair of quotes.
        if (*p == '"') quoted += '"';
        quoted += *p;
    }
    return quoted + '"';
}

// Shared by saving and loading, which differ only in the command. The command must take the line
// as %d first and the quoted path as %s second.
ViStatus massMemory(ViSession vi, const char *command, ViInt32 line, ViString path)
{
    Frame f(vi);
    f.pointer(path, 3, "File Path");
    // hasControlCharacter is an argument and would be evaluated before check could skip anything,
    // so a null path has to be ruled out here.
    if (f.ok())
        f.check(!hasControlCharacter(path), IVI_ERROR_INVALID_VALUE, 3,
                "File Path holds a control character, which would end or split the command");
    // quotedPath reads the path too, so a null one must not get past this point.
    if (!f.ok()) return f.result();
    const std::string quoted = quotedPath(path);
    // The path is passed as an argument and not as part of the format, so a % in it is sent as it
    // is.
    f.unguarded().instrument([&](ViSession io) { return viPrintf(io, command, line, quoted.c_str()); });
    return f.result();
}

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineProperty(ViSession vi, ViInt32 LimitLine, ViInt32 Trace,
                                                                ViInt32 LimitLineType, ViInt32 CnotrolInterpolate,
                                                                ViInt32 AmplitudeInterpolate,
                                                                ViBoolean CFRelativeSwitch, ViBoolean YRelativeSwitch)
{
    Frame f(vi);
    // The selection stays in the session after the call and nothing restores the earlier one. It
    // has to come before the sets, whose attributes act on the selected line.
    selectLine(checkLine(f, LimitLine), LimitLine);
    set(f, kTrace, Trace);
    set(f, kType, LimitLineType);
    set(f, kControlInterpolate, CnotrolInterpolate);
    set(f, kAmplitudeInterpolate, AmplitudeInterpolate);
    set(f, kCFRelative, CFRelativeSwitch);
    set(f, kYRelative, YRelativeSwitch);
    // Made once, after the last property, so one check covers all six.
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineProperty(ViSession vi, ViInt32 LimitLine, ViInt32 *Trace,
                                                          ViInt32 *LimitLineType, ViInt32 *CnotrolInterpolate,
                                                          ViInt32 *AmplitudeInterpolate, ViBoolean *CFRelativeSwitch,
                                                          ViBoolean *YRelativeSwitch)
{
    Frame f(vi);
    checkLine(f, LimitLine);
    checkOutput(f, kTrace, Trace);
    checkOutput(f, kType, LimitLineType);
    checkOutput(f, kControlInterpolate, CnotrolInterpolate);
    checkOutput(f, kAmplitudeInterpolate, AmplitudeInterpolate);
    checkOutput(f, kCFRelative, CFRelativeSwitch);
    checkOutput(f, kYRelative, YRelativeSwitch);
    // Comes after the output checks, so a null pointer is refused while the earlier line is still
    // selected.
    selectLine(f, LimitLine);
    // Read into locals, so that a failure half-way writes none of the outputs.
    ViInt32 trace = 0, type = 0, control = 0, amplitude = 0;
    ViBoolean cfRelative = VI_FALSE, yRelative = VI_FALSE;
    get(f, kTrace, &trace);
    get(f, kType, &type);
    get(f, kControlInterpolate, &control);
    get(f, kAmplitudeInterpolate, &amplitude);
    get(f, kCFRelative, &cfRelative);
    get(f, kYRelative, &yRelative);
    // Has to come before the copy below: an error found by the status check then withholds the
    // outputs as well.
    f.checkStatus();
    // Also guards the pointers, since a null output has made the Frame fail by now.
    if (f.ok()) {
        *Trace = trace;
        *LimitLineType = type;
        *CnotrolInterpolate = control;
        *AmplitudeInterpolate = amplitude;
        *CFRelativeSwitch = cfRelative;
        *YRelativeSwitch = yRelative;
    }
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineMargin(ViSession vi, ViInt32 LimitLine,
                                                              ViBoolean LimitLineMarginState, ViReal64 LimitLineMargin)
{
    Frame f(vi);
    selectLine(checkLine(f, LimitLine), LimitLine);
    set(f, kMarginState, LimitLineMarginState);
    // With VI_FALSE the margin is neither sent nor checked, so its value does not matter.
    if (LimitLineMarginState == VI_TRUE) set(f, kMargin, LimitLineMargin);
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineMargin(ViSession vi, ViInt32 LimitLine,
                                                        ViBoolean *LimitLineMarginAuto, ViReal64 *LimitLineMargin)
{
    Frame f(vi);
    checkLine(f, LimitLine);
    checkOutput(f, kMarginAuto, LimitLineMarginAuto);
    checkOutput(f, kMargin, LimitLineMargin);
    selectLine(f, LimitLine);
    // Both values are held back until both reads have succeeded, so the caller never gets a new
    // state beside an old margin. The margin is read even when the state is off.
    ViBoolean state = VI_FALSE;
    ViReal64 margin = 0.0;
    get(f, kMarginAuto, &state);
    get(f, kMargin, &margin);
    if (f.ok()) {
        *LimitLineMarginAuto = state;
        *LimitLineMargin = margin;
    }
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineTestSwitch(ViSession vi, ViBoolean LimitLineTestSwitch)
{
    Frame f(vi);
    // Selects no line, so the session's current line number stays as it was.
    return set(f, kTestSwitch, LimitLineTestSwitch).result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineTestSwitch(ViSession vi, ViBoolean *LimitLineTestSwitch)
{
    Frame f(vi);
    checkOutput(f, kTestSwitch, LimitLineTestSwitch);
    return get(f, kTestSwitch, LimitLineTestSwitch).result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineControlDomain(ViSession vi, ViInt32 LimitLineControlDomainUnit)
{
    Frame f(vi);
    return set(f, kControlDomain, LimitLineControlDomainUnit).result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineControlDomain(ViSession vi, ViInt32 *LimitLineControlDomainUnit)
{
    Frame f(vi);
    checkOutput(f, kControlDomain, LimitLineControlDomainUnit);
    return get(f, kControlDomain, LimitLineControlDomainUnit).result();
}

// Set long, asked short, as the instrument's command list has them.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineDIspaly(ViSession vi, ViInt32 LimitLine, ViBoolean DisplaySwtich)
{
    Frame f(vi);
    // The line goes straight into the command here and is not stored as the session's current
    // line. The cast gives %d the 32-bit integer it expects.
    f.unguarded().instrument([&](ViSession io) {
        return viPrintf(io, ":CALCulate:LLINe%d:DISPlay %d\n", LimitLine, static_cast<ViInt32>(DisplaySwtich));
    });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineDIspaly(ViSession vi, ViInt32 LimitLine, ViBoolean *DisplayState)
{
    Frame f(vi);
    // The lambda below writes through this pointer without a test. That holds because a failed
    // Frame never reaches store.
    f.pointer(DisplayState, 3, "DisplayState");
    askLineInteger(f.unguarded(), ":CALC:LLIN%d:DISP?\n", LimitLine,
                   [&](ViInt32 n) { *DisplayState = static_cast<ViBoolean>(n); });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineType(ViSession vi, ViInt32 LimitLine, ViInt32 LimitLineType)
{
    Frame f(vi);
    // Filled in by the table lookup. A value without an entry fails that step, so the print after
    // it never formats a null keyword.
    ViString keyword = nullptr;
    f.unguarded().instrument([&](ViSession) {
        return Ivi_GetViInt32EntryFromValue(LimitLineType, &attrLimitlinePropertyTypeRangeTable, VI_NULL, VI_NULL,
                                            VI_NULL, VI_NULL, &keyword, VI_NULL);
    });
    f.instrument([&](ViSession io) { return viPrintf(io, ":CALC:LLIN%d:TYPE %s\n", LimitLine, keyword); });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineType(ViSession vi, ViInt32 LimitLine, ViInt32 *LimitLineType)
{
    Frame f(vi);
    f.pointer(LimitLineType, 3, "LimitLineType");
    char token[zemro::kReplyMax + 1] = "";
    // Goes in as the size of the buffer and comes back as the count of characters read, which
    // checkToken needs.
    ViInt32 size = sizeof token;
    f.unguarded().instrument([&](ViSession io) {
        // viQueryf takes the arguments of the write format first and those of the read format
        // after them, hence the line before the size and buffer.
        const ViStatus s = viQueryf(io, ":CALC:LLIN%d:TYPE?\n", "%#s", LimitLine, &size, token);
        // Only negative VISA statuses are errors; positive ones report success with extra
        // information and must not stop the call.
        if (s < 0) return s;
        const ViStatus checked = zemro::checkScannedReply(f.vi(), io, ":CALC:LLIN:TYPE?");
        return checked < 0 ? checked : zemro::checkToken(f.vi(), ":CALC:LLIN:TYPE?", token, size);
    });
    // A separate step, so the token is looked up only after the reply has passed both checks.
    f.instrument([&](ViSession) {
        ViInt32 type = 0;
        const ViStatus s = Ivi_GetViInt32EntryFromString(token, &attrLimitlinePropertyTypeRangeTable, &type, VI_NULL,
                                                         VI_NULL, VI_NULL, VI_NULL);
        // A token missing from the table leaves the caller's value untouched.
        if (s >= 0) *LimitLineType = type;
        return s;
    });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineTrace(ViSession vi, ViInt32 LimitLine, ViInt32 LimitLineTrace)
{
    Frame f(vi);
    f.unguarded().instrument(
        [&](ViSession io) { return viPrintf(io, ":CALC:LLIN%d:TRAC %d\n", LimitLine, LimitLineTrace); });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineTrace(ViSession vi, ViInt32 LimitLine, ViInt32 *LimitLineTrace)
{
    Frame f(vi);
    f.pointer(LimitLineTrace, 3, "LimitLineTrace");
    // The output is written only when the whole reply parses as an integer; on failure the
    // caller's value stays as it was.
    askLineInteger(f.unguarded(), ":CALC:LLIN%d:TRAC?\n", LimitLine, [&](ViInt32 n) { *LimitLineTrace = n; });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_DeleteAllLimitLine(ViSession vi)
{
    Frame f(vi);
    // One command covers all the lines, so there is no number to check, and the session's current
    // line number is left alone.
    f.unguarded().instrument([](ViSession io) { return viPrintf(io, ":CALC:LLIN:ALL:DEL\n"); });
    return f.result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SaveLimitLine(ViSession vi, ViInt32 LimitLine, ViString FilePath)
{
    return massMemory(vi, ":MMEM:STOR:LIM LLINE%d,%s\n", LimitLine, FilePath);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LoadLimitLine(ViSession vi, ViInt32 LimitLine, ViString FilePath)
{
    return massMemory(vi, ":MMEM:LOAD:LIM LLINE%d,%s\n", LimitLine, FilePath);
}

}  // extern "C"
