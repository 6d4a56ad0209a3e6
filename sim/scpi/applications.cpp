// SPDX-License-Identifier: MIT
#include "applications.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

// The application's name is also the prefix of the keys its settings live under.
constexpr const char *kApplications[] = {"SA", "BASIC", "PNOISE", "ADEMOD"};
// Each value is 1 shifted left by the name's index in kApplications, so PNOISE at index 2 gives 4.
// currentApplication and applicationName both rely on this, so the enum and the array must change
// together. Separate bits let one Setting name several applications, as in kBasic | kDemod = 10.
enum : unsigned { kSa = 1,
                  kBasic = 2,
                  kPhaseNoise = 4,
                  kDemod = 8 };
// Takes the place of a single application's name in front of a shared setting's key. It equals no
// entry of kApplications, so shared values never mix with those kept under "BASIC/" or "ADEMOD/".
constexpr const char *kSharedStore = "BASIC+ADEMOD";
constexpr const char *kApplicationKey = "INST:SEL";
// Serves both as the storage key and as the header prefix that onMeasurement cuts off by its
// length.
constexpr const char *kMeasurementKey = "CONF";

// Yields exactly one bit, ready to be tested against Setting::applications. A stored name that
// matches no entry also counts as spectrum analysis.
unsigned currentApplication(const InstrumentModel &m)
{
    const std::string name = m.stored(kApplicationKey);  // never set: spectrum analysis
    for (unsigned i = 0; i < std::size(kApplications); ++i)
        if (name == kApplications[i]) return 1u << i;
    return kSa;
}

// The inverse of currentApplication. It expects a single bit: a combined mask such as kBasic |
// kDemod equals none of the shifted values and would come back as "SA".
const char *applicationName(unsigned bit)
{
    for (unsigned i = 0; i < std::size(kApplications); ++i)
        if (bit == 1u << i) return kApplications[i];
    return kApplications[0];
}

// ---- handlers ---------------------------------------------------------------------------------
// CONFigure:<measurement> chooses it; CONFigure? names it.
void onMeasurement(Invocation &inv)
{
    // When applySetting returns false, the measurement chosen before stays in force.
    if (!applySetting(inv)) return;
    // Skips "CONF" and the colon, five characters, so a key such as "CONF:ACP" stores "ACP". The
    // rows that use this handler all have a node after CONFigure, which the cut depends on.
    inv.model.store(kMeasurementKey, inv.key.substr(std::strlen(kMeasurementKey) + 1));
}
void onMeasurementQuery(Invocation &inv)
{
    if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
    const std::string current = inv.model.stored(kMeasurementKey);
    // An unset measurement is only answered as "SAN"; the query stores nothing.
    inv.answer(current.empty() ? "SAN" : current);
}

// A filter is OFF or one of the frequencies (time constants) the domain
// lists, written with its unit ("20Hz", "3kHz", "25us"); it is answered in
// the domain's spelling.
void onFilterChoice(Invocation &inv)
{
    // The filter rows are kSetQuery with this one handler, so it has to serve both forms. The
    // query falls back to the row's default while no choice has been stored.
    if (inv.unit.query) {
        if (!inv.unit.parameters.empty()) return inv.fail(kParameterNotAllowed);
        const std::string value = inv.model.stored(inv.key);
        return inv.answer(value.empty() ? inv.row.defaultValue : value);
    }
    // Exactly one parameter is accepted; none and too many are reported as different errors.
    if (inv.unit.parameters.size() != 1)
        return inv.fail(inv.unit.parameters.empty() ? kMissingParameter : kParameterNotAllowed);
    const Parameter &p = inv.unit.parameters[0];
    std::string_view domain(inv.row.domain);
    // Walks the choices between the bars. In "OFF|20Hz|50Hz|300Hz" the bars are at 3, 8 and 13;
    // for the last choice find returns npos, which min turns into the length 19, and from then
    // becomes 20 and ends the loop.
    for (std::size_t from = 0; from <= domain.size();) {
        const std::size_t bar = std::min(domain.find('|', from), domain.size());
        const std::string choice(domain.substr(from, bar - from));
        ProgramUnit parsed;
        // The choice is parsed behind a dummy header, so its kind, number and unit come from the
        // same parser as any program unit and can be compared field by field. A choice that does
        // not parse to exactly one parameter is passed over.
        if (parseUnit("X " + choice, parsed) == 0 && parsed.parameters.size() == 1) {
            const Parameter &c = parsed.parameters[0];
            // Kinds must agree first. Numbers also need the same unit and may differ by one part
            // in 1e9, so a choice held as 3000 tolerates 0.000003; everything else must match as
            // exact text.
            const bool same = c.kind == p.kind &&
                              (c.kind == ParameterKind::Number
                                   ? c.unit == p.unit && std::fabs(c.number - p.number) <= 1e-9 * std::fabs(c.number)
                                   : c.text == p.text);
            if (same) return inv.model.store(inv.key, choice);
        }
        from = bar + 1;
    }
    // Reached only when no choice matched, so the stored filter is unchanged.
    inv.fail(kIllegalParameterValue);
}

// The carrier search finds the strongest signal the analyzer sees.
void onCarrierSearch(Invocation &inv)
{
    if (!applySetting(inv)) return;
    const auto strongest = std::max_element(inv.model.tones.begin(), inv.model.tones.end(),
                                            [](const Tone &a, const Tone &b) { return a.levelDbm < b.levelDbm; });
    // max_element returns end() for an empty list, so this check must come before strongest is
    // dereferenced. Among equally strong tones the first one wins.
    if (strongest == inv.model.tones.end()) return inv.fail(kSettingsConflict);
    // Drops the last node of the key, so the frequency found becomes the value of the CARRier
    // setting itself. Anything in front of the header, such as an application prefix, survives the
    // cut.
    inv.model.store(inv.key.substr(0, inv.key.rfind(':')), formatNumber(strongest->frequencyHz));
}

// ---- the applications' settings ---------------------------------------------------------------
struct Setting {
    // Mask of the application bits that keep this setting.
    unsigned applications;
    bool shared;  // basic I/Q and analog demodulation keep one value
    // The pattern also identifies the setting: settingOf returns the first row with equal text, so
    // a second entry with the same pattern would never be found.
    CommandRow row;
};

// clang-format off
const Setting kSettings[] = {
    //  applications          shared  pattern                                              access      type      default       domain                        handler
    // Headers spectrum analysis has too: a value of each application's own.
    {kBasic | kDemod,        true,  {"[SENSe]:FREQuency:CENTer",                          kSetQuery,  kReal,    "1000000000", "0..26.5e9"}},
    {kBasic | kDemod,        true,  {"[SENSe]:SWEep:POINts",                              kSetQuery,  kInteger, "1001",       "101..100001"}},
    {kBasic | kDemod,        true,  {"[SENSe]:AVERage:COUNt",                             kSetQuery,  kInteger, "0",          "0..32767"}},
    {kBasic | kDemod,        true,  {"INITiate#:CONTinuous",                              kSetQuery,  kBoolean, "1"}},
    {kBasic | kDemod,        false, {"DISPlay[:WINDow#]:TRACe#:Y[:SCALe]:RLEVel",         kSetQuery,  kReal,    "0",          "-130..30"}},
    {kBasic,                 false, {"[SENSe]:SWEep:TIME",                                kSetQuery,  kReal,    "0.001",      "1e-6..16000"}},
    {kBasic,                 false, {"[SENSe]:SWEep:TIME:AUTO",                           kSetQuery,  kBoolean, "1"}},
    {kDemod,                 false, {"[SENSe]:POWer[:RF]:ATTenuation",                    kSetQuery,  kReal,    "10",         "0..70"}},
    {kDemod,                 false, {"[SENSe]:POWer[:RF]:ATTenuation:AUTO",               kSetQuery,  kBoolean, "1"}},
    {kDemod,                 false, {"[SENSe]:BANDwidth|BWIDth[:RESolution]",             kSetQuery,  kReal,    "100000",     "1..50e6"}},
    {kDemod,                 false, {"[SENSe]:BANDwidth|BWIDth[:RESolution]:AUTO",        kSetQuery,  kBoolean, "1"}},
    // Headers only the applications have.
    {kBasic,                 false, {"INPut:ATTenuation",                                 kSetQuery,  kReal,    "10",         "0..70"}},
    {kBasic,                 false, {"INPut:ATTenuation:AUTO",                            kSetQuery,  kBoolean, "1"}},
    {kBasic,                 false, {"TRACe#:IQ:BWIDth",                                  kSetQuery,  kReal,    "10000000",   "100..160e6"}},
    {kBasic,                 false, {"TRACe#:IQ:RLENgth",                                 kSetQuery,  kInteger, "472",        "1..16000000"}},
    {kBasic,                 false, {"[SENSe]:SPECtrum:BANDwidth|BWIDth[:RESolution]",    kSetQuery,  kReal,    "10000",      "1..10e6"}},
    {kBasic,                 false, {"[SENSe]:SPECtrum:BANDwidth|BWIDth[:RESolution]:AUTO", kSetQuery, kBoolean, "1"}},
    {kBasic,                 false, {"[SENSe]:AVERage:MODE",                              kSetQuery,  kKeyword, "EXP",        "EXPonential|REPeat"}},
    {kDemod,                 false, {"[SENSe]:BANDwidth|BWIDth:DEModulation",             kSetQuery,  kReal,    "100000",     "100..40e6"}},
    {kDemod,                 false, {"[SENSe]:AM:AFSPectrum:BANDwidth|BWIDth[:RESolution]", kSetQuery, kReal,   "100",        "1..1e6"}},
    {kDemod,                 false, {"[SENSe]:AM:AFSPectrum:BANDwidth|BWIDth[:RESolution]:AUTO", kSetQuery, kBoolean, "1"}},
    {kDemod,                 false, {"[SENSe]:AVERage:TCONtrol",                          kSetQuery,  kKeyword, "REP",        "EXPonential|REPeat"}},
    {kDemod,                 false, {"[SENSe]:FILTer:HPASs:FREQuency",                    kSetQuery,  kNone,    "OFF",        "OFF|20Hz|50Hz|300Hz",       onFilterChoice}},
    {kDemod,                 false, {"[SENSe]:FILTer:LPASs:FREQuency",                    kSetQuery,  kNone,    "OFF",        "OFF|300Hz|3kHz|15kHz|30kHz|80kHz|300kHz", onFilterChoice}},
    {kDemod,                 false, {"[SENSe]:FILTer:DEMPhasis:TCONstant",                kSetQuery,  kNone,    "OFF",        "OFF|25us|50us|75us|750us",  onFilterChoice}},
    {kPhaseNoise,            false, {"[SENSe]:FREQuency:CARRier",                         kSetQuery,  kReal,    "1000000000", "0..26.5e9"}},
    {kPhaseNoise,            false, {"[SENSe]:FREQuency:CARRier:SEARch",                  kSetOnly,   kNone,    "",           "",                          onCarrierSearch}},
    {kPhaseNoise,            false, {"[SENSe]:LPLot:FREQuency:OFFSet:STARt",              kSetQuery,  kReal,    "1000",       "1..1e10"}},
    {kPhaseNoise,            false, {"[SENSe]:LPLot:FREQuency:OFFSet:STOP",               kSetQuery,  kReal,    "10000000",   "1..1e10"}},
    {kPhaseNoise,            false, {"[SENSe]:LPLot[:STATe]",                             kSetQuery,  kBoolean, "0"}},
    {kPhaseNoise,            false, {"CALCulate#:LPLot:MARKer#:X",                        kSetQuery,  kReal,    "10000",      "1..1e10"}},
    {kPhaseNoise,            false, {"CALCulate#:LPLot:MARKer#:X:POSition",               kSetQuery,  kReal,    "0",          "0..100000"}},
    {kPhaseNoise,            false, {"CALCulate#:LPLot:MARKer#:Y",                        kQueryOnly, kReal,    "-110"}},
};

// None of these patterns appear in kSettings, so applicationSetting leaves their keys without a
// prefix and one value serves the whole instrument. The INSTrument domain must spell the names as
// kApplications does, or currentApplication would fall back to spectrum analysis.
constexpr CommandRow kSelection[] = {
    {"INSTrument[:SELect]",            kSetQuery,  kKeyword, "SA", "SA|BASIC|PNOISE|ADEMOD"},
    {"CONFigure",                      kQueryOnly, kNone,    "",   "",  onMeasurementQuery},
    {"CONFigure:SANalyzer",            kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:OBWidth",              kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:CHPower",              kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:ACPower",              kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:PSTatistic",           kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:TXPower",              kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:SPURious",             kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:SEMask",               kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:TOI",                  kSetOnly,   kNone,    "",   "",  onMeasurement},
    {"CONFigure:HARMonics",            kSetOnly,   kNone,    "",   "",  onMeasurement},
};
// clang-format on

bool analyzerHas(const char *pattern)
{
    // Compares the pattern text itself and does not match headers, so a setting meant to overlay
    // an analyzer command must repeat its pattern character for character.
    for (const CommandRow &row : analyzerCommands())
        if (std::strcmp(row.pattern, pattern) == 0) return true;
    return false;
}

// Matches by text because the row passed in may be the analyzer's own or a copy held by
// applicationCommands, never an element of kSettings by address. The result points into the static
// table and stays valid; null means no application keeps this header.
const Setting *settingOf(const CommandRow &row)
{
    for (const Setting &s : kSettings)
        if (std::strcmp(s.row.pattern, row.pattern) == 0) return &s;
    return nullptr;
}

}  // namespace

std::span<const CommandRow> applicationCommands()
{
    // Built once, on the first call, and not changed afterwards, so the returned span stays valid.
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> all(std::begin(kSelection), std::end(kSelection));
        // Headers the analyzer already has are left out to avoid listing them twice;
        // applicationSetting switches to the application's row when such a header is used.
        for (const Setting &s : kSettings)
            if (!analyzerHas(s.row.pattern)) all.push_back(s.row);
        return all;
    }();
    return rows;
}

// Tells whether the header is available in the current application and, if that application keeps
// the setting, redirects row and key to its own. On every other path both are left untouched.
bool applicationSetting(const InstrumentModel &model, const ProgramUnit &unit, const CommandRow *&row,
                        std::string &key)
{
    // Common commands and units without nodes pass first, which also keeps nodes[0] from being
    // read on an empty list.
    if (row == nullptr)  // a measurement the analyzer does not know is no setting to keep
        return unit.common || unit.nodes.empty() ||
               (unit.nodes[0].name != "CONF" && unit.nodes[0].name != "CONFIGURE");
    const Setting *setting = settingOf(*row);
    if (setting == nullptr) return true;
    // In PNOISE this is 4; the centre frequency's mask is 2 | 8 = 10, which shares no bit with it,
    // so the answer then rests on analyzerHas alone.
    const unsigned current = currentApplication(model);
    // A header spectrum analysis has means its setting where the application keeps none of its own.
    if ((setting->applications & current) == 0) return analyzerHas(row->pattern);
    // From here the default, domain and handler are the application's, not those of the row first
    // matched.
    row = &setting->row;
    // In BASIC, a key "FREQ:CENT" becomes "BASIC+ADEMOD/FREQ:CENT", while the unshared "INP:ATT"
    // becomes "BASIC/INP:ATT". The key must arrive without a prefix, since a second call would add
    // another.
    key = std::string(setting->shared ? kSharedStore : applicationName(current)) + "/" + key;
    return true;
}

}  // namespace zemro::sim
