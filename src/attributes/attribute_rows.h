// SPDX-License-Identifier: MIT
// One attribute = one row of constant data.  The generic callbacks of
// callback_forms.cpp look up the row of the attribute they serve and do what
// its read and write forms say; registration walks the row tables in order.
// A family file is a table of rows that reads like the instrument's command
// list.
#pragma once

#include <cstddef>
#include <span>

#include "platform/ivi/attr_type.h"
#include "platform/ivi/ivi.h"

namespace zemro {

// Rows use the engine's value types (a row never has Int64: no attribute of
// the analyzer is one).
using ivi::AttrType;

// Where the number in a numbered command comes from.
enum class Instance : unsigned char {
    None,       // the command carries no number
    Marker,     // the session's currentMarkerNumber
    LimitLine,  // the session's currentLimitLineNumber
    Trace,      // the repeated-capability instance "TRACEn" -> n
    Constant,   // the row's constant
};

enum class ReadForm : unsigned char {
    None,            // no read callback is registered
    Numeric,         // viQueryf(query, "%lf" / "%d")
    Boolean,         // "%d" into n; value = (n == 1)
    DirectBoolean,   // "%d" into n; value = n
    Keyword,         // "%#s" token -> value table entry
    KeywordCompare,  // viPrintf + viRead, compare the start of the reply with keywords
    Text,            // viPrintf + viRead, the whole reply is the value
    Fixed,           // the row's constant, no I/O
    Empty,           // does nothing
    Special,         // a callback of its own
};

enum class WriteForm : unsigned char {
    None,           // no write callback is registered
    Numeric,        // viPrintf(format, value)
    Boolean,        // viPrintf(format, value == 1 ? 1 : 0)
    DirectBoolean,  // viPrintf(format, (ViInt32)value)
    Keyword,        // value table entry -> viPrintf(format, keyword)
    Switch,         // one fixed command per value; other values send nothing
    Formatted,      // the command built from the format and the value (same bytes as Numeric)
    Empty,          // does nothing
    Special,        // a callback of its own
};

struct KeywordCase {
    const char *keyword;
    int length;  // characters compared
    ViInt32 value;
};

struct SwitchCase {
    ViInt32 value;
    const char *command;
};

// Special callbacks are typed by the attribute's type; a row keeps the one it needs.
union SpecialRead {
    ReadAttrViInt32_CallbackPtr int32;
    ReadAttrViReal64_CallbackPtr real64;
    ReadAttrViBoolean_CallbackPtr boolean;
    ReadAttrViString_CallbackPtr string;
    constexpr SpecialRead() : int32(nullptr) {}
    constexpr SpecialRead(ReadAttrViInt32_CallbackPtr f) : int32(f) {}
    constexpr SpecialRead(ReadAttrViReal64_CallbackPtr f) : real64(f) {}
    constexpr SpecialRead(ReadAttrViBoolean_CallbackPtr f) : boolean(f) {}
    constexpr SpecialRead(ReadAttrViString_CallbackPtr f) : string(f) {}
};

union SpecialWrite {
    WriteAttrViInt32_CallbackPtr int32;
    WriteAttrViReal64_CallbackPtr real64;
    WriteAttrViBoolean_CallbackPtr boolean;
    WriteAttrViString_CallbackPtr string;
    constexpr SpecialWrite() : int32(nullptr) {}
    constexpr SpecialWrite(WriteAttrViInt32_CallbackPtr f) : int32(f) {}
    constexpr SpecialWrite(WriteAttrViReal64_CallbackPtr f) : real64(f) {}
    constexpr SpecialWrite(WriteAttrViBoolean_CallbackPtr f) : boolean(f) {}
    constexpr SpecialWrite(WriteAttrViString_CallbackPtr f) : string(f) {}
};

struct ReadRule {
    ReadForm form = ReadForm::None;
    const char *query = nullptr;  // may hold one "%d" for the instance number
    Instance instance = Instance::None;
    ViInt32 constant = 0;  // Instance::Constant, or the Fixed value
    std::span<const KeywordCase> keywords{};
    bool hasFallback = false;
    ViInt32 fallback = 0;
    SpecialRead special{};
};

struct WriteRule {
    WriteForm form = WriteForm::None;
    const char *format = nullptr;  // may hold one "%d" for the instance number ahead of the value
    Instance instance = Instance::None;
    ViInt32 constant = 0;
    std::span<const SwitchCase> cases{};
    SpecialWrite special{};
};

// What the row's value table is for.  Most rows register it, so that the
// engine checks values against it, and their keyword forms translate through
// it.  A row whose values must reach its write callback unchecked (the
// callback's own lookup refuses what the table lacks) only translates.
enum class TableUse : unsigned char { RegisterAndTranslate,
                                      TranslateOnly };

struct AttributeRow {
    ViAttr id;
    const char *name;  // the constant's name, e.g. "ZEMRO_ATTR_FREQUENCY_START"
    AttrType type;
    double numericDefault;    // Int32, Real64, Boolean, Session
    const char *textDefault;  // String (nullptr: empty/null)
    IviAttrFlags flags;
    IviRangeTablePtr table;  // Int32 and Real64 only
    ReadRule read;
    WriteRule write;
    const char *repCap = nullptr;  // "Trace" for repeated attributes
    TableUse tableUse = TableUse::RegisterAndTranslate;

    // The table handed to the engine at registration; the keyword forms
    // always translate through `table`.
    constexpr IviRangeTablePtr registeredTable() const
    {
        return tableUse == TableUse::TranslateOnly ? nullptr : table;
    }
};

// The id and the registered name of a row, from the constant's name.
#define ZEMRO_ROW_ID(name) ZEMRO_ATTR_##name, "ZEMRO_ATTR_" #name

// ---- builders, so that a row reads like its line in the command list -----------
namespace rows {

constexpr ReadRule noRead() { return {}; }
constexpr ReadRule numericRead(const char *query, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::Numeric, query, inst, constant};
}
constexpr ReadRule booleanRead(const char *query, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::Boolean, query, inst, constant};
}
constexpr ReadRule directBooleanRead(const char *query, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::DirectBoolean, query, inst, constant};
}
constexpr ReadRule keywordRead(const char *query, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::Keyword, query, inst, constant};
}
constexpr ReadRule compareRead(const char *query, std::span<const KeywordCase> keywords,
                               Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::KeywordCompare, query, inst, constant, keywords};
}
constexpr ReadRule compareRead(const char *query, std::span<const KeywordCase> keywords, ViInt32 fallback,
                               Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::KeywordCompare, query, inst, constant, keywords, true, fallback};
}
constexpr ReadRule textRead(const char *query, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {ReadForm::Text, query, inst, constant};
}
constexpr ReadRule fixedRead(ViInt32 value) { return {ReadForm::Fixed, nullptr, Instance::None, value}; }
constexpr ReadRule emptyRead() { return {ReadForm::Empty}; }
constexpr ReadRule specialRead(SpecialRead fn)
{
    ReadRule r{ReadForm::Special};
    r.special = fn;
    return r;
}

constexpr WriteRule noWrite() { return {}; }
constexpr WriteRule numericWrite(const char *format, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {WriteForm::Numeric, format, inst, constant};
}
constexpr WriteRule booleanWrite(const char *format, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {WriteForm::Boolean, format, inst, constant};
}
constexpr WriteRule directBooleanWrite(const char *format, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {WriteForm::DirectBoolean, format, inst, constant};
}
constexpr WriteRule keywordWrite(const char *format, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {WriteForm::Keyword, format, inst, constant};
}
constexpr WriteRule switchWrite(std::span<const SwitchCase> cases)
{
    return {WriteForm::Switch, nullptr, Instance::None, 0, cases};
}
constexpr WriteRule formattedWrite(const char *format, Instance inst = Instance::None, ViInt32 constant = 0)
{
    return {WriteForm::Formatted, format, inst, constant};
}
constexpr WriteRule emptyWrite() { return {WriteForm::Empty}; }
constexpr WriteRule specialWrite(SpecialWrite fn)
{
    WriteRule w{WriteForm::Special};
    w.special = fn;
    return w;
}

}  // namespace rows

// ---- the row tables, in registration order --------------------------------
std::span<const AttributeRow> classAttributeRows();     // 52 class attributes
std::span<const AttributeRow> driverAttributeRows();    // the driver's own six
std::span<const AttributeRow> analyzerAttributeRows();  // the analyzer's own, ascending ids

struct Invalidation {
    ViAttr written;
    ViAttr invalidated;
};
std::span<const Invalidation> attributeInvalidations();          // the class attributes' twenty
std::span<const Invalidation> analyzerAttributeInvalidations();  // registered after them

// The row serving an attribute id, or nullptr.  Also finds rows that tests
// register through registerRows().
const AttributeRow *findAttributeRow(ViAttr id);

// Registers rows with the engine in table order (used by ZEMRO_InitAttributes,
// and by tests with rows of their own).  Stops at the first negative status.
ViStatus registerRows(ViSession vi, std::span<const AttributeRow> rows);
// Lets tests serve their own rows through the generic callbacks.
void addExtraRows(std::span<const AttributeRow> rows);

// The session's instance numbers (kept in the engine's driver slots).
ViInt32 currentMarkerNumber(ViSession vi);
ViStatus setCurrentMarkerNumber(ViSession vi, ViInt32 n);
ViInt32 currentLimitLineNumber(ViSession vi);
ViStatus setCurrentLimitLineNumber(ViSession vi, ViInt32 n);

}  // namespace zemro
