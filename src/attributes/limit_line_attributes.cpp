// SPDX-License-Identifier: MIT
// The analyzer's six limit lines: the per-line attributes address the line
// a limit-line function selected last (the session's current limit-line
// number); the test switch, the domain unit and the deletion are common to
// all lines.
#include <iterator>

#include "attributes/family_rows.h"

// ---- value tables: what the engine checks a value against before the write
// callback runs, and what the keyword forms translate through.

using zemro::tables::kw;

const IviRangeTableEntry attrLimitlinePropertyTypeRangeTableEntries[] = {
    {ZEMRO_VAL_LIMITLINE_TYPE_UPPER, 0.0, 0.0, kw("UPP"), 0},
    {ZEMRO_VAL_LIMITLINE_TYPE_LOWER, 0.0, 0.0, kw("LOW"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// IVI_VAL_DISCRETE means a value must equal one of the entries. The two VI_FALSE say the table
// offers no minimum or maximum, since its values are choices and not a span.
const IviRangeTable attrLimitlinePropertyTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrLimitlinePropertyTypeRangeTableEntries};

// Two rows share these entries, the control and the amplitude interpolation, so a change here
// alters what both accept and send.
const IviRangeTableEntry attrLimitlinePropertyControlInterpolateRangeTableEntries[] = {
    {ZEMRO_VAL_LIMITLINE_INTERPOLATE_LOG, 0.0, 0.0, kw("LOG"), 0},
    {ZEMRO_VAL_LIMITLINE_INTERPOLATE_LIN, 0.0, 0.0, kw("LIN"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// kRows is constexpr and stores this table's address, which works only because the table has
// static storage; the table in turn points at its entries without copying them.
const IviRangeTable attrLimitlinePropertyControlInterpolateRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrLimitlinePropertyControlInterpolateRangeTableEntries};

// These keywords are used on the way out only, as the row pairs its keywordWrite with emptyRead().
// The command carries no line number: the time domain goes out as ":CALC:LLIN:CONT:DOM TIME".
const IviRangeTableEntry attrLimitlineControlDomainUnitRangeTableEntries[] = {
    {ZEMRO_VAL_LIMITLINE_DOMAIN_FREQUENCY, 0.0, 0.0, kw("FREQ"), 0},
    {ZEMRO_VAL_LIMITLINE_DOMAIN_TIME, 0.0, 0.0, kw("TIME"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrLimitlineControlDomainUnitRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrLimitlineControlDomainUnitRangeTableEntries};

namespace zemro::families {
namespace {

using namespace rows;

// Fills the first two fields of a row, the attribute's id and its name as text, so the two can't
// drift apart.
#define ROW ZEMRO_ROW_ID

constexpr Instance kLine = Instance::LimitLine;

// clang-format off
constexpr AttributeRow kRows[] = {
    //   attribute                                    type  default text     flags        table
    {ROW(LIMITLINE_PROPERTY_TRACE),                   Int,  0,      nullptr, kNeverCache, kNoTable,
         numericRead(":CALC:LLIN%d:TRAC?\n", kLine),              numericWrite(":CALC:LLIN%d:TRAC %d\n", kLine)},
    {ROW(LIMITLINE_PROPERTY_TYPE),                    Int,  0,      nullptr, kNeverCache, &attrLimitlinePropertyTypeRangeTable,
         keywordRead(":CALC:LLIN%d:TYPE?\n", kLine),              keywordWrite(":CALC:LLIN%d:TYPE %s\n", kLine)},
    {ROW(LIMITLINE_PROPERTY_CONTROL_INTERPOLATE),     Int,  0,      nullptr, kNeverCache, &attrLimitlinePropertyControlInterpolateRangeTable,
         keywordRead(":CALC:LLIN%d:CONT:INT:TYPE?\n", kLine),     keywordWrite(":CALC:LLIN%d:CONT:INT:TYPE %s\n", kLine)},
    {ROW(LIMITLINE_PROPERTY_AMPLITUDE_INTERPOLATE),   Int,  0,      nullptr, kNeverCache, &attrLimitlinePropertyControlInterpolateRangeTable,
         keywordRead(":CALC:LLIN%d:AMPL:INT:TYPE?\n", kLine),     keywordWrite(":CALC:LLIN%d:AMPL:INT:TYPE %s\n", kLine)},
    {ROW(LIMITLINE_PROPERTY_CFRELATIVE),              Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":CALC:LLIN%d:FREQ:CMOD:REL?\n", kLine), directBooleanWrite(":CALC:LLIN%d:FREQ:CMOD:REL %d\n", kLine)},
    {ROW(LIMITLINE_PROPERTY_YRELATIVE),               Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":CALC:LLIN%d:AMPL:CMOD:REL?\n", kLine), directBooleanWrite(":CALC:LLIN%d:AMPL:CMOD:REL %d\n", kLine)},
    {ROW(LIMITLINE_MARGIN_STATE),                     Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":CALC:LLIN%d:MARG:STAT?\n", kLine),   directBooleanWrite(":CALC:LLIN%d:MARG:STAT %d\n", kLine)},
    {ROW(LIMITLINE_MARGIN),                           Real, 0,      nullptr, kNeverCache, kNoTable,
         numericRead(":CALC:LLIN%d:MARG?\n", kLine),              numericWrite(":CALC:LLIN%d:MARG %lf\n", kLine)},
    // Common to all lines.
    {ROW(LIMITLINE_TEST_SWITCH),                      Bool, 0,      nullptr, kNeverCache, kNoTable,
         directBooleanRead(":CALC:LLIN:TEST?\n"),                 directBooleanWrite(":CALC:LLIN:TEST %d\n")},
    {ROW(LIMITLINE_CONTROL_DOMAIN_UNIT),              Int,  0,      nullptr, kNeverCache, &attrLimitlineControlDomainUnitRangeTable,
         emptyRead(),                                             keywordWrite(":CALC:LLIN:CONT:DOM %s\n")},
    // Deleting the lines is ZEMRO_DeleteAllLimitLine's.
    {ROW(LIMITLINE_DELETEALL),                        Int,  0,      nullptr, kNeverCache, kNoTable,
         noRead(),                                                emptyWrite()},
};
// clang-format on

#undef ROW

// Eight per-line rows plus three common ones. Adding or dropping a row stops the build until this
// number is changed too; the order of the ids isn't checked here.
static_assert(std::size(kRows) == 11);

}  // namespace

// The span views kRows in place and takes its length from the array; it stays valid for the whole
// run.
std::span<const AttributeRow> limitLineRows() { return kRows; }

}  // namespace zemro::families
