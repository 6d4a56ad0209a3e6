// The analyzer's commands, one row each, as the manual lists them.  Rows
// without a handler are plain settings; handlers add what an analyzer couples.
#include <algorithm>
#include <string>

#include "instrument_model.h"
#include "scpi_errors.h"

namespace zemro::sim {

namespace {

// Upper edge that onFrequencyCenterSpan clamps against. The frequency rows below repeat it as
// text, in the domain "0..26.5e9" and in the defaults for stop and span, with half of it as the
// default center, so a new limit has to be entered there too.
constexpr double kMaxFrequency = 26.5e9;

// ---- IEEE 488.2 common commands ---------------------------------------------------
void onIdentify(Invocation &inv) { inv.answer(inv.model.identification); }
void onReset(Invocation &inv) { inv.model.reset(); }
void onClearStatus(Invocation &inv) { inv.model.clearStatus(); }
// Only raises a flag on the invocation and returns at once; nothing blocks here. Holding back what
// follows is left to whoever runs the invocation.
void onWait(Invocation &inv) { inv.waitForOperations = true; }
// The query form of *OPC: the same flag as *WAI, plus an answer. It has no row of its own and is
// reached through onOperationComplete.
void onOperationCompleteQuery(Invocation &inv)
{
    inv.waitForOperations = true;
    // The answer is a constant, so it carries no state. What tells a client that its operations
    // are over is the moment the answer arrives, which is why the flag has to go with it.
    inv.answer("1");
}
// One kSetQuery row covers both forms, so the handler has to tell them apart. The query waits and
// answers; the set form does neither and only arms the model, leaving the client free to go on
// sending.
void onOperationComplete(Invocation &inv)
{
    if (inv.unit.query)
        onOperationCompleteQuery(inv);
    else
        inv.model.armOperationComplete();
}
// A fixed reply, with no test run: the result code 0 and a quoted text after the comma.
void onSelfTest(Invocation &inv) { inv.answer("0,\"Self-test passed\""); }
void onEventStatus(Invocation &inv) { inv.answer(std::to_string(inv.model.eventStatus())); }
void onStatusByte(Invocation &inv) { inv.answer(std::to_string(inv.model.statusByte())); }

// Common body of *ESE and *SRE. The register comes in by reference, so a valid set writes straight
// into the model's field, and a failed one leaves the old value in place. The result is true when
// the query was answered or the value stored, false once an error has been reported through
// inv.fail; both callers ignore it, as the error is already recorded by then.
bool registerValue(Invocation &inv, int &reg)
{
    if (inv.unit.query) {
        // The comma operator reports the error first and then makes false the returned value. The
        // other checks below use the same form.
        if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed), false;
        inv.answer(std::to_string(reg));
        return true;
    }
    // Exactly one parameter is accepted: none gives kMissingParameter, two or more give
    // kParameterNotAllowed. This has to come before the access to parameters[0], which would be
    // out of bounds on an empty list.
    if (inv.unit.parameters.size() != 1) return inv.fail(inv.unit.parameters.empty() ? kMissingParameter : kParameterNotAllowed), false;
    const Parameter &p = inv.unit.parameters[0];
    // The kind is checked before the number is read, so a keyword or a string is reported as a
    // type error and not as a range error.
    if (p.kind != ParameterKind::Number) return inv.fail(kDataTypeError), false;
    // The range applies to the value as sent, before rounding: 255.4 is refused although it would
    // round to 255, and -0.3 although it would round to 0.
    if (p.number < 0 || p.number > 255) return inv.fail(kDataOutOfRange), false;
    // Adding a half before the cast truncates rounds to the nearest integer: 31.4 becomes 31 and
    // 31.5 becomes 32. This works because negatives were refused above, and the largest input,
    // 255, gives 255.5 and so stays 255.
    reg = static_cast<int>(p.number + 0.5);
    return true;
}
void onEventStatusEnable(Invocation &inv) { registerValue(inv, inv.model.eventStatusEnable); }
void onServiceRequestEnable(Invocation &inv) { registerValue(inv, inv.model.serviceRequestEnable); }

// ---- SYSTem ----------------------------------------------------------------------------
void onErrorNext(Invocation &inv) { inv.answer(inv.model.popError()); }
void onErrorAll(Invocation &inv) { inv.answer(inv.model.allErrors()); }
void onErrorCount(Invocation &inv) { inv.answer(std::to_string(inv.model.errorCount())); }

// ---- frequency: start/stop and center/span describe one span -----------------------
void storeSpan(InstrumentModel &m, double start, double stop)
{
    // All four values are written together, so a query of one always agrees with the other three.
    // A start of 1e9 and a stop of 3e9, for example, give a center of 2e9 and a span of 2e9. The
    // keys are the short forms that the two handlers below read back.
    m.store("SENS:FREQ:STAR", formatNumber(start));
    m.store("SENS:FREQ:STOP", formatNumber(stop));
    m.store("SENS:FREQ:CENT", formatNumber((start + stop) / 2));
    m.store("SENS:FREQ:SPAN", formatNumber(stop - start));
}

// Runs after a change of either edge and brings the other three values into line. With start at
// 5e9, setting stop to 2e9 pulls start down to 2e9 as well, which leaves a span of 0.
void onFrequencyEdge(Invocation &inv)
{
    // applySetting has to come first, because the edges are read back from the model below. A
    // refused value ends here, and so does a query, which changes nothing and needs no
    // recalculation.
    if (!applySetting(inv) || inv.unit.query) return;
    InstrumentModel &m = inv.model;
    double start = m.numberOf("SENS:FREQ:STAR");
    double stop = m.numberOf("SENS:FREQ:STOP");
    // The edge just set wins; the other follows it rather than cross it.
    if (start > stop) {
        // inv.key tells which edge was set. The else branch takes anything other than start to be
        // stop, which holds while just those two rows use this handler.
        if (inv.key == "SENS:FREQ:STAR")
            stop = start;
        else
            start = stop;
    }
    // Needed even when the edges did not cross, since center and span still hold the values from
    // before the change.
    storeSpan(m, start, stop);
}

// Setting the center keeps the span where it fits, and setting the span keeps the center. When
// both cannot hold, the center stays and the span gives way.
void onFrequencyCenterSpan(Invocation &inv)
{
    if (!applySetting(inv) || inv.unit.query) return;
    InstrumentModel &m = inv.model;
    const double center = m.numberOf("SENS:FREQ:CENT");
    // With the default span of 26.5e9, a center of 1e9 allows 2e9 below and 51e9 above, so the
    // span becomes 2e9 and the edges 0 and 2e9. A center on either limit leaves a span of 0. The
    // row's domain keeps the center within 0..26.5e9, so neither bound goes negative.
    double span = m.numberOf("SENS:FREQ:SPAN");
    // The span shrinks so that both edges stay inside the analyzer's range.
    span = std::min({span, 2 * center, 2 * (kMaxFrequency - center)});
    storeSpan(m, center - span / 2, center + span / 2);
}

// ---- a manual value switches its automatic coupling off -------------------------------
void onManualValue(Invocation &inv)
{
    // The coupling is touched only after a value was accepted; a query or a refused value leaves
    // AUTO as it was.
    if (!applySetting(inv) || inv.unit.query) return;
    // The coupling's key is the value's own key with a suffix, as in SENS:SWE:TIME and
    // SENS:SWE:TIME:AUTO. A row may therefore use this handler only if the table also has its
    // :AUTO row. Those rows have no handler, so switching AUTO back on does not change the manual
    // value from here.
    inv.model.store(inv.key + ":AUTO", "0");
}

// The same model reset as *RST, reached through the SYSTem tree.
void onSystemPreset(Invocation &inv) { inv.model.reset(); }

// Alternatives are separated by bars, with the short form in capitals. The compiler joins the two
// literals into one, so the bar that ends the first is needed: without it LAN and IQMag would
// merge into a single keyword.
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
    {"[SENSe]:POWer[:RF]:ATTenuation:AUTO",               kSetQuery,  kBoolean,  "1"},

    {"[SENSe]:BANDwidth|BWIDth[:RESolution]",             kSetQuery,  kReal,     "3000000",     "1..50e6",                   onManualValue},
    {"[SENSe]:BANDwidth|BWIDth[:RESolution]:AUTO",        kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:BANDwidth|BWIDth:VIDeo",                    kSetQuery,  kReal,     "3000000",     "1..50e6",                   onManualValue},
    {"[SENSe]:BANDwidth|BWIDth:VIDeo:AUTO",               kSetQuery,  kBoolean,  "1"},

    {"[SENSe]:SWEep:TIME",                                kSetQuery,  kReal,     "0.01",        "1e-6..16000",               onManualValue},
    {"[SENSe]:SWEep:TIME:AUTO",                           kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:SWEep:POINts",                              kSetQuery,  kInteger,  "1001",        "1..1000001"},
    {"[SENSe]:SWEep:COUNt",                               kSetQuery,  kInteger,  "0",           "0..32767"},
    {"[SENSe]:AVERage:COUNt",                             kSetQuery,  kInteger,  "0",           "0..32767"},
    {"[SENSe]:AVERage[:STATe]",                           kSetQuery,  kBoolean,  "0"},

    {"[SENSe]:DETector#[:FUNCtion]",                      kSetQuery,  kKeyword,  "POS",         "APEak|NORMal|AVERage|POSitive|SAMPle|NEGative|SCALar|RMS|QPEak"},
    {"[SENSe]:DETector#[:FUNCtion]:AUTO",                 kSetQuery,  kBoolean,  "1"},
    {"[SENSe]:DETector:TRACe#:AUTO",                      kSetQuery,  kBoolean,  "1"},

    {"INITiate#:CONTinuous",                              kSetQuery,  kBoolean,  "1"},
    {"INITiate#[:IMMediate]",                             kSetOnly,   kNone,     ""},
    {"ABORt",                                             kSetOnly,   kNone,     ""},

    {"TRACe#:MODE",                                       kSetQuery,  kKeyword,  "WRIT",        "WRITe|AVERage|MAXHold|MINHold|VIEW|BLANk"},
    {"UNIT:POWer",                                        kSetQuery,  kKeyword,  "DBM",         "DBM|DBMV|DBUV|DBUA|DBPW|DBMA|V|W|A"},
    {"INPut:IMPedance",                                   kSetQuery,  kReal,     "50",          "50..75"},

    {"DISPlay[:WINDow#]:TRACe#[:STATe]",                  kSetQuery,  kBoolean,  "1"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]",                kSetQuery,  kReal,     "100",         "1..200"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:RLEVel",         kSetQuery,  kReal,     "0",           "-130..30"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:RLEVel:OFFSet",  kSetQuery,  kReal,     "0",           "-200..200"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:SPACing",        kSetQuery,  kKeyword,  "LOG",         "LINear|LOGarithmic|LDB|PERCent"},
    {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:PDIVision",      kSetQuery,  kReal,     "10",          "0.1..20"},

    {"CALCulate#:MARKer#[:STATe]",                        kSetQuery,  kBoolean,  "0"},
    {"CALCulate#:MARKer#:MODE",                           kSetQuery,  kKeyword,  "OFF",         "POSition|DELTa|FIXed|OFF"},
    {"CALCulate#:MARKer#:X",                              kSetQuery,  kReal,     "0",           "-100e9..100e9"},
    {"CALCulate#:MARKer#:TRACe",                          kSetQuery,  kInteger,  "1",           "1..6"},
    {"CALCulate#:MARKer#:PEAK:EXCursion",                 kSetQuery,  kReal,     "6",           "0..100"},
    {"CALCulate#:MARKer#:PEAK:THReshold",                 kSetQuery,  kReal,     "-120",        "-200..30"},
    {"CALCulate#:MARKer#:FCOunt[:STATe]",                 kSetQuery,  kBoolean,  "0"},
    {"CALCulate#:MARKer#:FCOunt:GATetime",                kSetQuery,  kReal,     "0.1",         "1e-3..10"},
    {"CALCulate#:DELTamarker#[:STATe]",                   kSetQuery,  kBoolean,  "0"},
    {"CALCulate#:DELTamarker#:X",                         kSetQuery,  kReal,     "0",           "-100e9..100e9"},

    {"TRIGger#[:SEQuence]:SOURce",                        kSetQuery,  kKeyword,  "IMM",         kTriggerSources},
    {"TRIGger#[:SEQuence]:SLOPe",                         kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
    {"TRIGger#[:SEQuence]:VIDeo:LEVel",                   kSetQuery,  kReal,     "50",          "0..100"},
    {"TRIGger#[:SEQuence]:VIDeo:SLOPe",                   kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
    {"TRIGger#[:SEQuence]:EXTernal#:LEVel",               kSetQuery,  kReal,     "1.4",         "-5..5"},
    {"TRIGger#[:SEQuence]:EXTernal#:SLOPe",               kSetQuery,  kKeyword,  "POS",         "POSitive|NEGative"},
};
// clang-format on

}  // namespace

// The span only views kRows, which has static storage, so it stays valid for the whole run and
// nothing is copied. The table is local to this file and is reached from outside through this
// function.
std::span<const CommandRow> analyzerCommands() { return kRows; }

}  // namespace zemro::sim
