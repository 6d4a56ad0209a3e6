// SPDX-License-Identifier: MIT
// Value-table lookups used by keyword callbacks: number to entry and command
// string to entry.  The first entry in table order wins.
#include <cmath>
#include <strings.h>

#include "engine_session.h"

namespace {

// A discrete table needs an exact match. Other tables include both ends, so with entries 0..10 and
// 10..20 the value 10 matches both and the caller takes the earlier one.
bool matches(const IviRangeTable &t, const IviRangeTableEntry &e, double v)
{
    if (t.type == IVI_VAL_DISCRETE) return v == e.discreteOrMinValue;
    return v >= e.discreteOrMinValue && v <= e.maxValue;
}

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
ViInt32 asInt(double v) { return static_cast<ViInt32>(std::llround(v)); }

// Each output is optional; a null pointer skips it.
void fill(const IviRangeTableEntry &e, ViInt32 index, ViInt32 *discreteOrMinValue, ViInt32 *maxValue,
          ViInt32 *coercedValue, ViInt32 *tableIndex, ViInt32 *cmdValue)
{
    if (discreteOrMinValue) *discreteOrMinValue = asInt(e.discreteOrMinValue);
    if (maxValue) *maxValue = asInt(e.maxValue);
    if (coercedValue) *coercedValue = asInt(e.coercedValue);
    if (tableIndex) *tableIndex = index;
    if (cmdValue) *cmdValue = e.cmdValue;
}

}  // namespace

extern "C" {

ViStatus _VI_FUNC Ivi_GetViInt32EntryFromValue(ViInt32 value, IviRangeTablePtr rangeTable, ViInt32 *discreteOrMinValue,
                                               ViInt32 *maxValue, ViInt32 *coercedValue, ViInt32 *tableIndex,
                                               ViString *cmdString, ViInt32 *cmdValue)
{
    // On this and the not-found return the outputs are left untouched.
    if (!rangeTable || !rangeTable->rangeValues) return IVI_ERROR_NULL_POINTER;
    ViInt32 i = 0;
    // The end mark is compared by address, not by text, so each table must close with that very
    // pointer. A null cmdString does not end the walk.
    for (const IviRangeTableEntry *e = rangeTable->rangeValues; e->cmdString != IVI_RANGE_TABLE_END_STRING; ++e, ++i) {
        if (!matches(*rangeTable, *e, static_cast<double>(value))) continue;
        fill(*e, i, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdValue);
        // Hands out the table's own pointer, not a copy, so it is valid as long as the table is.
        if (cmdString) *cmdString = e->cmdString;
        return VI_SUCCESS;
    }
    return IVI_ENGINE_ERROR_VALUE_NOT_IN_TABLE;
}

ViStatus _VI_FUNC Ivi_GetViInt32EntryFromString(ViConstString cmdString, IviRangeTablePtr rangeTable,
                                                ViInt32 *discreteOrMinValue, ViInt32 *maxValue, ViInt32 *coercedValue,
                                                ViInt32 *tableIndex, ViInt32 *cmdValue)
{
    if (!cmdString || !rangeTable || !rangeTable->rangeValues) return IVI_ERROR_NULL_POINTER;
    ViInt32 i = 0;
    for (const IviRangeTableEntry *e = rangeTable->rangeValues; e->cmdString != IVI_RANGE_TABLE_END_STRING; ++e, ++i) {
        // Entries without a command string are passed over, since strcasecmp cannot take null; i
        // still counts them, so tableIndex stays the true position.
        if (!e->cmdString || strcasecmp(e->cmdString, cmdString) != 0) continue;
        fill(*e, i, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdValue);
        return VI_SUCCESS;
    }
    return IVI_ENGINE_ERROR_TOKEN_NOT_IN_TABLE;
}

}  // extern "C"
