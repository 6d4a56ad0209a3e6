// SPDX-License-Identifier: MIT
// The generic attribute callbacks.  Each one finds the row of the attribute it
// serves and does what the row's read or write form says, talking only to the
// I/O handle the engine passes.  Negative statuses of I/O and engine calls are
// recorded and returned; warnings count as success and are never returned.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "attributes/attribute_rows.h"
#include "attributes/callback_forms.h"
#include "platform/ivi/ivi_internal.h"
#include "session/replies.h"
#include "platform/visa/visa.h"

namespace zemro {

namespace {

constexpr ViInt32 kMarkerSlot = 0;
constexpr ViInt32 kLimitLineSlot = 1;

ViStatus recorded(ViSession vi, ViStatus status)
{
    if (status < 0) {
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
        return status;
    }
    return 0;
}

// The row index: every row of the three tables, sorted by id, built once.
struct RowIndex {
    std::vector<const AttributeRow *> rows;
    RowIndex()
    {
        for (auto table : {classAttributeRows(), driverAttributeRows(), analyzerAttributeRows()})
            for (const auto &row : table) rows.push_back(&row);
        std::sort(rows.begin(), rows.end(), [](auto a, auto b) { return a->id < b->id; });
    }
    const AttributeRow *find(ViAttr id) const
    {
        auto it = std::lower_bound(rows.begin(), rows.end(), id, [](auto r, ViAttr v) { return r->id < v; });
        return it != rows.end() && (*it)->id == id ? *it : nullptr;
    }
};

const RowIndex &rowIndex()
{
    static const RowIndex index;
    return index;
}

// Rows that tests serve through the generic callbacks.
constexpr int kMaxExtraTables = 8;
std::array<std::span<const AttributeRow>, kMaxExtraTables> extraTables;
std::atomic<int> extraCount{0};

ViInt32 traceNumber(ViConstString repCapName)
{
    // "TRACE1".."TRACE6" -> 1..6
    if (repCapName == nullptr) return 0;
    const char *p = repCapName;
    while (*p && (*p < '0' || *p > '9')) ++p;
    return std::atoi(p);
}

ViInt32 instanceNumber(ViSession vi, ViConstString repCapName, Instance inst, ViInt32 constant)
{
    switch (inst) {
    case Instance::Marker: return currentMarkerNumber(vi);
    case Instance::LimitLine: return currentLimitLineNumber(vi);
    case Instance::Trace: return traceNumber(repCapName);
    case Instance::Constant: return constant;
    case Instance::None: break;
    }
    return 0;
}

// One I/O call whether or not the command carries an instance number: the
// number goes to the I/O call ahead of the value, so the bytes are those of a
// command built with the number first.
template <class... A>
ViStatus print(ViSession io, const char *format, bool numbered, ViInt32 n, A... args)
{
    return numbered ? viPrintf(io, format, n, args...) : viPrintf(io, format, args...);
}
template <class... A>
ViStatus query(ViSession io, const char *q, const char *scan, bool numbered, ViInt32 n, A... args)
{
    return numbered ? viQueryf(io, q, scan, n, args...) : viQueryf(io, q, scan, args...);
}

// Sends the row's query and reads the whole reply; at most 511 bytes are kept,
// zero-terminated, `length` of them, and `truncated` tells that the text holds
// less than the reply (more came, or a NUL byte cuts it short).
ViStatus readReply(ViSession vi, ViSession io, const ReadRule &r, bool numbered, ViInt32 n, char (&buf)[512],
                   bool &truncated, ViUInt32 &length)
{
    ViStatus s = print(io, r.query, numbered, n);
    if (s < 0) return recorded(vi, s);
    return recorded(vi, readWholeReply(io, buf, truncated, length));
}

// The query as sent, for error texts.
const char *sentQuery(const ReadRule &r, bool numbered, ViInt32 n, char (&text)[96])
{
    if (!numbered) return r.query;
    std::snprintf(text, sizeof text, r.query, n);
    return text;
}

// Reads a reply that must be one number: the value is stored only when the
// whole reply is a number of the requested type.
template <class Number>
ViStatus readNumericReply(ViSession vi, ViSession io, const ReadRule &r, bool numbered, ViInt32 n, Number &out)
{
    char buf[512];
    bool truncated = false;
    ViUInt32 length = 0;
    ViStatus s = readReply(vi, io, r, numbered, n, buf, truncated, length);
    if (s < 0) return s;
    const bool good = !truncated && [&] {
        if constexpr (std::is_same_v<Number, ViReal64>) return scpi::parseReal(buf, out);
        else return scpi::parseInt32(buf, out);
    }();
    if (good) return 0;
    char q[96];
    return unexpectedReply(vi, sentQuery(r, numbered, n, q), buf,
                           std::is_same_v<Number, ViReal64> ? "a number" : "an integer within range", length);
}

bool compareKeywords(const ReadRule &r, const char *reply, ViInt32 *value)
{
    for (const auto &k : r.keywords) {
        if (std::strncmp(reply, k.keyword, static_cast<size_t>(k.length)) == 0) {
            *value = k.value;
            return true;
        }
    }
    if (r.hasFallback) {
        *value = r.fallback;
        return true;
    }
    return false;
}

template <class T>
ViStatus readNumber(ViSession vi, ViSession io, ViConstString rep, const AttributeRow &row, T *value)
{
    const ReadRule &r = row.read;
    const bool numbered = r.instance != Instance::None;
    const ViInt32 n = instanceNumber(vi, rep, r.instance, r.constant);
    switch (r.form) {
    case ReadForm::Numeric:
        if constexpr (std::is_same_v<T, ViReal64>) {
            return readNumericReply(vi, io, r, numbered, n, *value);
        } else {
            ViInt32 v = 0;
            ViStatus s = readNumericReply(vi, io, r, numbered, n, v);
            if (s < 0) return s;
            *value = static_cast<T>(v);
            return 0;
        }
    case ReadForm::Boolean:
    case ReadForm::DirectBoolean: {
        ViInt32 v = 0;  // always read as a full 32-bit integer first
        ViStatus s = readNumericReply(vi, io, r, numbered, n, v);
        if (s < 0) return s;
        *value = r.form == ReadForm::Boolean ? static_cast<T>(v == 1 ? VI_TRUE : VI_FALSE) : static_cast<T>(v);
        return 0;
    }
    case ReadForm::Keyword: {
        char buf[512];
        ViInt32 size = sizeof buf;
        ViStatus s = query(io, r.query, "%#s", numbered, n, &size, buf);
        if (s < 0) return recorded(vi, s);
        char q[96];
        if ((s = checkScannedReply(vi, io, sentQuery(r, numbered, n, q))) < 0) return s;
        ViInt32 v = 0;
        if (holdsNul(buf, static_cast<ViUInt32>(size)) ||
            Ivi_GetViInt32EntryFromString(buf, row.table, &v, VI_NULL, VI_NULL, VI_NULL, VI_NULL) < 0)
            return unexpectedReply(vi, sentQuery(r, numbered, n, q), buf, "one of the attribute's keywords",
                                   static_cast<std::size_t>(size));
        *value = static_cast<T>(v);
        return 0;
    }
    case ReadForm::KeywordCompare: {
        char buf[512];
        bool truncated = false;
        ViUInt32 length = 0;
        ViStatus s = readReply(vi, io, r, numbered, n, buf, truncated, length);
        if (s < 0) return s;
        ViInt32 v = 0;
        if (holdsNul(buf, length) || !compareKeywords(r, buf, &v)) {
            char q[96];
            return unexpectedReply(vi, sentQuery(r, numbered, n, q), buf, "one of the attribute's keywords",
                                   length);
        }
        *value = static_cast<T>(v);
        return 0;
    }
    case ReadForm::Fixed:
        *value = static_cast<T>(r.constant);
        return 0;
    case ReadForm::Empty:
    case ReadForm::Text:
    case ReadForm::None:
    case ReadForm::Special:
        break;
    }
    return 0;
}

template <class T>
ViStatus writeNumber(ViSession vi, ViSession io, ViConstString rep, const AttributeRow &row, T value)
{
    const WriteRule &w = row.write;
    const bool numbered = w.instance != Instance::None;
    const ViInt32 n = instanceNumber(vi, rep, w.instance, w.constant);
    switch (w.form) {
    case WriteForm::Numeric:
    case WriteForm::Formatted:
        if constexpr (std::is_same_v<T, ViReal64>) {
            return recorded(vi, print(io, w.format, numbered, n, value));
        } else {
            return recorded(vi, print(io, w.format, numbered, n, static_cast<ViInt32>(value)));
        }
    case WriteForm::Boolean:
        return recorded(vi, print(io, w.format, numbered, n, static_cast<ViInt32>(value == VI_TRUE ? 1 : 0)));
    case WriteForm::DirectBoolean:
        return recorded(vi, print(io, w.format, numbered, n, static_cast<ViInt32>(value)));
    case WriteForm::Keyword: {
        ViString keyword = nullptr;
        ViStatus s = Ivi_GetViInt32EntryFromValue(static_cast<ViInt32>(value), row.table, VI_NULL, VI_NULL,
                                                  VI_NULL, VI_NULL, &keyword, VI_NULL);
        if (s < 0) return recorded(vi, s);
        return recorded(vi, print(io, w.format, numbered, n, static_cast<const char *>(keyword)));
    }
    case WriteForm::Switch:
        for (const auto &c : w.cases)
            if (static_cast<ViInt32>(value) == c.value) return recorded(vi, viPrintf(io, "%s", c.command));
        return 0;
    case WriteForm::Empty:
    case WriteForm::None:
    case WriteForm::Special:
        break;
    }
    return 0;
}

}  // namespace

const AttributeRow *findAttributeRow(ViAttr id)
{
    if (const AttributeRow *row = rowIndex().find(id)) return row;
    const int count = extraCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        for (const auto &row : extraTables[static_cast<size_t>(i)])
            if (row.id == id) return &row;
    return nullptr;
}

void addExtraRows(std::span<const AttributeRow> rows)
{
    const int i = extraCount.load(std::memory_order_relaxed);
    if (i >= kMaxExtraTables) return;
    extraTables[static_cast<size_t>(i)] = rows;
    extraCount.store(i + 1, std::memory_order_release);
}

ViInt32 currentMarkerNumber(ViSession vi)
{
    ViInt32 n = 0;
    iviGetDriverSlot(vi, kMarkerSlot, &n);
    return n;
}
// A cached value of a row numbered by the marker belongs to the marker it was
// read from or sent to: once the functions address another marker, the
// next get must ask the instrument instead of answering for the old one.
ViStatus setCurrentMarkerNumber(ViSession vi, ViInt32 n)
{
    const ViInt32 old = currentMarkerNumber(vi);
    const ViStatus status = iviSetDriverSlot(vi, kMarkerSlot, n);
    if (status < 0 || old == n) return status;
    for (const AttributeRow *row : rowIndex().rows) {
        const bool numbered = row->read.instance == Instance::Marker || row->write.instance == Instance::Marker;
        // Rows not registered yet (the number is set first at start-up) have
        // nothing cached; the engine's refusal of those is of no interest.
        if (numbered && (row->flags & IVI_VAL_NEVER_CACHE) == 0) Ivi_InvalidateAttribute(vi, VI_NULL, row->id);
    }
    return status;
}
ViInt32 currentLimitLineNumber(ViSession vi)
{
    ViInt32 n = 0;
    iviGetDriverSlot(vi, kLimitLineSlot, &n);
    return n;
}
ViStatus setCurrentLimitLineNumber(ViSession vi, ViInt32 n) { return iviSetDriverSlot(vi, kLimitLineSlot, n); }

// ---- the generic callbacks the engine calls ---------------------------------------

ViStatus _VI_FUNCC rowReadViInt32(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViInt32 *value)
{
    const AttributeRow *row = findAttributeRow(id);
    return row ? readNumber(vi, io, rep, *row, value) : IVI_ERROR_INVALID_ATTRIBUTE;
}
ViStatus _VI_FUNCC rowReadViReal64(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViReal64 *value)
{
    const AttributeRow *row = findAttributeRow(id);
    return row ? readNumber(vi, io, rep, *row, value) : IVI_ERROR_INVALID_ATTRIBUTE;
}
ViStatus _VI_FUNCC rowReadViBoolean(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViBoolean *value)
{
    const AttributeRow *row = findAttributeRow(id);
    return row ? readNumber(vi, io, rep, *row, value) : IVI_ERROR_INVALID_ATTRIBUTE;
}
ViStatus _VI_FUNCC rowReadViString(ViSession vi, ViSession io, ViConstString rep, ViAttr id, const ViConstString)
{
    const AttributeRow *row = findAttributeRow(id);
    if (row == nullptr) return IVI_ERROR_INVALID_ATTRIBUTE;
    const ReadRule &r = row->read;
    if (r.form != ReadForm::Text) return 0;  // empty read
    char buf[512];
    bool truncated = false;  // a text longer than 511 bytes is kept cut, its rest dropped
    ViUInt32 length = 0;
    const bool numbered = r.instance != Instance::None;
    const ViInt32 n = instanceNumber(vi, rep, r.instance, r.constant);
    ViStatus s = readReply(vi, io, r, numbered, n, buf, truncated, length);
    if (s < 0) return s;
    if (holdsNul(buf, length)) {
        char q[96];
        return unexpectedReply(vi, sentQuery(r, numbered, n, q), buf, "a text", length);
    }
    s = Ivi_SetValInStringCallback(vi, id, buf);
    return s < 0 ? s : 0;
}

ViStatus _VI_FUNCC rowWriteViInt32(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViInt32 value)
{
    const AttributeRow *row = findAttributeRow(id);
    return row ? writeNumber(vi, io, rep, *row, value) : IVI_ERROR_INVALID_ATTRIBUTE;
}
ViStatus _VI_FUNCC rowWriteViReal64(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViReal64 value)
{
    const AttributeRow *row = findAttributeRow(id);
    return row ? writeNumber(vi, io, rep, *row, value) : IVI_ERROR_INVALID_ATTRIBUTE;
}
ViStatus _VI_FUNCC rowWriteViBoolean(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViBoolean value)
{
    const AttributeRow *row = findAttributeRow(id);
    return row ? writeNumber(vi, io, rep, *row, value) : IVI_ERROR_INVALID_ATTRIBUTE;
}
ViStatus _VI_FUNCC rowWriteViString(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViConstString value)
{
    const AttributeRow *row = findAttributeRow(id);
    if (row == nullptr) return IVI_ERROR_INVALID_ATTRIBUTE;
    const WriteRule &w = row->write;
    if (w.form != WriteForm::Numeric && w.form != WriteForm::Formatted) return 0;  // empty write
    return recorded(vi, print(io, w.format, w.instance != Instance::None,
                              instanceNumber(vi, rep, w.instance, w.constant), value));
}

}  // namespace zemro
