// SPDX-License-Identifier: MIT
// The option string: comma-separated Name=Value items read at session
// creation.  Names ignore case; DriverSetup takes the rest of the string.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine_session.h"

namespace zemro::ivi {
namespace {

// Pairs an option name with the member of Options it sets, so parseOptions and formatOptions share
// one table and a new on/off option needs just one new row.
struct OptionName {
    const char *name;
    int Options::*field;
};

// Table order is also the order in which formatOptions writes the options.
constexpr OptionName kBoolOptions[] = {
    {"RangeCheck", &Options::rangeCheck},
    {"QueryInstrStatus", &Options::queryInstrStatus},
    {"Cache", &Options::cache},
    {"Simulate", &Options::simulate},
    {"RecordCoercions", &Options::recordCoercions},
    {"InterchangeCheck", &Options::interchangeCheck},
};

// The values of Backend=, by their codes.
constexpr const char *kBackendNames[] = {"auto", "own", "system"};

// Moves b and e inwards past white space. For "  a b " they stop at 2 and 5, giving "a b"; text of
// spaces alone gives an empty string. The casts are needed because isspace is undefined for
// negative char values.
std::string trim(const std::string &t)
{
    std::size_t b = 0, e = t.size();
    while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
    return t.substr(b, e - b);
}

// Returns 1 or 0, and -1 for any other text, which the caller turns into an error.
int parseBool(const std::string &v)
{
    const char *c = v.c_str();
    if (equalsIgnoreCase(c, "1") || equalsIgnoreCase(c, "true") || equalsIgnoreCase(c, "VI_TRUE")) return 1;
    if (equalsIgnoreCase(c, "0") || equalsIgnoreCase(c, "false") || equalsIgnoreCase(c, "VI_FALSE")) return 0;
    return -1;
}

// Reports through the calling thread's record, since no session is at hand while options are
// parsed. Text beyond kMaxText is cut, and an error already in the record stays.
ViStatus optionError(ViStatus status, const char *where, const std::string &text)
{
    char elab[kMaxText + 1];
    std::snprintf(elab, sizeof elab, "%s: %s", where, text.c_str());
    threadErrorRecord().set(false, status, 0, elab);
    return status;
}

}  // namespace

// Items are applied to out as they are read, so after a failure the items before the bad one have
// already changed it. A repeated name takes its last value. Null text leaves out as it was.
ViStatus parseOptions(const char *text, Options &out, const char *where)
{
    if (!text) return VI_SUCCESS;
    std::string all(text);
    std::size_t pos = 0;
    // The test is <= so that a trailing comma gives one more, empty item; substr accepts a
    // position equal to the size.
    while (pos <= all.size()) {
        std::size_t comma = all.find(',', pos);
        std::size_t end = comma == std::string::npos ? all.size() : comma;
        std::string item = all.substr(pos, end - pos);
        std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            std::string name = trim(item);
            // An item of nothing but spaces is skipped, so "Cache=1,,Simulate=0" is accepted.
            if (!name.empty())
                return optionError(IVI_ERROR_MISSING_OPTION_VALUE, where, "option '" + name + "' has no value");
        } else {
            std::string name = trim(item.substr(0, eq));
            if (name.empty())
                return optionError(IVI_ERROR_MISSING_OPTION_NAME, where,
                                   "value '" + trim(item.substr(eq + 1)) + "' has no option name");
            if (equalsIgnoreCase(name.c_str(), "DriverSetup")) {
                // The driver's own text may hold commas: it takes everything after '='.
                out.haveDriverSetup = true;
                // eq counts from the start of the item, so pos is added to get the place in the
                // whole string.
                out.driverSetup = trim(all.substr(pos + eq + 1));
                return VI_SUCCESS;
            }
            std::string value = trim(item.substr(eq + 1));
            if (equalsIgnoreCase(name.c_str(), "Backend")) {
                int b = -1;
                // The index found is the stored code, so the bound must follow the length of
                // kBackendNames.
                for (int i = 0; i < 3; ++i)
                    if (equalsIgnoreCase(value.c_str(), kBackendNames[i])) b = i;
                if (b < 0)
                    return optionError(IVI_ERROR_BAD_OPTION_VALUE, where,
                                       "option 'Backend' has the invalid value '" + value + "' (own, system or auto)");
                out.backend = b;
                if (comma == std::string::npos) break;
                pos = comma + 1;
                continue;
            }
            const OptionName *known = nullptr;
            for (const auto &o : kBoolOptions)
                if (equalsIgnoreCase(o.name, name.c_str())) known = &o;
            if (!known) return optionError(IVI_ERROR_BAD_OPTION_NAME, where, "unknown option '" + name + "'");
            if (value.empty())
                return optionError(IVI_ERROR_MISSING_OPTION_VALUE, where, "option '" + name + "' has no value");
            int b = parseBool(value);
            if (b < 0)
                return optionError(IVI_ERROR_BAD_OPTION_VALUE, where,
                                   "option '" + name + "' has the invalid value '" + value + "'");
            out.*(known->field) = b;
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return VI_SUCCESS;
}

// Writes just the options that were set; a negative number means unset. Cache 0 and Simulate 1
// give "Cache=0,Simulate=1".
std::string formatOptions(const Options &o)
{
    std::string s;
    for (const auto &n : kBoolOptions) {
        int v = o.*(n.field);
        if (v < 0) continue;
        if (!s.empty()) s += ',';
        s += n.name;
        s += v ? "=1" : "=0";
    }
    if (o.backend >= 0) {
        if (!s.empty()) s += ',';
        s += "Backend=";
        s += kBackendNames[o.backend];
    }
    // DriverSetup must come last, because parseOptions takes everything after its '=' as the
    // value.
    if (o.haveDriverSetup) {
        if (!s.empty()) s += ',';
        s += "DriverSetup=" + o.driverSetup;
    }
    return s;
}

}  // namespace zemro::ivi
