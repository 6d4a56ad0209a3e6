// SPDX-License-Identifier: MIT
// The command table compiled once: rows matched against headers, headers
// normalised into keys, the plain behaviour of a row, and one unit executed.
#include "command_table.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

#include "applications.h"  // measurement applications
#include "markers.h"       // markers
#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

// True when `found` holds for one of the '|'-separated alternatives.
template <class Found>
bool anyAlternative(std::string_view list, Found found)
{
    std::size_t from = 0;
    for (;;) {
        // An empty list still calls `found` once, with empty text, and the last alternative has no
        // bar, so `npos` takes the rest of the list. The search stops at the first true.
        const std::size_t bar = list.find('|', from);
        if (found(list.substr(from, bar == std::string_view::npos ? bar : bar - from))) return true;
        if (bar == std::string_view::npos) return false;
        from = bar + 1;
    }
}

struct Mnemonic {
    std::string longForm;   // upper case
    std::string shortForm;  // the capitals (and digits) of the manual's spelling
    bool suffix = false;    // '#': a numeric suffix may follow
};

// One level of a pattern. A matched node adds the short form of `forms[0]` to the key whichever
// alternative was sent, so reordering the alternatives renames the setting.
struct PatternNode {
    std::vector<Mnemonic> forms;  // alternatives; the first names the key
    bool optional = false;
};

// `row` points into the command tables themselves, so those tables must live as long as the
// catalogue, which is to say until the program ends.
struct CompiledRow {
    const CommandRow *row;
    std::vector<PatternNode> nodes;
};

// "MARKer#" gives the forms "MARKER" and "MARK" with `suffix` set. Digits and '*' stay in the
// short form, so "*IDN" and "DB3" have two equal forms. Keyword domains are read with the same
// function as headers.
Mnemonic compileMnemonic(std::string_view text)
{
    Mnemonic m;
    if (!text.empty() && text.back() == '#') {
        m.suffix = true;
        text.remove_suffix(1);
    }
    for (char c : text) {
        m.longForm += static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*') m.shortForm += c;
    }
    return m;
}

// Each pass takes one node: "[SENSe]:BANDwidth|BWIDth[:RESolution]:TYPE" becomes an optional
// SENSe, a node with two forms, an optional RESolution and TYPE. A pair of brackets must hold
// exactly one node, because the closing bracket is stepped over only right after an optional
// node's name.
std::vector<PatternNode> compilePattern(std::string_view p)
{
    std::vector<PatternNode> nodes;
    std::size_t i = 0;
    while (i < p.size()) {
        PatternNode node;
        if (p[i] == '[') {
            node.optional = true;
            ++i;
        }
        // The colon may stand inside the bracket, as in "[:RESolution]", or be the one left over
        // after the previous node.
        if (i < p.size() && p[i] == ':') ++i;
        const std::size_t start = i;
        while (i < p.size() && p[i] != ':' && p[i] != '[' && p[i] != ']') ++i;
        std::string_view token = p.substr(start, i - start);
        if (node.optional && i < p.size() && p[i] == ']') ++i;
        // Returning false keeps the walk going, so that every alternative is collected.
        anyAlternative(token, [&node](std::string_view form) {
            node.forms.push_back(compileMnemonic(form));
            return false;
        });
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Three lookups in one: `rows` serves findRow(), `mnemonics` the misspelling check, and the two
// maps genericKey(), which names headers that match no row.
struct Catalogue {
    std::vector<CompiledRow> rows;
    std::vector<Mnemonic> mnemonics;             // every header mnemonic the analyzer knows
    std::map<std::string, std::string> roots;    // a root's long or short form -> its short form
    std::map<std::string, std::string> implied;  // child of an optional root -> "ROOT:CHILD"
};

// emplace() leaves an existing entry alone, so the first row or list to name a form decides its
// value.
void addForms(std::map<std::string, std::string> &map, const Mnemonic &m, const std::string &value)
{
    map.emplace(m.longForm, value);
    map.emplace(m.shortForm, value);
}

// Roots (and children of the optional SENSe root) the analyzer has even where
// the table does not name a command yet; a well-formed header under them is a
// setting, not an undefined header.
constexpr const char *kExtraRoots[] = {
    "SENSe",
    "CALCulate",
    "DISPlay",
    "TRACe",
    "INITiate",
    "TRIGger",
    "INPut",
    "OUTPut",
    "FORMat",
    "SYSTem",
    "STATus",
    "UNIT",
    "MMEMory",
    "MEMory",
    "INSTrument",
    "ABORt",
    "CONFigure",
    "HCOPy",
    "FETCh",
    "READ",
    "MEASure",
    "SOURce",
    "CALibration",
    "DIAGnostic",
    "TRIGger",
};
constexpr const char *kExtraSenseChildren[] = {
    "FREQuency",
    "BANDwidth",
    "BWIDth",
    "SWEep",
    "DETector",
    "AVERage",
    "POWer",
    "MIXer",
    "ROSCillator",
    "CORRection",
    "ADEMod",
    "DEMod",
    "LIST",
    "ESPectrum",
    "PMETer",
    "ADJust",
};

// Built on the first call and constant afterwards. Rows keep the order of their tables, which
// matters because findRow() takes the first that fits.
const Catalogue &catalogue()
{
    static const Catalogue c = [] {
        Catalogue cat;
        // measurement applications: their rows follow the analyzer's (applications.cpp)
        // markers: their rows live with their model (markers.cpp)
        for (std::span<const CommandRow> table : {analyzerCommands(), applicationCommands(), markerCommands()})
            for (const CommandRow &row : table) {
                CompiledRow compiled{&row, compilePattern(row.pattern)};
                // Common commands stay out of the root maps; they can only be found through their
                // own row.
                if (!compiled.nodes.empty() && compiled.nodes[0].forms[0].longForm[0] != '*') {
                    const PatternNode &first = compiled.nodes[0];
                    for (const Mnemonic &m : first.forms) addForms(cat.roots, m, first.forms[0].shortForm);
                    // When the root may be left out, its child can open a header. For
                    // "[SENSe]:BANDwidth|BWIDth[:RESolution]:TYPE" both BAND and BWID, in either
                    // form, then lead to "SENS:BAND".
                    if (first.optional && compiled.nodes.size() > 1)
                        for (const Mnemonic &m : compiled.nodes[1].forms)
                            addForms(cat.implied, m, first.forms[0].shortForm + ":" + compiled.nodes[1].forms[0].shortForm);
                }
                // The forms are copied here, before the move below empties `compiled`.
                for (const PatternNode &node : compiled.nodes)
                    cat.mnemonics.insert(cat.mnemonics.end(), node.forms.begin(), node.forms.end());
                cat.rows.push_back(std::move(compiled));
            }
        // These lists come after the rows, so they only fill gaps: a BWIDth that a row has already
        // mapped to "SENS:BAND" is not remapped to "SENS:BWID".
        for (const char *root : kExtraRoots) {
            Mnemonic m = compileMnemonic(root);
            addForms(cat.roots, m, m.shortForm);
            cat.mnemonics.push_back(std::move(m));
        }
        for (const char *child : kExtraSenseChildren) {
            Mnemonic m = compileMnemonic(child);
            addForms(cat.implied, m, "SENS:" + m.shortForm);
            cat.mnemonics.push_back(std::move(m));
        }
        return cat;
    }();
    return c;
}

// Matches the pattern from `pi` against the header from `hi`, trying an optional node first as
// present, then as left out. For "FREQ:SPAN:FULL" against "[SENSe]:FREQuency:SPAN:FULL", SENSe
// differs from FREQ, is skipped, and the other three match. It succeeds only when both sides are
// used up together.
bool matchNodes(const std::vector<PatternNode> &pattern, std::size_t pi, const std::vector<HeaderNode> &header,
                std::size_t hi, std::vector<int> &suffixes, std::vector<int> &chosen)
{
    if (pi == pattern.size()) return hi == header.size();
    const PatternNode &node = pattern[pi];
    if (hi < header.size()) {
        const HeaderNode &h = header[hi];
        for (std::size_t f = 0; f < node.forms.size(); ++f) {
            const Mnemonic &m = node.forms[f];
            if (h.name != m.longForm && h.name != m.shortForm) continue;
            // -1 means no suffix was written. A written one, even 1, is refused where the pattern
            // has no '#'.
            if (!m.suffix && h.suffix != -1) continue;
            // Remembers the length so that a branch that fails further on can drop the suffixes it
            // added before the next one is tried.
            const std::size_t mark = suffixes.size();
            if (m.suffix) suffixes.push_back(h.suffix == -1 ? 1 : h.suffix);
            chosen[pi] = static_cast<int>(f);
            if (matchNodes(pattern, pi + 1, header, hi + 1, suffixes, chosen)) return true;
            suffixes.resize(mark);
        }
    }
    if (node.optional) {
        const std::size_t mark = suffixes.size();
        // A skipped node with '#' still adds its 1, which keeps the suffix positions in step with
        // the '#' marks that findRow() and the handlers count. Only the first form is looked at,
        // so alternatives of one node must agree on having '#'.
        if (node.forms[0].suffix) suffixes.push_back(1);
        chosen[pi] = -1;
        if (matchNodes(pattern, pi + 1, header, hi, suffixes, chosen)) return true;
        suffixes.resize(mark);
    }
    return false;
}

struct Match {
    const CommandRow *row = nullptr;
    std::string key;
    std::vector<int> suffixes;
};

// The first matching row wins, so of two patterns that accept the same header the earlier one
// hides the later. With no match, `row` stays null and `key` empty.
Match findRow(const ProgramUnit &unit)
{
    Match match;
    for (const CompiledRow &compiled : catalogue().rows) {
        if ((compiled.nodes[0].forms[0].longForm[0] == '*') != unit.common) continue;
        std::vector<int> suffixes;
        std::vector<int> chosen(compiled.nodes.size(), -1);
        if (!matchNodes(compiled.nodes, 0, unit.nodes, 0, suffixes, chosen)) continue;
        // The key is spelled from the pattern, not from the header sent: "BWID:TYPE" gives
        // "SENS:BAND:RES:TYPE", optional nodes included. `s` moves on only at nodes with '#'.
        std::size_t s = 0;
        for (std::size_t k = 0; k < compiled.nodes.size(); ++k) {
            const Mnemonic &m = compiled.nodes[k].forms[0];
            if (!match.key.empty()) match.key += ':';
            match.key += m.shortForm;
            if (m.suffix) {
                const int value = suffixes[s++];
                if (value != 1) match.key += std::to_string(value);
            }
        }
        match.row = compiled.row;
        match.suffixes = std::move(suffixes);
        return match;
    }
    return match;
}

// SCPI takes a mnemonic in its short or its long form only.  A name that
// lies between the two forms of a known mnemonic ("RATI" of RATio, "FREQU"),
// or whose own short form is a known one that it does not spell out
// ("RULES" of RULe), is a misspelling wherever it stands, and no setting of
// its own.
bool misspeltMnemonic(const std::string &name)
{
    const std::string derived = derivedShortForm(name);
    // The verdict has to wait for the end of the list, since an exact match further on still
    // clears the name.
    bool misspelt = false;
    for (const Mnemonic &m : catalogue().mnemonics) {
        if (name == m.longForm || name == m.shortForm) return false;
        const bool between = name.size() > m.shortForm.size() && name.size() < m.longForm.size() &&
                             m.longForm.compare(0, name.size(), name) == 0;
        // "RULES" has a vowel in fourth place, so it derives to "RUL", the short form of RULe,
        // without being either of its forms.
        misspelt = misspelt || between || derived == m.shortForm;
    }
    return misspelt;
}

// Normalises a header no row matches; `known` tells whether its root is one
// the analyzer has and no node of it is a misspelt mnemonic.
std::string genericKey(const ProgramUnit &unit, bool &known)
{
    const Catalogue &cat = catalogue();
    known = false;
    bool misspelt = false;
    std::string key;
    for (std::size_t k = 0; k < unit.nodes.size(); ++k) {
        const HeaderNode &h = unit.nodes[k];
        std::string part;
        if (unit.common) {
            part = h.name;
        } else if (k == 0 && cat.roots.count(h.name)) {
            // Only the first node can make a header known. It matched a form exactly, so it needs
            // no spelling check; later nodes are checked one by one.
            part = cat.roots.at(h.name);
            known = true;
        } else if (k == 0 && cat.implied.count(h.name)) {
            // Puts the omitted root back, so that "MIX:BIAS" and "SENS:MIX:BIAS" reach the same
            // setting.
            part = cat.implied.at(h.name);
            known = true;
        } else {
            misspelt = misspelt || misspeltMnemonic(h.name);
            part = derivedShortForm(h.name);
        }
        if (h.suffix != -1 && h.suffix != 1) part += std::to_string(h.suffix);
        if (!key.empty()) key += ':';
        key += part;
    }
    known = known && !misspelt;
    return key;
}


// "0..26.5e9" splits at the first ".." into 0 and 26.5e9. A value list or an empty domain gives
// false, and the row then has no MIN or MAX and no range check.
bool numericDomain(const char *domain, double &lo, double &hi)
{
    std::string_view d(domain);
    const std::size_t dots = d.find("..");
    if (dots == std::string_view::npos) return false;
    return parseNumber(d.substr(0, dots), lo) && parseNumber(d.substr(dots + 2), hi);
}

// A numeric domain may instead list the only values the instrument takes
// ("-10|-5|0|5"); true when there is no such list or the value is in it.
bool listedValue(const char *domain, double value)
{
    std::string_view d(domain);
    if (d.find('|') == std::string_view::npos) return true;
    return anyAlternative(d, [value](std::string_view text) {
        double listed = 0;
        // The comparison is exact: with "-10|-5|0|5", -5.0 is taken and -4.9 is not.
        return parseNumber(text, listed) && listed == value;
    });
}

// Writes a parameter in reply form for headers without a row, whose stored text is later sent back
// unchanged.
std::string parameterValueText(const Parameter &p)
{
    switch (p.kind) {
    case ParameterKind::Number:
        return formatNumber(p.number);
    case ParameterKind::String:
        return quoteString(p.text);
    case ParameterKind::Character:
        if (p.text == "ON") return "1";
        if (p.text == "OFF") return "0";
        return shortCharacterData(p.text);
    }
    return {};
}


}  // namespace

// Only queues the error; the caller must still return by itself.
void Invocation::fail(int code) { model.pushError(code); }

namespace {

// MIN, MAX and DEF as the parameter of a numeric query.
bool answerBound(Invocation &inv, const Parameter &p, double lo, double hi)
{
    // The comma expression sends the answer and then returns true, telling querySetting() that the
    // parameter was understood.
    if (p.text == "MIN" || p.text == "MINIMUM") return inv.answer(formatNumber(lo)), true;
    if (p.text == "MAX" || p.text == "MAXIMUM") return inv.answer(formatNumber(hi)), true;
    if (p.text == "DEF" || p.text == "DEFAULT") return inv.answer(inv.row.defaultValue), true;
    return false;
}

bool querySetting(Invocation &inv, bool ranged, double lo, double hi)
{
    const CommandRow &row = inv.row;
    const ProgramUnit &unit = inv.unit;
    if (!unit.parameters.empty()) {
        const Parameter &p = unit.parameters[0];
        if (ranged && unit.parameters.size() == 1 && p.kind == ParameterKind::Character && answerBound(inv, p, lo, hi))
            return true;
        inv.fail(kParameterNotAllowed);
        return false;
    }
    // An event stores no value, so there is nothing its query could answer.
    if (row.type == kNone) {
        inv.fail(kUndefinedHeader);
        return false;
    }
    inv.answer(inv.model.isStored(inv.key) ? inv.model.stored(inv.key) : std::string(row.defaultValue));
    return true;
}

bool setNumber(Invocation &inv, const Parameter &p, bool ranged, double lo, double hi)
{
    const CommandRow &row = inv.row;
    double value = 0.0;
    if (p.kind == ParameterKind::Number) {
        value = p.number;
    } else if (p.kind == ParameterKind::Character && ranged && (p.text == "MIN" || p.text == "MINIMUM")) {
        value = lo;
    } else if (p.kind == ParameterKind::Character && ranged && (p.text == "MAX" || p.text == "MAXIMUM")) {
        value = hi;
    } else if (p.kind == ParameterKind::Character && (p.text == "DEF" || p.text == "DEFAULT")) {
        // DEF works without a range, unlike MIN and MAX, and the default passes through the same
        // checks as a number that was sent.
        parseNumber(row.defaultValue, value);
    } else {
        inv.fail(kDataTypeError);
        return false;
    }
    // Rounding comes before the range check: with a range of 1 to 10, 0.5 becomes 1 and is
    // accepted, while 10.5 becomes 11 and is refused.
    if (row.type == kInteger) value = std::round(value);
    // NaN fails no comparison with the limits, and a row without a range has none, so non-finite
    // values need their own test.
    if (!std::isfinite(value) || (ranged && (value < lo || value > hi))) {
        inv.fail(kDataOutOfRange);
        return false;
    }
    if (!listedValue(row.domain, value)) {
        inv.fail(kIllegalParameterValue);
        return false;
    }
    inv.model.store(inv.key, formatNumber(value));
    return true;
}

bool setBoolean(Invocation &inv, const Parameter &p)
{
    if (p.kind == ParameterKind::Character && (p.text == "ON" || p.text == "OFF")) {
        inv.model.store(inv.key, p.text == "ON" ? "1" : "0");
        return true;
    }
    if (p.kind == ParameterKind::Number) {
        // Numbers are rounded first: 0.4 is off, 0.5 and -1 are on.
        inv.model.store(inv.key, std::round(p.number) != 0.0 ? "1" : "0");
        return true;
    }
    inv.fail(p.kind == ParameterKind::Character ? kIllegalParameterValue : kDataTypeError);
    return false;
}

// Stored in the short form of the domain's spelling, whichever form was sent.
bool setKeyword(Invocation &inv, const Parameter &p)
{
    if (p.kind != ParameterKind::Character) {
        inv.fail(kDataTypeError);
        return false;
    }
    // The match stores the value from inside the search and ends it. With "DB3|DB6|IMPulse|NOISe",
    // both IMP and IMPULSE store "IMP", and IMPU is refused.
    const bool listed = anyAlternative(inv.row.domain, [&](std::string_view choice) {
        const Mnemonic m = compileMnemonic(choice);
        if (p.text != m.longForm && p.text != m.shortForm) return false;
        inv.model.store(inv.key, m.shortForm);
        return true;
    });
    if (!listed) inv.fail(kIllegalParameterValue);
    return listed;
}

bool setText(Invocation &inv, const Parameter &p)
{
    if (p.kind != ParameterKind::String) {
        inv.fail(kDataTypeError);
        return false;
    }
    // Stored with its quotes, because a query sends the stored text as it stands.
    inv.model.store(inv.key, quoteString(p.text));
    return true;
}

// A set takes one parameter, an event (kNone) none.
bool parameterCountFits(Invocation &inv)
{
    const std::size_t count = inv.unit.parameters.size();
    if (inv.row.type == kNone) {
        if (count != 0) inv.fail(kParameterNotAllowed);
        return count == 0;
    }
    if (count == 0) inv.fail(kMissingParameter);
    if (count > 1) inv.fail(kParameterNotAllowed);
    return count == 1;
}

}  // namespace

// Serves rows without a handler as well as handlers that call it. A refused set queues its error
// and leaves the stored value as it was; `lo` and `hi` mean something only when `ranged` is true.
bool applySetting(Invocation &inv)
{
    const CommandRow &row = inv.row;
    const bool numeric = row.type == kReal || row.type == kInteger;
    double lo = 0, hi = 0;
    const bool ranged = numeric && numericDomain(row.domain, lo, hi);

    if (inv.unit.query) return querySetting(inv, ranged, lo, hi);
    if (!parameterCountFits(inv)) return false;
    if (row.type == kNone) return true;
    const Parameter &p = inv.unit.parameters[0];
    switch (row.type) {
    case kReal:
    case kInteger: return setNumber(inv, p, ranged, lo, hi);
    case kBoolean: return setBoolean(inv, p);
    case kKeyword: return setKeyword(inv, p);
    case kText: return setText(inv, p);
    case kNone: break;
    }
    return true;
}


Outcome execute(InstrumentModel &model, const ProgramUnit &unit)
{
    Outcome out;
    if (unit.nodes.empty()) return out;
    // Runs ahead of the lookup, and so also for a header that is then refused.
    model.finishSweep();
    // The row may be null here. The application is asked all the same, as it can supply a row and
    // key of its own; the suffixes stay those findRow() collected.
    Match match = findRow(unit);
    // measurement applications: the current one keeps its own settings (applications.cpp)
    if (!applicationSetting(model, unit, match.row, match.key)) {
        model.pushError(kUndefinedHeader);
        return out;
    }
    if (match.row != nullptr) {
        const CommandRow &row = *match.row;
        // Checked before the handler runs, so a set-only row's handler never sees a query through
        // here, nor a query-only row's handler a set.
        if ((unit.query && row.access == kSetOnly) || (!unit.query && row.access == kQueryOnly)) {
            model.pushError(kUndefinedHeader);
            return out;
        }
        // The values follow the field order of Invocation; a field inserted there must be inserted
        // here too. `key` and `suffixes` are moved out of `match`, which is not used for them
        // again.
        Invocation inv{model, unit, row, std::move(match.key), std::move(match.suffixes), false, {}, false, nullptr};
        if (row.handler != nullptr)
            row.handler(inv);
        else
            applySetting(inv);
        out.replied = inv.replied;
        out.reply = std::move(inv.reply);
        out.waitForOperations = inv.waitForOperations;
        out.bulk = std::move(inv.bulk);
        // A bulk reply counts as an answer even when the handler did not call answer().
        if (out.bulk) out.replied = true;
        return out;
    }
    bool known = false;
    const std::string key = genericKey(unit, known);
    // A common command is defined only by a row, whatever its name.
    if (!known || unit.common) {
        model.pushError(kUndefinedHeader);
        return out;
    }
    if (unit.query) {
        // Without a row there is no default to fall back on, so such a setting can be queried only
        // once it has been set.
        if (!unit.parameters.empty() || !model.isStored(key)) {
            model.pushError(kUndefinedHeader);
            return out;
        }
        out.replied = true;
        out.reply = model.stored(key);
        return out;
    }
    if (unit.parameters.empty()) return out;  // an event the model does not act on
    std::string value;
    for (const Parameter &p : unit.parameters) {
        if (!value.empty()) value += ',';
        value += parameterValueText(p);
    }
    // Kept without any check of type or range, several parameters joined by commas: "ON,OFF" is
    // stored as "1,0".
    model.store(key, std::move(value));
    return out;
}

// Does not look at the current application or at `known`, so an undefined header gets a key as
// well.
std::string normalisedHeader(const ProgramUnit &unit)
{
    Match match = findRow(unit);
    if (match.row != nullptr) return match.key;
    bool known = false;
    return genericKey(unit, known);
}

std::string normaliseHeaderText(const std::string &header, bool keepQueryMark)
{
    ProgramUnit unit;
    if (parseHeader(header, unit) != 0 || unit.nodes.empty()) return {};
    std::string key = normalisedHeader(unit);
    if (keepQueryMark && unit.query) key += '?';
    return key;
}

std::string defaultValue(const std::string &key)
{
    // A normalised key is itself a valid spelling of its header, short forms with the optional
    // nodes written out, so it can be parsed and matched again to find its row.
    ProgramUnit unit;
    if (parseHeader(key, unit) != 0) return {};
    Match match = findRow(unit);
    return match.row != nullptr ? std::string(match.row->defaultValue) : std::string();
}

}  // namespace zemro::sim
