// SPDX-License-Identifier: MIT
// Logical names: a small configuration file maps a name to a resource
// descriptor, an option string and attribute defaults.  The file format is
// described in README.md next to this file.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine_session.h"

namespace zemro::ivi {
namespace {

// One section of the file. Line is where the header stands, kept so that a fault found only after
// reading can still be located. The optionsLine field stays 0 when the section has no options
// line, and defaults keeps file order, with repeated attributes held as separate entries.
struct LogicalEntry {
    std::string name;
    int line = 0;
    bool haveResource = false;
    std::string resource;
    std::string options;
    int optionsLine = 0;
    std::vector<std::pair<std::string, std::string>> defaults;
};

// Text made only of white space leaves b equal to e and gives an empty string. The casts are
// needed because std::isspace is undefined for negative char values, which bytes above 127 can be.
std::string trim(const std::string &t)
{
    std::size_t b = 0, e = t.size();
    while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
    return t.substr(b, e - b);
}

// ZEMRO_CONFIG wins over the home directory, and a variable set to empty counts as unset. An empty
// result means there is no place to look, which readConfig accepts as a configuration without
// names.
std::string configPath()
{
    const char *env = std::getenv("ZEMRO_CONFIG");
    if (env && *env) return env;
    const char *home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::string(home) + "/.config/zemro/zemro.conf";
}

// Records the fault and returns its code, so a parser step can report and leave in one statement.
// A long path or message is cut to kMaxText characters by snprintf.
ViStatus fileError(const std::string &path, int line, const std::string &what)
{
    char elab[kMaxText + 1];
    std::snprintf(elab, sizeof elab, "%s line %d: %s", path.c_str(), line, what.c_str());
    threadErrorRecord().set(false, IVI_ERROR_INVALID_FILE_FORMAT, 0, elab);
    return IVI_ERROR_INVALID_FILE_FORMAT;
}

// Reads the whole file; a missing file holds no names.
ViStatus readConfig(const std::string &path, std::vector<LogicalEntry> &entries)
{
    if (path.empty()) return VI_SUCCESS;
    std::ifstream in(path);
    // A file that cannot be opened for another reason is handled like a missing one.
    if (!in) return VI_SUCCESS;
    std::string raw;
    int lineNo = 0;
    LogicalEntry *cur = nullptr;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        // Comments are recognised only at the start of a line; in "resource = X # y" the value is
        // "X # y".
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A lone "[" also ends here, since its last character is not ']'. The substr below can
            // therefore count on two characters: "[ dmm ]" has 7, so it takes 5 from index 1 and
            // trims them to "dmm".
            if (line.back() != ']') return fileError(path, lineNo, "section header without closing ']'");
            std::string name = trim(line.substr(1, line.size() - 2));
            if (name.empty()) return fileError(path, lineNo, "empty logical name");
            if (name.size() > kMaxText) return fileError(path, lineNo, "logical name longer than 255 characters");
            // Names differing only in case clash, so a later lookup can match one entry at most.
            for (const auto &e : entries)
                if (equalsIgnoreCase(e.name.c_str(), name.c_str()))
                    return fileError(path, lineNo, "logical name '" + name + "' defined twice");
            entries.push_back(LogicalEntry{});
            // The push_back may move the whole vector, so cur has to be taken again after it and
            // never kept across one.
            cur = &entries.back();
            cur->name = name;
            cur->line = lineNo;
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: "options = A=1" gives
        // the key "options" and the value "A=1".
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) return fileError(path, lineNo, "expected 'key = value'");
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (!cur) return fileError(path, lineNo, "'" + key + "' outside a [logical name] section");
        if (equalsIgnoreCase(key.c_str(), "resource")) {
            // A repeated resource line in a section replaces the earlier one, and the same goes
            // for options.
            if (value.empty()) return fileError(path, lineNo, "empty resource descriptor");
            cur->haveResource = true;
            cur->resource = value;
        } else if (equalsIgnoreCase(key.c_str(), "options")) {
            cur->options = value;
            cur->optionsLine = lineNo;
        } else if (key.size() > 8 && strncasecmp(key.c_str(), "default", 7) == 0 &&
                   std::isspace(static_cast<unsigned char>(key[7]))) {
            // The key is already trimmed and has at least 9 characters, so attr cannot be empty.
            // "default X" just passes, while a bare "default" falls through to the unknown key
            // error.
            std::string attr = trim(key.substr(8));
            // Quotes protect outer blanks from trim and can express an empty value. Only one outer
            // pair is removed, and a single '"' stays as it is.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            cur->defaults.emplace_back(attr, value);
        } else {
            return fileError(path, lineNo, "unknown key '" + key + "'");
        }
    }
    // This waits for the end of the file because a section may give its keys in any order. One
    // incomplete section fails the whole read, whichever name is being looked up.
    for (const auto &e : entries)
        if (!e.haveResource) return fileError(path, e.line, "logical name '" + e.name + "' has no resource line");
    return VI_SUCCESS;
}

// The position counts from 1 in the public function's parameter list and must follow any change of
// that list.
ViStatus nullArg(int position, const char *what)
{
    char elab[kMaxText + 1];
    std::snprintf(elab, sizeof elab, "Null address for %s", what);
    threadErrorRecord().set(false, IVI_ERROR_NULL_POINTER, Ivi_ParamPositionError(position), elab);
    return IVI_ERROR_NULL_POINTER;
}

// The buffer must have room for kMaxText + 1 characters. The length is checked before anything is
// written, and the copy includes the terminator.
ViStatus putResult(const std::string &text, ViChar *buf, const char *what)
{
    if (text.size() > kMaxText) {
        char elab[kMaxText + 1];
        std::snprintf(elab, sizeof elab, "The resolved %s is longer than 255 characters", what);
        threadErrorRecord().set(false, IVI_ENGINE_ERROR_TEXT_TOO_LONG, 0, elab);
        return IVI_ENGINE_ERROR_TEXT_TOO_LONG;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return VI_SUCCESS;
}

}  // namespace
}  // namespace zemro::ivi

using namespace zemro::ivi;

extern "C" {

ViStatus _VI_FUNC Ivi_GetInfoFromResourceName(ViRsrc resourceName, ViString optionString, ViChar newResourceName[],
                                              ViChar newOptionString[], ViBoolean *isLogicalName)
{
    IVI_ENGINE_TRY
    if (!resourceName) return nullArg(1, "the resource name");
    if (!newResourceName) return nullArg(3, "the resolved resource name");
    if (!newOptionString) return nullArg(4, "the resolved option string");
    if (!isLogicalName) return nullArg(5, "the logical-name flag");
    // Clearing this first keeps the defaults of an earlier lookup from surviving when this one
    // fails or finds no logical name.
    pendingLogicalName() = PendingLogicalName{};
    *isLogicalName = VI_FALSE;
    std::string path = configPath();
    std::vector<LogicalEntry> entries;
    // A malformed file is an error even when the caller passes a plain resource descriptor,
    // because the file is read before the name is compared.
    ViStatus st = readConfig(path, entries);
    if (st < 0) return st;
    std::string name = trim(resourceName);
    const LogicalEntry *hit = nullptr;
    for (const auto &e : entries)
        if (equalsIgnoreCase(e.name.c_str(), name.c_str())) hit = &e;
    if (!hit) {
        // The caller's text is returned untrimmed here; trimming served only the comparison. A
        // null option string becomes an empty one.
        st = putResult(resourceName, newResourceName, "resource name");
        if (st < 0) return st;
        return putResult(optionString ? optionString : "", newOptionString, "option string");
    }
    // The configured options first, then the caller's, name by name on top.
    Options merged;
    char where[kMaxText + 1];
    std::snprintf(where, sizeof where, "%s line %d", path.c_str(), hit->optionsLine);
    st = parseOptions(hit->options.c_str(), merged, where);
    if (st < 0) return st;
    Options caller;
    st = parseOptions(optionString, caller, "option string");
    if (st < 0) return st;
    // A negative field means the caller did not give that option. With cache 1 and simulate 1
    // configured, a caller giving only cache 0 gets cache 0 and simulate 1.
    for (int Options::*f : {&Options::rangeCheck, &Options::queryInstrStatus, &Options::cache, &Options::simulate,
                            &Options::recordCoercions, &Options::interchangeCheck})
        if (caller.*f >= 0) merged.*f = caller.*f;
    if (caller.backend >= 0) merged.backend = caller.backend;
    // The setup string is replaced as a whole, not merged. The flag, not the text, decides, so an
    // empty setup from the caller still overrides the configured one.
    if (caller.haveDriverSetup) {
        merged.haveDriverSetup = true;
        merged.driverSetup = caller.driverSetup;
    }
    st = putResult(hit->resource, newResourceName, "resource descriptor");
    if (st < 0) return st;
    st = putResult(formatOptions(merged), newOptionString, "option string");
    if (st < 0) return st;
    *isLogicalName = VI_TRUE;
    // Set last, once both results have fitted their buffers. The hit pointer refers to the local
    // entries and must not outlive this call.
    PendingLogicalName &p = pendingLogicalName();
    p.active = true;
    p.name = hit->name;
    p.defaults = hit->defaults;
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// Works in two passes: every attribute name is checked before the first set, so a misspelled name
// changes nothing. A bad value is found only in the second pass, and the defaults before it stay
// applied.
ViStatus _VI_FUNC Ivi_ApplyDefaultSetup(ViSession vi)
{
    IVI_ENGINE_TRY
    std::vector<std::pair<std::string, std::string>> defaults;
    std::vector<std::pair<ViAttr, AttrType>> targets;
    {
        SessionRef ref(vi);
        if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION;
        CallLock lock(*ref);
        if (!lock.ok()) return IVI_ENGINE_ERROR_INVALID_SESSION;
        // A local copy lets the second pass run after the session reference and lock have gone out
        // of scope.
        defaults = ref->defaults;
        for (const auto &d : defaults) {
            std::int32_t ai = ref->findByName(d.first.c_str());
            if (ai < 0)
                return ref->fail(IVI_ERROR_INVALID_ATTRIBUTE, "Default setup: unknown attribute '%s'", d.first.c_str());
            const Attr &a = ref->attrs[static_cast<std::size_t>(ai)];
            // The sets below pass an empty channel name, which cannot select an instance of a
            // repeated attribute.
            if (a.repCap >= 0)
                return ref->fail(IVI_ERROR_CHANNEL_NAME_REQUIRED, "Default setup: attribute '%s' is repeated",
                                 d.first.c_str());
            // One entry per default in the same order; the second pass pairs the two vectors by
            // index.
            targets.emplace_back(a.id, a.type);
        }
    }
    // Applied as the driver's own sets, so checks, coercion and callbacks run.
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const std::string &text = defaults[i].second;
        const char *b = text.c_str(), *e = b + text.size();
        ViAttr id = targets[i].first;
        ViStatus st = VI_SUCCESS;
        bool bad = false;
        switch (targets[i].second) {
        case AttrType::Int32: {
            ViInt32 v = 0;
            // The whole text must be consumed: "12" passes, "12V" stops at 'V' and is bad. Empty
            // text, a leading blank or '+', and numbers out of range are bad too.
            auto r = std::from_chars(b, e, v);
            bad = r.ec != std::errc() || r.ptr != e;
            if (!bad) st = Ivi_SetAttributeViInt32(vi, "", id, 0, v);
            break;
        }
        case AttrType::Int64: {
            ViInt64 v = 0;
            auto r = std::from_chars(b, e, v);
            bad = r.ec != std::errc() || r.ptr != e;
            if (!bad) st = Ivi_SetAttributeViInt64(vi, "", id, 0, v);
            break;
        }
        case AttrType::Real64: {
            ViReal64 v = 0;
            // Parsing ignores the locale, so the decimal separator is always a point.
            auto r = std::from_chars(b, e, v);
            bad = r.ec != std::errc() || r.ptr != e;
            if (!bad) st = Ivi_SetAttributeViReal64(vi, "", id, 0, v);
            break;
        }
        case AttrType::Boolean: {
            ViBoolean v = 0;
            if (equalsIgnoreCase(b, "1") || equalsIgnoreCase(b, "true") || equalsIgnoreCase(b, "VI_TRUE")) v = VI_TRUE;
            else if (equalsIgnoreCase(b, "0") || equalsIgnoreCase(b, "false") || equalsIgnoreCase(b, "VI_FALSE")) v = VI_FALSE;
            else bad = true;
            if (!bad) st = Ivi_SetAttributeViBoolean(vi, "", id, 0, v);
            break;
        }
        case AttrType::Session: {
            ViSession v = 0;
            auto r = std::from_chars(b, e, v);
            bad = r.ec != std::errc() || r.ptr != e;
            if (!bad) st = Ivi_SetAttributeViSession(vi, "", id, 0, v);
            break;
        }
        case AttrType::String: st = Ivi_SetAttributeViString(vi, "", id, 0, b); break;
        // An address has no text form here, so any default for such an attribute is refused.
        case AttrType::Addr: bad = true; break;
        }
        // No set was attempted for this entry, so the error is recorded here with the offending
        // text.
        if (bad) {
            char elab[kMaxText + 1];
            std::snprintf(elab, sizeof elab, "Default setup: '%s' is not a valid value for '%s'", b,
                          defaults[i].first.c_str());
            Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_VALUE, 0, elab);
            return IVI_ERROR_INVALID_VALUE;
        }
        if (st < 0) {
            // The engine leaves the refusals of the driver's own sets to the
            // caller to record (a callback's own record, made first, stays).
            char elab[kMaxText + 1];
            std::snprintf(elab, sizeof elab, "Default setup: attribute '%s' refused the value '%s'",
                          defaults[i].first.c_str(), b);
            Ivi_SetErrorInfo(vi, VI_FALSE, st, 0, elab);
            return st;
        }
    }
    // Positive statuses from the sets neither stop the loop nor reach the caller.
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

}  // extern "C"
