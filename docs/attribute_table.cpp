// SPDX-License-Identifier: MIT
// Prints every attribute row the library registers, one JSON object per
// line: id, name, type, access, caching, repeated capability, value table
// and what a read and a write send.  The reference generator takes the
// attribute table from this output, so the documented commands are the rows
// themselves and cannot drift from them.
//
// The few rows served by callbacks of their own carry no command in the row;
// what those callbacks send is stated here, next to the check that every such
// row has its statement (and no other row has one).
//
// The engine's inherent attributes have no rows: they are listed from a
// simulated session, with the flags and values the engine and the driver's
// registration gave them there.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "attributes/attribute_rows.h"
#include "platform/ivi/ivi_internal.h"
#include "ZEMRO.h"

namespace {

using zemro::AttributeRow;
using zemro::Instance;
using zemro::ReadForm;
using zemro::WriteForm;

struct OwnCallback {
    ViAttr id;
    const char *read;   // nullptr: the row's read form is a generic one
    const char *write;  // nullptr: the row's write form is a generic one
};

constexpr OwnCallback kOwnCallbacks[] = {
    {ZEMRO_ATTR_DETECTOR_TYPE,
     "`:SENS:DET:FUNC?`; the reply's keyword (NORM, AVER, POS, SAMP, NEG, SCAL, RMS) or a number gives the code",
     nullptr},
    {ZEMRO_ATTR_MARKER_ENABLED, nullptr,
     "`:CALC:MARK<n>:MODE OFF` for VI_FALSE, `:CALC:MARK<n>:MODE POSition` otherwise (n: the current marker)"},
    {ZEMRO_ATTR_MARKER_TRACE, nullptr,
     "`:CALC:MARK<n>:TRAC <t>`, t the trace \"t\" or \"TRACEt\" names (1 to 6; any other text is refused, nothing sent; n: the current marker)"},
    {ZEMRO_ATTR_MEASUREMENT_TYPE, "`:CONFigure?`; the reply's keyword gives the code",
     "`:CONFigure:<keyword>`, then every cached attribute is read from the instrument again"},
    {ZEMRO_ATTR_INSTMODE_TYPE, "`:Inst?`; the reply's keyword gives the code",
     "`:Inst <keyword>`, then every cached attribute is read from the instrument again"},
};

const OwnCallback *ownCallback(ViAttr id)
{
    for (const auto &c : kOwnCallbacks)
        if (c.id == id) return &c;
    return nullptr;
}

std::string json(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string number(double v)
{
    char text[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

const char *typeName(zemro::AttrType t)
{
    switch (t) {
    case zemro::AttrType::Int32: return "ViInt32";
    case zemro::AttrType::Int64: return "ViInt64";
    case zemro::AttrType::Real64: return "ViReal64";
    case zemro::AttrType::Boolean: return "ViBoolean";
    case zemro::AttrType::String: return "ViString";
    case zemro::AttrType::Session: return "ViSession";
    case zemro::AttrType::Addr: return "ViAddr";
    }
    return "?";
}

// What replaces the "%d" of a numbered command, in words.
std::string instanceWords(Instance inst, ViInt32 constant)
{
    switch (inst) {
    case Instance::None: return "";
    case Instance::Marker: return "the current marker";
    case Instance::LimitLine: return "the current limit line";
    case Instance::Trace: return "the trace number of TRACEn";
    case Instance::Constant: return "always " + std::to_string(constant);
    }
    return "";
}

// A command as the instrument receives it: the trailing line feed is the
// norm and is dropped; its absence is worth saying.
std::string command(const char *format)
{
    std::string text = format != nullptr ? format : "";
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        return "`" + text + "`";
    }
    return "`" + text + "` (no line feed)";
}

// The instance number goes into the first "%d" of a numbered command: a
// constant is written in, any other source is shown as <n> and named.
std::string withInstance(const char *format, Instance inst, ViInt32 constant)
{
    std::string text = format != nullptr ? format : "";
    const size_t at = text.find("%d");
    if (inst != Instance::None && at != std::string::npos)
        text.replace(at, 2, inst == Instance::Constant ? std::to_string(constant) : "<n>");
    text = command(text.c_str());
    if (inst != Instance::None && inst != Instance::Constant) text += " (n: " + instanceWords(inst, constant) + ")";
    return text;
}

std::string readText(const AttributeRow &row)
{
    const auto &r = row.read;
    switch (r.form) {
    case ReadForm::None:  // no callback: the engine answers from its own value
    case ReadForm::Empty: return "nothing; the value last set";
    case ReadForm::Numeric: return withInstance(r.query, r.instance, r.constant);
    case ReadForm::Boolean: return withInstance(r.query, r.instance, r.constant) + "; 1 is VI_TRUE, any other number VI_FALSE";
    case ReadForm::DirectBoolean: return withInstance(r.query, r.instance, r.constant) + "; the number as it is";
    case ReadForm::Keyword: return withInstance(r.query, r.instance, r.constant) + "; the reply's keyword gives the code";
    case ReadForm::KeywordCompare: {
        std::string text = withInstance(r.query, r.instance, r.constant) + "; a reply starting ";
        bool first = true;
        for (const auto &k : r.keywords) {
            if (!first) text += ", ";
            first = false;
            text += std::string(k.keyword, static_cast<size_t>(k.length)) + " is " + std::to_string(k.value);
        }
        if (r.hasFallback) text += ", any other " + std::to_string(r.fallback);
        return text;
    }
    case ReadForm::Text: return withInstance(r.query, r.instance, r.constant) + "; the whole reply";
    case ReadForm::Fixed: return "nothing; always " + std::to_string(r.constant);
    case ReadForm::Special: {
        const OwnCallback *own = ownCallback(row.id);
        return own != nullptr && own->read != nullptr ? own->read : "";
    }
    }
    return "";
}

std::string writeText(const AttributeRow &row)
{
    const auto &w = row.write;
    switch (w.form) {
    case WriteForm::None:  // no callback: the engine keeps the value
    case WriteForm::Empty: return "nothing; the engine keeps the value";
    case WriteForm::Numeric:
    case WriteForm::Formatted: return withInstance(w.format, w.instance, w.constant);
    case WriteForm::Boolean: return withInstance(w.format, w.instance, w.constant) + " with 1 for VI_TRUE, 0 otherwise";
    case WriteForm::DirectBoolean: return withInstance(w.format, w.instance, w.constant) + " with the number as it is";
    case WriteForm::Keyword: return withInstance(w.format, w.instance, w.constant) + " with the value's keyword";
    case WriteForm::Switch: {
        std::string text;
        for (const auto &c : w.cases) {
            if (!text.empty()) text += "; ";
            text += std::to_string(c.value) + ": " + command(c.command);
        }
        return text + "; any other value sends nothing";
    }
    case WriteForm::Special: {
        const OwnCallback *own = ownCallback(row.id);
        return own != nullptr && own->write != nullptr ? own->write : "";
    }
    }
    return "";
}

std::string values(const AttributeRow &row)
{
    if (row.table == nullptr) return "";
    std::string kind = row.table->type == IVI_VAL_DISCRETE ? "discrete"
                       : row.table->type == IVI_VAL_RANGED ? "ranged"
                                                           : "coerced";
    std::string text = "{\"kind\": " + json(kind) + ", \"checked\": " +
                       (row.registeredTable() != nullptr ? "true" : "false") + ", \"entries\": [";
    bool first = true;
    for (const IviRangeTableEntry *e = row.table->rangeValues; e->cmdString != IVI_RANGE_TABLE_END_STRING; ++e) {
        if (!first) text += ", ";
        first = false;
        text += "[" + number(e->discreteOrMinValue) + ", " + number(e->maxValue) + ", " + number(e->coercedValue) +
                ", " + json(e->cmdString != nullptr ? e->cmdString : "") + "]";
    }
    return text + "]}";
}

bool printRows(std::span<const AttributeRow> rows)
{
    bool ok = true;
    for (const auto &row : rows) {
        const OwnCallback *own = ownCallback(row.id);
        const bool readOwn = row.read.form == ReadForm::Special, writeOwn = row.write.form == WriteForm::Special;
        if ((readOwn && (own == nullptr || own->read == nullptr)) ||
            (writeOwn && (own == nullptr || own->write == nullptr)) ||
            (!readOwn && own != nullptr && own->read != nullptr) ||
            (!writeOwn && own != nullptr && own->write != nullptr)) {
            std::fprintf(stderr, "attribute_table: %s: what its own callbacks send is not stated here\n", row.name);
            ok = false;
        }
        const bool hidden = (row.flags & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN;
        const bool readOnly = (row.flags & (IVI_VAL_NOT_USER_WRITABLE | IVI_VAL_NOT_WRITABLE)) != 0;
        const bool writeOnly = (row.flags & (IVI_VAL_NOT_USER_READABLE | IVI_VAL_NOT_READABLE)) != 0;
        const char *access = hidden ? "hidden" : readOnly ? "read-only"
                                             : writeOnly  ? "write-only"
                                                          : "read/write";
        const std::string table = values(row);
        std::printf("{\"id\": %lu, \"name\": %s, \"type\": %s, \"access\": %s, \"cached\": %s, \"repcap\": %s, "
                    "\"values\": %s, \"read\": %s, \"write\": %s}\n",
                    static_cast<unsigned long>(row.id), json(row.name).c_str(), json(typeName(row.type)).c_str(),
                    json(access).c_str(), (row.flags & IVI_VAL_NEVER_CACHE) != 0 ? "false" : "true",
                    json(row.repCap != nullptr ? row.repCap : "").c_str(), table.empty() ? "null" : table.c_str(),
                    json(writeOnly ? "not readable" : readText(row)).c_str(),
                    json(readOnly ? "not writable" : writeText(row)).c_str());
    }
    return ok;
}

// Inherent attributes whose value the driver gives: read callbacks that
// registration installs, and the engine's error record.
struct InherentRead {
    ViAttr id;
    const char *read;
};
constexpr InherentRead kInherentReads[] = {
    {IVI_ATTR_INSTRUMENT_MANUFACTURER,
     "the first comma-separated field of the `*IDN?` reply (ZEMRO_ATTR_ID_QUERY_RESPONSE, asked when not cached)"},
    {IVI_ATTR_INSTRUMENT_MODEL,
     "the second comma-separated field of the `*IDN?` reply (ZEMRO_ATTR_ID_QUERY_RESPONSE, asked when not cached)"},
    {IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION,
     "the fourth comma-separated field of the `*IDN?` reply (ZEMRO_ATTR_ID_QUERY_RESPONSE, asked when not cached)"},
    {IVI_ATTR_PRIMARY_ERROR, "nothing; the primary status of the session's recorded error"},
    {IVI_ATTR_SECONDARY_ERROR, "nothing; the secondary status of the session's recorded error"},
    {IVI_ATTR_ERROR_ELABORATION, "nothing; the elaboration of the session's recorded error"},
};

// What a get of an inherent attribute gives: the driver's statement, or the
// value it has in a new session when the driver fixed it at registration.
std::string inherentRead(ViSession vi, ViAttr id, const char *type, std::string &problem)
{
    for (const auto &r : kInherentReads)
        if (r.id == id) return r.read;
    IviAttrFlags flags = 0;
    Ivi_GetAttributeFlags(vi, id, &flags);
    const bool fixed = (flags & IVI_VAL_NOT_USER_WRITABLE) != 0;
    if (std::strcmp(type, "ViString") == 0) {
        ViChar text[1024] = "";
        if (Ivi_GetAttributeViString(vi, "", id, 0, sizeof text, text) < 0) {
            problem = "cannot read";
            return "";
        }
        // Only the part that names the driver: the rest says which compiler built it.
        if (id == IVI_ATTR_SPECIFIC_DRIVER_REVISION) {
            const char *comma = std::strchr(text, ',');
            return std::string("nothing; the driver's revision, \"") +
                   std::string(text, comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text)) +
                   ", Compiler: ..., Components: ...\"";
        }
        if (fixed && text[0] != '\0' && id != IVI_ATTR_IO_RESOURCE_DESCRIPTOR)
            return std::string("nothing; always \"") + text + "\"";
    } else if (std::strcmp(type, "ViInt32") == 0 && fixed) {
        ViInt32 n = 0;
        if (Ivi_GetAttributeViInt32(vi, "", id, 0, &n) >= 0) return "nothing; always " + std::to_string(n);
    }
    return "nothing; kept by the engine";
}

// The type of an engine attribute: the one typed get it does not refuse as a mismatch.
const char *engineType(ViSession vi, ViAttr id)
{
    ViInt32 i = 0;
    ViReal64 r = 0;
    ViBoolean b = 0;
    ViSession h = 0;
    ViChar text[1024];
    if (Ivi_GetAttributeViInt32(vi, "", id, 0, &i) != IVI_ENGINE_ERROR_TYPE_MISMATCH) return "ViInt32";
    if (Ivi_GetAttributeViReal64(vi, "", id, 0, &r) != IVI_ENGINE_ERROR_TYPE_MISMATCH) return "ViReal64";
    if (Ivi_GetAttributeViBoolean(vi, "", id, 0, &b) != IVI_ENGINE_ERROR_TYPE_MISMATCH) return "ViBoolean";
    if (Ivi_GetAttributeViString(vi, "", id, 0, sizeof text, text) != IVI_ENGINE_ERROR_TYPE_MISMATCH) return "ViString";
    if (Ivi_GetAttributeViSession(vi, "", id, 0, &h) != IVI_ENGINE_ERROR_TYPE_MISMATCH) return "ViSession";
    return "ViAddr";
}

// The engine's inherent attributes of a simulated session (no instrument is
// opened), one line each like the rows'.
bool printInherent()
{
    ViSession vi = 0;
    if (ZEMRO_InitWithOptions(const_cast<ViRsrc>("TCPIP::127.0.0.1::5025::SOCKET"), VI_FALSE, VI_FALSE,
                              const_cast<ViString>("Simulate=1"), &vi) < 0) {
        std::fprintf(stderr, "attribute_table: cannot open a simulated session\n");
        return false;
    }
    ViAttr ids[1024];
    ViInt32 count = 0;
    bool ok = iviListAttributes(vi, 1024, ids, &count) >= 0 && count <= 1024;
    for (ViInt32 k = 0; ok && k < count; ++k) {
        const ViAttr id = ids[k];
        if (zemro::findAttributeRow(id) != nullptr) continue;  // a row of the driver, printed above
        IviAttrFlags flags = 0;
        Ivi_GetAttributeFlags(vi, id, &flags);
        const bool hidden = (flags & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN;
        const bool readOnly = (flags & (IVI_VAL_NOT_USER_WRITABLE | IVI_VAL_NOT_WRITABLE)) != 0;
        const char *type = engineType(vi, id);
        std::string problem;
        const std::string read = hidden ? "not readable" : inherentRead(vi, id, type, problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "attribute_table: engine attribute %lu: %s\n", static_cast<unsigned long>(id),
                         problem.c_str());
            ok = false;
        }
        std::printf("{\"id\": %lu, \"name\": \"\", \"type\": %s, \"access\": %s, \"cached\": true, \"repcap\": \"\", "
                    "\"values\": null, \"read\": %s, \"write\": %s, \"engine\": true}\n",
                    static_cast<unsigned long>(id), json(type).c_str(),
                    json(hidden ? "hidden" : readOnly ? "read-only"
                                                      : "read/write")
                        .c_str(),
                    json(read).c_str(),
                    json(readOnly ? "not writable" : "nothing; kept by the engine").c_str());
    }
    for (const auto &r : kInherentReads) {
        IviAttrFlags flags = 0;
        if (Ivi_GetAttributeFlags(vi, r.id, &flags) < 0) {
            std::fprintf(stderr, "attribute_table: the engine has no attribute %lu stated here\n",
                         static_cast<unsigned long>(r.id));
            ok = false;
        }
    }
    ZEMRO_close(vi);
    return ok;
}

}  // namespace

int main()
{
    bool ok = printRows(zemro::classAttributeRows());
    ok = printRows(zemro::driverAttributeRows()) && ok;
    ok = printRows(zemro::analyzerAttributeRows()) && ok;
    ok = printInherent() && ok;
    for (const auto &c : kOwnCallbacks)
        if (zemro::findAttributeRow(c.id) == nullptr) {
            std::fprintf(stderr, "attribute_table: no row has the id %lu stated here\n", static_cast<unsigned long>(c.id));
            ok = false;
        }
    return ok ? 0 : 1;
}
