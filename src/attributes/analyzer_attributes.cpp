// The analyzer's own attributes, ascending by id: the family tables merged
// once, so that each family reads like its own command list while
// registration still walks the ids in order.
#include <algorithm>
#include <iterator>
#include <vector>

#include "vendor/vendor_rows.h"

namespace zemro {

namespace {

std::vector<AttributeRow> mergedFamilies() {
    std::vector<AttributeRow> rows;
    for (auto family : {vendor::sweepDisplayInputRows(), vendor::triggerDemodulationRows()})
        rows.insert(rows.end(), family.begin(), family.end());
    rows.insert(rows.end(), vendor::applicationRows().begin(), vendor::applicationRows().end());
    rows.insert(rows.end(), vendor::limitLineRows().begin(), vendor::limitLineRows().end());
    std::sort(rows.begin(), rows.end(), [](const AttributeRow &a, const AttributeRow &b) { return a.id < b.id; });
    return rows;
}

// The vendor span moves the instrument's start and stop frequency (it keeps
// the centre), which the class attributes cache.
constexpr Invalidation kInvalidations[] = {
    {ZEMRO_ATTR_FREQUENCY_SPAN, ZEMRO_ATTR_FREQUENCY_START},
    {ZEMRO_ATTR_FREQUENCY_SPAN, ZEMRO_ATTR_FREQUENCY_STOP},
    // The automatic I/Q resolution bandwidth moves the manual one the engine caches.
    {ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO, ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION},
};

}  // namespace

std::span<const AttributeRow> vendorAttributeRows() {
    static const std::vector<AttributeRow> rows = mergedFamilies();
    return rows;
}

std::span<const Invalidation> vendorAttributeInvalidations() { return kInvalidations; }

}  // namespace zemro
