// SPDX-License-Identifier: MIT
// The analyzer's own attributes, ascending by id: the family tables merged
// once, so that each family reads like its own command list while
// registration still walks the ids in order.
#include <algorithm>
#include <iterator>
#include <vector>

#include "attributes/family_rows.h"

namespace zemro {

namespace {

std::vector<AttributeRow> mergedFamilies()
{
    std::vector<AttributeRow> rows;
    for (auto family : {families::sweepDisplayInputRows(), families::triggerDemodulationRows()})
        rows.insert(rows.end(), family.begin(), family.end());
    rows.insert(rows.end(), families::applicationRows().begin(), families::applicationRows().end());
    rows.insert(rows.end(), families::limitLineRows().begin(), families::limitLineRows().end());
    std::sort(rows.begin(), rows.end(), [](const AttributeRow &a, const AttributeRow &b) { return a.id < b.id; });
    return rows;
}

// The analyzer's span moves the instrument's start and stop frequency (it keeps
// the centre), which the class attributes cache.
constexpr Invalidation kInvalidations[] = {
    {ZEMRO_ATTR_FREQUENCY_SPAN, ZEMRO_ATTR_FREQUENCY_START},
    {ZEMRO_ATTR_FREQUENCY_SPAN, ZEMRO_ATTR_FREQUENCY_STOP},
    // The automatic I/Q resolution bandwidth moves the manual one the engine caches.
    {ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO, ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION},
};

}  // namespace

std::span<const AttributeRow> analyzerAttributeRows()
{
    static const std::vector<AttributeRow> rows = mergedFamilies();
    return rows;
}

std::span<const Invalidation> analyzerAttributeInvalidations() { return kInvalidations; }

}  // namespace zemro
